// Data-map handles and text items: alphanumeric (both modes, code sets),
// national UTF-16LE, edited text and boolean items.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/datamap.h"
#include "platform/runtime.h"

namespace {

// UTF-16LE bytes of the given units.
std::string u16(std::initializer_list<unsigned> units) {
    std::string s;
    // The low byte goes first, so 0x20AC becomes AC 20. A character above 0xFFFF has to be given
    // as its two surrogate units.
    for (unsigned u : units) {
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

// One handle of the given mode and the code set in force, restored after.
class DataMap : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rt_get_codeset(); }
    void TearDown() override {
        // handles_ holds what handle() opened. A test that calls DMInit itself must also end those
        // handles itself.
        for (int32_t h : handles_) DMTerm(h);
        rt_set_codeset(saved_);
    }
    int32_t handle(int32_t mode, int32_t decimal = 0) {
        int32_t h = DMInit(mode, 0, 0, decimal, decimal == ',' ? '.' : 0);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A 0 from a failed DMInit still goes into handles_, where DMTerm just answers -1.
        EXPECT_GT(h, 0);
        handles_.push_back(h);
        return h;
    }
    // Item to text; returns the result code, text without the NUL.
    static int32_t get(int32_t h, const xd_dm_item &item, const std::string &data,
                       std::string &text, int32_t option = XD_DM_OPT_TEXT, int32_t cap = 0) {
        // cap 0 means no stated capacity, so the buffer gets 16 bytes for each item byte and one
        // for the NUL. The eight spare bytes lie beyond any capacity that the call is told.
        std::vector<char> buf(static_cast<size_t>(cap ? cap : 16 * item.length + 1) + 8, '#');
        int32_t count = cap;
        int32_t rc = DMGetCblData(h, &item, data.data(), option, buf.data(), &count);
        text.clear();
        if (rc == 0) {
            // With the text option count includes a NUL that is dropped here; with the other
            // options used count is the data alone, and every byte belongs to the result.
            if (option == XD_DM_OPT_TEXT) {
                EXPECT_GE(count, 1);
                EXPECT_EQ(buf[static_cast<size_t>(count) - 1], '\0');
                text.assign(buf.data(), static_cast<size_t>(count) - 1);
            } else {
                text.assign(buf.data(), static_cast<size_t>(count));
            }
        } else {
            // A failed call must also clear count, so that a caller who looks only at count finds
            // no output.
            EXPECT_EQ(count, 0);
        }
        return rc;
    }
    static int32_t set(int32_t h, const xd_dm_item &item, std::string &data, const std::string &text,
                       int32_t option = XD_DM_OPT_TEXT) {
        return DMSetCblData(h, &item, &data[0], option, text.data(),
                            static_cast<int32_t>(text.size()));
    }
    static xd_dm_item alnum(int32_t len) { return xd_dm_item{len, 19, 8, 0, 0, 0, 0, nullptr}; }
    static xd_dm_item national(int32_t len) { return xd_dm_item{len, 21, 9, 0, 0, 0, 0, nullptr}; }

    std::vector<int32_t> handles_;
    int32_t saved_ = XD_CODESET_UTF8;
};

TEST_F(DataMap, HandlesAreSmallAndReused) {
    int32_t a = DMInit(0, 0, 0, 0, 0);
    int32_t b = DMInit(1, 0, 0, ',', '.');
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(DMTerm(a), 0);
    EXPECT_EQ(DMTerm(a), -1); // already ended
    // b is still open, so getting a's number again shows that a freed slot is taken before a new
    // one.
    int32_t c = DMInit(0, 0, 0, 0, 0);
    EXPECT_EQ(c, a);
    EXPECT_EQ(DMTerm(b), 0);
    EXPECT_EQ(DMTerm(c), 0);
    // 0 is what a failed DMInit returns, so it must not name a handle. The next two values lie
    // below and far above the table.
    EXPECT_EQ(DMTerm(0), -1);
    EXPECT_EQ(DMTerm(-3), -1);
    EXPECT_EQ(DMTerm(1 << 30), -1);
    EXPECT_EQ(DMInit(2, 0, 0, 0, 0), 0);   // unknown mode
    EXPECT_EQ(DMInit(0, 0, 0, 'x', 0), 0); // unknown decimal point
}

TEST_F(DataMap, UnknownHandleAndNullArgumentsFailCleanly) {
    xd_dm_item item = alnum(3);
    std::string data = "abc", text;
    EXPECT_NE(get(12345, item, data, text), 0);
    EXPECT_NE(set(12345, item, data, "x"), 0);
    EXPECT_EQ(data, "abc");
    int32_t h = handle(XD_DM_MODE_PARSE);
    char buf[8];
    int32_t count = 8;
    EXPECT_NE(DMGetCblData(h, nullptr, "abc", 64, buf, &count), 0);
    EXPECT_EQ(count, 0);
    // The failed call before left 0 in count, so the capacity is set again; each call then differs
    // from a valid one in a single argument.
    count = 8;
    EXPECT_NE(DMGetCblData(h, &item, nullptr, 64, buf, &count), 0);
    count = 8;
    EXPECT_NE(DMGetCblData(h, &item, "abc", 64, nullptr, &count), 0);
    EXPECT_NE(DMGetCblData(h, &item, "abc", 64, buf, nullptr), 0);
    EXPECT_NE(DMSetCblData(h, &item, &data[0], 64, nullptr, 2), 0);
    EXPECT_NE(DMSetCblData(h, &item, &data[0], 64, "ab", -1), 0);
    EXPECT_EQ(data, "abc");
}

struct AlnumCase {
    const char *name;
    int32_t codeset;
    int32_t mode;
    std::string text; // text side (UTF-8 in mode 1, program code set in mode 0)
    int32_t length;
    std::string item;  // item bytes after the set
    std::string back;  // text read back
};

void PrintTo(const AlnumCase &c, std::ostream *os) { *os << c.name; }

class Alphanumeric : public DataMap, public ::testing::WithParamInterface<AlnumCase> {};

TEST_P(Alphanumeric, SetThenGet) {
    const AlnumCase &c = GetParam();
    rt_set_codeset(c.codeset);
    int32_t h = handle(c.mode);
    xd_dm_item item = alnum(c.length);
    std::string data(static_cast<size_t>(c.length), '?');
    ASSERT_EQ(set(h, item, data, c.text), 0);
    EXPECT_EQ(data, c.item);
    std::string text;
    ASSERT_EQ(get(h, item, data, text), 0);
    EXPECT_EQ(text, c.back);
}

// Mode 0 copies bytes, so C1 C2 stays as it is and only the padding, 0x40, depends on the code
// set. Mode 1 converts from UTF-8: a character that the code set lacks becomes 0x3F and reads back
// as 0x1A, so the euro is lost under IBM037 but is 0x9F under IBM1140. A cut does not split a
// character: 'a' and the three-byte euro in three bytes leave 'a' and two spaces. The literals are
// split before 5 because a hex escape would take that digit in too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Alphanumeric,
    ::testing::Values(
        AlnumCase{"pad", XD_CODESET_UTF8, 0, "ab", 5, "ab   ", "ab   "},
        AlnumCase{"truncate", XD_CODESET_UTF8, 0, "abcdef", 4, "abcd", "abcd"},
        AlnumCase{"empty", XD_CODESET_UTF8, 1, "", 3, "   ", "   "},
        AlnumCase{"exact", XD_CODESET_UTF8, 1, "abc", 3, "abc", "abc"},
        AlnumCase{"utf8_cut_on_boundary", XD_CODESET_UTF8, 1, "a\xE2\x82\xAC", 3, "a  ",
                  "a  "},
        AlnumCase{"mode0_ebcdic_bytes_copied", XD_CODESET_IBM037, 0, "\xC1\xC2", 3, "\xC1\xC2\x40",
                  "\xC1\xC2\x40"},
        AlnumCase{"mode1_ebcdic", XD_CODESET_IBM037, 1, "Ab <x>", 7, "\xC1\x82\x40\x4C\xA7\x6E\x40",
                  "Ab <x> "},
        AlnumCase{"mode1_ibm1140_euro", XD_CODESET_IBM1140, 1, "\xE2\x82\xAC" "5", 2, "\x9F\xF5",
                  "\xE2\x82\xAC" "5"},
        AlnumCase{"mode1_ibm037_no_euro", XD_CODESET_IBM037, 1, "\xE2\x82\xAC" "5", 2, "\x3F\xF5",
                  "\x1A" "5"},
        AlnumCase{"mode1_ebcdic_cjk_substituted", XD_CODESET_IBM1140, 1, "\xE4\xB8\xAD", 2,
                  "\x3F\x40", "\x1A "},
        AlnumCase{"none_copies", XD_CODESET_NONE, 1, "xy", 3, "xy ", "xy "}),
    [](const ::testing::TestParamInfo<AlnumCase> &i) { return std::string(i.param.name); });

TEST_F(DataMap, ParseDocumentInEbcdicBecomesUtf8) {
    rt_set_codeset(XD_CODESET_IBM1140);
    int32_t h = handle(XD_DM_MODE_PARSE);
    // <a>€é</a> in IBM-1140
    std::string doc = "\x4C\x81\x6E\x9F\x51\x4C\x61\x81\x6E";
    xd_dm_item item = alnum(static_cast<int32_t>(doc.size()));
    std::vector<char> buf(2 * doc.size(), 0);
    int32_t count = static_cast<int32_t>(buf.size());
    ASSERT_EQ(DMGetCblData(h, &item, doc.data(), 64, buf.data(), &count), 0);
    std::string expect = "<a>\xE2\x82\xAC\xC3\xA9</a>";
    // 3 + 3 + 2 + 4 = 12 bytes, 13 with the NUL, out of a nine-byte item, so a buffer of the
    // item's size would be too small.
    EXPECT_EQ(count, static_cast<int32_t>(expect.size()) + 1);
    EXPECT_EQ(std::string(buf.data()), expect);
}

TEST_F(DataMap, SetStopsAtNulOfZeroFilledBuffer) {
    rt_set_codeset(XD_CODESET_IBM037);
    int32_t h = handle(XD_DM_MODE_PARSE);
    xd_dm_item item = alnum(4);
    std::string data = "????";
    std::string scratch("ab\0\0\0\0", 6); // text plus zero fill, length = buffer size
    ASSERT_EQ(set(h, item, data, scratch), 0);
    // The text ends at the first NUL although the length given is 6; the rest of the item becomes
    // EBCDIC spaces and not zeros.
    EXPECT_EQ(data, "\x81\x82\x40\x40");
}

TEST_F(DataMap, OutputThatDoesNotFitFails) {
    int32_t h = handle(XD_DM_MODE_PARSE);
    xd_dm_item item = alnum(4);
    std::string text;
    EXPECT_EQ(get(h, item, "abcd", text, XD_DM_OPT_TEXT, 5), 0); // exactly fits with the NUL
    EXPECT_EQ(text, "abcd");
    // The four characters would fit, but not the NUL that this option adds, and the call fails
    // rather than hand back a shortened text.
    EXPECT_NE(get(h, item, "abcd", text, XD_DM_OPT_TEXT, 4), 0);
    EXPECT_EQ(get(h, item, "abcd", text, 0, 4), 0); // no NUL without option 64
    EXPECT_EQ(text, "abcd");
}

TEST_F(DataMap, InvalidUtf8LeavesItemUnchanged) {
    rt_set_codeset(XD_CODESET_IBM037);
    int32_t h = handle(XD_DM_MODE_PARSE);
    xd_dm_item item = alnum(3);
    std::string data = "\xC1\xC1\xC1";
    // 0xC3 opens a two-byte character whose second byte is absent. Not even the valid 'a' before
    // it may reach the item.
    EXPECT_NE(set(h, item, data, "a\xC3"), 0);
    EXPECT_EQ(data, "\xC1\xC1\xC1");
}

struct NationalCase {
    const char *name;
    std::string utf8;
    int32_t length;
    std::string units; // item after the set
    std::string back;  // UTF-8 read back
};

void PrintTo(const NationalCase &c, std::ostream *os) { *os << c.name; }

class National : public DataMap, public ::testing::WithParamInterface<NationalCase> {};

// National text is UTF-8 in both modes, so one expectation serves both. Each pass opens a further
// handle, and TearDown ends them together.
TEST_P(National, SetThenGetBothModes) {
    const NationalCase &c = GetParam();
    for (int32_t mode : {XD_DM_MODE_FILE, XD_DM_MODE_PARSE}) {
        SCOPED_TRACE(mode);
        int32_t h = handle(mode);
        xd_dm_item item = national(c.length);
        std::string data(static_cast<size_t>(c.length), '\x7F');
        ASSERT_EQ(set(h, item, data, c.utf8), 0);
        EXPECT_EQ(data, c.units);
        std::string text;
        ASSERT_EQ(get(h, item, data, text), 0);
        EXPECT_EQ(text, c.back);
    }
}

// Length is in bytes and the padding is a UTF-16 space. A surrogate pair goes in whole or not at
// all: 'a' and a pair need 6 bytes, so in 4 the pair is dropped and a space takes its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, National,
    ::testing::Values(
        NationalCase{"ascii_padded", "ab", 6, u16({'a', 'b', ' '}), "ab "},
        NationalCase{"cjk_and_euro", "\xE4\xB8\xAD\xE2\x82\xAC", 4, u16({0x4E2D, 0x20AC}),
                     "\xE4\xB8\xAD\xE2\x82\xAC"},
        NationalCase{"outside_bmp", "\xF0\x9F\x98\x80" "x", 6, u16({0xD83D, 0xDE00, 'x'}),
                     "\xF0\x9F\x98\x80" "x"},
        NationalCase{"pair_not_split", "a\xF0\x9F\x98\x80", 4, u16({'a', ' '}), "a "},
        NationalCase{"truncated", "abc", 4, u16({'a', 'b'}), "ab"},
        NationalCase{"empty", "", 2, u16({' '}), " "}),
    [](const ::testing::TestParamInfo<NationalCase> &i) { return std::string(i.param.name); });

TEST_F(DataMap, NationalEbcdicProgramStillUtf8) {
    rt_set_codeset(XD_CODESET_IBM037);
    int32_t h = handle(XD_DM_MODE_FILE);
    xd_dm_item item = national(2);
    std::string data = "??";
    // In this mode an alphanumeric text would be in IBM037, but national text stays UTF-8: E2 82
    // AC becomes the unit 0x20AC.
    ASSERT_EQ(set(h, item, data, "\xE2\x82\xAC"), 0);
    EXPECT_EQ(data, u16({0x20AC}));
}

TEST_F(DataMap, NationalLoneSurrogateFails) {
    int32_t h = handle(XD_DM_MODE_FILE);
    std::string text;
    // Three ways to break a pair: a high half before a plain character, a low half with no high
    // one, and a high half at the very end, where looking for its partner must not go past the
    // item.
    for (const std::string &d : {u16({0xD800, 'a'}), u16({'a', 0xDC00}), u16({'a', 0xD800})}) {
        SCOPED_TRACE(::testing::PrintToString(d));
        EXPECT_NE(get(h, national(4), d, text), 0);
    }
}

TEST_F(DataMap, NationalRawOptions) {
    int32_t h = handle(XD_DM_MODE_FILE);
    xd_dm_item item = national(4);
    std::string data = u16({0x4E2D, ' '});
    // With these options both sides are UTF-16 bytes: nothing is converted and no NUL is added,
    // yet padding still applies, so 'z' gets a second unit with a space.
    for (int32_t option : {XD_DM_OPT_NATIONAL1, XD_DM_OPT_NATIONAL2}) {
        SCOPED_TRACE(option);
        std::string text;
        ASSERT_EQ(get(h, item, data, text, option), 0);
        EXPECT_EQ(text, data);
        std::string d2 = "????";
        ASSERT_EQ(set(h, item, d2, u16({'z'}), option), 0);
        EXPECT_EQ(d2, u16({'z', ' '}));
        EXPECT_NE(set(h, item, d2, "abc", option), 0); // odd byte count
        EXPECT_EQ(d2, u16({'z', ' '}));
    }
}

TEST_F(DataMap, EditedTextAndBoolean) {
    int32_t h = handle(XD_DM_MODE_FILE);
    char pic[] = "XX/XX/X(4)";
    xd_dm_item edited{10, 20, 8, 0, 0, 0, 0, pic};
    std::string data(10, '?');
    ASSERT_EQ(set(h, edited, data, "31122026"), 0);
    EXPECT_EQ(data, "31/12/2026");
    // The slashes are placed even after the text runs out; just the X positions left over become
    // spaces.
    ASSERT_EQ(set(h, edited, data, "0102"), 0);
    EXPECT_EQ(data, "01/02/    ");
    char pic_b[] = "XBX0";
    xd_dm_item edited_b{4, 20, 8, 0, 0, 0, 0, pic_b};
    std::string d4(4, '?');
    // B inserts a space and 0 a zero; neither uses up a character of the text, so 'b' goes to the
    // third position.
    ASSERT_EQ(set(h, edited_b, d4, "ab"), 0);
    EXPECT_EQ(d4, "a b0");

    char npic[] = "NBN";
    xd_dm_item nedited{6, 22, 9, 0, 0, 0, 0, npic};
    std::string n6(6, '?');
    ASSERT_EQ(set(h, nedited, n6, "\xE4\xB8\xAD\xE6\x96\x87"), 0);
    EXPECT_EQ(n6, u16({0x4E2D, ' ', 0x6587}));

    xd_dm_item boolean{3, 18, 8, 0, 0, 0, 0, nullptr};
    std::string b3 = "???";
    ASSERT_EQ(set(h, boolean, b3, "1"), 0);
    // Boolean items are padded with '0', not with spaces, and the padding is part of what is read
    // back.
    EXPECT_EQ(b3, "100");
    std::string text;
    ASSERT_EQ(get(h, boolean, b3, text), 0);
    EXPECT_EQ(text, "100");
}

// Edited text items: characters are placed whole, a value already in the
// edited form is stored as it stands, spaces leave the item blank; and
// whatever the set stored reads back to a text that stores the same bytes.
struct EditedCase {
    const char *name;
    int32_t codeset;
    bool national;       // national-edited (text UTF-8), else alphanumeric-edited
    const char *picture;
    std::string text;
    std::string item;    // item bytes after the set (item length = its size)
};

void PrintTo(const EditedCase &c, std::ostream *os) { *os << c.name; }

class EditedText : public DataMap, public ::testing::WithParamInterface<EditedCase> {};

TEST_P(EditedText, SetThenGetThenSetKeepsTheBytes) {
    const EditedCase &c = GetParam();
    rt_set_codeset(c.codeset);
    int32_t h = handle(XD_DM_MODE_FILE);
    // The description needs a writable pointer and the case is const, so the picture is copied;
    // the copy has to live through all three calls.
    std::string pic = c.picture;
    int32_t length = static_cast<int32_t>(c.item.size());
    xd_dm_item item{length, c.national ? 22 : 20, c.national ? 9 : 8, 0, 0, 0, 0, &pic[0]};
    std::string data(c.item.size(), '?');
    ASSERT_EQ(set(h, item, data, c.text), 0);
    EXPECT_EQ(::testing::PrintToString(data), ::testing::PrintToString(c.item));
    std::string text;
    // This text may differ from c.text, for plain input comes back edited. What counts is that it
    // is recognised as edited and stored without a second round of insertions.
    ASSERT_EQ(get(h, item, data, text), 0);
    std::string again = data;
    ASSERT_EQ(set(h, item, again, text), 0);
    EXPECT_EQ(::testing::PrintToString(again), ::testing::PrintToString(data));
}

// A character that does not fit the positions before an insertion ends the text there: under NBNN
// a pair finds one unit, so neither it nor the 'x' after it is stored and the item is blank. Text
// counts as already edited when it matches the picture as far as it goes, so 01/02/ is kept and
// padded, and 'a bc' under XBXX gets no second space. Empty or all-space text gives spaces even in
// inserted positions: XX0XX holds no zero then. In IBM037 the inserted slash is 0x61.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditedText,
    ::testing::Values(
        // A character of two bytes does not fit the one position left before
        // the inserted zeros: the text is cut there, as a plain item cuts it.
        EditedCase{"utf8_not_split_at_insertion", XD_CODESET_UTF8, false, "AA00AA",
                   "a\xC3\xA9", "a 00  "},
        EditedCase{"utf8_fits_the_positions_left", XD_CODESET_UTF8, false, "AAA0A",
                   "a\xC3\xA9" "b", "a\xC3\xA9" "0b"},
        EditedCase{"utf8_not_split_at_end", XD_CODESET_UTF8, false, "XXBXX",
                   "ab\xE4\xB8\xAD", "ab   "},
        EditedCase{"utf8_already_edited", XD_CODESET_UTF8, false, "AA00AA",
                   "a 00\xC3\xA9", "a 00\xC3\xA9"},
        EditedCase{"plain_text_is_edited", XD_CODESET_UTF8, false, "XX/XX/X(4)", "31122026",
                   "31/12/2026"},
        EditedCase{"edited_text_as_it_stands", XD_CODESET_UTF8, false, "XX/XX/X(4)",
                   "31/12/2026", "31/12/2026"},
        EditedCase{"edited_prefix_as_it_stands", XD_CODESET_UTF8, false, "XX/XX/X(4)", "01/02/",
                   "01/02/    "},
        EditedCase{"edited_longer_text_cut_whole", XD_CODESET_UTF8, false, "XX/XX",
                   "ab/c\xC3\xA9", "ab/c "},
        EditedCase{"space_insertion_only", XD_CODESET_UTF8, false, "XBXX", "a bc", "a bc"},
        EditedCase{"space_insertion_edits", XD_CODESET_UTF8, false, "XBXX", "abc", "a bc"},
        EditedCase{"empty_is_blank", XD_CODESET_UTF8, false, "XX/XX", "", "     "},
        EditedCase{"spaces_are_blank", XD_CODESET_UTF8, false, "XX/XX", "  ", "     "},
        EditedCase{"ebcdic_edits", XD_CODESET_IBM037, false, "XX/XX", "\x81\x82\x83\x84",
                   "\x81\x82\x61\x83\x84"},
        EditedCase{"ebcdic_as_it_stands", XD_CODESET_IBM037, false, "XX/XX",
                   "\x81\x82\x61\x83\x84", "\x81\x82\x61\x83\x84"},
        EditedCase{"ebcdic_blank", XD_CODESET_IBM037, false, "XX0XX", "\x40",
                   "\x40\x40\x40\x40\x40"},
        EditedCase{"national_edits", XD_CODESET_UTF8, true, "NN/NN", "abcd",
                   u16({'a', 'b', '/', 'c', 'd'})},
        EditedCase{"national_as_it_stands", XD_CODESET_UTF8, true, "NN/NN", "ab/cd",
                   u16({'a', 'b', '/', 'c', 'd'})},
        EditedCase{"national_pair_not_split", XD_CODESET_UTF8, true, "NBNN",
                   "\xF0\x9F\x98\x80x", u16({' ', ' ', ' ', ' '})},
        EditedCase{"national_pair_fits", XD_CODESET_UTF8, true, "NNBN", "\xF0\x9F\x98\x80x",
                   u16({0xD83D, 0xDE00, ' ', 'x'})},
        EditedCase{"national_blank", XD_CODESET_UTF8, true, "N0N", "", u16({' ', ' ', ' '})}),
    [](const ::testing::TestParamInfo<EditedCase> &i) { return std::string(i.param.name); });

// Boolean items: bytes copied and padded with '0', cut on a character
// boundary; an empty text is not a value and leaves the item unchanged.
TEST_F(DataMap, BooleanCutAndEmpty) {
    int32_t h = handle(XD_DM_MODE_FILE);
    xd_dm_item boolean{2, 18, 8, 0, 0, 0, 0, nullptr};
    struct Case {
        const char *name;
        std::string text;
        // 1 stands for any failure; the loop folds every nonzero result into it.
        int32_t rc;
        std::string item;
    } cases[] = {
        {"short", "1", 0, "10"},
        {"exact", "01", 0, "01"},
        {"cut_on_character", "1\xC3\xA9", 0, "10"},
        {"empty_unchanged", "", 1, "??"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = "??";
        EXPECT_EQ(set(h, boolean, data, c.text) != 0 ? 1 : 0, c.rc);
        // In cut_on_character the two-byte character finds one byte left, so it is dropped and '0'
        // fills in. The empty text must leave both '?' bytes, since padding it would turn no value
        // into 00.
        EXPECT_EQ(data, c.item);
    }
}

} // namespace
