#pragma once

// Wide <-> narrow text conversion for file names. Narrow text is UTF-8 (what
// FLTK hands over), wide text is one wchar_t per code point on Linux and
// UTF-16 (a surrogate pair above U+FFFF) on Windows, as its wide calls take it.
//
// Each function returns a pointer into a buffer of its own, one per thread;
// the next call of the same function on the same thread replaces that
// buffer, so callers copy the text at once. Calls on different threads do not
// disturb each other.
//
// A null argument gives null. Text that cannot be converted (malformed UTF-8,
// a wide value that is no Unicode scalar value) also gives null, so that a
// caller can never end up opening a file by a mangled name.
char* ToMultiByte(const wchar_t* text);
wchar_t* ToWideChar(const char* text);
