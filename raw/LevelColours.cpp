#include "LevelColours.h"

#include <new>

#include "RenderKernels.h"

namespace {

constexpr size_t kValues = static_cast<size_t>(LevelColours::kHighest - LevelColours::kLowest) + 1;

} // namespace

bool LevelColours::Set(const ColourTable& table, const DisplayWindow& window) {
    try {
        std::vector<uint8_t> colours(3 * kValues);
        uint8_t* c = colours.data();
        for (int32_t v = kLowest; v <= kHighest; ++v, c += 3) {
            const ColourTable::Rgb& rgb = v < window.Lo()   ? table.Below()
                                          : v > window.Hi() ? table.Above()
                                                            : table.Entry(window.Grey(v));
            c[0] = rgb.r;
            c[1] = rgb.g;
            c[2] = rgb.b;
        }
        table_.swap(colours);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

ColourTable::Rgb LevelColours::Colour(int32_t v) const {
    if (table_.empty())
        return ColourTable::Rgb{};
    const uint8_t* c = table_.data() + 3 * static_cast<size_t>(v - kLowest);
    return ColourTable::Rgb{c[0], c[1], c[2]};
}

bool LevelColours::Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& rgb) const {
    if (table_.empty())
        return false;
    try {
        std::vector<uint8_t> out(3 * n);
        render_kernels::ThroughRgbTable(
            levels, n, table_.data() + 3 * static_cast<size_t>(-kLowest), out.data());
        rgb.swap(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool LevelColours::RenderDifference(const uint16_t* a, const uint16_t* b, size_t n,
                                    std::vector<uint8_t>& rgb) const {
    if (table_.empty())
        return false;
    try {
        std::vector<uint8_t> out(3 * n);
        render_kernels::DifferenceThroughRgbTable(a, b, n, table_.data(), out.data());
        rgb.swap(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
