#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes away.
class TempDir {
    std::string path_;

public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes `bytes` to file(name) and returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // Writes the levels little-endian, two bytes each, and returns the path.
    std::string writeLevels(const std::string& name, const std::vector<uint16_t>& levels) const;
};

// The whole file at `path` as bytes; "" when it cannot be read.
std::string FileContents(const std::string& path);
