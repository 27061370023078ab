#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class Fl_Image;

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

bool operator==(const Rgb& a, const Rgb& b);
bool operator!=(const Rgb& a, const Rgb& b);
// Prints (r, g, b), so a failed comparison names both colours.
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// A picture of w x h pixels, three bytes a pixel, rows packed top first:
// what the screen shows, read back, or what it is expected to show.
class RgbPicture {
    int w_ = 0;
    int h_ = 0;
    std::vector<uint8_t> px_;

public:
    RgbPicture() = default;
    // Filled with `fill`.
    RgbPicture(int w, int h, Rgb fill = Rgb());
    // Takes w * h * 3 bytes; anything else gives an empty picture.
    RgbPicture(int w, int h, std::vector<uint8_t> bytes);
    // The pixels of a three-channel image (its line size honoured); an image
    // of another depth, or without pixels, gives an empty picture.
    static RgbPicture of(const Fl_Image& img);
    // A binary PPM with maxval 255, as ImageMagick writes it with -depth 8;
    // an empty picture when the file is not one.
    static RgbPicture readPpm(const std::string& path);
    // Writes the picture as such a PPM; false when the file cannot be written.
    bool writePpm(const std::string& path) const;

    int w() const { return w_; }
    int h() const { return h_; }
    bool empty() const { return w_ <= 0 || h_ <= 0; }
    const std::vector<uint8_t>& bytes() const { return px_; }
    // x, y must lie inside the picture.
    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb c);
    // Fills the part of the rectangle that lies inside the picture.
    void fill(int x, int y, int w, int h, Rgb c);
    // Copies `src` with its top-left corner at (x, y), cut at the edges.
    void paste(const RgbPicture& src, int x, int y);
    // The part of the rectangle inside the picture.
    RgbPicture crop(int x, int y, int w, int h) const;
};
