/*
 * Expands command-line patterns inside the program. ExpandWildcards picks out the operands whose
 * last path component holds '*' or '?', lists that component's folder through the given
 * FolderLister, keeps the names MatchesWildcard accepts, and splices them into the arguments in
 * sorted order.
 */
#include "Wildcards.h"

#include <algorithm>

namespace {

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool HasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

} // namespace

// Greedy matching with one remembered star: on a mismatch the last '*'
// takes one more byte and matching resumes after it, which is linear in
// practice and never backtracks further (a later star supersedes an
// earlier one, so "a*b*c" over "abxbyc" needs no search tree).
bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // A star records where it stands in both strings and at first matches nothing.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty remainder: "abc*" accepts "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments,
                                         const FolderLister& list) {
    std::vector<std::string> expanded;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "--" itself starts with '-' and is judged before optionsEnded changes, so it stays in
        // place unexpanded.
        const bool operand = i > 0 && (optionsEnded || argument.empty() || argument[0] != '-');
        if (i > 0 && !optionsEnded && argument == "--")
            optionsEnded = true;
        // The folder keeps its trailing separator, so "img\*.raw" lists "img\" and its matches
        // come back as "img\name".
        const size_t cut = argument.find_last_of("\\/");
        const std::string folder =
            cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
        const std::string_view last = std::string_view(argument).substr(folder.size());
        if (!operand || !HasWildcard(last) || HasWildcard(folder)) {
            expanded.push_back(argument);
            continue;
        }
        std::vector<std::string> matches;
        for (const std::string& name : list(folder))
            if (MatchesWildcard(last, name))
                matches.push_back(folder + name);
        if (matches.empty()) {
            expanded.push_back(argument);
            continue;
        }
        std::sort(matches.begin(), matches.end());
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    return expanded;
}
