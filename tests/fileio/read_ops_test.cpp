// Positioning (opcode 5) and read next (opcode 6): preconditions and their
// statuses, the climb of the search, records in tables addressed at their
// first occurrence, counters outside the record's item kept.
#include <gtest/gtest.h>

#include <cstring>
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

#define REQUIRE_RECORD_OPERATIONS()                                                            \
    if (!fileio::mapping_built())                                                              \
    GTEST_SKIP() << "needs the document-to-record mapping and the search"

TEST(RecordOperations, Preconditions) {
    File f(rows_block());
    ASSERT_EQ(f.open_memory(kRows), 0);
    f.info.op_item = f.block.find("row");
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_DOCUMENT);
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NO_DOCUMENT);
    f.read();
    ASSERT_NE(f.info.doc, nullptr);
    f.info.doc_record_no = 1; // as the mapping sets it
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

TEST(RecordOperations, ReadNextAfterReadDocumentMovesPastTheFirstRecord) {
    REQUIRE_RECORD_OPERATIONS();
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
    REQUIRE_RECORD_OPERATIONS();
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
    REQUIRE_RECORD_OPERATIONS();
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
    REQUIRE_RECORD_OPERATIONS();
    File f(Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "grp", .occurs = 2},
                  {.depth = 3, .name = "row", .occurs = 3},
                  {.depth = 4, .name = "n", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 4, .name = "v", .size = 2, .category = 2}}));
    ASSERT_EQ(f.open_memory("<r><grp><row n=\"p\"><v>1</v></row><row n=\"q\"><v>2</v></row></grp>"
                            "<grp><row n=\"s\"><v>3</v></row></grp></r>"),
              0);
    ASSERT_EQ(f.read(), 1);
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 2;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    std::memset(f.block.data(0), '.', f.block.data_size(0));
    EXPECT_EQ(f.call(XD_OP_READ_NEXT), 0);
    EXPECT_EQ(area(f), "q 2 " + std::string(20, '.'));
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
    REQUIRE_RECORD_OPERATIONS();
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
