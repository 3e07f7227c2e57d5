// Plain UTF-8: the check that lets XML PARSE keep only the UTF-16 form of a
// document (the bytes must come back from it exactly), the in-place decoder
// that turns the document's copy into that form, and the handler's rule for
// which documents qualify.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "cobxml.h"
#include "parser/encoding.h"
#include "parser/handler.h"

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
};

class PlainUtf8Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }
};

TEST_F(PlainUtf8Test, CheckAcceptsOnlyWellFormedUtf8WithoutNul) {
    for (const Bytes &c : kBytes)
        EXPECT_EQ(c.plain, xd_plain_utf8(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                         c.bytes.size()))
            << c.what;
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
        for (size_t offset : {size_t{0}, size_t{50}, 3 * n + 7}) {
            char *block = static_cast<char *>(std::malloc(offset + n + 1));
            ASSERT_NE(nullptr, block);
            std::memset(block, '#', offset);
            std::memcpy(block + offset, c.bytes.data(), n);
            uint32_t len = 0;
            XMLCh *got = xd_plain_utf8_to_utf16(block, offset, n, &len);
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
