// Canonical names of declared encodings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "parser/encoding_alias.h"

namespace {

// A malloc'd UTF-16 copy of an ASCII name, upper-cased unit by unit with
// towupper as the caller does before it asks for the canonical name.
XMLCh *declared(const std::string &ascii, bool upper = true) {
    XMLCh *s = static_cast<XMLCh *>(std::malloc((ascii.size() + 1) * sizeof(XMLCh)));
    for (size_t i = 0; i < ascii.size(); ++i) {
        wint_t c = static_cast<unsigned char>(ascii[i]);
        s[i] = static_cast<XMLCh>(upper ? std::towupper(c) : c);
    }
    s[ascii.size()] = 0;
    return s;
}

std::string ascii(const XMLCh *s) {
    std::string out;
    for (; *s != 0; ++s)
        out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
    return out;
}

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Row {
    const char *spelling;
    const char *canonical;
};

// Every declared spelling the library knows and the name it stands for.
const Row kRows[] = {
    {"UTF16", "UTF-16"},
    {"UTF-16", "UTF-16"},
    {"IBM1200", "UTF-16"},
    {"IBM-1200", "UTF-16"},
    {"UCS2", "UTF-16"},
    {"UTF-16 (BE)", "UTF-16BE"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16 (LE)", "UTF-16LE"},
    {"UTF-16LE", "UTF-16LE"},
    {"UTF8", "UTF-8"},
    {"UTF-8", "UTF-8"},
    {"UCS4", "UCS-4"},
    {"UCS-4", "UCS-4"},
    {"UCS_4", "UCS-4"},
    {"UCS-4 (BE)", "UCS-4BE"},
    {"UCS-4BE", "UCS-4BE"},
    {"UCS-4 (LE)", "UCS-4LE"},
    {"UCS-4LE", "UCS-4LE"},
    {"IBM037", "IBM037"},
    {"EBCDIC-CP-US", "IBM037"},
    {"CP037", "IBM037"},
    {"CP-037", "IBM037"},
    {"CP_037", "IBM037"},
    {"IBM-037", "IBM037"},
    {"CCSID-037", "IBM037"},
    {"CCSID_037", "IBM037"},
    {"IBM1140", "IBM1140"},
    {"IBM01140", "IBM1140"},
    {"CCSID01140", "IBM1140"},
    {"CP01140", "IBM1140"},
    {"IBM-1140", "IBM1140"},
    {"CP1140", "IBM1140"},
    {"CP-1140", "IBM1140"},
    {"CP_1140", "IBM1140"},
    {"CCSID-1140", "IBM1140"},
    {"CCSID_1140", "IBM1140"},
};

// Names the case in failure messages.
void PrintTo(const Row &c, std::ostream *os) { *os << c.spelling; }

class KnownSpelling : public testing::TestWithParam<Row> {};

} // namespace

// Each spelling as written and in small letters (upper-cased by the caller)
// becomes its canonical name; the old string is released.
TEST_P(KnownSpelling, BecomesCanonicalName) {
    const Row &row = GetParam();
    for (const std::string &written : {std::string(row.spelling), lower(row.spelling)}) {
        SCOPED_TRACE(written);
        XMLCh *name = declared(written);
        EXPECT_TRUE(xd_encoding_alias(&name));
        EXPECT_EQ(ascii(name), row.canonical);
        EXPECT_LE(std::char_traits<XMLCh>::length(name), 8u);
        std::free(name);
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, KnownSpelling, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) {
                             std::string n = std::to_string(info.index) + "_";
                             for (const char *p = info.param.spelling; *p != '\0'; ++p)
                                 n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p
                                                                                         : '_');
                             return n;
                         });

TEST(EncodingAlias, OtherNamesPassThrough) {
    const char *names[] = {
        "UTF 8",        // a blank in place of the hyphen
        "ISO-8859-1",   "ISO-8859-15", "US-ASCII", "WINDOWS-1252", "EBCDIC-CP-GB",
        "UTF-16(LE)",   // no blank before the parenthesis
        "UTF-16 ",      // trailing blank
        " UTF-8",       // leading blank
        "UTF-16LEX",    // a known name followed by more
        "UTF",          // a prefix of known names
        "UCS-4 (be)",   // not upper-cased: the comparison is exact
        "",
    };
    for (const char *n : names) {
        SCOPED_TRACE(n);
        bool upper = std::string(n) != "UCS-4 (be)";
        XMLCh *name = declared(n, upper);
        XMLCh *before = name;
        std::string text = ascii(name);
        EXPECT_FALSE(xd_encoding_alias(&name));
        EXPECT_EQ(name, before);
        EXPECT_EQ(ascii(name), text);
        std::free(name);
    }
}

TEST(EncodingAlias, NullDoesNothing) {
    EXPECT_FALSE(xd_encoding_alias(nullptr));
    XMLCh *none = nullptr;
    EXPECT_FALSE(xd_encoding_alias(&none));
    EXPECT_EQ(none, nullptr);
}
