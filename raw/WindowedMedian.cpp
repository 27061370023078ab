#include "WindowedMedian.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "CoreShare.h"
#include "FreshMemory.h"
#include "SimdClones.h"

namespace {

// The median walks over runs of this many levels in one step where their
// bins together cannot hold it. A run is summed only when the walk reaches
// it, rather than kept in a coarse histogram beside the fine one: the coarse
// counts would be updated on every step, and in a 12-bit frame a window's
// levels share one or two coarse bins, so those updates would wait on each
// other (a third of the time of the whole filter, measured).
constexpr uint32_t kGroup = 16;

// The windows of K rows one above the other, y .. y + K - 1, which share
// all their rows but K - 1 each (Huang's running histogram, for K windows
// at once): the bins of the shared rows are kept once, and each window has
// its own rows in bins of its own. Every step across the image exchanges a
// run of k + 1 - K shared pixels and K - 1 pixels of each window's own
// rows, where windows kept apart would exchange k each. Of a 21 x 21 window
// and K = 4: 2 * 18 shared and 4 * 2 * 3 own updates of a bin for four
// medians, 15 for each, where two rows at a time take 22 and one 42 (the
// counts under the medians are still made for every pixel of each window;
// measured on one core for 2000 x 1504, 181 ms against 191 for two rows,
// and three or six rows at a time were slower).
// The median of each window moves little from step to step: it is kept,
// with the number of the window's pixels under it, and walked from where it
// was. The bins cover only the levels of the band's pixels, from `base`: a
// 12-bit frame needs 4096 (8 KiB for the shared bins, 4 KiB for each
// window's own, in the first-level cache) rather than 65536.
template <int K> class GroupHistogram {
    uint16_t* __restrict shared_;
    // A window's own rows hold at most (K - 1) * k <= 255 pixels, which 8
    // bits count (kGroupRowsUpTo says which K a window takes).
    uint8_t* __restrict own_[K];
    uint32_t base_;
    uint32_t median_[K] = {};
    uint32_t below_[K] = {}; // pixels of each window at levels under its median

    // No sum of bins exceeds a window's count, at most 255 x 255 = 65025, so
    // 16-bit lanes hold every partial sum. The compiler leaves the mixed 8-
    // and 16-bit loop scalar (a tenth of the filter's time, measured), so
    // with SSE2, which every x86-64 has, the sixteen bins of each kind are
    // summed in vectors.
    uint32_t GroupSum(int w, uint32_t first) const {
        const uint16_t* shared = shared_ + first;
        const uint8_t* own = own_[w] + first;
#if defined(__SSE2__)
        static_assert(kGroup == 16, "one group is two vectors of 16-bit bins");
        const __m128i ownBins = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own));
        const __m128i zero = _mm_setzero_si128();
        __m128i sum = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shared)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(shared + 8)));
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(ownBins, zero));
        sum = _mm_add_epi16(sum, _mm_unpackhi_epi8(ownBins, zero));
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 4));
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 2));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) & 0xffffu;
#else
        uint16_t sum = 0;
        for (size_t i = 0; i < kGroup; ++i)
            sum = static_cast<uint16_t>(sum + shared[i] + own[i]);
        return sum;
#endif
    }
    uint32_t Bin(int w, uint32_t m) const {
        return shared_[m] + own_[w][m];
    }

public:
    // `shared` holds `bins` = BinsFor(base, top) zeros, `own` K times as many; every
    // pixel added lies in base .. top.
    GroupHistogram(uint16_t* shared, uint8_t* own, size_t bins, uint32_t base)
        : shared_(shared), base_(base) {
        for (int w = 0; w < K; ++w)
            own_[w] = own + static_cast<size_t>(w) * bins;
    }

    // `count` pixels `stride` apart from `first`, into (out of) the shared
    // rows, which every window holds.
    void AddShared(const uint16_t* __restrict first, size_t stride, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t in = first[i * stride] - base_;
            ++shared_[in];
            for (int w = 0; w < K; ++w)
                below_[w] += in < median_[w];
        }
    }
    void RemoveShared(const uint16_t* __restrict first, size_t stride, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t out = first[i * stride] - base_;
            --shared_[out];
            for (int w = 0; w < K; ++w)
                below_[w] -= out < median_[w];
        }
    }
    // One shared run leaves as another enters: the windows' step across the
    // image, along a column of the band's column-major copy. The counts under
    // the medians are found first, in a loop of loads and compares alone that
    // the compiler turns into vector code; the bins are updated after it.
    void ExchangeShared(const uint16_t* __restrict leaving, const uint16_t* __restrict entering,
                        int32_t count) {
        // Levels under the median m are those under m + base; both lie in
        // 0 .. 65535, as the median is one of the band's levels. They are
        // compared as signed 16-bit values, their top bit flipped (65535
        // becomes 32767, 0 becomes -32768), so that a vector holds eight:
        // the x86 vector compare of 16-bit lanes is signed only.
        int16_t m[K];
        int16_t change[K] = {}; // |change| <= count <= 255
        for (int w = 0; w < K; ++w)
            m[w] = static_cast<int16_t>((median_[w] + base_) ^ 0x8000u);
        for (int32_t i = 0; i < count; ++i) {
            const int16_t out = static_cast<int16_t>(leaving[i] ^ 0x8000u);
            const int16_t in = static_cast<int16_t>(entering[i] ^ 0x8000u);
            for (int w = 0; w < K; ++w)
                change[w] = static_cast<int16_t>(change[w] + (in < m[w]) - (out < m[w]));
        }
        for (int w = 0; w < K; ++w)
            below_[w] += static_cast<uint32_t>(static_cast<int32_t>(change[w]));
        const uint32_t base = base_;
        for (int32_t i = 0; i < count; ++i) {
            --shared_[leaving[i] - base];
            ++shared_[entering[i] - base];
        }
    }
    // The same for an own row of window w.
    void AddOwn(int w, const uint16_t* __restrict first, size_t stride, int32_t count) {
        const uint32_t m = median_[w];
        uint32_t below = below_[w];
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t in = first[i * stride] - base_;
            ++own_[w][in];
            below += in < m;
        }
        below_[w] = below;
    }
    void RemoveOwn(int w, const uint16_t* __restrict first, size_t stride, int32_t count) {
        const uint32_t m = median_[w];
        uint32_t below = below_[w];
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t out = first[i * stride] - base_;
            --own_[w][out];
            below -= out < m;
        }
        below_[w] = below;
    }
    void ExchangeOwn(int w, uint16_t leaving, uint16_t entering) {
        const uint32_t out = leaving - base_;
        const uint32_t in = entering - base_;
        --own_[w][out];
        ++own_[w][in];
        below_[w] = below_[w] + (in < median_[w]) - (out < median_[w]);
    }

    // The smallest level m whose cumulative count in window w exceeds
    // half = n / 2: the pixels under m number at most half, and with those
    // at m more than half. Of the four pixels 0, 1, 5, 6 (half 2) that is 5.
    // The walk upwards cannot leave the bins, since all n pixels lie in them.
    // Most walks are a few levels long, so whole groups are tried only once
    // a walk has gone kGroup / 2 levels: a group's sum costs as much as
    // several single steps, and a median that moves by 3 levels across a
    // group's edge would otherwise pay for one on every step.
    uint16_t Median(int w, uint32_t count) {
        const uint32_t half = count / 2;
        uint32_t m = median_[w];
        uint32_t below = below_[w];
        uint32_t steps = 0;
        if (below + Bin(w, m) <= half) {
            do {
                below += Bin(w, m);
                ++m;
                ++steps;
                if (m % kGroup == 0 && steps > kGroup / 2) {
                    uint32_t group;
                    while (below + (group = GroupSum(w, m)) <= half) {
                        below += group;
                        m += kGroup;
                    }
                }
            } while (below + Bin(w, m) <= half);
        } else {
            while (below > half) {
                if (m % kGroup == 0 && steps > kGroup / 2) {
                    const uint32_t group = GroupSum(w, m - kGroup);
                    if (below - group > half) {
                        below -= group;
                        m -= kGroup;
                        continue;
                    }
                }
                --m;
                ++steps;
                below -= Bin(w, m);
            }
        }
        median_[w] = m;
        below_[w] = below;
        return static_cast<uint16_t>(m + base_);
    }

    // The bins for levels base .. top: one per level, rounded up to whole
    // groups, and a group more, which a walk that stops at `top` may sum.
    // The median below `base` is never sought: no pixel lies under it.
    static size_t BinsFor(uint32_t base, uint32_t top) {
        return (top - base) / kGroup * kGroup + 2 * kGroup;
    }
};

struct Frame {
    const uint16_t* levels;
    int32_t width;
    int32_t height;
    int32_t radius;
};

// The rows of a group of K windows: the shared rows top .. bottom (none
// where bottom < top), and each window's own rows, those of its window
// outside the shared ones, clipped to the image.
template <int K> struct GroupRows {
    int32_t top;
    int32_t bottom;
    int32_t ownCount[K];
    int32_t own[K][K - 1];
    int32_t Shared() const { return std::max(0, bottom - top + 1); }
};

// Rows y .. y + K - 1: the window of y + j holds y + j - r .. y + j + r,
// clipped to the image; all K hold y + K - 1 - r .. y + r, and the own rows
// of y + j are y + j - r .. y + K - 2 - r above those and y + r + 1 ..
// y + r + j below. Of K = 4, r = 10 and y = 32: shared 25 .. 42; own rows
// 22, 23, 24 of row 32, 23, 24, 43 of row 33, and 43, 44, 45 of row 35.
// This needs K <= k + 1, so that no window lies wholly above or below the
// shared rows. Where y + j lies outside the image, its window is kept but
// never read.
template <int K> GroupRows<K> RowsOfGroup(int32_t y, int32_t r, int32_t height) {
    GroupRows<K> rows;
    rows.top = std::max(0, y + K - 1 - r);
    rows.bottom = std::min(height - 1, y + r);
    for (int j = 0; j < K; ++j) {
        int32_t n = 0;
        for (int32_t row = y + j - r; row <= y + K - 2 - r; ++row)
            if (row >= 0 && row < height)
                rows.own[j][n++] = row;
        for (int32_t row = y + r + 1; row <= y + r + j; ++row)
            if (row >= 0 && row < height)
                rows.own[j][n++] = row;
        rows.ownCount[j] = n;
    }
    return rows;
}

// The rows firstRow .. endRow - 1, K at a time, walked as a snake:
// rightwards along the first group, K rows down, leftwards along the next,
// so that every step, down or across, exchanges a few runs of pixels for
// others and the histogram never has to be rebuilt. firstRow is a multiple
// of K; a band whose count of rows is not ends with a group whose last rows
// are not written. `bins` and `copy` are this thread's, resized here to the
// levels the band's windows hold and to the band's rows. The medians go to
// `medians` from the band's first row on.
template <int K>
DRV_ALWAYS_INLINE void MedianBand(const Frame& f, int32_t firstRow, int32_t endRow,
                                  std::vector<uint16_t>& bins, std::vector<uint16_t>& copy,
                                  uint16_t* medians) {
    // The band's rows in column-major order, so that the run of a column
    // that every step across the image exchanges lies in consecutive
    // memory: 44 rows of 2000 columns, 2 bytes each (176 KB, in the core's
    // own cache), for a band of 24 rows and a 21 x 21 window. Measured, the
    // copy costs less than the strided loads it saves. K - 1 rows more than
    // the windows need: a band whose last group is not whole keeps the
    // windows of the rows past its end, never read, and they hold them.
    const int32_t rowFrom = std::max(0, firstRow - f.radius);
    const int32_t rowTo = std::min(f.height, endRow + f.radius + K - 1);
    const size_t depth = static_cast<size_t>(rowTo - rowFrom);
    copy.resize(depth * static_cast<size_t>(f.width));
    uint16_t low = 65535, high = 0;
    for (size_t y = 0; y < depth; ++y) {
        const uint16_t* row = f.levels + (rowFrom + y) * static_cast<size_t>(f.width);
        for (int32_t x = 0; x < f.width; ++x) {
            low = std::min(low, row[x]);
            high = std::max(high, row[x]);
            copy[static_cast<size_t>(x) * depth + y] = row[x];
        }
    }
    // The shared bins, then every window's own 8-bit bins in the same block.
    const size_t n = GroupHistogram<K>::BinsFor(low, high);
    bins.assign(n + (K * n + 1) / 2, 0);
    GroupHistogram<K> window(bins.data(), reinterpret_cast<uint8_t*>(bins.data() + n), n, low);
    const size_t stride = static_cast<size_t>(f.width);
    const int32_t r = f.radius;
    auto at = [&](int32_t x, int32_t y) {
        return copy.data() + static_cast<size_t>(x) * depth + static_cast<size_t>(y - rowFrom);
    };

    // Adds (removes) rows first .. last, the columns left .. left + columns - 1.
    auto addRows = [&](int32_t first, int32_t last, int32_t left, int32_t columns) {
        for (int32_t y = first; y <= last; ++y)
            window.AddShared(at(left, y), depth, columns);
    };
    auto removeRows = [&](int32_t first, int32_t last, int32_t left, int32_t columns) {
        for (int32_t y = first; y <= last; ++y)
            window.RemoveShared(at(left, y), depth, columns);
    };

    GroupRows<K> group = RowsOfGroup<K>(firstRow, r, f.height);
    const int32_t firstColumns = std::min(f.width - 1, r) + 1;
    addRows(group.top, group.bottom, 0, firstColumns);
    for (int w = 0; w < K; ++w)
        for (int32_t o = 0; o < group.ownCount[w]; ++o)
            window.AddOwn(w, at(0, group.own[w][o]), depth, firstColumns);

    int32_t x = 0;
    for (int32_t y = firstRow; y < endRow; y += K) {
        const int32_t left = std::max(0, x - r);
        const int32_t columns = std::min(f.width - 1, x + r) - left + 1;
        if (y > firstRow) {
            // K rows down: the shared rows move by K, which may leave none
            // of the old ones where r is small.
            const GroupRows<K> next = RowsOfGroup<K>(y, r, f.height);
            removeRows(group.top, std::min(group.bottom, next.top - 1), left, columns);
            addRows(std::max(group.bottom + 1, next.top), next.bottom, left, columns);
            for (int w = 0; w < K; ++w) {
                for (int32_t o = 0; o < group.ownCount[w]; ++o)
                    window.RemoveOwn(w, at(left, group.own[w][o]), depth, columns);
                for (int32_t o = 0; o < next.ownCount[w]; ++o)
                    window.AddOwn(w, at(left, next.own[w][o]), depth, columns);
            }
            group = next;
        }
        const int32_t shared = group.Shared();
        uint32_t heights[K];
        uint16_t* out[K];
        for (int w = 0; w < K; ++w) {
            heights[w] = static_cast<uint32_t>(shared + group.ownCount[w]);
            out[w] =
                y + w < endRow ? medians + static_cast<size_t>(y + w - firstRow) * stride : nullptr;
        }
        const bool rightwards = (((y - firstRow) / K) & 1) == 0;
        const int32_t step = rightwards ? 1 : -1;
        const int32_t last = rightwards ? f.width - 1 : 0;
        for (;;) {
            const uint32_t columnsNow =
                static_cast<uint32_t>(std::min(f.width - 1, x + r) - std::max(0, x - r) + 1);
            for (int w = 0; w < K; ++w)
                if (out[w])
                    out[w][x] = window.Median(w, heights[w] * columnsNow);
            if (x == last)
                break;
            // Moving right, column x - r leaves and x + 1 + r enters; moving
            // left, x + r leaves and x - 1 - r enters.
            const int32_t leaving = x - step * r;
            const int32_t entering = x + step * (r + 1);
            const bool leaves = leaving >= 0 && leaving < f.width;
            const bool enters = entering >= 0 && entering < f.width;
            if (leaves && enters) {
                window.ExchangeShared(at(leaving, group.top), at(entering, group.top), shared);
                for (int w = 0; w < K; ++w)
                    for (int32_t o = 0; o < group.ownCount[w]; ++o)
                        window.ExchangeOwn(w, *at(leaving, group.own[w][o]),
                                           *at(entering, group.own[w][o]));
            } else if (leaves) {
                window.RemoveShared(at(leaving, group.top), 1, shared);
                for (int w = 0; w < K; ++w)
                    for (int32_t o = 0; o < group.ownCount[w]; ++o)
                        window.RemoveOwn(w, at(leaving, group.own[w][o]), 1, 1);
            } else if (enters) {
                window.AddShared(at(entering, group.top), 1, shared);
                for (int w = 0; w < K; ++w)
                    for (int32_t o = 0; o < group.ownCount[w]; ++o)
                        window.AddOwn(w, at(entering, group.own[w][o]), 1, 1);
            }
            x += step;
        }
    }
}

// Four rows at a time where a window's three own rows fit its 8-bit bins
// (3 * 85 = 255), two where they do not: of k = 87, 3 * 87 = 261 pixels.
// K <= k + 1 holds for both from k = 3.
constexpr int32_t kGroupRowsUpTo = 85;

int32_t GroupRowsFor(int32_t k) {
    return k <= kGroupRowsUpTo ? 4 : 2;
}

void MedianBandPlain(const Frame& f, int32_t firstRow, int32_t endRow, std::vector<uint16_t>& bins,
                     std::vector<uint16_t>& copy, uint16_t* medians) {
    if (GroupRowsFor(2 * f.radius + 1) == 4)
        MedianBand<4>(f, firstRow, endRow, bins, copy, medians);
    else
        MedianBand<2>(f, firstRow, endRow, bins, copy, medians);
}

// The same code built for AVX2 (with BMI and FMA, which AVX2 processors
// have), where the compiler may take 16 levels a step in the counts under
// the medians. Measured in turns with the plain code in one process, 2000 x
// 1504 at 21 x 21: 262 ms against 279 on one core, 35.9 against 38.5 on
// eight. Windows programs keep the plain code: GCC for Windows cannot align
// the stack for the 32-byte spills such code may make.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define DRV_MEDIAN_AVX2 1
__attribute__((target("avx2,bmi,bmi2,fma"))) void
MedianBandAvx2(const Frame& f, int32_t firstRow, int32_t endRow, std::vector<uint16_t>& bins,
               std::vector<uint16_t>& copy, uint16_t* medians) {
    if (GroupRowsFor(2 * f.radius + 1) == 4)
        MedianBand<4>(f, firstRow, endRow, bins, copy, medians);
    else
        MedianBand<2>(f, firstRow, endRow, bins, copy, medians);
}
#endif

std::atomic<bool> plainCodeOnly{false};

void MedianBandOf(const Frame& f, int32_t firstRow, int32_t endRow, std::vector<uint16_t>& bins,
                  std::vector<uint16_t>& copy, uint16_t* medians) {
#ifdef DRV_MEDIAN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    if (avx2 && !plainCodeOnly.load(std::memory_order_relaxed)) {
        MedianBandAvx2(f, firstRow, endRow, bins, copy, medians);
        return;
    }
#endif
    MedianBandPlain(f, firstRow, endRow, bins, copy, medians);
}

} // namespace

void WindowedMedian::UsePlainCodeOnly(bool plain) {
    plainCodeOnly = plain;
}

bool WindowedMedian::ValidWindow(int32_t k) {
    return k >= kMinWindow && k <= kMaxWindow && k % 2 == 1;
}

struct WindowedMedian::Request {
    std::vector<uint16_t>* medians = nullptr;
    const FillLimits* fill = nullptr;
    const SidesDone* sidesDone = nullptr;
    const Prepare* prepare = nullptr;
};

bool WindowedMedian::Compute(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                             int32_t threads, std::vector<uint16_t>& medians, std::string& reason) {
    Request request;
    request.medians = &medians;
    return Run(levels, width, height, k, threads, request, reason);
}

bool WindowedMedian::CompareBands(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                                  int32_t threads, std::string& reason, const FillLimits& fill,
                                  const SidesDone& done, const Prepare& prepare) {
    Request request;
    request.fill = &fill;
    request.sidesDone = &done;
    request.prepare = &prepare;
    return Run(levels, width, height, k, threads, request, reason);
}

// A pixel's median found on its own takes about as long as eight of a band's
// found at once (0.5 us against 63 ns on one core, 21 x 21, measured), so a
// band whose callers ask for more than an eighth of its medians has them all
// found.
uint16_t WindowedMedian::BandMedians::At(int32_t x, int32_t y) {
    if (!medians_ && counted_ &&
        ++asked_ > static_cast<uint32_t>(endRow_ - firstRow_) * static_cast<uint32_t>(width_) / 8) {
        std::vector<uint16_t> bins, copy;
        all_.resize(static_cast<size_t>(endRow_ - firstRow_) * static_cast<size_t>(width_));
        MedianBandOf(Frame{levels_, width_, height_, k_ / 2}, firstRow_, endRow_, bins, copy,
                     all_.data());
        medians_ = all_.data();
    }
    if (medians_)
        return medians_[static_cast<size_t>(y - firstRow_) * static_cast<size_t>(width_) +
                        static_cast<size_t>(x)];
    return counted_->MedianAt(x, y);
}

// Each band starts from an empty histogram (or its own copy of the rows its
// windows reach) and computes its rows from the whole image, so the split
// changes where work is done, never a median.
// The bands are taken in turn from a counter: a thread that the machine's
// other work holds back takes fewer, rather than leaving the others waiting
// for its share at the end.
// The frame's medians, when kept (6 MB of fresh pages for 2000 x 1504, about
// 6 ms on the virtual machines this runs on), and the caller's buffers are made by
// the calling thread while the others compute their first bands. Until they
// are ready, a finished band is kept in memory of its own thread and handed
// over later; a thread left with no band to take waits for them.
bool WindowedMedian::Run(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                         int32_t threads, const Request& request, std::string& reason) {
    if (!ValidWindow(k)) {
        reason = "the window must be an odd number of pixels from 3 to 255";
        return false;
    }
    if (width < 1 || height < 1) {
        reason = "the image has no pixels";
        return false;
    }
    if (threads < 1) {
        reason = "at least one thread is needed";
        return false;
    }
    const Frame frame{levels, width, height, k / 2};
    const size_t stride = static_cast<size_t>(width);
    const CoreShare cores(std::min(threads, height) - 1);
    const int32_t extra = cores.Extra();
    const int32_t workers = 1 + extra;
    std::vector<uint16_t>* const medians = request.medians;
    const bool sidesWanted = request.sidesDone != nullptr;
    const bool countable = sidesWanted && k <= CountingBand::kCountedUpTo;
    // Counted bands handed over, and those among them whose caller asked for
    // so many medians that they were all found anyway: where most were (a
    // frame of noise whose every other pixel is a defect), the next bands
    // find their medians at once rather than count first.
    std::atomic<int32_t> countedBands{0};
    std::atomic<int32_t> countedInVain{0};
    // Bands start on multiples of the rows a group computes together (4 for
    // a 21 x 21 window), so that only the last can end with a group that is
    // not whole, which costs as much as a whole one: 1504 rows in 64 bands
    // of 20 or 24, not of 23 or 24. Eight bands a thread: the last band to
    // finish keeps the others idle for up to its own time (a 64th of the
    // work, about 3 ms of one core for 2000 x 1504), while each band's copy
    // holds 2r + 3 rows more than it computes.
    const int32_t rowsTogether = GroupRowsFor(k);
    const int32_t groups = (height + rowsTogether - 1) / rowsTogether;
    const int32_t bands = std::min(groups, 8 * workers);
    auto bandStart = [&](int32_t b) {
        return std::min(height, static_cast<int32_t>(rowsTogether * (int64_t{groups} * b / bands)));
    };
    std::vector<uint16_t> out;
    std::atomic<int32_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> ready{false};
    std::mutex readyLock;
    std::condition_variable readyChange;
    auto waitReady = [&] {
        std::unique_lock<std::mutex> lock(readyLock);
        readyChange.wait(lock, [&] { return ready.load(); });
    };
    // One band's results: its medians, or its sides with what finds its
    // medians (the counting band's copy, or the medians themselves), in
    // memory of the thread that computed them.
    struct Band {
        int32_t first = 0, end = 0;
        bool counted = false;
        std::vector<uint16_t> medians;
        std::vector<uint8_t> sides;
        CountingBand counting;
    };
    auto handOver = [&](Band& band) {
        if (failed)
            return;
        if (sidesWanted) {
            BandMedians found;
            found.levels_ = levels;
            found.width_ = width;
            found.height_ = height;
            found.k_ = k;
            found.firstRow_ = band.first;
            found.endRow_ = band.end;
            if (band.counted)
                found.counted_ = &band.counting;
            else
                found.medians_ = band.medians.data();
            (*request.sidesDone)(band.sides.data(), band.first, band.end, found);
            if (band.counted) {
                if (found.medians_)
                    ++countedInVain;
                ++countedBands;
            }
            return;
        }
        std::copy(band.medians.begin(), band.medians.end(),
                  out.data() + static_cast<size_t>(band.first) * stride);
    };
    auto work = [&] {
        try {
            std::vector<uint16_t> bins, copy;
            CountingBand::Limits limits;
            int64_t limitsTop = -1;
            auto limitsUpTo = [&](uint32_t top) {
                if (static_cast<int64_t>(top) > limitsTop) {
                    (*request.fill)(top, limits);
                    CountingBand::Pack(limits);
                    limitsTop = top;
                }
            };
            Band band;
            std::vector<Band> held;
            for (int32_t b; (b = next.fetch_add(1)) < bands;) {
                band.first = bandStart(b);
                band.end = bandStart(b + 1);
                const size_t size = static_cast<size_t>(band.end - band.first) * stride;
                if (failed)
                    break;
                if (ready && medians) {
                    // Medians are written straight into the frame's.
                    uint16_t* to = out.data() + static_cast<size_t>(band.first) * stride;
                    MedianBandOf(frame, band.first, band.end, bins, copy, to);
                    continue;
                }
                band.counted = countable && 2 * countedInVain.load() <= countedBands.load();
                if (band.counted) {
                    band.counting.Make(levels, width, height, k / 2, band.first, band.end);
                    limitsUpTo(band.counting.High());
                    band.sides.resize(size);
                    band.counting.Sides(limits, band.sides.data());
                } else {
                    band.medians.resize(size);
                    MedianBandOf(frame, band.first, band.end, bins, copy, band.medians.data());
                }
                if (sidesWanted && !band.counted) {
                    const uint16_t* own = levels + static_cast<size_t>(band.first) * stride;
                    limitsUpTo(*std::max_element(own, own + size));
                    band.sides.resize(size);
                    for (size_t i = 0; i < size; ++i) {
                        const int32_t m = band.medians[i];
                        const int32_t low = limits.atOrBelow[own[i]];
                        const int32_t high = limits.above[own[i]];
                        band.sides[i] =
                            static_cast<uint8_t>((m <= low ? CountingBand::kAtOrBelow : 0) |
                                                 (m > high ? CountingBand::kAbove : 0));
                    }
                }
                if (ready) {
                    for (Band& h : held)
                        handOver(h);
                    held.clear();
                    handOver(band);
                } else {
                    held.push_back(std::move(band));
                    band = Band();
                }
            }
            if (!held.empty()) {
                waitReady();
                for (Band& h : held)
                    handOver(h);
            }
        } catch (const std::bad_alloc&) {
            failed = true;
            next = bands;
        }
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(static_cast<size_t>(extra));
        for (int32_t t = 0; t < extra; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers: the bands they would have taken fall to the others.
    } catch (const std::bad_alloc&) {
    }
    try {
        if (medians)
            FreshMemory::Resize(out, stride * static_cast<size_t>(height));
        if (request.prepare && *request.prepare && !(*request.prepare)())
            failed = true;
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed)
        next = bands;
    {
        const std::lock_guard<std::mutex> lock(readyLock);
        ready = true;
    }
    readyChange.notify_all();
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failed) {
        reason = "out of memory";
        return false;
    }
    if (medians)
        medians->swap(out);
    return true;
}
