#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A pseudo-colour table: 256 colours for the greys 0 .. 255 of a display
// window, and one colour each for the levels below and above the window
// (matplotlib's "under" and "over"), which the grey table paints black and
// white like the window's ends.
class ColourTable {
public:
    struct Rgb {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    };

    // The names Named() knows, in the order --help lists them.
    static std::vector<std::string> Names();
    // The table called `name`; false, `out` untouched, for any other name.
    //   grey       black to white
    //   viridis    the perceptual viridis map, dark blue to yellow
    //   hotcold    grey in the window, blue below it, red above it
    //   diverging  blue through white (grey 128, a difference of 0 in the
    //              window [-M, M]) to red, for differences
    static bool Named(const std::string& name, ColourTable& out);

    // The grey table.
    ColourTable();

    const Rgb& Entry(uint8_t grey) const { return entries_[grey]; }
    const Rgb& Below() const { return below_; }
    const Rgb& Above() const { return above_; }

private:
    std::array<Rgb, 256> entries_;
    Rgb below_;
    Rgb above_;
};
