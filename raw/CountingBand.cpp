#include "CountingBand.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__GNUC__)
#define DRV_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define DRV_ALWAYS_INLINE inline
#endif

namespace {

// Eight 16-bit lanes for plain x86-64 code (SSE2), sixteen for AVX2.
typedef int16_t Lanes8 __attribute__((vector_size(16)));
typedef int16_t Lanes16 __attribute__((vector_size(32)));
constexpr int32_t kMostLanes = 16;

// Never above any level's threshold: the columns beside each copied row.
constexpr int16_t kNoPixel = -32768;

int16_t Flipped(int32_t level) {
    return static_cast<int16_t>(static_cast<uint16_t>(level) ^ 0x8000u);
}

// Through a reference: a 32-byte vector returned by value would change the
// calling convention of code built without AVX.
template <class V> DRV_ALWAYS_INLINE void Load(V& v, const int16_t* at) {
    std::memcpy(&v, at, sizeof v);
}

// What the kernels read of a band.
struct View {
    const int16_t* copy;
    size_t pitch;
    const uint16_t* levels;
    int32_t width;
    int32_t height;
    int32_t r;
    int32_t firstRow;
    int32_t endRow;
    int32_t rowFrom;
};

// Adds to ga (gb) the pixels above ta (tb) among `span` columns of `rows`
// rows from p; lane j of a load at column offset d holds the pixel d columns
// into the window of the chunk's j-th pixel. The counts go down by the
// compares' masks (-1 where above).
template <class V>
DRV_ALWAYS_INLINE void CountRows(const int16_t* p, size_t pitch, int32_t rows, int32_t span,
                                 const V& ta, const V& tb, V& ga, V& gb) {
    for (int32_t i = 0; i < rows; ++i, p += pitch) {
#pragma GCC unroll 8
        for (int32_t d = 0; d < span; ++d) {
            V s;
            Load(s, p + d);
            ga -= s > ta;
            gb -= s > tb;
        }
    }
}

// The same for two rows of pixels at once, whose windows share these rows:
// each load serves four compares.
template <class V>
DRV_ALWAYS_INLINE void CountRowsTwice(const int16_t* p, size_t pitch, int32_t rows, int32_t span,
                                      const V* t, V* g) {
    for (int32_t i = 0; i < rows; ++i, p += pitch) {
#pragma GCC unroll 8
        for (int32_t d = 0; d < span; ++d) {
            V s;
            Load(s, p + d);
            g[0] -= s > t[0];
            g[1] -= s > t[1];
            g[2] -= s > t[2];
            g[3] -= s > t[3];
        }
    }
}

// Each chunk of L pixels of a row keeps two counts per lane, of its window's
// pixels above its two thresholds, in registers across the window's k * k
// loads; rows are taken two at a time, their windows' 2r shared rows loaded
// once for both.
template <class V>
DRV_ALWAYS_INLINE void SidesBody(const View& b, const CountingBand::Limits& limits,
                                 int16_t* thresholds, uint16_t* counts, uint8_t* sides) {
    constexpr int32_t L = sizeof(V) / sizeof(int16_t);
    const int32_t chunks = (b.width + L - 1) / L;
    const size_t padded = static_cast<size_t>(chunks) * L;
    const int32_t* atOrBelow = limits.atOrBelow.data();
    const int32_t* above = limits.above.data();
    const int32_t span = 2 * b.r + 1;
    for (int32_t y = b.firstRow; y < b.endRow; y += 2) {
        const int32_t pair = std::min(2, b.endRow - y);
        // thresholds (counts) of row y + j: [2j] for atOrBelow, [2j + 1] for above
        for (int32_t j = 0; j < pair; ++j) {
            const uint16_t* row = b.levels + static_cast<size_t>(y + j) * b.width;
            int16_t* ta = thresholds + 2 * j * padded;
            int16_t* tb = ta + padded;
            for (int32_t x = 0; x < b.width; ++x) {
                ta[x] = Flipped(std::max(atOrBelow[row[x]], 0));
                tb[x] = Flipped(std::max(above[row[x]], 0));
            }
        }
        const int32_t top = std::max(0, y - b.r);
        const int32_t bottom = std::min(b.height - 1, y + b.r);
        const int32_t nextTop = std::max(0, y + 1 - b.r);
        const int32_t nextBottom = std::min(b.height - 1, y + 1 + b.r);
        auto rowAt = [&](int32_t ry) {
            return b.copy + static_cast<size_t>(ry - b.rowFrom) * b.pitch;
        };
        for (int32_t c = 0; c < chunks; ++c) {
            const size_t at = static_cast<size_t>(c) * L;
            V t[4], g[4] = {};
            for (int32_t i = 0; i < 2 * pair; ++i)
                Load(t[i], thresholds + i * padded + at);
            if (pair == 1) {
                CountRows(rowAt(top) + at, b.pitch, bottom - top + 1, span, t[0], t[1], g[0], g[1]);
            } else {
                // Rows top .. nextTop - 1 are row y's alone, nextTop .. bottom
                // both rows', bottom + 1 .. nextBottom row y + 1's alone.
                CountRows(rowAt(top) + at, b.pitch, nextTop - top, span, t[0], t[1], g[0], g[1]);
                CountRowsTwice(rowAt(nextTop) + at, b.pitch, bottom - nextTop + 1, span, t, g);
                CountRows(rowAt(bottom + 1) + at, b.pitch, nextBottom - bottom, span, t[2], t[3],
                          g[2], g[3]);
            }
            for (int32_t i = 0; i < 2 * pair; ++i)
                std::memcpy(counts + i * padded + at, &g[i], sizeof g[i]);
        }
        for (int32_t j = 0; j < pair; ++j) {
            const uint16_t* row = b.levels + static_cast<size_t>(y + j) * b.width;
            const uint16_t* countA = counts + 2 * j * padded;
            const uint16_t* countB = countA + padded;
            const uint32_t rows =
                static_cast<uint32_t>(j == 0 ? bottom - top + 1 : nextBottom - nextTop + 1);
            uint8_t* out = sides + static_cast<size_t>(y + j - b.firstRow) * b.width;
            for (int32_t x = 0; x < b.width; ++x) {
                const uint32_t columns = static_cast<uint32_t>(std::min(b.width - 1, x + b.r) -
                                                               std::max(0, x - b.r) + 1);
                const uint32_t n = rows * columns;
                const uint32_t half = n / 2;
                const bool low = atOrBelow[row[x]] >= 0 && n - countA[x] > half;
                const bool high = !(above[row[x]] >= 0 && n - countB[x] > half);
                out[x] = static_cast<uint8_t>((low ? CountingBand::kAtOrBelow : 0) |
                                              (high ? CountingBand::kAbove : 0));
            }
        }
    }
}

// The window's pixels gathered in a row (the columns beside the image come
// along as kNoPixel, which no count takes), then the smallest level m whose
// count at or below it, n less the count above, exceeds n / 2, by halving
// the band's level range.
template <class V>
DRV_ALWAYS_INLINE uint16_t MedianBody(const View& b, int32_t x, int32_t y, uint16_t low,
                                      uint16_t high, int16_t* gathered) {
    constexpr int32_t L = sizeof(V) / sizeof(int16_t);
    const int32_t top = std::max(0, y - b.r);
    const int32_t bottom = std::min(b.height - 1, y + b.r);
    const int32_t span = 2 * b.r + 1;
    const int32_t pieces = (span + L - 1) / L;
    size_t at = 0;
    for (int32_t ry = top; ry <= bottom; ++ry, at += static_cast<size_t>(span)) {
        const int16_t* from = b.copy + static_cast<size_t>(ry - b.rowFrom) * b.pitch + x;
        for (int32_t i = 0; i < pieces; ++i) {
            V v;
            Load(v, from + i * L);
            std::memcpy(gathered + at + static_cast<size_t>(i) * L, &v, sizeof v);
        }
    }
    const size_t vectors = (at + L - 1) / L;
    std::fill(gathered + at, gathered + vectors * L, kNoPixel);
    const uint32_t columns =
        static_cast<uint32_t>(std::min(b.width - 1, x + b.r) - std::max(0, x - b.r) + 1);
    const uint32_t n = static_cast<uint32_t>(bottom - top + 1) * columns;
    const uint32_t half = n / 2;
    uint32_t lo = low, hi = high;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const V t = V{} + Flipped(static_cast<int32_t>(mid));
        V above = {};
        for (size_t i = 0; i < vectors; ++i) {
            V v;
            Load(v, gathered + i * L);
            above -= v > t;
        }
        uint32_t count = 0;
        for (int32_t j = 0; j < L; ++j)
            count += static_cast<uint16_t>(above[j]);
        if (n - count > half)
            hi = mid;
        else
            lo = mid + 1;
    }
    return static_cast<uint16_t>(lo);
}

void SidesPlain(const View& b, const CountingBand::Limits& limits, int16_t* thresholds,
                uint16_t* counts, uint8_t* sides) {
    SidesBody<Lanes8>(b, limits, thresholds, counts, sides);
}

uint16_t MedianPlain(const View& b, int32_t x, int32_t y, uint16_t low, uint16_t high,
                     int16_t* gathered) {
    return MedianBody<Lanes8>(b, x, y, low, high, gathered);
}

// Windows programs keep the plain code, as the windowed median does.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define DRV_COUNTS_AVX2 1
__attribute__((target("avx2,bmi,bmi2,fma"))) void SidesAvx2(const View& b,
                                                            const CountingBand::Limits& limits,
                                                            int16_t* thresholds, uint16_t* counts,
                                                            uint8_t* sides) {
    SidesBody<Lanes16>(b, limits, thresholds, counts, sides);
}

__attribute__((target("avx2,bmi,bmi2,fma"))) uint16_t
MedianAvx2(const View& b, int32_t x, int32_t y, uint16_t low, uint16_t high, int16_t* gathered) {
    return MedianBody<Lanes16>(b, x, y, low, high, gathered);
}
#endif

std::atomic<bool> plainCodeOnly{false};

bool UseAvx2() {
#ifdef DRV_COUNTS_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    return avx2 && !plainCodeOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace

void CountingBand::UsePlainCodeOnly(bool plain) {
    plainCodeOnly = plain;
}

void CountingBand::Make(const uint16_t* levels, int32_t width, int32_t height, int32_t r,
                        int32_t firstRow, int32_t endRow) {
    levels_ = levels;
    width_ = width;
    height_ = height;
    r_ = r;
    firstRow_ = firstRow;
    endRow_ = endRow;
    rowFrom_ = std::max(0, firstRow - r);
    rowTo_ = std::min(height, endRow + r);
    // A chunk's loads reach r + (chunks * L - 1) + r columns into a row.
    pitch_ = static_cast<size_t>(width) + 2 * static_cast<size_t>(r) + kMostLanes;
    copy_.resize(pitch_ * static_cast<size_t>(rowTo_ - rowFrom_));
    uint16_t low = 65535, high = 0;
    for (int32_t y = rowFrom_; y < rowTo_; ++y) {
        const uint16_t* from = levels + static_cast<size_t>(y) * width;
        int16_t* to = copy_.data() + static_cast<size_t>(y - rowFrom_) * pitch_;
        std::fill(to, to + r, kNoPixel);
        for (int32_t x = 0; x < width; ++x) {
            low = std::min(low, from[x]);
            high = std::max(high, from[x]);
            to[r + x] = Flipped(from[x]);
        }
        std::fill(to + r + width, to + pitch_, kNoPixel);
    }
    low_ = low;
    high_ = high;
}

void CountingBand::Sides(const Limits& limits, uint8_t* sides) {
    const size_t padded = static_cast<size_t>(width_) + kMostLanes;
    thresholds_.resize(4 * padded);
    counts_.resize(4 * padded);
    const View view{copy_.data(), pitch_,    levels_, width_,  height_,
                    r_,           firstRow_, endRow_, rowFrom_};
#ifdef DRV_COUNTS_AVX2
    if (UseAvx2()) {
        SidesAvx2(view, limits, thresholds_.data(), counts_.data(), sides);
        return;
    }
#endif
    SidesPlain(view, limits, thresholds_.data(), counts_.data(), sides);
}

uint16_t CountingBand::MedianAt(int32_t x, int32_t y) {
    const size_t span = 2 * static_cast<size_t>(r_) + 1;
    gathered_.resize(span * span + 2 * kMostLanes);
    const View view{copy_.data(), pitch_,    levels_, width_,  height_,
                    r_,           firstRow_, endRow_, rowFrom_};
#ifdef DRV_COUNTS_AVX2
    if (UseAvx2())
        return MedianAvx2(view, x, y, low_, high_, gathered_.data());
#endif
    return MedianPlain(view, x, y, low_, high_, gathered_.data());
}
