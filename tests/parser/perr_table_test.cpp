// The recovery operations: filling the event, the undeclared-entity pair of
// records, and arguments at their limits.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "parser/handler.h"
#include "support/perr.h"
#include "events/event.h"
#include "parser/perr_table.h"
#include "events/perr_rules.h"

using perr_test::name_field;

namespace {

// An event-mode handler over a small ASCII document (caller texts are then
// plain ASCII) and an event as fatalError prepares it.
class PerrTable : public testing::Test {
protected:
    void SetUp() override {
        perr_test::init_xerces();
        head = static_cast<xd_parse_info *>(std::calloc(1, sizeof(xd_parse_info)));
        ASSERT_NE(head, nullptr);
        handler = new XmlDomHandlers(kDoc, int32_t(std::strlen(kDoc)), &head, nullptr, 0);
        event = xd_event_new("EXCEPTION", 0, nullptr);
        ASSERT_NE(event, nullptr);
    }
    // An operation may have appended a second record, so the link is read before the event is
    // deleted. A test that creates a previous event must free it itself.
    void TearDown() override {
        if (event != nullptr) {
            xd_parse_info *next = event->next;
            qZt_xe_xmlparse_delete_info(event);
            qZt_xe_xmlparse_delete_info(next);
        }
        delete handler;
        // The handler may have queued events of its own.
        while (head != nullptr) {
            xd_parse_info *next = head->next;
            qZt_xe_xmlparse_delete_info(head);
            head = next;
        }
    }

    // Runs slot `index` on the given UTF-16 text with a previous event.
    void run(int32_t index, const std::u16string &text, int32_t pos,
             xd_parse_info *prev = nullptr) {
        // Set on every call, so a previous event from an earlier run does not leak into the next
        // one.
        event->prev = prev;
        xml_perr_op_table[index](event, text.data(), uint32_t(text.size()), pos, 0, handler);
    }

    // Keeps a missing text distinguishable from an empty one, which several tests depend on.
    static std::string text_of(const xd_parse_info *ev) {
        return ev->text == nullptr ? std::string("(null)") : std::string(ev->text);
    }
    // Takes all 30 bytes of the field, padding included, so expected names must go through
    // name_field rather than be compared as plain literals.
    static std::string name_of(const xd_parse_info *ev) { return std::string(ev->name, 30); }

    static constexpr const char *kDoc = "<a/>";
    xd_parse_info *head = nullptr;
    XmlDomHandlers *handler = nullptr;
    xd_parse_info *event = nullptr;
};

TEST_F(PerrTable, SlotZeroIsEmptyAndTheOthersAreSet) {
    EXPECT_EQ(xml_perr_op_table[0], nullptr);
    for (int i = 1; i < XD_PERR_SLOTS; ++i)
        EXPECT_NE(xml_perr_op_table[i], nullptr) << "slot " << i;
}

TEST_F(PerrTable, EachSlotRunsTheDecisionOfItsIndex) {
    const std::u16string texts[] = {u"<a/><b/>", u"<a x=\"&foo;", u"<?xml version=\"1.0\" ",
                                    u"<a>&#65 ;</a>"};
    // One event serves every combination, so each operation must replace the code and text left by
    // the one before.
    for (int i = 1; i < XD_PERR_SLOTS; ++i) {
        if (i == 37)
            continue; // renames the event: tested below
        for (const std::u16string &t : texts) {
            for (int32_t pos : {4, int32_t(t.size())}) {
                SCOPED_TRACE(testing::Message() << "slot " << i << " text \"" << perr_test::utf8(t)
                                                << "\" pos " << pos);
                // The expected values come from perr_decide itself, given the same null previous
                // event as run passes by default. This checks the dispatch and the filling of the
                // event, not whether the decisions are right.
                perr_decision d = perr_decide(i, t.data(), uint32_t(t.size()), pos, nullptr);
                run(i, t, pos);
                EXPECT_EQ(event->code, d.code);
                EXPECT_EQ(text_of(event), perr_test::decided(t, d.first, d.last));
            }
        }
    }
}

TEST_F(PerrTable, FillsCodeTextAndEndsTheEvent) {
    event->next = event; // whatever was there, the operation ends the event
    // The unit at the position belongs to the text: position 4 is the second "<", so five units
    // are kept.
    run(2, u"<a/><b/>", 4);
    EXPECT_EQ(event->code, 160);
    EXPECT_EQ(text_of(event), "<a/><");
    EXPECT_EQ(event->next, nullptr);
    EXPECT_EQ(name_of(event), name_field("EXCEPTION"));
}

TEST_F(PerrTable, TextIsClampedToTheDocument) {
    struct Case {
        int32_t pos;
        std::string text;
    } cases[] = {{-1, ""}, {INT32_MIN, ""}, {0, "a"}, {2, "abc"}, {3, "abc"}, {INT32_MAX, "abc"}};
    for (const Case &c : cases) {
        run(5, u"abc", c.pos);
        EXPECT_EQ(event->code, 5) << "pos " << c.pos;
        EXPECT_EQ(text_of(event), c.text) << "pos " << c.pos;
    }
}

TEST_F(PerrTable, TextEndsAtTheTagBeforeForDuplicateAttributes) {
    // Position 6 is the "x", but the text is cut back to the last ">" at 2, leaving three units.
    run(3, u"<a><b x", 6);
    EXPECT_EQ(text_of(event), "<a>");
    run(4, u"abc", 2); // no ">": an empty text, not a missing one
    EXPECT_EQ(event->code, 4);
    EXPECT_EQ(text_of(event), "");
}

TEST_F(PerrTable, ReadsTheNameOfThePreviousEvent) {
    struct Case {
        // Only the version information changes the code here; another name and no previous event
        // at all both give 103.
        const char *prev;
        int32_t code;
    } cases[] = {{"VERSION-INFORMATION", 101}, {"START-OF-DOCUMENT", 103}, {nullptr, 103}};
    for (const Case &c : cases) {
        xd_parse_info *prev = c.prev ? xd_event_new(c.prev, 0, nullptr) : nullptr;
        // The text is 20 units long, so the position lies just past its last unit.
        run(16, u"<?xml version=\"1.0\" ", 20, prev);
        EXPECT_EQ(event->code, c.code) << (c.prev ? c.prev : "(none)");
        EXPECT_EQ(event->prev, prev);
        qZt_xe_xmlparse_delete_info(prev);
    }
}

TEST_F(PerrTable, UndeclaredEntityInContentAddsTheException) {
    xd_parse_info *prev = xd_event_new("START-OF-ELEMENT", 0, nullptr);
    // Position 8 is the unit after the ";". The first record takes only the entity's name and code
    // 0, while the second carries the error code and units 0 to 7, without the unit at the
    // position.
    run(37, u"<a>&foo;</a>", 8, prev);
    EXPECT_EQ(name_of(event), name_field("UNKNOWN-REFERENCE-IN-CONTENT"));
    EXPECT_EQ(event->code, 0);
    EXPECT_EQ(text_of(event), "foo");
    EXPECT_EQ(event->prev, prev);
    // The pair is linked both ways. TearDown releases the second record through event->next, so
    // the test must not.
    xd_parse_info *second = event->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(name_of(second), name_field("EXCEPTION"));
    EXPECT_EQ(second->code, 161);
    EXPECT_EQ(text_of(second), "<a>&foo;");
    EXPECT_EQ(second->prev, event);
    EXPECT_EQ(second->next, nullptr);
    qZt_xe_xmlparse_delete_info(prev);
}

TEST_F(PerrTable, UndeclaredEntityInAttributeAddsTheException) {
    // Here the reference lies inside a quoted value, which selects the attribute name and code
    // 162. Position 11 is the closing quote, and the exception's text stops before it.
    run(37, u"<a x=\"&foo;\"/>", 11);
    EXPECT_EQ(name_of(event), name_field("UNKNOWN-REFERENCE-IN-ATTRIBUTE"));
    EXPECT_EQ(text_of(event), "foo");
    ASSERT_NE(event->next, nullptr);
    EXPECT_EQ(event->next->code, 162);
    EXPECT_EQ(text_of(event->next), "<a x=\"&foo;");
}

TEST_F(PerrTable, UndeclaredEntityWithoutAReferenceStaysOneException) {
    // The reference stands inside a tag but in no quoted value, so it counts as neither content
    // nor attribute: the event keeps its name, takes code 201 and gets no second record.
    run(37, u"<a &foo;", 8);
    EXPECT_EQ(name_of(event), name_field("EXCEPTION"));
    EXPECT_EQ(event->code, 201);
    EXPECT_EQ(text_of(event), "<a &foo;");
    EXPECT_EQ(event->next, nullptr);
}

TEST_F(PerrTable, EveryOperationHandlesEmptyAndNullTexts) {
    for (int i = 1; i < XD_PERR_SLOTS; ++i) {
        for (int32_t pos : {-1, 0, 1}) {
            SCOPED_TRACE(testing::Message() << "slot " << i << " pos " << pos);
            const XMLCh empty[] = {0};
            // Slot 37 is included: with no reference to find, it must not append a record either.
            xml_perr_op_table[i](event, empty, 0, pos, 0, handler);
            EXPECT_EQ(text_of(event), "");
            EXPECT_NE(event->code, 0);
            EXPECT_EQ(event->next, nullptr);
            // The length of 12 contradicts the null pointer on purpose: an operation must test the
            // pointer before relying on the length.
            xml_perr_op_table[i](event, nullptr, 12, pos, 0, handler);
            EXPECT_EQ(text_of(event), "");
            EXPECT_EQ(event->next, nullptr);
        }
    }
}

TEST_F(PerrTable, WithoutAHandlerOnlyTheCodeIsSet) {
    // The code does not depend on the handler, but the text does, so it stays null instead of
    // becoming empty.
    xml_perr_op_table[5](event, u"<a>", 3, 1, 0, nullptr);
    EXPECT_EQ(event->code, 5);
    EXPECT_EQ(event->text, nullptr);
    xml_perr_op_table[5](nullptr, u"<a>", 3, 1, 0, handler); // no event: nothing happens
}

} // namespace
