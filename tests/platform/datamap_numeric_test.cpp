// Data-map numeric items: zoned (every sign form, ASCII and EBCDIC), packed,
// binary, COMP-5, COMP-X, floating point, national decimal and
// numeric-edited items; number text rules, truncation and invalid text.
#include <gtest/gtest.h>

#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/datamap.h"
#include "platform/runtime.h"

namespace {

// Drives numeric items from tables: each case pairs a hand-built description with text or item
// bytes, and a setting that fixes code set, mode and decimal point. use() must come first, since
// it opens the handle that get() and set() work with; TearDown() ends it. The round-trip cases
// store a text, compare the raw bytes and read them back; the read cases start from given bytes,
// so they also reach forms that storing does not write; the invalid cases check that a refused
// text leaves the item as it was. The builders fill in the category and usage codes that choose
// the format.
xd_dm_item zoned(int32_t len, int32_t is_signed, int32_t sign, int32_t scale = 0) {
    // A separate sign takes a byte of its own: zoned(4, 1, 3) has three digits. With an embedded
    // sign, as in zoned(3, 1, 0), all three bytes hold digits.
    int32_t digits = len - (is_signed && (sign == 3 || sign == 4) ? 1 : 0);
    return xd_dm_item{len, 16, 8, is_signed, sign, digits, scale, nullptr};
}
// The digit count is passed apart from the length because the two can disagree: three bytes have
// room for five digits and a sign, so packed(3, 1, 4) has a spare leading nibble outside the
// value.
xd_dm_item packed(int32_t len, int32_t is_signed, int32_t digits, int32_t scale = 0) {
    return xd_dm_item{len, 16, 5, is_signed, 0, digits, scale, nullptr};
}
// The cases use usage 3 for high byte first, 6 for low byte first and 7 for high byte first
// without a sign. A digits value of 0 sets no picture limit, so the field's own range decides.
xd_dm_item binary(int32_t usage, int32_t len, int32_t is_signed, int32_t digits,
                  int32_t scale = 0) {
    return xd_dm_item{len, 16, usage, is_signed, 0, digits, scale, nullptr};
}
// Length alone tells the formats apart: 4 bytes hold a float, 8 a double, and 6 is refused.
xd_dm_item floating(int32_t len) { return xd_dm_item{len, 16, 0, 1, 0, 0, 0, nullptr}; }
xd_dm_item edited(int32_t len, const char *picture) {
    // The field is a plain char pointer, hence the cast; the pictures are string literals, so they
    // must not be written through it.
    return xd_dm_item{len, 17, 8, 0, 0, 0, 0, const_cast<char *>(picture)};
}
xd_dm_item national_decimal(int32_t len, int32_t is_signed, int32_t sign) {
    return xd_dm_item{len, 16, 9, is_signed, sign, 0, 0, nullptr};
}

// The expected image is the host's own memory layout of the value. The argument's type picks the
// overload, so a four-byte case must pass 0.1f, not 0.1.
std::string bytes_of(double v) { return std::string(reinterpret_cast<const char *>(&v), 8); }
std::string bytes_of(float v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// Program code set and handle settings of a case.
struct Setting {
    int32_t codeset = XD_CODESET_UTF8;
    int32_t mode = XD_DM_MODE_PARSE;
    int32_t decimal = 0;
};
const Setting kAscii{};
const Setting kComma{XD_CODESET_UTF8, XD_DM_MODE_FILE, ','};
const Setting kEbcdic{XD_CODESET_IBM037, XD_DM_MODE_PARSE, 0};
// In this mode the text is in the program's code set as well, so a case writes minus as 0x60 and
// the point as 0x4B; under kEbcdic the text stays UTF-8.
const Setting kEbcdicFile{XD_CODESET_IBM037, XD_DM_MODE_FILE, 0};

class Numeric : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rt_get_codeset(); }
    void TearDown() override {
        if (h_ > 0) DMTerm(h_);
        rt_set_codeset(saved_);
    }
    void use(const Setting &s) {
        rt_set_codeset(s.codeset);
        if (h_ > 0) DMTerm(h_);
        // A decimal comma brings '.' as the separator of thousands, as in ZZ.ZZ9,99; otherwise 0
        // keeps the default.
        h_ = DMInit(s.mode, 0, 0, s.decimal, s.decimal == ',' ? '.' : 0);
        ASSERT_GT(h_, 0);
    }
    int32_t get(const xd_dm_item &item, const std::string &data, std::string &text) {
        // count goes in as 0, which the call does not take for a capacity, so the buffer has to be
        // large enough by itself: a two-byte item gets 33 bytes.
        std::vector<char> buf(static_cast<size_t>(16 * item.length + 1), '#');
        int32_t count = 0;
        int32_t rc = DMGetCblData(h_, &item, data.data(), XD_DM_OPT_TEXT, buf.data(), &count);
        text.clear();
        // The count includes the NUL. An edited item that is all spaces gives count 1 and an empty
        // text.
        if (rc == 0 && count >= 1) text.assign(buf.data(), static_cast<size_t>(count) - 1);
        if (rc == 0) {
            // The '#' fill holds no zero byte, so this shows that the NUL stands exactly where
            // count says and not earlier.
            EXPECT_EQ(strlen(buf.data()) + 1, static_cast<size_t>(count));
        }
        return rc;
    }
    int32_t set(const xd_dm_item &item, std::string &data, const std::string &text) {
        // The conversion fills item.length bytes, so data must have that size on entry.
        return DMSetCblData(h_, &item, &data[0], XD_DM_OPT_TEXT, text.data(),
                            static_cast<int32_t>(text.size()));
    }

    int32_t h_ = 0;
    int32_t saved_ = XD_CODESET_UTF8;
};

// ---- text -> item -> text ------------------------------------------------

struct RoundTrip {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique in its suite.
    const char *name;
    Setting setting;
    xd_dm_item item;
    std::string text;
    std::string bytes; // item bytes after the set
    std::string back;  // text read back
};
// GoogleTest finds this by argument type, so it has to stay in the struct's namespace.
void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.name; }

class NumericRoundTrip : public Numeric, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(NumericRoundTrip, SetThenGet) {
    const RoundTrip &c = GetParam();
    use(c.setting);
    std::string data(static_cast<size_t>(c.item.length), '\x5A');
    ASSERT_EQ(set(c.item, data, c.text), 0);
    EXPECT_EQ(::testing::PrintToString(data), ::testing::PrintToString(c.bytes));
    std::string text;
    ASSERT_EQ(get(c.item, data, text), 0);
    EXPECT_EQ(text, c.back);
}

#define RT(name, setting, item, text, bytes, back) RoundTrip{name, setting, item, text, bytes, back}

// Digits line up on the decimal point: 12345 in three digits keeps 345, and 1.239 at scale 2 keeps
// 00123. Neither cut is an error. In ASCII an embedded minus adds 0x40 to the digit that carries
// it, so -120 ends in 'p' (0x30 to 0x70) and -123 with a leading sign starts with 'q'. In EBCDIC
// the zone of that digit changes: the 2 of -12 is 0xD2, of 12 in a signed item 0xC2, and in an
// unsigned item 0xF2. A zero is stored as positive whatever sign the text had.
INSTANTIATE_TEST_SUITE_P(
    Zoned, NumericRoundTrip,
    ::testing::Values(
        RT("unsigned", kAscii, zoned(3, 0, 0), "42", "042", "42"),
        RT("zero", kAscii, zoned(3, 0, 0), "0", "000", "0"),
        RT("unsigned_drops_sign", kAscii, zoned(3, 0, 0), "-5", "005", "5"),
        RT("integer_cut_left", kAscii, zoned(3, 0, 0), "12345", "345", "345"),
        RT("fraction_cut_right", kAscii, zoned(5, 0, 0, 2), "1.239", "00123", "1.23"),
        RT("scale_padded", kAscii, zoned(5, 0, 0, 2), "1.5", "00150", "1.50"),
        RT("scale_equals_digits", kAscii, zoned(3, 0, 0, 3), ".5", "500", "0.500"),
        RT("scale_equals_digits_cut", kAscii, zoned(3, 0, 0, 3), "7.1256", "125", "0.125"),
        RT("max_digits", kAscii, zoned(18, 1, 0), "-999999999999999999",
           "99999999999999999y", "-999999999999999999"),
        RT("surrounding_space_plus", kAscii, zoned(4, 1, 0, 1), "  +3.5 ", "0035", "3.5"),
        RT("trailing_minus_text", kAscii, zoned(3, 1, 0), "12-", "01r", "-12"),
        RT("trailing_embedded_0", kAscii, zoned(3, 1, 0), "-120", "12p", "-120"),
        RT("trailing_embedded_2", kAscii, zoned(3, 1, 2), "-129", "12y", "-129"),
        RT("trailing_embedded_positive", kAscii, zoned(3, 1, 2), "129", "129", "129"),
        RT("leading_embedded", kAscii, zoned(3, 1, 1), "-123", "q23", "-123"),
        RT("leading_separate", kAscii, zoned(4, 1, 3), "-12", "-012", "-12"),
        RT("leading_separate_plus", kAscii, zoned(4, 1, 3), "7", "+007", "7"),
        RT("trailing_separate", kAscii, zoned(4, 1, 4), "-12", "012-", "-12"),
        RT("negative_zero", kAscii, zoned(3, 1, 0), "-0", "000", "0"),
        RT("negative_zero_separate", kAscii, zoned(4, 1, 4, 2), "-0.00", "000+", "0.00"),
        RT("comma_point", kComma, zoned(5, 1, 0, 2), "-1,5", "0015p", "-1,50"),
        RT("ebcdic_trailing", kEbcdic, zoned(3, 1, 0), "-12", "\xF0\xF1\xD2", "-12"),
        RT("ebcdic_positive", kEbcdic, zoned(3, 1, 0), "12", "\xF0\xF1\xC2", "12"),
        RT("ebcdic_unsigned", kEbcdic, zoned(3, 0, 0), "12", "\xF0\xF1\xF2", "12"),
        RT("ebcdic_leading_separate", kEbcdic, zoned(3, 1, 3), "-5", "\x60\xF0\xF5", "-5"),
        RT("ebcdic_file_text", kEbcdicFile, zoned(3, 1, 1, 1), "\x60\xF1\x4B\xF5",
           "\xD0\xF1\xF5", "\x60\xF1\x4B\xF5")),
    [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

// Each byte holds two digits except the last, whose low nibble is the sign: C plus, D minus, F for
// an unsigned item. -1.5 at scale 2 is 150 with a minus, so 00 15 0D. With four digits in three
// bytes, 12345 is cut to 2345 and the spare leading nibble is written as 0. Ten bytes are 20
// nibbles, hence the 19 digits of the largest case.
INSTANTIATE_TEST_SUITE_P(
    Packed, NumericRoundTrip,
    ::testing::Values(
        RT("signed_negative", kAscii, packed(3, 1, 5), "-12345", "\x12\x34\x5D", "-12345"),
        RT("signed_positive", kAscii, packed(3, 1, 5), "123", std::string("\x00\x12\x3C", 3), "123"),
        RT("unsigned", kAscii, packed(2, 0, 3), "-42", "\x04\x2F", "42"),
        RT("even_digits_cut", kAscii, packed(3, 1, 4), "12345", std::string("\x02\x34\x5C", 3),
           "2345"),
        RT("scale", kAscii, packed(3, 1, 5, 2), "-1.5", std::string("\x00\x15\x0D", 3), "-1.50"),
        RT("zero", kAscii, packed(1, 1, 1), "-0", std::string("\x0C", 1), "0"),
        RT("max_digits", kAscii, packed(10, 1, 19), "9999999999999999999",
           "\x99\x99\x99\x99\x99\x99\x99\x99\x99\x9C", "9999999999999999999")),
    [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

// Usage 3 is cut to its picture: 12345 in four digits leaves 2345, or 09 29. With digits 0 the
// whole range is open, down to -32768 in two bytes. The scale only moves the point, so -1.5 at
// scale 2 is stored as -150, FF FF FF 6A. Usage 7 drops a minus, and -5 is stored as 00 05.
INSTANTIATE_TEST_SUITE_P(
    Binary, NumericRoundTrip,
    ::testing::Values(
        RT("be_negative", kAscii, binary(3, 2, 1, 4), "-2", "\xFF\xFE", "-2"),
        RT("be_positive", kAscii, binary(3, 2, 1, 4), "1234", "\x04\xD2", "1234"),
        RT("be_digits_cut", kAscii, binary(3, 2, 1, 4), "12345", "\x09\x29", "2345"),
        RT("be_unsigned_cut", kAscii, binary(3, 2, 0, 4), "65535", "\x15\x9F", "5535"),
        RT("be_full_range", kAscii, binary(3, 2, 1, 0), "32767", "\x7F\xFF", "32767"),
        RT("be_most_negative", kAscii, binary(3, 2, 1, 0), "-32768", std::string("\x80\x00", 2),
           "-32768"),
        RT("be_one_byte", kAscii, binary(3, 1, 1, 0), "-128", "\x80", "-128"),
        RT("be_eight_min", kAscii, binary(3, 8, 1, 0), "-9223372036854775808",
           std::string("\x80\0\0\0\0\0\0\0", 8), "-9223372036854775808"),
        RT("be_eight_max", kAscii, binary(3, 8, 1, 0), "9223372036854775807",
           "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "9223372036854775807"),
        RT("be_scale", kAscii, binary(3, 4, 1, 5, 2), "-1.5", "\xFF\xFF\xFF\x6A", "-1.50"),
        RT("be_zero", kAscii, binary(3, 4, 1, 9), "-0", std::string(4, '\0'), "0"),
        RT("comp5_negative", kAscii, binary(6, 2, 1, 4), "-2", "\xFE\xFF", "-2"),
        RT("comp5_positive", kAscii, binary(6, 4, 1, 9), "258", std::string("\x02\x01\0\0", 4),
           "258"),
        RT("compx", kAscii, binary(7, 2, 0, 0), "258", "\x01\x02", "258"),
        RT("compx_ignores_sign", kAscii, binary(7, 2, 1, 0), "-5", std::string("\x00\x05", 2),
           "5"),
        RT("compx_eight_max", kAscii, binary(7, 8, 0, 0), "18446744073709551615",
           std::string(8, '\xFF'), "18446744073709551615"),
        // COMP-5 and COMP-X keep a value their field holds, past the picture;
        // a value the field cannot hold is cut to the picture as before.
        RT("comp5_past_picture", kAscii, binary(6, 4, 1, 9), "1768515945", "iiii", "1768515945"),
        RT("comp5_past_picture_negative", kAscii, binary(6, 4, 1, 9), "-1768515945",
           "\x97\x96\x96\x96", "-1768515945"),
        RT("comp5_past_field_cut", kAscii, binary(6, 4, 1, 9), "12345678901", "5\xA4\x9A\x14",
           "345678901"),
        RT("comp5_scaled_past_picture", kAscii, binary(6, 2, 1, 3, 1), "3276.7", "\xFF\x7F",
           "3276.7"),
        RT("compx_past_picture", kAscii, binary(7, 2, 0, 3), "65535", "\xFF\xFF", "65535")),
    [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

// Text read back is a short form that names the same value, so the float 0.1 gives 0.1 and not the
// digits of its double expansion. Negative zero keeps its sign bit in the item but reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Float, NumericRoundTrip,
    ::testing::Values(
        RT("double", kAscii, floating(8), "1.5", bytes_of(1.5), "1.5"),
        RT("double_negative", kAscii, floating(8), "-0.1", bytes_of(-0.1), "-0.1"),
        RT("double_exponent", kAscii, floating(8), "1E+300", bytes_of(1e300), "1E+300"),
        RT("double_trailing_sign", kAscii, floating(8), "2.5-", bytes_of(-2.5), "-2.5"),
        RT("double_negative_zero", kAscii, floating(8), "-0", bytes_of(-0.0), "0"),
        RT("float", kAscii, floating(4), "0.1", bytes_of(0.1f), "0.1"),
        RT("float_comma", kComma, floating(4), "-2,25", bytes_of(-2.25f), "-2,25")),
    [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

std::string u16(const std::string &ascii) {
    std::string s;
    for (char c : ascii) {
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}

// No digit count is given; it follows from length and sign: 8 bytes are four units, three digits
// and the minus.
INSTANTIATE_TEST_SUITE_P(
    NationalDecimal, NumericRoundTrip,
    ::testing::Values(
        RT("trailing_separate", kAscii, national_decimal(8, 1, 4), "-12", u16("012-"), "-12"),
        RT("unsigned", kAscii, national_decimal(6, 0, 0), "7", u16("007"), "7")),
    [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

// The item shows the whole picture, while the text read back loses leading and trailing spaces but
// keeps inner ones, as in '$  5.00'. The first of several floating symbols is a place for the
// symbol alone: $$,$$9.99 has four integer digits, so 12345.678 becomes $2,345.67. Text that is
// already edited is taken apart again. Under 999B99900 the last two zeros of 123 45600 are
// insertions; counted as digits they would give 12345600, cut to 345600 in place of 123456. CR and
// DB appear for negative values, with two spaces otherwise.
INSTANTIATE_TEST_SUITE_P(
    Edited, NumericRoundTrip,
    ::testing::Values(
        RT("trailing_minus", kAscii, edited(10, "ZZ,ZZ9.99-"), "-1234.5", " 1,234.50-",
           "1,234.50-"),
        RT("trailing_minus_positive", kAscii, edited(10, "ZZ,ZZ9.99-"), "5", "     5.00 ", "5.00"),
        RT("de_edited_input", kAscii, edited(10, "ZZ,ZZ9.99-"), "1,234.50-", " 1,234.50-",
           "1,234.50-"),
        RT("all_z_zero", kAscii, edited(6, "ZZZ.ZZ"), "0", "      ", ""),
        RT("z_fraction", kAscii, edited(6, "ZZZ.ZZ"), "0.05", "   .05", ".05"),
        RT("floating_currency", kAscii, edited(9, "$$,$$9.99"), "5", "    $5.00", "$5.00"),
        RT("floating_currency_full", kAscii, edited(9, "$$,$$9.99"), "1234", "$1,234.00",
           "$1,234.00"),
        RT("floating_currency_cut", kAscii, edited(9, "$$,$$9.99"), "12345.678", "$2,345.67",
           "$2,345.67"),
        RT("currency_input", kAscii, edited(9, "$$,$$9.99"), "$1,234.00", "$1,234.00",
           "$1,234.00"),
        RT("check_protect", kAscii, edited(10, "***,**9.99"), "12.5", "*****12.50",
           "*****12.50"),
        RT("check_protect_zero", kAscii, edited(5, "**.**"), "0", "**.**", "**.**"),
        RT("fixed_plus", kAscii, edited(4, "+ZZ9"), "5", "+  5", "+  5"),
        RT("fixed_plus_negative", kAscii, edited(4, "+ZZ9"), "-5", "-  5", "-  5"),
        RT("fixed_minus_positive", kAscii, edited(4, "-ZZ9"), "5", "   5", "5"),
        RT("credit", kAscii, edited(5, "ZZ9CR"), "-5", "  5CR", "5CR"),
        RT("credit_positive", kAscii, edited(5, "ZZ9CR"), "5", "  5  ", "5"),
        RT("debit", kAscii, edited(5, "zz9db"), "-5", "  5DB", "5DB"),
        RT("slashes", kAscii, edited(8, "99/99/99"), "123456", "12/34/56", "12/34/56"),
        RT("blank_and_zero", kAscii, edited(9, "999B99900"), "123456", "123 45600", "123 45600"),
        // A text in the edited form: inserted zeros are not digits of it.
        RT("zero_insertion_edited_input", kAscii, edited(9, "999B99900"), "123 45600",
           "123 45600", "123 45600"),
        RT("zero_insertion_suppressed_input", kAscii, edited(6, "ZZ9000"), "5000", "  5000",
           "5000"),
        RT("zero_insertion_credit_input", kAscii, edited(6, "Z900CR"), "500", " 500  ", "500"),
        RT("zero_insertion_credit_negative", kAscii, edited(6, "Z900CR"), "500CR", " 500CR",
           "500CR"),
        RT("floating_minus", kAscii, edited(4, "---9"), "-5", "  -5", "-5"),
        RT("floating_minus_full", kAscii, edited(4, "---9"), "-123", "-123", "-123"),
        RT("floating_plus", kAscii, edited(4, "+++9"), "5", "  +5", "+5"),
        RT("fixed_currency", kAscii, edited(7, "$ZZ9.99"), "5", "$  5.00", "$  5.00"),
        RT("repeat_counts", kAscii, edited(6, "9(3).9(2)"), "1.5", "001.50", "001.50"),
        RT("comma_point", kComma, edited(9, "ZZ.ZZ9,99"), "1234,5", " 1.234,50", "1.234,50"),
        RT("ebcdic", kEbcdic, edited(7, "ZZ9.99-"), "-5", "\x40\x40\xF5\x4B\xF0\xF0\x60",
           "5.00-")),
    [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

// ---- item -> text only ----------------------------------------------------

struct Read {
    const char *name;
    Setting setting;
    xd_dm_item item;
    // Must supply item.length bytes, because get() passes the pointer without a size.
    std::string bytes;
    const char *text; // nullptr: the item does not convert
};
void PrintTo(const Read &c, std::ostream *os) { *os << c.name; }

class NumericRead : public Numeric, public ::testing::WithParamInterface<Read> {};

TEST_P(NumericRead, Get) {
    const Read &c = GetParam();
    use(c.setting);
    std::string text;
    int32_t rc = get(c.item, c.bytes, text);
    if (c.text == nullptr) {
        EXPECT_NE(rc, 0);
    } else {
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(text, c.text);
    }
}

// Reading accepts more sign forms than storing writes. In ASCII '}' and 'J' to 'R' stand for -0 to
// -9, '{' and 'A' to 'I' for +0 to +9, so K23 with a leading sign is -223. Packed sign B is minus
// and F plus. A value past the picture is cut for usage 3 and packed items: FF FF gives 5535 in
// four digits, and FF 85 is -123, which two digits at scale 1 turn into -2.3. Usage 6 keeps 65535.
// A three-byte binary does convert: 1 * 65536 + 2 * 256 + 3 = 66051.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericRead,
    ::testing::Values(
        Read{"overpunch_brace_neg", kAscii, zoned(3, 1, 0), "12}", "-120"},
        Read{"overpunch_J", kAscii, zoned(3, 1, 0), "12J", "-121"},
        Read{"overpunch_R", kAscii, zoned(3, 1, 0), "12R", "-129"},
        Read{"overpunch_brace_pos", kAscii, zoned(3, 1, 0), "12{", "120"},
        Read{"overpunch_A", kAscii, zoned(3, 1, 0), "12A", "121"},
        Read{"overpunch_I", kAscii, zoned(3, 1, 0), "12I", "129"},
        Read{"overpunch_leading", kAscii, zoned(3, 1, 1), "K23", "-223"},
        Read{"negative_zero_overpunch", kAscii, zoned(3, 1, 0), "00p", "0"},
        Read{"spaces_are_zero", kAscii, zoned(3, 0, 0, 1), "   ", "0.0"},
        Read{"letter_in_unsigned", kAscii, zoned(3, 0, 0), "12A", nullptr},
        Read{"bad_separate_sign", kAscii, zoned(3, 1, 4), "12x", nullptr},
        Read{"ebcdic_f_zone_signed", kEbcdic, zoned(3, 1, 0), "\xF0\xF1\xF2", "12"},
        Read{"ebcdic_d_zone_leading", kEbcdic, zoned(2, 1, 1), "\xD1\xF2", "-12"},
        Read{"ebcdic_ascii_digits_refused", kEbcdic, zoned(2, 0, 0), "12", nullptr},
        Read{"packed_sign_b", kAscii, packed(2, 1, 3), "\x12\x3B", "-123"},
        Read{"packed_sign_f", kAscii, packed(2, 1, 3), "\x12\x3F", "123"},
        Read{"packed_negative_zero", kAscii, packed(2, 1, 3), std::string("\x00\x0D", 2), "0"},
        Read{"packed_bad_digit", kAscii, packed(2, 1, 3), "\x1A\x2C", nullptr},
        Read{"packed_bad_sign", kAscii, packed(2, 1, 3), "\x12\x34", nullptr},
        Read{"binary_scale_small", kAscii, binary(3, 2, 1, 4, 3), "\xFF\xFB", "-0.005"},
        Read{"binary_bad_length", kAscii, binary(3, 3, 1, 0), "\x01\x02\x03", "66051"},
        // BINARY and packed decimal hold what their picture holds: a larger
        // value in the field is written cut as storing would cut it.
        Read{"binary_past_picture", kAscii, binary(3, 2, 0, 4), "\xFF\xFF", "5535"},
        Read{"binary_past_picture_negative", kAscii, binary(3, 2, 1, 2, 1), "\xFF\x85", "-2.3"},
        Read{"packed_spare_nibble", kAscii, packed(3, 1, 4), "\x12\x34\x5D", "-2345"},
        Read{"comp5_past_picture", kAscii, binary(6, 2, 0, 2), "\xFF\xFF", "65535"},
        Read{"binary_too_long", kAscii, binary(3, 9, 1, 0), std::string(9, '\0'), nullptr},
        Read{"float_nan", kAscii, floating(8), bytes_of(std::numeric_limits<double>::quiet_NaN()), nullptr},
        Read{"float_bad_length", kAscii, floating(6), std::string(6, '\0'), nullptr},
        Read{"national_digit_not_ascii", kAscii, national_decimal(2, 0, 0), "\x10\x20", nullptr}),
    [](const ::testing::TestParamInfo<Read> &i) { return std::string(i.param.name); });

// ---- text that is not a valid value ---------------------------------------

struct Invalid {
    const char *name;
    Setting setting;
    xd_dm_item item;
    std::string text;
};
void PrintTo(const Invalid &c, std::ostream *os) { *os << c.name; }

class NumericInvalid : public Numeric, public ::testing::WithParamInterface<Invalid> {};

TEST_P(NumericInvalid, LeavesItemUnchanged) {
    const Invalid &c = GetParam();
    use(c.setting);
    std::string data(static_cast<size_t>(c.item.length), '\x5A');
    // A refused text must not leave a partly written item, not even where valid digits came before
    // the error.
    std::string before = data;
    EXPECT_NE(set(c.item, data, c.text), 0);
    EXPECT_EQ(data, before);
}

// The binary values are refused because digits 0 leaves no picture to cut them to: 32768 does not
// fit two signed bytes, while the round-trip cases cut 12345 to four digits. 1E40 would fit a
// double but not a float. '.' is no decimal point when the handle uses a comma, and the ASCII
// digits of the last case are not digits in the EBCDIC text that its setting expects.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericInvalid,
    ::testing::Values(
        Invalid{"empty", kAscii, zoned(3, 1, 0), ""},
        Invalid{"spaces", kAscii, zoned(3, 1, 0), "   "},
        Invalid{"letters", kAscii, zoned(3, 1, 0), "abc"},
        Invalid{"two_points", kAscii, zoned(3, 1, 0), "1.2.3"},
        Invalid{"two_signs", kAscii, zoned(3, 1, 0), "--1"},
        Invalid{"signs_both_ends", kAscii, zoned(3, 1, 0), "+1-"},
        Invalid{"inner_space", kAscii, zoned(3, 1, 0), "1 2"},
        Invalid{"point_only", kAscii, zoned(3, 1, 0), "."},
        Invalid{"sign_only", kAscii, zoned(3, 1, 0), "-"},
        Invalid{"dot_under_comma", kComma, zoned(3, 1, 0, 1), "1.5"},
        Invalid{"packed", kAscii, packed(2, 1, 3), "x1"},
        Invalid{"binary_out_of_range", kAscii, binary(3, 2, 1, 0), "32768"},
        Invalid{"binary_unsigned_range", kAscii, binary(7, 1, 0, 0), "256"},
        Invalid{"binary_eight_overflow", kAscii, binary(7, 8, 0, 0), "18446744073709551616"},
        Invalid{"float_letters", kAscii, floating(8), "1.5x"},
        Invalid{"float_inf", kAscii, floating(8), "inf"},
        Invalid{"float_exponent_no_digits", kAscii, floating(8), "1E"},
        Invalid{"float_out_of_range", kAscii, floating(8), "1E999"},
        Invalid{"float4_out_of_range", kAscii, floating(4), "1E40"},
        Invalid{"edited_letters", kAscii, edited(6, "ZZZ.ZZ"), "12x"},
        Invalid{"edited_no_picture", kAscii, edited(6, nullptr), "12"},
        Invalid{"edited_bad_picture", kAscii, edited(4, "ZZX9"), "12"},
        Invalid{"edited_bad_repeat", kAscii, edited(4, "9(0)"), "12"},
        Invalid{"ebcdic_file_ascii_text", kEbcdicFile, zoned(3, 1, 0), "12"}),
    [](const ::testing::TestParamInfo<Invalid> &i) { return std::string(i.param.name); });

TEST_F(Numeric, TextOptionCountAndCapacity) {
    use(kAscii);
    xd_dm_item item = zoned(5, 1, 0, 2);
    char buf[8];
    // 's' is 0x73, a 3 with the minus added, so the digits 00123 at scale 2 read as -1.23. Here
    // count is not 0 and does limit the output.
    int32_t count = 6; // "-1.23" + NUL
    ASSERT_EQ(DMGetCblData(h_, &item, "0012s", XD_DM_OPT_TEXT, buf, &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(buf, "-1.23");
    // One byte short: the NUL counts towards the capacity, and a failed call sets count to 0.
    count = 5;
    EXPECT_NE(DMGetCblData(h_, &item, "0012s", XD_DM_OPT_TEXT, buf, &count), 0);
    EXPECT_EQ(count, 0);
}

} // namespace
