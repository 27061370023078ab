#pragma once

#include <string>

class Fl_Window;

// What differs between Windows and the other platforms: the path separator
// and where the window icon comes from.

// The text of argv0 before its last path separator ('\\' on Windows, '/'
// elsewhere); the whole of argv0 when it holds none, and "" for a null or
// empty argv0. "/opt/drv/dental-raw-viewer" gives "/opt/drv"; "/viewer" gives "".
std::string StartDirectoryFromArgv0(const char* argv0);

// Gives the window its icon; call before the window is first shown. On
// Windows that is icon resource 107 of the program, elsewhere the PNGs built
// into the program.
void SetWindowIcon(Fl_Window* window);

// Keeps the memory of freed frames in the process for the next load instead of
// handing it back to the system at once: each load frees and allocates buffers
// of the same few sizes (pixel store, grey and RGB frames, the viewer's
// copies), and memory fresh from the system costs a page fault per 4 KiB on
// first touch, which on a virtual machine can take longer than reading the
// file. Worker threads allocate from the same heap. Call once, at start. Does nothing where the C
// library has no such setting.
void KeepFrameMemoryForReuse();
