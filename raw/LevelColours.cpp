#include "LevelColours.h"

#include <new>

#include "RenderKernels.h"

namespace {

// `out` resized to n values that are all about to be written, in a fresh
// block when it must grow, so that a failed allocation leaves it as it was.
bool SizeForOverwrite(std::vector<uint8_t>& out, size_t n) {
    try {
        if (out.capacity() < n) {
            std::vector<uint8_t> fresh(n);
            out.swap(fresh);
        } else {
            out.resize(n);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

constexpr size_t kValues = static_cast<size_t>(LevelColours::kHighest - LevelColours::kLowest) + 1;

} // namespace

bool LevelColours::Set(const ColourTable& table, const DisplayWindow& window) {
    if (table_.empty() && !SizeForOverwrite(table_, 3 * kValues))
        return false;
    uint8_t* c = table_.data();
    for (int32_t v = kLowest; v <= kHighest; ++v, c += 3) {
        const ColourTable::Rgb& rgb = v < window.Lo()   ? table.Below()
                                      : v > window.Hi() ? table.Above()
                                                        : table.Entry(window.Grey(v));
        c[0] = rgb.r;
        c[1] = rgb.g;
        c[2] = rgb.b;
    }
    return true;
}

ColourTable::Rgb LevelColours::Colour(int32_t v) const {
    if (table_.empty())
        return ColourTable::Rgb{};
    const uint8_t* c = table_.data() + 3 * static_cast<size_t>(v - kLowest);
    return ColourTable::Rgb{c[0], c[1], c[2]};
}

bool LevelColours::Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& rgb) const {
    if (table_.empty() || !SizeForOverwrite(rgb, 3 * n))
        return false;
    const uint8_t* zero = table_.data() + 3 * static_cast<size_t>(-kLowest);
    render_kernels::ThroughRgbTable(levels, n, zero, rgb.data());
    return true;
}

bool LevelColours::RenderDifference(const uint16_t* a, const uint16_t* b, size_t n,
                                    std::vector<uint8_t>& rgb) const {
    if (table_.empty() || !SizeForOverwrite(rgb, 3 * n))
        return false;
    render_kernels::DifferenceThroughRgbTable(a, b, n, table_.data(), rgb.data());
    return true;
}
