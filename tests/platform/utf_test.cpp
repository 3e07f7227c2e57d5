// The text codec: UTF-8 decoding (valid, overlong, invalid and truncated
// sequences), the lone-surrogate rule of the strict UTF-16 decoder, the
// parser variant, and sizes equal to the bytes written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.h"

namespace {

using Units = std::vector<uint16_t>;

// Runs the codec in both directions from two tables. Each UTF-8 row is decoded, encoded again,
// validated alone and behind ASCII, and later taken to little-endian UTF-16 and back if it is
// valid. Each UTF-16 row goes through the strict decoder, with lone surrogates replaced and then
// refused, and through the parser variant. The helpers strict and parser call the sizing and the
// writing function separately, so that the tests can compare the two results.
const unsigned char *bytes_of(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

struct Utf8Case {
    const char *label;
    std::string bytes;
    size_t len;  // 0: not a well-formed sequence
    uint32_t cp; // when len > 0
};

// Good rows sit on both sides of each change in length, such as U+07FF as the last two-byte and
// U+0800 as the first three-byte value. Overlong rows lie just below the same limits. The NUL row
// is built with a count because a literal would give an empty string.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "A", 1, 'A'},
    {"nul", std::string(1, '\0'), 1, 0},
    {"two-byte first", "\xC2\x80", 2, 0x80},
    {"two-byte last", "\xDF\xBF", 2, 0x7FF},
    {"three-byte first", "\xE0\xA0\x80", 3, 0x800},
    {"before surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"after surrogates", "\xEE\x80\x80", 3, 0xE000},
    {"three-byte last", "\xEF\xBF\xBF", 3, 0xFFFF},
    {"four-byte first", "\xF0\x90\x80\x80", 4, 0x10000},
    {"four-byte last", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"a good sequence, then a stray byte", "\xC3\xA9\x80", 2, 0xE9},
    {"stray continuation", "\x80", 0, 0},
    {"overlong C0", "\xC0\x80", 0, 0},
    {"overlong C1", "\xC1\xBF", 0, 0},
    {"overlong three-byte", "\xE0\x9F\xBF", 0, 0},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0},
    {"high surrogate", "\xED\xA0\x80", 0, 0},
    {"low surrogate", "\xED\xBF\xBF", 0, 0},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    {"lead F5", "\xF5\x80\x80\x80", 0, 0},
    {"lead FF", "\xFF", 0, 0},
    {"truncated two-byte", "\xC3", 0, 0},
    {"truncated three-byte", "\xE2\x82", 0, 0},
    {"truncated four-byte", "\xF0\x9F\x98", 0, 0},
    {"bad second byte", "\xE2\x28\xA1", 0, 0},
    {"bad last byte", "\xF0\x9F\x98\x41", 0, 0},
};

TEST(Utf8Decode, Table) {
    for (const Utf8Case &c : kUtf8Cases) {
        SCOPED_TRACE(c.label);
        uint32_t cp = 0xABCD;
        size_t len = xd_utf::utf8_decode(bytes_of(c.bytes), c.bytes.size(), &cp);
        EXPECT_EQ(len, c.len);
        if (c.len > 0) {
            EXPECT_EQ(cp, c.cp);
            // Encoding gives the bytes back, utf8_size of them.
            unsigned char out[4];
            // The size is asserted before encoding because out holds only 4 bytes, the longest
            // form.
            ASSERT_EQ(xd_utf::utf8_size(cp), c.len);
            ASSERT_EQ(xd_utf::utf8_encode(cp, out), c.len);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(out), c.len), c.bytes.substr(0, c.len));
        }
        // A text is valid when it is exactly one good sequence.
        EXPECT_EQ(xd_utf::utf8_valid(bytes_of(c.bytes), c.bytes.size()),
                  c.len == c.bytes.size());
        // Behind a run of ASCII (the eight-at-a-time path) the verdict holds.
        std::string longer = "0123456789abcdef" + c.bytes;
        EXPECT_EQ(xd_utf::utf8_valid(bytes_of(longer), longer.size()), c.len == c.bytes.size());
    }
}

struct Utf16Case {
    const char *label;
    Units units;
    std::string replaced; // strict decoder, lone units written as '?'
    bool fails;           // strict decoder, lone units fail
    // A high surrogate at the end is dropped, and a low one on its own is encoded as three bytes,
    // so DC00 gives ED B0 80.
    std::string parser;   // the parser variant
};

// The parser variant joins a high surrogate with whatever unit follows, without checking that it
// is a low one. For D800 and 'a' that is 0x10000 + 0x61 - 0xDC00 = 0x2461, written E2 91 A1. For
// DBFF and FFFF the sum is 0x111FFF, above U+10FFFF, and a space is written instead.
const Utf16Case kUtf16Cases[] = {
    {"empty", {}, "", false, ""},
    {"ascii", {'a', 'b'}, "ab", false, "ab"},
    {"bmp", {0xE9, 0x20AC, 0xFFFF}, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF", false,
     "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
    {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
    {"last pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", false, "\xF4\x8F\xBF\xBF"},
    {"high at the end", {'a', 0xD800}, "a?", true, "a"},
    {"high before ascii", {0xD800, 'a'}, "?a", true, "\xE2\x91\xA1"},
    {"high before nul", {0xD800, 0}, "?" + std::string(1, '\0'), true, "\xE2\x90\x80"},
    {"high before high and low", {0xD800, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80", true,
     "\xEF\xB0\xBD\xED\xB8\x80"},
    {"high pairing past U+10FFFF", {0xDBFF, 0xFFFF}, "?\xEF\xBF\xBF", true, " "},
    {"low alone", {0xDC00}, "?", true, "\xED\xB0\x80"},
    {"low before high", {0xDC00, 0xD800}, "??", true, "\xED\xB0\x80"},
    {"two lows", {0xDFFF, 0xDC00, 'z'}, "??z", true, "\xED\xBF\xBF\xED\xB0\x80z"},
};

std::string strict(const Units &u, uint32_t lone, size_t *length) {
    *length = xd_utf::utf16_utf8_length(u.data(), u.size(), lone);
    // Four bytes per unit is more than enough, since one unit needs at most three and a pair needs
    // four. The extra byte gives the writer room even for empty input.
    std::string out(4 * u.size() + 1, '#');
    size_t n = xd_utf::utf16_utf8_write(u.data(), u.size(), lone, &out[0]);
    out.resize(n);
    return out;
}

std::string parser(const Units &u, size_t *length) {
    *length = xd_utf::utf16_utf8_length_parser(u.data(), u.size());
    std::string out(4 * u.size() + 1, '#');
    size_t n = xd_utf::utf16_utf8_write_parser(u.data(), u.size(), &out[0]);
    out.resize(n);
    return out;
}

// Splits each unit with the low byte first whatever the host's byte order, so 0x20AC becomes AC
// 20.
std::string little_endian(const Units &u) {
    std::string s;
    for (uint16_t x : u) {
        s.push_back(static_cast<char>(x & 0xFF));
        s.push_back(static_cast<char>(x >> 8));
    }
    return s;
}

TEST(Utf16ToUtf8, LoneSurrogateShapes) {
    for (const Utf16Case &c : kUtf16Cases) {
        SCOPED_TRACE(c.label);
        size_t length = 0;
        EXPECT_EQ(strict(c.units, '?', &length), c.replaced);
        EXPECT_EQ(length, c.replaced.size());
        // Only the length matters in this call: SIZE_MAX is the sign that a lone surrogate was
        // refused.
        strict(c.units, xd_utf::kFail, &length);
        EXPECT_EQ(length == SIZE_MAX, c.fails);
        if (!c.fails) {
            EXPECT_EQ(length, c.replaced.size());
        }
        EXPECT_EQ(parser(c.units, &length), c.parser);
        EXPECT_EQ(length, c.parser.size());
        // The little-endian byte form follows the same rule.
        std::string le = little_endian(c.units), out = "x";
        // The output starts with "x" to prove that the converter appends to the string and does
        // not replace it.
        EXPECT_EQ(xd_utf::utf16le_to_utf8(bytes_of(le), le.size(), xd_utf::kFail, out), !c.fails);
        if (!c.fails) {
            EXPECT_EQ(out, "x" + c.replaced);
        }
        out.clear();
        EXPECT_TRUE(xd_utf::utf16le_to_utf8(bytes_of(le), le.size(), '?', out));
        EXPECT_EQ(out, c.replaced);
    }
}

// Every case behind ASCII runs of every length up to 13 units, and between
// two of them: the four-units-at-a-time path meets the case at each
// alignment, and the size still equals the bytes written.
TEST(Utf16ToUtf8, SizesEqualBytesWrittenAtEveryAlignment) {
    for (const Utf16Case &c : kUtf16Cases) {
        // Fourteen run lengths cover each position in a group of four units several times. With a
        // lead of 3, the two halves of a pair fall into different groups.
        for (size_t lead = 0; lead <= 13; ++lead) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << lead << " ASCII units first");
            Units u(lead, 'x');
            u.insert(u.end(), c.units.begin(), c.units.end());
            // The parser variant would take an appended 'y' as the second half of a final high
            // surrogate, and the expected text would no longer hold.
            const bool ends_high = !c.units.empty() && c.units.back() >= 0xD800 &&
                                   c.units.back() <= 0xDBFF;
            if (!ends_high)
                u.insert(u.end(), 5, 'y'); // a text that ends on a high surrogate keeps it last
            const std::string head(lead, 'x'), tail(ends_high ? 0 : 5, 'y');
            size_t length = 0;
            EXPECT_EQ(strict(u, '?', &length), head + c.replaced + tail);
            EXPECT_EQ(length, head.size() + c.replaced.size() + tail.size());
            EXPECT_EQ(parser(u, &length), head + c.parser + tail);
            EXPECT_EQ(length, head.size() + c.parser.size() + tail.size());
        }
    }
}

TEST(Utf16ToUtf8, OddByteCountFails) {
    std::string out;
    // Three bytes are one and a half units. The replacement '?' stands in for lone surrogates
    // only, so this must fail even though one is given.
    EXPECT_FALSE(xd_utf::utf16le_to_utf8(bytes_of("a\0b"), 3, '?', out));
}

TEST(Utf8ToUtf16, RoundTripsAndRefusesMalformedText) {
    for (const Utf8Case &c : kUtf8Cases) {
        SCOPED_TRACE(c.label);
        std::string le = "#";
        bool ok = xd_utf::utf8_to_utf16le(bytes_of(c.bytes), c.bytes.size(), le);
        EXPECT_EQ(ok, c.len == c.bytes.size());
        if (!ok)
            continue;
        std::string back;
        // The offset skips the "#" that was there before the conversion. Refusing lone surrogates
        // is right here, because valid UTF-8 cannot contain any.
        ASSERT_TRUE(xd_utf::utf16le_to_utf8(bytes_of(le) + 1, le.size() - 1, xd_utf::kFail, back));
        EXPECT_EQ(back, c.bytes);
        uint16_t units[2];
        // Each accepted row is a single code point, so the converted bytes must be one unit up to
        // U+FFFF and two above it.
        EXPECT_EQ(xd_utf::utf16_encode(c.cp, units), (le.size() - 1) / 2);
    }
}

} // namespace
