// Formatting of delivered events for listings.
#include <cstdio>
#include <cstring>

#include "events/event_format.h"

#include "platform/utf.h"

namespace {

void put_hex(std::string &out, const char *prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
    out += buf;
}

// The C1 controls (U+0080 to U+009F): a terminal may act on them as on
// escape sequences, and NEL ends a line.
bool c1_control(uint32_t cp) { return cp >= 0x80 && cp <= 0x9F; }

// Appends one code point as UTF-8, control characters escaped (C1 ones as
// \uXXXX, apart from the \xXX of a byte that is no UTF-8).
void put_code_point(std::string &out, uint32_t cp) {
    switch (cp) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
        put_hex(out, "\\x", cp, 2);
    } else if (c1_control(cp)) {
        put_hex(out, "\\u", cp, 4);
    } else {
        xd_utf::utf8_append(out, cp);
    }
}

// Length of the valid UTF-8 sequence at s (n bytes left), 0 when invalid.
size_t utf8_sequence(const unsigned char *s, size_t n, uint32_t *cp) {
    return xd_utf::utf8_decode(s, n, cp);
}

void put_bytes(std::string &out, const unsigned char *s, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            put_code_point(out, s[i]);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t len = utf8_sequence(s + i, n - i, &cp);
        if (len == 0) {
            put_hex(out, "\\x", s[i], 2);
            ++i;
        } else if (c1_control(cp)) {
            put_code_point(out, cp);
            i += len;
        } else {
            out.append(reinterpret_cast<const char *>(s + i), len);
            i += len;
        }
    }
}

void put_utf16le(std::string &out, const unsigned char *s, size_t n) {
    const xd_utf::UnitsLE units{s};
    const size_t count = n / 2;
    for (size_t i = 0; i < count;) {
        uint32_t cp = 0;
        size_t used = xd_utf::decode_utf16(units, i, count, &cp);
        if (cp == xd_utf::kLone)
            put_hex(out, "\\u", units.at(i), 4);
        else
            put_code_point(out, cp);
        i += used;
    }
    if (n % 2 != 0)
        put_hex(out, "\\x", s[n - 1], 2);
}

} // namespace

std::string xd_format_event(const char name[30], const unsigned char code[4], const char *text,
                            int32_t text_length, bool national_text) {
    size_t name_len = 30;
    while (name_len > 0 && (name[name_len - 1] == ' ' || name[name_len - 1] == '\0'))
        --name_len;
    std::string out(name, name_len);
    int32_t value = static_cast<int32_t>((static_cast<uint32_t>(code[0]) << 24) |
                                         (static_cast<uint32_t>(code[1]) << 16) |
                                         (static_cast<uint32_t>(code[2]) << 8) | code[3]);
    out += ' ';
    out += std::to_string(value);
    out += " <<";
    bool utf16 = national_text || (name_len >= 26 && std::memcmp(name, "CONTENT-NATIONAL-CHARACTER", 26) == 0) ||
                 (name_len >= 28 && std::memcmp(name, "ATTRIBUTE-NATIONAL-CHARACTER", 28) == 0);
    if (text != nullptr && text_length > 0) {
        const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
        if (utf16)
            put_utf16le(out, s, static_cast<size_t>(text_length));
        else
            put_bytes(out, s, static_cast<size_t>(text_length));
    }
    out += ">>";
    return out;
}
