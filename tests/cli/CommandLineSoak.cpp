// One long --stats run over many files of every kind a batch meets, as the
// real program runs it (in a child process, -j 2): every record is there,
// in order, with its own error, memory does not grow with the files, and
// nothing is left behind. Run again with a dark frame, every record is the
// corrected one, its saturated pixels counted as read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ReadSeam.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kPixels = 1504 * 2;
// Bytes a cut file keeps: 1000 whole pixels of its 3008.
constexpr off_t kCutBytes = 2000;

enum class Kind { kGood, kMissing, kCut, kFifo, kFolder, kSaturated };

Kind KindOf(int i) {
    switch (i % 20) {
    case 19:
        return Kind::kSaturated;
    case 3:
        return Kind::kMissing;
    case 7:
        return Kind::kCut;
    case 11:
        return Kind::kFifo;
    case 15:
        return Kind::kFolder;
    default:
        return Kind::kGood;
    }
}

// Neighbouring files differ in level, so a record out of its place shows;
// some lie below the dark and are held at 0 by the correction.
int LevelOf(int i) {
    return KindOf(i) == Kind::kSaturated ? 65535 : 1 + (i * 37) % 60000;
}

// The level of the dark frame of the corrected run.
constexpr int kDark = 100;

std::string NameOf(int i) {
    static const char* const prefixes[] = {"good", "missing", "cut", "fifo", "folder", "saturated"};
    char name[32];
    std::snprintf(name, sizeof name, "%s-%04d.raw", prefixes[static_cast<int>(KindOf(i))], i);
    return name;
}

// A flat image has no threshold window: its only level is the maximum, and
// the peak is looked for below it. With the dark, a record ends with the
// correction's four fields, and a file at 65535 keeps its saturated pixels
// though its levels are 65535 - kDark.
std::string ExpectedRecord(const std::string& path, int i, bool corrected) {
    const std::string empty = ",,,,,,,,,,,,";
    const std::string noCorrection = corrected ? ",,,," : "";
    switch (KindOf(i)) {
    case Kind::kMissing:
        return path + empty + "cannot open: No such file or directory,," + noCorrection + "\n";
    case Kind::kCut:
        return path + empty + "the file ended " + std::to_string(kPixels - kCutBytes / 2) +
               " pixels before its size,," + noCorrection + "\n";
    case Kind::kFifo:
    case Kind::kFolder:
        return path + empty + "not a regular file,," + noCorrection + "\n";
    case Kind::kGood:
    case Kind::kSaturated:
        break;
    }
    const int level = corrected ? std::max(LevelOf(i) - kDark, 0) : LevelOf(i);
    const std::string l = std::to_string(level);
    const std::string all = std::to_string(kPixels);
    const std::string zero = level == 0 ? all : "0";
    const std::string saturated = LevelOf(i) == 65535 ? all : "0";
    std::string record = path + "," + all + ",2,1504," + l + "," + l + "," + l + ",,,," + zero +
                         "," + saturated + ",," + l + ",0";
    if (corrected)
        record += ",1,0," + std::string(LevelOf(i) < kDark ? all : "0") + ",0";
    return record + "\n";
}

// A cut file is truncated on the disk while the reader reads it: its first
// read takes kCutBytes, and the file ends there.
ssize_t CutWhileRead(int fd, void* buffer, size_t count) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return RealRead(fd, buffer, count);
    path[n] = 0;
    const char* slash = std::strrchr(path, '/');
    if (!slash || std::strncmp(slash + 1, "cut-", 4) != 0 || lseek(fd, 0, SEEK_CUR) != 0 ||
        count <= static_cast<size_t>(kCutBytes))
        return RealRead(fd, buffer, count);
    const ssize_t got = RealRead(fd, buffer, kCutBytes);
    if (truncate(path, kCutBytes) != 0)
        return -1;
    return got;
}

struct ChildRun {
    int status = -1;
    long peakKilobytes = 0;
    std::string records;
};

// The program's --stats -j 2 over `paths` in a child process, with
// `options` before them, its records to `output`; the peak resident memory
// is the child's alone.
ChildRun RunChild(const std::vector<std::string>& paths, const std::string& output,
                  const std::vector<std::string>& options = {}) {
    const pid_t child = fork();
    if (child == 0) {
        ReadSeam seam(CutWhileRead);
        std::vector<const char*> argv = {"dental-raw-viewer", "--stats", "-j", "2"};
        for (const std::string& o : options)
            argv.push_back(o.c_str());
        for (const std::string& p : paths)
            argv.push_back(p.c_str());
        std::FILE* out = std::fopen(output.c_str(), "w");
        if (!out)
            _exit(30);
        const int status = CommandLine::Run(
            ParseCommandLine(static_cast<int>(argv.size()), argv.data()), out, stderr);
        _exit(std::fclose(out) == 0 ? status : 31);
    }
    ChildRun run;
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.records = FileContents(output);
    return run;
}

TEST(CommandLineSoak, TwoThousandFilesOfEveryKind) {
    TempDir data;
    TempDir results;
    std::vector<std::string> paths;
    std::set<std::string> made;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = NameOf(i);
        const std::string path = data.file(name);
        paths.push_back(path);
        switch (KindOf(i)) {
        case Kind::kGood:
        case Kind::kSaturated:
            data.writeLevels(name,
                             std::vector<uint16_t>(kPixels, static_cast<uint16_t>(LevelOf(i))));
            break;
        case Kind::kFifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            break;
        case Kind::kFolder:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case Kind::kCut:
            break;
        case Kind::kMissing:
            continue;
        }
        made.insert(name);
    }
    // Whole again before each run, which cuts them.
    auto writeCutFiles = [&] {
        for (int i = 0; i < kFiles; ++i) {
            if (KindOf(i) == Kind::kCut)
                data.writeLevels(NameOf(i),
                                 std::vector<uint16_t>(kPixels, static_cast<uint16_t>(LevelOf(i))));
        }
    };

    writeCutFiles();
    const ChildRun few = RunChild(std::vector<std::string>(paths.begin(), paths.begin() + 200),
                                  results.file("few.csv"));
    writeCutFiles();
    const ChildRun all = RunChild(paths, results.file("all.csv"));
    TempDir references;
    const std::string dark =
        references.writeLevels("dark.raw", std::vector<uint16_t>(kPixels, kDark));
    writeCutFiles();
    const ChildRun corrected = RunChild(paths, results.file("corrected.csv"), {"--dark", dark});
    std::printf("peak RSS: %ld kB for 200 files, %ld kB for %d files\n", few.peakKilobytes,
                all.peakKilobytes, kFiles);
    ASSERT_EQ(all.status, 1);
    ASSERT_EQ(few.status, 1);
    ASSERT_EQ(corrected.status, 1);

    for (const ChildRun* run : {&all, &corrected}) {
        const bool withDark = run == &corrected;
        SCOPED_TRACE(withDark ? "with the dark" : "as read");
        std::vector<std::string> lines;
        for (size_t start = 0; start < run->records.size();) {
            const size_t end = run->records.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "a record without its line end";
            lines.push_back(run->records.substr(start, end + 1 - start));
            start = end + 1;
        }
        ASSERT_EQ(lines.size(), static_cast<size_t>(kFiles) + 1)
            << "the header and one record a file";
        EXPECT_EQ(lines[0].rfind("path,pixels,", 0), 0u);
        int wrong = 0;
        for (int i = 0; i < kFiles && wrong < 5; ++i) {
            const std::string want = ExpectedRecord(paths[i], i, withDark);
            if (lines[i + 1] != want) {
                ++wrong;
                ADD_FAILURE() << "record " << i << "\n  got  " << lines[i + 1] << "  want " << want;
            }
        }
    }
    // Each worker holds one image at a time; the names are all that grows.
#ifdef __SANITIZE_ADDRESS__
    std::printf("not comparing the peaks: AddressSanitizer keeps freed blocks (its quarantine),\n"
                "so its memory grows with the allocations made, not with what is held\n");
#else
    EXPECT_LT(all.peakKilobytes, few.peakKilobytes + 8 * 1024);
#endif

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(data.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, made) << "nothing more, nothing less in the files' folder";
    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(results.path()))
        outputs.insert(entry.path().filename().string());
    EXPECT_EQ(outputs, (std::set<std::string>{"few.csv", "all.csv", "corrected.csv"}));
    for (int i = 0; i < kFiles; ++i) {
        if (KindOf(i) == Kind::kCut) {
            EXPECT_EQ(fs::file_size(paths[i]), static_cast<uintmax_t>(kCutBytes)) << paths[i];
        }
    }
}

} // namespace
