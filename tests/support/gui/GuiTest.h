#pragma once

#include <functional>
#include <string>

#include <FL/Enumerations.H>
#include <gtest/gtest.h>

#include "RgbPicture.h"

class Fl_Window;

// Drives real FLTK windows on the X server named by DISPLAY (a 24-bit
// screen: on fewer bits the colours read back are not the colours drawn).
// Every wait is bounded and fails with a message saying what did not happen.
namespace gui {

// Opens the display once per process. Fails when DISPLAY is unset, the
// server cannot be reached or its default depth is below 24 bits.
::testing::AssertionResult openDisplay();

// Shows `win`, waits until the server reports it viewable, then paints it
// completely, so what is read back afterwards is what the widgets drew.
::testing::AssertionResult showAndPaint(Fl_Window& win, double timeoutSeconds = 5.0);

// Runs the event loop until `done` holds, for at most `seconds` by the clock
// (not a count of waits, which events cut short); whether it holds at the end.
bool waitFor(const std::function<bool()>& done, double seconds = 10.0);

// What the clipboard holds, pasted into a widget of a window of its own, as
// another program would receive it. Fails when no paste arrives.
::testing::AssertionResult pasteClipboard(std::string& text);

// Puts the pointer at (x, y) of `win`, in window coordinates, with the
// modifier and button bits `state` held, as the toolkit reports it to the
// next event handled (Fl::handle(FL_MOVE, &win) and the like).
void pointerAt(Fl_Window& win, int x, int y, int state = 0);

// Serves every pending redraw of every window and waits until the server
// has carried out the drawing requests.
void settle();

// Reads back the rectangle (x, y, w, h) of `win`, in window coordinates.
// Empty when the window is not shown.
RgbPicture readBack(Fl_Window& win, int x, int y, int w, int h);

// The colour the toolkit draws for `c` (a colour-map index or an
// fl_rgb_color value), as a 24-bit screen shows it.
Rgb toolkitColor(Fl_Color c);

// Same size and every pixel equal; otherwise names the first differing
// (x, y) in row order, both values there, and how many pixels differ.
::testing::AssertionResult samePicture(const RgbPicture& expected, const RgbPicture& actual);

// Every pixel of `actual` is `c`; otherwise names the first that is not.
::testing::AssertionResult allPixels(const RgbPicture& actual, Rgb c);

} // namespace gui
