#include "CommandLineOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool IsOption(const char* arg) {
    return arg[0] == '-' && arg[1] != 0;
}

// A whole positive decimal number that fits an int.
bool ParseCount(const std::string& text, int& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || n < 1 || n > INT_MAX)
        return false;
    value = static_cast<int>(n);
    return true;
}

CommandLineOptions UsageError(const std::string& error) {
    CommandLineOptions o;
    o.action = CommandLineOptions::Action::kUsageError;
    o.error = error;
    return o;
}

} // namespace

// The options are taken in order, as GNU tools take them: the first of
// --help, --version and a mistake in a single option decides, so
// "--help --bogus" shows the help and "--bogus --help" is a usage error.
// Mistakes in how the options combine are found after the whole line.
// "--" alone is no option: with nothing else it opens the window.
CommandLineOptions CommandLineOptions::Parse(int argc, const char* const* argv) {
    CommandLineOptions o;
    bool anyOption = false;
    bool stats = false, exportImage = false, jobs = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (endOfOptions || !IsOption(arg)) {
            o.files.push_back(arg);
            continue;
        }
        const std::string a = arg;
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        anyOption = true;
        // The value of an option that takes one: "--jobs=4", "-j4" or the
        // next argument.
        auto value = [&](const std::string& longName, const char* shortName,
                         std::string& out) -> bool {
            if (a == longName || (shortName && a == shortName)) {
                if (i + 1 >= argc)
                    return false;
                out = argv[++i];
                return true;
            }
            if (a.compare(0, longName.size() + 1, longName + "=") == 0) {
                out = a.substr(longName.size() + 1);
                return true;
            }
            if (!shortName)
                return false;
            out = a.substr(std::strlen(shortName));
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.action = Action::kHelp;
            return o;
        } else if (a == "--version") {
            o.action = Action::kVersion;
            return o;
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--threshold") {
            o.threshold = true;
        } else if (a == "--16bit") {
            o.sixteenBit = true;
        } else if (a == "-j" || a == "--jobs" || a.compare(0, 7, "--jobs=") == 0 ||
                   (a.compare(0, 2, "-j") == 0 && a.size() > 2)) {
            std::string count;
            if (!value("--jobs", "-j", count))
                return UsageError("option " + a + " needs a number of threads");
            if (!ParseCount(count, o.threads))
                return UsageError("the number of threads must be a whole number from 1: '" + count +
                                  "'");
            jobs = true;
        } else if (a == "--export" || a.compare(0, 9, "--export=") == 0) {
            if (!value("--export", nullptr, o.output))
                return UsageError("option --export needs the name of the PNG file to write");
            if (o.output.empty())
                return UsageError("option --export needs the name of the PNG file to write");
            exportImage = true;
        } else {
            return UsageError("unknown option '" + a + "'");
        }
    }

    if (!anyOption)
        return o;
    if (stats && exportImage)
        return UsageError("--stats and --export cannot be combined");
    if (stats) {
        if (o.threshold || o.sixteenBit)
            return UsageError("--threshold and --16bit belong to --export");
        if (o.files.empty())
            return UsageError("--stats needs at least one FILE");
        o.action = Action::kStats;
        return o;
    }
    if (exportImage) {
        if (o.json || jobs)
            return UsageError("--json and -j belong to --stats");
        if (o.threshold && o.sixteenBit)
            return UsageError("--16bit writes the levels themselves and takes no --threshold");
        if (o.files.size() != 1)
            return UsageError("--export needs exactly one FILE");
        o.action = Action::kExport;
        return o;
    }
    return UsageError("--stats or --export is needed with these options");
}
