#pragma once

#include <string>
#include <vector>

// What the commands that write a file ask of the one already at its name
// before they replace it, the same on Linux and Windows (where stat() knows
// no inode numbers and takes names in the ANSI code page).
namespace OutputTarget {

// True when `output` is a regular file; `same` then says whether it is
// `input` itself (the same file under either name).
bool IsRegularOutput(const std::string& input, const std::string& output, bool& same);

// A descriptor for reading the first bytes of `path` (read() and close()
// it), -1 when it cannot be opened; a FIFO does not block the open.
int OpenForReading(const std::string& path);

// A file the call reads, and what it is to the call, for the refusal's
// reason: {"cap.raw", "the FILE being mapped"}.
struct Input {
    std::string path;
    std::string role;
};

// Whether a command may put a CSV of its own, whose first line is `header`
// (without its line end), in the place of `output`: yes when no regular file
// is there (what is not one, a directory, FIFO or device, is left to
// AtomicFile, which refuses it), when it is empty, or when its first line is
// `header` ended by LF or CRLF (an earlier file of the command, perhaps saved
// again by a Windows editor). Never when it is one of `inputs` under any
// name. False with `reason` set: "it is the FILE being mapped" (the input's
// role), or "it is not a defect list (its first line is not x,y,...)" for
// `kind` "a defect list".
bool MayReplaceCsv(const std::string& output, const std::string& header, const std::string& kind,
                   const std::vector<Input>& inputs, std::string& reason);

} // namespace OutputTarget
