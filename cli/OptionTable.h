#pragma once

#include <string>
#include <vector>

#include "CommandLineOptions.h"

struct option;

// The command line as data: every option and every command in one table,
// from which getopt_long's table, the checks of which option goes with
// which command and the usage text are made. The documents (README, man
// page) are checked against the parser by OptionDocumentsTest.
namespace OptionTable {

// What an option's Take is handed: its value (nullptr for an option without
// one), the option as spelled on the line ("-j" or "--jobs") for messages,
// and whether the value is an argument of its own ("--export x" rather
// than "--export=x"), where a name that looks like an option is refused.
struct Value {
    const char* text;
    const std::string& spelled;
    bool detached;
};
// Stores the option into `o`: "" when taken, else the message, naming the option.
using Take = std::string (*)(CommandLineOptions& o, const Value& value);
// A command's own rule over the whole line: "" when it holds, else the message.
using Check = std::string (*)(const CommandLineOptions& o);

struct Option {
    const char* name;     // "region", written --region
    char letter;          // 'j' for -j, else 0
    const char* argument; // the value's placeholder, "X,Y,W,H"; nullptr: takes none
    // The commands it belongs to and those that cannot go without it, by
    // name, a space between: "stats profile noise". An option that belongs
    // to none (--help, --version) ends the line where it stands.
    const char* commands;
    const char* requiredBy;
    // Options of one command that share a non-empty group exclude each other
    // and are shown as "[--threshold | --16bit]"; the command's Check refuses both.
    const char* group;
    // nullptr: the option may come again (the last value counts, or the
    // values add up); else the question "--region is given twice: " asks.
    const char* twice;
    // What "option --region needs ..." says of a missing value; nullptr: "a value".
    const char* missing;
    Take take;        // nullptr for a command's own option without a value
    const char* help; // the help lines, '\n' between them
};

struct Command {
    const char* name; // its option: "stats" is --stats
    CommandLineOptions::Action action;
    // Its files, as the synopsis names them, which say how many it takes:
    // "FILE" one, "A B" two, "FILE..." one or more.
    const char* operands;
    Check check; // nullptr: none
};

// The tables, in the order of the synopsis and the help.
const std::vector<Option>& Options();
const std::vector<Command>& Commands();

// The option named "region"; nullptr when there is none.
const Option* FindOption(const char* name);
// "" when `count` files fit the command's operands, else the message:
// "--noise needs exactly two FILEs, A and B".
std::string FilesNeeded(const Command& command, size_t count);
// The option the messages name: "-j" for --jobs, "--region".
std::string Shown(const Option& option);
// Whether the option belongs to (is required by) the command.
bool BelongsTo(const Option& option, const Command& command);
bool RequiredBy(const Option& option, const Command& command);

// getopt_long's tables: each long option's code is 256 + its index in
// Options(), or its letter; ends with the all-zero entry.
std::vector<option> LongOptions();
std::string ShortOptions();

// "Usage: PROGRAM [FILE]" and one line for each command, wrapped at 80
// columns; then the options and their help, for --help.
std::string Synopsis(const char* program);
std::string Usage(const char* program);

} // namespace OptionTable
