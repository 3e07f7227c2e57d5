// Update operations and record writes on small documents: insertion beside
// the current node and below it, attribute writes, replacement of a node,
// an ancestor and the root, deletion, processing instructions and
// pass-through text, the refusals, and opcodes 7 to 12 through
// CBL_XMLIO_INTERFACE on a block set up by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "support/tree_text.h"

using xd_test::Block;
using xd_test::ItemDesc;
using namespace xd_update_test;

namespace {

// Runs the update opcodes on a small parsed document and checks the tree, the current node, the
// read state, the status and the modified flag. The fixture joins a record area described by item
// descriptors with a file block f whose doc holds the tree. A test sets f.doc->current and
// read_state by hand, then goes through call() or insert_text() to the file handler, which builds
// nodes from the record area and updates f. Reloading frees the old tree, so nodes must be looked
// up again with at() afterwards. A derived fixture starts without a document, where the first
// record write has to create one.
const char kDocument[] = "<rec><hdr>H</hdr>"
                         "<cust id=\"1\"><name>Ann</name><item><sku>a1</sku></item></cust>"
                         "<cust id=\"2\"><name>Bob</name></cust>"
                         "<total>9</total></rec>";

// rec
//   hdr   X(3)
//   cust  OCCURS 3: @id X(2), name X(4), item OCCURS 2: sku X(3)
//   total X(2)
//   a text item X(2)
class Update : public testing::Test {
protected:
    // The first number of an item is its level and gives the nesting. Counted from 0, the unnamed
    // text item is number 8; tests reach it as b.item(8), since it has no name to search for.
    Update()
        : b({group(1, "rec"), alnum(2, "hdr", 3), group(2, "cust", 3),
             alnum(3, "id", 2, XD_ITEM_ATTRIBUTE), alnum(3, "name", 4), group(3, "item", 2),
             alnum(4, "sku", 3), alnum(2, "total", 2), alnum(2, "", 2)}) {
        b.link();
        dm = DMInit(0, 0, 0, 0, 0);
        f = b.file_info();
        f.flags = XD_FILE_LINKED;
        f.dm_handle = dm;
        // Both numbers count from 1: record_no selects the record description of the operation,
        // doc_record_no the one the document belongs to. Operations on a held document are refused
        // with XD_STATUS_NO_MATCH when they disagree.
        f.record_no = 1;
        f.doc_record_no = 1;
        // load() drops the previous document first and so reads f.doc, which is why f is filled
        // before this.
        load(kDocument);
        // The record: customer 1 is "7 Cy" with items c1 and c2.
        cust(1, "7 ", "Cy  ", "c1 ", "c2 ");
        put(b, b.find("hdr"), "Hdr");
        put(b, b.find("total"), "42");
        put(b, b.item(8), "tx");
    }
    // Also frees a document that the handler created during a test, since drop() takes whatever
    // f.doc holds at the end.
    ~Update() override {
        drop();
        DMTerm(dm);
        rt_set_codeset(-1);
    }

    // Returns void because ASSERT_EQ needs that, and it keeps the assertion out of the
    // constructor, where it cannot be used.
    void load(const char *text) {
        // Frees the old tree before parsing, so any node pointer a test still holds is dangling
        // from here on. If parsing fails, f.doc stays null.
        drop();
        xd_node *root = nullptr;
        xd_parse_error record{};
        xd_parse_error *rp = &record;
        ASSERT_EQ(qZt_xe_xml_dom_parse(nullptr, text, static_cast<int32_t>(std::strlen(text)),
                                       &root, &rp, XD_PARSE_TREE),
                  0);
        std::free(record.message);
        // calloc leaves current null and read_state 0: a freshly loaded document has no position
        // until the test sets one.
        f.doc = static_cast<xd_document *>(std::calloc(1, sizeof(xd_document)));
        f.doc->doc_node = root;
    }
    void drop() {
        if (f.doc != nullptr) {
            qZt_xe_xml_dom_free_node(f.doc->doc_node, 1);
            std::free(f.doc);
            // Makes a second call harmless, as when a test drops the document and the destructor
            // runs afterwards.
            f.doc = nullptr;
        }
    }
    // Occurrence k of cust in the record area.
    void cust(int k, const std::string &id, const std::string &name, const std::string &sku1,
              const std::string &sku2) {
        // Offset of occurrence k from the first. An occurrence takes 2 bytes of id, 4 of name and
        // twice 3 of sku, together 12, so k = 3 starts 24 bytes on.
        size_t base = static_cast<size_t>(k - 1) * static_cast<size_t>(b.find("cust")->size);
        put(b, b.find("id"), id, base);
        put(b, b.find("name"), name, base);
        put(b, b.find("sku"), sku1, base);
        // An item consists of its 3-byte sku alone, so the sku of the second item lies 3 bytes
        // after the first.
        put(b, b.find("sku"), sku2, base + 3);
    }
    // The element reached by a path of names, each with an optional
    // 1-based index among the siblings of that name: "rec/cust:2/name".
    xd_node *at(const std::string &path) {
        // The search begins at the document node, so a path starts with the root's name. An empty
        // path gives the document node itself, and a step that finds nothing gives null.
        xd_node *n = f.doc->doc_node;
        size_t i = 0;
        while (n != nullptr && i < path.size()) {
            size_t j = path.find('/', i);
            std::string step = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
            // After the last step i equals the path's length, which ends the loop.
            i = j == std::string::npos ? path.size() : j + 1;
            int want = 1;
            size_t colon = step.find(':');
            if (colon != std::string::npos) {
                want = std::stoi(step.substr(colon + 1));
                step = step.substr(0, colon);
            }
            xd_node *c = n->first_child;
            // The order of the tests matters: seen goes up only for elements of the wanted name,
            // so text and other elements do not shift the index. For "cust:2" it is 1 at the first
            // customer and stops at 2 on the second. With too few matches c runs to null.
            for (int seen = 0; c != nullptr; c = c->next)
                if (c->kind == XD_ELEMENT && step == c->name && ++seen == want)
                    break;
            n = c;
        }
        return n;
    }
    std::string text() {
        // The soundness check covers the whole tree. A test that calls tree_text() on a branch
        // does not get it and has to call text() for that.
        expect_sound(f.doc->doc_node, f.doc->doc_node);
        return tree_text(f.doc->doc_node);
    }
    xd_item *item(const char *name) { return b.find(name); }
    // One operation through the file handler.
    int32_t call(uint8_t opcode, xd_item *op_item, void *value = nullptr) {
        f.opcode = opcode;
        f.op_item = op_item;
        // The handler reports through f alone. It may change f.op_item as well as the position, so
        // tests look at f afterwards and not at what they passed in.
        CBL_XMLIO_INTERFACE(&f, value);
        return f.status;
    }
    int32_t insert_text(uint8_t opcode, const std::string &t) {
        // Copied into a member because f.op_text still points at these characters after the call;
        // a local copy would be gone by then.
        text_buffer = t;
        f.op_text_len = static_cast<int32_t>(text_buffer.size());
        // Element 0 of an empty string is its terminator, so an empty text still passes a real
        // address. The null address is tested separately.
        return call(opcode, nullptr, &text_buffer[0]);
    }

    Block b;
    int32_t dm = 0;
    xd_file_info f;
    std::string text_buffer;
};

// Customer 1 of the record area as the handler builds it. Values keep their full width with
// trailing blanks, so "7 " does not become "7".
const char kNewCust[] =
    "<cust id=\"7 \"><name>Cy  </name><item><sku>c1 </sku></item><item><sku>c2 </sku></item></cust>";

TEST_F(Update, WriteTreeBesideTheCurrentNode) {
    const struct {
        const char *name;
        int32_t read_state;
        const char *expected;
    } cases[] = {
        {"after", 0,
         "<rec><hdr>H</hdr><cust id=\"1\"><name>Ann</name><item><sku>a1</sku></item></cust>%"
         "<cust id=\"2\"><name>Bob</name></cust><total>9</total></rec>"},
        {"after_deleted", -1,
         "<rec><hdr>H</hdr><cust id=\"1\"><name>Ann</name><item><sku>a1</sku></item></cust>%"
         "<cust id=\"2\"><name>Bob</name></cust><total>9</total></rec>"},
        {"before", 1,
         "<rec><hdr>H</hdr>%<cust id=\"1\"><name>Ann</name><item><sku>a1</sku></item></cust>"
         "<cust id=\"2\"><name>Bob</name></cust><total>9</total></rec>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(kDocument);
        // Cleared so that the check at the end shows this write setting the flag and not an
        // earlier one.
        f.flags &= ~XD_FILE_MODIFIED;
        f.doc->current = at("rec/cust");
        f.doc->read_state = c.read_state;
        EXPECT_EQ(call(XD_OP_WRITE_TREE, item("cust")), 0);
        std::string expected = c.expected;
        expected.replace(expected.find('%'), 1, kNewCust);
        EXPECT_EQ(text(), expected);
        // Either way this is the new node: inserted before, it becomes the first customer, and
        // inserted after, the second.
        EXPECT_EQ(f.doc->current, c.read_state > 0 ? at("rec/cust") : at("rec/cust:2"));
        EXPECT_EQ(f.doc->read_state, 0);
        EXPECT_NE(f.flags & XD_FILE_MODIFIED, 0u);
    }
}

TEST_F(Update, WriteKeepsTextAndAttributesOnly) {
    f.doc->current = at("rec/cust:2");
    put(b, b.find("sku"), "\x01\x02\x03"); // children left out are not built
    // Plain write differs from the tree write in keeping an element's own text and attributes but
    // no child elements. For cust that leaves the id.
    EXPECT_EQ(call(XD_OP_WRITE, item("cust")), 0);
    EXPECT_EQ(tree_text(at("rec/cust:3")), "<cust id=\"7 \"/>");
    EXPECT_EQ(f.doc->current, at("rec/cust:3"));
    // An elementary item keeps its text.
    f.doc->current = at("rec/hdr");
    EXPECT_EQ(call(XD_OP_WRITE, item("hdr")), 0);
    EXPECT_EQ(tree_text(at("rec/hdr:2")), "<hdr>Hdr</hdr>");
}

TEST_F(Update, DeepWriteKeepsOnlyThePath) {
    // The written item lies below the level of the current node, so a new customer is built around
    // it. The expected text has that customer at the end of rec, after total, although the current
    // node is hdr. It holds the path down to the item plus the attributes on that path, and the
    // position goes to the written item, not to the customer.
    const struct {
        const char *name;
        const char *op_item;
        uint8_t opcode;
        const char *branch;
        const char *current;
    } cases[] = {
        {"sku", "sku", XD_OP_WRITE, "<cust id=\"7 \"><item><sku>c1 </sku></item></cust>",
         "rec/cust:3/item/sku"},
        {"group_write", "item", XD_OP_WRITE, "<cust id=\"7 \"><item/></cust>", "rec/cust:3/item"},
        {"group_write_tree", "item", XD_OP_WRITE_TREE,
         "<cust id=\"7 \"><item><sku>c1 </sku></item></cust>", "rec/cust:3/item"},
        {"name", "name", XD_OP_WRITE, "<cust id=\"7 \"><name>Cy  </name></cust>",
         "rec/cust:3/name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(kDocument);
        f.doc->current = at("rec/hdr");
        EXPECT_EQ(call(c.opcode, item(c.op_item)), 0);
        EXPECT_EQ(text(), std::string("<rec><hdr>H</hdr>"
                                      "<cust id=\"1\"><name>Ann</name><item><sku>a1</sku></item></cust>"
                                      "<cust id=\"2\"><name>Bob</name></cust><total>9</total>") +
                              c.branch + "</rec>");
        EXPECT_EQ(f.doc->current, at(c.current));
        EXPECT_EQ(f.doc->read_state, 0);
    }
}

TEST_F(Update, DeepWriteBuildsNothingBesideThePath) {
    // Values that cannot be written sit everywhere off the path: in the
    // name, in the second item, in the other customers. None of them is
    // built, so the write goes through.
    put(b, b.find("name"), "\x01\x01\x01\x01");
    // Offset 3 reaches the sku of the second item, while the first one, which is on the path,
    // keeps "c1 ".
    put(b, b.find("sku"), "\x02\x02\x02", 3);
    cust(2, "\x03 ", "\x03   ", "\x03  ", "\x03  ");
    cust(3, "\x03 ", "\x03   ", "\x03  ", "\x03  ");
    f.doc->current = at("rec/hdr");
    EXPECT_EQ(call(XD_OP_WRITE, item("sku")), 0);
    EXPECT_EQ(tree_text(at("rec/cust:3")), "<cust id=\"7 \"><item><sku>c1 </sku></item></cust>");
    // A value on the path is refused, and nothing is left behind.
    put(b, b.find("id"), "\x04 ");
    f.doc->current = at("rec/hdr");
    // Taken after the successful write above, so the comparison expects that customer to be still
    // there and no second one.
    std::string before = text();
    EXPECT_EQ(call(XD_OP_WRITE, item("sku")), XD_STATUS_NOT_XML);
    EXPECT_EQ(text(), before);
}

TEST_F(Update, DeepWriteWithoutTheItemsNodeKeepsTheWholeBranch) {
    // The item table of customer 1 counts 0: the branch holds no sku node,
    // stays whole, and the position does not move.
    b.counters()[item("item")->slot] = 0;
    f.doc->current = at("rec/hdr");
    EXPECT_EQ(call(XD_OP_WRITE, item("sku")), 0);
    // Compare the usual result for sku, which leaves out the name. With no sku to lead to there is
    // no path to cut down to, so the name stays in.
    EXPECT_EQ(tree_text(at("rec/cust:3")), "<cust id=\"7 \"><name>Cy  </name></cust>");
    EXPECT_EQ(f.doc->current, at("rec/hdr"));
}

TEST_F(Update, DeepWriteFindsTheItemInALaterOccurrence) {
    // In customer 1, item 1 holds no sku and item 2 one: the path runs
    // through item 2, and item 1 goes.
    xd_item *it = item("item");
    // The counters hold occurrence counts. The slot of sku is its count in the first item, and
    // adding the span of item gives the count in the second.
    b.counters()[item("sku")->slot] = 0;
    b.counters()[item("sku")->slot + it->span] = 1;
    f.doc->current = at("rec/hdr");
    EXPECT_EQ(call(XD_OP_WRITE, item("sku")), 0);
    EXPECT_EQ(tree_text(at("rec/cust:3")), "<cust id=\"7 \"><item><sku>c2 </sku></item></cust>");
    EXPECT_EQ(f.doc->current, at("rec/cust:3/item/sku"));
}

TEST_F(Update, WriteOfATableBuildsOneOccurrence) {
    // Occurrences 2 and 3 hold values that cannot be written: building them
    // (and releasing them) would refuse the write.
    cust(2, "\x05 ", "\x05   ", "\x05  ", "\x05  ");
    cust(3, "\x05 ", "\x05   ", "\x05  ", "\x05  ");
    f.doc->current = at("rec/cust:2");
    EXPECT_EQ(call(XD_OP_WRITE_TREE, item("cust")), 0);
    // One customer and no blank or refused ones: a table item is written from its first occurrence
    // alone.
    EXPECT_EQ(tree_text(at("rec/cust:3")), kNewCust);
}

TEST_F(Update, ManyRecordsWrittenOneAfterAnother) {
    f.doc->current = at("rec/cust:2");
    const int n = 20000;
    // Each write goes after the current node and makes the new one current, so the records line up
    // in order. ASSERT ends the loop at the first failure instead of reporting thousands.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(call(XD_OP_WRITE, item("cust")), 0) << i;
    int custs = 0;
    for (xd_node *c = at("rec")->first_child; c != nullptr; c = c->next)
        custs += std::strcmp(c->name, "cust") == 0;
    // The two customers of the loaded document count too.
    EXPECT_EQ(custs, n + 2);
    // Writing began at the second customer, so the last record written still stands directly
    // before total.
    EXPECT_EQ(f.doc->current->next, at("rec/total"));
}

TEST_F(Update, AttributeWrites) {
    // At an attribute of the element: a new attribute beside it.
    f.doc->current = at("rec/cust")->first_attr;
    EXPECT_EQ(call(XD_OP_WRITE, item("id")), 0);
    EXPECT_EQ(tree_text(at("rec/cust")),
              "<cust id=\"1\" id=\"7 \"><name>Ann</name><item><sku>a1</sku></item></cust>");
    // The new attribute goes to the end of the list and becomes the position. op_item still names
    // id, unlike in the next part, where it changes to the element that was written.
    EXPECT_EQ(f.doc->current, at("rec/cust")->last_attr);
    EXPECT_EQ(f.op_item, item("id"));
    // At an element: the attribute's element is written, and op_item
    // names it afterwards.
    load(kDocument);
    f.doc->current = at("rec/cust:2");
    EXPECT_EQ(call(XD_OP_WRITE, item("id")), 0);
    EXPECT_EQ(tree_text(at("rec/cust:3")), "<cust id=\"7 \"/>");
    EXPECT_EQ(f.op_item, item("cust"));
    // A blank attribute value still writes; an attribute without a name
    // would clear the position (not reachable with a named item).
    load(kDocument);
    put(b, b.find("id"), "  ");
    f.doc->current = at("rec/cust:2")->first_attr;
    EXPECT_EQ(call(XD_OP_WRITE, item("id")), 0);
    // A blank value keeps its two blanks in an attribute; in the text of an element a blank value
    // leaves nothing.
    EXPECT_EQ(tree_text(at("rec/cust:2")), "<cust id=\"2\" id=\"  \"><name>Bob</name></cust>");
}

TEST_F(Update, BranchThatBuildsNothing) {
    f.doc->current = at("rec/hdr");
    std::string before = text();
    f.flags &= ~XD_FILE_MODIFIED;
    // The item has text but no name, so there is no element to place beside the current node. The
    // refusal must leave the tree, the position and the modified flag as they were.
    EXPECT_EQ(call(XD_OP_WRITE, b.item(8)), XD_STATUS_NO_PLACE); // a text item: no node
    EXPECT_EQ(text(), before);
    EXPECT_EQ(f.doc->current, at("rec/hdr"));
    EXPECT_EQ(f.flags & XD_FILE_MODIFIED, 0u);
}

TEST_F(Update, ReplaceTheCurrentNode) {
    f.doc->current = at("rec/cust:2");
    EXPECT_EQ(call(XD_OP_REPLACE, item("cust")), 0);
    EXPECT_EQ(text(), std::string("<rec><hdr>H</hdr><cust id=\"1\"><name>Ann</name><item><sku>a1</sku>"
                                  "</item></cust>") +
                          kNewCust + "<total>9</total></rec>");
    // The old node is gone after the replacement, so the position must be on its successor in the
    // same place.
    EXPECT_EQ(f.doc->current, at("rec/cust:2"));
}

TEST_F(Update, ReplaceAnAncestorOfTheCurrentNode) {
    // The position is an attribute of the customer being replaced and would vanish with it, so it
    // moves up to the new customer.
    f.doc->current = at("rec/cust:2")->first_attr;
    EXPECT_EQ(call(XD_OP_REPLACE, item("cust")), 0);
    EXPECT_EQ(tree_text(at("rec/cust:2")), kNewCust);
    EXPECT_EQ(f.doc->current, at("rec/cust:2"));
}

TEST_F(Update, ReplaceBelowTheCurrentNodeKeepsThePosition) {
    f.doc->current = at("rec");
    // Any value other than 0 would do: it shows that the read state is left alone and not reset as
    // after a write.
    f.doc->read_state = 3;
    EXPECT_EQ(call(XD_OP_REPLACE, item("name")), 0);
    // The search runs downwards from rec and takes the first name it meets, in customer 1. The
    // item beside it is untouched, and the second customer is not considered.
    EXPECT_EQ(tree_text(at("rec/cust")),
              "<cust id=\"1\"><name>Cy  </name><item><sku>a1</sku></item></cust>");
    EXPECT_EQ(f.doc->current, at("rec"));
    EXPECT_EQ(f.doc->read_state, 3);
}

TEST_F(Update, ReplaceTheRoot) {
    f.doc->current = at("rec");
    EXPECT_EQ(call(XD_OP_REPLACE, b.item(0)), 0);
    // Customers 2 and 3 of the record area are blank here. They are built all the same, with empty
    // elements but with the blanks kept in the attribute.
    const std::string blank =
        "<cust id=\"  \"><name/><item><sku/></item><item><sku/></item></cust>";
    EXPECT_EQ(text(), std::string("<rec><hdr>Hdr</hdr>") + kNewCust + blank + blank +
                          "<total>42</total>tx</rec>");
    EXPECT_EQ(f.doc->current, at("rec"));
    // A single child of the document node means that the old root was taken out and not merely
    // joined by the new one.
    EXPECT_EQ(f.doc->doc_node->first_child, f.doc->doc_node->last_child);
}

TEST_F(Update, FailedReplaceLosesNothing) {
    const struct {
        const char *name;
        const char *current;
        bool root;
    } cases[] = {{"record", "rec/cust:2", false}, {"root", "rec", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(kDocument);
        // The control character makes the new branch impossible to build. Both cases contain this
        // name, one as part of the customer and one as part of the whole record.
        put(b, b.find("name"), "C\x07  ");
        f.doc->current = at(c.current);
        f.doc->read_state = 1;
        f.flags &= ~XD_FILE_MODIFIED;
        std::string before = text();
        // The pointer itself is kept, because equal text would not show whether the node had been
        // rebuilt. After the failure it must be the same node.
        xd_node *cur = f.doc->current;
        EXPECT_EQ(call(XD_OP_REPLACE, c.root ? b.item(0) : item("cust")), XD_STATUS_NOT_XML);
        EXPECT_EQ(text(), before);
        EXPECT_EQ(f.doc->current, cur);
        EXPECT_EQ(f.doc->read_state, 1);
        EXPECT_EQ(f.flags & XD_FILE_MODIFIED, 0u);
    }
}

TEST_F(Update, DeleteMovesToTheNextNode) {
    f.doc->current = at("rec/cust");
    EXPECT_EQ(call(XD_OP_DELETE, item("cust")), 0);
    EXPECT_EQ(text(), "<rec><hdr>H</hdr><cust id=\"2\"><name>Bob</name></cust><total>9</total></rec>");
    // Customer 2 has moved up and is now the first. The read state of -1 says that the node at the
    // position is the one after a deletion.
    EXPECT_EQ(f.doc->current, at("rec/cust"));
    EXPECT_EQ(f.doc->read_state, -1);
    // The current node inside the deleted one.
    f.doc->current = at("rec/cust/name");
    f.doc->read_state = 0;
    // From an element inside the customer the customer itself is not found, while from its own
    // attribute, as next, it is.
    EXPECT_EQ(call(XD_OP_DELETE, item("cust")), XD_STATUS_NO_MATCH); // not found from below
    f.doc->current = at("rec/cust")->first_attr;
    EXPECT_EQ(call(XD_OP_DELETE, item("cust")), 0);
    EXPECT_EQ(f.doc->current, at("rec/total"));
    EXPECT_EQ(f.doc->read_state, -1);
    // The last node: no position afterwards.
    EXPECT_EQ(call(XD_OP_DELETE, item("total")), 0);
    // The total was the last child, so there is no following node. The position becomes null and
    // does not fall back to hdr, and the next deletion has nothing to work on.
    EXPECT_EQ(f.doc->current, nullptr);
    EXPECT_EQ(text(), "<rec><hdr>H</hdr></rec>");
    EXPECT_EQ(call(XD_OP_DELETE, item("hdr")), XD_STATUS_NOTHING_TO_READ);
    // Deleting below the current node leaves the position.
    load(kDocument);
    f.doc->current = at("rec");
    f.doc->read_state = 2;
    // The one sku of the document lies two levels below the current node; neither the position nor
    // the read state changes.
    EXPECT_EQ(call(XD_OP_DELETE, item("sku")), 0);
    EXPECT_EQ(f.doc->current, at("rec"));
    EXPECT_EQ(f.doc->read_state, 2);
}

TEST_F(Update, ProcessingInstructionsAndPassThroughText) {
    // The first blank ends the target and further ones belong to the data, as in "a  b", but data
    // that is entirely blank is dropped. Pass-through text gets a line end added unless the flag
    // forbids it. tree_text shows such text in double square brackets.
    const struct {
        const char *name;
        uint8_t opcode;
        const char *text;
        uint32_t flags;
        const char *expected;
    } cases[] = {
        {"pi", XD_OP_INSERT_PI, "a b c", 0, "<?a b c?>"},
        {"pi_target_only", XD_OP_INSERT_PI, "a  ", 0, "<?a?>"},
        {"pi_no_space", XD_OP_INSERT_PI, "target", 0, "<?target?>"},
        {"pi_data_spaces", XD_OP_INSERT_PI, "a  b", 0, "<?a  b?>"},
        {"pi_blank_data", XD_OP_INSERT_PI, "a \t\n ", 0, "<?a?>"},
        {"text", XD_OP_INSERT_TEXT, "<x>&</x>", 0, "[[<x>&</x>\r\n]]"},
        {"text_no_breaks", XD_OP_INSERT_TEXT, "<x/>", XD_FILE_NO_LINE_BREAKS, "[[<x/>]]"},
        {"text_blank", XD_OP_INSERT_TEXT, "  ", XD_FILE_NO_LINE_BREAKS, "[[  ]]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(kDocument);
        // Assigned and not combined, so the modified flag and the line-break flag of the previous
        // case are gone.
        f.flags = XD_FILE_LINKED | c.flags;
        f.doc->current = at("rec/hdr");
        // Makes the insertion go before hdr, which is the first child, so the new node has to
        // become the first child of rec.
        f.doc->read_state = 1;
        EXPECT_EQ(insert_text(c.opcode, c.text), 0);
        // Compares the start of the branch: 5 is the length of "<rec>", followed by the expected
        // node.
        EXPECT_EQ(tree_text(at("rec")).substr(0, 5 + std::strlen(c.expected)),
                  std::string("<rec>") + c.expected);
        EXPECT_EQ(f.doc->current, at("rec")->first_child);
        EXPECT_EQ(f.doc->read_state, 0);
        EXPECT_EQ(f.doc->current->verbatim, c.opcode == XD_OP_INSERT_TEXT ? 1 : 0);
        EXPECT_NE(f.flags & XD_FILE_MODIFIED, 0u);
        EXPECT_EQ(f.op_text, &text_buffer[0]);
    }
}

TEST_F(Update, RefusedInstructions) {
    const struct {
        // The leading-blank row is refused because the target would be empty. The target xml is
        // refused here since the position is inside the root; an empty document accepts it as its
        // declaration.
        const char *name;
        std::string text;
    } cases[] = {
        {"ends_markup", "a b?>c"},
        {"target_not_a_name", "1a b"},
        {"empty", ""},
        {"blank", "   "},
        {"leading_space", " a b"},
        {"reserved_target", "xml version=\"1.0\""},
        {"control_in_data", "a b\x01"},
        {"zero_in_target", std::string("a\0b c", 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(kDocument);
        f.flags = XD_FILE_LINKED;
        f.doc->current = at("rec/hdr");
        std::string before = text();
        EXPECT_EQ(insert_text(XD_OP_INSERT_PI, c.text), XD_STATUS_NOT_XML);
        EXPECT_EQ(text(), before);
        EXPECT_EQ(f.doc->current, at("rec/hdr"));
        EXPECT_EQ(f.flags & XD_FILE_MODIFIED, 0u);
    }
    // Pass-through text is the program's own markup and is not checked.
    EXPECT_EQ(insert_text(XD_OP_INSERT_TEXT, "\x01?>"), 0);
    // Trailing zero bytes are padding.
    EXPECT_EQ(insert_text(XD_OP_INSERT_PI, std::string("p d\0\0", 5)), 0);
    EXPECT_EQ(tree_text(f.doc->current), "<?p d?>");
}

// No text at all (length 0, no address): an instruction without a target
// is refused and nothing changes; pass-through text is the line end alone.
TEST_F(Update, EmptyTextWithoutAnAddress) {
    const struct {
        const char *name;
        uint8_t opcode;
        // Whether a document is loaded before the operation.
        bool held;
        uint32_t flags;
        int32_t status;
        const char *inserted; // the current node afterwards, "" for none
    } cases[] = {
        {"pi", XD_OP_INSERT_PI, true, 0, XD_STATUS_NOT_XML, ""},
        {"pi_no_document", XD_OP_INSERT_PI, false, 0, XD_STATUS_NOT_XML, ""},
        {"text", XD_OP_INSERT_TEXT, true, 0, 0, "[[\r\n]]"},
        {"text_no_line_end", XD_OP_INSERT_TEXT, true, XD_FILE_NO_LINE_BREAKS, 0, "[[]]"},
        {"text_no_document", XD_OP_INSERT_TEXT, false, 0, 0, "[[\r\n]]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held) {
            load(kDocument);
            f.doc->current = at("rec/hdr");
        } else {
            drop();
        }
        f.flags = XD_FILE_LINKED | c.flags;
        // text() follows f.doc and cannot be called when there is none.
        std::string before = c.held ? text() : "";
        f.op_text_len = 0;
        EXPECT_EQ(call(c.opcode, nullptr, nullptr), c.status);
        if (c.status != 0) {
            if (c.held) {
                EXPECT_EQ(text(), before);
                EXPECT_EQ(f.doc->current, at("rec/hdr"));
            } else {
                // The text is refused before a document is created for it, so none is left behind.
                EXPECT_EQ(f.doc, nullptr);
            }
            EXPECT_EQ(f.flags & XD_FILE_MODIFIED, 0u);
        } else {
            // Without a document the insertion has to create one and set its position, which the
            // next lines rely on.
            ASSERT_NE(f.doc, nullptr);
            ASSERT_NE(f.doc->current, nullptr);
            EXPECT_EQ(tree_text(f.doc->current), c.inserted);
            EXPECT_NE(f.flags & XD_FILE_MODIFIED, 0u);
        }
    }
}

TEST_F(Update, InsertionsIntoAnEmptyDocument) {
    drop();
    // An XML declaration may open a document.
    EXPECT_EQ(insert_text(XD_OP_INSERT_PI, "xml version=\"1.0\""), 0);
    ASSERT_NE(f.doc, nullptr);
    EXPECT_EQ(text(), "<?xml version=\"1.0\"?>");
    // The inserted declaration becomes the position, so an insertion with read state 0 goes after
    // it.
    EXPECT_EQ(f.doc->current, f.doc->doc_node->first_child);
    // After it, not before it.
    EXPECT_EQ(insert_text(XD_OP_INSERT_PI, "xml version=\"1.0\""), XD_STATUS_NOT_XML);
    // Nor a second one before it: the document would have two, and could
    // no longer be written.
    f.doc->read_state = 1;
    // The first insertion set this flag; clearing it lets the check below see whether the refused
    // one sets it again.
    f.flags &= ~XD_FILE_MODIFIED;
    EXPECT_EQ(insert_text(XD_OP_INSERT_PI, "xml version=\"1.0\""), XD_STATUS_NOT_XML);
    EXPECT_EQ(text(), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(f.doc->current, f.doc->doc_node->first_child);
    EXPECT_EQ(f.flags & XD_FILE_MODIFIED, 0u);
    f.doc->read_state = 0;
    f.flags |= XD_FILE_NO_LINE_BREAKS;
    // With the read state back at 0 the text goes after the declaration. Line breaks are off, so
    // it is stored as given.
    EXPECT_EQ(insert_text(XD_OP_INSERT_TEXT, "<!-- c -->"), 0);
    EXPECT_EQ(text(), "<?xml version=\"1.0\"?>[[<!-- c -->]]");
    drop();
    EXPECT_EQ(insert_text(XD_OP_INSERT_TEXT, "<!-- only -->"), 0);
    EXPECT_EQ(text(), "[[<!-- only -->]]");
    EXPECT_EQ(f.doc->doc_node->first_child->parent, f.doc->doc_node);
}

TEST_F(Update, RecordWriteAfterTextInAnEmptyDocument) {
    // Pass-through text does not make the document hold records: a record
    // written next starts the document instead of giving -6.
    drop();
    // 0 means that the document belongs to no record description yet; the first record write sets
    // it.
    f.doc_record_no = 0;
    f.flags = XD_FILE_LINKED | XD_FILE_MEMORY | XD_FILE_NO_LINE_BREAKS;
    EXPECT_EQ(insert_text(XD_OP_INSERT_TEXT, "<!-- c -->"), 0);
    // Only the mismatch status is ruled out. No target is set up for the file here, so success is
    // not required; the fixture EmptyDocument at the end has one and does expect 0.
    EXPECT_NE(call(XD_OP_WRITE_TREE, item("cust")), XD_STATUS_NO_MATCH);
    EXPECT_EQ(f.doc_record_no, 1);
    drop();
    f.doc_record_no = 0;
    EXPECT_EQ(insert_text(XD_OP_INSERT_TEXT, "<!-- c -->"), 0);
    EXPECT_NE(call(XD_OP_WRITE, item("cust")), XD_STATUS_NO_MATCH);
    EXPECT_EQ(f.doc_record_no, 1);
}

TEST_F(Update, IndicesThatNameNoRecord) {
    f.doc->current = at("rec/cust");
    std::string before = text();
    // The block has one record description, so 1 is the only valid number. The list has 0, a
    // negative number, the first one past the end and a very large one.
    for (int32_t no : {0, -1, 2, 1 << 30}) {
        SCOPED_TRACE(no);
        f.record_no = no;
        for (uint8_t op : {XD_OP_WRITE, XD_OP_WRITE_TREE, XD_OP_DELETE, XD_OP_REPLACE})
            EXPECT_EQ(call(op, item("cust")), XD_STATUS_NO_MATCH) << int(op);
        // The next two functions are called directly and not through the handler, with both
        // numbers out of range.
        f.doc_record_no = no;
        qZt_xe_xml_dom_insert(&f, 1);
        EXPECT_EQ(f.status, XD_STATUS_NO_MATCH);
        // Cleared so that the second check cannot be met by the status the first call left.
        f.status = 0;
        qZt_xe_xml_dom_modify(&f, at("rec/cust"));
        EXPECT_EQ(f.status, XD_STATUS_NO_MATCH);
        // Put back to 1, so that in the next round the opcodes meet a wrong record_no alone.
        f.doc_record_no = 1;
    }
    f.record_no = 1;
    for (int32_t len : {-1, -100}) {
        // A negative length is refused for both opcodes whatever the address, so the buffer's
        // contents play no part.
        f.op_text_len = len;
        EXPECT_EQ(call(XD_OP_INSERT_TEXT, nullptr, &text_buffer), XD_STATUS_NOT_XML);
        EXPECT_EQ(call(XD_OP_INSERT_PI, nullptr, &text_buffer), XD_STATUS_NOT_XML);
    }
    EXPECT_EQ(text(), before);
}

TEST_F(Update, OtherRecordDescriptions) {
    // Record description 2 on a document of description 1, and an op_item
    // that belongs to another description.
    Block two({group(1, "rec"), alnum(2, "hdr", 3), group(1, "other"), alnum(2, "x", 1)});
    two.link();
    xd_file_info g = two.file_info();
    g.flags = XD_FILE_LINKED;
    g.dm_handle = dm;
    // Borrowed from f, which still owns the document. g must not free it, as the fixture's
    // destructor does so.
    g.doc = f.doc;
    g.doc_record_no = 1;
    g.record_no = 2;
    g.doc->current = at("rec/hdr");
    for (uint8_t op : {XD_OP_WRITE, XD_OP_DELETE, XD_OP_REPLACE}) {
        g.opcode = op;
        g.op_item = two.find("x");
        CBL_XMLIO_INTERFACE(&g, nullptr);
        EXPECT_EQ(g.status, XD_STATUS_NO_MATCH) << int(op);
        g.record_no = 1; // right number, item of description 2
        CBL_XMLIO_INTERFACE(&g, nullptr);
        EXPECT_EQ(g.status, XD_STATUS_NO_MATCH) << int(op);
        // Restores the mismatch of numbers for the next opcode, after the second call tested the
        // foreign item on its own.
        g.record_no = 2;
    }
}

TEST_F(Update, OperationsWithoutADocumentOrPosition) {
    drop();
    EXPECT_EQ(call(XD_OP_DELETE, item("cust")), XD_STATUS_NO_DOCUMENT);
    EXPECT_EQ(call(XD_OP_REPLACE, item("cust")), XD_STATUS_NO_DOCUMENT);
    // A record write into an empty document of a file without a target.
    EXPECT_EQ(call(XD_OP_WRITE, item("cust")), XD_STATUS_NOT_OPEN);
    load(kDocument);
    f.doc->current = nullptr;
    EXPECT_EQ(call(XD_OP_WRITE, item("cust")), XD_STATUS_NO_PLACE);
    // The same missing position gives another status here than for the write above: deletion and
    // replacement need a node to work on, a write needs a place.
    EXPECT_EQ(call(XD_OP_DELETE, item("cust")), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(call(XD_OP_REPLACE, item("cust")), XD_STATUS_NOTHING_TO_READ);
    // Without a position nothing is inserted.
    std::string before = text();
    // A status of 0 does not mean that something was inserted; here the request is accepted and
    // the tree stays as it was.
    EXPECT_EQ(insert_text(XD_OP_INSERT_PI, "a b"), 0);
    EXPECT_EQ(text(), before);
    f.doc->current = at("rec/hdr");
    // From hdr, which has no children, no sku can be reached, so there is nothing to replace.
    EXPECT_EQ(call(XD_OP_REPLACE, item("sku")), XD_STATUS_NO_MATCH);
}

} // namespace

namespace {

// Record writes into an empty document go through document output, which
// builds the record and keeps the branch of the written item.
class EmptyDocument : public Update {
protected:
    // Runs after the base constructor, which has already loaded a document and filled the record
    // area. The document goes and the record values stay, so customer 1 can be written at once.
    void SetUp() override {
        drop();
        f.doc_record_no = 0;
        f.flags = XD_FILE_LINKED | XD_FILE_MEMORY | XD_FILE_NO_LINE_BREAKS;
        // Stored as a pointer and not a copy, so the buffer is a member and lasts as long as the
        // test body.
        f.file_name = storage;
        f.file_name_len = static_cast<int32_t>(sizeof storage);
        f.open_mode = XD_MODE_OUTPUT;
    }
    // Both pointers are checked because text() follows f.doc to its document node.
    bool built() { return f.doc != nullptr && f.doc->doc_node != nullptr; }
    char storage[512];
};

TEST_F(EmptyDocument, RecordsWrittenOneAfterAnother) {
    EXPECT_EQ(call(XD_OP_WRITE_TREE, item("cust")), 0);
    ASSERT_TRUE(built());
    EXPECT_EQ(f.doc_record_no, 1);
    // The root is created around the written customer. hdr and total have values in the record
    // area but are left out, as they are not on the path to cust.
    EXPECT_EQ(text(), std::string("<rec>") + kNewCust + "</rec>");
    EXPECT_EQ(f.doc->current, at("rec/cust"));
    // All the fields change, but the plain write below keeps the id alone, so the new name and
    // items do not show up.
    cust(1, "8 ", "Di  ", "d1 ", "d2 ");
    EXPECT_EQ(call(XD_OP_WRITE, item("cust")), 0);
    EXPECT_EQ(text(), std::string("<rec>") + kNewCust + "<cust id=\"8 \"/></rec>");
    EXPECT_EQ(f.doc->current, at("rec/cust:2"));
    EXPECT_NE(f.flags & XD_FILE_MODIFIED, 0u);
}

TEST_F(EmptyDocument, PassThroughTextFirst) {
    EXPECT_EQ(insert_text(XD_OP_INSERT_TEXT, "<!-- c -->"), 0);
    EXPECT_EQ(call(XD_OP_WRITE_TREE, item("cust")), 0);
    EXPECT_EQ(f.doc_record_no, 1);
    // The text stays in front of the new root, at document level and not inside the record.
    EXPECT_EQ(text(), std::string("[[<!-- c -->]]<rec>") + kNewCust + "</rec>");
    // The record written next goes beside the first.
    f.doc->current = at("rec/cust");
    EXPECT_EQ(call(XD_OP_WRITE, item("cust")), 0);
    EXPECT_EQ(tree_text(at("rec/cust:2")), "<cust id=\"7 \"/>");
}

} // namespace
