/*
 * Tests RawWriter::Write. Each level is written as two bytes, low byte first, in vector order. A
 * failed write leaves the existing file unchanged and reports the system's reason, and an empty
 * vector is refused.
 */
#include "RawWriter.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FailingWrites.h"
#include "TempDir.h"

namespace {

// More levels than one chunk of the writer, each with high and low bytes
// that differ, so a swapped byte order or a chunk written twice shows.
TEST(RawWriter, WritesLittleEndianPairsInStoreOrder) {
    TempDir dir;
    std::vector<uint16_t> levels(3 * 1504 * 7 + 5);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(i * 40503u + 0x0102);
    // 0x1234 in the first place makes the first two bytes 0x34 and then 0x12, so the byte order is
    // checked directly before the full loop.
    levels[0] = 0x1234;
    std::string error;
    ASSERT_TRUE(RawWriter::Write(dir.file("m.raw"), levels, error)) << error;
    const std::string bytes = FileContents(dir.file("m.raw"));
    ASSERT_EQ(bytes.size(), 2 * levels.size());
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x34);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x12);
    for (size_t i = 0; i < levels.size(); ++i) {
        // Each level is rebuilt as the low byte plus the high byte shifted left by 8, which undoes
        // little-endian storage.
        const uint16_t read = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
        ASSERT_EQ(read, levels[i]) << "at pixel " << i;
    }
}

TEST(RawWriter, FailedWriteKeepsTheEarlierFile) {
    TempDir dir;
    const std::string target = dir.file("m.raw");
    std::ofstream(target) << "earlier";
    const std::vector<uint16_t> levels(2000 * 1504, 77);
    std::string error;
    {
        // The levels need 2 x 2000 x 1504 = 6016000 bytes, far more than the 1000 given to
        // FailingWrites. Its scope ends before the file is read back.
        FailingWrites failing(/*bytes=*/1000, ENOSPC);
        EXPECT_FALSE(RawWriter::Write(target, levels, error));
    }
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(FileContents(target) == "earlier");
    EXPECT_FALSE(RawWriter::Write(target, {}, error));
    EXPECT_EQ(error, "no pixels to write");
}

} // namespace
