#include "DisplayWindow.h"

#include <new>

#include "RenderKernels.h"

namespace {

constexpr size_t kLevels = 65536;

} // namespace

bool DisplayWindow::Make(int32_t lo, int32_t hi, DisplayWindow& out) {
    if (lo >= hi)
        return false;
    out.lo_ = lo;
    out.hi_ = hi;
    return true;
}

// The levels t and n - 1 - t of the sorted pixels: the cumulative count
// through level v exceeds t exactly when that level is at most v.
bool DisplayWindow::Auto(const std::vector<uint64_t>& counts, int32_t firstLevel,
                         DisplayWindow& out) {
    uint64_t n = 0;
    for (uint64_t c : counts)
        n += c;
    if (n == 0)
        return false;
    const uint64_t t =
        static_cast<uint64_t>(static_cast<double>(n) * kAutoSaturatedPercent / 200.0);
    size_t low = 0;
    for (uint64_t below = counts[0]; below <= t; below += counts[++low]) {
    }
    size_t high = counts.size() - 1;
    for (uint64_t above = counts[high]; above <= t; above += counts[--high]) {
    }
    out.lo_ = firstLevel + static_cast<int32_t>(low);
    out.hi_ = firstLevel + static_cast<int32_t>(high);
    if (out.hi_ <= out.lo_)
        out.hi_ = out.lo_ + 1;
    return true;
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

uint8_t DisplayWindow::Grey(int64_t v) const {
    if (v <= lo_)
        return 0;
    if (v >= hi_)
        return 255;
    const int64_t d = static_cast<int64_t>(hi_) - lo_;
    return static_cast<uint8_t>((510 * (v - lo_) + d) / (2 * d));
}

bool DisplayWindow::Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& out) const {
    try {
        std::vector<uint8_t> table(kLevels);
        for (size_t v = 0; v < kLevels; ++v)
            table[v] = Grey(static_cast<int64_t>(v));
        std::vector<uint8_t> grey(n);
        render_kernels::ThroughTable(levels, n, table.data(), grey.data());
        out.swap(grey);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
