#include "DisplayWindow.h"

#include <charconv>
#include <cmath>
#include <new>

#include "RenderKernels.h"

namespace {

constexpr size_t kLevels = 65536;
constexpr int32_t kLowest = -65535;
constexpr int32_t kHighest = 65535;

// One whole number of `text` from `from`, spaces around it skipped; `end`
// then points past it and the spaces after it.
bool Level(const std::string& text, size_t& from, int64_t& level) {
    const char* s = text.data();
    const char* end = s + text.size();
    const char* p = s + from;
    while (p < end && *p == ' ')
        ++p;
    const auto got = std::from_chars(p, end, level);
    if (got.ec != std::errc() || got.ptr == p)
        return false;
    p = got.ptr;
    while (p < end && *p == ' ')
        ++p;
    from = static_cast<size_t>(p - s);
    return true;
}

} // namespace

bool DisplayWindow::Parse(const std::string& text, DisplayWindow& out, std::string& reason) {
    size_t at = 0;
    int64_t lo = 0;
    int64_t hi = 0;
    if (!Level(text, at, lo) || at >= text.size() || text[at] != ',' || !Level(text, ++at, hi) ||
        at != text.size()) {
        reason = "\"" + text + "\" is not two whole levels LO,HI";
        return false;
    }
    for (const int64_t v : {lo, hi})
        if (v < kLowest || v > kHighest) {
            reason = std::to_string(v) + " is outside " + std::to_string(kLowest) + " .. " +
                     std::to_string(kHighest);
            return false;
        }
    if (lo >= hi) {
        reason = "LO " + std::to_string(lo) + " is not below HI " + std::to_string(hi);
        return false;
    }
    return Make(static_cast<int32_t>(lo), static_cast<int32_t>(hi), out);
}

// The width is scaled and rounded first, then the centre moved and the
// window laid around it, lo rounded to the nearest (halves up), hi lo +
// width; an end beyond the levels a frame or a difference can hold is held
// at it.
DisplayWindow DisplayWindow::Dragged(int right, int down) const {
    const double width0 = static_cast<double>(hi_) - lo_;
    const double centre =
        (static_cast<double>(lo_) + hi_) / 2.0 + down * width0 / kDragPixelsPerStep;
    double width = std::round(width0 * std::exp2(static_cast<double>(right) / kDragPixelsPerStep));
    width = width < 1 ? 1 : width > kHighest - kLowest ? kHighest - kLowest : width;
    double lo = std::floor(centre - width / 2.0 + 0.5);
    lo = lo < kLowest ? kLowest : lo > kHighest - 1 ? kHighest - 1 : lo;
    const double hi = lo + width > kHighest ? kHighest : lo + width;
    DisplayWindow out;
    out.lo_ = static_cast<int32_t>(lo);
    out.hi_ = static_cast<int32_t>(hi);
    return out;
}

bool DisplayWindow::Make(int32_t lo, int32_t hi, DisplayWindow& out) {
    if (lo >= hi)
        return false;
    out.lo_ = lo;
    out.hi_ = hi;
    return true;
}

// The levels t and n - 1 - t of the sorted pixels: the cumulative count
// through level v exceeds t exactly when that level is at most v. `count(i)`
// is the count of the i-th of `size` levels from firstLevel up.
template <class Count>
bool DisplayWindow::AutoOf(Count count, size_t size, int32_t firstLevel, DisplayWindow& out) {
    uint64_t n = 0;
    for (size_t i = 0; i < size; ++i)
        n += count(i);
    if (n == 0)
        return false;
    const uint64_t t =
        static_cast<uint64_t>(static_cast<double>(n) * kAutoSaturatedPercent / 200.0);
    size_t low = 0;
    for (uint64_t below = count(0); below <= t; below += count(++low)) {
    }
    size_t high = size - 1;
    for (uint64_t above = count(high); above <= t; above += count(--high)) {
    }
    out.lo_ = firstLevel + static_cast<int32_t>(low);
    out.hi_ = firstLevel + static_cast<int32_t>(high);
    if (out.hi_ <= out.lo_)
        out.hi_ = out.lo_ + 1;
    return true;
}

bool DisplayWindow::Auto(const std::vector<uint64_t>& counts, int32_t firstLevel,
                         DisplayWindow& out) {
    return AutoOf([&](size_t i) { return counts[i]; }, counts.size(), firstLevel, out);
}

bool DisplayWindow::Auto(const uint16_t* levels, size_t n, DisplayWindow& out) {
    try {
        std::vector<uint64_t> counts(kLevels, 0);
        for (size_t i = 0; i < n; ++i)
            ++counts[levels[i]];
        return Auto(counts, 0, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DisplayWindow::AutoOfHistogram(const std::vector<int32_t>& bins, uint64_t pixels,
                                    DisplayWindow& out) {
    if (bins.size() >= kLevels)
        return false;
    uint64_t counted = 0;
    for (int32_t c : bins)
        counted += static_cast<uint32_t>(c);
    const uint64_t top = pixels > counted ? pixels - counted : 0;
    const size_t last = kLevels - 1;
    return AutoOf(
        [&](size_t i) {
            return i == last ? top : i < bins.size() ? static_cast<uint32_t>(bins[i]) : 0;
        },
        kLevels, 0, out);
}

uint8_t DisplayWindow::Grey(int64_t v) const {
    if (v <= lo_)
        return 0;
    if (v >= hi_)
        return 255;
    const int64_t d = static_cast<int64_t>(hi_) - lo_;
    return static_cast<uint8_t>((510 * (v - lo_) + d) / (2 * d));
}

// The greys of lo + 1 .. hi - 1 follow from one another without a division:
// g = floor((510 k + d) / 2d) for k = v - lo, carried as quotient and
// remainder, each step adding 510 to the numerator.
void DisplayWindow::Greys(int64_t first, size_t count, uint8_t* grey) const {
    const int64_t end = first + static_cast<int64_t>(count);
    const int64_t d = static_cast<int64_t>(hi_) - lo_;
    const int64_t inFirst = lo_ + 1 > first ? lo_ + 1 : first;
    const int64_t inEnd = hi_ < end ? hi_ : end;
    for (int64_t v = first; v < end; ++v)
        grey[v - first] = v >= hi_ ? 255 : 0;
    if (inFirst >= inEnd)
        return;
    const int64_t numerator = 510 * (inFirst - lo_) + d;
    int64_t q = numerator / (2 * d);
    int64_t r = numerator % (2 * d);
    for (int64_t v = inFirst; v < inEnd; ++v) {
        grey[v - first] = static_cast<uint8_t>(q);
        for (r += 510; r >= 2 * d; r -= 2 * d)
            ++q;
    }
}

bool DisplayWindow::Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& out) const {
    try {
        if (out.capacity() < n) {
            std::vector<uint8_t> fresh(n);
            out.swap(fresh);
        } else {
            out.resize(n);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t table[kLevels];
    Greys(0, kLevels, table);
    render_kernels::ThroughTable(levels, n, table, out.data());
    return true;
}
