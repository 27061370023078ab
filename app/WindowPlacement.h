#pragma once

class Fl_Window;

// Where the program's secondary windows (the profile, the measurements, the
// help, and the next ones) open: beside the main window, so that none hides
// its picture or its statistics box, and inside the screen's work area.
namespace WindowPlacement {

// A rectangle in screen coordinates.
struct Box {
    int x, y, w, h;
};

// The frame of a window `w` x `h` beside `main` (the main window's frame)
// inside `area` (the work area of its screen): to the right of `main` when
// the area has room for it, its top level with main's; else to the left;
// else below, its left edge level with main's; else, of the places against
// the area's edges and main's, the one that covers the least of `kept` (the
// picture and the statistics box), the first in that order among equals.
// A window larger than the area takes the area's top-left corner.
Box Beside(const Box& main, const Box (&kept)[2], int w, int h, const Box& area);

// The main window's picture and statistics box, in screen coordinates, for
// a main window whose inside is `x`, `y`, `w` x `h` (its layout is a
// function of its size alone).
void KeptOf(int x, int y, int w, int h, Box (&kept)[2]);

// Moves `window`, not yet shown, to Beside() the shown `main`, its frame
// taken to be as thick as main's; a window already shown stays where the
// user has it, and with `main` not shown nothing moves.
void Place(Fl_Window& window, Fl_Window& main);
// Place(), then shows `window`.
void ShowBeside(Fl_Window& window, Fl_Window& main);

} // namespace WindowPlacement
