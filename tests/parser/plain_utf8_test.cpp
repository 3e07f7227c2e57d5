// Plain UTF-8: the check that lets XML PARSE keep only the UTF-16 form of a
// document (the bytes must come back from it exactly), the in-place decoder
// that turns the document's copy into that form, and the handler's rule for
// which documents qualify.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "cobxml.h"
#include "parser/encoding.h"
#include "parser/handler.h"
#include "xmlparse/interface.h"
#include "../xmlparse/two_paths.h"

namespace {

using xercesc::XMLPlatformUtils;
using xercesc::XMLTranscoder;
using xercesc::XMLTransService;

struct Bytes {
    const char *what;
    std::string bytes;
    bool plain;
};

const Bytes kBytes[] = {
    {"empty", "", true},
    {"ASCII", "<a b='c'>text</a>", true},
    {"longer ASCII than a word", std::string(37, 'x') + "<r/>", true},
    {"two-byte edges", "\xC2\x80 \xDF\xBF", true},
    {"three-byte edges", "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBD \xEF\xBF\xBF", true},
    {"byte-order mark", "\xEF\xBB\xBF<r/>", true},
    {"four-byte edges", "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true},
    {"mixed widths over word boundaries", "abcdefg\xC3\xA9" "abcdefgh\xE2\x82\xAC" "12345678\xF0\x9F\x98\x80", true},
    {"NUL byte", std::string("<r>\0</r>", 8), false},
    {"NUL inside a word", std::string("abc\0defgh", 9), false},
    {"overlong two bytes", "\xC0\xAF", false},
    {"overlong C1", "\xC1\xBF", false},
    {"overlong three bytes", "\xE0\x9F\xBF", false},
    {"surrogate", "\xED\xA0\x80", false},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false},
    {"F5 lead", "\xF5\x80\x80\x80", false},
    {"stray continuation", "ab\x80" "cd", false},
    {"Latin-1 byte", "caf\xE9", false},
    {"cut two-byte", "ab\xC3", false},
    {"cut four-byte", "ab\xF0\x9F\x98", false},
    {"bad second continuation", "\xE2\x82(", false},
    // ASCII goes sixteen bytes at a time: what lies at the edges of a block.
    {"NUL at the end of a block", std::string(15, 'a') + std::string(1, '\0') + "bcd", false},
    {"NUL in the second block", std::string(16, 'a') + std::string(1, '\0') + std::string(16, 'b'), false},
    {"Latin-1 byte after a block", std::string(16, 'a') + "\xE9" + std::string(16, 'b'), false},
    {"sequence across a block edge", std::string(15, 'a') + "\xE2\x82\xAC" + std::string(20, 'b'), true},
    {"cut sequence after two blocks", std::string(32, 'a') + "\xF0\x9F", false},
};

class PlainUtf8Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }
};

TEST_F(PlainUtf8Test, CheckAcceptsOnlyWellFormedUtf8WithoutNul) {
    for (const Bytes &c : kBytes) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(c.bytes.data());
        EXPECT_EQ(c.plain, xd_plain_utf8(b, c.bytes.size())) << c.what;
        // The check while copying: the same answer, and every byte copied.
        std::vector<unsigned char> copy(c.bytes.size() + 1, '#');
        size_t units = 0;
        EXPECT_EQ(c.plain, xd_plain_utf8_copy(b, c.bytes.size(), copy.data(), &units)) << c.what;
        EXPECT_EQ(0, std::memcmp(b, copy.data(), c.bytes.size())) << c.what;
    }
}

// The in-place decoder writes from the end backwards where the bytes it
// has read leave room, and decodes the rest forwards: texts that switch
// between the two at different points (ASCII, wide characters at the
// start, the end or throughout), at offsets around the switch.
TEST_F(PlainUtf8Test, InPlaceDecodeOfLongerMixedTexts) {
    XMLTransService::Codes code = XMLTransService::Ok;
    std::unique_ptr<XMLTranscoder> utf8(
        XMLPlatformUtils::fgTransService->makeNewTranscoderFor("UTF-8", code, 4096));
    ASSERT_NE(nullptr, utf8);
    std::string cjk, pairs;
    for (int i = 0; i < 200; ++i) {
        cjk += "\xE6\x97\xA5";
        pairs += "\xF0\x9F\x98\x80";
    }
    const std::string ascii(300, 'a');
    const std::string texts[] = {
        ascii,
        std::string(320, 'a'), // whole blocks of sixteen down to the start
        std::string(16, 'a'),
        cjk + ascii,
        ascii + cjk,
        pairs + ascii + "\xC3\xA9",
        ascii + "\xC3\xA9" + ascii + pairs + "z",
        cjk,
        pairs,
        "\xC3\xA9" + std::string(17, 'b') + "\xE2\x82\xAC" + std::string(31, 'c') + "\xF0\x9F\x98\x80",
    };
    for (const std::string &t : texts) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(t.data());
        uint32_t want_len = 0;
        XMLCh *want = xd_to_utf16(utf8.get(), b, t.size(), &want_len);
        ASSERT_NE(nullptr, want);
        for (size_t offset : {size_t{0}, size_t{1}, size_t{15}, size_t{78}, size_t{200}}) {
            SCOPED_TRACE(std::to_string(t.size()) + " bytes at " + std::to_string(offset));
            char *block = static_cast<char *>(std::malloc(offset + t.size()));
            ASSERT_NE(nullptr, block);
            std::memset(block, '#', offset);
            std::memcpy(block + offset, t.data(), t.size());
            uint32_t len = 0;
            XMLCh *got = xd_plain_utf8_to_utf16(block, offset, t.size(), want_len, &len);
            ASSERT_NE(nullptr, got);
            ASSERT_EQ(want_len, len);
            EXPECT_EQ(0, std::memcmp(want, got, sizeof(XMLCh) * (len + 1)));
            std::free(got);
        }
        std::free(want);
    }
}

TEST_F(PlainUtf8Test, InPlaceDecodeMatchesTheTranscoderAndGivesTheBytesBack) {
    XMLTransService::Codes code = XMLTransService::Ok;
    std::unique_ptr<XMLTranscoder> utf8(
        XMLPlatformUtils::fgTransService->makeNewTranscoderFor("UTF-8", code, 4096));
    ASSERT_NE(nullptr, utf8);
    for (const Bytes &c : kBytes) {
        if (!c.plain)
            continue;
        const size_t n = c.bytes.size();
        const unsigned char *b = reinterpret_cast<const unsigned char *>(c.bytes.data());
        uint32_t want_len = 0;
        XMLCh *want = xd_to_utf16(utf8.get(), b, n, &want_len);
        ASSERT_NE(nullptr, want);
        // The bytes at the block's start, a little way in, and further in
        // than the text is long.
        // The number of units given (as the copy counts them) or counted.
        std::vector<unsigned char> copy(n + 1, 0);
        size_t counted = 0;
        ASSERT_TRUE(xd_plain_utf8_copy(b, n, copy.data(), &counted)) << c.what;
        EXPECT_EQ(0, std::memcmp(b, copy.data(), n)) << c.what;
        EXPECT_EQ(want_len, counted) << c.what;
        for (size_t units : {counted, SIZE_MAX})
        for (size_t offset : {size_t{0}, size_t{50}, 3 * n + 7}) {
            char *block = static_cast<char *>(std::malloc(offset + n + 1));
            ASSERT_NE(nullptr, block);
            std::memset(block, '#', offset);
            std::memcpy(block + offset, c.bytes.data(), n);
            uint32_t len = 0;
            XMLCh *got = xd_plain_utf8_to_utf16(block, offset, n, units, &len);
            ASSERT_NE(nullptr, got) << c.what;
            EXPECT_EQ(want_len, len) << c.what << " at " << offset;
            EXPECT_EQ(0, std::memcmp(want, got, sizeof(XMLCh) * (len + 1))) << c.what;
            size_t back_n = 0;
            char *back = xd_utf16_to_utf8(got, len, &back_n);
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(c.bytes, std::string(back, back_n)) << c.what;
            std::free(back);
            std::free(got);
        }
        std::free(want);
    }
}

TEST_F(PlainUtf8Test, DocumentsThatQualify) {
    const std::string long_decl =
        "<?xml version=\"1.0\"" + std::string(5000, ' ') + "encoding=\"UTF-8\"?><r/>";
    const std::string unended_decl = "<?xml version=\"1.0\" " + std::string(5000, 'x');
    struct Doc {
        const char *what;
        std::string doc;
        uint32_t flags;
        bool plain;
    } cases[] = {
        {"no declaration", "<r>t\xC3\xA9</r>", 0, true},
        {"declaration without encoding", "<?xml version=\"1.0\"?><r/>", 0, true},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>", 0, true},
        {"UTF-16 declared (the bytes decide)", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", 0,
         true},
        {"byte-order mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", 0, true},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", 0, false},
        {"unknown encoding declared", "<?xml version=\"1.0\" encoding=\"nonesuch\"?><r/>", 0,
         false},
        {"declaration ending past the first KB", long_decl, 0, false},
        {"declaration that never ends, long", unended_decl, 0, false},
        {"declaration that never ends, short", "<?xml version=\"1.0\" <r/>", 0, true},
        {"not UTF-8 bytes", "<r>caf\xE9</r>", 0, false},
        {"NUL byte", std::string("<r/>\0", 5), 0, false},
        {"not markup", "abc", 0, false},
        {"empty", "", 0, false},
        {"EBCDIC parse", "<r/>", XD_PARSE_EBCDIC, false},
        {"national parse", "<r/>", XD_PARSE_NATIONAL, false},
        {"system identifier", "<r/>", XD_PARSE_SYSTEM_ID, false},
        {"tree mode", "<r/>", XD_PARSE_TREE, false},
    };
    for (const Doc &c : cases)
        EXPECT_EQ(c.plain, XmlDomHandlers::plainUtf8(c.doc.data(),
                                                     static_cast<int32_t>(c.doc.size()), c.flags))
            << c.what;
}

} // namespace

// Which documents the parser reads as the handler's UTF-16 text rather than
// as their bytes: only plain UTF-8 whose declaration (after a byte-order
// mark too) names no encoding or UTF-8, where being told the encoding
// changes nothing the parser reports. A declaration naming another encoding
// makes the parser switch to it (or warn), so those keep the bytes.
TEST_F(PlainUtf8Test, DocumentsReadAsTheirText) {
    struct Doc {
        const char *what;
        std::string doc;
        uint32_t flags;
        bool text;
    } cases[] = {
        {"no declaration", "<r>t\xC3\xA9</r>", 0, true},
        {"declaration without encoding", "<?xml version=\"1.0\" standalone='yes'?><r/>", 0, true},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", 0, true},
        {"utf-8 declared, spaced", "<?xml version='1.0'\n encoding = 'utf-8' ?><r/>", 0, true},
        {"byte-order mark, UTF-8 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", 0, true},
        {"validating", "<r/>", XD_PARSE_VALIDATE, true},
        {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", 0, false},
        {"byte-order mark, Latin-1 declared",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9</r>", 0, false},
        {"UTF8 declared", "<?xml version=\"1.0\" encoding=\"UTF8\"?><r/>", 0, false},
        {"two encodings", "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-16\"?><r/>", 0, false},
        {"unknown pseudo-attribute", "<?xml version=\"1.0\" Encoding=\"UTF-16\"?><r/>", 0, false},
        {"unquoted value", "<?xml version=\"1.0\" encoding=UTF-8?><r/>", 0, false},
        {"declaration that never ends", "<?xml version=\"1.0\" <r/>", 0, false},
        {"declaration without a space", "<?xml?><r/>", 0, false},
        {"not UTF-8 bytes", "<r>caf\xE9</r>", 0, false},
        {"NUL byte", std::string("<r/>\0", 5), 0, false},
    };
    for (const Doc &c : cases) {
        SCOPED_TRACE(c.what);
        xd_parse_info head{};
        XmlDomHandlers h(c.doc.data(), static_cast<int32_t>(c.doc.size()), &head, nullptr,
                         c.flags);
        EXPECT_EQ(c.text, h.textRead());
        EXPECT_FALSE(h.textForBytes());
        xd_parse_info *ev = head.next;
        while (ev != nullptr) {
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
    }
}

// A document decoded from plain UTF-8 in place (the progressive scan's
// text): the text stands for the bytes, and the parser reads it as it is
// unless the declaration names another encoding.
TEST_F(PlainUtf8Test, DecodedTextStandsForTheBytes) {
    const std::string docs[] = {"<?xml version=\"1.0\"?><r>\xC3\xA9</r>",
                                "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"};
    for (const std::string &doc : docs) {
        SCOPED_TRACE(doc);
        void *block = std::malloc(doc.size());
        ASSERT_NE(nullptr, block);
        std::memcpy(block, doc.data(), doc.size());
        uint32_t len = 0;
        XMLCh *text = xd_plain_utf8_to_utf16(block, 0, doc.size(), SIZE_MAX, &len);
        ASSERT_NE(nullptr, text);
        xd_parse_info head{};
        XmlDomHandlers h(doc.data(), static_cast<int32_t>(doc.size()), &head, nullptr, 0, text,
                         len);
        EXPECT_TRUE(h.textForBytes());
        EXPECT_EQ(&doc == &docs[0], h.textRead());
    }
}

// The events tell which way the parser read the document: after a
// byte-order mark a declared Latin-1 still makes it read "\xC3\xA9" as two
// characters, while a plain UTF-8 document gives the one character, in a
// complete parse and in one read progressively from the first call on.
TEST_F(PlainUtf8Test, DeclaredEncodingStillDecidesTheEventTexts) {
    struct Doc {
        std::string doc;
        std::string text; // the CONTENT-CHARACTERS text
    } cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>t\xC3\xA9</r>",
         "t\xC3\x83\xC2\xA9"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>t\xC3\xA9</r>", "t\xC3\xA9"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>t\xC3\xA9</r>", "t\xC3\xA9"},
    };
    const size_t saved = xd_xmlparse_set_defer_from(1);
    for (const Doc &c : cases) {
        SCOPED_TRACE(c.doc);
        std::vector<two_paths::Event> queued = two_paths::queued(c.doc, 0);
        std::vector<two_paths::Event> delivered = two_paths::delivered(c.doc, 0);
        EXPECT_EQ("", two_paths::first_difference(queued, delivered));
        bool seen = false;
        for (const two_paths::Event &e : queued)
            if (two_paths::name_is(e.name.data(), "CONTENT-CHARACTERS")) {
                EXPECT_EQ(c.text, e.text);
                seen = true;
            }
        EXPECT_TRUE(seen);
    }
    xd_xmlparse_set_defer_from(saved);
}
