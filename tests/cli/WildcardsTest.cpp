#include "Wildcards.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(Wildcards, MatchesAsWindowsFileNamesDo) {
    const MatchCase cases[] = {
        {"*.raw", "tooth.raw", true},
        {"*.raw", "tooth.RAW", true},
        {"*.RAW", "tooth.raw", true},
        {"*.raw", "tooth.rawx", false}, // no 8.3 short-name quirk
        {"*.raw", ".raw", true},
        {"*", "", true},
        {"?.raw", "a.raw", true},
        {"?.raw", "ab.raw", false},
        {"a*b*c", "abxbyc", true},
        {"a*b*c", "abxbyd", false},
        {"*\xc3\xa4*", "Z\xc3\xa4hne.raw", true}, // other bytes match themselves
        {"*\xc3\xa4*", "Z\xc3\x84hne.raw",
         false}, // and only themselves: no case folding beyond A-Z
        {"img_0?", "img_01", true},
        {"img_0?", "img_0", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
            << c.pattern << " against " << c.name;
}

// A folder of names out of order, with a name whose first byte is above
// 0x7f: byte order puts it last, where a signed comparison would put it first.
TEST(Wildcards, ExpandsOperandsInByteOrderAndLeavesTheRest) {
    const std::map<std::string, std::vector<std::string>> folders = {
        {"", {"b.raw", "\xe6\xad\xaf.raw", "a.raw", "notes.txt", "A2.RAW"}},
        {"img\\", {"x.raw", "y.png"}},
        {"img/", {"x.raw", "y.png"}},
    };
    std::vector<std::string> listed;
    const FolderLister list = [&](const std::string& folder) {
        listed.push_back(folder);
        const auto found = folders.find(folder);
        return found == folders.end() ? std::vector<std::string>() : found->second;
    };
    const std::vector<std::string> arguments = {"cli.exe", "--stats",   "*.raw",    "img\\*.raw",
                                                "img/*",   "none*.raw", "-j",       "2",
                                                "--",      "-*.raw",    "plain.raw"};
    const std::vector<std::string> want = {
        "cli.exe",    "--stats",   "A2.RAW",    "a.raw",     "b.raw", "\xe6\xad\xaf.raw",
        "img\\x.raw", "img/x.raw", "img/y.png", "none*.raw", "-j",    "2",
        "--",         "-*.raw",    "plain.raw"};
    EXPECT_EQ(ExpandWildcards(arguments, list), want);
    // Only patterns list a folder; "-*.raw" after "--" is an operand that matched nothing.
    EXPECT_EQ(listed, (std::vector<std::string>{"", "img\\", "img/", "", ""}));
}

TEST(Wildcards, ProgramNameAndOptionsAreNeverPatterns) {
    const FolderLister list = [](const std::string&) { return std::vector<std::string>{"a.raw"}; };
    const std::vector<std::string> arguments = {"*.exe", "--region=*", "-*"};
    EXPECT_EQ(ExpandWildcards(arguments, list), arguments);
}

} // namespace
