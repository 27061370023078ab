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
    // For a key that acts only while this holds and otherwise does what it
    // did without the binding (Escape then closes the window); null: always.
    bool (Commands::*when)() const = nullptr;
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
    {'d', 0, &Commands::SwitchDefects, 0, "D", "defect map over the picture on or off"},
    {'d', FL_CTRL, &Commands::ChooseReference, Commands::kDarkReference, "Ctrl+D",
     "choose the dark reference frames"},
    {'f', FL_CTRL, &Commands::ChooseReference, Commands::kFlatReference, "Ctrl+F",
     "choose the flat reference frames"},
    {'d', FL_CTRL | FL_SHIFT, &Commands::DropReference, Commands::kDarkReference, "Ctrl+Shift+D",
     "drop the dark reference"},
    {'f', FL_CTRL | FL_SHIFT, &Commands::DropReference, Commands::kFlatReference, "Ctrl+Shift+F",
     "drop the flat reference"},
    {'c', 0, &Commands::SwitchCorrection, 0, "C", "dark and flat correction on or off"},
    {'s', 0, &Commands::SwitchClipped, 0, "S", "saturated pixels red, pixels at 0 blue, on or off"},
    {'b', 0, &Commands::StepSensorMaximum, 0, "B",
     "sensor maximum for S and D: 65535, 4095, 16383 in turn"},
    {'l', 0, &Commands::SwitchLogHistogram, 0, "L", "logarithmic histogram on or off"},
    {'c', FL_CTRL, &Commands::CopyCounts, 0, "Ctrl+C", "copy the counts (count list focused)"},
    {'s', FL_CTRL, &Commands::SavePicture, 0, "Ctrl+S", "save the picture as PNG"},
    {'s', FL_CTRL | FL_SHIFT, &Commands::SaveCounts, 0, "Ctrl+Shift+S", "save the counts as CSV"},
    {'m', 0, &Commands::AddMeasurement, 0, "M", "add the region's measurement to the table"},
    {'p', 0, &Commands::ShowProfile, Commands::kColumnProfile, "P",
     "profile of the region's columns or the line"},
    {'p', FL_SHIFT, &Commands::ShowProfile, Commands::kRowProfile, "Shift+P",
     "profile of the region's rows"},
    {FL_Left, 0, &Commands::MoveSelection, Commands::kLeft, "Left", "move the selection left",
     &Commands::HasSelection},
    {FL_Right, 0, &Commands::MoveSelection, Commands::kRight, "Right", "move the selection right",
     &Commands::HasSelection},
    {FL_Up, 0, &Commands::MoveSelection, Commands::kUp, "Up", "move the selection up",
     &Commands::HasSelection},
    {FL_Down, 0, &Commands::MoveSelection, Commands::kDown, "Down", "move the selection down",
     &Commands::HasSelection},
    {FL_Left, FL_SHIFT, &Commands::ResizeSelection, Commands::kLeft, "Shift+Left",
     "narrower region (a line: second end left)", &Commands::HasSelection},
    {FL_Right, FL_SHIFT, &Commands::ResizeSelection, Commands::kRight, "Shift+Right",
     "wider region (a line: second end right)", &Commands::HasSelection},
    {FL_Up, FL_SHIFT, &Commands::ResizeSelection, Commands::kUp, "Shift+Up",
     "shorter region (a line: second end up)", &Commands::HasSelection},
    {FL_Down, FL_SHIFT, &Commands::ResizeSelection, Commands::kDown, "Shift+Down",
     "taller region (a line: second end down)", &Commands::HasSelection},
    {FL_Escape, 0, &Commands::Cancel, 0, "Escape",
     "stop reading a reference, else clear the selection (none: close the window)",
     &Commands::CanCancel},
    {FL_F + 1, 0, &Commands::ShowHelp, 0, "F1", "this list of keys and pointer actions"},
    {'?', 0, &Commands::ShowHelp, 0, "?", "this list of keys and pointer actions"},
};

// What a pointer binding answers: a drag with a button held, or the wheel.
enum class PointerInput { kLeftDrag, kWheel };
// The tools a drag can use; the window holds one of each.
enum class ToolId { kNone, kPan, kRegion, kLine };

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
    {PointerInput::kLeftDrag, FL_SHIFT, ToolId::kRegion, nullptr, "Shift+Left-drag",
     "select a region (a click clears it)"},
    {PointerInput::kLeftDrag, FL_CTRL, ToolId::kLine, nullptr, "Ctrl+Left-drag",
     "draw a line (a click clears it)"},
    {PointerInput::kWheel, FL_CTRL, ToolId::kNone, &Commands::ZoomStepAt, "Ctrl+wheel",
     "zoom one step about the pointer"},
};
