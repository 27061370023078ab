#pragma once

#include <FL/Enumerations.H>

#include "Commands.h"

// The main window's bindings, one line each: the keys, and beside them the
// pointer. The help window (F1) and the manual page list these lines, so
// what the user reads is what the program does.

// `key` is a toolkit key code (FL_Page_Down) or a character; `modifiers` are
// the FL_CTRL, FL_ALT and FL_META (and FL_SHIFT) bits that must be held, and
// no others. A character also matches the text a key typed with Shift alone,
// so '+' is Shift+'=' on most layouts and the plus key of the keypad, and
// 't' is T as well.
struct KeyBinding {
    int key;
    int modifiers;
    void (Commands::*command)(int);
    int argument;
    const char* name; // as the help window and the manual page show the key
    const char* does;
};

inline constexpr KeyBinding kKeyBindings[] = {
    {'o', FL_CTRL, &Commands::OpenFile, 0, "Ctrl+O", "Load RAW"},
    {FL_Page_Down, 0, &Commands::StepFile, +1, "PageDown", "next .raw file of the folder"},
    {FL_Page_Up, 0, &Commands::StepFile, -1, "PageUp", "previous .raw file of the folder"},
    {'+', 0, &Commands::ZoomStep, +1, "+", "zoom one step in"},
    {'=', 0, &Commands::ZoomStep, +1, "=", "zoom one step in"},
    {'-', 0, &Commands::ZoomStep, -1, "-", "zoom one step out"},
    {'0', 0, &Commands::SetZoom, Commands::kFitWidth, "0", "fit the width"},
    {'1', 0, &Commands::SetZoom, Commands::kActualSize, "1", "actual size"},
    {'t', 0, &Commands::SwitchThreshold, 0, "T", "threshold rendering on or off"},
    {'l', 0, &Commands::SwitchLogHistogram, 0, "L", "logarithmic histogram on or off"},
    {'c', FL_CTRL, &Commands::CopyCounts, 0, "Ctrl+C", "copy the counts (count list focused)"},
    {'s', FL_CTRL, &Commands::SavePicture, 0, "Ctrl+S", "save the picture as PNG"},
    {'s', FL_CTRL | FL_SHIFT, &Commands::SaveCounts, 0, "Ctrl+Shift+S", "save the counts as CSV"},
    {FL_F + 1, 0, &Commands::ShowHelp, 0, "F1", "this list of keys and pointer actions"},
    {'?', 0, &Commands::ShowHelp, 0, "?", "this list of keys and pointer actions"},
};

// What a pointer binding answers: a drag with a button held, or the wheel.
enum class PointerInput { kLeftDrag, kWheel };
// The tools a drag can use; the window holds one of each.
enum class ToolId { kNone, kPan };

// A drag binding names a tool; a wheel binding a command that is given the
// wheel's direction (+1 away from the user) and the pointer's position.
// `modifiers` must be held exactly, as for keys.
struct PointerBinding {
    PointerInput input;
    int modifiers;
    ToolId tool;                              // for drags
    void (Commands::*command)(int, int, int); // for the wheel
    const char* name;
    const char* does;
};

inline constexpr PointerBinding kPointerBindings[] = {
    {PointerInput::kLeftDrag, 0, ToolId::kPan, nullptr, "Left-drag", "pan the picture"},
    {PointerInput::kWheel, FL_CTRL, ToolId::kNone, &Commands::ZoomStepAt, "Ctrl+wheel",
     "zoom one step about the pointer"},
};
