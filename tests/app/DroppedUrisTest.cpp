/*
 * Parameterised tests for LocalPathFromUri and FirstDroppedPath. Each table row gives an input,
 * whether it should count as a local file, and the decoded result. The outputs start out as
 * sentinel strings, so each case checks both what is written and that a refusal leaves the path
 * unwritten.
 */
#include "DroppedUris.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The name also becomes the test-name suffix, so each must be unique. path is checked only when
// local is true.
struct UriCase {
    const char* name;
    std::string uri;
    bool local;
    std::string path;
};

// Printing just the name makes failure messages show the case name rather than a dump of the
// struct.
std::ostream& operator<<(std::ostream& os, const UriCase& c) {
    return os << c.name;
}

class LocalPath : public ::testing::TestWithParam<UriCase> {};

TEST_P(LocalPath, DecodesLocalFilesAndRefusesTheRest) {
    const UriCase& c = GetParam();
    // The sentinel proves that a refused URI does not write the output.
    std::string path = "untouched";
    EXPECT_EQ(c.local, LocalPathFromUri(c.uri, path));
    EXPECT_EQ(c.local ? c.path : "untouched", path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPath,
    ::testing::Values(UriCase{"plain", "file:///home/ana/scan.raw", true, "/home/ana/scan.raw"},
                      UriCase{"space", "file:///home/ana/my%20scans/a%20b.raw", true,
                              "/home/ana/my scans/a b.raw"},
                      UriCase{"utf8", "file:///tmp/b%C3%A4r.raw", true, "/tmp/b\xC3\xA4r.raw"},
                      UriCase{"lowerHex", "file:///tmp/b%c3%a4r.raw", true, "/tmp/b\xC3\xA4r.raw"},
                      UriCase{"localhost", "file://localhost/tmp/a.raw", true, "/tmp/a.raw"},
                      UriCase{"upperScheme", "FILE://LocalHost/tmp/a.raw", true, "/tmp/a.raw"},
                      UriCase{"oneSlash", "file:/tmp/a.raw", true, "/tmp/a.raw"},
                      UriCase{"escapedPercent", "file:///tmp/100%25.raw", true, "/tmp/100%.raw"},
                      UriCase{"barePath", "/tmp/a b.raw", true, "/tmp/a b.raw"},
                      UriCase{"http", "http://example.org/a.raw", false, ""},
                      UriCase{"otherHost", "file://scanner/tmp/a.raw", false, ""},
                      UriCase{"hostPrefix", "file://localhostx/tmp/a.raw", false, ""},
                      UriCase{"noPath", "file://localhost", false, ""},
                      UriCase{"relative", "a.raw", false, ""},
                      UriCase{"shortEscape", "file:///tmp/a%2", false, ""},
                      UriCase{"badEscape", "file:///tmp/a%zz.raw", false, ""},
                      UriCase{"nulEscape", "file:///tmp/a%00.raw", false, ""},
                      UriCase{"rawNul", std::string("file:///tmp/a\0.raw", 18), false, ""},
                      UriCase{"query", "file:///tmp/a.raw?x=1", false, ""},
                      UriCase{"empty", "", false, ""}),
    [](const ::testing::TestParamInfo<UriCase>& info) { return std::string(info.param.name); });

// first is the raw first entry the list yields, expected even when that entry is refused. path is
// checked only when local is true.
struct ListCase {
    const char* name;
    std::string list;
    bool local;
    std::string first;
    std::string path;
};

std::ostream& operator<<(std::ostream& os, const ListCase& c) {
    return os << c.name;
}

class DroppedList : public ::testing::TestWithParam<ListCase> {};

TEST_P(DroppedList, TakesTheFirstEntry) {
    const ListCase& c = GetParam();
    // The stale preset shows that first is overwritten. The "nothing" and "empty" cases expect it
    // cleared to "".
    std::string first = "stale";
    std::string path = "untouched";
    EXPECT_EQ(c.local, FirstDroppedPath(c.list, first, path));
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.local ? c.path : "untouched", path);
}

// Blank and # lines are skipped, and both CRLF and LF endings work. Only the first entry counts,
// so a remote first entry fails even when a local one follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedList,
    ::testing::Values(
        ListCase{"one", "file:///tmp/a.raw\r\n", true, "file:///tmp/a.raw", "/tmp/a.raw"},
        ListCase{"noNewline", "file:///tmp/a.raw", true, "file:///tmp/a.raw", "/tmp/a.raw"},
        ListCase{"two", "file:///tmp/a%20b.raw\r\nfile:///tmp/c.raw\r\n", true,
                 "file:///tmp/a%20b.raw", "/tmp/a b.raw"},
        ListCase{"lfOnly", "file:///tmp/a.raw\nfile:///tmp/c.raw\n", true, "file:///tmp/a.raw",
                 "/tmp/a.raw"},
        ListCase{"commentFirst", "# from the file manager\r\n\r\nfile:///tmp/c.raw\r\n", true,
                 "file:///tmp/c.raw", "/tmp/c.raw"},
        ListCase{"remoteFirst", "http://example.org/a.raw\r\nfile:///tmp/c.raw\r\n", false,
                 "http://example.org/a.raw", ""},
        ListCase{"nothing", "\r\n# only a comment\r\n", false, "", ""},
        ListCase{"empty", "", false, "", ""}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

} // namespace
