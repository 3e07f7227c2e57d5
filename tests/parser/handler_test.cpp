// Services of the parse handler: the line index, docOffset, the quoted
// value reader, caller-text conversion, and the event-mode construction
// paths that do not need a parse.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "cobxml.h"
#include "parser/encoding.h"
#include "parser/handler.h"

namespace {

// The list head is a member rather than a heap record, and handlers get its address, so events
// they queue hang off head.next and stay readable after the handler is gone.
class HandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }

    // The successor is read before each delete, because the record holding it is released. The
    // head itself is never deleted, only its link is cleared.
    void TearDown() override {
        for (xd_parse_info *ev = head.next; ev != nullptr;) {
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
        head.next = nullptr;
    }
    xd_parse_info head{};
};

TEST_F(HandlerTest, LineStarts) {
    // Units are a=0, CR=1, LF=2, b=3, LF=4, c=5. The CR LF pair ends one line, so the second line
    // starts at 3, not 2.
    const XMLCh text[] = u"a\r\nb\nc";
    int32_t count = 0;
    int32_t *starts = xd_build_line_starts(text, 6, &count);
    ASSERT_EQ(3, count);
    EXPECT_EQ(0, starts[0]);
    EXPECT_EQ(3, starts[1]);
    EXPECT_EQ(5, starts[2]);
    std::free(starts);
    // An empty text still counts as one line starting at 0.
    starts = xd_build_line_starts(u"", 0, &count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(0, starts[0]);
    std::free(starts);
    // The first CR stands alone, units 1 and 2 form a CR LF, and unit 3 is an LF. The fourth start
    // equals the length 4: an empty last line.
    starts = xd_build_line_starts(u"\r\r\n\n", 4, &count);
    ASSERT_EQ(4, count); // CR, CR LF, LF
    EXPECT_EQ(1, starts[1]);
    EXPECT_EQ(3, starts[2]);
    EXPECT_EQ(4, starts[3]);
    std::free(starts);
}

TEST_F(HandlerTest, ReadQuoted) {
    XMLCh dest[32] = {0};
    size_t pos = 0;
    // Two blanks are skipped, the apostrophe at 2 opens the value and only the one at 6 closes it,
    // so the double quote inside is data and pos ends at 7.
    EXPECT_EQ(0, xd_read_quoted(dest, u"  'a\"b' rest", &pos));
    EXPECT_EQ(std::u16string(u"a\"b"), std::u16string(dest));
    EXPECT_EQ(7u, pos);
    XMLCh d2[32] = {0};
    pos = 0;
    // A missing closing quote returns 1, yet the units read so far are in the destination.
    EXPECT_EQ(1, xd_read_quoted(d2, u"\"open", &pos));
    EXPECT_EQ(std::u16string(u"open"), std::u16string(d2));
    XMLCh d3[32] = {0};
    pos = 0;
    EXPECT_EQ(1, xd_read_quoted(d3, u" x", &pos));
    XMLCh d4[4] = {0};
    pos = 0;
    EXPECT_EQ(0, xd_read_quoted(d4, u"\"\"", &pos));
    EXPECT_EQ(0, d4[0]);
}

TEST_F(HandlerTest, DocOffsetClampsToTheText) {
    const std::string doc = "<a>\nxy\n</a>";
    XmlDomHandlers h(doc.data(), static_cast<int32_t>(doc.size()), &head, nullptr, 0);
    ASSERT_EQ(doc.size(), h.docLen());
    EXPECT_EQ(0, h.docOffset(1, 1));
    EXPECT_EQ(5, h.docOffset(2, 2));
    EXPECT_EQ(static_cast<int32_t>(doc.size()), h.docOffset(1, 9)); // past the last line
    EXPECT_EQ(static_cast<int32_t>(doc.size()), h.docOffset(99, 3));
    EXPECT_EQ(static_cast<int32_t>(doc.size()), h.docOffset(0, 1) < 0 ? 0 : h.docOffset(1, 0));
}

TEST_F(HandlerTest, ByteOrderMarkIsNotAColumn) {
    const std::string doc = "\xEF\xBB\xBF<a/>";
    XmlDomHandlers h(doc.data(), static_cast<int32_t>(doc.size()), &head, nullptr, 0);
    ASSERT_EQ(0xFEFF, h.docText()[0]);
    EXPECT_EQ(1, h.docOffset(1, 1)); // the parser's column 1 is the "<"
}

TEST_F(HandlerTest, CallerTextRules) {
    // Event mode with a transcoder: the document's encoding, whatever the
    // national argument (the transcoder rule comes first).
    const std::string doc = "<a/>";
    XmlDomHandlers h(doc.data(), 4, &head, nullptr, 0);
    char *u = h.callerText(u"\u65e5\u672c", 2, 1);
    EXPECT_STREQ("\xE6\x97\xA5\xE6\x9C\xAC", u);
    std::free(u);
    // Without a transcoder (the data-map path with nothing converted):
    // national copies the units, otherwise the locale's conversion ends at
    // the first character it cannot convert (the C locale has ASCII only).
    const std::string bad = "\xFF";
    // The lone byte is not valid UTF-8.
    XmlDomHandlers t(bad.data(), 1, &head, nullptr, XD_PARSE_NATIONAL);
    char *n = t.callerText(u"A\u00e9", 2, 1);
    ASSERT_NE(nullptr, n);
    // Two units and a zero unit make six bytes; the expected order is little-endian.
    EXPECT_EQ(0, std::memcmp(n, "A\0\xE9\0\0\0", 6));
    std::free(n);
}

TEST_F(HandlerTest, NationalDocumentKeepsCjk) {
    std::u16string text = u"<a>\u65e5\u672c\u8a9e</a>";
    // The length argument counts bytes, hence two per unit, while docLen counts units.
    XmlDomHandlers h(reinterpret_cast<const char *>(text.data()),
                     static_cast<int32_t>(text.size() * 2), &head, nullptr, XD_PARSE_NATIONAL);
    ASSERT_NE(0, h.dm_handle);
    ASSERT_EQ(text.size(), h.docLen());
    EXPECT_EQ(0, std::memcmp(text.data(), h.docText(), text.size() * 2));
    char *out = h.callerText(h.docText() + 3, 3, 1);
    EXPECT_EQ(0, std::memcmp(out, text.data() + 3, 6));
    EXPECT_EQ(0, out[6]);
    EXPECT_EQ(0, out[7]);
    std::free(out);
}

TEST_F(HandlerTest, RefusalQueuesOneEvent) {
    const std::string doc = "<a/>";
    // The constructor alone refuses the document, so the event is there before any parse.
    XmlDomHandlers h(doc.data(), 4, &head, nullptr, XD_PARSE_EBCDIC);
    EXPECT_TRUE(h.errorSeen());
    ASSERT_NE(nullptr, head.next);
    EXPECT_EQ(306, head.next->code);
    EXPECT_STREQ("<a/>", head.next->text);
    EXPECT_EQ(nullptr, head.next->next);
    EXPECT_EQ(0u, h.docLen());
    h.resetErrors();
    EXPECT_FALSE(h.errorSeen());
}

TEST_F(HandlerTest, TreeModeZeroesTheRecord) {
    xd_parse_error record;
    // Nonzero filler makes sure the zeros checked below were written by the constructor.
    std::memset(&record, 0x7F, sizeof record);
    xd_parse_error *rp = &record;
    xd_node *doc = nullptr;
    {
        XmlDomHandlers h("<a/>", 4, &doc, &rp, XD_PARSE_TREE);
        EXPECT_TRUE(h.treeMode());
        EXPECT_EQ(0u, h.docLen());
    }
    // Checked after the handler's destruction: record and tree outlive it, and the test frees the
    // tree.
    EXPECT_EQ(0, record.column);
    EXPECT_EQ(nullptr, record.message);
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(XD_DOCUMENT, doc->kind);
    qZt_xe_xml_dom_free_node(doc, 0);
}

} // namespace
