#include "Paths.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* csvBeside;
};

// The folder fallback and the names offered beside an image, one table.
TEST(Paths, FolderNameAndTheNamesBeside) {
    const PathCase cases[] = {
        {"/data/jaw.raw", "/data", "jaw.raw", "jaw-counts.csv"},
        {"jaw.raw", "", "jaw.raw", "jaw-counts.csv"},
        {"/jaw.raw", "", "jaw.raw", "jaw-counts.csv"},
        {"/data/.raw", "/data", ".raw", ".raw-counts.csv"},
        {"/data/v1.2/scan", "/data/v1.2", "scan", "scan-counts.csv"},
        {"", "", "", "image-counts.csv"},
#ifdef _WIN32
        // Explorer's drops and file:/// URIs name the same folder.
        {"C:\\scans\\a.raw", "C:\\scans", "a.raw", "a-counts.csv"},
        {"C:/scans/a.raw", "C:/scans", "a.raw", "a-counts.csv"},
#else
        {"/scans/back\\slash.raw", "/scans", "back\\slash.raw", "back\\slash-counts.csv"},
#endif
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.folder, FolderOf(c.path)) << c.path;
        EXPECT_EQ(c.name, NameOf(c.path)) << c.path;
        EXPECT_EQ(c.csvBeside, NameBeside(c.path, "-counts.csv")) << c.path;
    }
    EXPECT_EQ("/data", ChooserFolder("/data/jaw.raw", "/start"));
    EXPECT_EQ("/start", ChooserFolder("jaw.raw", "/start"));
    EXPECT_EQ("/start", ChooserFolder("", "/start"));
}

// Each byte that starts no valid UTF-8 sequence becomes U+FFFD; valid
// sequences, up to four bytes, stay as they are.
TEST(Paths, ShownNameReplacesWhatIsNotUtf8) {
    const std::string kReplacement = "\xEF\xBF\xBD";
    const struct {
        std::string name, shown;
    } cases[] = {
        {"plain.raw", "plain.raw"},
        {"z\xC3\xA4hne.raw", "z\xC3\xA4hne.raw"},
        {"\xF0\x9F\x98\x80.raw", "\xF0\x9F\x98\x80.raw"},
        {"\xFF.raw", kReplacement + ".raw"},
        {"a\xC3", "a" + kReplacement},
        {"\xC0\xAF", kReplacement + kReplacement},                    // overlong '/'
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement}, // a surrogate
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, ShownName(c.name)) << c.name;
}

} // namespace
