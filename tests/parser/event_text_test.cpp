// The UTF-8 form of XML PARSE event texts (the parser library's transcoder
// form) and the plain-UTF-8 check of the document fast path: sizes equal
// the bytes written, the NUL padding, and the byte shapes each accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "parser/encoding.h"

namespace {

struct EventTextCase {
    const char *label;
    std::vector<XMLCh> units;
    std::string bytes;
};

// A high unit is combined with whatever unit follows it, without checking that it is a low one:
// D800 and 0061 give 10000 + 0061 - DC00 = 2461 (hex), written E2 91 A1. DBFF and FFFF give 111FFF
// by the same sum, past 10FFFF, hence the space.
const EventTextCase kEventTexts[] = {
    {"empty", {}, ""},
    {"ascii, odd length", {'a', 'b', 'c'}, "abc"},
    {"two-byte", {0xE9}, "\xC3\xA9"},
    {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
    {"high at the end is dropped", {'a', 0xD800}, "a"},
    {"high takes any partner", {0xD800, 'a'}, "\xE2\x91\xA1"},
    {"past U+10FFFF is a space", {0xDBFF, 0xFFFF}, " "},
    {"lone low as a BMP unit", {0xDC00, 'z'}, "\xED\xB0\x80z"},
};

TEST(EventText, LengthWriteAndPadding) {
    for (const EventTextCase &c : kEventTexts) {
        SCOPED_TRACE(c.label);
        const uint32_t count = static_cast<uint32_t>(c.units.size());
        size_t length = xd_utf8_length(c.units.data(), count);
        EXPECT_EQ(length, c.bytes.size());
        // Three spare bytes hold the longest padding, and the '#' fill shows that the NULs were
        // written by the call.
        std::string out(length + 3, '#');
        size_t written = xd_utf8_write(c.units.data(), count, &out[0]);
        EXPECT_EQ(written, length);
        // Two NULs follow an even length and three an odd one, so the total is always even: 3
        // bytes take 3 NULs, 0 bytes take 2.
        const size_t pad = 2 + (written & 1);
        EXPECT_EQ(out.substr(0, written), c.bytes);
        EXPECT_EQ(out.substr(written, pad), std::string(pad, '\0'));
        // A start value no case has as its length, so a count left unset fails the comparison.
        size_t n = 99;
        char *whole = xd_utf16_to_utf8(c.units.data(), count, &n);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(std::string(whole, n), c.bytes);
        std::free(whole);
    }
}

struct PlainCase {
    const char *label;
    // Held as a std::string because two cases contain a NUL, which needs an explicit length.
    std::string bytes;
    bool plain;
};

const PlainCase kPlain[] = {
    {"ascii", "<a>text</a>", true},
    {"every length of sequence", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
    {"nul byte", std::string("ab\0cdefghij", 11), false},
    {"nul in an ascii word", std::string("abcdefg\0", 8), false},
    {"overlong", "\xC0\xAF", false},
    {"surrogate", "\xED\xA0\x80", false},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false},
    {"truncated", "abc\xE2\x82", false},
    {"stray continuation", "abcdefgh\x80", false},
};

TEST(EventText, PlainUtf8) {
    for (const PlainCase &c : kPlain) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(xd_plain_utf8(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                c.bytes.size()),
                  c.plain);
    }
}

} // namespace
