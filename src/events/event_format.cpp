// Formatting of delivered events for listings.
#include <cstdio>
#include <cstring>

#include "events/event_format.h"

namespace {

void put_hex(std::string &out, const char *prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
    out += buf;
}

// Appends one code point as UTF-8, control characters escaped.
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
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s (n bytes left), 0 when invalid.
size_t utf8_sequence(const unsigned char *s, size_t n, uint32_t *cp) {
    unsigned char c = s[0];
    size_t len;
    uint32_t v, min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (s[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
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
        } else {
            out.append(reinterpret_cast<const char *>(s + i), len);
            i += len;
        }
    }
}

void put_utf16le(std::string &out, const unsigned char *s, size_t n) {
    size_t units = n / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = s[2 * i] | (s[2 * i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            uint32_t lo = s[2 * i + 2] | (s[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                put_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            put_hex(out, "\\u", u, 4);
        else
            put_code_point(out, u);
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
