// A file opened for update, changed through record operations and written
// back: the whole road of a program that maintains an XML file in place.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fileio_support.h"

using fileio::File;
using fileio::TempDir;
using xd_test::Block;

namespace {

Block rows_block() {
    return Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "row", .occurs = 3},
                  {.depth = 3, .name = "id", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 3, .name = "v", .size = 3, .category = 2}});
}

const char kRows[] = "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"><v>y</v></row></r>";
const uint32_t kPlain = XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION | XD_FILE_NO_LINE_BREAKS;

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Step {
    const char *name;
    // Record operations between the whole-document read and write.
    void (*change)(File &f);
    const char *expected;
};

void replace_second(File &f) {
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 2;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
    // The row read lands in the first occurrence of the table.
    ASSERT_EQ(f.data().substr(0, 5), "b2y  ");
    std::memcpy(f.block.data() + 2, "z  ", 3);
    ASSERT_EQ(f.call(XD_OP_REPLACE), 0);
}

void delete_first(File &f) {
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 1;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_DELETE), 0);
    // The next read returns the row that followed the deleted one.
    ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
    ASSERT_EQ(f.data().substr(0, 5), "b2y  ");
    ASSERT_EQ(f.call(XD_OP_READ_NEXT), XD_STATUS_NOTHING_TO_READ);
}

void add_after_last(File &f) {
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 2;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
    std::memcpy(f.block.data(), "c3w  ", 5);
    ASSERT_EQ(f.call(XD_OP_WRITE_TREE), 0);
}

TEST(UpdateInPlace, RecordOperationsThenWholeDocumentWrite) {
    const Step steps[] = {
        {"ReplaceSecond", replace_second,
         "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"><v>z</v></row></r>"},
        {"DeleteFirst", delete_first, "<r><row id=\"b2\"><v>y</v></row></r>"},
        {"AddAfterLast", add_after_last,
         "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"><v>y</v></row>"
         "<row id=\"c3\"><v>w</v></row></r>"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        std::string path = dir.write("rows.xml", kRows);
        File f(rows_block());
        ASSERT_EQ(f.open(path, XD_MODE_UPDATE, kPlain), 0);
        f.info.record_no = 1;
        ASSERT_EQ(f.read(), 1);
        s.change(f);
        if (::testing::Test::HasFatalFailure())
            continue;
        EXPECT_NE(f.info.flags & XD_FILE_MODIFIED, 0u);
        EXPECT_EQ(f.call(XD_OP_WRITE_DOCUMENT), static_cast<int32_t>(std::strlen(s.expected)));
        EXPECT_EQ(f.close(), 0);
        // The old content is replaced, not appended to.
        EXPECT_EQ(file_text(path), s.expected);
    }
}

// Closing without the whole-document write discards the changes: the file
// keeps its old content and close reports it.
TEST(UpdateInPlace, CloseWithoutWriteKeepsTheFile) {
    TempDir dir;
    std::string path = dir.write("rows.xml", kRows);
    File f(rows_block());
    ASSERT_EQ(f.open(path, XD_MODE_UPDATE, kPlain), 0);
    f.info.record_no = 1;
    ASSERT_EQ(f.read(), 1);
    delete_first(f);
    EXPECT_EQ(f.close(), XD_STATUS_DISCARDED);
    EXPECT_EQ(file_text(path), kRows);
}

// A file in a single-byte encoding: records take and give document text
// (UTF-8 here), and the file is written back in its own encoding, with "?"
// for what that encoding cannot hold.
TEST(UpdateInPlace, SingleByteFileKeepsItsEncoding) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const std::string before =
        decl + "<r><row id=\"\xE9\"><v>\xE7" "a</v></row><row id=\"b2\"><v>y</v></row></r>";
    TempDir dir;
    std::string path = dir.write("latin.xml", before);
    File f(Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "row", .occurs = 3},
                  {.depth = 3, .name = "id", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 3, .name = "v", .size = 6, .category = 2}}));
    ASSERT_EQ(f.open(path, XD_MODE_UPDATE, kPlain), 0);
    f.info.record_no = 1;
    ASSERT_EQ(f.read(), 1);
    EXPECT_EQ(f.data().substr(0, 16), "\xC3\xA9\xC3\xA7" "a   b2y     ");
    f.info.op_item = f.block.find("row");
    f.info.occurrence = 2;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
    // u umlaut; n tilde and the euro sign, which Latin-1 cannot hold.
    std::memcpy(f.block.data(), "\xC3\xBC\xC3\xB1\xE2\x82\xAC ", 8);
    ASSERT_EQ(f.call(XD_OP_REPLACE), 0);
    const std::string after =
        decl + "<r><row id=\"\xE9\"><v>\xE7" "a</v></row><row id=\"\xFC\"><v>\xF1?</v></row></r>";
    EXPECT_EQ(f.call(XD_OP_WRITE_DOCUMENT), static_cast<int32_t>(after.size()));
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(testing::PrintToString(file_text(path)), testing::PrintToString(after));
}

// The same file with non-ASCII element and attribute names: the record's
// names (document text) find them, and a replaced row keeps them.
TEST(UpdateInPlace, SingleByteFileWithNonAsciiNames) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const std::string before = decl + "<r><stra\xDF" "e gr\xF6\xDF" "e=\"5\"><v>\xE7" "a</v></stra\xDF" "e></r>";
    TempDir dir;
    std::string path = dir.write("names.xml", before);
    File f(Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "stra\xC3\x9F" "e"},
                  {.depth = 3, .name = "gr\xC3\xB6\xC3\x9F" "e", .size = 2,
                   .item_flags = XD_ITEM_ATTRIBUTE, .category = 2},
                  {.depth = 3, .name = "v", .size = 4, .category = 2}}));
    ASSERT_EQ(f.open(path, XD_MODE_UPDATE, kPlain), 0);
    f.info.record_no = 1;
    ASSERT_EQ(f.read(), 1);
    EXPECT_EQ(f.data().substr(0, 6), "5 \xC3\xA7" "a ");
    f.info.op_item = f.block.find("stra\xC3\x9F" "e");
    f.info.occurrence = 1;
    ASSERT_EQ(f.call(XD_OP_POSITION), 0);
    ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
    std::memcpy(f.block.data(), "7 \xC3\xBC  ", 6);
    ASSERT_EQ(f.call(XD_OP_REPLACE), 0);
    const std::string after = decl + "<r><stra\xDF" "e gr\xF6\xDF" "e=\"7\"><v>\xFC</v></stra\xDF" "e></r>";
    EXPECT_EQ(f.call(XD_OP_WRITE_DOCUMENT), static_cast<int32_t>(after.size()));
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(testing::PrintToString(file_text(path)), testing::PrintToString(after));
}

// Names the file's encoding cannot hold are refused (-16) and change
// nothing: a "?" in their place is no name, and the document could no
// longer be written. A name it can hold is written in it.
TEST(UpdateInPlace, SingleByteFileRefusesNamesItCannotHold) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const std::string before = decl + "<r><e a=\"1\"><v>x</v></e></r>";
    const std::string han = "\xE6\x97\xA5"; // U+65E5, not in Latin-1
    const struct {
        const char *name;
        size_t at;         // where the bytes go in the record read
        std::string bytes;
        int opcode;
        int32_t status;
        std::string after; // the document written afterwards
    } cases[] = {
        {"element_name_held", 0, "\xC3\xA9    ", XD_OP_WRITE, 0,
         decl + "<r><e a=\"1\"><v>x</v></e><\xE9 a=\"1\"/></r>"},
        {"element_name", 0, han + "   ", XD_OP_WRITE, XD_STATUS_NOT_XML, before},
        {"attribute_name", 6, han + "   ", XD_OP_WRITE, XD_STATUS_NOT_XML, before},
        {"instruction_target", 14, han + " d   ", XD_OP_WRITE_TREE, XD_STATUS_NOT_XML, before},
        {"inserted_target", 0, "", XD_OP_INSERT_PI, XD_STATUS_NOT_XML, before},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.write("names.xml", before);
        // r / e (any name: holder, attribute a of any name: holder and
        // value; an instruction item; v)
        File f(Block({{.depth = 1, .level = 1, .name = "r"},
                      {.depth = 2, .item_flags = XD_ITEM_NO_NAME, .name_len = 6},
                      {.depth = 3, .size = 6, .item_flags = XD_ITEM_NAME_HOLDER, .category = 2},
                      {.depth = 3, .item_flags = XD_ITEM_ATTRIBUTE | XD_ITEM_NO_NAME,
                       .name_len = 6},
                      {.depth = 4, .size = 6, .item_flags = XD_ITEM_NAME_HOLDER, .category = 2},
                      {.depth = 4, .size = 2, .category = 2},
                      {.depth = 3, .size = 8, .item_flags = XD_ITEM_PI, .category = 2},
                      {.depth = 3, .name = "v", .size = 2, .category = 2}}));
        ASSERT_EQ(f.open(path, XD_MODE_UPDATE, kPlain), 0);
        f.info.record_no = 1;
        ASSERT_EQ(f.read(), 1);
        f.info.op_item = f.block.item(1);
        f.info.occurrence = 1;
        ASSERT_EQ(f.call(XD_OP_POSITION), 0);
        ASSERT_EQ(f.call(XD_OP_READ_NEXT), 0);
        ASSERT_EQ(f.data().substr(0, 24), "e     a     1         x ");
        // The row replaced by itself: the document is the one written.
        ASSERT_EQ(f.call(XD_OP_REPLACE), 0);
        std::memcpy(f.block.data() + c.at, c.bytes.data(), c.bytes.size());
        // The text of an inserted instruction is the call's second argument.
        std::string pi = han + " d";
        f.info.op_text_len = static_cast<int32_t>(pi.size());
        f.info.opcode = static_cast<uint8_t>(c.opcode);
        CBL_XMLIO_INTERFACE(&f.info, &pi[0]);
        EXPECT_EQ(f.info.status, c.status);
        EXPECT_EQ(f.call(XD_OP_WRITE_DOCUMENT), static_cast<int32_t>(c.after.size()));
        EXPECT_EQ(f.close(), 0);
        EXPECT_EQ(testing::PrintToString(file_text(path)), testing::PrintToString(c.after));
    }
}

} // namespace

// A file of two documents opened for update: the read keeps the second
// pending. A whole-document write replaces the whole content, that second
// document included, so the next read finds nothing more; a write that is
// refused changes nothing, and the second document is still read.
TEST(UpdateInPlace, RewriteDropsTheTextPendingFromTheOldContent) {
    const std::string first = "<r><row id=\"a1\"><v>x</v></row></r>";
    const std::string second = "<r><row id=\"b2\"><v>y</v></row></r>";
    const struct {
        const char *name;
        bool memory;       // the program's storage, else a file
        bool refused;      // the record holds a value no document may hold
        int32_t next_read; // status of the read after the write
    } cases[] = {
        {"file_rewritten", false, false, XD_STATUS_NOTHING_TO_READ},
        {"file_write_refused", false, true, 1},
        {"storage_rewritten", true, false, XD_STATUS_NOTHING_TO_READ},
        {"storage_write_refused", true, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.write("two.xml", first + "\n" + second);
        File f(rows_block());
        ASSERT_EQ(c.memory ? f.open_memory(first + "\n" + second, XD_MODE_UPDATE, kPlain)
                           : f.open(path, XD_MODE_UPDATE, kPlain),
                  0);
        f.info.record_no = 1;
        ASSERT_EQ(f.read(), 1);
        ASSERT_EQ(f.pending(), second);
        if (c.refused)
            f.block.data()[2] = '\x01';
        int32_t written = f.call(XD_OP_WRITE_DOCUMENT);
        std::string content = c.memory ? f.name_text : file_text(path);
        if (c.refused) {
            EXPECT_EQ(written, XD_STATUS_NOT_XML);
            EXPECT_EQ(content, first + "\n" + second);
            EXPECT_EQ(f.pending(), second);
        } else {
            EXPECT_EQ(written, static_cast<int32_t>(first.size()));
            EXPECT_EQ(content.substr(0, first.size()), first);
            EXPECT_EQ(content.find_first_not_of(' ', first.size()), std::string::npos);
            EXPECT_EQ(f.pending(), "(none)");
        }
        EXPECT_EQ(f.read(), c.next_read);
        if (c.next_read == 1)
            EXPECT_EQ(f.data().substr(0, 5), "b2y  ");
        else
            EXPECT_EQ(f.info.doc, nullptr);
        EXPECT_EQ(f.close(), 0);
    }
}
