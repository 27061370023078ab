#pragma once

#include <FL/Enumerations.H>

#include "WindowFeatures.h"

// The main window's bindings, one line each: the keys, and beside them the
// pointer. Each names a command, a function of the feature it belongs to
// that works on that feature's own state (WindowFeatures holds them all); a
// new command is a function in its feature and a line here. The help window
// (F1) and the manual page list these lines, so what the user reads is what
// the program does.

using Command = void (*)(WindowFeatures&, int);
using Condition = bool (*)(const WindowFeatures&);
using PointerCommand = void (*)(WindowFeatures&, int, int, int);

// `key` is a toolkit key code (FL_Page_Down) or a character; `modifiers` are
// the FL_CTRL, FL_ALT and FL_META (and FL_SHIFT) bits that must be held, and
// no others. A character also matches the text a key typed with Shift alone,
// so '+' is Shift+'=' on most layouts and the plus key of the keypad, and
// 't' is T as well.
struct KeyBinding {
    int key;
    int modifiers;
    Command command;
    int argument;
    const char* name; // as the help window and the manual page show the key
    const char* does;
    // For a key that acts only while this holds and otherwise does what it
    // did without the binding (Escape then closes the window, never while the
    // measurements table holds rows); null: always.
    Condition when = nullptr;
};

inline constexpr KeyBinding kKeyBindings[] = {
    {'o', FL_CTRL, &FilesFeature::Open, 0, "Ctrl+O", "Load RAW"},
    {FL_Page_Down, 0, &FilesFeature::Step, +1, "PageDown", "next .raw file of the folder"},
    {FL_Page_Up, 0, &FilesFeature::Step, -1, "PageUp", "previous .raw file of the folder"},
    {'+', 0, &ViewFeature::ZoomStep, +1, "+", "zoom one step in"},
    {'=', 0, &ViewFeature::ZoomStep, +1, "=", "zoom one step in"},
    {'-', 0, &ViewFeature::ZoomStep, -1, "-", "zoom one step out"},
    {'0', 0, &ViewFeature::SetZoom, ViewFeature::kFitWidth, "0", "fit the width"},
    {'1', 0, &ViewFeature::SetZoom, ViewFeature::kActualSize, "1", "actual size"},
    {'t', 0, &ThresholdFeature::SwitchThreshold, 0, "T", "threshold rendering on or off"},
    {'d', 0, &DefectsFeature::Switch, 0, "D", "defect map over the picture on or off"},
    {'d', FL_CTRL, &CalibrationFeature::ChooseReference, CalibrationFeature::kDarkReference,
     "Ctrl+D", "choose the dark reference frames"},
    {'f', FL_CTRL, &CalibrationFeature::ChooseReference, CalibrationFeature::kFlatReference,
     "Ctrl+F", "choose the flat reference frames"},
    {'d', FL_CTRL | FL_SHIFT, &CalibrationFeature::DropReference,
     CalibrationFeature::kDarkReference, "Ctrl+Shift+D", "drop the dark reference"},
    {'f', FL_CTRL | FL_SHIFT, &CalibrationFeature::DropReference,
     CalibrationFeature::kFlatReference, "Ctrl+Shift+F", "drop the flat reference"},
    {'d', FL_CTRL | FL_ALT, &CalibrationFeature::SaveReference, CalibrationFeature::kDarkReference,
     "Ctrl+Alt+D", "save the dark reference as RAW (the mean of its frames)"},
    {'f', FL_CTRL | FL_ALT, &CalibrationFeature::SaveReference, CalibrationFeature::kFlatReference,
     "Ctrl+Alt+F", "save the flat reference as RAW (the mean of its frames)"},
    {'c', 0, &CalibrationFeature::SwitchCorrection, 0, "C", "dark and flat correction on or off"},
    {'s', 0, &ViewFeature::SwitchClipped, 0, "S",
     "saturated pixels red, pixels at 0 blue, on or off"},
    {'b', 0, &ViewFeature::StepSensorMaximum, 0, "B",
     "sensor maximum for S and D: 65535, 4095, 16383 in turn"},
    {'l', 0, &ThresholdFeature::SwitchLogHistogram, 0, "L", "logarithmic histogram on or off"},
    {'w', 0, &ContrastFeature::TypeWindow, 0, "W",
     "type the display window LO,HI (nothing: full range)"},
    {'a', 0, &ContrastFeature::AutoContrast, 0, "A",
     "auto-contrast: 0.35 % of the pixels outside the window"},
    {'k', 0, &ContrastFeature::NextTable, 0, "K", "next colour table: grey, viridis, hotcold"},
    {'c', FL_CTRL, &SavingFeature::CopyCounts, 0, "Ctrl+C", "copy the counts (count list focused)"},
    {'s', FL_CTRL, &SavingFeature::SavePicture, 0, "Ctrl+S", "save the picture as PNG"},
    {'s', FL_CTRL | FL_SHIFT, &SavingFeature::SaveCounts, 0, "Ctrl+Shift+S",
     "save the counts as CSV"},
    {'m', 0, &SelectionFeature::AddMeasurement, 0, "M",
     "add the region's measurement to the table"},
    {'p', 0, &SelectionFeature::ShowProfile, SelectionFeature::kColumnProfile, "P",
     "profile of the region's columns or the line"},
    {'p', FL_SHIFT, &SelectionFeature::ShowProfile, SelectionFeature::kRowProfile, "Shift+P",
     "profile of the region's rows"},
    {FL_Left, 0, &SelectionFeature::Move, SelectionFeature::kLeft, "Left",
     "move the selection left", &SelectionFeature::Selected},
    {FL_Right, 0, &SelectionFeature::Move, SelectionFeature::kRight, "Right",
     "move the selection right", &SelectionFeature::Selected},
    {FL_Up, 0, &SelectionFeature::Move, SelectionFeature::kUp, "Up", "move the selection up",
     &SelectionFeature::Selected},
    {FL_Down, 0, &SelectionFeature::Move, SelectionFeature::kDown, "Down",
     "move the selection down", &SelectionFeature::Selected},
    {FL_Left, FL_SHIFT, &SelectionFeature::Resize, SelectionFeature::kLeft, "Shift+Left",
     "narrower region (a line: second end left)", &SelectionFeature::Selected},
    {FL_Right, FL_SHIFT, &SelectionFeature::Resize, SelectionFeature::kRight, "Shift+Right",
     "wider region (a line: second end right)", &SelectionFeature::Selected},
    {FL_Up, FL_SHIFT, &SelectionFeature::Resize, SelectionFeature::kUp, "Shift+Up",
     "shorter region (a line: second end up)", &SelectionFeature::Selected},
    {FL_Down, FL_SHIFT, &SelectionFeature::Resize, SelectionFeature::kDown, "Shift+Down",
     "taller region (a line: second end down)", &SelectionFeature::Selected},
    {FL_Escape, 0, &CalibrationFeature::Cancel, 0, "Escape",
     "stop reading a reference, else clear the selection (none, and no measurements held: "
     "close the window)",
     &CalibrationFeature::CanCancel},
    {'e', 0, &QualityFeature::ShowMtf, 0, "E", "MTF of the slanted edge under the region"},
    {'n', 0, &QualityFeature::ShowNps, 0, "N",
     "noise power spectrum of the region (again: of the flat reference held, in turn)"},
    {'p', FL_CTRL | FL_SHIFT, &QualityFeature::AskPitch, 0, "Ctrl+Shift+P",
     "pixel pitch in mm for the MTF and NPS windows"},
    {'x', 0, &DifferenceFeature::Switch, 0, "X",
     "difference view A - B on or off (no frame B held: choose one first)"},
    {'x', FL_SHIFT, &DifferenceFeature::Choose, 0, "Shift+X",
     "choose another frame B for the difference view"},
    {'u', 0, &UniformityFeature::Switch, 0, "U",
     "uniformity tiles of the region (else the frame) over the picture on or off"},
    {'r', FL_CTRL, &ReportFeature::WriteFolderReport, 0, "Ctrl+R",
     "report of this folder: save it as HTML and open it in the browser"},
    {FL_F + 1, 0, &HelpFeature::Show, 0, "F1", "this list of keys and pointer actions"},
    {'?', 0, &HelpFeature::Show, 0, "?", "this list of keys and pointer actions"},
};

// What a pointer binding answers: a drag with a button held, or the wheel.
enum class PointerInput { kLeftDrag, kWheel, kRightDrag };
// The tools a drag can use; the window holds one of each.
enum class ToolId { kNone, kPan, kRegion, kLine, kLevelWidth };

// A drag binding names a tool; a wheel binding a command that is given the
// wheel's direction (+1 away from the user) and the pointer's position.
// `modifiers` must be held exactly, as for keys.
struct PointerBinding {
    PointerInput input;
    int modifiers;
    ToolId tool;            // for drags
    PointerCommand command; // for the wheel
    const char* name;
    const char* does;
};

inline constexpr PointerBinding kPointerBindings[] = {
    {PointerInput::kLeftDrag, 0, ToolId::kPan, nullptr, "Left-drag", "pan the picture"},
    {PointerInput::kLeftDrag, FL_SHIFT, ToolId::kRegion, nullptr, "Shift+Left-drag",
     "select a region (a click clears it)"},
    {PointerInput::kLeftDrag, FL_CTRL, ToolId::kLine, nullptr, "Ctrl+Left-drag",
     "draw a line (a click clears it)"},
    {PointerInput::kWheel, FL_CTRL, ToolId::kNone, &ViewFeature::ZoomStepAt, "Ctrl+wheel",
     "zoom one step about the pointer"},
    // Level and width, from the window at the press: 256 pixels right
    // double its width (left halve it), 256 down raise its centre by one
    // width (up lower it), so [500, 2500] dragged 128 down is [1500, 3500].
    {PointerInput::kRightDrag, 0, ToolId::kLevelWidth, nullptr, "Right-drag",
     "level and width: right widens, down darkens (256 px: twice, one width)"},
};

// The name of the first key bound to `command` ("C" for the correction
// switch), as the help window shows it; "" when no key is bound to it.
inline const char* KeyNameOf(Command command) {
    for (const KeyBinding& b : kKeyBindings)
        if (b.command == command)
            return b.name;
    return "";
}
