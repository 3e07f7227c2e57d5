// XML PARSE event records: appending to and withdrawing from the queue, the
// 30-byte name field, and freeing records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "events/event.h"

namespace {

// The copy comes from malloc because the record takes it over: the tests do not free a text after
// handing it to a record, and a string literal could not be freed.
char *heap_text(const char *s) {
    char *c = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(c, s);
    return c;
}

// The field has no terminating NUL, so the length must be given; building the string from the
// pointer alone would read past the field.
std::string name_field(const xd_parse_info *ev) {
    return std::string(ev->name, XD_EVENT_NAME_LEN);
}

// A head record and the tail that producers keep; frees the queue after.
class Queue : public testing::Test {
protected:
    // calloc leaves the head with null links, name and text. The tail starts at the head, so the
    // first append needs no special case for an empty queue.
    Queue() : head(static_cast<xd_parse_info *>(std::calloc(1, sizeof(xd_parse_info)))),
              tail(head) {}
    ~Queue() override {
        xd_parse_info *ev = head->next;
        while (ev != nullptr) {
            // The successor is read before the record is deleted, since its next field is gone
            // afterwards.
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
        // The head was made by calloc in the constructor and carries no event, so it is released
        // directly and not as a record.
        std::free(head);
    }
    // Follows next links alone and leaves out the head. Back links are not covered by this, which
    // is why the tests check prev separately.
    std::vector<xd_parse_info *> walk() {
        std::vector<xd_parse_info *> v;
        for (xd_parse_info *ev = head->next; ev != nullptr; ev = ev->next)
            v.push_back(ev);
        return v;
    }

    // Must stay declared before tail: members are initialised in declaration order, and tail
    // copies this pointer.
    xd_parse_info *head;
    xd_parse_info *tail;
};

} // namespace

TEST_F(Queue, AppendLinksInOrder) {
    xd_parse_info *a = xd_event_append(&tail, "START-OF-DOCUMENT", 0, nullptr);
    xd_parse_info *b = xd_event_append(&tail, "CONTENT-CHARACTERS", 0, heap_text("abc"));
    xd_parse_info *c = xd_event_append(&tail, "EXCEPTION", 201, heap_text("x"));
    // Pointers are compared, not contents, so this shows that the queue links the very records
    // that the appends returned.
    ASSERT_EQ(walk(), (std::vector<xd_parse_info *>{a, b, c}));
    EXPECT_EQ(tail, c);
    EXPECT_EQ(a->prev, head);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(c->prev, b);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(a->text, nullptr);
    EXPECT_STREQ(b->text, "abc");
    EXPECT_EQ(b->code, 0);
    EXPECT_EQ(c->code, 201);
    EXPECT_TRUE(xd_event_is(c, "EXCEPTION"));
    EXPECT_FALSE(xd_event_is(c, "END-OF-DOCUMENT"));
    EXPECT_EQ(head->name, nullptr); // the head carries no event
}

TEST_F(Queue, WithdrawOnlyRecordLeavesHeadAsTail) {
    xd_event_append(&tail, "CONTENT-CHARACTERS", 0, heap_text("&unknown;"));
    // The tail is passed by address because withdrawing moves it back to the previous record, here
    // the head.
    xd_event_withdraw(&tail);
    EXPECT_EQ(tail, head);
    EXPECT_EQ(head->next, nullptr);
    // Withdrawing at the head itself does nothing.
    xd_event_withdraw(&tail);
    EXPECT_EQ(tail, head);
    // The queue goes on from the head.
    xd_parse_info *a = xd_event_append(&tail, "END-OF-DOCUMENT", 0, nullptr);
    EXPECT_EQ(head->next, a);
    EXPECT_EQ(a->prev, head);
}

TEST_F(Queue, WithdrawTouchesOnlyTheLastRecord) {
    xd_parse_info *a = xd_event_append(&tail, "START-OF-ELEMENT", 0, heap_text("a"));
    xd_parse_info *b = xd_event_append(&tail, "CONTENT-CHARACTER", 0, heap_text("b"));
    xd_event_append(&tail, "CONTENT-CHARACTERS", 0, heap_text("c"));
    xd_event_withdraw(&tail);
    // After c is withdrawn the tail must be b with a null next; a stale link would make the next
    // walk, and the fixture's destructor, touch a deleted record.
    EXPECT_EQ(tail, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(walk(), (std::vector<xd_parse_info *>{a, b}));
    EXPECT_STREQ(a->text, "a");
}

TEST(EventName, PaddedToThirtyBytesWithoutNul) {
    const char *names[] = {
        "START-OF-DOCUMENT", "VERSION-INFORMATION", "ENCODING-DECLARATION",
        "STANDALONE-DECLARATION", "START-OF-ELEMENT", "ATTRIBUTE-NAME",
        "ATTRIBUTE-CHARACTERS", "ATTRIBUTE-CHARACTER", "ATTRIBUTE-NATIONAL-CHARACTER",
        "END-OF-ELEMENT", "END-OF-DOCUMENT", "CONTENT-CHARACTERS", "CONTENT-CHARACTER",
        "CONTENT-NATIONAL-CHARACTER", "START-OF-CDATA-SECTION", "END-OF-CDATA-SECTION",
        "DOCUMENT-TYPE-DECLARATION", "PROCESSING-INSTRUCTION-TARGET",
        "PROCESSING-INSTRUCTION-DATA", "COMMENT", "UNKNOWN-REFERENCE-IN-CONTENT",
        "UNKNOWN-REFERENCE-IN-ATTRIBUTE", "EXCEPTION",
        "X", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", // exactly 30
    };
    for (const char *n : names) {
        SCOPED_TRACE(n);
        xd_parse_info *ev = xd_event_new(n, 0, nullptr);
        ASSERT_NE(ev, nullptr);
        std::string expected = n;
        // Resizing with blanks builds the expected field: "X" gets 29 blanks, while the 30-letter
        // name stays as it is.
        expected.resize(XD_EVENT_NAME_LEN, ' ');
        EXPECT_EQ(name_field(ev), expected);
        EXPECT_EQ(std::memchr(ev->name, '\0', XD_EVENT_NAME_LEN), nullptr);
        EXPECT_EQ(ev->prev, nullptr);
        EXPECT_EQ(ev->next, nullptr);
        qZt_xe_xmlparse_delete_info(ev);
    }
}

TEST(EventName, SetNameOverwritesWholeField) {
    // The first name has 29 letters and the second 7, so letters left over from the longer one
    // would show in the last 23 places.
    xd_parse_info *ev = xd_event_new("PROCESSING-INSTRUCTION-TARGET", 0, nullptr);
    xd_event_set_name(ev, "COMMENT");
    EXPECT_EQ(name_field(ev), "COMMENT" + std::string(XD_EVENT_NAME_LEN - 7, ' '));
    qZt_xe_xmlparse_delete_info(ev);
}

TEST(DeleteInfo, FreesWhatIsSet) {
    // With text, without text (END-OF-DOCUMENT), without a name, and NULL.
    qZt_xe_xmlparse_delete_info(xd_event_new("CONTENT-CHARACTERS", 0, heap_text("t")));
    qZt_xe_xmlparse_delete_info(xd_event_new("END-OF-DOCUMENT", 0, nullptr));
    // A zeroed record has no name, so deleting it must cope with a null name while still freeing
    // the text.
    xd_parse_info *bare = static_cast<xd_parse_info *>(std::calloc(1, sizeof(xd_parse_info)));
    bare->text = heap_text("only text");
    qZt_xe_xmlparse_delete_info(bare);
    qZt_xe_xmlparse_delete_info(nullptr);
}
