#include "WindowedMedian.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "FreshMemory.h"
#include "UsableCores.h"

namespace {

// The median walks over runs of this many levels in one step where their
// bins together cannot hold it. A run is summed only when the walk reaches
// it, rather than kept in a coarse histogram beside the fine one: the coarse
// counts would be updated on every step, and in a 12-bit frame a window's
// levels share one or two coarse bins, so those updates would wait on each
// other (a third of the time of the whole filter, measured).
constexpr uint32_t kGroup = 16;

// The pixels of one window (Huang's running histogram). The window moves one
// pixel at a time, so the median changes little from step to step: it is
// kept, with the number of pixels under it, and walked from where it was,
// rather than found afresh. The bins cover only the levels of the band's
// pixels, from `base`: a 12-bit frame needs 4096 (8 KiB, in the first-level
// cache) rather than 65536.
class WindowHistogram {
    uint16_t* __restrict bins_;
    uint32_t base_;
    uint32_t median_ = 0;
    uint32_t below_ = 0; // pixels of the window at levels under median_

    // No sum of bins exceeds the window's count, which 16 bits hold.
    uint32_t GroupSum(uint32_t first) const {
        const uint16_t* group = bins_ + first;
        uint16_t sum = 0;
        for (size_t i = 0; i < kGroup; ++i)
            sum = static_cast<uint16_t>(sum + group[i]);
        return sum;
    }

public:
    // `bins` holds BinsFor(base, top) zeros; every pixel added lies in
    // base .. top.
    WindowHistogram(uint16_t* bins, uint32_t base) : bins_(bins), base_(base) {}

    // `count` pixels `stride` apart from `first`.
    void AddRun(const uint16_t* __restrict first, size_t stride, int32_t count) {
        const uint32_t m = median_;
        uint32_t below = below_;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t in = first[i * stride] - base_;
            ++bins_[in];
            below += in < m;
        }
        below_ = below;
    }
    void RemoveRun(const uint16_t* __restrict first, size_t stride, int32_t count) {
        const uint32_t m = median_;
        uint32_t below = below_;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t out = first[i * stride] - base_;
            --bins_[out];
            below -= out < m;
        }
        below_ = below;
    }
    // One run leaves as another enters: the window's step across the image.
    // The pixels under the median are counted in four sums of their own, so
    // that no count waits for the one before it; the bins are what bounds
    // the step.
    void ExchangeRuns(const uint16_t* __restrict leaving, const uint16_t* __restrict entering,
                      size_t stride, int32_t count) {
        const uint32_t m = median_;
        const uint32_t base = base_;
        uint32_t lost = 0, gained = 0, lost2 = 0, gained2 = 0;
        int32_t i = 0;
        for (; i + 2 <= count; i += 2) {
            const uint32_t out = leaving[i * stride] - base;
            const uint32_t in = entering[i * stride] - base;
            const uint32_t out2 = leaving[(i + 1) * stride] - base;
            const uint32_t in2 = entering[(i + 1) * stride] - base;
            --bins_[out];
            ++bins_[in];
            --bins_[out2];
            ++bins_[in2];
            lost += out < m;
            gained += in < m;
            lost2 += out2 < m;
            gained2 += in2 < m;
        }
        if (i < count) {
            const uint32_t out = leaving[i * stride] - base;
            const uint32_t in = entering[i * stride] - base;
            --bins_[out];
            ++bins_[in];
            lost += out < m;
            gained += in < m;
        }
        below_ = below_ + gained + gained2 - lost - lost2;
    }

    // The smallest level m whose cumulative count exceeds half = n / 2: the
    // pixels under m number at most half, and with those at m more than half.
    // Of the four pixels 0, 1, 5, 6 (half 2) that is 5. The walk upwards
    // cannot leave the bins, since all n pixels lie in them.
    uint16_t Median(uint32_t count) {
        const uint32_t half = count / 2;
        uint32_t m = median_;
        uint32_t below = below_;
        if (below + bins_[m] <= half) {
            do {
                below += bins_[m];
                ++m;
                if (m % kGroup == 0) {
                    uint32_t group;
                    while (below + (group = GroupSum(m)) <= half) {
                        below += group;
                        m += kGroup;
                    }
                }
            } while (below + bins_[m] <= half);
        } else {
            while (below > half) {
                if (m % kGroup == 0) {
                    const uint32_t group = GroupSum(m - kGroup);
                    if (below - group > half) {
                        below -= group;
                        m -= kGroup;
                        continue;
                    }
                }
                --m;
                below -= bins_[m];
            }
        }
        median_ = m;
        below_ = below;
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

// The cores held by the medians computed at this moment, their calling
// threads included. A batch that maps eight files on eight threads of its
// own leaves no core for helpers, so each map runs on its caller alone; a
// single map gets every core. Cores are taken for the whole of one Compute.
std::atomic<int32_t> coresHeld{0};

// Takes up to `wanted` cores beyond the caller's own (which is counted as
// held too) and returns how many it got; Release gives them all back.
int32_t TakeCores(int32_t wanted) {
    static const int32_t cores = static_cast<int32_t>(UsableCores());
    int32_t held = coresHeld.fetch_add(1) + 1;
    int32_t got = 0;
    do {
        got = std::clamp(cores - held, 0, wanted);
    } while (got > 0 && !coresHeld.compare_exchange_weak(held, held + got));
    return got;
}

void ReleaseCores(int32_t extra) {
    coresHeld.fetch_sub(1 + extra);
}

// The rows firstRow .. endRow - 1, walked as a snake: rightwards along the
// first row, one step down, leftwards along the next, so that every step,
// down or across, exchanges one run of at most k pixels for another and the
// histogram never has to be rebuilt. `bins` is this thread's, resized here
// to the levels the band's windows hold.
void MedianBand(const Frame& f, int32_t firstRow, int32_t endRow, std::vector<uint16_t>& bins,
                uint16_t* medians) {
    const uint16_t* from =
        f.levels + static_cast<size_t>(std::max(0, firstRow - f.radius)) * f.width;
    const uint16_t* to =
        f.levels + static_cast<size_t>(std::min(f.height, endRow + f.radius)) * f.width;
    uint16_t low = 65535, high = 0;
    for (const uint16_t* p = from; p != to; ++p) {
        low = std::min(low, *p);
        high = std::max(high, *p);
    }
    bins.assign(WindowHistogram::BinsFor(low, high), 0);
    WindowHistogram window(bins.data(), low);
    const size_t stride = static_cast<size_t>(f.width);
    const int32_t r = f.radius;
    auto at = [&](int32_t x, int32_t y) { return f.levels + static_cast<size_t>(y) * stride + x; };

    int32_t top = std::max(0, firstRow - r);
    int32_t bottom = std::min(f.height - 1, firstRow + r);
    const int32_t firstColumns = std::min(f.width - 1, r) + 1;
    for (int32_t y = top; y <= bottom; ++y)
        window.AddRun(at(0, y), 1, firstColumns);

    int32_t x = 0;
    for (int32_t y = firstRow; y < endRow; ++y) {
        const int32_t left = std::max(0, x - r);
        const int32_t columns = std::min(f.width - 1, x + r) - left + 1;
        if (y > firstRow) {
            const bool leaves = y - r - 1 >= 0;
            const bool enters = y + r < f.height;
            if (leaves && enters)
                window.ExchangeRuns(at(left, y - r - 1), at(left, y + r), 1, columns);
            else if (leaves)
                window.RemoveRun(at(left, y - r - 1), 1, columns);
            else if (enters)
                window.AddRun(at(left, y + r), 1, columns);
        }
        top = std::max(0, y - r);
        bottom = std::min(f.height - 1, y + r);
        const int32_t rows = bottom - top + 1;
        uint16_t* out = medians + static_cast<size_t>(y) * stride;
        const bool rightwards = ((y - firstRow) & 1) == 0;
        const int32_t step = rightwards ? 1 : -1;
        const int32_t last = rightwards ? f.width - 1 : 0;
        for (;;) {
            const int32_t columnsNow = std::min(f.width - 1, x + r) - std::max(0, x - r) + 1;
            out[x] = window.Median(static_cast<uint32_t>(rows * columnsNow));
            if (x == last)
                break;
            // Moving right, column x - r leaves and x + 1 + r enters; moving
            // left, x + r leaves and x - 1 - r enters.
            const int32_t leaving = x - step * r;
            const int32_t entering = x + step * (r + 1);
            const bool leaves = leaving >= 0 && leaving < f.width;
            const bool enters = entering >= 0 && entering < f.width;
            if (leaves && enters)
                window.ExchangeRuns(at(leaving, top), at(entering, top), stride, rows);
            else if (leaves)
                window.RemoveRun(at(leaving, top), stride, rows);
            else if (enters)
                window.AddRun(at(entering, top), stride, rows);
            x += step;
        }
    }
}

} // namespace

bool WindowedMedian::ValidWindow(int32_t k) {
    return k >= kMinWindow && k <= kMaxWindow && k % 2 == 1;
}

// Each band starts from an empty histogram and computes its rows from the
// whole image, so the split changes where work is done, never a median.
// There are four bands a thread, taken in turn from a counter: a thread that
// the machine's other work holds back takes fewer, rather than leaving the
// others waiting for its share at the end.
bool WindowedMedian::Compute(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                             int32_t threads, std::vector<uint16_t>& medians, std::string& reason) {
    return Compute(levels, width, height, k, threads, medians, reason, BandDone());
}

bool WindowedMedian::Compute(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                             int32_t threads, std::vector<uint16_t>& medians, std::string& reason,
                             const BandDone& done) {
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
    std::vector<uint16_t> out;
    try {
        FreshMemory::Resize(out, static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
    const Frame frame{levels, width, height, k / 2};
    const int32_t extra = TakeCores(std::min(threads, height) - 1);
    const int32_t workers = 1 + extra;
    const int32_t bands = std::min(height, 4 * workers);
    std::atomic<int32_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            std::vector<uint16_t> bins;
            for (int32_t b; (b = next.fetch_add(1)) < bands;) {
                const int32_t first = static_cast<int32_t>(int64_t{height} * b / bands);
                const int32_t end = static_cast<int32_t>(int64_t{height} * (b + 1) / bands);
                MedianBand(frame, first, end, bins, out.data());
                if (done)
                    done(out.data(), first, end);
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
    work();
    for (std::thread& helper : helpers)
        helper.join();
    ReleaseCores(extra);
    if (failed) {
        reason = "out of memory";
        return false;
    }
    medians.swap(out);
    return true;
}
