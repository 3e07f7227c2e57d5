// Input encodings of XML PARSE: every detection row, the refusals with
// 201, 300, 306 and 310, UTF-16 and UCS-4 documents, EBCDIC documents
// through the run-time code set, national documents, and declared
// encodings that differ from the detected one.
#include <iconv.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "listing.h"
#include "platform/runtime.h"

namespace {

std::string convert(const std::string &in, const char *to, const char *from = "UTF-8") {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string();
    std::string out(in.size() * 4 + 8, '\0');
    char *src = const_cast<char *>(in.data());
    size_t il = in.size(), ol = out.size();
    char *dst = &out[0];
    iconv(cd, &src, &il, &dst, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

std::vector<std::string> names(const std::vector<Delivered> &events) {
    std::vector<std::string> n;
    for (const Delivered &d : events)
        n.push_back(d.name);
    return n;
}

int32_t code_of(const Delivered &d) {
    return static_cast<int32_t>((d.code[0] << 24) | (d.code[1] << 16) | (d.code[2] << 8) | d.code[3]);
}

class CodesetGuard {
public:
    explicit CodesetGuard(int32_t set) { rt_set_codeset(set); }
    ~CodesetGuard() { rt_set_codeset(XD_CODESET_UTF8); }
};

struct Refusal {
    const char *label;
    std::string doc;
    int32_t options;
    int32_t code;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

// A refused document gives exactly one event, EXCEPTION with the code and
// the whole document as text; the parser never runs.
TEST_P(Refusals, OneExceptionWithTheDocument) {
    const Refusal &r = GetParam();
    std::vector<Delivered> events = run_xmlparse(r.doc, r.options);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("EXCEPTION", events[0].name);
    EXPECT_EQ(r.code, code_of(events[0]));
    EXPECT_EQ(r.doc.substr(0, r.doc.find('\0')), events[0].text);
}

const std::string kEbcdicDeclNoEncoding =
    convert("<?xml version=\"1.0\"?><a/>", "IBM1140");

INSTANTIATE_TEST_SUITE_P(
    Rows, Refusals,
    ::testing::Values(
        Refusal{"ebcdic_flag_ascii_lt", "<a>x</a>", XD_PARSE_EBCDIC, 306},
        Refusal{"ebcdic_flag_nul_lt", std::string("\0<\0a\0/\0>", 8), XD_PARSE_EBCDIC, 310},
        Refusal{"ebcdic_flag_other", "abc", XD_PARSE_EBCDIC, 201},
        Refusal{"ebcdic_flag_utf8_decl_no_encoding", "<?xml version=\"1.0\"?><a/>",
                XD_PARSE_EBCDIC, 306},
        Refusal{"ebcdic_flag_utf16le_decl_no_encoding",
                convert("<?xml version=\"1.0\"?><a/>", "UTF-16LE"), XD_PARSE_EBCDIC, 310},
        Refusal{"ebcdic_lt_without_flag", convert("<a>x</a>", "IBM1140"), 0, 300},
        Refusal{"ebcdic_decl_without_flag_no_encoding", kEbcdicDeclNoEncoding, 0, 300}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });

struct Accepted {
    const char *label;
    std::string doc;
    int32_t options;
    std::string content; // expected CONTENT-CHARACTERS text, in the delivered form
};

class AcceptedForms : public ::testing::TestWithParam<Accepted> {};

// The document is read: START-OF-DOCUMENT, the element, its content as the
// caller's representation of the text, END-OF-DOCUMENT.
TEST_P(AcceptedForms, ContentDelivered) {
    const Accepted &a = GetParam();
    std::vector<Delivered> events = run_xmlparse(a.doc, a.options);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("START-OF-DOCUMENT", events.front().name);
    EXPECT_EQ(a.doc, events.front().text);
    EXPECT_EQ("END-OF-DOCUMENT", events.back().name);
    bool found = false;
    for (const Delivered &d : events)
        if (d.name == "CONTENT-CHARACTERS") {
            EXPECT_EQ(a.content, d.text);
            found = true;
        }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AcceptedForms,
    ::testing::Values(
        Accepted{"utf8_plain", "<a>caf\xC3\xA9</a>", 0, "caf\xC3\xA9"},
        Accepted{"utf8_bom", "\xEF\xBB\xBF<a>x</a>", 0, "x"},
        Accepted{"utf8_decl", "<?xml version=\"1.0\"?><a>x</a>", 0, "x"},
        Accepted{"utf8_declared_latin1",
                 "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xE9t\xE9</a>", 0,
                 "\xE9t\xE9"},
        Accepted{"ebcdic_flag_declared_utf8",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x</a>", XD_PARSE_EBCDIC, "x"},
        Accepted{"ebcdic_1140_declared_without_flag",
                 convert("<?xml version=\"1.0\" encoding=\"IBM-1140\"?><a>\xE2\x82\xAC" "1</a>",
                         "IBM1140"),
                 0, convert("\xE2\x82\xAC" "1", "IBM1140")},
        Accepted{"ebcdic_037_declared_without_flag",
                 convert("<?xml version=\"1.0\" encoding=\"ebcdic-cp-us\"?><a>\xC2\xA2x</a>",
                         "IBM037"),
                 0, convert("\xC2\xA2x", "IBM037")}),
    [](const ::testing::TestParamInfo<Accepted> &info) { return std::string(info.param.label); });

// UTF-16 and UCS-4 documents are read with the detected transcoder; their
// texts come back in the document's own form (the length rule then stops at
// the first zero byte, so only the names are compared here).
TEST(WideDocuments, Utf16AndUcs4AreParsed) {
    const std::vector<std::string> expected = {"START-OF-DOCUMENT", "VERSION-INFORMATION",
                                               "START-OF-ELEMENT", "CONTENT-CHARACTERS",
                                               "END-OF-ELEMENT", "END-OF-DOCUMENT"};
    const char *doc = "<?xml version=\"1.0\"?><a>x</a>";
    for (const char *form : {"UTF-16LE", "UTF-16BE", "UCS-4LE", "UCS-4BE"}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(expected, names(run_xmlparse(convert(doc, form), 0)));
    }
    std::string bom_le = "\xFF\xFE" + convert("<a>x</a>", "UTF-16LE");
    std::string bom_be = "\xFE\xFF" + convert("<a>x</a>", "UTF-16BE");
    const std::vector<std::string> plain = {"START-OF-DOCUMENT", "START-OF-ELEMENT",
                                            "CONTENT-CHARACTERS", "END-OF-ELEMENT",
                                            "END-OF-DOCUMENT"};
    EXPECT_EQ(plain, names(run_xmlparse(bom_le, 0)));
    EXPECT_EQ(plain, names(run_xmlparse(bom_be, 0)));
    // Byte-order marks of UCS-4 in both orders.
    EXPECT_EQ(plain, names(run_xmlparse(convert("\xEF\xBB\xBF<a>x</a>", "UCS-4LE"), 0)));
    EXPECT_EQ(plain, names(run_xmlparse(convert("\xEF\xBB\xBF<a>x</a>", "UCS-4BE"), 0)));
    // With the EBCDIC flag a UTF-16 document is accepted when it declares
    // its encoding, and keeps the detected transcoder.
    std::string declared = convert("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>", "UTF-16LE");
    std::vector<Delivered> ebcdic = run_xmlparse(declared, XD_PARSE_EBCDIC);
    ASSERT_EQ(7u, ebcdic.size());
    EXPECT_EQ("END-OF-DOCUMENT", ebcdic.back().name);
    EXPECT_EQ("x", ebcdic[4].text);
    // UTF-16LE: the first byte of "x" is its text.
    std::vector<Delivered> ev = run_xmlparse(bom_le, 0);
    EXPECT_EQ("x", ev[2].text);
}

// With the EBCDIC flag and an EBCDIC run-time code set, the document goes
// through the data-map library and every text comes back in the code set,
// also characters whose UTF-8 form is three bytes (the euro sign).
TEST(EbcdicDocuments, RunTimeCodeSetRoundTrip) {
    struct Row {
        int32_t set;
        const char *iconv_name;
        const char *text; // UTF-8
    } rows[] = {{XD_CODESET_IBM1140, "IBM1140", "\xE2\x82\xAC" "99 \xC3\xA9t\xC3\xA9"},
                {XD_CODESET_IBM037, "IBM037", "\xC2\xA2" "5 \xC3\xA9t\xC3\xA9"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.iconv_name);
        CodesetGuard guard(r.set);
        std::string utf8 = std::string("<a x=\"") + r.text + "\">" + r.text + "&amp;</a>";
        std::string doc = convert(utf8, r.iconv_name);
        std::vector<Delivered> ev = run_xmlparse(doc, XD_PARSE_EBCDIC);
        ASSERT_EQ(8u, ev.size());
        EXPECT_EQ("START-OF-ELEMENT", ev[1].name);
        EXPECT_EQ(convert("a", r.iconv_name), ev[1].text);
        EXPECT_EQ(convert(r.text, r.iconv_name), ev[3].text); // ATTRIBUTE-CHARACTERS
        EXPECT_EQ("CONTENT-CHARACTERS", ev[4].name);
        EXPECT_EQ(convert(r.text, r.iconv_name), ev[4].text);
        EXPECT_EQ("CONTENT-CHARACTER", ev[5].name);
        EXPECT_EQ(convert("&", r.iconv_name), ev[5].text);
    }
}

// National documents: UTF-16LE data, texts in UTF-16LE, CJK and characters
// outside the Basic Multilingual Plane intact.
TEST(NationalDocuments, TextsAreUtf16) {
    std::string text = "\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80"; // CJK, then U+1F600
    std::string doc = convert("<a k=\"" + text + "\">" + text + "&#x1F600;</a>", "UTF-16LE");
    std::vector<Delivered> ev = run_xmlparse(doc, XD_PARSE_NATIONAL);
    ASSERT_EQ(8u, ev.size());
    EXPECT_EQ(doc, ev[0].text);
    EXPECT_EQ(convert("a", "UTF-16LE"), ev[1].text);
    EXPECT_EQ(convert(text, "UTF-16LE"), ev[3].text);
    EXPECT_EQ("CONTENT-CHARACTERS", ev[4].name);
    EXPECT_EQ(convert(text, "UTF-16LE"), ev[4].text);
    EXPECT_EQ("CONTENT-NATIONAL-CHARACTER", ev[5].name);
    EXPECT_EQ(convert("\xF0\x9F\x98\x80", "UTF-16LE"), ev[5].text);
    EXPECT_EQ(4u, ev[5].text.size());
}

// A national document is never matched against the signature rows: an
// alphanumeric-looking national document still takes the data-map path.
TEST(NationalDocuments, NoSignatureRows) {
    std::string doc = convert("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x</a>", "UTF-16LE");
    std::vector<Delivered> ev = run_xmlparse(doc, XD_PARSE_NATIONAL);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ("END-OF-DOCUMENT", ev.back().name);
    EXPECT_EQ("VERSION-INFORMATION", ev[1].name);
    EXPECT_EQ(convert("1.0", "UTF-16LE"), ev[1].text);
}

// National data is UTF-16 units: a document of an odd number of bytes ends
// in half a unit, which no character can take. It is refused with one
// EXCEPTION 201 whose text is the document (its half unit completed by a
// zero byte), instead of being parsed without that byte.
TEST(NationalDocuments, OddByteCountIsRefused) {
    const std::string whole = convert("<a>xy</a>", "UTF-16LE");
    struct Row {
        const char *label;
        std::string doc;
    } rows[] = {
        {"a letter after the root", whole + "z"},
        {"a zero byte after the root", whole + std::string(1, '\0')},
        {"the last unit cut in half", whole.substr(0, whole.size() - 1)},
        {"one byte", "<"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<Delivered> ev = run_xmlparse(r.doc, XD_PARSE_NATIONAL);
        ASSERT_EQ(1u, ev.size());
        EXPECT_EQ("EXCEPTION", ev[0].name);
        EXPECT_EQ(XD_EXCEPTION_GENERAL, code_of(ev[0]));
        std::string want = r.doc + std::string(1, '\0');
        // The text runs to the first zero unit.
        size_t units = 0;
        while (2 * units + 1 < want.size() && (want[2 * units] != 0 || want[2 * units + 1] != 0))
            ++units;
        EXPECT_EQ(want.substr(0, 2 * units), ev[0].text);
    }
    // Whole units are parsed as before.
    std::vector<Delivered> ev = run_xmlparse(whole, XD_PARSE_NATIONAL);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ("END-OF-DOCUMENT", ev.back().name);
}

} // namespace
