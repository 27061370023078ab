/*
 * Checks that the key and pointer binding tables agree with the manual page and the help window,
 * and that each entry is complete and none repeats an input. ManualKeyWords reads the manual
 * source at MAN_PAGE_SOURCE, keeps only lines under the ".SH KEYS" heading and splits them into
 * words, so each binding's name must appear there. The help window must list the key table, then
 * the pointer table, each line a name and its description joined by a tab.
 */
#include "Bindings.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HelpWindow.h"

namespace {

// The words of the manual page's KEYS section, its troff markup taken off:
// `.BR PageDown ", " PageUp` gives PageDown, ",", PageUp; `\-` gives -.
std::set<std::string> ManualKeyWords() {
    std::ifstream in(MAN_PAGE_SOURCE);
    std::set<std::string> words;
    std::string line;
    bool inKeys = false;
    while (std::getline(in, line)) {
        // Any heading ends the KEYS section, and only the exact ".SH KEYS" line starts one.
        if (line.rfind(".SH", 0) == 0) {
            inKeys = line == ".SH KEYS";
            continue;
        }
        if (!inKeys)
            continue;
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
            // Only the backslash is dropped, so "\-" keeps its dash; quotes become spaces, so `",
            // "` leaves "," as its own word.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-')
                continue;
            plain += line[i] == '"' ? ' ' : line[i];
        }
        std::istringstream split(plain);
        std::string word;
        while (split >> word)
            words.insert(word);
    }
    return words;
}

TEST(Bindings, TheManualPageNamesEveryBinding) {
    const std::set<std::string> words = ManualKeyWords();
    // An unreadable file or one without a KEYS heading gives an empty set, stopped here before
    // every name fails.
    ASSERT_FALSE(words.empty()) << "no KEYS section in " << MAN_PAGE_SOURCE;
    for (const KeyBinding& b : kKeyBindings)
        EXPECT_EQ(1u, words.count(b.name)) << b.name << " (" << b.does << ")";
    for (const PointerBinding& b : kPointerBindings)
        EXPECT_EQ(1u, words.count(b.name)) << b.name << " (" << b.does << ")";
}

TEST(Bindings, HelpLinesAreBothTablesInOrder) {
    std::vector<std::string> want;
    for (const KeyBinding& b : kKeyBindings)
        want.push_back(std::string(b.name) + "\t" + b.does);
    for (const PointerBinding& b : kPointerBindings)
        want.push_back(std::string(b.name) + "\t" + b.does);
    EXPECT_EQ(want, HelpWindow::Lines());
}

// Every drag names a tool and every wheel binding a command; no two lines
// answer the same input.
TEST(Bindings, EveryLineIsWholeAndNoneShadowsAnother) {
    std::set<std::pair<int, int>> keys;
    for (const KeyBinding& b : kKeyBindings) {
        EXPECT_NE(nullptr, b.command) << b.name;
        // The insert reports false when that key and modifier pair is already bound.
        EXPECT_TRUE(keys.insert({b.key, b.modifiers}).second) << b.name << " is bound twice";
    }
    std::set<std::pair<int, int>> inputs;
    for (const PointerBinding& b : kPointerBindings) {
        if (b.input == PointerInput::kWheel)
            EXPECT_NE(nullptr, b.command) << b.name;
        else
            EXPECT_NE(ToolId::kNone, b.tool) << b.name;
        EXPECT_TRUE(inputs.insert({static_cast<int>(b.input), b.modifiers}).second)
            << b.name << " is bound twice";
    }
}

} // namespace
