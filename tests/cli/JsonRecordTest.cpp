/*
 * Tests JsonRecord::Parse on one-line JSON objects of flat fields, and the Text, Number, Find,
 * PathOf and Fields readers on the record it fills. Lines that are not such an object are refused
 * with a reason, and the record keeps its earlier fields.
 */
#include "JsonRecord.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(JsonRecord, ReadsWhatTheRecordsHold) {
    JsonRecord r;
    std::string reason;
    ASSERT_TRUE(JsonRecord::Parse(
        "{\"path\": \"a\\\"b\\\\c\\u00e4\\ud83d\\ude00\\n\", \"n\": -1.5e3, \"x\": null, "
        "\"ok\": true, \"path_bytes\": [255, 46], \"e\": []}",
        r, reason))
        << reason;
    EXPECT_EQ(r.Text("path"), "a\"b\\c\xc3\xa4\xf0\x9f\x98\x80\n");
    EXPECT_EQ(r.Number("n"), -1500.0);
    // Number gives nothing for a null field and for a string field.
    EXPECT_FALSE(r.Number("x"));
    EXPECT_FALSE(r.Number("path"));
    ASSERT_TRUE(r.Find("ok"));
    EXPECT_EQ(r.Find("ok")->text, "true");
    // PathOf("path") returns the bytes of path_bytes rather than the text of path, so 255 and 46
    // become "\xff.".
    EXPECT_EQ(r.PathOf("path"), "\xff.");
    EXPECT_EQ(r.Fields().size(), 6u);
    EXPECT_EQ(r.Find("e")->items.size(), 0u);
    // Parsing into the same record again replaces its fields; whitespace around the braces is
    // allowed.
    ASSERT_TRUE(JsonRecord::Parse("  {}  ", r, reason));
    EXPECT_TRUE(r.Fields().empty());
}

TEST(JsonRecord, RefusesWhatIsNoRecord) {
    const char* lines[] = {
        "",
        "[1]",
        "{\"a\": 1",
        "{\"a\" 1}",
        "{\"a\": {\"b\": 1}}",
        "{\"a\": 1} x",
        "{\"a\": \"open}",
        "{\"a\": 1e}",
        "{\"a\": \"\\q\"}",
        "{\"a\": tru}",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        JsonRecord r;
        std::string ignored;
        ASSERT_TRUE(JsonRecord::Parse("{\"kept\": 1}", r, ignored));
        std::string reason;
        EXPECT_FALSE(JsonRecord::Parse(line, r, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(r.Number("kept"), 1.0);
    }
}

} // namespace
