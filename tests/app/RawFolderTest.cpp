#include "RawFolder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Mixed-case names and extensions, files that are not RAW, a folder and a
// link named like RAW files: only the four RAW files and the link to one
// count, in name order without case.
class RawFolder : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        for (const char* name :
             {"b.RAW", "a.raw", "C.Raw", "d.raw", "notes.txt", "e.raw.bak", ".raw"})
            dir.write(name, {0, 0});
        fs::create_directory(dir.file("f.raw"));
        fs::create_symlink(dir.file("a.raw"), dir.file("g.raw"));
        fs::create_symlink(dir.file("missing"), dir.file("h.raw"));
    }
    std::string in(const std::string& name) const { return dir.file(name); }
};

TEST_F(RawFolder, ListsRawFilesInNameOrderWithoutCase) {
    const std::vector<std::string> expected = {"a.raw", "b.RAW", "C.Raw", "d.raw", "g.raw"};
    EXPECT_EQ(expected, RawFileNames(dir.path()));
    EXPECT_TRUE(RawFileNames(dir.file("no-such-folder")).empty());
}

TEST_F(RawFolder, NamesDifferingOnlyInCaseKeepAFixedOrder) {
    dir.write("A.raw", {0, 0});
    const std::vector<std::string> names = RawFileNames(dir.path());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ("A.raw", names[0]);
    EXPECT_EQ("a.raw", names[1]);
}

// Bytes from 0x80 on come after every ASCII letter, as code points do, on
// platforms whose char is signed as well; a name that is not UTF-8 ("\xff")
// has its place and PageUp steps past it.
TEST_F(RawFolder, BytesAboveAsciiSortAfterItByCodePoint) {
    dir.write("\xc3\xa4.raw", {0, 0}); // 'ä', U+00E4
    dir.write("\xff.raw", {0, 0});
    const std::vector<std::string> expected = {"a.raw", "b.RAW",        "C.Raw",   "d.raw",
                                               "g.raw", "\xc3\xa4.raw", "\xff.raw"};
    EXPECT_EQ(expected, RawFileNames(dir.path()));
    std::string next;
    ASSERT_TRUE(NeighbourRawFile(in("\xff.raw"), -1, next));
    EXPECT_EQ(in("\xc3\xa4.raw"), next);
    ASSERT_TRUE(NeighbourRawFile(in("\xc3\xa4.raw"), -1, next));
    EXPECT_EQ(in("g.raw"), next);
}

TEST_F(RawFolder, StepsThroughTheFolderAndStaysPutAtTheEnds) {
    struct Step {
        const char* from;
        int step;
        bool found;
        const char* to;
    };
    const Step steps[] = {
        {"a.raw", 1, true, "b.RAW"},
        {"b.RAW", 1, true, "C.Raw"},
        {"C.Raw", -1, true, "b.RAW"},
        {"a.raw", -1, false, ""},
        {"g.raw", 1, false, ""},
        {"d.raw", 1, true, "g.raw"},
        {"a.raw", 2, true, "C.Raw"},
        {"a.raw", 0, false, ""},
        // A file that is gone, or is no RAW file, keeps its place in the order.
        {"bb.raw", 1, true, "C.Raw"},
        {"bb.raw", -1, true, "b.RAW"},
        {"notes.txt", -1, true, "g.raw"},
        {"0.raw", 1, true, "a.raw"},
        {"0.raw", -1, false, ""},
    };
    for (const Step& s : steps) {
        std::string next = "untouched";
        EXPECT_EQ(s.found, NeighbourRawFile(in(s.from), s.step, next)) << s.from << " " << s.step;
        EXPECT_EQ(s.found ? in(s.to) : "untouched", next) << s.from << " " << s.step;
    }
}

TEST_F(RawFolder, ARelativeNameStaysRelative) {
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::string next;
    const bool found = NeighbourRawFile("a.raw", 1, next);
    fs::current_path(before);
    EXPECT_TRUE(found);
    EXPECT_EQ("b.RAW", next);
}

} // namespace
