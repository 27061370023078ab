#include "DentalRAWReader.h"
#include "RenderVectors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ReadSeam.h"
#include "TempDir.h"
#include "TextConversion.h"
#include "Unprivileged.h"
#include "UsableCores.h"

// The test binary is linked with --wrap=read (ReadSeam.h): a test can script
// what each of the reader's read(2) calls returns.
namespace {

constexpr long kEndOfFile = ScriptedReads::kEndOfFile;
constexpr long kInterrupted = ScriptedReads::kInterrupted;
constexpr long kIoError = ScriptedReads::kIoError;

std::wstring Wide(const std::string& narrow) {
    const wchar_t* wide = ToWideChar(narrow.c_str());
    return wide ? std::wstring(wide) : std::wstring();
}

bool LoadFile(DentalRAWReader& reader, const std::string& path) {
    return reader.Load(Wide(path).c_str());
}

// Pixels of the given levels, each as many times as its count says.
std::vector<uint16_t> FromCounts(const std::map<uint16_t, int>& counts) {
    std::vector<uint16_t> levels;
    for (const auto& [level, count] : counts)
        levels.insert(levels.end(), static_cast<size_t>(count), level);
    return levels;
}

std::vector<uint16_t> Ramp(uint32_t top) {
    std::vector<uint16_t> levels;
    for (uint32_t p = 0; p <= top; ++p)
        levels.push_back(static_cast<uint16_t>(p));
    return levels;
}

// Levels from a fixed-seed generator: neighbouring pixels differ, so a pixel
// shifted or dropped at a block boundary shows.
std::vector<uint16_t> Scrambled(size_t n, uint32_t seed) {
    std::vector<uint16_t> levels(n);
    uint32_t x = seed;
    for (auto& v : levels) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(x >> 16);
    }
    return levels;
}

std::vector<int32_t> CountsOf(const std::vector<uint16_t>& levels) {
    std::vector<int32_t> bins(DentalRAWReader::kHistogramBins, 0);
    for (uint16_t v : levels)
        if (v < DentalRAWReader::kHistogramBins)
            ++bins[v];
    return bins;
}

// The reader holds exactly `levels`, in order, and their histogram.
void ExpectHolds(const DentalRAWReader& r, const std::vector<uint16_t>& levels) {
    std::vector<uint16_t> pixels;
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetPixels(pixels));
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_TRUE(pixels == levels);
    EXPECT_TRUE(bins == CountsOf(levels));
}

// Everything a caller can observe of a reader.
struct State {
    bool hasPixels;
    std::vector<uint16_t> pixels;
    bool hasHistogram;
    std::vector<int32_t> histogram;
    int32_t pixelCount, histogramSize, width, height;
    uint16_t minLevel, maxLevel, medLevel;
};

State Observe(const DentalRAWReader& r) {
    State s;
    s.hasPixels = r.GetPixels(s.pixels);
    s.hasHistogram = r.GetHistogram(s.histogram);
    s.pixelCount = r.PixelCount();
    s.histogramSize = r.HistogramSize();
    s.width = r.Width();
    s.height = r.Height();
    s.minLevel = r.MinLevel();
    s.maxLevel = r.MaxLevel();
    s.medLevel = r.MedLevel();
    return s;
}

void ExpectSameState(const State& a, const State& b) {
    EXPECT_EQ(a.hasPixels, b.hasPixels);
    EXPECT_TRUE(a.pixels == b.pixels);
    EXPECT_EQ(a.hasHistogram, b.hasHistogram);
    EXPECT_TRUE(a.histogram == b.histogram);
    EXPECT_EQ(a.pixelCount, b.pixelCount);
    EXPECT_EQ(a.histogramSize, b.histogramSize);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.minLevel, b.minLevel);
    EXPECT_EQ(a.maxLevel, b.maxLevel);
    EXPECT_EQ(a.medLevel, b.medLevel);
}

void ExpectStatistics(const DentalRAWReader& r, uint16_t lo, uint16_t hi, uint16_t mid) {
    EXPECT_EQ(r.MinLevel(), lo);
    EXPECT_EQ(r.MaxLevel(), hi);
    EXPECT_EQ(r.MedLevel(), mid);
}

// ---- Reading ------------------------------------------------------------

TEST(DentalRAWReaderLoad, BytesAreLittleEndian) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.write("order.raw", {0x34, 0x12})));
    std::vector<uint16_t> pixels;
    ASSERT_TRUE(r.GetPixels(pixels));
    EXPECT_EQ(pixels, std::vector<uint16_t>{4660});
}

TEST(DentalRAWReaderLoad, FullImageGivesItsDimensions) {
    TempDir dir;
    std::vector<uint16_t> levels = Scrambled(1504 * 2000, 7);
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("full.raw", levels)));
    EXPECT_EQ(r.PixelCount(), 1504 * 2000);
    EXPECT_EQ(r.Width(), 2000);
    EXPECT_EQ(r.Height(), 1504);
    std::vector<uint16_t> pixels;
    ASSERT_TRUE(r.GetPixels(pixels));
    EXPECT_TRUE(pixels == levels);
}

TEST(DentalRAWReaderLoad, OddTrailingByteIsIgnored) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.write("three.raw", {0x01, 0x02, 0xFF})));
    EXPECT_EQ(r.PixelCount(), 1);
    EXPECT_EQ(r.Width(), 0);
    ExpectStatistics(r, 0x0201, 0x0201, 0x0201);
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_EQ(bins[0x0201], 1);
    EXPECT_EQ(bins[0xFF], 0);
}

// The 7 pixels past the last whole row carry the extreme levels, so leaving
// them out of the statistics or the histogram shows.
TEST(DentalRAWReaderLoad, PixelsBeyondTheLastRowCount) {
    TempDir dir;
    std::vector<uint16_t> levels(1504 * 10, 500);
    levels.insert(levels.end(), {3, 3, 3, 9000, 9000, 9000, 9000});
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("partial.raw", levels)));
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.PixelCount(), 1504 * 10 + 7);
    ExpectStatistics(r, 3, 9000, 4501);
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_EQ(bins[3], 3);
    EXPECT_EQ(bins[9000], 4);
    EXPECT_EQ(bins[500], 1504 * 10);
}

// Distinct levels everywhere, so a swapped column and row or a wrong row
// length reads another pixel's value; the 5 pixels past the last whole row
// belong to no (column, row).
TEST(DentalRAWReaderLoad, LevelAtReadsRowMajorInsideTheImageOnly) {
    TempDir dir;
    const int w = 3;
    std::vector<uint16_t> levels(1504 * w);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(i * 7 + 1);
    levels.insert(levels.end(), {60000, 60001, 60002, 60003, 60004});
    DentalRAWReader r;
    uint16_t level = 42;
    EXPECT_FALSE(r.LevelAt(0, 0, level)) << "nothing loaded";
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("levels.raw", levels)));
    for (int row : {0, 1, 750, 1503})
        for (int column = 0; column < w; ++column) {
            ASSERT_TRUE(r.LevelAt(column, row, level)) << column << ", " << row;
            EXPECT_EQ(levels[static_cast<size_t>(row) * w + column], level)
                << column << ", " << row;
        }
    const int outside[][2] = {{-1, 0}, {0, -1}, {w, 0}, {0, 1504}, {w - 1, 1504}, {-1, -1}};
    for (const auto& p : outside) {
        level = 42;
        EXPECT_FALSE(r.LevelAt(p[0], p[1], level)) << p[0] << ", " << p[1];
        EXPECT_EQ(42, level);
    }
    r.Unload();
    EXPECT_FALSE(r.LevelAt(0, 0, level)) << "after Unload";
}

struct StatisticsCase {
    const char* name;
    std::vector<uint16_t> levels;
    uint16_t lo, hi, mid;
};

TEST(DentalRAWReaderLoad, Statistics) {
    const StatisticsCase cases[] = {
        {"two levels", {21, 10, 21, 10}, 10, 21, 15},
        {"largest first", {900, 5, 6, 7}, 5, 900, 452},
        {"constant", {700, 700, 700}, 700, 700, 700},
        {"all black", {0, 0, 0, 0}, 0, 0, 0},
        {"extremes", {65535, 0}, 0, 65535, 32767},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DentalRAWReader r;
        ASSERT_TRUE(LoadFile(r, dir.writeLevels("stats.raw", c.levels)));
        ExpectStatistics(r, c.lo, c.hi, c.mid);
    }
}

// More than one read block, and a count that is no multiple of the number
// of histogram sub-tables: every pixel must land in the store and in its bin.
TEST(DentalRAWReaderLoad, HistogramCountsEveryPixelAcrossBlocks) {
    TempDir dir;
    std::vector<uint16_t> levels = Scrambled(1504 * 400 + 3, 99);
    levels[12345] = 65535;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("big.raw", levels)));
    ExpectHolds(r, levels);
}

TEST(DentalRAWReaderLoad, SecondFileReplacesTheFirstCompletely) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("a.raw", std::vector<uint16_t>(1504 * 3, 40000))));
    std::vector<uint16_t> second = {100, 200, 300};
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("b.raw", second)));
    EXPECT_EQ(r.PixelCount(), 3);
    EXPECT_EQ(r.Width(), 0);
    ExpectStatistics(r, 100, 300, 200);
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_TRUE(bins == CountsOf(second));
}

// Level 65535 has no bin: it stays in the store and the statistics, and the
// table keeps exactly 65535 bins.
TEST(DentalRAWReaderLoad, TopLevelHasNoBin) {
    TempDir dir;
    std::vector<uint16_t> levels = {65535, 3, 65535, 65534};
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("top.raw", levels)));
    std::vector<uint16_t> pixels;
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetPixels(pixels));
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_EQ(pixels, levels);
    EXPECT_EQ(r.HistogramSize(), 65535);
    ASSERT_EQ(bins.size(), 65535u);
    EXPECT_EQ(bins[65534], 1);
    EXPECT_EQ(bins[3], 1);
    int64_t total = 0;
    for (int32_t c : bins)
        total += c;
    EXPECT_EQ(total, 2);
    ExpectStatistics(r, 3, 65535, 32769);

    ASSERT_TRUE(LoadFile(r, dir.writeLevels("white.raw", {65535, 65535})));
    ExpectStatistics(r, 65535, 65535, 65535);
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_TRUE(bins == std::vector<int32_t>(65535, 0));
}

// ---- Empty files, failures and the reader's states -----------------------

TEST(DentalRAWReaderLoad, EmptyFileAfterAGoodLoadKeepsTheFlagAndWidth) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("good.raw", std::vector<uint16_t>(1504 * 4, 77))));
    ASSERT_TRUE(LoadFile(r, dir.write("empty.raw", {})));
    EXPECT_EQ(r.PixelCount(), 0);
    EXPECT_EQ(r.Width(), 4);
    ExpectStatistics(r, 0, 0, 0);
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_TRUE(bins == std::vector<int32_t>(65535, 0));
}

TEST(DentalRAWReaderLoad, FileWithoutAWholePixelOnAFreshReaderIsFalse) {
    TempDir dir;
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x55}}) {
        DentalRAWReader r;
        EXPECT_FALSE(LoadFile(r, dir.write("short.raw", bytes)));
        EXPECT_EQ(r.HistogramSize(), 65535);
        EXPECT_EQ(r.PixelCount(), 0);
        EXPECT_EQ(r.LastFailure(), "") << "the file was read; it only held no pixel";
    }
}

TEST(DentalRAWReaderLoad, MissingFileLeavesTheImageAndCreatesNothing) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("good.raw", Scrambled(1504 * 2 + 5, 3))));
    State before = Observe(r);
    const std::string missing = dir.file("missing.raw");
    EXPECT_FALSE(LoadFile(r, missing));
    EXPECT_EQ(r.LastFailure(), "cannot open: No such file or directory");
    EXPECT_FALSE(r.Load(L""));
    ExpectSameState(Observe(r), before);
    EXPECT_FALSE(std::filesystem::exists(missing));
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("again.raw", {1, 2})));
    EXPECT_EQ(r.LastFailure(), "") << "a good load forgets the earlier failure";
}

TEST(DentalRAWReaderLoad, UnreadableFileFails) {
    // Root reads files whatever their mode.
    if (!unprivileged::OrRunAgain())
        return;
    TempDir dir;
    std::string path = dir.writeLevels("locked.raw", {1, 2, 3});
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    DentalRAWReader r;
    EXPECT_FALSE(LoadFile(r, path));
}

// None of these is a regular file; each fails at once like a missing file.
// A FIFO without a writer would block a plain open for ever, and /dev/zero
// would be read without end.
TEST(DentalRAWReaderLoad, OnlyRegularFilesAreRead) {
    TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string socketPath = dir.file("socket");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("good.raw", {5, 6, 7})));
    State before = Observe(r);
    // A socket does not even open; the others open and are turned away.
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "not a regular file"},
        {dir.path(), "not a regular file"},
        {socketPath, "cannot open: No such device or address"},
        {"/dev/zero", "not a regular file"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadFile(r, path));
        EXPECT_EQ(r.LastFailure(), reason);
        ExpectSameState(Observe(r), before);
    }
    close(sock);
}

// A 4 GiB file holds 2^31 pixels, one more than PixelCount can report; a
// 32-bit size would have wrapped to 0 and loaded an empty image. The file is
// sparse, so the test costs no disk space, and the reader must turn it away
// from its size alone.
TEST(DentalRAWReaderLoad, FileOfFourGibibytesOrMoreFails) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("good.raw", {5, 6, 7})));
    State before = Observe(r);
    for (off_t size : {off_t{1} << 32, (off_t{1} << 32) + 1, off_t{1} << 40}) {
        SCOPED_TRACE(size);
        std::string path = dir.file("huge.raw");
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        int truncated = ftruncate(fd, size);
        close(fd);
        if (truncated != 0)
            GTEST_SKIP() << "this file system has no sparse files of that size";
        EXPECT_FALSE(LoadFile(r, path));
        EXPECT_EQ(r.LastFailure(), "too large: more than 2147483647 pixels");
        ExpectSameState(Observe(r), before);
    }
}

// In a child process whose address space is capped, a 1 GiB file needs more
// memory than there is. The parent only reads the child's verdict.
TEST(DentalRAWReaderLoad, LoadThatRunsOutOfMemoryFailsAndLeavesTheImage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation instead of throwing";
#else
    TempDir dir;
    std::string small = dir.writeLevels("small.raw", {1, 2, 3});
    std::string big = dir.file("big.raw");
    {
        int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
        close(fd);
    }
    std::wstring smallPath = Wide(small);
    std::wstring bigPath = Wide(big);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DentalRAWReader r;
        if (!r.Load(smallPath.c_str()))
            _exit(10);
        State before = Observe(r);
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
            _exit(11);
        std::fclose(statm);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(12);
        if (r.Load(bigPath.c_str()))
            _exit(13);
        State after = Observe(r);
        bool same = after.pixels == before.pixels && after.histogram == before.histogram &&
                    after.pixelCount == before.pixelCount && after.minLevel == before.minLevel &&
                    after.maxLevel == before.maxLevel && after.medLevel == before.medLevel &&
                    after.width == before.width && after.hasPixels;
        if (!same)
            _exit(14);
        _exit(r.LastFailure() == "out of memory" ? 0 : 15);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 first load, 11/12 set-up, 13 load succeeded, 14 changed, 15 another reason";
#endif
}

// File names reach the reader as UTF-8 turned wide. A name cut short at its
// first non-ASCII character would open "r.raw" here instead.
TEST(DentalRAWReaderLoad, NonAsciiFileNames) {
    TempDir dir;
    dir.writeLevels("r.raw", {1});
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("röntgen_ä.raw", {4000, 4001})));
    EXPECT_EQ(r.PixelCount(), 2);
    EXPECT_EQ(r.MaxLevel(), 4001);
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("歯科🦷.raw", {9})));
    EXPECT_EQ(r.MaxLevel(), 9);
}

// A name given as bytes need not be UTF-8; Reload reads the same bytes again.
TEST(DentalRAWReaderLoad, NameThatIsNotUtf8) {
    TempDir dir;
    std::string path = dir.writeLevels("caf\xe9.raw", {4000, 4001});
    DentalRAWReader r;
    ASSERT_TRUE(r.Load(path));
    EXPECT_EQ(r.MaxLevel(), 4001);
    dir.writeLevels("caf\xe9.raw", {7});
    ASSERT_TRUE(r.Reload());
    EXPECT_EQ(r.MaxLevel(), 7);
}

// A lone surrogate has no UTF-8 form: the path must fail to open, never
// open whatever file its convertible part names.
TEST(DentalRAWReaderLoad, PathThatCannotBeConvertedFails) {
    TempDir dir;
    dir.writeLevels("r", {1});
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("good.raw", {5, 6, 7})));
    State before = Observe(r);
    std::wstring path = Wide(dir.file("r"));
    path.push_back(static_cast<wchar_t>(0xD800));
    EXPECT_FALSE(r.Load(path.c_str()));
    EXPECT_EQ(r.LastFailure(), "the name is not valid Unicode");
    EXPECT_FALSE(r.Load(nullptr));
    ExpectSameState(Observe(r), before);
}

// ---- Short and failing reads ---------------------------------------------

// Reads that end inside a pixel, and interrupted reads, must give the same
// image as one big read.
TEST(DentalRAWReaderLoad, SplitAndInterruptedReadsGiveTheSameImage) {
    TempDir dir;
    std::vector<uint16_t> levels = Scrambled(1504 * 3 + 1, 5);
    std::string path = dir.writeLevels("split.raw", levels);
    DentalRAWReader r;
    {
        ScriptedReads reads({3, kInterrupted, 1, 5, kInterrupted, 7, 1001, 2});
        ASSERT_TRUE(LoadFile(r, path));
        EXPECT_EQ(reads.used(), 8u);
    }
    ExpectHolds(r, levels);
}

// The pixel count is fixed by the size taken at open. After an early end (the
// file shrank) the rest of the pixels are level 0; the pixel cut short keeps
// the low byte that arrived.
TEST(DentalRAWReaderLoad, EarlyEndLeavesZeros) {
    TempDir dir;
    std::vector<uint16_t> levels = {0x1111, 0x2222, 0x3344, 0x4444, 0x5555};
    std::string path = dir.writeLevels("cut.raw", levels);
    DentalRAWReader r;
    {
        ScriptedReads reads({4, 1, kEndOfFile});
        ASSERT_TRUE(LoadFile(r, path));
    }
    std::vector<uint16_t> expected = {0x1111, 0x2222, 0x0044, 0, 0};
    ExpectHolds(r, expected);
    ExpectStatistics(r, 0, 0x2222, 0x1111);
    EXPECT_EQ(r.MissingPixels(), 3) << "the pixel cut short is missing too";
    ASSERT_TRUE(LoadFile(r, path));
    EXPECT_EQ(r.MissingPixels(), 0) << "the file read whole";
}

// A file of 4 MB or more is read in shares, one a core, each counted on its
// own; these files have each share's lowest and highest level in another
// share, 0 and 65535 in the first and last, and a count that is no multiple
// of the shares.
TEST(DentalRAWReaderLoad, FileReadInSharesHoldsEveryPixelAndItsBin) {
    if (UsableCores() < 2)
        GTEST_SKIP() << "one core reads every file in one piece";
    TempDir dir;
    std::vector<uint16_t> levels = Scrambled(1504 * 2000 + 7, 7);
    levels.front() = 0;
    levels.back() = 65535;
    levels[levels.size() / 2] = 65535;
    std::vector<uint16_t> twelveBits = Scrambled(1504 * 1500 + 1, 11);
    for (uint16_t& v : twelveBits)
        v = static_cast<uint16_t>(v >> 4);
    for (const auto& file : {levels, twelveBits}) {
        DentalRAWReader r;
        ASSERT_TRUE(LoadFile(r, dir.writeLevels("shares.raw", file)));
        ExpectHolds(r, file);
        EXPECT_EQ(r.MissingPixels(), 0);
        const auto [low, high] = std::minmax_element(file.begin(), file.end());
        EXPECT_EQ(r.MinLevel(), *low);
        EXPECT_EQ(r.MaxLevel(), *high);
    }
}

namespace shares {

std::string path;
std::once_flag cut;
off_t cutAt = 0;
off_t failAt = -1;

// The file shrinks to cutAt bytes before the first share is read.
ssize_t ShrinkFirst(int fd, void* buffer, size_t count, off_t offset) {
    std::call_once(cut, [] { EXPECT_EQ(truncate(path.c_str(), cutAt), 0); });
    return RealPread(fd, buffer, count, offset);
}

// The share from failAt meets an I/O error.
ssize_t FailOne(int fd, void* buffer, size_t count, off_t offset) {
    if (offset == failAt) {
        errno = EIO;
        return -1;
    }
    return RealPread(fd, buffer, count, offset);
}

} // namespace shares

// A file that shrinks while its shares are read gets the rule of any file
// that ends early: the pixels past the end are 0, the one cut short keeps
// its low byte, and they count as missing.
TEST(DentalRAWReaderLoad, FileThatShrinksWhileReadInSharesLeavesZeros) {
    if (UsableCores() < 2)
        GTEST_SKIP() << "one core reads every file in one piece";
    TempDir dir;
    const std::vector<uint16_t> levels = Scrambled(1504 * 2000, 3);
    shares::path = dir.writeLevels("shrinks.raw", levels);
    const size_t kept = levels.size() * 2 / 3;
    shares::cutAt = static_cast<off_t>(2 * kept + 1);
    DentalRAWReader r;
    {
        PreadSeam seam(shares::ShrinkFirst);
        ASSERT_TRUE(LoadFile(r, shares::path));
    }
    std::vector<uint16_t> expected(levels.size(), 0);
    std::copy(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(kept), expected.begin());
    expected[kept] = static_cast<uint16_t>(levels[kept] & 0xff);
    ExpectHolds(r, expected);
    EXPECT_EQ(r.MissingPixels(), static_cast<int32_t>(levels.size() - kept));
}

TEST(DentalRAWReaderLoad, ShareThatFailsToReadLeavesTheReaderUnchanged) {
    if (UsableCores() < 2)
        GTEST_SKIP() << "one core reads every file in one piece";
    TempDir dir;
    const std::vector<uint16_t> levels = Scrambled(1504 * 2000, 5);
    const std::string path = dir.writeLevels("fails.raw", levels);
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("good.raw", {5, 6, 7})));
    const State before = Observe(r);
    // One share a core, of 1 MiB at least: the second fails.
    const size_t shares = std::min<size_t>(UsableCores(), levels.size() * 2 / (size_t{1} << 20));
    shares::failAt = static_cast<off_t>(2 * (levels.size() * 1 / shares));
    {
        PreadSeam seam(shares::FailOne);
        EXPECT_FALSE(LoadFile(r, path));
    }
    EXPECT_EQ(r.LastFailure(), "cannot read: Input/output error");
    ExpectSameState(Observe(r), before);
}

// A read that fails is no image: the one held before, of the same size or
// not, stays with its path.
TEST(DentalRAWReaderLoad, FailedReadLeavesTheReaderUnchanged) {
    TempDir dir;
    std::string path = dir.writeLevels("bad.raw", {0x1111, 0x2222, 0x3344, 0x4444, 0x5555});
    for (size_t heldSize : {size_t{5}, size_t{1504}}) {
        SCOPED_TRACE(heldSize);
        std::vector<uint16_t> held = Scrambled(heldSize, 9);
        DentalRAWReader r;
        ASSERT_TRUE(LoadFile(r, dir.writeLevels("held.raw", held)));
        State before = Observe(r);
        {
            ScriptedReads reads({4, 1, kIoError});
            EXPECT_FALSE(LoadFile(r, path));
        }
        EXPECT_EQ(r.LastFailure(), "cannot read: " + std::generic_category().message(EIO));
        ExpectSameState(Observe(r), before);
        ASSERT_TRUE(r.Reload());
        ExpectHolds(r, held);
    }
}

// ---- Unload, Reload, constructors ----------------------------------------

TEST(DentalRAWReaderState, FreshReaderHasEmptyBinsAndNoImage) {
    DentalRAWReader r;
    EXPECT_EQ(r.HistogramSize(), 65535);
    EXPECT_EQ(r.PixelCount(), 0);
    EXPECT_EQ(r.Height(), 1504);
    EXPECT_EQ(r.Width(), 0);
    ExpectStatistics(r, 0, 0, 0);
    std::vector<int32_t> bins = {1, 2};
    std::vector<uint16_t> pixels = {3};
    EXPECT_FALSE(r.GetHistogram(bins));
    EXPECT_FALSE(r.GetPixels(pixels));
    EXPECT_EQ(bins, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pixels, std::vector<uint16_t>{3});
}

TEST(DentalRAWReaderState, UnloadKeepsStatisticsAndWidth) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("a.raw", std::vector<uint16_t>(1504 * 6, 321))));
    r.Unload();
    EXPECT_EQ(r.HistogramSize(), 0);
    EXPECT_EQ(r.PixelCount(), 0);
    std::vector<int32_t> bins;
    EXPECT_FALSE(r.GetHistogram(bins));
    ExpectStatistics(r, 321, 321, 321);
    EXPECT_EQ(r.Width(), 6);
    ThresholdInfo info;
    info.min = 17;
    EXPECT_FALSE(r.DetectThreshold(info));
    EXPECT_EQ(info.time, 0);
    EXPECT_EQ(info.min, 17);
}

TEST(DentalRAWReaderState, ConstructorWithPath) {
    TempDir dir;
    std::wstring good = Wide(dir.writeLevels("a.raw", {8, 9}));
    std::wstring missing = Wide(dir.file("none.raw"));

    DentalRAWReader none(nullptr);
    EXPECT_EQ(none.HistogramSize(), 0);
    DentalRAWReader failed(missing.c_str());
    EXPECT_EQ(failed.HistogramSize(), 0);
    DentalRAWReader loaded(good.c_str());
    EXPECT_EQ(loaded.HistogramSize(), 65535);
    EXPECT_EQ(loaded.PixelCount(), 2);
    ExpectStatistics(loaded, 8, 9, 8);
}

// Load records the path it read, so Reload() picks up the file as it is now.
TEST(DentalRAWReaderState, ReloadReadsTheLastFileAgain) {
    TempDir dir;
    DentalRAWReader r;
    std::string path = dir.writeLevels("ä.raw", {1, 2});
    ASSERT_TRUE(LoadFile(r, path));
    dir.writeLevels("ä.raw", {10, 20, 30});
    EXPECT_TRUE(r.Reload());
    EXPECT_EQ(r.PixelCount(), 3);
    ExpectStatistics(r, 10, 30, 20);

    EXPECT_FALSE(LoadFile(r, dir.file("missing.raw")));
    EXPECT_TRUE(r.Reload());
    EXPECT_EQ(r.PixelCount(), 3);

    std::filesystem::remove(path);
    EXPECT_FALSE(r.Reload());
    EXPECT_EQ(r.HistogramSize(), 0);
    EXPECT_EQ(r.PixelCount(), 0);
    EXPECT_FALSE(r.Reload());
}

TEST(DentalRAWReaderState, ReloadOfAFreshReaderFails) {
    DentalRAWReader r;
    EXPECT_FALSE(r.Reload());
    EXPECT_EQ(r.HistogramSize(), 0);
}

// Reload(path) unloads first, so an empty file leaves the reader unloaded,
// where Load would have kept the flag.
TEST(DentalRAWReaderState, ReloadWithPathStartsFromUnloaded) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("a.raw", {1, 2})));
    std::wstring b = Wide(dir.writeLevels("b.raw", {7}));
    EXPECT_TRUE(r.Reload(b.c_str()));
    EXPECT_EQ(r.MaxLevel(), 7);
    std::wstring empty = Wide(dir.write("empty.raw", {}));
    EXPECT_FALSE(r.Reload(empty.c_str()));
    EXPECT_EQ(r.HistogramSize(), 65535);
    std::vector<uint16_t> pixels;
    EXPECT_FALSE(r.GetPixels(pixels));
}

TEST(DentalRAWReaderState, ResetHistogramAndUpdateWidth) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("a.raw", std::vector<uint16_t>(1504 * 2, 9))));
    r.ResetHistogram();
    std::vector<int32_t> bins;
    ASSERT_TRUE(r.GetHistogram(bins));
    EXPECT_TRUE(bins == std::vector<int32_t>(65535, 0));
    r.Unload();
    r.UpdateWidth();
    EXPECT_EQ(r.Width(), 2);
    r.ResetHistogram();
    EXPECT_EQ(r.HistogramSize(), 65535);
}

// ---- Rendering -----------------------------------------------------------

// The mappings written out as the arithmetic states them, one float
// operation at a time, with nothing shared with the reader's code.
uint8_t LiteralMode0(uint16_t p, uint16_t maxLevel) {
    if (maxLevel == 0)
        return 0;
    float s = 256.0f / static_cast<float>(maxLevel);
    float x = static_cast<float>(p) * s;
    int g = static_cast<int>(x);
    return static_cast<uint8_t>(g >= 256 ? 255 : g);
}

uint8_t LiteralMode1(uint16_t p, uint16_t maxLevel) {
    if (maxLevel == 0)
        return 0;
    float s1 = 65536.0f / static_cast<float>(maxLevel);
    float k = 0.00390625f;
    float y = static_cast<float>(p) * s1;
    float x = y * k;
    int g = static_cast<int>(x);
    return static_cast<uint8_t>(g >= 256 ? 255 : g);
}

uint8_t LiteralWindow8(uint16_t p, uint16_t lo, uint16_t hi) {
    if (hi == 0)
        return p > 0 ? 255 : 0;
    float s = 256.0f / static_cast<float>(hi);
    uint16_t v = p > hi ? 65535 : (p < lo ? 0 : p);
    float x = static_cast<float>(v) * s;
    if (x >= 256.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<int>(x));
}

// Our choice for the 16-bit output: the window stretched onto 0 .. 65535.
uint16_t LiteralWindow16(uint16_t p, uint16_t lo, uint16_t hi, uint16_t wide) {
    if (p > hi)
        return 65535;
    if (p < lo)
        return 0;
    if (wide == 0)
        return p == lo ? 0 : 65535;
    float scale = 65535.0f / static_cast<float>(wide);
    float x = static_cast<float>(p - lo) * scale;
    if (x >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(static_cast<int>(x));
}

template <class T>
void ExpectSameValues(const std::vector<T>& got, const std::vector<uint16_t>& levels,
                      const std::vector<T>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << "level " << levels[i] << " at pixel " << i << " (x " << i % 1504
                          << ", y " << i / 1504 << " for width 1504): got " << +got[i] << ", want "
                          << +want[i];
            return;
        }
    }
}

// A ramp 0 .. MaxLevel holds every level a store with that maximum can hold.
class FullRange : public ::testing::TestWithParam<uint16_t> {};

TEST_P(FullRange, EveryLevelMatchesTheFormula) {
    const uint16_t maxLevel = GetParam();
    TempDir dir;
    std::vector<uint16_t> levels = maxLevel == 0 ? std::vector<uint16_t>(5, 0) : Ramp(maxLevel);
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("ramp.raw", levels)));
    ASSERT_EQ(r.MaxLevel(), maxLevel);
    std::vector<uint8_t> want0, want1;
    for (uint16_t p : levels) {
        want0.push_back(LiteralMode0(p, maxLevel));
        want1.push_back(LiteralMode1(p, maxLevel));
    }
    std::vector<uint8_t> out(3, 0xAB);
    ASSERT_TRUE(r.Get8bitImage(out, 0));
    ExpectSameValues(out, levels, want0);
    out.assign(levels.size() * 2, 0xAB);
    ASSERT_TRUE(r.Get8bitImage(out, 1));
    ExpectSameValues(out, levels, want1);
    EXPECT_TRUE(want0 == want1);
}

INSTANTIATE_TEST_SUITE_P(MaxLevels, FullRange,
                         ::testing::Values(0, 1, 2, 3, 255, 1000, 4095, 4096, 12345, 65534, 65535),
                         [](const auto& info) { return "max" + std::to_string(info.param); });

TEST(DentalRAWReaderRender, FullRangeWorkedValues) {
    struct Case {
        uint16_t maxLevel, level;
        uint8_t grey;
    } cases[] = {
        {4096, 1, 0},      {4096, 16, 1},    {4096, 2048, 128}, {4096, 4095, 255},
        {4096, 4096, 255}, {1000, 500, 128}, {1000, 999, 255},  {1000, 1000, 255},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxLevel << " level " << c.level);
        DentalRAWReader r;
        ASSERT_TRUE(LoadFile(r, dir.writeLevels("w.raw", {c.level, c.maxLevel})));
        for (int32_t mode : {0, 1}) {
            std::vector<uint8_t> out;
            ASSERT_TRUE(r.Get8bitImage(out, mode));
            EXPECT_EQ(out[0], c.grey) << "mode " << mode;
        }
    }
}

struct Window {
    const char* name;
    uint16_t lo, hi, wide;
};

// Windows to prove: ordinary, inverted, at either end of the range, one level
// wide, zero wide, and a `wide` that disagrees with max - min (the main window
// writes the three fields itself).
const Window kWindows[] = {
    {"typical", 1000, 3000, 2000},
    {"inverted", 3000, 1000, 0},
    {"maxZero", 0, 0, 0},
    {"maxZeroMinAbove", 40, 0, 0},
    {"whole", 0, 65535, 65535},
    {"top", 65535, 65535, 0},
    {"oneAndTwo", 1, 2, 1},
    {"maxOne", 0, 1, 1},
    {"single", 500, 500, 0},
    {"narrow", 12345, 12352, 7},
    {"wideTooSmall", 100, 5000, 10},
    {"wideTooLarge", 100, 200, 60000},
    {"lowHalf", 0, 32767, 32767},
};

void PrintTo(const Window& w, std::ostream* os) {
    *os << w.name;
}

class WindowRender : public ::testing::TestWithParam<Window> {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        reader_ = new DentalRAWReader;
        levels_ = Ramp(65535);
        ASSERT_TRUE(LoadFile(*reader_, dir_->writeLevels("all.raw", levels_)));
    }
    static void TearDownTestSuite() {
        delete reader_;
        delete dir_;
    }
    static TempDir* dir_;
    static DentalRAWReader* reader_;
    static std::vector<uint16_t> levels_;
};
TempDir* WindowRender::dir_ = nullptr;
DentalRAWReader* WindowRender::reader_ = nullptr;
std::vector<uint16_t> WindowRender::levels_;

TEST_P(WindowRender, EveryLevelMatchesTheFormula) {
    const Window w = GetParam();
    ThresholdInfo info;
    info.time = 1;
    info.min = w.lo;
    info.max = w.hi;
    info.wide = w.wide;
    std::vector<uint8_t> want8;
    std::vector<uint16_t> want16;
    for (uint16_t p : levels_) {
        want8.push_back(LiteralWindow8(p, w.lo, w.hi));
        want16.push_back(LiteralWindow16(p, w.lo, w.hi, w.wide));
    }
    std::vector<uint8_t> out8(7, 1);
    ASSERT_TRUE(reader_->GetThresholded8bit(info, out8));
    ExpectSameValues(out8, levels_, want8);
    std::vector<uint16_t> out16(70000, 1);
    ASSERT_TRUE(reader_->GetThresholded16bit(info, out16));
    ExpectSameValues(out16, levels_, want16);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowRender, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DentalRAWReaderRender, WindowWorkedValues) {
    TempDir dir;
    std::vector<uint16_t> levels = {999, 1000, 2000, 2999, 3000, 3001};
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("w.raw", levels)));
    ThresholdInfo info;
    info.time = 5;
    info.min = 1000;
    info.max = 3000;
    info.wide = 2000;
    std::vector<uint8_t> out;
    ASSERT_TRUE(r.GetThresholded8bit(info, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 85, 170, 255, 255, 255}));

    std::vector<uint16_t> out16;
    ASSERT_TRUE(r.GetThresholded16bit(info, out16));
    EXPECT_EQ(out16[0], 0);
    EXPECT_EQ(out16[1], 0);
    EXPECT_EQ(out16[2], 32767);
    EXPECT_EQ(out16[4], 65535);
    EXPECT_EQ(out16[5], 65535);
}

// The top of a window of width 11 comes out one short of white, because
// 65535 / 11 is rounded down to 5957.727 before the product is truncated.
TEST(DentalRAWReaderRender, Window16TopCanFallOneShort) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("w.raw", {100, 111})));
    ThresholdInfo info;
    info.time = 1;
    info.min = 100;
    info.max = 111;
    info.wide = 11;
    std::vector<uint16_t> out;
    ASSERT_TRUE(r.GetThresholded16bit(info, out));
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 65534}));
}

TEST(DentalRAWReaderRender, PreconditionsLeaveTheOutputUntouched) {
    DentalRAWReader r;
    std::vector<uint8_t> out = {1, 2, 3};
    std::vector<uint16_t> out16 = {4, 5};
    EXPECT_FALSE(r.Get8bitImage(out, 1));
    EXPECT_FALSE(r.Get8bitImage(out, 2));
    ThresholdInfo none;
    none.max = 100;
    EXPECT_FALSE(r.GetThresholded8bit(none, out));
    EXPECT_FALSE(r.GetThresholded16bit(none, out16));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(out16, (std::vector<uint16_t>{4, 5}));

    // The windowed renders ask only for a window, not for an image.
    ThresholdInfo some = none;
    some.time = 1;
    EXPECT_TRUE(r.GetThresholded8bit(some, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(r.GetThresholded16bit(some, out16));
    EXPECT_TRUE(out16.empty());
}

class RecordingConverter : public LevelConverter {
public:
    bool result = true;
    int calls = 0;
    const std::vector<uint16_t>* seen = nullptr;
    size_t outSizeOnEntry = 99;
    bool Convert(const std::vector<uint16_t>& pixels, std::vector<uint8_t>& out) override {
        ++calls;
        seen = &pixels;
        outSizeOnEntry = out.size();
        out.assign(pixels.size(), 42);
        return result;
    }
};

TEST(DentalRAWReaderRender, OtherModesGoToTheConverter) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("c.raw", {1, 2, 3})));
    for (int32_t mode : {2, 7, -1}) {
        std::vector<uint8_t> out = {9, 9};
        EXPECT_TRUE(r.Get8bitImage(out, mode));
        EXPECT_TRUE(out.empty());
    }
    RecordingConverter converter;
    r.SetConverter(&converter);
    std::vector<uint8_t> out = {9, 9, 9, 9, 9};
    EXPECT_TRUE(r.Get8bitImage(out, 2));
    EXPECT_EQ(converter.outSizeOnEntry, 0u);
    EXPECT_EQ(out, (std::vector<uint8_t>{42, 42, 42}));
    ASSERT_NE(converter.seen, nullptr);
    EXPECT_EQ(*converter.seen, (std::vector<uint16_t>{1, 2, 3}));
    converter.result = false;
    EXPECT_FALSE(r.Get8bitImage(out, 7));
    ASSERT_TRUE(r.Get8bitImage(out, 1));
    EXPECT_EQ(converter.calls, 2);

    r.SetConverter(nullptr);
    EXPECT_TRUE(r.Get8bitImage(out, 2));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(converter.calls, 2);
}

TEST(DentalRAWReaderRender, LoadedButEmptyStoreGivesAnEmptyImage) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("a.raw", {5})));
    ASSERT_TRUE(LoadFile(r, dir.write("empty.raw", {})));
    std::vector<uint8_t> out = {1};
    EXPECT_TRUE(r.Get8bitImage(out, 1));
    EXPECT_TRUE(out.empty());
}

// The 8-bit renders run the widest of their kernels the processor has; a
// lower limit makes them take a narrower one, so every kernel is proven here
// on a machine that has them all. On a machine without AVX-512 (or AVX2) the
// higher limits prove the widest kernel it has once more.
class RenderKernel : public ::testing::TestWithParam<RenderVectors> {
protected:
    void SetUp() override { LimitRenderVectors(GetParam()); }
    void TearDown() override { LimitRenderVectors(RenderVectors::kAvx512); }
};

TEST_P(RenderKernel, EveryLevelMatchesTheFormula) {
    TempDir dir;
    for (uint16_t maxLevel : {1, 3, 255, 1000, 3737, 4095, 4096, 12345, 65535}) {
        SCOPED_TRACE(testing::Message() << "MaxLevel " << maxLevel);
        std::vector<uint16_t> levels = Ramp(maxLevel);
        DentalRAWReader r;
        ASSERT_TRUE(LoadFile(r, dir.writeLevels("ramp.raw", levels)));
        std::vector<uint8_t> want;
        for (uint16_t p : levels)
            want.push_back(LiteralMode1(p, maxLevel));
        std::vector<uint8_t> out(9, 0xAB);
        ASSERT_TRUE(r.Get8bitImage(out, 1));
        ExpectSameValues(out, levels, want);
    }
    std::vector<uint16_t> levels = Ramp(65535);
    DentalRAWReader r;
    ASSERT_TRUE(LoadFile(r, dir.writeLevels("all.raw", levels)));
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        ThresholdInfo info;
        info.time = 1;
        info.min = w.lo;
        info.max = w.hi;
        std::vector<uint8_t> want;
        for (uint16_t p : levels)
            want.push_back(LiteralWindow8(p, w.lo, w.hi));
        std::vector<uint8_t> out(9, 0xAB);
        ASSERT_TRUE(r.GetThresholded8bit(info, out));
        ExpectSameValues(out, levels, want);
    }
}

// The kernels take whole groups of up to 64 pixels from the first aligned
// one on and leave the rest to per-pixel code: stores shorter than a group,
// and one or two more, put a level at every place of the head, the groups
// and the tail. The levels are scattered so that a pixel rendered from its
// neighbour's level shows.
TEST_P(RenderKernel, EveryPlaceOfHeadGroupsAndTail) {
    TempDir dir;
    const size_t sizes[] = {1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 191, 4099};
    for (size_t n : sizes) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<uint16_t> levels = Scrambled(n, static_cast<uint32_t>(n));
        for (auto& v : levels)
            v = static_cast<uint16_t>(v % 4096);
        DentalRAWReader r;
        ASSERT_TRUE(LoadFile(r, dir.writeLevels("s.raw", levels)));
        std::vector<uint8_t> want;
        for (uint16_t p : levels)
            want.push_back(LiteralMode1(p, r.MaxLevel()));
        std::vector<uint8_t> out;
        ASSERT_TRUE(r.Get8bitImage(out, 1));
        ExpectSameValues(out, levels, want);

        ThresholdInfo info;
        info.time = 1;
        info.min = 1000;
        info.max = 3000;
        want.clear();
        for (uint16_t p : levels)
            want.push_back(LiteralWindow8(p, info.min, info.max));
        ASSERT_TRUE(r.GetThresholded8bit(info, out));
        ExpectSameValues(out, levels, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, RenderKernel,
                         ::testing::Values(RenderVectors::kAvx512, RenderVectors::kAvx2,
                                           RenderVectors::kNone),
                         [](const auto& info) {
                             switch (info.param) {
                             case RenderVectors::kAvx512:
                                 return std::string("avx512");
                             case RenderVectors::kAvx2:
                                 return std::string("avx2");
                             default:
                                 return std::string("none");
                             }
                         });

// ---- Threshold detection -------------------------------------------------

class Detection : public ::testing::Test {
protected:
    TempDir dir_;
    DentalRAWReader reader_;
    void Load(const std::map<uint16_t, int>& counts) {
        ASSERT_TRUE(LoadFile(reader_, dir_.writeLevels("d.raw", FromCounts(counts))));
    }
};

void ExpectWindow(const ThresholdInfo& info, uint16_t peak, uint16_t lo, uint16_t hi,
                  uint32_t peakcount) {
    EXPECT_EQ(info.peak, peak);
    EXPECT_EQ(info.min, lo);
    EXPECT_EQ(info.max, hi);
    EXPECT_EQ(info.wide, hi - lo);
    EXPECT_EQ(info.peakcount, peakcount);
}

TEST_F(Detection, WorkedExample) {
    Load({{37, 9},
          {38, 11},
          {39, 25},
          {40, 50},
          {41, 80},
          {42, 120},
          {43, 90},
          {44, 30},
          {45, 8},
          {100, 3}});
    ASSERT_EQ(reader_.MaxLevel(), 100);
    ThresholdInfo info;
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(reader_.DetectThreshold(info));
    EXPECT_GE(info.time, before);
    EXPECT_LE(info.time, std::time(nullptr));
    ExpectWindow(info, 42, 37, 45, 90);
}

struct DetectionCase {
    const char* name;
    std::map<uint16_t, int> counts;
    uint16_t peak, lo, hi;
    uint32_t peakcount;
};

// MaxLevel 100 unless a case says otherwise: start level and T are 10.
TEST_F(Detection, Walks) {
    const DetectionCase cases[] = {
        {"tie goes to the lower level", {{30, 50}, {31, 20}, {60, 50}, {100, 1}}, 30, 29, 32, 20},
        {"lone peak", {{50, 40}, {49, 10}, {51, 3}, {100, 1}}, 50, 49, 51, 0},
        {"held at the start level",
         {{9, 40}, {10, 40}, {11, 40}, {12, 90}, {13, 5}, {100, 1}},
         12,
         10,
         13,
         40},
        {"peak at the start level walks below it",
         {{7, 30}, {8, 30}, {9, 30}, {10, 99}, {11, 2}, {100, 1}},
         10,
         6,
         11,
         30},
        {"down to level 0",
         {{0, 30},
          {1, 30},
          {2, 30},
          {3, 30},
          {10, 99},
          {9, 30},
          {8, 30},
          {7, 30},
          {6, 30},
          {5, 30},
          {4, 30},
          {100, 1}},
         10,
         0,
         11,
         30},
        {"MaxLevel itself is not searched", {{30, 20}, {100, 500}}, 30, 29, 31, 0},
        {"ends just above MaxLevel", {{98, 20}, {99, 30}, {100, 40}}, 99, 97, 101, 40},
        {"below ten: T is 0", {{3, 5}, {4, 9}, {5, 2}, {9, 1}}, 4, 2, 6, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.counts);
        ThresholdInfo info;
        ASSERT_TRUE(reader_.DetectThreshold(info));
        ExpectWindow(info, c.peak, c.lo, c.hi, c.peakcount);
    }
}

// Bin 65534 is the last; a step onto level 65535 stops there at once.
TEST_F(Detection, PeakOnTheLastBin) {
    Load({{65532, 0}, {65533, 6600}, {65534, 7000}, {65535, 1}});
    ASSERT_EQ(reader_.MaxLevel(), 65535);
    ThresholdInfo info;
    ASSERT_TRUE(reader_.DetectThreshold(info));
    ExpectWindow(info, 65534, 65532, 65535, 6600);

    // Bin 65534 itself ends the upward walk, whatever its count.
    Load({{65532, 0}, {65533, 7000}, {65534, 6600}, {65535, 1}});
    ThresholdInfo below;
    ASSERT_TRUE(reader_.DetectThreshold(below));
    ExpectWindow(below, 65533, 65532, 65534, 0);
}

TEST_F(Detection, PeakcountIsOnlyRaised) {
    Load({{37, 9},
          {38, 11},
          {39, 25},
          {40, 50},
          {41, 80},
          {42, 120},
          {43, 90},
          {44, 30},
          {45, 8},
          {100, 3}});
    ThresholdInfo info;
    info.peakcount = 1000;
    ASSERT_TRUE(reader_.DetectThreshold(info));
    EXPECT_EQ(info.peakcount, 1000u);
}

// A false result writes `time` and nothing else.
TEST_F(Detection, NoUsablePeak) {
    const std::map<uint16_t, int> cases[] = {
        {{0, 50}},                  // MaxLevel 0: nothing to search
        {{1, 90}, {2, 5}, {15, 1}}, // the largest count is at level 1
        {{0, 90}, {15, 1}},         // only zeros in 1 .. 14
    };
    for (const auto& counts : cases) {
        Load(counts);
        ThresholdInfo info;
        info.peak = 11;
        info.min = 12;
        info.max = 13;
        info.wide = 14;
        info.peakcount = 15;
        EXPECT_FALSE(reader_.DetectThreshold(info));
        EXPECT_NE(info.time, 0);
        EXPECT_EQ(info.peak, 11);
        EXPECT_EQ(info.min, 12);
        EXPECT_EQ(info.max, 13);
        EXPECT_EQ(info.wide, 14);
        EXPECT_EQ(info.peakcount, 15u);
    }
}

TEST(DentalRAWReaderDetection, NeverLoadedReaderFindsNothing) {
    DentalRAWReader r;
    ThresholdInfo info;
    EXPECT_FALSE(r.DetectThreshold(info));
    EXPECT_NE(info.time, 0);
}

} // namespace

// ---- Adopting a pixel store ---------------------------------------------

// A frame made in memory must be measured as the file of its levels is:
// every observable value of Adopt equals that of Load of the same levels.
TEST(DentalRAWReaderAdopt, EqualsLoadOfTheSameLevels) {
    const std::vector<std::vector<uint16_t>> cases = {
        Scrambled(3 * 1504 + 7, 11),            // a tail past the last whole row
        FromCounts({{65535, 1504 * 2}}),        // only the top level, which has no bin
        FromCounts({{0, 1504}, {65535, 1504}}), // both ends
        FromCounts({{40, 1000}, {7000, 2008}}), // a narrow range
        FromCounts({{5, 3}}),                   // no whole row
    };
    TempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        DentalRAWReader loaded;
        ASSERT_TRUE(loaded.Load(dir.writeLevels("c.raw", cases[i])));
        DentalRAWReader adopted;
        ASSERT_TRUE(LoadFile(adopted, dir.writeLevels("other.raw", Scrambled(1504 * 9, 3))));
        std::vector<uint16_t> store = cases[i];
        ASSERT_TRUE(adopted.Adopt(std::move(store)));
        EXPECT_TRUE(store.empty());
        ExpectSameState(Observe(adopted), Observe(loaded));
        EXPECT_EQ(adopted.MissingPixels(), 0);
        EXPECT_TRUE(adopted.LastFailure().empty());
    }
}

TEST(DentalRAWReaderAdopt, EmptyStoreIsRefusedAndChangesNothing) {
    TempDir dir;
    DentalRAWReader reader;
    ASSERT_TRUE(LoadFile(reader, dir.writeLevels("a.raw", Scrambled(1504 * 2, 5))));
    const State before = Observe(reader);
    std::vector<uint16_t> none;
    EXPECT_FALSE(reader.Adopt(std::move(none)));
    ExpectSameState(Observe(reader), before);
}
