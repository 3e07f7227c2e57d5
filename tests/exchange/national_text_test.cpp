// National items become document text through the library's UTF-16
// decoder: a surrogate pair is one character, a lone surrogate anywhere
// refuses the build, and nothing is left built then.
#include <gtest/gtest.h>

#include <string>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "support/tree_text.h"

using xd_test::Block;
using namespace xd_update_test;

namespace {

struct NationalCase {
    const char *label;
    std::string units; // UTF-16LE bytes of the item, 8 bytes
    const char *tree;  // NULL: refused
};

const NationalCase kNational[] = {
    {"plain", u16("abcd"), "<rec><n>abcd</n></rec>"},
    {"pair", u16("a") + std::string("\x3d\xd8\x00\xde", 4) + u16("b"),
     "<rec><n>a\xf0\x9f\x98\x80" "b</n></rec>"},
    {"lone high before a letter", u16("a") + std::string("\x3d\xd8", 2) + u16("bc"), nullptr},
    {"lone low", u16("ab") + std::string("\x00\xde", 2) + u16("c"), nullptr},
    {"high surrogate last", u16("abc") + std::string("\x3d\xd8", 2), nullptr},
};

TEST(NationalText, SurrogatesOfTheItem) {
    const int32_t dm = DMInit(0, 0, 0, 0, 0);
    for (const NationalCase &c : kNational) {
        SCOPED_TRACE(c.label);
        xd_test::ItemDesc n = alnum(2, "n", 8);
        n.category = 6;
        n.usage = 2;
        Block b({group(1, "rec"), n});
        b.link();
        ASSERT_EQ(c.units.size(), 8u);
        put(b, b.item(1), c.units);
        xd_node *doc = nullptr;
        ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
        xd_build_context ctx{doc, doc, dm, 0};
        xd_build_element(&ctx, b.record(0), b.item(0), 0);
        if (c.tree != nullptr) {
            EXPECT_EQ(ctx.error, 0);
            EXPECT_EQ(tree_text(doc), c.tree);
        } else {
            EXPECT_EQ(ctx.error, XD_STATUS_NOT_XML);
        }
        qZt_xe_xml_dom_free_node(doc, 1);
    }
    DMTerm(dm);
}

} // namespace
