#pragma once

// A key typed in one of the program's windows acts on that window. The
// toolkit gives a key to the widget with the keyboard focus, wherever it was
// typed; a window manager moves the focus to the window it activates, but
// without one the focus stays in the window last clicked or shown while the
// X server sends the keys to the window under the pointer: Ctrl+C in the
// profile window then copied the main window's counts.
namespace WindowKeys {

// Installs the toolkit-wide event dispatch that first moves the focus to the
// window a key was typed in (the window itself, so its own handle() sees the
// key), unless a modal window or a grab holds the keyboard. Once per process;
// a later call does nothing more.
void Install();

} // namespace WindowKeys
