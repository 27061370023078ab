#pragma once

#include <FL/Enumerations.H>

#include "DialogMain.h"

// The main window's keys: one line a binding. `key` is a toolkit key code
// (FL_Page_Down) or a character; `modifiers` are the FL_CTRL, FL_ALT and
// FL_META (and FL_SHIFT) bits that must be held, and no others. A character
// also matches the text a key typed with Shift alone, so '+' is Shift+'='
// on most layouts and the plus key of the keypad, and 't' is T as well.
struct KeyBinding {
    int key;
    int modifiers;
    void (DialogMain::*command)();
};

inline constexpr KeyBinding kKeyBindings[] = {
    {'o', FL_CTRL, &DialogMain::LoadRAW},
    {FL_Page_Down, 0, &DialogMain::NextFile},
    {FL_Page_Up, 0, &DialogMain::PreviousFile},
    {'+', 0, &DialogMain::ZoomIn},
    {'=', 0, &DialogMain::ZoomIn},
    {'-', 0, &DialogMain::ZoomOut},
    {'0', 0, &DialogMain::FitWidth},
    {'1', 0, &DialogMain::ActualSize},
    {'t', 0, &DialogMain::SwitchThreshold},
    {'l', 0, &DialogMain::SwitchLogHistogram},
    {'c', FL_CTRL, &DialogMain::CopyCounts},
    {'s', FL_CTRL, &DialogMain::SavePictureAs},
    {'s', FL_CTRL | FL_SHIFT, &DialogMain::SaveCountsAs},
};
