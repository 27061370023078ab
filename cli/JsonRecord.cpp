/*
 * Parses one line of JSON Lines with a small recursive parser. Reader holds the line and a byte
 * offset `at`, and each of its methods consumes from that offset. Only the first failure's message
 * is kept in `reason`, together with its 1-based byte position, and every step returns false once
 * something fails. JsonRecord::Parse reads a flat object whose values Reader::Parse reads: text,
 * numbers, null, true, false and arrays, which may nest, but never objects. Fields keep their
 * order and any duplicates, and the lookups afterwards return the first field with a given name.
 */
#include "JsonRecord.h"

#include <cstdlib>
#include <cstring>

namespace {

// A parser over one line; `at` moves past what it reads.
struct Reader {
    const std::string& s;
    size_t at = 0;
    std::string reason;

    void Space() {
        // The '\0' test is needed because strchr also matches the terminator of its set, which
        // would let a NUL byte pass as space. The same applies to the number scan further down.
        while (at < s.size() && std::strchr(" \t\r\n", s[at]) && s[at] != '\0')
            ++at;
    }
    bool Fail(const char* why) {
        // Later failures do not overwrite the first. Returning false lets callers write `Take(x)
        // || Fail(...)`, which yields for example "'{' expected at byte 1".
        if (reason.empty())
            reason = std::string(why) + " at byte " + std::to_string(at + 1);
        return false;
    }
    bool Take(char c) {
        // Every expected token may be preceded by whitespace.
        Space();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    static void Utf8(unsigned long code, std::string& out) {
        // Standard UTF-8 lengths of one to four bytes. For example U+00E9 gives 0xC3 0xA9: 0xE9 >>
        // 6 is 3 and 0xE9 & 0x3F is 0x29.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(unsigned long& code) {
        if (at + 4 > s.size())
            return Fail("a short \\u escape");
        const std::string digits = s.substr(at, 4);
        char* end = nullptr;
        code = std::strtoul(digits.c_str(), &end, 16);
        // strtoul must stop exactly after the fourth character, so text such as "12G4" fails.
        // "00e9" gives 0xE9.
        if (end != digits.c_str() + 4)
            return Fail("a bad \\u escape");
        at += 4;
        return true;
    }

    // A string's text, its escapes decoded; a surrogate pair gives one
    // character (\ud83d\ude00 is U+1F600), a lone surrogate U+FFFD.
    bool String(std::string& out) {
        if (!Take('"'))
            return Fail("a string expected");
        while (at < s.size()) {
            const char c = s[at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the line's last byte ends the loop and is reported as an unterminated
            // string.
            if (at >= s.size())
                break;
            const char e = s[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned long code = 0;
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00 && at + 6 <= s.size() && s[at] == '\\' &&
                    s[at + 1] == 'u') {
                    at += 2;
                    unsigned long low = 0;
                    if (!Hex4(low))
                        return false;
                    // When the second escape is not a low surrogate, it has already been consumed,
                    // and the pair becomes a single U+FFFD.
                    if (low >= 0xDC00 && low < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        code = 0xFFFD;
                } else if (code >= 0xD800 && code < 0xE000) {
                    // A surrogate with no partner, high or low, becomes U+FFFD.
                    code = 0xFFFD;
                }
                Utf8(code, out);
                break;
            }
            default:
                return Fail("an unknown escape");
            }
        }
        return Fail("an unterminated string");
    }

    bool Literal(const char* word) {
        const size_t n = std::strlen(word);
        // compare checks only as many characters as remain, so a line ending partway through a
        // word simply fails to match.
        if (s.compare(at, n, word) != 0)
            return false;
        at += n;
        return true;
    }

    bool Parse(JsonRecord::Value& v) {
        Space();
        if (at >= s.size())
            return Fail("a value expected");
        const char c = s[at];
        if (c == '"') {
            v.kind = JsonRecord::Value::kText;
            return String(v.text);
        }
        if (c == '[') {
            ++at;
            v.kind = JsonRecord::Value::kArray;
            // "[]" is an empty array. Otherwise items are separated by commas, and a missing ']'
            // fails.
            if (Take(']'))
                return true;
            do {
                JsonRecord::Value item;
                if (!Parse(item))
                    return false;
                v.items.push_back(std::move(item));
            } while (Take(','));
            return Take(']') || Fail("']' expected");
        }
        if (c == '{')
            return Fail("a nested object");
        if (Literal("null")) {
            v.kind = JsonRecord::Value::kNull;
            return true;
        }
        if (Literal("true") || Literal("false")) {
            v.kind = JsonRecord::Value::kBool;
            // The consumed word is told apart by its last two characters, because "true" ends in
            // "ue" and "false" does not.
            v.text = s[at - 1] == 'e' && s[at - 2] == 'u' ? "true" : "false";
            return true;
        }
        const size_t start = at;
        // Collects a run of characters that can appear in a number, then requires strtod to
        // consume all of it. "1.5e3" passes, while "1-2" is reported as malformed. The text is
        // kept exactly as written.
        while (at < s.size() && std::strchr("+-.0123456789eE", s[at]) && s[at] != '\0')
            ++at;
        if (at == start)
            return Fail("a value expected");
        v.kind = JsonRecord::Value::kNumber;
        v.text = s.substr(start, at - start);
        char* end = nullptr;
        std::strtod(v.text.c_str(), &end);
        return end == v.text.c_str() + v.text.size() || Fail("a malformed number");
    }
};

} // namespace

bool JsonRecord::Parse(const std::string& line, JsonRecord& out, std::string& reason) {
    // The record is built separately and moved into `out` only after the whole line has parsed.
    Reader r{line, 0, std::string()};
    JsonRecord record;
    bool good = r.Take('{') || r.Fail("'{' expected");
    // An immediate '}' accepts the empty object "{}".
    if (good && !r.Take('}')) {
        do {
            std::string name;
            Value value;
            r.Space();
            good = r.String(name) && (r.Take(':') || r.Fail("':' expected")) && r.Parse(value);
            if (good)
                record.fields_.emplace_back(std::move(name), std::move(value));
        } while (good && r.Take(','));
        good = good && (r.Take('}') || r.Fail("',' or '}' expected"));
    }
    r.Space();
    // Anything other than whitespace after the closing brace fails the whole line.
    if (good && r.at != line.size())
        good = r.Fail("text after the object");
    if (!good) {
        reason = r.reason;
        return false;
    }
    out = std::move(record);
    return true;
}

const JsonRecord::Value* JsonRecord::Find(const std::string& name) const {
    // Linear search, so the first of several fields with the same name wins.
    for (const auto& field : fields_)
        if (field.first == name)
            return &field.second;
    return nullptr;
}

std::optional<double> JsonRecord::Number(const std::string& name) const {
    const Value* v = Find(name);
    if (!v || v->kind != Value::kNumber)
        return std::nullopt;
    // The text passed strtod in Parse, so it converts as written.
    return std::strtod(v->text.c_str(), nullptr);
}

std::string JsonRecord::Text(const std::string& name) const {
    const Value* v = Find(name);
    return v && v->kind == Value::kText ? v->text : std::string();
}

std::string JsonRecord::PathOf(const std::string& key) const {
    const Value* bytes = Find(key + "_bytes");
    if (bytes && bytes->kind == Value::kArray) {
        std::string path;
        for (const Value& b : bytes->items)
            path += static_cast<char>(std::strtol(b.text.c_str(), nullptr, 10));
        return path;
    }
    return Text(key);
}
