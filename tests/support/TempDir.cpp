/*
 * Gives each test a directory of its own, made under a name no other run holds and removed with
 * everything in it on destruction. file, write and writeLevels build paths inside it and fill
 * files there, and FileContents reads a file back whole. On POSIX mkdtemp makes the name unique;
 * on Windows, create_directory refusing a name that exists does. Paths are kept as UTF-8 strings
 * and turned back into filesystem paths with u8path wherever the filesystem is touched.
 */
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
// Windows has no mkdtemp: a random name in the user's temporary folder,
// created with create_directory, which fails when the name is taken.
TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    // Up to 100 random names are tried. A clash or any other create_directory error moves on to
    // the next name, and the constructor throws only after all of them fail.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("drv-test-" + std::to_string(seed()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate.generic_u8string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.u8string());
}
#else
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's in place, so it
    // needs a writable, NUL-terminated copy rather than the string's own buffer.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/drv-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = buf.data();
}
#endif

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing inside a destructor; a directory that
    // cannot be removed is left behind without a report.
    std::filesystem::remove_all(std::filesystem::u8path(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = file(name);
    std::ofstream out(std::filesystem::u8path(p), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::string TempDir::writeLevels(const std::string& name,
                                 const std::vector<uint16_t>& levels) const {
    std::vector<uint8_t> bytes;
    bytes.reserve(levels.size() * 2);
    for (uint16_t v : levels) {
        // Low byte first: level 0x1234 becomes the bytes 0x34, 0x12.
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return write(name, bytes);
}

std::string FileContents(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream s;
    // A file that did not open yields no characters, so the result is then "".
    s << in.rdbuf();
    return s.str();
}
