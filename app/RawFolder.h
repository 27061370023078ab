#pragma once

#include <string>
#include <vector>

// Stepping through the RAW files of one folder, the way a user leafs through
// a series of captures.

// The names (no folder part) of the regular files in `folder` whose names end
// in ".raw" in any case, in name order: compared without ASCII case first, so
// "B.RAW" comes between "a.raw" and "c.raw", then byte for byte, bytes as
// unsigned (code point order for UTF-8 names) on every platform. Links count
// as what they point at. An unreadable folder gives an empty list.
std::vector<std::string> RawFileNames(const std::string& folder);

// The RAW file `step` places after (`step` > 0) or before (`step` < 0) the
// file `current` in its folder's name order, as a path in the same form as
// `current` (same folder part). `current` need not exist any more, nor be a
// RAW file: its name's place in the order counts. False, `neighbour`
// untouched, at either end of the list or for a `step` of 0.
bool NeighbourRawFile(const std::string& current, int step, std::string& neighbour);
