#pragma once

// One PNG file, embedded in the program so that it needs no files at run time.
struct EmbeddedImage {
    const unsigned char* data;
    int size;   // bytes
};

// The window icon as PNG files, largest first: 256, 48, 32, 24 and 16 pixels
// square, the same images as icon 107 of the Windows resources.
extern const EmbeddedImage kAppIcons[];
extern const int kAppIconCount;
