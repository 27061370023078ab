/*
 * Quotes fields and joins them into rows; Row runs each field through Field with the comma
 * separator.
 */
#include "CsvText.h"

namespace CsvText {

std::string Field(const std::string& text, char separator) {
    // The '\0' ends the set for find_first_of, so a NUL in text never forces quoting.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string Row(const std::vector<std::string>& fields) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += Field(fields[i]);
    }
    row += '\n';
    return row;
}

} // namespace CsvText
