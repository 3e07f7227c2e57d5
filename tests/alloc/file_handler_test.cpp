// The file handler when memory runs out: each allocation call of an
// operation fails in turn. A read stores exactly what the document holds or
// fails with a negative status and holds no document; a whole-document
// write sends exactly the document or nothing; a record-level update
// (opcodes 7 to 12) either makes its change or fails and leaves the tree and
// the position as they were. Nothing is left allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cobxml.h"
#include "platform/alloc.h"
#include "platform/datamap.h"
#include "support/alloc_failure.h"
#include "support/descriptors.h"
#include "support/tree_text.h"

using xd_test::Block;
using namespace xd_update_test;

namespace {

// Makes one request through the public entry point: the opcode travels in the file block and the
// result comes back in its status field. value stays null for operations that pass no text.
int32_t call(xd_file_info &f, uint8_t opcode, void *value = nullptr) {
    f.opcode = opcode;
    CBL_XMLIO_INTERFACE(&f, value);
    return f.status;
}

std::string bytes(const Block &b) {
    return std::string(reinterpret_cast<const char *>(b.data()), b.data_size());
}

// order: @id X(4), customer X(12), item OCCURS 3 (sku X(4), qty X(3)), a
// processing-instruction item X(12).
Block order_block() {
    // The lengths add up to one 49-byte record: 4 for id, 12 for customer, 3 times 7 for item and
    // 12 for note. The record images copied into the block below depend on this layout, trailing
    // blanks included.
    return Block({group(1, "order"), alnum(2, "id", 4, XD_ITEM_ATTRIBUTE),
                  alnum(2, "customer", 12), group(2, "item", 3), alnum(3, "sku", 4),
                  alnum(3, "qty", 3), alnum(2, "note", 12, XD_ITEM_PI)});
}

// The text holds a reference to decode, a CDATA section, a processing instruction ahead of the
// elements, and two items for a table of three.
const char kOrder[] = "<?xml version=\"1.0\"?><!-- an order -->"
                      "<order id=\"A-17\"><?note rush?><customer>Ann &amp; Bo</customer>"
                      "<item><sku>T-1</sku><qty>2</qty></item>"
                      "<item><sku><![CDATA[T-2]]></sku><qty>10</qty></item></order>";

// What a read of the document and a read-next of its first item did.
struct ReadOutcome {
    // A step that is not reached keeps status 0 and an empty string, so a check must look at open
    // before read, and at read before next.
    int32_t open = 0, read = 0, next = 0;
    std::string after_read, after_next;
    bool held = false; // a document was held after the read
};

// A read without and with validation against a schema (the validating
// parser loads a grammar, which its clean-up releases).
struct ReadCase {
    const char *label;
    bool validate;
};

class ReadAllocationFailure : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadAllocationFailure, ReadDocumentAndReadNext) {
    Block b = order_block();
    // Declared outside the lambda because the document opened by read() has to stay reachable for
    // the close that follows each pass.
    xd_file_info f{};
    std::string name = kOrder;
    std::string schema = std::string(XD_TEST_DATA_DIR) + "/order.xsd";
    auto read = [&] {
        ReadOutcome o;
        f = b.file_info();
        f.record_no = 1;
        // With XD_FILE_MEMORY set, the file name fields carry the document text itself and not a
        // path.
        f.file_name = name.data();
        f.file_name_len = static_cast<int32_t>(name.size());
        f.open_mode = XD_MODE_INPUT;
        f.flags |= XD_FILE_MEMORY;
        if (GetParam().validate) {
            f.flags |= XD_FILE_VALIDATE_INPUT;
            // Unlike the document, the schema is given as a path.
            f.schema_text = schema.data();
            f.schema_text_len = static_cast<int32_t>(schema.size());
        }
        o.open = call(f, XD_OP_OPEN);
        if (o.open != 0)
            return o;
        o.read = call(f, XD_OP_READ_DOCUMENT);
        o.after_read = bytes(b);
        o.held = f.doc != nullptr;
        if (o.read <= 0)
            return o;
        f.op_item = b.find("item");
        o.next = call(f, XD_OP_READ_NEXT);
        o.after_next = bytes(b);
        return o;
    };
    // Blanks the record before a pass, so that values left by an earlier pass cannot make an
    // incomplete read compare equal.
    auto clear = [&] { std::memset(b.data(), ' ', b.data_size()); };
    clear();
    // The reference run, with memory enough. The assertions below prove that it read the document,
    // with &amp; decoded, before its results serve as the measure for the failing passes.
    const ReadOutcome want = read();
    call(f, XD_OP_CLOSE);
    ASSERT_EQ(want.read, 1);
    ASSERT_EQ(want.next, 0);
    ASSERT_NE(want.after_read.find("A-17Ann & Bo"), std::string::npos);
    ReadOutcome got;
    long calls = xd_test::each_allocation_failing({
        .prepare = clear,
        .operation = [&] { got = read(); },
        .check =
            [&](bool failed) {
                if (!failed) {
                    EXPECT_EQ(got.read, want.read);
                    EXPECT_EQ(got.after_read, want.after_read);
                    EXPECT_EQ(got.next, want.next);
                    EXPECT_EQ(got.after_next, want.after_next);
                    return;
                }
                // A failed open ends the pass here. Going on would compare the untouched read
                // status 0 with the expected 1.
                EXPECT_LE(got.open, 0);
                if (got.open != 0)
                    return;
                if (got.read < 0) {
                    EXPECT_FALSE(got.held) << got.read;
                    return;
                }
                // The read got through although an allocation failed, so its result must be
                // complete; a shortened record with a good status is an error.
                EXPECT_EQ(got.read, want.read);
                EXPECT_EQ(got.after_read, want.after_read);
                // A read-next may fail after a good read. The record area is not compared in that
                // case.
                if (got.next < 0)
                    return;
                EXPECT_EQ(got.next, want.next);
                EXPECT_EQ(got.after_next, want.after_next);
            },
        .release = [&] { call(f, XD_OP_CLOSE); },
    });
    // Guards against a loop that passes because hardly any allocation was reached.
    EXPECT_GT(calls, 20);
}

const ReadCase kReads[] = {{"plain", false}, {"validating", true}};

INSTANTIATE_TEST_SUITE_P(Reads, ReadAllocationFailure, testing::ValuesIn(kReads),
                         [](const testing::TestParamInfo<ReadCase> &i) { return i.param.label; });

// Opcode 3 (the whole document into the program's storage) and opcode 7
// into an empty document, from the record area.
TEST(FileHandlerAllocationFailure, WriteFromTheRecord) {
    Block b = order_block();
    b.link();
    // The 49 bytes fill the record exactly; the terminating null of the literal is not copied.
    std::memcpy(b.data(), "0042Ann & Bo    T-1 2  T-2 10 T-3 7  rush        ", 49);
    // One handle serves both opcodes and all their passes, so it is ended only after the loop.
    const int32_t dm = DMInit(0, 0, 0, 0, 0);
    for (uint8_t opcode : {uint8_t(XD_OP_WRITE_DOCUMENT), uint8_t(XD_OP_WRITE)}) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(opcode));
        std::string area;
        xd_file_info f{};
        int32_t status = 0;
        std::string tree;
        auto prepare = [&] {
            qZt_xe_xml_rec_reset_maximum(b.records(), b.record_count());
            // The filler shows whether a byte was sent: after a failed write all 600 characters
            // must still be '#'. The address is taken again below, after the assignment.
            area.assign(600, '#');
            f = b.file_info();
            f.flags = XD_FILE_LINKED | XD_FILE_MEMORY;
            f.file_name = area.data();
            f.file_name_len = static_cast<int32_t>(area.size());
            f.schema_text = "order";
            f.schema_text_len = 5;
            f.open_mode = XD_MODE_OUTPUT;
            f.record_no = f.doc_record_no = 1;
            f.op_item = b.find("customer");
            f.dm_handle = dm;
            // Set by hand because write() calls the stream writer directly and does not go through
            // call().
            f.opcode = opcode;
        };
        auto write = [&] {
            // The second argument is 0 for the record-level write and 1 for the whole document.
            status = qZt_xe_xmlio_write_stream(&f, opcode == XD_OP_WRITE ? 0 : 1);
            // The tree is turned into text at once, since release() frees it before the next pass.
            tree = f.doc != nullptr ? tree_text(f.doc->doc_node) : "(none)";
        };
        // The node tree and the document block are freed separately. Clearing the pointer makes a
        // second release harmless.
        auto release = [&] {
            if (f.doc != nullptr) {
                qZt_xe_xml_dom_free_node(f.doc->doc_node, 1);
                xd_free(f.doc);
                f.doc = nullptr;
            }
        };
        prepare();
        write();
        release();
        const int32_t want_status = status;
        const std::string want_area = area, want_tree = tree;
        ASSERT_GE(want_status, 0);
        // The two opcodes report the same lack of memory with different statuses.
        const int32_t shortage = opcode == XD_OP_WRITE ? XD_STATUS_NO_PLACE : XD_STATUS_WRITE_ERROR;
        long calls = xd_test::each_allocation_failing({
            .prepare = prepare,
            .operation = write,
            .check =
                [&](bool failed) {
                    // A failed allocation need not fail the write. If the status is the normal
                    // one, the output and the tree must be the normal ones too.
                    if (!failed || status == want_status) {
                        EXPECT_EQ(status, want_status);
                        EXPECT_EQ(area, want_area);
                        EXPECT_EQ(tree, want_tree);
                        return;
                    }
                    EXPECT_EQ(status, shortage);
                    EXPECT_EQ(area, std::string(600, '#'));
                    // A failed opcode 7 must not leave behind the document it began to build.
                    if (opcode == XD_OP_WRITE) {
                        EXPECT_EQ(tree, "(none)");
                    }
                },
            .release = release,
        });
        // Opcode 7 builds only the branch of its item.
        EXPECT_GT(calls, opcode == XD_OP_WRITE ? 10 : 20) << "the write hardly allocated";
    }
    DMTerm(dm);
}

// Opcodes 7 to 12 on a document held in memory.
struct UpdateCase {
    const char *label;
    uint8_t opcode;
    const char *item;     // op_item (none for opcodes 9 and 10)
    const char *position; // the current node: a child element of the root
                          // by name, "@name" an attribute of the root, or
                          // "" the root
    const char *text;     // opcodes 9 and 10
};

const UpdateCase kUpdates[] = {
    {"write", XD_OP_WRITE, "item", "item", nullptr},
    {"write_attribute", XD_OP_WRITE, "id", "@id", nullptr},
    {"write_tree", XD_OP_WRITE_TREE, "item", "item", nullptr},
    {"insert_pi", XD_OP_INSERT_PI, nullptr, "customer", "tag some data"},
    {"insert_text", XD_OP_INSERT_TEXT, nullptr, "customer", "<!-- raw -->"},
    {"delete", XD_OP_DELETE, "item", "item", nullptr},
    {"replace", XD_OP_REPLACE, "item", "item", nullptr},
    {"replace_root", XD_OP_REPLACE, "order", "", nullptr},
};

// Gives each pass a newly parsed document at a chosen position, runs one opcode on it and frees
// it. The steps share f, which owns the document from prepare() to release().
class UpdateAllocationFailure : public testing::TestWithParam<UpdateCase> {
protected:
    UpdateAllocationFailure() : b(order_block()) {
        b.link();
        // The values differ from those in kOrder, for example B-20 against A-17, so that writing
        // or replacing from the record shows in the tree text.
        std::memcpy(b.data(), "B-20Cy          C-1 5  C-2 6  C-3 7  mark here   ", 49);
        dm = DMInit(0, 0, 0, 0, 0);
    }
    // The document goes before the handle that its file block was given.
    ~UpdateAllocationFailure() override {
        release();
        DMTerm(dm);
    }

    // The document held, positioned as the case says.
    void prepare() {
        // Must come first: the assignment to f below would otherwise lose the pointer to a
        // document still held.
        release();
        xd_node *root = nullptr;
        xd_parse_error record{};
        xd_parse_error *rp = &record;
        ASSERT_EQ(qZt_xe_xml_dom_parse(nullptr, kOrder, static_cast<int32_t>(std::strlen(kOrder)),
                                       &root, &rp, XD_PARSE_TREE),
                  0);
        xd_free(record.message);
        f = b.file_info();
        f.flags = XD_FILE_LINKED;
        f.dm_handle = dm;
        f.record_no = f.doc_record_no = 1;
        // Allocated with xd_calloc to match the xd_free in release(); the fields not set here
        // start as zero.
        f.doc = static_cast<xd_document *>(xd_calloc(1, sizeof(xd_document)));
        f.doc->doc_node = root;
        // The parse returns the node above the root element. Its first child here is the comment
        // "an order", so the loop moves on to the order element.
        xd_node *n = root->first_child;
        while (n != nullptr && n->kind != XD_ELEMENT)
            n = n->next;
        const std::string path = GetParam().position;
        // For "@id" the comparison starts at character 1 and matches "id" against the attribute
        // names of the root.
        if (!path.empty() && path[0] == '@') {
            xd_node *a = n->first_attr;
            while (a != nullptr && path.compare(1, std::string::npos, a->name) != 0)
                a = a->next;
            n = a;
        } else if (!path.empty()) {
            // The kind is tested as well as the name, which passes over the note instruction.
            // "item" stops at the first of the two, the one holding T-1.
            xd_node *c = n->first_child;
            while (c != nullptr && (c->kind != XD_ELEMENT || path != c->name))
                c = c->next;
            n = c;
        }
        ASSERT_NE(n, nullptr);
        f.doc->current = n;
        f.doc->read_state = 0;
        // Taken anew in each pass, because every prepare() builds other nodes and an address from
        // an earlier pass would mean nothing.
        before = tree_text(root);
        current_before = n;
    }
    void operation() {
        const UpdateCase &c = GetParam();
        f.op_item = c.item != nullptr ? b.find(c.item) : nullptr;
        // Copied into a member because the interface takes a pointer to writable storage; an empty
        // text is passed as null.
        text = c.text != nullptr ? c.text : "";
        f.op_text_len = static_cast<int32_t>(text.size());
        status = call(f, c.opcode, text.empty() ? nullptr : &text[0]);
        after = f.doc != nullptr ? tree_text(f.doc->doc_node) : "(none)";
    }
    void release() {
        if (f.doc != nullptr) {
            qZt_xe_xml_dom_free_node(f.doc->doc_node, 1);
            xd_free(f.doc);
            f.doc = nullptr;
        }
    }

    Block b;
    int32_t dm = 0;
    xd_file_info f{};
    std::string text, before, after;
    xd_node *current_before = nullptr;
    int32_t status = 0;
};

TEST_P(UpdateAllocationFailure, FailsOrMakesTheChange) {
    prepare();
    operation();
    const int32_t want_status = status;
    const std::string want_tree = after;
    ASSERT_EQ(want_status, 0);
    // The change must be visible in the text, or the checks below could not tell a finished update
    // from one that did nothing.
    ASSERT_NE(want_tree, before);
    release();
    prepare();
    // Counts the blocks freed with an untouched prepared document. The loop is told this number
    // because each release also frees blocks that prepare() allocated, not the operation.
    const long held = xd_test::blocks_released([&] { release(); });
    xd_test::each_allocation_failing({
        .prepare = [&] { prepare(); },
        .operation = [&] { operation(); },
        .check =
            [&](bool failed) {
                // Status 0 after a failed allocation counts as success and requires the whole
                // change.
                if (!failed || status == 0) {
                    EXPECT_EQ(status, want_status);
                    EXPECT_EQ(after, want_tree);
                    return;
                }
                EXPECT_EQ(status, XD_STATUS_NO_PLACE);
                EXPECT_EQ(after, before);
                ASSERT_NE(f.doc, nullptr);
                // Compares addresses: the position must be the very same node, not an equal copy.
                EXPECT_EQ(f.doc->current, current_before);
                EXPECT_EQ(f.flags & XD_FILE_MODIFIED, 0u);
            },
        .release = [&] { release(); },
        .released_from_prepare = held,
    });
}

INSTANTIATE_TEST_SUITE_P(Opcodes, UpdateAllocationFailure, testing::ValuesIn(kUpdates),
                         [](const testing::TestParamInfo<UpdateCase> &i) { return i.param.label; });

} // namespace
