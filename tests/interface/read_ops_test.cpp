// Positioning (opcode 5) and read next (opcode 6): preconditions and their
// statuses, the climb of the search, records in tables addressed at their
// first occurrence, counters outside the record's item kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "fileio_support.h"

using fileio::File;
using xd_test::Block;

namespace {

// r: a table of rows with an attribute and a value.
Block rows_block() {
    return Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "row", .occurs = 3},
                  {.depth = 3, .name = "id", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 3, .name = "v", .size = 3, .category = 2}});
}

const char kRows[] = "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"><v>y</v></row></r>";

TEST(RecordOperations, Preconditions) {
    File f(rows_block());
    ASSERT_EQ(f.open_memory(kRows), 0);
    f.info.op_item = f.block.find("row");
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_DOCUMENT);
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NO_DOCUMENT);
    ASSERT_EQ(f.read(), 1);
    for (int32_t record_no : {0, 2, -1}) {
        SCOPED_TRACE(record_no);
        f.info.record_no = record_no;
        EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_MATCH);
        EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NO_MATCH);
    }
    // A record number that names no description, even when it equals the
    // document's, is never used as an index.
    f.info.record_no = f.info.doc_record_no = 99;
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_MATCH);
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NO_MATCH);
    f.info.record_no = f.info.doc_record_no = 1;
    f.info.op_item = nullptr;
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_MATCH);
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NO_MATCH);
    f.info.op_item = f.block.find("row");
    f.info.doc->current = nullptr;
    f.info.doc->read_state = 3;
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(f.info.doc->read_state, 3); // failed before the move began
}

// The record area of r as text.
std::string area(const File &f) { return f.data(0); }

// A read-next into an area filled with '.': its status, and the first row
// it leaves ("....." when nothing was read).
void expect_read_next(File &f, int32_t status, const char *first_row) {
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), status);
    EXPECT_EQ(area(f).substr(0, 5), first_row);
}

TEST(RecordOperations, ReadNextAfterReadDocumentMovesPastTheFirstRecord) {
    File f(rows_block());
    ASSERT_EQ(f.open_memory(kRows), 0);
    ASSERT_EQ(f.read(), 1);
    EXPECT_EQ(area(f), "a1x  b2y       ");
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    f.info.op_item = f.block.find("row");
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0);
    EXPECT_EQ(area(f), "b2y  ..........");
    EXPECT_EQ(f.info.doc->read_state, 0);
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(area(f), "..............."); // untouched
}

TEST(RecordOperations, PositionThenReadNext) {
    File f(rows_block());
    ASSERT_EQ(f.open_memory(kRows), 0);
    ASSERT_EQ(f.read(), 1);
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 2;
    EXPECT_EQ(f.call(XD_OP_POSITION), 0);
    EXPECT_EQ(f.info.doc->read_state, 2);
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0); // the positioned row itself
    EXPECT_EQ(area(f), "b2y  ..........");
    f.info.occurrence = 3;
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_MATCH);
    // Occurrence 0 positions like 1 and leaves the node to be moved past.
    f.info.occurrence = 0;
    f.info.doc->current = nullptr;
    EXPECT_EQ(f.call(XD_OP_POSITION), 0);
    EXPECT_EQ(f.info.doc->read_state, 0);
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0);
    EXPECT_EQ(area(f), "b2y  ..........");
}

TEST(RecordOperations, AttributeOfATableElementLandsInOccurrenceOne) {
    File f(rows_block());
    ASSERT_EQ(f.open_memory(kRows), 0);
    ASSERT_EQ(f.read(), 1);
    int32_t *counters = f.block.counters(0);
    const int32_t top_count = counters[0];
    f.info.op_item = f.block.find("id");
    f.info.occurrence = 1;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.info.doc->current->kind, XD_ATTRIBUTE);
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0);
    EXPECT_EQ(area(f), "a1.............");
    EXPECT_EQ(counters[0], top_count); // outside the item: as before the read
}

TEST(RecordOperations, ItemInsideNestedTablesLandsInOccurrenceOne) {
    File f(Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "grp", .occurs = 2},
                  {.depth = 3, .name = "row", .occurs = 3},
                  {.depth = 4, .name = "n", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 4, .name = "v", .size = 2, .category = 2}}));
    // The first row has no value; the row read has one.
    ASSERT_EQ(f.open_memory("<r><grp><row n=\"p\"/><row n=\"q\"><v>2</v></row></grp>"
                            "<grp><row n=\"s\"><v>3</v></row></grp></r>"),
              0);
    ASSERT_EQ(f.read(), 1);
    xd_record *rec = f.block.record(0);
    xd_item *grp = f.block.find("grp"), *row = f.block.find("row"), *v = f.block.find("v");
    f.info.op_item = row;
    f.info.occurrence = 2;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0);
    EXPECT_EQ(area(f), "q 2 " + std::string(20, '.'));
    // The counters of the record's item tell what the read filled, at the
    // occurrence it was read into.
    grp->cur_occurrence = row->cur_occurrence = 1;
    EXPECT_EQ(qZt_xe_xml_itm_count_get(rec, v), 1);
    EXPECT_EQ(qZt_xe_xml_itm_count_get(rec, row), 1);
    // Outside the item: as the document read left them.
    EXPECT_EQ(qZt_xe_xml_itm_count_get(rec, grp), 2);
}

// r with two branches: g/h/k and x/y/row.
Block branches_block() {
    return Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "g"},
                  {.depth = 3, .name = "h"},
                  {.depth = 4, .name = "k", .size = 1, .category = 2},
                  {.depth = 2, .name = "x"},
                  {.depth = 3, .name = "y"},
                  {.depth = 4, .name = "row", .size = 1, .category = 2}});
}

TEST(RecordOperations, PositionClimbsToOtherBranches) {
    File f(branches_block());
    ASSERT_EQ(f.open_memory("<r><g><h><k>1</k></h></g><x><y><row>2</row></y></x></r>"), 0);
    ASSERT_EQ(f.read(), 1);
    f.info.op_item = f.block.find("k");
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(std::string(f.info.doc->current->name), "k");
    // From k the search climbs to r and finds row in the other branch, no
    // deeper than k.
    f.info.op_item = f.block.find("row");
    EXPECT_EQ(f.call(XD_OP_POSITION), 0);
    EXPECT_EQ(std::string(f.info.doc->current->name), "row");
    // From g, row lies deeper than the starting element: no match.
    f.info.op_item = f.block.find("g");
    f.info.doc->current = nullptr;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(std::string(f.info.doc->current->name), "g");
    f.info.op_item = f.block.find("row");
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_MATCH);
    EXPECT_EQ(std::string(f.info.doc->current->name), "g");
}

} // namespace

namespace {

// The climb of opcode 5 as a plain loop of searches, every ancestor
// searched in full: the reference the operation must agree with.
xd_node *reference_position(xd_node *start, xd_item *item, xd_record *rec, uint32_t count) {
    auto depth = [](const xd_node *n) {
        int d = 1;
        for (; n != nullptr && n->kind != XD_DOCUMENT; n = n->parent)
            ++d;
        return d;
    };
    if (xd_node *r = qZt_xe_xml_dom_search(start, item, rec, count))
        return r;
    const xd_node *limit = start->kind == XD_ELEMENT ? start : start->parent;
    xd_node *r = nullptr;
    for (xd_node *s = start->parent; r == nullptr; s = s->parent) {
        if (s == nullptr || s->kind == XD_DOCUMENT)
            return nullptr;
        r = qZt_xe_xml_dom_search(s, item, rec, count);
    }
    return depth(r) > depth(limit) ? nullptr : r;
}

// A document of elements a and b with attributes x and y and text, up to
// four levels below the root r, from a fixed seed.
std::string random_document(unsigned seed) {
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    std::string doc;
    std::function<void(int)> children = [&](int level) {
        unsigned n = level < 5 ? next(4) : 0;
        for (unsigned i = 0; i < n; ++i) {
            unsigned kind = next(3);
            if (kind == 2) {
                doc += "t";
                continue;
            }
            doc += kind == 0 ? "<a" : "<b";
            if (next(2) == 0)
                doc += " x=\"1\"";
            if (next(2) == 0)
                doc += " y=\"2\"";
            doc += ">";
            children(level + 1);
            doc += kind == 0 ? "</a>" : "</b>";
        }
    };
    doc = "<r>";
    children(2);
    return doc + "</r>";
}

void collect(xd_node *n, std::vector<xd_node *> &out) {
    std::vector<xd_node *> stack{n};
    while (!stack.empty()) {
        xd_node *x = stack.back();
        stack.pop_back();
        out.push_back(x);
        for (xd_node *a = x->first_attr; a != nullptr; a = a->next)
            out.push_back(a);
        for (xd_node *c = x->first_child; c != nullptr; c = c->next)
            stack.push_back(c);
    }
}

} // namespace

TEST(RecordOperations, PositionAgreesWithSearchingEveryAncestor) {
    File f(Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "a", .occurs = 3},
                  {.depth = 3, .name = "x", .size = 1, .item_flags = XD_ITEM_ATTRIBUTE},
                  {.depth = 3, .name = "b", .occurs = 2},
                  {.depth = 4, .name = "y", .size = 1, .item_flags = XD_ITEM_ATTRIBUTE},
                  {.depth = 4, .name = "a", .size = 1},
                  {.depth = 2, .name = "b", .size = 1}}));
    size_t checked = 0;
    for (unsigned seed = 0; seed < 40; ++seed) {
        std::string doc = random_document(seed);
        SCOPED_TRACE(doc);
        ASSERT_EQ(f.open_memory(doc), 0);
        ASSERT_EQ(f.read(), 1);
        xd_record *rec = f.block.record(0);
        std::vector<xd_node *> nodes;
        collect(f.info.doc->current, nodes);
        for (size_t k = 1; k < f.block.item_count(); ++k) {
            xd_item *item = f.block.item(k);
            for (uint32_t count : {0u, 1u, 2u}) {
                for (xd_node *start : nodes) {
                    xd_node *expected = reference_position(start, item, rec, count);
                    f.info.doc->current = start;
                    f.info.op_item = item;
                    f.info.occurrence = static_cast<int32_t>(count);
                    int32_t status = f.call(XD_OP_POSITION);
                    EXPECT_EQ(status, expected != nullptr ? 0 : XD_STATUS_NO_MATCH);
                    EXPECT_EQ(f.info.doc->current, expected != nullptr ? expected : start);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000u);
}

TEST(RecordOperations, ChangedDocumentIsDiscardedWithMinusTen) {
    File f(rows_block());
    ASSERT_EQ(f.open_memory(std::string(kRows) + "<r><row id=\"c3\"/><row id=\"d4\"/></r>"), 0);
    ASSERT_EQ(f.read(), 1);
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 1;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_DELETE), 0);
    ASSERT_NE(f.info.flags & XD_FILE_MODIFIED, 0u);
    // The next document replaces the changed one, which was never written.
    EXPECT_EQ(f.read(), XD_STATUS_DISCARDED);
    EXPECT_EQ(f.info.flags & XD_FILE_MODIFIED, 0u);
    EXPECT_EQ(f.data().substr(0, 2) + f.data().substr(5, 2), "c3d4");
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_DELETE), 0);
    EXPECT_EQ(f.close(), XD_STATUS_DISCARDED);
}

namespace {

// Opens text in the given mode, reads the document and positions on
// occurrence k of the row item (a test's set-up: fails the test otherwise).
void open_at_row(File &f, const char *text, int32_t k, uint8_t mode = XD_MODE_INPUT) {
    ASSERT_EQ(f.open_memory(text, mode), 0);
    ASSERT_EQ(f.read(), 1);
    f.info.op_item = f.block.find("row");
    f.info.occurrence = k;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
}

} // namespace

// Read next after deleting the current record returns the record that
// followed it, also when an instruction or text stands between the two,
// and nothing when no record followed.
TEST(RecordOperations, ReadNextAfterDeleteReturnsTheRecordThatFollowed) {
    struct Case {
        const char *name;
        const char *text;
        int32_t status;
        const char *area; // the first row of the area after the read
    };
    const Case cases[] = {
        {"Adjacent", "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"/><row id=\"c3\"><v>z</v></row></r>",
         0, "c3z  "},
        {"InstructionBetween",
         "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"/><?p q?><row id=\"c3\"><v>z</v></row></r>",
         0, "c3z  "},
        {"TextBetween",
         "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"/>t<row id=\"c3\"><v>z</v></row></r>", 0,
         "c3z  "},
        {"LastBeforeAnInstruction", "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"/><?p q?></r>",
         XD_STATUS_NOTHING_TO_READ, "....."},
        {"LastBeforeText", "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"/>t</r>",
         XD_STATUS_NOTHING_TO_READ, "....."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File f(rows_block());
        ASSERT_NO_FATAL_FAILURE(open_at_row(f, c.text, 2));
        ASSERT_EQ(f.call(XD_OP_DELETE), 0);
        expect_read_next(f, c.status, c.area);
    }
}

// An instruction or pass-through text inserted after the record just read
// becomes current; the next read moves on to the record after it, not
// back to one already read (a program inserting after each record it
// reads would never reach the end).
TEST(RecordOperations, ReadNextAfterAnInsertionMovesOn) {
    struct Case {
        const char *name;
        int opcode;
        int reads; // records read before the insertion
        int32_t status;
        const char *area; // the first row of the area after the read
    };
    const Case cases[] = {
        {"InstructionAfterSecond", XD_OP_INSERT_PI, 2, 0, "c3z  "},
        {"TextAfterSecond", XD_OP_INSERT_TEXT, 2, 0, "c3z  "},
        {"InstructionAfterLast", XD_OP_INSERT_PI, 3, XD_STATUS_NOTHING_TO_READ, "....."},
        {"TextAfterLast", XD_OP_INSERT_TEXT, 3, XD_STATUS_NOTHING_TO_READ, "....."},
    };
    const char text[] = "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"><v>y</v></row>"
                        "<row id=\"c3\"><v>z</v></row></r>";
    char insert[] = "mark here";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File f(rows_block());
        ASSERT_NO_FATAL_FAILURE(open_at_row(f, text, 1, XD_MODE_UPDATE));
        for (int i = 0; i < c.reads; ++i)
            ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
        f.info.opcode = static_cast<uint8_t>(c.opcode);
        f.info.op_text_len = static_cast<int32_t>(sizeof insert - 1);
        CBL_XMLIO_INTERFACE(&f.info, insert);
        ASSERT_EQ(f.info.status, 0);
        expect_read_next(f, c.status, c.area);
    }
}

// Positioning after a few read-next calls starts from where they ended (the
// place in the run is carried along) and still lands on the occurrence
// asked for: backwards, forwards, across an element of another name that
// breaks the run, and after the run's last member.
TEST(RecordOperations, PositionAfterSeveralReads) {
    struct Case {
        const char *name;
        const char *text;
        int32_t first;    // occurrence positioned on first
        int reads;        // read-next calls after it
        int32_t then;     // occurrence positioned on next
        int32_t status;   // of that positioning
        const char *id;   // the id read after it
    };
    const char six[] = "<r><row id=\"a1\"/><row id=\"b2\"/><row id=\"c3\"/><row id=\"d4\"/>"
                       "<row id=\"e5\"/><row id=\"f6\"/></r>";
    const char broken[] = "<r><row id=\"a1\"/><row id=\"b2\"/><other/><row id=\"c3\"/>"
                          "<row id=\"d4\"/></r>";
    const Case cases[] = {
        {"BackOne", six, 2, 3, 3, 0, "c3"},
        {"BackToTheFirst", six, 2, 4, 1, 0, "a1"},
        {"Forward", six, 1, 3, 5, 0, "e5"},
        {"Same", six, 3, 1, 3, 0, "c3"},
        {"ToTheLast", six, 4, 3, 6, 0, "f6"},
        {"PastTheLast", six, 4, 3, 7, XD_STATUS_NO_MATCH, ".."},
        // The element between ends the first run: occurrence 2 of the run
        // read-next ended in is d4.
        {"AcrossAnotherElement", broken, 1, 3, 2, 0, "d4"},
        {"AcrossAnotherElementBack", broken, 1, 4, 1, 0, "c3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File f(rows_block());
        ASSERT_NO_FATAL_FAILURE(open_at_row(f, c.text, c.first));
        for (int i = 0; i < c.reads; ++i)
            ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0) << "read " << i;
        f.info.occurrence = c.then;
        EXPECT_EQ(f.call(XD_OP_POSITION), c.status);
        std::memset(f.block.data(0), '.', f.block.data_size(0));
        if (c.status == 0) {
            EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0);
            EXPECT_EQ(area(f).substr(0, 2), c.id);
        }
    }
}
