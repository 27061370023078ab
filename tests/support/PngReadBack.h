#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG file as ImageMagick reads it, an independent decoder of what the
// program writes.
struct PngReadBack {
    int width = 0;
    int height = 0;
    int depth = 0;                // bits per sample
    std::string channels;         // "gray" for a greyscale file, "srgb" for a colour one
    std::vector<uint8_t> grey8;   // depth 8: one byte per pixel, rows top first
    std::vector<uint16_t> grey16; // depth 16: one value per pixel
    std::vector<uint8_t> rgb8;    // a colour file: red, green, blue bytes per pixel

    // Runs `identify` and `convert` on `path`. False when either fails.
    bool Read(const std::string& path);
    // The text of the file's text chunk `key` as `identify` gives it
    // ("%[Display window]"); false when identify fails or has no such chunk.
    static bool Text(const std::string& path, const std::string& key, std::string& text);
};
