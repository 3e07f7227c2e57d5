// Program code set setting and cobstringconvert.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

// Keeps the process-wide code set as it was before each test.
class CodeSet : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rt_get_codeset(); }
    void TearDown() override { rt_set_codeset(saved_); }

    // Converts with the length query first, as the mapping callers do.
    static int32_t convert(const std::string &in, int32_t from, int32_t to, std::string &out) {
        // Both start at values that a successful query has to replace: need with the length of the
        // result, state with 0.
        int32_t need = -1, state = 7;
        int32_t rc = cobstringconvert(in.data(), static_cast<int32_t>(in.size()), from, nullptr,
                                      &need, to, 0, &state);
        // A failed query or conversion leaves out as it was, so callers must look at the return
        // code before they use it.
        if (rc != 0) return rc;
        EXPECT_EQ(state, 0);
        // The extra byte keeps the buffer non-empty when need is 0. The second call is told of
        // need bytes only, so it must manage with exactly what the query reported.
        std::vector<char> buf(static_cast<size_t>(need) + 1, 'z');
        int32_t len = need;
        rc = cobstringconvert(in.data(), static_cast<int32_t>(in.size()), from, buf.data(), &len,
                              to, 0, nullptr);
        if (rc == 0) {
            EXPECT_EQ(len, need);
            out.assign(buf.data(), static_cast<size_t>(len));
        }
        return rc;
    }

    int32_t saved_ = XD_CODESET_UTF8;
};

TEST_F(CodeSet, SettingAcceptsKnownCodeSetsOnly) {
    for (int32_t cs : {XD_CODESET_UTF8, XD_CODESET_IBM037, XD_CODESET_IBM1140, XD_CODESET_NONE}) {
        SCOPED_TRACE(cs);
        EXPECT_EQ(rt_set_codeset(cs), 0);
        EXPECT_EQ(rt_get_codeset(), cs);
    }
    // The refused negative value is -2 because -1 is a valid request: it reads the environment
    // setting again.
    EXPECT_EQ(rt_set_codeset(4), -1);
    EXPECT_EQ(rt_set_codeset(-2), -1);
    EXPECT_EQ(rt_get_codeset(), XD_CODESET_NONE); // unchanged by the refused calls
}

TEST_F(CodeSet, EnvironmentSettingIsReadOnReset) {
    const char *old = getenv("XD_CODESET");
    // Copied at once, since the setenv and unsetenv calls below may invalidate the string that
    // getenv returned.
    std::string keep = old ? old : "";
    struct Case { const char *value; int32_t expect; } cases[] = {
        {"IBM-037", XD_CODESET_IBM037}, {"ibm-1140", XD_CODESET_IBM1140},
        {"none", XD_CODESET_NONE},      {"UTF-8", XD_CODESET_UTF8},
        {"latin-9", XD_CODESET_UTF8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        setenv("XD_CODESET", c.value, 1);
        // An unknown name is not an error: "latin-9" still returns 0 and selects UTF-8. Names are
        // matched without regard to case, as "ibm-1140" shows.
        EXPECT_EQ(rt_set_codeset(-1), 0);
        EXPECT_EQ(rt_get_codeset(), c.expect);
    }
    unsetenv("XD_CODESET");
    rt_set_codeset(-1);
    EXPECT_EQ(rt_get_codeset(), XD_CODESET_UTF8);
    // Only the variable needs restoring here, as TearDown puts the code set back. If it was unset
    // before, it stays unset.
    if (old) setenv("XD_CODESET", keep.c_str(), 1);
}

TEST_F(CodeSet, ProbeFailsOnlyForNone) {
    for (int32_t cs : {XD_CODESET_UTF8, XD_CODESET_IBM037, XD_CODESET_IBM1140, XD_CODESET_NONE}) {
        SCOPED_TRACE(cs);
        rt_set_codeset(cs);
        int32_t len = 0, state = 0;
        int32_t rc = cobstringconvert(" ", 1, XD_CODE_PROGRAM, nullptr, &len, XD_CODE_DOCUMENT, 0,
                                      &state);
        if (cs == XD_CODESET_NONE) {
            // The arguments are the same as for the other code sets, so this result tells a caller
            // that no conversion is available, not that the call was wrong.
            EXPECT_EQ(rc, RT_CONVERT_UNAVAILABLE);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_GE(len, 1); // 0x20 is a control character in EBCDIC: two UTF-8 bytes
            EXPECT_LE(len, 2);
        }
    }
}

struct ConvertCase {
    const char *name;
    int32_t codeset;
    std::string program; // bytes in the program code set
    std::string utf8;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const ConvertCase &c, std::ostream *os) { *os << c.name; }

class CodeSetConvert : public CodeSet, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(CodeSetConvert, BothDirections) {
    const ConvertCase &c = GetParam();
    rt_set_codeset(c.codeset);
    std::string out;
    ASSERT_EQ(convert(c.program, XD_CODE_PROGRAM, XD_CODE_DOCUMENT, out), 0);
    EXPECT_EQ(out, c.utf8);
    ASSERT_EQ(convert(c.utf8, XD_CODE_DOCUMENT, XD_CODE_PROGRAM, out), 0);
    EXPECT_EQ(out, c.program);
}

// Each pair must convert exactly both ways, so a character missing from a code set cannot stand
// here. The byte 9F tells the two EBCDIC sets apart: it is the currency sign in IBM-037 and the
// euro sign in IBM-1140. The names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tables, CodeSetConvert,
    ::testing::Values(
        ConvertCase{"utf8_identity", XD_CODESET_UTF8, "a\xE2\x82\xAC\xF0\x9F\x98\x80",
                    "a\xE2\x82\xAC\xF0\x9F\x98\x80"},
        ConvertCase{"ibm037_letters", XD_CODESET_IBM037, "\xC1\x81\xF0\xF9\x40\x5B\x4B",
                    "Aa09 $."},
        ConvertCase{"ibm037_latin1", XD_CODESET_IBM037, "\x51\x4A\x9F", "\xC3\xA9\xC2\xA2\xC2\xA4"},
        ConvertCase{"ibm037_markup", XD_CODESET_IBM037, "\x4C\x81\x6E\x25",
                    "<a>\n"},
        ConvertCase{"ibm1140_euro", XD_CODESET_IBM1140, "\x9F\xC1", "\xE2\x82\xAC" "A"},
        ConvertCase{"empty", XD_CODESET_IBM1140, "", ""}),
    [](const ::testing::TestParamInfo<ConvertCase> &i) { return std::string(i.param.name); });

TEST_F(CodeSet, AllEbcdicBytesRoundTrip) {
    for (int32_t cs : {XD_CODESET_IBM037, XD_CODESET_IBM1140}) {
        SCOPED_TRACE(cs);
        rt_set_codeset(cs);
        std::string all;
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
        std::string utf8, back;
        // The text holds a zero byte, so lengths must come from the counts and not from a
        // terminator. The round trip also proves that no two bytes share a character.
        ASSERT_EQ(convert(all, XD_CODE_PROGRAM, XD_CODE_DOCUMENT, utf8), 0);
        ASSERT_EQ(convert(utf8, XD_CODE_DOCUMENT, XD_CODE_PROGRAM, back), 0);
        EXPECT_EQ(back, all);
    }
}

TEST_F(CodeSet, MissingCharacterBecomesSubstitute) {
    rt_set_codeset(XD_CODESET_IBM037);
    std::string out;
    ASSERT_EQ(convert("A\xE2\x82\xAC\xE4\xB8\xAD", XD_CODE_DOCUMENT, XD_CODE_PROGRAM, out), 0);
    // Each missing character gives one substitute byte, 3F, however many bytes it had: seven bytes
    // go in and three come out. The call still succeeds.
    EXPECT_EQ(out, "\xC1\x3F\x3F");
}

TEST_F(CodeSet, MalformedUtf8IsRefused) {
    // In order: a sequence cut short, an overlong form, an encoded surrogate, a value beyond
    // U+10FFFF and a lone continuation byte.
    const char *bad[] = {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"};
    for (int32_t cs : {XD_CODESET_UTF8, XD_CODESET_IBM1140}) {
        rt_set_codeset(cs);
        for (const char *b : bad) {
            SCOPED_TRACE(b);
            std::string out;
            // The refusal already comes from the length query, so the text is checked even when
            // there is no destination.
            EXPECT_EQ(convert(b, XD_CODE_DOCUMENT, XD_CODE_PROGRAM, out), RT_CONVERT_INVALID);
        }
    }
}

TEST_F(CodeSet, BadArgumentsAreRefused) {
    rt_set_codeset(XD_CODESET_UTF8);
    int32_t len = 4;
    char buf[4];
    // One argument is wrong in each call: no length word, a negative length, no source for one
    // byte, then an unknown source code and an unknown target code.
    EXPECT_EQ(cobstringconvert("a", 1, 0, buf, nullptr, 3, 0, nullptr), RT_CONVERT_BAD_ARGUMENT);
    EXPECT_EQ(cobstringconvert("a", -1, 0, buf, &len, 3, 0, nullptr), RT_CONVERT_BAD_ARGUMENT);
    EXPECT_EQ(cobstringconvert(nullptr, 1, 0, buf, &len, 3, 0, nullptr), RT_CONVERT_BAD_ARGUMENT);
    EXPECT_EQ(cobstringconvert("a", 1, 1, buf, &len, 3, 0, nullptr), RT_CONVERT_BAD_ARGUMENT);
    EXPECT_EQ(cobstringconvert("a", 1, 0, buf, &len, 2, 0, nullptr), RT_CONVERT_BAD_ARGUMENT);
}

TEST_F(CodeSet, ShortDestinationGetsWholeCharacters) {
    rt_set_codeset(XD_CODESET_IBM1140);
    char buf[8] = {};
    int32_t len = 5; // "AB" + euro (3 bytes) + "C" needs 6
    EXPECT_EQ(cobstringconvert("\xC1\xC2\x9F\xC3", 4, 0, buf, &len, 3, 0, nullptr),
              RT_CONVERT_NO_ROOM);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(std::string(buf, 5), "AB\xE2\x82\xAC");
    // The length word is both room and result, so it must be set again before each call.
    len = 4;
    EXPECT_EQ(cobstringconvert("\xC1\xC2\x9F\xC3", 4, 0, buf, &len, 3, 0, nullptr),
              RT_CONVERT_NO_ROOM);
    EXPECT_EQ(len, 2); // the euro sign does not fit whole
}

} // namespace
