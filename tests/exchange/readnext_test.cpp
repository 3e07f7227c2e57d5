// The read walk: one element or attribute read into its item, as read-next
// prepares it (counters at 0, current occurrences at 0 on the item's path).
#include "support/mapping.h"

#include <string>
#include <vector>

using mapping_test::area;
using mapping_test::attribute;
using mapping_test::bytes;
using mapping_test::child;
using mapping_test::Doc;
using mapping_test::fill;
using mapping_test::Handle;
using mapping_test::map_root;
using mapping_test::Tree;
using xd_test::Block;
using xd_test::ItemDesc;

namespace {

constexpr uint32_t kAttr = XD_ITEM_ATTRIBUTE;
constexpr uint32_t kAnyName = XD_ITEM_NO_NAME | XD_ITEM_NO_NS;

// What read-next does around the walk.
void read(Block &b, xd_item *item, xd_node *node, int32_t dm, int32_t top = 1) {
    // The occurrences are cleared from the item up to the record's root item, so an item inside
    // nested tables is stored in the first occurrence of each table around it.
    for (xd_item *p = item; p != nullptr; p = p->parent)
        p->cur_occurrence = 0;
    qZt_xe_xml_rec_count_reset_zeroes(b.record(0));
    qZt_xe_xml_dom_readnext(b.record(0), item, node, dm, top);
}

// rec > row (3) > @id, v, t (text item)
class RowTable : public testing::Test {
protected:
    // One row takes 7 bytes (id 2, v 2, text 3), so the three rows make an area of 21 bytes. The
    // area starts as asterisks, which lets each test tell bytes the walk stored from bytes it left
    // alone. The items are numbered in this order: 0 rec, 1 row, 2 id, 3 v, 4 text.
    RowTable()
        : b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = 3},
             {.depth = 3, .name = "id", .size = 2, .item_flags = kAttr},
             {.depth = 3, .name = "v", .size = 2},
             {.depth = 3, .size = 3}}),
          d("<rec><row id='01'><v>a1</v>xyz</row><row id='02'><v>b2</v>uvw</row></rec>") {
        b.link();
        fill(b, '*');
    }
    xd_item *row() { return b.item(1); }
    Block b;
    Doc d;
    Handle h;
};

// The second row of the document goes to the first occurrence: its place among its siblings does
// not matter when the current occurrence is 0. The other two occurrences, 14 bytes, stay as they
// were.
TEST_F(RowTable, ElementLandsInOccurrenceOne) {
    read(b, row(), child(d.root(), "row", 2), h.h);
    EXPECT_EQ("02b2uvw" + std::string(14, '*'), area(b));
    EXPECT_EQ(1, b.counters()[1]);
}

// A node is read only when its kind and name match the item; otherwise the area keeps all 21
// asterisks.
TEST_F(RowTable, NodesThatDoNotFitAreNotRead) {
    read(b, row(), d.root(), h.h);                      // rec is not a row
    read(b, b.item(2), child(d.root(), "row"), h.h);    // an attribute item on an element
    read(b, row(), child(d.root(), "row")->last_child, h.h);  // a text node
    EXPECT_EQ(std::string(21, '*'), area(b));
    // Null for the record, the item or the node must be accepted. These calls come after the
    // comparison, so what they test is that the walk returns.
    qZt_xe_xml_dom_readnext(nullptr, row(), d.root(), h.h, 1);
    qZt_xe_xml_dom_readnext(b.record(0), nullptr, d.root(), h.h, 1);
    qZt_xe_xml_dom_readnext(b.record(0), row(), nullptr, h.h, 1);
}

// The attribute is stored alone: 2 bytes at the start of the first row, with the 19 bytes after it
// untouched.
TEST_F(RowTable, AttributeOfATableElementIsStored) {
    read(b, b.item(2), attribute(child(d.root(), "row", 2), "id"), h.h);
    EXPECT_EQ("02" + std::string(19, '*'), area(b));
}

TEST_F(RowTable, SubordinateOccurrenceWithTopZero) {
    // top 0: node is the element holding the occurrences.
    qZt_xe_xml_rec_count_reset_zeroes(b.record(0));
    // The occurrences are set by hand here, since read() would put them back to 0 and the walk
    // could not look for the second row.
    b.item(0)->cur_occurrence = 1;
    row()->cur_occurrence = 2;
    qZt_xe_xml_dom_readnext(b.record(0), row(), d.root(), h.h, 0);
    // The second row; @id and the text item go by current occurrence, v by
    // the row's counter (0 here).
    EXPECT_EQ("**b2***02**uvw" + std::string(7, '*'), area(b));
    // The document has two rows, so occurrence 3 finds no element and the area keeps the bytes of
    // the call before.
    row()->cur_occurrence = 3;
    qZt_xe_xml_dom_readnext(b.record(0), row(), d.root(), h.h, 0); // no third row
    EXPECT_EQ("**b2***02**uvw" + std::string(7, '*'), area(b));
}

// Both rows are stored in document order and counted. The third occurrence has no element and is
// not even blanked.
TEST_F(RowTable, WholeRecordFromTheRoot) {
    read(b, b.item(0), d.root(), h.h);
    EXPECT_EQ("01a1xyz02b2uvw" + std::string(7, '*'), area(b));
    EXPECT_EQ(2, b.counters()[1]);
}

TEST(ReadWalk, SameBytesAsTheRootMapping) {
    // One g takes 11 bytes: 2 for n and 3 times 3 for r. Two of them and the 3 bytes of the last
    // text item make 25.
    std::vector<ItemDesc> items = {
        {.depth = 1, .level = 1, .name = "rec"},
        {.depth = 2, .name = "g", .occurs = 2},
        {.depth = 3, .name = "n", .size = 2, .item_flags = kAttr},
        {.depth = 3, .name = "r", .occurs = 3},
        {.depth = 4, .name = "v", .size = 1},
        {.depth = 4, .size = 2},
        {.depth = 2, .size = 3}};
    const char *text = "<rec><g n='g1'><r><v>a</v>t1</r><r><v>b</v>t2</r></g>top"
                       "<g n='g2'><r><v>c</v>t3</r><r><v>d</v></r><r><v>e</v>t5</r><r/></g></rec>";
    Handle h;
    Block mapped(items), walked(items);
    mapped.link();
    walked.link();
    fill(mapped, '*');
    fill(walked, '*');
    Doc d(text);
    map_root(mapped, d.root(), h.h);
    read(walked, walked.item(0), d.root(), h.h);
    EXPECT_EQ(area(mapped), area(walked));
    EXPECT_EQ(std::vector<int32_t>(mapped.counters(), mapped.counters() + mapped.counter_count()),
              std::vector<int32_t>(walked.counters(), walked.counters() + walked.counter_count()));
    // Three rules show here. An r that is present but has no text gets blanks ("d  "), an absent r
    // keeps its asterisks, and the fourth r of the second g is dropped because the table holds
    // three. The text "top" stands between the two g elements but goes to its item at the end of
    // the record.
    EXPECT_EQ("g1at1bt2***g2ct3d  et5top", area(walked));
}

TEST(ReadWalk, ItemInsideNestedTables) {
    // rec > g (2) > r (3) > v, t: reading one r puts it in g 1, r 1.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "g", .occurs = 2},
             {.depth = 3, .name = "r", .occurs = 3},
             {.depth = 4, .name = "v", .size = 1},
             {.depth = 4, .size = 2},
             {.depth = 4, .name = "k", .size = 1, .item_flags = kAttr}});
    b.link();
    fill(b, '*');
    Handle h;
    Doc d("<rec><g><r k='1'><v>a</v>t1</r></g><g><r k='2'><v>b</v>t2</r><r k='3'><v>c</v>t3</r></g></rec>");
    // This is the second r of the second g, so a walk that took positions from the document would
    // store it elsewhere. One r takes 4 bytes and the whole area 24.
    xd_node *r3 = child(child(d.root(), "g", 2), "r", 2);
    read(b, b.item(2), r3, h.h);
    EXPECT_EQ("ct33" + std::string(20, '*'), area(b));
    fill(b, '*');
    // The attribute k is the last byte of its r, at offset 3, and reading it alone leaves v and
    // the text as they were.
    read(b, b.item(5), attribute(r3, "k"), h.h);
    EXPECT_EQ("***3" + std::string(20, '*'), area(b));
}

struct AttrCase {
    const char *label;
    // Sizes in bytes of the two value items that share the attribute's value.
    int32_t first, second;
    const char *value;
    // The two value items joined, without the name byte that lies between them in the record.
    std::string expected;
};

TEST(ReadWalk, AttributeValueOverValueItems) {
    // The value runs on from the first value item into the second, and the rest is blank. A
    // character is not split: with sizes 4 and 4, "abc" leaves one byte in the first item, the
    // two-byte character does not fit there, so that byte is blank and the character starts the
    // second item.
    const AttrCase cases[] = {
        {"four and two", 4, 4, "abcdef", "abcdef  "},
        {"all in the first", 6, 4, "abcdef", "abcdef    "},
        {"no value", 3, 3, "", "      "},
        {"a character that does not fit", 4, 4, "abc\xc3\xa9", "abc \xc3\xa9  "},
        {"cut on characters", 3, 4, "\xc3\xa9\xc3\xa9x", "\xc3\xa9 \xc3\xa9x "},
    };
    for (const AttrCase &c : cases) {
        SCOPED_TRACE(c.label);
        // rec > e > @a with a name holder, two value items, a namespace holder.
        Block b({{.depth = 1, .level = 1, .name = "rec"},
                 {.depth = 2, .name = "e"},
                 {.depth = 3, .name = "a", .item_flags = kAttr},
                 {.depth = 4, .size = c.first},
                 {.depth = 4, .size = 1, .item_flags = XD_ITEM_NAME_HOLDER},
                 {.depth = 4, .size = c.second}});
        b.link();
        fill(b, '*');
        Handle h;
        Doc d(std::string("<rec><e a='") + c.value + "'/></rec>");
        read(b, b.item(2), attribute(child(d.root(), "e"), "a"), h.h);
        std::string got = area(b);
        // The name holder (1 byte of the 1-byte name field) sits between.
        EXPECT_EQ(c.expected.substr(0, static_cast<size_t>(c.first)) + "a" +
                      c.expected.substr(static_cast<size_t>(c.first)),
                  got);
    }
}

// Although it is the second attribute of e, it lands in the first of the three occurrences. The
// name is cut to the 4 bytes of its holder and the value is padded to 3, so 7 of the 21 bytes are
// stored.
TEST(ReadWalk, AnyNameAttributeTableLandsInOccurrenceOne) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "e"},
             {.depth = 3, .occurs = 3, .item_flags = kAttr | kAnyName, .name_len = 4},
             {.depth = 4, .size = 4, .item_flags = XD_ITEM_NAME_HOLDER},
             {.depth = 4, .size = 3}});
    b.link();
    fill(b, '*');
    Handle h;
    Doc d("<rec><e first='1' second='2'/></rec>");
    read(b, b.item(2), attribute(child(d.root(), "e"), "second"), h.h);
    EXPECT_EQ("seco2  " + std::string(14, '*'), area(b));
}

TEST(ReadWalk, HundredThousandOccurrences) {
    constexpr int kRows = 100000;
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = kRows},
             {.depth = 3, .name = "n", .size = 6}});
    b.link();
    Tree t;
    xd_node *root = t.element(t.doc, "rec");
    // The loop makes one row more than the table holds. The extra row must neither be counted nor
    // stored, so the count stops at kRows and the last occurrence holds 99999.
    for (int i = 0; i <= kRows; ++i)
        t.text(t.element(t.element(root, "row"), "n"), std::to_string(i).c_str());
    Handle h;
    read(b, b.item(0), root, h.h);
    EXPECT_EQ(kRows, b.counters()[1]);
    EXPECT_EQ("0     ", bytes(b, 0, 6));
    EXPECT_EQ("99999 ", bytes(b, 99999 * 6, 6));
}

TEST(ReadWalk, DeepDocumentReadWithAShallowDescription) {
    Tree t;
    xd_node *root = t.element(t.doc, "rec");
    xd_node *e = root;
    // A chain of 100000 nested elements, of which only the first two levels have items. The walk
    // has to cope with the depth below them and still reach the text that follows the chain.
    for (int i = 0; i < 100000; ++i)
        e = t.element(e, "d");
    t.text(root, "top");
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "d"},
             {.depth = 3, .name = "d", .size = 1},
             {.depth = 2, .size = 3}});
    b.link();
    Handle h;
    // The inner d has no text of its own, so its one byte is blank, and it is still counted once.
    read(b, b.item(0), root, h.h);
    EXPECT_EQ(" top", area(b));
    EXPECT_EQ(1, b.counters()[2]);
}

} // namespace
