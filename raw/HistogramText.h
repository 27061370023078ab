#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The non-zero bins of `bins` (index = level) as "level<TAB>count" lines,
// each ended by a newline, lowest level first: the form spreadsheets paste
// into two columns. Empty when every bin is 0.
std::string TabSeparatedCounts(const std::vector<int32_t>& bins);
