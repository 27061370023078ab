#pragma once

#include <cstddef>
#include <cstdint>

// The loops that run over every pixel of a frame: the reader's 8-bit and
// 16-bit renders, the table renders of a display window and a colour table,
// and the window's grey-to-RGB expansion. They live in a file
// of their own so that only this file is compiled for speed (-O3) and for the
// wider vector units chosen at run time.

namespace render_kernels {

constexpr uint16_t kTopLevel = 65535;

// Above hi the level is replaced by 65535 before scaling, below lo by 0; the
// test against hi comes first, so an inverted window (lo > hi) is black up to
// hi and white above it. scale = 256 / hi with hi >= 1.
// A level above hi needs no replacing: its own product, at least
// 256 * (1 + 1/hi) * (1 - 2^-24) (hi 3000: 256.085), is white just as
// 65535's is, and no product exceeds 65535 * 256, so the conversion stays
// defined. What remains is blackening below min(lo, hi + 1), which keeps the
// test against hi first (a level above hi is never below that bound). The
// full-range render is the window [0, 65535]: nothing is blackened.
struct Window {
    uint16_t black;

    static Window Full() { return Window{0}; }
    static Window Of(uint16_t lo, uint16_t hi) {
        const uint16_t cap = hi == kTopLevel ? kTopLevel : static_cast<uint16_t>(hi + 1);
        return Window{lo < cap ? lo : cap};
    }
    uint16_t Level(uint16_t p) const {
        return static_cast<uint16_t>(p & (p >= black ? 0xFFFF : 0));
    }
};

// out[i] = the level of in[i] through `w`, times `scale`, truncated, 255 from
// 256 up; kWindowed false renders the full range (w is then ignored).
template <bool kWindowed>
void Render(const uint16_t* in, size_t n, Window w, float scale, uint8_t* out);
extern template void Render<false>(const uint16_t*, size_t, Window, float, uint8_t*);
extern template void Render<true>(const uint16_t*, size_t, Window, float, uint8_t*);

// The 16-bit window stretched onto the full range: 0 below lo, 65535 above hi,
// (p - lo) * scale truncated inside, at most 65535.
void WindowToLevel(const uint16_t* in, size_t n, uint16_t lo, uint16_t hi, float scale,
                   uint16_t* out);

// out[i] = table[in[i]]: a render whose level-to-grey map was worked out
// once per level (a display window), so each pixel costs one look-up.
void ThroughTable(const uint16_t* in, size_t n, const uint8_t* table, uint8_t* out);
// Three bytes per pixel: rgb[3i .. 3i + 2] = the red, green and blue of
// table[in[i]], a colour packed red in the lowest byte (the highest byte is
// not used).
void ThroughColourTable(const uint16_t* in, size_t n, const uint32_t* table, uint8_t* rgb);
// The same of the difference a[i] - b[i], whose colour is table[a[i] - b[i]]:
// `table` points at the colour of 0 and reaches 65535 either way. Writes
// rgb[0 .. 3n - 1] and no byte beyond, so that bands of one frame may be
// painted at once.
void DifferenceThroughColourTable(const uint16_t* a, const uint16_t* b, size_t n,
                                  const uint32_t* table, uint8_t* rgb);
// ++counts[a[i] - b[i]] for every i: `counts` points at the counter of 0
// and reaches 65535 either way.
void CountDifferences(const uint16_t* a, const uint16_t* b, size_t n, uint32_t* counts);

} // namespace render_kernels

// Expands n grey bytes into 3 * n RGB bytes, three equal bytes per pixel, as
// the window does for every frame it shows.
void ExpandGreyToRgb(const uint8_t* grey, size_t n, unsigned char* rgb);
