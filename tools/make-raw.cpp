// make-raw: writes a synthetic dental radiograph as a RAW file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SyntheticRadiograph.h"

namespace {

// The limits printed come from SyntheticRadiograph's constants, so the text matches what Valid
// accepts.
void PrintUsage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--width N] [--bits B] [--seed S] OUTPUT.raw\n"
                 "  --width N  pixels per row, 1 .. %d (default 2000); rows are always %d\n"
                 "  --bits B   level range 0 .. 2^B - 1, B from %d to %d (default 12)\n"
                 "  --seed S   unsigned seed of the picture and its noise (default 1)\n",
                 program, SyntheticRadiograph::kMaxWidth, SyntheticRadiograph::kHeight,
                 SyntheticRadiograph::kMinBits, SyntheticRadiograph::kMaxBits);
}

// Whole unsigned decimal numbers within [lowest, highest] only: "12abc", "",
// "-3" and values out of range are refused.
bool ParseNumber(const char* text, unsigned long long lowest, unsigned long long highest,
                 unsigned long long& value) {
    // A first character other than a digit is refused, because strtoull would otherwise skip
    // blanks and accept a sign, turning "-3" into a huge value. A null text, a flag given as the
    // last argument, is refused here too.
    if (!text || *text < '0' || *text > '9')
        return false;
    // strtoull sets errno only on overflow, so it is cleared first.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    // end stops at the first non-digit, so "12abc" leaves it on 'a'.
    if (errno != 0 || *end != '\0' || v < lowest || v > highest)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    SyntheticRadiographOptions options;
    const char* output = nullptr;
    // Options are read in order, so a repeated flag overrides the earlier one; each value flag
    // takes the next argument and steps past it.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        unsigned long long v = 0;
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--width") {
            if (!ParseNumber(next, 1, SyntheticRadiograph::kMaxWidth, v)) {
                PrintUsage(argv[0]);
                return 2;
            }
            options.width = static_cast<int32_t>(v);
            ++i;
        } else if (arg == "--bits") {
            if (!ParseNumber(next, SyntheticRadiograph::kMinBits, SyntheticRadiograph::kMaxBits,
                             v)) {
                PrintUsage(argv[0]);
                return 2;
            }
            options.bits = static_cast<int32_t>(v);
            ++i;
        } else if (arg == "--seed") {
            if (!ParseNumber(next, 0, ~0ull, v)) {
                PrintUsage(argv[0]);
                return 2;
            }
            options.seed = v;
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage(argv[0]);
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && !output) {
            output = argv[i];
        } else {
            PrintUsage(argv[0]);
            return 2;
        }
    }
    // No output path, or options Valid refuses, gives the usage text and exit code 2.
    if (!output || !SyntheticRadiograph::Valid(options)) {
        PrintUsage(argv[0]);
        return 2;
    }
    SyntheticRadiograph image(options);
    // A failure to write gives exit code 1, apart from the code 2 used for bad arguments.
    if (!image.Write(output)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], output, std::strerror(errno));
        return 1;
    }
    return 0;
}
