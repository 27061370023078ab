#pragma once

#include <string>
#include <vector>

// Comma-separated text as RFC 4180 quotes it. Rows end in a bare line feed,
// as Unix tools expect; CSV readers take either ending.
namespace CsvText {

// `text` as one field: as it is, or in double quotes with every quote
// doubled when it holds the separator, a quote, a CR or a LF
// (a"b,c gives "a""b,c"). Tab-separated text quotes the same way with '\t'.
std::string Field(const std::string& text, char separator = ',');
// The fields joined by commas, quoted where needed, ending in "\n".
std::string Row(const std::vector<std::string>& fields);

} // namespace CsvText
