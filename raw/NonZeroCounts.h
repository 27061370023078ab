#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The non-zero bins of a histogram (index = level), in the three forms the
// program gives them: the count list, the clipboard and the CSV file. All
// three list the same levels, lowest first: the bins whose count is above 0.
// Level 65535 has no bin, so it is never listed; batch records give its
// pixels as `saturated_pixels`.
namespace NonZeroCounts {

// One line of the count list: "00042: 17" for level 42 with 17 pixels.
std::string ListLine(size_t level, int32_t count);
// The count list: its three heading lines, then a line for every bin.
std::vector<std::string> ListLines(const std::vector<int32_t>& histogram);
// "level<TAB>count" lines, each ended by a newline: the form spreadsheets
// paste into two columns. Empty when every bin is 0.
std::string TabSeparated(const std::vector<int32_t>& histogram);
// "level,count" and then one "level,count" row a bin, rows ending in "\n".
std::string Csv(const std::vector<int32_t>& histogram);

} // namespace NonZeroCounts
