#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DialogMain.h"
#include "WindowFeatures.h"
#include "ScriptedPrompts.h"
#include "TempDir.h"

class Fl_Double_Window;
class Fl_Widget;

// The main window on the X server with scripted prompts, made for each test
// and ended with it, in a folder of the test's own.
class WindowTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<DialogMain> dialog;
    Fl_Double_Window* win = nullptr;
    std::string argv0 = "/opt/dental/bin/dental-raw-viewer";

    // False for suites that look at the window before it is first painted.
    virtual bool PaintFirst() const { return true; }

    void SetUp() override;
    void TearDown() override;

    // A synthetic radiograph: a dominant peak, so a threshold window is
    // found, and thousands of distinct levels for the count list.
    std::string radiograph(const std::string& name, int width = 120, uint64_t seed = 1);
    // "Load RAW" clicked, the chooser answering `name` with `result`.
    void choose(const std::string& name, int result = 0);
    // A key typed at the window with `state` held, `text` what it types; the
    // window's answer (1: a binding took it).
    int key(int keysym, int state = 0, const char* text = "");
    // The pointer at window point (x, y) with `state` held, as the toolkit
    // reports it to the next event handled.
    void at(int x, int y, int state = 0);
    // The status strip's tool lines, one a line, nearest the readout first.
    std::string stripText() const;
};

// A widget's label, "" for none.
std::string LabelOf(const Fl_Widget* w);
