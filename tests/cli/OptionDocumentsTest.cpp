// The command line's documents against its parser: each command line the
// usage text, the README and the man page show must be one the parser takes
// (every option shown, alone and with the others), and an option the parser
// takes with a command must be shown with it. The man page's OPTIONS and the
// help list every option the parser knows, and none it does not.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "CommandLineOptions.h"
#include "OptionTable.h"
#include "ProgramRun.h"

namespace {

using Action = CommandLineOptions::Action;

std::string FileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

CommandLineOptions Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"dental-raw-viewer"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The option the parser knows by "--name" or "-x"; nullptr for none.
const OptionTable::Option* Known(const std::string& written) {
    for (const OptionTable::Option& o : OptionTable::Options())
        if (written == std::string("--") + o.name ||
            (o.letter && written == std::string("-") + o.letter))
            return &o;
    return nullptr;
}

// A value the parser takes for a placeholder, worked out from the
// placeholder alone, so that a new option needs no line here: "a|b" is its
// first word, a name is a name, a number one that every numeric option here
// takes (an odd kernel, a thread count, a factor below --over's default).
std::string Sample(const std::string& placeholder) {
    if (placeholder.find('|') != std::string::npos)
        return placeholder.substr(0, placeholder.find('|'));
    if (placeholder == "X,Y,W,H")
        return "0,0,2,2";
    if (placeholder == "FILE" || placeholder.rfind("OUT", 0) == 0)
        return "named." + (placeholder.find('.') != std::string::npos
                               ? placeholder.substr(placeholder.find('.') + 1)
                               : std::string("raw"));
    if (placeholder == "F")
        return "0.9";
    return "5";
}

struct Alternative {
    std::string option; // as written: "-j", "--region", or an operand "FILE"
    std::string placeholder;
};
struct Element {
    bool optional = false;
    std::vector<Alternative> alternatives;
};
// One command line of a document, as "dental-raw-viewer --stats [--json] FILE...".
struct Entry {
    std::string text;
    std::vector<Element> elements; // options and optional operands
    std::vector<std::string> operands;
};

// "[--threshold | --16bit]" and "rows | columns" each become one word.
std::string Normalized(std::string text) {
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    text = std::regex_replace(text, std::regex(" ?\\| ?"), "|");
    text = std::regex_replace(text, std::regex("\\[ "), "[");
    text = std::regex_replace(text, std::regex(" \\]"), "]");
    text = std::regex_replace(text, std::regex("^ | $"), "");
    return text;
}

// The words of one command line read as options (with their values when
// the parser's option takes one), bracketed groups and operands. A word the
// parser does not know as an option fails here.
Entry Read(const std::string& text) {
    Entry entry;
    entry.text = Normalized(text);
    std::istringstream in(entry.text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    EXPECT_TRUE(!words.empty() && words[0] == "dental-raw-viewer") << entry.text;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string word = words[i];
        Element element;
        if (word[0] == '[') {
            element.optional = true;
            while (word.back() != ']' && i + 1 < words.size())
                word += " " + words[++i];
            word = word.substr(1, word.size() - 2);
        } else if (word[0] != '-') {
            entry.operands.push_back(word);
            continue;
        }
        std::istringstream group(word);
        for (std::string alt; std::getline(group, alt, '|');) {
            Alternative a;
            const size_t space = alt.find(' ');
            a.option = alt.substr(0, space);
            if (space != std::string::npos)
                a.placeholder = alt.substr(space + 1);
            element.alternatives.push_back(a);
        }
        // A required option's value is the next word.
        const OptionTable::Option* known = Known(element.alternatives[0].option);
        if (!element.optional && known && known->argument && i + 1 < words.size())
            element.alternatives[0].placeholder = words[++i];
        for (const Alternative& a : element.alternatives) {
            if (a.option[0] != '-')
                continue; // "[FILE]"
            const OptionTable::Option* o = Known(a.option);
            if (!o) {
                ADD_FAILURE() << "'" << entry.text << "' names " << a.option
                              << ", which the parser does not know";
                continue;
            }
            EXPECT_EQ(a.placeholder, o->argument ? o->argument : "")
                << "the value of " << a.option << " in '" << entry.text << "'";
        }
        entry.elements.push_back(element);
    }
    return entry;
}

std::vector<std::string> Written(const Alternative& a) {
    if (a.placeholder.empty())
        return {a.option};
    return {a.option, Sample(a.placeholder)};
}

std::vector<std::string> Files(const std::vector<std::string>& operands) {
    std::vector<std::string> files;
    for (size_t i = 0; i < operands.size(); ++i)
        files.push_back("file" + std::to_string(i) + ".raw");
    return files;
}

void Append(std::vector<std::string>& args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
}

// What the parser must take and refuse for one command line of `document`.
void CheckCommand(const Entry& entry, const OptionTable::Command& command) {
    SCOPED_TRACE(entry.text);
    std::vector<std::string> base;
    std::vector<const Element*> required;
    std::set<std::string> named;
    for (const Element& e : entry.elements) {
        for (const Alternative& a : e.alternatives)
            if (const OptionTable::Option* o = Known(a.option))
                named.insert(o->name);
        if (!e.optional) {
            Append(base, Written(e.alternatives[0]));
            required.push_back(&e);
        }
    }
    const std::vector<std::string> files = Files(entry.operands);
    auto takes = [&](std::vector<std::string> args, const std::string& what) {
        const CommandLineOptions o = Parse(args);
        EXPECT_EQ(o.action, command.action) << what << ": " << o.error;
    };
    auto refuses = [&](std::vector<std::string> args, const std::string& what) {
        const CommandLineOptions o = Parse(args);
        EXPECT_EQ(o.action, Action::kUsageError) << what;
        return o.error;
    };
    std::vector<std::string> line = base;
    Append(line, files);
    takes(line, "the required options and the files");
    for (size_t r = 1; r < required.size(); ++r) {
        std::vector<std::string> without;
        for (size_t k = 0; k < required.size(); ++k)
            if (k != r)
                Append(without, Written(required[k]->alternatives[0]));
        Append(without, files);
        refuses(without, "without " + required[r]->alternatives[0].option);
    }
    std::vector<std::string> everything = base;
    for (const Element& e : entry.elements) {
        if (!e.optional)
            continue;
        for (const Alternative& a : e.alternatives) {
            std::vector<std::string> with = base;
            Append(with, Written(a));
            Append(with, files);
            takes(with, "with " + a.option);
        }
        Append(everything, Written(e.alternatives[0]));
        if (e.alternatives.size() > 1) {
            std::vector<std::string> all = base;
            for (const Alternative& a : e.alternatives)
                Append(all, Written(a));
            Append(all, files);
            refuses(all, "with all of " + entry.text);
        }
    }
    std::vector<std::string> fewer = base;
    if (!files.empty())
        Append(fewer, std::vector<std::string>(files.begin(), files.end() - 1));
    std::vector<std::string> more = line;
    more.push_back("another.raw");
    if (!entry.operands.empty() && entry.operands.back().size() > 3 &&
        entry.operands.back().substr(entry.operands.back().size() - 3) == "...") {
        takes(more, "with one more file");
    } else {
        refuses(more, "with one more file");
    }
    refuses(fewer, "with one file fewer");
    // An option the line leaves out is one the parser refuses with it.
    for (const OptionTable::Option& o : OptionTable::Options()) {
        if (named.count(o.name) || !*o.commands)
            continue;
        std::vector<std::string> with = base;
        Append(with, Written({std::string("--") + o.name, o.argument ? o.argument : ""}));
        Append(with, files);
        const std::string error = refuses(with, std::string("with --") + o.name + ", not shown");
        EXPECT_NE(error.find(OptionTable::Shown(o)), std::string::npos) << error;
    }
}

// Every document shows the window's line, each command's and help's.
void CheckSynopsis(const std::string& document, const std::vector<std::string>& texts) {
    SCOPED_TRACE(document);
    std::set<std::string> commands;
    bool window = false, help = false;
    for (const std::string& text : texts) {
        const Entry entry = Read(text);
        if (entry.elements.empty() ||
            (entry.elements[0].optional && entry.elements[0].alternatives[0].option == "FILE")) {
            window = true;
            EXPECT_EQ(Parse({}).action, Action::kWindow);
            EXPECT_EQ(Parse({"a.raw"}).action, Action::kWindow);
            continue;
        }
        const std::string first = entry.elements[0].alternatives[0].option;
        if (first == "--help") {
            help = true;
            EXPECT_EQ(entry.elements[0].alternatives.size(), 2u) << entry.text;
            EXPECT_EQ(Parse({"--help"}).action, Action::kHelp);
            EXPECT_EQ(Parse({"--version"}).action, Action::kVersion);
            continue;
        }
        const OptionTable::Command* command = nullptr;
        for (const OptionTable::Command& c : OptionTable::Commands())
            if (first == std::string("--") + c.name)
                command = &c;
        if (!command) {
            ADD_FAILURE() << "'" << entry.text << "' starts with no command";
            continue;
        }
        EXPECT_TRUE(commands.insert(command->name).second) << "--" << command->name << " twice";
        CheckCommand(entry, *command);
    }
    EXPECT_TRUE(window) << "no line for the window";
    EXPECT_TRUE(help) << "no line for --help and --version";
    for (const OptionTable::Command& c : OptionTable::Commands())
        EXPECT_TRUE(commands.count(c.name)) << "no line for --" << c.name;
}

// The lines of roff that follow macros such as .B and .IR, joined as man
// shows them: the words of a font macro run together, "\-" is "-".
std::string Roff(const std::string& line) {
    std::string text;
    if (!line.empty() && line[0] == '.') {
        std::istringstream in(line);
        std::string macro;
        in >> macro;
        std::string rest;
        std::getline(in, rest);
        // A one-font macro (.B, .I) keeps the spaces between its words, an
        // alternating one (.BR, .IR) runs them together; quoted words keep
        // their spaces, and the quotes go.
        const std::set<std::string> fonts = {".B",  ".I",  ".R",  ".BR", ".RB",
                                             ".IR", ".RI", ".BI", ".IB"};
        if (!fonts.count(macro))
            return ""; // a request such as .nh or .ad l shows nothing
        const bool oneFont = macro.size() == 2;
        bool quoted = false;
        for (char c : rest.substr(rest.find_first_not_of(' ') == std::string::npos
                                      ? rest.size()
                                      : rest.find_first_not_of(' '))) {
            if (c == '"')
                quoted = !quoted;
            else if (c != ' ' || quoted || oneFont)
                text += c;
        }
    } else {
        text = line;
    }
    for (const char* escape : {"\\fR", "\\fP", "\\fB", "\\fI"})
        for (size_t at; (at = text.find(escape)) != std::string::npos;)
            text.erase(at, 3);
    text = std::regex_replace(text, std::regex("\\\\&"), "");
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    text = std::regex_replace(text, std::regex("\\\\~"), " ");
    return text;
}

// The lines between ".SH NAME" and the next .SH.
std::vector<std::string> Section(const std::vector<std::string>& man, const std::string& name) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : man) {
        if (line.rfind(".SH", 0) == 0) {
            in = line == ".SH " + name;
            continue;
        }
        if (in)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ManSynopsis() {
    std::vector<std::string> entries(1);
    for (const std::string& line : Section(Lines(FileText(MAN_PAGE_SOURCE)), "SYNOPSIS")) {
        if (line == ".br")
            entries.emplace_back();
        else
            entries.back() += " " + Roff(line);
    }
    return entries;
}

// The indented block of the README's command-line section: a line that
// starts with the program's name starts a command, a comment ends at the line's end.
std::vector<std::string> ReadmeSynopsis() {
    std::vector<std::string> entries;
    bool section = false, block = false;
    for (std::string line : Lines(FileText(README_SOURCE))) {
        if (line.rfind("## ", 0) == 0)
            section = line == "## Command line";
        if (!section)
            continue;
        if (line.rfind("    ", 0) != 0) {
            if (block)
                break;
            continue;
        }
        block = true;
        line = line.substr(0, line.find(" #"));
        if (line.rfind("    dental-raw-viewer", 0) == 0)
            entries.push_back(line);
        else if (!entries.empty())
            entries.back() += " " + line;
    }
    return entries;
}

// The usage text of --help, from "Usage: " to the first empty line.
std::vector<std::string> HelpSynopsis(const std::string& help) {
    std::vector<std::string> entries;
    for (std::string line : Lines(help)) {
        if (line.empty())
            break;
        if (line.rfind("Usage: ", 0) == 0)
            line = line.substr(7);
        const size_t start = line.find_first_not_of(' ');
        if (line.compare(start, 17, "dental-raw-viewer") == 0)
            entries.push_back(line);
        else if (!entries.empty())
            entries.back() += " " + line;
    }
    return entries;
}

// "-j" and "--jobs" of "-j N, --jobs N"; "--" alone ends the options and is none.
std::set<std::string> OptionNames(const std::string& text) {
    std::set<std::string> names;
    const std::regex option("(^|[ ,(])(--?[A-Za-z0-9][-A-Za-z0-9]*)");
    for (std::sregex_iterator m(text.begin(), text.end(), option), end; m != end; ++m)
        names.insert((*m)[2]);
    return names;
}

std::set<std::string> ParserNames() {
    std::set<std::string> names;
    for (const OptionTable::Option& o : OptionTable::Options()) {
        names.insert(std::string("--") + o.name);
        if (o.letter)
            names.insert(std::string("-") + o.letter);
        // The names are the parser's, not only the table's.
        std::vector<std::string> args = {std::string("--") + o.name};
        if (o.argument)
            args.push_back(Sample(o.argument));
        EXPECT_EQ(Parse(args).error.find("unknown option"), std::string::npos) << o.name;
    }
    return names;
}

TEST(OptionDocuments, EachSynopsisIsTheParsers) {
    const Outcome help = RunProgram({"--help"});
    ASSERT_EQ(help.status, 0);
    CheckSynopsis("the usage text", HelpSynopsis(help.out));
    CheckSynopsis("the README", ReadmeSynopsis());
    CheckSynopsis("the man page", ManSynopsis());
}

TEST(OptionDocuments, TheManPageAndTheHelpListEveryOption) {
    std::set<std::string> man;
    const std::vector<std::string> options = Section(Lines(FileText(MAN_PAGE_SOURCE)), "OPTIONS");
    for (size_t i = 0; i + 1 < options.size(); ++i)
        if (options[i] == ".TP") {
            const std::set<std::string> tag = OptionNames(Roff(options[i + 1]));
            man.insert(tag.begin(), tag.end());
        }
    EXPECT_EQ(man, ParserNames());

    std::set<std::string> listed;
    const Outcome help = RunProgram({"--help"});
    for (const std::string& line : Lines(help.out))
        if (line.rfind("  -", 0) == 0) {
            const std::set<std::string> names = OptionNames(line.substr(0, line.find("  ", 2)));
            listed.insert(names.begin(), names.end());
        }
    EXPECT_EQ(listed, ParserNames());
}

// The messages of the failures `check` reports, kept from the test's own result.
template <class F> std::string FailuresOf(F check) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        check();
    }
    std::string all;
    for (int i = 0; i < failures.size(); ++i)
        all += failures.GetTestPartResult(i).message() + std::string("\n");
    return all;
}

// The drift the checks are for: the documents once showed --noise without
// its --region and left out a command; a line may show an option its
// command refuses, or a value the option does not take.
TEST(OptionDocuments, CatchesAMissingAndAWrongOption) {
    const std::string old = FailuresOf([] {
        CheckSynopsis("old", {"dental-raw-viewer [FILE]",
                              "dental-raw-viewer --noise [--json] [--dark FILE] [--flat FILE] A B",
                              "dental-raw-viewer --help | --version"});
    });
    EXPECT_NE(old.find("with --region, not shown"), std::string::npos) << old;
    EXPECT_NE(old.find("no line for --stats"), std::string::npos) << old;
    const std::string wrong = FailuresOf([] {
        CheckCommand(Read("dental-raw-viewer --export OUT [--json] [--threshold|--16bit] "
                          "[--dark FILE] [--flat FILE] FILE"),
                     OptionTable::Commands()[1]);
    });
    EXPECT_NE(wrong.find("with --json"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("the value of --export"), std::string::npos) << wrong;
}

} // namespace
