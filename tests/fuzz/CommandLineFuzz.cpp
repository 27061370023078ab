// Fuzz target: whatever arguments the program is given (the input split at
// each NUL byte), the option parser must neither crash nor invoke undefined
// behaviour, must give the same answer when asked again in the same process,
// and its answer must be one the front ends can act on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLineOptions.h"
#include "Profiles.h"

namespace {

// Prints which invariant failed and aborts, so the fuzzer records a crash and the reason shows on
// stderr.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The two answers are compared field by field; `line` is compared over its four values with
// std::equal rather than as arrays.
bool Same(const CommandLineOptions& a, const CommandLineOptions& b) {
    return a.action == b.action && a.json == b.json && a.threads == b.threads &&
           a.output == b.output && a.threshold == b.threshold && a.sixteenBit == b.sixteenBit &&
           a.files == b.files && a.error == b.error && a.regionGiven == b.regionGiven &&
           a.region == b.region && a.profile == b.profile &&
           std::equal(a.line, a.line + 4, b.line) && a.darks == b.darks && a.flats == b.flats &&
           a.defectsOutput == b.defectsOutput && a.defectOptionsGiven == b.defectOptionsGiven;
}

} // namespace

// Each NUL byte ends one argument, so the input "a\0b" gives the arguments {"a", "b"} after the
// program name. The last piece is added whenever the input is not empty, so "a\0" gives {"a", ""}.
// An empty input gives the program name alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"dental-raw-viewer"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        args.push_back(arg);
    // The pointers point into `args`, which is not changed afterwards, so they stay valid. A null
    // pointer ends the array as it does in main's argv, and argc does not count it.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    const CommandLineOptions o = ParseCommandLine(argc, argv.data());
    using Action = CommandLineOptions::Action;
    // A usage error and a non-empty error text must go together: neither may appear without the
    // other.
    check((o.action == Action::kUsageError) == !o.error.empty(), "an error exactly when unusable");
    check(o.threads >= 0, "a thread count from 1, or 0 for one per core");
    if (o.action == Action::kStats)
        check(!o.files.empty(), "statistics of at least one file");
    if (o.action == Action::kExport)
        check(o.files.size() == 1 && !o.output.empty() && !(o.threshold && o.sixteenBit),
              "one file exported to a named PNG");
    if (o.action == Action::kProfile)
        check(o.files.size() == 1 && !o.output.empty() &&
                  !(o.regionGiven && o.profile == CommandLineOptions::Profile::kLine),
              "one file profiled into a named CSV, a line without a region");
    if (o.regionGiven)
        check(o.region.width >= 1 && o.region.height >= 1, "a region of at least one pixel");
    if (o.action == Action::kProfile && o.profile == CommandLineOptions::Profile::kLine)
        check(std::all_of(o.line, o.line + 4, [](double v) { return std::isfinite(v); }) &&
                  std::hypot(o.line[2] - o.line[0], o.line[3] - o.line[1]) <=
                      Profiles::kMaxLineLength,
              "a line of finite ends, no longer than a profile samples");
    if (o.action == Action::kNoise)
        check(o.files.size() == 2, "noise of two frames");
    if (o.action == Action::kDefects)
        check(!o.files.empty() && !o.defectsOutput.empty(), "files mapped to a named CSV");
    // The defect options must be ones the map accepts whatever the action, so this also holds for
    // the defaults.
    std::string reason;
    check(DefectMap::ValidOptions(o.defectOptions, reason), "defect options the map takes");
    if ((o.action == Action::kStats || o.action == Action::kDefects) && o.defectOptionsGiven)
        check(o.defectOptions.underFactor < o.defectOptions.overFactor,
              "under-responding below over-responding");
    // Each argv entry must still be the very pointer made from its argument, so the parser has not
    // reordered or replaced any of them.
    for (size_t i = 0; i < args.size(); ++i)
        check(argv[i] == args[i].c_str(), "the arguments stay in their order");

    // An argument is option-like when it is longer than one character and starts with '-'. A lone
    // "-" and an empty string count as file names.
    bool optionLike = false;
    for (size_t i = 1; i < args.size(); ++i)
        optionLike = optionLike || (args[i].size() > 1 && args[i][0] == '-');
    if (!optionLike)
        check(o.action == Action::kWindow &&
                  o.files == std::vector<std::string>(args.begin() + 1, args.end()),
              "file names alone open the window with the first");

    // A second parse of the same argv must match the first field by field, which catches state
    // that one call leaves behind for the next.
    check(Same(ParseCommandLine(argc, argv.data()), o), "a second parse gives the same answer");
    return 0;
}
