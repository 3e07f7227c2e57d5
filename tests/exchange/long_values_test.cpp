// Record building with texts longer than the builder keeps in place:
// values, converted values, attribute values made of pieces and names from
// holders, each of several hundred bytes, and their refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "support/tree_text.h"
#include "support/parse_runs.h"

using xd_test::Block;
using namespace xd_update_test;

namespace {

using xd_test::repeat;

// Each test starts with its own data map handle and an empty document node, both released at the
// end. The tests share doc and dm only through build, which replaces doc on each call.
class LongValues : public testing::Test {
protected:
    LongValues() {
        dm = DMInit(0, 0, 0, 0, 0);
        EXPECT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    }
    ~LongValues() override {
        qZt_xe_xml_dom_free_node(doc, 1);
        DMTerm(dm);
        // The code set is set without any handle, so a value chosen by a test case would otherwise
        // outlast the fixture.
        rt_set_codeset(-1);
    }
    std::string build(Block &b, int32_t *error) {
        // Dropping the previous tree first lets one test build many cases in a loop. On the first
        // call this frees the node made by the constructor.
        qZt_xe_xml_dom_free_node(doc, 1);
        EXPECT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
        xd_build_context ctx{doc, doc, dm, 0};
        xd_build_element(&ctx, b.record(0), b.item(0), 0);
        *error = ctx.error;
        // The tree is checked after a refused build too, because the error is only handed back and
        // does not end the call.
        expect_sound(doc, doc);
        return tree_text(doc);
    }

    int32_t dm = 0;
    xd_node *doc = nullptr;
};

TEST_F(LongValues, ElementTexts) {
    const struct {
        const char *name;
        int32_t codeset;
        std::string bytes;    // the item's content (its size)
        // Stays empty for a refused case, where it is not compared.
        std::string text;     // the element's text
        int32_t error;
    } cases[] = {
        {"utf8", XD_CODESET_UTF8, repeat("\xC3\xA9", 150) + repeat(" ", 100),
         repeat("\xC3\xA9", 150) + repeat(" ", 100), 0},
        {"ascii_then_euro", XD_CODESET_UTF8, repeat("abcdefgh", 40) + "\xE2\x82\xAC",
         repeat("abcdefgh", 40) + "\xE2\x82\xAC", 0},
        // EBCDIC e-acute is two bytes of UTF-8: the text outgrows the item.
        {"ebcdic_long", XD_CODESET_IBM037, repeat("\x51", 120) + repeat("\x40", 30),
         repeat("\xC3\xA9", 120) + repeat(" ", 30), 0},
        {"ebcdic_short", XD_CODESET_IBM037, repeat("\x51", 60), repeat("\xC3\xA9", 60), 0},
        {"ebcdic_64", XD_CODESET_IBM1140, repeat("\x9F", 64), repeat("\xE2\x82\xAC", 64), 0},
        {"ebcdic_65", XD_CODESET_IBM1140, repeat("\x9F", 65), repeat("\xE2\x82\xAC", 65), 0},
        {"invalid_long", XD_CODESET_UTF8, repeat("a", 150) + "\xFF" + repeat("b", 99), "",
         XD_STATUS_NOT_XML},
        {"invalid_short", XD_CODESET_UTF8, "ab\xC3", "", XD_STATUS_NOT_XML},
        {"control_long", XD_CODESET_UTF8, repeat("a", 150) + "\x01" + repeat("b", 99), "",
         XD_STATUS_NOT_XML},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rt_set_codeset(c.codeset);
        // The item is exactly as long as the content, so no padding is added and trailing spaces
        // in the expected text come from the case itself: "utf8" is 150 * 2 + 100 = 400 bytes.
        Block b({group(1, "rec"), alnum(2, "v", static_cast<int32_t>(c.bytes.size()))});
        b.link();
        put(b, b.item(1), c.bytes);
        // A value no case expects, so a build that failed to report would show.
        int32_t error = -99;
        std::string tree = build(b, &error);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(tree, "<rec><v>" + c.text + "</v></rec>");
        }
    }
}

TEST_F(LongValues, AttributeFromPiecesAndNameFromHolder) {
    const std::string name = "n" + repeat("ame-", 60);   // 241 bytes
    // The pieces fill their items exactly: 130 bytes, and 70 * 2 + 2 = 142. The two closing spaces
    // must survive into the attribute value.
    const std::string p1 = repeat("x", 130), p2 = repeat("\xC3\xA9", 70) + "  ";
    Block b({group(1, "rec"),
             {.depth = 2, .item_flags = XD_ITEM_NO_NAME, .name_len = 250},
             alnum(3, "", 250, XD_ITEM_NAME_HOLDER), group(3, "a", 0, XD_ITEM_ATTRIBUTE),
             alnum(4, "", 130), alnum(4, "", 142)});
    b.link();
    // Nine spaces pad the 241 bytes to the holder's 250; the expected element name comes without
    // them.
    put(b, b.item(2), name + std::string(250 - name.size(), ' '));
    put(b, b.item(4), p1);
    put(b, b.item(5), p2);
    int32_t error = -99;
    EXPECT_EQ(build(b, &error), "<rec><" + name + " a=\"" + p1 + p2 + "\"/></rec>");
    EXPECT_EQ(error, 0);
}

TEST_F(LongValues, ItemTextOfItsOwn) {
    for (size_t size : {size_t(3), size_t(199), size_t(200), size_t(500)}) {
        SCOPED_TRACE(size);
        // The differing last byte reveals a text that loses or repeats its end.
        std::string bytes = repeat("q", size - 1) + "z";
        Block b({group(1, "rec"), alnum(2, "v", static_cast<int32_t>(size))});
        b.link();
        put(b, b.item(1), bytes);
        char *own = nullptr;
        EXPECT_EQ(xd_item_text(&own, b.record(0), b.item(1), dm), static_cast<int32_t>(size));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(std::string(own), bytes);
        // The text belongs to the caller, who releases it with free.
        std::free(own);
    }
}

} // namespace
