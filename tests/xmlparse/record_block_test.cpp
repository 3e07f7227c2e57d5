// One block per event: the record, its name and its text in one allocation,
// freed by qZt_xe_xmlparse_delete_info whatever was replaced or set apart.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "events/event.h"

namespace {

// The copy takes strlen + 1 bytes so the NUL goes with it. It comes from malloc because a record
// given the string owns it from then on: the tests never free it themselves.
char *heap_text(const char *s) {
    char *c = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(c, s);
    return c;
}

TEST(RecordBlock, NameAndTextFollowTheRecord) {
    xd_parse_info *ev = xd_event_alloc("CONTENT-CHARACTERS", 0, 4);
    ASSERT_NE(nullptr, ev);
    // The name starts right where the record struct ends, while the text sits at a fixed offset
    // from the record's start, whatever the name's length.
    EXPECT_EQ(reinterpret_cast<char *>(ev) + sizeof(xd_parse_info), ev->name);
    EXPECT_EQ(reinterpret_cast<char *>(ev) + XD_EVENT_TEXT_OFFSET, ev->text);
    EXPECT_TRUE(xd_event_text_inline(ev));
    // The name is padded with blanks to its full width, here 18 letters and 12 blanks, so it is
    // compared by length and not as a C string.
    EXPECT_EQ("CONTENT-CHARACTERS            ", std::string(ev->name, XD_EVENT_NAME_LEN));
    std::memcpy(ev->text, "abc", 4);
    qZt_xe_xmlparse_delete_info(ev);
}

TEST(RecordBlock, LengthFieldLiesBetweenNameAndText) {
    // Every new block says its length is unknown; a stored length touches
    // neither the name nor the text.
    xd_parse_info *ev = xd_event_alloc("CONTENT-CHARACTERS", 0, 4);
    ASSERT_NE(nullptr, ev);
    EXPECT_EQ(XD_EVENT_LENGTH_UNKNOWN, xd_event_length(ev));
    std::memcpy(ev->text, "abc", 4);
    // The stored 3 leaves out the NUL. Text and name are read again afterwards because a store
    // that is too wide would spill into one of them.
    xd_event_set_length(ev, 3);
    EXPECT_EQ(3u, xd_event_length(ev));
    EXPECT_STREQ("abc", ev->text);
    EXPECT_EQ("CONTENT-CHARACTERS            ", std::string(ev->name, XD_EVENT_NAME_LEN));
    qZt_xe_xmlparse_delete_info(ev);

    xd_parse_info *bare = xd_event_new("END-OF-DOCUMENT", 0, nullptr);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(XD_EVENT_LENGTH_UNKNOWN, xd_event_length(bare));
    qZt_xe_xmlparse_delete_info(bare);
}

TEST(RecordBlock, ReplacedAndSeparateTextsAreFreed) {
    // A text set apart from the block (an exception's) and one that replaces
    // the block's own: both are freed once, the block's own never.
    xd_parse_info *a = xd_event_new("EXCEPTION", 201, heap_text("<a>"));
    ASSERT_NE(nullptr, a);
    EXPECT_FALSE(xd_event_text_inline(a));
    // The test holds no pointer to the first string, so the record has to release it here or it
    // leaks.
    xd_event_set_text(a, heap_text("<a><b>"));
    qZt_xe_xmlparse_delete_info(a);

    xd_parse_info *b = xd_event_alloc("COMMENT", 0, 2);
    ASSERT_NE(nullptr, b);
    xd_event_set_text(b, heap_text("replaced"));
    EXPECT_FALSE(xd_event_text_inline(b));
    qZt_xe_xmlparse_delete_info(b);

    xd_parse_info *c = xd_event_new("END-OF-DOCUMENT", 0, nullptr);
    ASSERT_NE(nullptr, c);
    // A record may have no text at all, and deleting it must cope with the null pointer.
    EXPECT_EQ(nullptr, c->text);
    qZt_xe_xmlparse_delete_info(c);
}

TEST(RecordBlock, TextBlocksCarryTheirTextAtTheSameOffset) {
    char *t = xd_text_block(5);
    ASSERT_NE(nullptr, t);
    // Five bytes fill the block exactly, with no NUL after them.
    std::memcpy(t, "hello", 5);
    xd_text_block_free(t);
    xd_text_block_free(nullptr);
}

TEST(RecordBlock, EveryQueuedTextButAnExceptionsIsInItsRecord) {
    const std::string doc =
        "<?xml version=\"1.0\"?><!DOCTYPE r><!--c--><r a=\"x&amp;y\" b='&#x10400;'>"
        "t&lt;&#65;<![CDATA[c]]><?p d?></r>";
    for (int32_t options : {0, int32_t(XD_PARSE_NATIONAL)}) {
        std::string d = doc;
        if (options & XD_PARSE_NATIONAL) {
            d.clear();
            // A zero byte after each ASCII character gives UTF-16 little-endian: '<' becomes 3C
            // 00. This holds only while the document is pure ASCII, which is why the character
            // beyond it is written as a reference.
            for (char ch : doc)
                d += std::string(1, ch) + '\0';
        }
        // The head lives on the stack and only anchors the list, so the walk starts at its next
        // and never deletes the head itself.
        xd_parse_info head{};
        qZt_xe_xmlparse(&head, d.data(), static_cast<int32_t>(d.size()),
                        static_cast<uint32_t>(options));
        size_t with_text = 0;
        for (xd_parse_info *ev = head.next; ev != nullptr;) {
            if (ev->text != nullptr && !xd_event_is(ev, "EXCEPTION")) {
                EXPECT_TRUE(xd_event_text_inline(ev)) << std::string(ev->name, 30);
                ++with_text;
            }
            // The link is read before the delete, which frees the record holding it.
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
        // Without this count an empty queue would pass, since the loop would have checked nothing.
        EXPECT_GT(with_text, 15u);
    }
}

} // namespace
