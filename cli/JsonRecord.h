#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One record of JSON Lines as the commands write them: an object of names
// and values (numbers, text, null, true, false, arrays of those), read back
// so that records made elsewhere can be combined.
class JsonRecord {
public:
    struct Value {
        enum Kind { kNull, kNumber, kText, kBool, kArray } kind = kNull;
        std::string text;         // a number as written, or the text decoded to UTF-8
        std::vector<Value> items; // kArray
    };

    // Reads one line. False, with `reason` set and `out` untouched, when it
    // is not one JSON object (nested objects are not records either).
    static bool Parse(const std::string& line, JsonRecord& out, std::string& reason);

    // The value named `name`, null when there is none (the first of two).
    const Value* Find(const std::string& name) const;
    // A number's value; absent for another kind, null or none.
    std::optional<double> Number(const std::string& name) const;
    // A text's value; "" for another kind or none.
    std::string Text(const std::string& name) const;
    // The file named by `key` ("path", "path_a"): the bytes of its
    // "path_bytes" ("path_a_bytes"; [255, 46] gives "\xff.") when the
    // record has them, else `key`'s text.
    std::string PathOf(const std::string& key) const;

    const std::vector<std::pair<std::string, Value>>& Fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, Value>> fields_;
};
