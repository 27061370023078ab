#include "CountingBand.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "SimdClones.h"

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
// into the window of the chunk's j-th pixel. A compare's mask is -1 where
// the pixel is above, so the counts rise by taking the masks away.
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

// The same for one row shared by the windows of two rows of pixels: each
// load serves four compares.
template <class V>
DRV_ALWAYS_INLINE void CountRowTwice(const int16_t* p, int32_t span, const V* t, V* g) {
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

// Whether every lane of the four counts is settled, with at most `rest`
// pixels of each window still to come: a count that has reached its need
// stays there, and one that cannot reach it even with all the rest stays
// under. Of a 21 x 21 window (need 221), a count of 5 with 210 pixels to
// come is settled under, and so is any count of 221.
template <class V> DRV_ALWAYS_INLINE bool Settled(const V* g, const V* need, int16_t rest) {
    V settled = V{} - 1;
    for (int i = 0; i < 4; ++i)
        settled &= (g[i] > need[i] - 1) | (need[i] - rest > g[i]);
    uint64_t words[sizeof(V) / 8];
    std::memcpy(words, &settled, sizeof words);
    bool all = true;
    for (uint64_t word : words)
        all = all && word == ~uint64_t{0};
    return all;
}

// Each chunk of L pixels of a row keeps two counts per lane, of its window's
// pixels above its two thresholds, in registers across the window's k * k
// loads; rows are taken two at a time, their windows' 2r shared rows loaded
// once for both. A count's need is the count above its threshold from which
// the median is no longer at or below it: n - n / 2 (221 of 441), or 0 for
// a level with no threshold, whose count always meets it. So bit 0 is set
// where the count above atOrBelow stays under its need, bit 1 where the
// count above `above` meets its.
template <class V>
DRV_ALWAYS_INLINE void SidesBody(const View& b, const CountingBand::Limits& limits,
                                 const int16_t* columns, int16_t* scratch, uint8_t* sides) {
    constexpr int32_t L = sizeof(V) / sizeof(int16_t);
    const int32_t chunks = (b.width + L - 1) / L;
    const size_t padded = static_cast<size_t>(chunks) * L;
    // Of row y + j: thresholds [2j] (atOrBelow) and [2j + 1] (above), their
    // needs and their counts.
    int16_t* thresholds = scratch;
    int16_t* needs = scratch + 4 * padded;
    int16_t* counts = scratch + 8 * padded;
    const uint32_t* packed = limits.packed.data();
    const uint32_t overFrom = limits.atOrBelowFrom;
    const uint32_t underFrom = limits.aboveFrom;
    const int32_t span = 2 * b.r + 1;
    auto rowAt = [&](int32_t ry) { return b.copy + static_cast<size_t>(ry - b.rowFrom) * b.pitch; };
    for (int32_t y = b.firstRow; y < b.endRow; y += 2) {
        const int32_t pair = std::min(2, b.endRow - y);
        const int32_t top = std::max(0, y - b.r);
        const int32_t bottom = std::min(b.height - 1, y + b.r);
        const int32_t nextTop = std::max(0, y + 1 - b.r);
        const int32_t nextBottom = std::min(b.height - 1, y + 1 + b.r);
        for (int32_t j = 0; j < pair; ++j) {
            const uint16_t* row = b.levels + static_cast<size_t>(y + j) * b.width;
            int16_t* ta = thresholds + 2 * j * padded;
            int16_t* tb = ta + padded;
            int16_t* na = needs + 2 * j * padded;
            int16_t* nb = na + padded;
            const int32_t rows = j == 0 ? bottom - top + 1 : nextBottom - nextTop + 1;
            for (int32_t x = 0; x < b.width; ++x) {
                const uint32_t both = packed[row[x]];
                ta[x] = static_cast<int16_t>(both & 0xffffu);
                tb[x] = static_cast<int16_t>(both >> 16);
            }
            // Levels under overFrom (underFrom) have no threshold.
            for (int32_t x = 0; x < b.width; ++x) {
                const int32_t n = rows * columns[x];
                const int16_t need = static_cast<int16_t>(n - n / 2);
                na[x] = row[x] >= overFrom ? need : 0;
                nb[x] = row[x] >= underFrom ? need : 0;
            }
        }
        for (int32_t c = 0; c < chunks; ++c) {
            const size_t at = static_cast<size_t>(c) * L;
            V t[4], g[4] = {};
            for (int32_t i = 0; i < 2 * pair; ++i)
                Load(t[i], thresholds + i * padded + at);
            if (pair == 1) {
                CountRows(rowAt(top) + at, b.pitch, bottom - top + 1, span, t[0], t[1], g[0], g[1]);
            } else {
                // Rows top .. nextTop - 1 are row y's alone, bottom + 1 ..
                // nextBottom row y + 1's alone, nextTop .. bottom both rows'.
                // Counts that are settled halfway through the shared rows,
                // as most are away from defects, end there: what they
                // decide does not change.
                CountRows(rowAt(top) + at, b.pitch, nextTop - top, span, t[0], t[1], g[0], g[1]);
                CountRows(rowAt(bottom + 1) + at, b.pitch, nextBottom - bottom, span, t[2], t[3],
                          g[2], g[3]);
                V need[4];
                for (int32_t i = 0; i < 4; ++i)
                    Load(need[i], needs + i * padded + at);
                const int32_t shared = bottom - nextTop + 1;
                const int16_t* p = rowAt(nextTop) + at;
                for (int32_t i = 0; i < shared; ++i, p += b.pitch) {
                    CountRowTwice(p, span, t, g);
                    if (2 * i + 2 >= shared && i + 1 < shared &&
                        Settled(g, need, static_cast<int16_t>((shared - 1 - i) * span)))
                        break;
                }
            }
            for (int32_t i = 0; i < 2 * pair; ++i)
                std::memcpy(counts + i * padded + at, &g[i], sizeof g[i]);
        }
        for (int32_t j = 0; j < pair; ++j) {
            const int16_t* ga = counts + 2 * j * padded;
            const int16_t* gb = ga + padded;
            const int16_t* na = needs + 2 * j * padded;
            const int16_t* nb = na + padded;
            uint8_t* out = sides + static_cast<size_t>(y + j - b.firstRow) * b.width;
            for (int32_t c = 0; c < chunks; ++c) {
                const size_t at = static_cast<size_t>(c) * L;
                V countA, countB, needA, needB;
                Load(countA, ga + at);
                Load(countB, gb + at);
                Load(needA, na + at);
                Load(needB, nb + at);
                const V side = ((needA > countA) & CountingBand::kAtOrBelow) |
                               ((countB > needB - 1) & CountingBand::kAbove);
                typedef int8_t Bytes __attribute__((vector_size(L)));
                const Bytes bytes = __builtin_convertvector(side, Bytes);
                std::memcpy(out + at, &bytes,
                            std::min<size_t>(L, static_cast<size_t>(b.width) - at));
            }
        }
    }
}

// The sum of the lanes, halves added to halves (no count here exceeds the
// 961 pixels of a 31 x 31 window, which 16 bits hold).
DRV_ALWAYS_INLINE uint32_t SumLanes(const Lanes8& v) {
    Lanes8 s = v + __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
    s += __builtin_shufflevector(s, s, 2, 3, 0, 1, 2, 3, 0, 1);
    s += __builtin_shufflevector(s, s, 1, 0, 1, 0, 1, 0, 1, 0);
    return static_cast<uint16_t>(s[0]);
}

DRV_ALWAYS_INLINE uint32_t SumLanes(const Lanes16& v) {
    Lanes8 low, high;
    std::memcpy(&low, &v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
    return SumLanes(low + high);
}

// The pixels above m among the gathered ones.
template <class V>
DRV_ALWAYS_INLINE uint32_t CountAbove(const int16_t* gathered, size_t vectors, uint32_t m) {
    constexpr int32_t L = sizeof(V) / sizeof(int16_t);
    const V t = V{} + Flipped(static_cast<int32_t>(m));
    V above = {};
    for (size_t i = 0; i < vectors; ++i) {
        V v;
        Load(v, gathered + i * L);
        above -= v > t;
    }
    return SumLanes(above);
}

// Whether more than half the n gathered pixels lie at or below m, that is
// whether their median is at or below m. A function, not a lambda, so that
// it is built with the code that calls it.
template <class V>
DRV_ALWAYS_INLINE bool Reaches(const int16_t* gathered, size_t vectors, uint32_t n, uint32_t m) {
    return n - CountAbove<V>(gathered, vectors, m) > n / 2;
}

// The window's pixels gathered in a row (the columns beside the image come
// along as kNoPixel, which no count takes), then the smallest level m in
// low .. high whose count at or below it, n less the count above, exceeds
// n / 2. The search starts from `guess` in steps that double (the median of
// a defect near the last one is seldom far from its median) and halves the
// range it has found: of a median 5 above the guess, 6 counts rather than
// the 12 of halving a 12-bit range.
template <class V>
DRV_ALWAYS_INLINE uint16_t MedianBody(const View& b, int32_t x, int32_t y, uint32_t low,
                                      uint32_t high, uint32_t guess, int16_t* gathered) {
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
    // The median lies in lo .. hi.
    uint32_t lo = low, hi = high;
    const uint32_t g = std::min(std::max(guess, low), high);
    if (Reaches<V>(gathered, vectors, n, g)) {
        hi = g;
        uint32_t step = 1;
        for (; g - low >= step && Reaches<V>(gathered, vectors, n, g - step); step *= 2)
            hi = g - step;
        lo = g - low >= step ? g - step + 1 : low;
    } else {
        lo = g + 1;
        uint32_t step = 1;
        for (; high - g >= step && !Reaches<V>(gathered, vectors, n, g + step); step *= 2)
            lo = g + step + 1;
        hi = high - g >= step ? g + step : high;
    }
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (Reaches<V>(gathered, vectors, n, mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return static_cast<uint16_t>(lo);
}

void SidesPlain(const View& b, const CountingBand::Limits& limits, const int16_t* columns,
                int16_t* scratch, uint8_t* sides) {
    SidesBody<Lanes8>(b, limits, columns, scratch, sides);
}

uint16_t MedianPlain(const View& b, int32_t x, int32_t y, uint32_t low, uint32_t high,
                     uint32_t guess, int16_t* gathered) {
    return MedianBody<Lanes8>(b, x, y, low, high, guess, gathered);
}

// Windows programs keep the plain code, as the windowed median does.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define DRV_COUNTS_AVX2 1
__attribute__((target("avx2,bmi,bmi2,fma"))) void SidesAvx2(const View& b,
                                                            const CountingBand::Limits& limits,
                                                            const int16_t* columns,
                                                            int16_t* scratch, uint8_t* sides) {
    SidesBody<Lanes16>(b, limits, columns, scratch, sides);
}

__attribute__((target("avx2,bmi,bmi2,fma"))) uint16_t MedianAvx2(const View& b, int32_t x,
                                                                 int32_t y, uint32_t low,
                                                                 uint32_t high, uint32_t guess,
                                                                 int16_t* gathered) {
    return MedianBody<Lanes16>(b, x, y, low, high, guess, gathered);
}
#endif

std::atomic<bool> plainCodeOnly{false};

#ifdef DRV_COUNTS_AVX2
bool UseAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    return avx2 && !plainCodeOnly.load(std::memory_order_relaxed);
}
#endif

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
    lastMedian_ = low + (high - low) / 2;
}

void CountingBand::Pack(Limits& limits) {
    const size_t levels = limits.atOrBelow.size();
    limits.packed.resize(levels);
    limits.atOrBelowFrom = static_cast<uint32_t>(levels);
    limits.aboveFrom = static_cast<uint32_t>(levels);
    for (size_t v = levels; v-- > 0;) {
        const int32_t low = limits.atOrBelow[v];
        const int32_t high = limits.above[v];
        limits.packed[v] = static_cast<uint16_t>(Flipped(std::max(low, 0))) |
                           static_cast<uint32_t>(static_cast<uint16_t>(Flipped(std::max(high, 0))))
                               << 16;
        if (low >= 0)
            limits.atOrBelowFrom = static_cast<uint32_t>(v);
        if (high >= 0)
            limits.aboveFrom = static_cast<uint32_t>(v);
    }
}

void CountingBand::Sides(const Limits& limits, uint8_t* sides) {
    const size_t padded = static_cast<size_t>(width_) + kMostLanes;
    scratch_.resize(12 * padded);
    columns_.resize(static_cast<size_t>(width_));
    for (int32_t x = 0; x < width_; ++x)
        columns_[x] = static_cast<int16_t>(std::min(width_ - 1, x + r_) - std::max(0, x - r_) + 1);
    const View view{copy_.data(), pitch_,    levels_, width_,  height_,
                    r_,           firstRow_, endRow_, rowFrom_};
#ifdef DRV_COUNTS_AVX2
    if (UseAvx2()) {
        SidesAvx2(view, limits, columns_.data(), scratch_.data(), sides);
        return;
    }
#endif
    SidesPlain(view, limits, columns_.data(), scratch_.data(), sides);
}

uint16_t CountingBand::MedianAt(int32_t x, int32_t y) {
    const size_t span = 2 * static_cast<size_t>(r_) + 1;
    gathered_.resize(span * span + 2 * kMostLanes);
    const View view{copy_.data(), pitch_,    levels_, width_,  height_,
                    r_,           firstRow_, endRow_, rowFrom_};
#ifdef DRV_COUNTS_AVX2
    if (UseAvx2()) {
        lastMedian_ = MedianAvx2(view, x, y, low_, high_, lastMedian_, gathered_.data());
        return lastMedian_;
    }
#endif
    lastMedian_ = MedianPlain(view, x, y, low_, high_, lastMedian_, gathered_.data());
    return lastMedian_;
}
