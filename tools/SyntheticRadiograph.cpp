#include "SyntheticRadiograph.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Fractions of the top level. The background sits well below a tenth of the
// range, so that the threshold search, which starts there, meets the teeth.
constexpr float kBackground = 0.035f;
constexpr float kBoneShallow = 0.22f;
constexpr float kBoneDeep = 0.42f;
constexpr float kDentin = 0.58f;
constexpr float kDentinThick = 0.03f;
constexpr float kEnamel = 0.88f;
constexpr float kPulp = 0.40f;
constexpr float kNoise = 0.010f;

// Teeth are about a quarter of the image height wide, as on a bitewing.
constexpr float kSlotPixels = 380.0f;

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [-1, 1).
float Jitter(uint64_t& state) {
    return static_cast<float>(SplitMix64(state) >> 40) / 8388608.0f - 1.0f;
}

float SmoothStep(float edge0, float edge1, float x) {
    float t = (x - edge0) / (edge1 - edge0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

struct Tooth {
    float centre;    // column, pixels
    float halfWidth; // of the crown, pixels
    float biteEdge;  // depth of the crown tip below the bite line, pixels
    float crown;     // crown length, pixels
};

// Grey of one tooth at (dx, depth): dx the column distance from its centre,
// depth the distance from the bite line towards the jaw. Returns coverage in
// [0, 1] and the tooth's own level in `level`.
float ToothAt(const Tooth& t, float dx, float depth, float soft, float& level) {
    float along = depth - t.biteEdge;
    if (along < -soft)
        return 0.0f;
    float cap = t.halfWidth * 0.6f;
    float half;
    if (along < cap) {
        float r = (cap - along) / cap;
        r = r > 1.0f ? 1.0f : r;
        half = t.halfWidth * std::sqrt(1.0f - r * r);
    } else if (along < t.crown) {
        half = t.halfWidth;
    } else {
        // The root narrows from 55 % of the crown at the neck to a point far
        // beyond the image edge.
        float neck = t.crown + t.halfWidth * 0.35f;
        float f = along < neck ? (along - t.crown) / (neck - t.crown) : 1.0f;
        float rootTop = t.halfWidth * (1.0f - 0.45f * f);
        float taper = along > neck ? (along - neck) / (t.crown * 2.5f) : 0.0f;
        taper = taper > 0.9f ? 0.9f : taper;
        half = rootTop * (1.0f - taper);
    }
    float inside = half - std::fabs(dx);
    float cover = SmoothStep(-soft, soft, inside) * SmoothStep(-soft, soft, along);
    if (cover <= 0.0f)
        return 0.0f;

    float u = dx / t.halfWidth;
    float dentin = kDentin + kDentinThick * (1.0f - (u * u > 1.0f ? 1.0f : u * u));
    float shell = t.halfWidth * 0.12f;
    float enamel = along < t.crown ? 1.0f - SmoothStep(shell * 0.5f, shell * 1.5f, inside) : 0.0f;
    float capEnamel = 1.0f - SmoothStep(shell, shell * 2.0f, along);
    enamel = enamel > capEnamel ? enamel : capEnamel;
    enamel *= 1.0f - SmoothStep(t.crown * 0.8f, t.crown, along);
    float g = dentin + (kEnamel - dentin) * enamel;

    float pulpHalf = t.halfWidth * (along < t.crown ? 0.18f : 0.10f);
    float pulpStart = t.crown * 0.45f;
    float pulp = (1.0f - SmoothStep(pulpHalf * 0.6f, pulpHalf, std::fabs(dx))) *
                 SmoothStep(pulpStart, pulpStart + shell, along);
    g += (kPulp - g) * pulp;
    level = g;
    return cover;
}

} // namespace

bool SyntheticRadiograph::Valid(const SyntheticRadiographOptions& options) {
    return options.width >= 1 && options.width <= kMaxWidth && options.bits >= kMinBits &&
           options.bits <= kMaxBits;
}

SyntheticRadiograph::SyntheticRadiograph(const SyntheticRadiographOptions& options) {
    if (!Valid(options))
        return;
    const int32_t width = options.width;
    topLevel_ = static_cast<uint16_t>((1u << options.bits) - 1u);
    const float top = static_cast<float>(topLevel_);
    uint64_t state = options.seed;

    const int32_t slots = width / static_cast<int32_t>(kSlotPixels) + 1;
    const float slot = static_cast<float>(width) / static_cast<float>(slots);
    const float height = static_cast<float>(kHeight);
    const float bite = height * (0.5f + 0.04f * Jitter(state));
    const float soft = 3.0f + slot * 0.01f;

    // Index 0 is the upper row, 1 the lower; one extra tooth on each side so
    // that the edges of the image show parts of neighbours.
    std::vector<Tooth> rows[2];
    for (auto& row : rows) {
        for (int32_t i = -1; i <= slots; ++i) {
            Tooth t;
            t.centre = slot * (static_cast<float>(i) + 0.5f + 0.06f * Jitter(state));
            t.halfWidth = slot * (0.40f + 0.04f * Jitter(state));
            t.biteEdge = height * (0.02f + 0.012f * Jitter(state));
            t.crown = height * (0.17f + 0.02f * Jitter(state));
            row.push_back(t);
        }
    }

    levels_.resize(static_cast<size_t>(width) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        const float fy = static_cast<float>(y);
        const int32_t r = fy < bite ? 0 : 1;
        const float depth = r == 0 ? bite - fy : fy - bite;
        // Bone begins below the crowns and grows denser towards the jaw.
        const float boneTop = height * 0.21f;
        const float boneSpan = height * 0.5f - boneTop;
        for (int32_t x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) + 0.5f;
            float g = kBackground * (1.0f + 0.3f * fx / static_cast<float>(width));
            float boneCover = SmoothStep(boneTop - soft * 8.0f, boneTop + soft * 8.0f, depth);
            if (boneCover > 0.0f) {
                float deep = (depth - boneTop) / boneSpan;
                deep = deep < 0.0f ? 0.0f : (deep > 1.0f ? 1.0f : deep);
                g += (kBoneShallow + (kBoneDeep - kBoneShallow) * deep - g) * boneCover;
            }
            const int32_t s = static_cast<int32_t>(fx / slot) + 1;
            for (int32_t k = s - 1; k <= s + 1; ++k) {
                if (k < 0 || k >= static_cast<int32_t>(rows[r].size()))
                    continue;
                const Tooth& t = rows[r][static_cast<size_t>(k)];
                float toothLevel = 0.0f;
                float cover = ToothAt(t, fx - t.centre, depth, soft, toothLevel);
                if (cover > 0.0f)
                    g += (toothLevel - g) * cover;
            }

            // Four 16-bit uniforms summed: close enough to a Gaussian, with a
            // standard deviation of 65536 * sqrt(4 / 12) = 37837.
            uint64_t bits = SplitMix64(state);
            int32_t sum =
                static_cast<int32_t>(bits & 0xFFFF) + static_cast<int32_t>((bits >> 16) & 0xFFFF) +
                static_cast<int32_t>((bits >> 32) & 0xFFFF) + static_cast<int32_t>(bits >> 48);
            float noise = static_cast<float>(sum - 131070) * (kNoise / 37837.0f);
            float v = (g + noise) * top;
            v = v < 0.0f ? 0.0f : (v > top ? top : v);
            levels_[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint16_t>(v + 0.5f);
        }
    }
}

bool SyntheticRadiograph::Write(const std::string& path) const {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    std::vector<unsigned char> row;
    const size_t chunk = 1 << 16;
    for (size_t i = 0; i < levels_.size(); i += chunk) {
        size_t n = levels_.size() - i < chunk ? levels_.size() - i : chunk;
        row.resize(n * 2);
        for (size_t j = 0; j < n; ++j) {
            row[2 * j] = static_cast<unsigned char>(levels_[i + j] & 0xFF);
            row[2 * j + 1] = static_cast<unsigned char>(levels_[i + j] >> 8);
        }
        if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size())
            return false;
    }
    return std::fclose(file.release()) == 0;
}
