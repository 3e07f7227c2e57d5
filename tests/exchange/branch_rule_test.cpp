// What a record write keeps of the record's branch, written two ways: into
// an empty document (the branch is the whole document) and into a document
// that holds only the record's root element, positioned on it (the branch
// is appended below the root). One rule decides both: the path down to the
// item's node, that node with its text and attributes (opcode 7) or its
// whole subtree (opcode 8); the write that starts a document also keeps the
// instructions beside that node, the insertion below the root does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "support/tree_text.h"

using xd_test::Block;
using namespace xd_update_test;

namespace {

// rec
//   hdr X(3), a PI item X(10)
//   cust OCCURS 2: @id X(2), name X(4), a PI item X(8), item OCCURS 2: sku X(3)
//   any (name from its holder X(6)): v X(2)
//   total X(2)
class BranchRule : public testing::Test {
protected:
    BranchRule()
        : b({group(1, "rec"), alnum(2, "hdr", 3), alnum(2, "", 10, XD_ITEM_PI),
             group(2, "cust", 2), alnum(3, "id", 2, XD_ITEM_ATTRIBUTE), alnum(3, "name", 4),
             alnum(3, "", 8, XD_ITEM_PI), group(3, "item", 2), alnum(4, "sku", 3),
             {.depth = 2, .item_flags = XD_ITEM_NO_NAME | XD_ITEM_NO_NS, .name_len = 6},
             alnum(3, "", 6, XD_ITEM_NAME_HOLDER), alnum(3, "v", 2), alnum(2, "total", 2)}) {
        b.link();
        dm = DMInit(0, 0, 0, 0, 0);
        put(b, b.item(1), "Hdr");
        put(b, b.item(2), "top one   ");
        const size_t stride = static_cast<size_t>(b.find("cust")->size);
        for (size_t k = 0; k < 2; ++k) {
            put(b, b.find("id"), k == 0 ? "c1" : "c2", k * stride);
            put(b, b.find("name"), k == 0 ? "Ann " : "Bob ", k * stride);
            put(b, b.item(6), "mid two ", k * stride);
            put(b, b.find("sku"), k == 0 ? "a1 a2 " : "b1 b2 ", k * stride);
        }
        put(b, b.item(10), "any   ");
        put(b, b.find("v"), "vv");
        put(b, b.find("total"), "42");
    }
    ~BranchRule() override {
        drop();
        DMTerm(dm);
    }
    void drop() {
        if (f.doc != nullptr) {
            qZt_xe_xml_dom_free_node(f.doc->doc_node, 1);
            std::free(f.doc);
            f.doc = nullptr;
        }
    }
    void prepare() {
        drop();
        f = b.file_info();
        f.flags = XD_FILE_LINKED | XD_FILE_MEMORY | XD_FILE_NO_LINE_BREAKS;
        f.file_name = storage;
        f.file_name_len = static_cast<int32_t>(sizeof storage);
        f.open_mode = XD_MODE_OUTPUT;
        f.dm_handle = dm;
        f.record_no = 1;
        f.doc_record_no = 1;
    }
    // Where the current node sits: its path of names from the root, an
    // attribute's name after '@'.
    static std::string where(const xd_node *n) {
        if (n == nullptr)
            return "(none)";
        std::string s;
        for (; n != nullptr && n->kind != XD_DOCUMENT; n = n->parent) {
            std::string step = n->kind == XD_ATTRIBUTE ? "@" : "/";
            step += n->name != nullptr ? n->name : "?";
            s = step + s;
        }
        return s;
    }
    struct Outcome {
        int32_t status;
        std::string tree;
        std::string current;
    };
    Outcome outcome() {
        if (f.doc == nullptr)
            return {f.status, "(no document)", "(none)"};
        expect_sound(f.doc->doc_node, f.doc->doc_node);
        return {f.status, tree_text(f.doc->doc_node), where(f.doc->current)};
    }
    // The write into an empty document.
    Outcome into_empty(uint8_t opcode, xd_item *item) {
        prepare();
        f.opcode = opcode;
        f.op_item = item;
        CBL_XMLIO_INTERFACE(&f, nullptr);
        return outcome();
    }
    // The write into a document holding <rec/>, positioned on it.
    Outcome below_root(uint8_t opcode, xd_item *item) {
        prepare();
        const char text[] = "<rec/>";
        xd_node *root = nullptr;
        xd_parse_error record{};
        xd_parse_error *rp = &record;
        EXPECT_EQ(qZt_xe_xml_dom_parse(nullptr, text, 6, &root, &rp, XD_PARSE_TREE), 0);
        std::free(record.message);
        f.doc = static_cast<xd_document *>(std::calloc(1, sizeof(xd_document)));
        f.doc->doc_node = root;
        f.doc->current = root->first_child;
        f.opcode = opcode;
        f.op_item = item;
        CBL_XMLIO_INTERFACE(&f, nullptr);
        return outcome();
    }

    Block b;
    int32_t dm = 0;
    xd_file_info f{};
    char storage[512];
};

// Both writes keep the same path below the root. The write into the empty
// document keeps the instructions beside the target (for a target of level
// 2 they are the root's, built from the record as well); the insertion
// below an existing root keeps the path alone. The
// attribute write below the root writes its element instead (op_item then
// names the element), so that element is current there.
struct Case {
    const char *label;
    int item;           // index of op_item in the description
    uint8_t opcode;     // XD_OP_WRITE (7) or XD_OP_WRITE_TREE (8)
    const char *holder; // the any item's name holder
    const char *empty;  // the tree after the write into the empty document
    const char *empty_current;
    const char *below; // NULL: as into the empty document
    const char *below_current;
};

#define CUST1                                                                                      \
    "<cust id=\"c1\"><name>Ann </name><?mid two ?><item><sku>a1 </sku></item><item><sku>a2 "      \
    "</sku></item></cust>"
const Case kCases[] = {
    {"level-2 element, 7", 1, XD_OP_WRITE, "any   ", "<rec><hdr>Hdr</hdr><?top one   ?></rec>",
     "/rec/hdr", "<rec><hdr>Hdr</hdr></rec>", "/rec/hdr"},
    {"level-2 element, 8", 1, XD_OP_WRITE_TREE, "any   ",
     "<rec><hdr>Hdr</hdr><?top one   ?></rec>", "/rec/hdr", "<rec><hdr>Hdr</hdr></rec>",
     "/rec/hdr"},
    {"group, 7", 3, XD_OP_WRITE, "any   ", "<rec><?top one   ?><cust id=\"c1\"/></rec>",
     "/rec/cust",
     "<rec><cust id=\"c1\"/></rec>", "/rec/cust"},
    {"group, 8", 3, XD_OP_WRITE_TREE, "any   ", "<rec><?top one   ?>" CUST1 "</rec>", "/rec/cust",
     "<rec>" CUST1 "</rec>", "/rec/cust"},
    {"element in a group: the instruction beside it", 5, XD_OP_WRITE, "any   ",
     "<rec><cust id=\"c1\"><name>Ann </name><?mid two ?></cust></rec>", "/rec/cust/name",
     "<rec><cust id=\"c1\"><name>Ann </name></cust></rec>", "/rec/cust/name"},
    {"table in a table, 7", 7, XD_OP_WRITE, "any   ",
     "<rec><cust id=\"c1\"><?mid two ?><item/></cust></rec>", "/rec/cust/item",
     "<rec><cust id=\"c1\"><item/></cust></rec>", "/rec/cust/item"},
    {"table in a table, 8", 7, XD_OP_WRITE_TREE, "any   ",
     "<rec><cust id=\"c1\"><?mid two ?><item><sku>a1 </sku></item></cust></rec>", "/rec/cust/item",
     "<rec><cust id=\"c1\"><item><sku>a1 </sku></item></cust></rec>", "/rec/cust/item"},
    {"three levels down, 8", 8, XD_OP_WRITE_TREE, "any   ",
     "<rec><cust id=\"c1\"><item><sku>a1 </sku></item></cust></rec>", "/rec/cust/item/sku", nullptr,
     nullptr},
    {"attribute, 7", 4, XD_OP_WRITE, "any   ", "<rec><?top one   ?><cust id=\"c1\"/></rec>",
     "/rec/cust@id", "<rec><cust id=\"c1\"/></rec>", "/rec/cust"},
    {"attribute, 8", 4, XD_OP_WRITE_TREE, "any   ", "<rec><?top one   ?>" CUST1 "</rec>",
     "/rec/cust@id", "<rec>" CUST1 "</rec>", "/rec/cust"},
    {"element named by a holder, 7", 11, XD_OP_WRITE, "any   ", "<rec><any><v>vv</v></any></rec>",
     "/rec/any/v", nullptr, nullptr},
    // No element corresponds to v. A write that starts the document keeps
    // the branch of the nearest ancestor item with an element, without its
    // element children: the any item accepts every name, so that is hdr.
    // An insertion keeps the whole node it built (v in the any item's
    // place) and the position stays.
    {"holder gives no name, 7", 11, XD_OP_WRITE, "      ",
     "<rec><hdr>Hdr</hdr><?top one   ?></rec>",
     "/rec/hdr", "<rec><v>vv</v></rec>", "/rec"},
    {"holder gives no name, 8", 11, XD_OP_WRITE_TREE, "      ",
     "<rec><hdr>Hdr</hdr><?top one   ?></rec>", "/rec/hdr", "<rec><v>vv</v></rec>", "/rec"},
    {"last element, 7", 12, XD_OP_WRITE, "any   ", "<rec><?top one   ?><total>42</total></rec>",
     "/rec/total", "<rec><total>42</total></rec>", "/rec/total"},
};
#undef CUST1

TEST_F(BranchRule, BothWritesKeepTheBranch) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.label);
        put(b, b.item(10), c.holder);
        xd_item *item = b.item(c.item);
        Outcome a = into_empty(c.opcode, item);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.tree, c.empty);
        EXPECT_EQ(a.current, c.empty_current);
        Outcome z = below_root(c.opcode, item);
        EXPECT_EQ(z.status, 0);
        EXPECT_EQ(z.tree, c.below != nullptr ? c.below : c.empty);
        EXPECT_EQ(z.current, c.below_current != nullptr ? c.below_current : c.empty_current);
    }
}

// What the write does not keep is not checked: a value that cannot be
// written as XML outside the branch does not refuse the write, one inside
// it does, and then nothing is left built.
TEST_F(BranchRule, OnlyTheKeptBranchIsChecked) {
    put(b, b.find("total"), "\x01\x02");
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "into the empty document" : "below the root");
        Outcome a = empty ? into_empty(XD_OP_WRITE, b.find("name"))
                          : below_root(XD_OP_WRITE, b.find("name"));
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.tree, empty ? "<rec><cust id=\"c1\"><name>Ann </name><?mid two ?></cust></rec>"
                                : "<rec><cust id=\"c1\"><name>Ann </name></cust></rec>");
        Outcome r = empty ? into_empty(XD_OP_WRITE, b.find("total"))
                          : below_root(XD_OP_WRITE, b.find("total"));
        EXPECT_EQ(r.status, XD_STATUS_NOT_XML);
        EXPECT_EQ(r.tree, empty ? "(no document)" : "<rec/>");
    }
}

// The write through the file handler starts a document that holds only
// instructions or pass-through text: the branch follows them. Called
// directly on a document with a root element, the write that starts a
// document finds no place and changes nothing.
TEST_F(BranchRule, WhatTheDocumentAlreadyHolds) {
    prepare();
    f.opcode = XD_OP_INSERT_PI;
    char pi[] = "app go";
    f.op_text_len = 6;
    CBL_XMLIO_INTERFACE(&f, pi);
    ASSERT_EQ(f.status, 0);
    f.opcode = XD_OP_WRITE;
    f.op_item = b.find("total");
    CBL_XMLIO_INTERFACE(&f, nullptr);
    Outcome a = outcome();
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.tree, "<?app go?><rec><?top one   ?><total>42</total></rec>");
    EXPECT_EQ(a.current, "/rec/total");

    for (uint8_t opcode : {uint8_t(XD_OP_WRITE), uint8_t(XD_OP_WRITE_TREE)}) {
        SCOPED_TRACE(int(opcode));
        Outcome z = below_root(opcode, b.find("total")); // prepares <rec/>
        ASSERT_EQ(z.status, 0);
        f.opcode = opcode;
        f.status = 0;
        qZt_xe_xmlio_write_stream(&f, opcode == XD_OP_WRITE ? 0 : 1);
        EXPECT_EQ(f.status, XD_STATUS_NO_PLACE);
        EXPECT_EQ(outcome().tree, z.tree);
    }
}

} // namespace
