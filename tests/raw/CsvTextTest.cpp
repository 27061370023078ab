/*
 * Checks CsvText quoting. A field is quoted only if it holds a comma, a quote, a line feed or a
 * carriage return, and inner quotes are doubled. Row joins fields with commas and ends with a
 * newline.
 */
#include "CsvText.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CsvText, QuotesOnlyWhatNeedsIt) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain.raw", "plain.raw"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"zähne ü.raw", "zähne ü.raw"},
        {" spaced ", " spaced "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvText::Field(c.text), c.field) << c.text;
    EXPECT_EQ(CsvText::Row({"a", "b,c", ""}), "a,\"b,c\",\n");
}

} // namespace
