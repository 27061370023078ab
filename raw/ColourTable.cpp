#include "ColourTable.h"

#include <cstddef>

namespace {

using Rgb = ColourTable::Rgb;

// viridis at 0, 1/8, ... 1: the nine colours R's viridisLite gives for
// viridis(9), the map's published anchors (#440154 to #FDE725).
constexpr Rgb kViridisAnchors[] = {{0x44, 0x01, 0x54}, {0x47, 0x2D, 0x7B}, {0x3B, 0x52, 0x8B},
                                   {0x2C, 0x72, 0x8E}, {0x21, 0x90, 0x8C}, {0x27, 0xAD, 0x81},
                                   {0x5D, 0xC8, 0x63}, {0xAA, 0xDC, 0x32}, {0xFD, 0xE7, 0x25}};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};

// a + (b - a) * k / m rounded to the nearest, halves up, in integers (for
// 0 <= k <= m the value lies between a and b, so nothing is negative).
uint8_t Blend(uint8_t a, uint8_t b, int k, int m) {
    return static_cast<uint8_t>((2 * a * m + 2 * (b - a) * k + m) / (2 * m));
}

Rgb Blend(const Rgb& a, const Rgb& b, int k, int m) {
    return Rgb{Blend(a.r, b.r, k, m), Blend(a.g, b.g, k, m), Blend(a.b, b.b, k, m)};
}

} // namespace

std::vector<std::string> ColourTable::Names() {
    return {"grey", "viridis", "hotcold", "diverging"};
}

ColourTable::ColourTable() : below_(kBlack), above_(kWhite) {
    for (int i = 0; i < 256; ++i)
        entries_[static_cast<size_t>(i)] =
            Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
}

// Viridis: grey i lies at i * 8 / 255 anchors, blended linearly in RGB
// between the two around it; grey 128 is 1004/255 = 4.0157 anchors, 0.0157
// of the way from #21908C to #27AD81. Diverging: 128 steps from blue to
// white and 127 from white to red, so that grey 128 is white.
bool ColourTable::Named(const std::string& name, ColourTable& out) {
    ColourTable t;
    if (name == "grey") {
    } else if (name == "viridis") {
        for (int i = 0; i < 256; ++i) {
            const int position = i * 8; // in 255ths of an anchor step
            const int anchor = position / 255;
            const int k = position % 255;
            const Rgb& a = kViridisAnchors[anchor];
            const Rgb& b = kViridisAnchors[anchor < 8 ? anchor + 1 : 8];
            t.entries_[static_cast<size_t>(i)] = Blend(a, b, k, 255);
        }
        t.below_ = t.entries_[0];
        t.above_ = t.entries_[255];
    } else if (name == "hotcold") {
        t.below_ = kBlue;
        t.above_ = kRed;
    } else if (name == "diverging") {
        for (int i = 0; i < 256; ++i)
            t.entries_[static_cast<size_t>(i)] =
                i <= 128 ? Blend(kBlue, kWhite, i, 128) : Blend(kWhite, kRed, i - 128, 127);
        t.below_ = kBlue;
        t.above_ = kRed;
    } else {
        return false;
    }
    out = t;
    return true;
}
