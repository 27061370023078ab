#include "CommandLineOptions.h"

#include <algorithm>
#include <cstring>

#include <getopt.h>

#include "OptionTable.h"

namespace {

using OptionTable::Command;
using OptionTable::Option;

CommandLineOptions UsageError(const std::string& error) {
    CommandLineOptions o;
    o.action = CommandLineOptions::Action::kUsageError;
    o.error = error;
    return o;
}

// "--jobs" or "--jobs=4" for "jobs".
bool IsWholeName(const char* arg, const char* name) {
    const size_t length = std::strlen(name);
    return std::strncmp(arg + 2, name, length) == 0 &&
           (arg[2 + length] == 0 || arg[2 + length] == '=');
}

// "--stats", "--stats and --noise", "--stats, --noise and --defects".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// "--region belongs to --stats, --profile and --noise".
std::string Belonging(const Option& option) {
    std::vector<std::string> commands;
    for (const Command& command : OptionTable::Commands())
        if (OptionTable::BelongsTo(option, command))
            commands.push_back(std::string("--") + command.name);
    return OptionTable::Shown(option) + " belongs to " + Listed(commands);
}

} // namespace

// The options are taken in order, as GNU tools take them: the first of
// --help, --version and a mistake in a single option decides, so
// "--help --bogus" shows the help and "--bogus --help" is a usage error.
// Mistakes in how the options combine are found after the whole line.
// "--" alone is no option: with nothing else it opens the window.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
    CommandLineOptions o;
    // getopt_long reorders the array it is given, never the strings.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    o.arguments.assign(argv + std::min(argc, 1), argv + argc);

    const std::vector<Option>& options = OptionTable::Options();
    const std::vector<option> longOptions = OptionTable::LongOptions();
    const std::string shortOptions = OptionTable::ShortOptions();
    // The options given, by their index in the table, in the order given.
    std::vector<size_t> given;
    // 0, not 1: glibc then forgets the scan of an earlier call as well.
    optind = 0;
    opterr = 0;
    for (;;) {
        // Nothing is reordered, so the option read is in the element where
        // getopt_long starts (a cluster such as "-hj2" is one element).
        const int at = optind == 0 ? 1 : optind;
        int longIndex = -1;
        const int code =
            getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
        if (code == -1)
            break;
        if (code == 1) {
            o.files.push_back(optarg);
            continue;
        }
        const std::string spelledArg = args[at];
        const bool longForm = spelledArg.compare(0, 2, "--") == 0;
        // getopt_long takes "--stat" for --stats; the program never has.
        if (longIndex >= 0 && !IsWholeName(args[at], longOptions[longIndex].name))
            return UsageError("unknown option '" + spelledArg + "'");
        // A missing value is reported by its code in optopt.
        const int known = code == ':' ? optopt : code;
        size_t index = options.size();
        for (size_t i = 0; i < options.size(); ++i)
            if (longOptions[i].val == known)
                index = i;
        if (index == options.size()) {
            // "--json=1" is a long option that takes no value; "-x" may be
            // one letter of a cluster.
            if (longForm || optopt <= 0 || optopt > 127)
                return UsageError("unknown option '" + spelledArg + "'");
            return UsageError("unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                              "'");
        }
        const Option& option = options[index];
        const std::string spelled =
            longForm ? std::string("--") + option.name : std::string("-") + option.letter;
        if (code == ':')
            return UsageError("option " + spelled + " needs " +
                              (option.missing ? option.missing : "a value"));
        for (size_t earlier : given)
            if (earlier == index && option.twice)
                return UsageError(std::string("--") + option.name +
                                  " is given twice: " + option.twice);
        given.push_back(index);
        if (option.take) {
            const bool detached = optarg && optarg == args[optind - 1];
            const std::string error = option.take(o, {optarg, spelled, detached});
            if (!error.empty())
                return UsageError(error);
        }
        if (o.action != CommandLineOptions::Action::kWindow)
            return o; // --help, --version
    }
    for (int i = optind; i < argc; ++i)
        o.files.push_back(args[i]);
    if (given.empty())
        return o;

    const Command* command = nullptr;
    std::vector<std::string> commandNames;
    for (const Command& c : OptionTable::Commands())
        commandNames.push_back(std::string("--") + c.name);
    for (const Command& c : OptionTable::Commands())
        for (size_t index : given)
            if (std::strcmp(options[index].name, c.name) == 0) {
                if (command && command != &c)
                    return UsageError("only one of " + Listed(commandNames) + " can be given");
                command = &c;
            }
    if (!command)
        return UsageError(Belonging(options[given.front()]));
    for (size_t index : given)
        if (!OptionTable::BelongsTo(options[index], *command))
            return UsageError(Belonging(options[index]) + ", not to --" + command->name);
    for (const Option& option : options)
        if (OptionTable::RequiredBy(option, *command)) {
            bool present = false;
            for (size_t index : given)
                present = present || &options[index] == &option;
            if (!present)
                return UsageError(std::string("--") + command->name + " needs --" + option.name +
                                  " " + option.argument);
        }
    const std::string files = OptionTable::FilesNeeded(*command, o.files.size());
    if (!files.empty())
        return UsageError(files);
    if (command->check) {
        const std::string error = command->check(o);
        if (!error.empty())
            return UsageError(error);
    }
    o.action = command->action;
    return o;
}
