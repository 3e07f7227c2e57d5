// The file handler's dispatcher: the first call must be an open, which links
// the descriptions once; opcodes out of range; op_text for opcodes 9 and 10.
#include <gtest/gtest.h>

#include <cstring>

#include "cobxml.h"
#include "support/descriptors.h"

using xd_test::Block;

namespace {

// A recognisable pointer that is only compared, never followed: a field that still holds it was
// not written by the call.
void *const kSentinel = reinterpret_cast<void *>(static_cast<uintptr_t>(0x5a5a5a50));

// The tests address these items by index: rec is 0, a is 1 and b is 2. The depths make a and b
// children of rec.
Block small_block() {
    return Block({{.depth = 1, .level = 1, .name = "rec"},
                  {.depth = 2, .name = "a", .size = 4},
                  {.depth = 2, .name = "b", .size = 4, .occurs = 3}});
}

// A control block for the program's own storage, opened for input: the
// kind of open that needs no file, stream or URL.
class Dispatch : public testing::Test {
protected:
    // f is initialised from b, so b has to stay declared before f.
    Dispatch() : b(small_block()), f(b.file_info()) { prepare(f); }
    ~Dispatch() override {
        // Only blocks that some call has linked are closed; g starts zeroed and is passed over
        // unless a test opened it. This body runs before the members are destroyed, so the
        // descriptors in b still exist during the close.
        for (xd_file_info *block : {&f, &g})
            if ((block->flags & XD_FILE_LINKED) != 0)
                call(*block, XD_OP_CLOSE);
    }
    void prepare(xd_file_info &block) {
        // A plain assignment, so it also clears XD_FILE_LINKED and the block counts as never
        // opened again.
        block.flags = XD_FILE_MEMORY | XD_FILE_SCHEMA;
        block.file_name = storage;
        // The document is 15 characters and the array 16, so the length leaves out the final NUL.
        block.file_name_len = static_cast<int32_t>(sizeof storage - 1);
        block.open_mode = XD_MODE_INPUT;
        block.record_no = 1;
    }
    static int32_t call(xd_file_info &block, int opcode, void *value = nullptr) {
        block.opcode = static_cast<uint8_t>(opcode);
        CBL_XMLIO_INTERFACE(&block, value);
        return block.status;
    }
    // The block as it was with only status changed, compared byte for byte.
    static void expect_only_status(const xd_file_info &now, const xd_file_info &before,
                                   int32_t status) {
        xd_file_info expected;
        // memcpy carries padding bytes over too, which a struct assignment need not do; the memcmp
        // below depends on that.
        std::memcpy(&expected, &before, sizeof expected);
        expected.status = status;
        EXPECT_EQ(std::memcmp(&now, &expected, sizeof expected), 0);
        EXPECT_EQ(now.status, status);
    }
    // This is the mark on the shared record, separate from XD_FILE_LINKED, which belongs to one
    // control block.
    bool linked() { return (b.record(0)->link_flags & XD_RECORD_LINKED) != 0; }

    char storage[16] = "<rec><a/></rec>";
    Block b;
    xd_file_info f;
    xd_file_info g{};
};

} // namespace

TEST_F(Dispatch, NeverOpenedBlockAcceptsOnlyOpen) {
    // Runs from 0 to 13 without 1, then two large values. Values such as 0 and 255 get
    // XD_STATUS_NOT_OPEN here but XD_STATUS_BAD_OPCODE on a linked block, so the check for a first
    // open comes before the range check.
    for (int opcode : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 200, 255}) {
        SCOPED_TRACE(opcode);
        f.stream = kSentinel;
        f.op_text = kSentinel;
        f.opcode = static_cast<uint8_t>(opcode);
        xd_file_info before;
        std::memcpy(&before, &f, sizeof before);
        // A non-null value is passed so that storing it in op_text, as opcodes 9 and 10 do on a
        // linked block, would show up in the comparison.
        CBL_XMLIO_INTERFACE(&f, storage);
        expect_only_status(f, before, XD_STATUS_NOT_OPEN);
        EXPECT_EQ(f.flags, XD_FILE_MEMORY | XD_FILE_SCHEMA);
        EXPECT_FALSE(linked());
        EXPECT_EQ(b.item(0)->first_child, nullptr);
    }
}

TEST_F(Dispatch, OpenLinksFirst) {
    f.stream = kSentinel; // whatever was there is forgotten on the first call
    call(f, XD_OP_OPEN);
    EXPECT_NE(f.flags & XD_FILE_LINKED, 0u);
    EXPECT_TRUE(linked());
    EXPECT_EQ(b.item(0)->first_child, b.item(1));
    EXPECT_EQ(b.record(0)->last_item, b.item(2));
    EXPECT_EQ(f.stream, nullptr);
    // After the link any opcode is dispatched.
    EXPECT_NE(call(f, XD_OP_POSITION), XD_STATUS_NOT_OPEN);
}

TEST_F(Dispatch, OpcodeOutOfRangeOnLinkedBlock) {
    call(f, XD_OP_OPEN);
    ASSERT_NE(f.flags & XD_FILE_LINKED, 0u);
    // 0 lies just below the accepted range and 13 just above it.
    for (int opcode : {0, 13, 14, 255}) {
        SCOPED_TRACE(opcode);
        f.op_text = kSentinel;
        // Set before the snapshot, so the opcode itself does not count as a change.
        f.opcode = static_cast<uint8_t>(opcode);
        xd_file_info before;
        std::memcpy(&before, &f, sizeof before);
        CBL_XMLIO_INTERFACE(&f, storage);
        expect_only_status(f, before, XD_STATUS_BAD_OPCODE);
    }
}

TEST_F(Dispatch, OpTextStoredOnlyForOpcodesNineAndTen) {
    static char pi_text[] = "target data";
    static char plain_text[] = "<!-- plain -->";
    call(f, XD_OP_OPEN);
    // The open comes last, after the close, so that the file is open again for the two inserts
    // below.
    for (int opcode : {XD_OP_READ_NEXT, XD_OP_POSITION, 13, XD_OP_CLOSE, XD_OP_OPEN}) {
        SCOPED_TRACE(opcode);
        f.op_text = kSentinel;
        call(f, opcode, pi_text);
        EXPECT_EQ(f.op_text, kSentinel);
    }
    // The caller gives the length separately, without the NUL: 11 for this text, 14 for the next.
    // The status of the inserts is not looked at, only which pointer was stored.
    f.op_text_len = static_cast<int32_t>(sizeof pi_text - 1);
    call(f, XD_OP_INSERT_PI, pi_text);
    EXPECT_EQ(f.op_text, static_cast<void *>(pi_text));
    f.op_text_len = static_cast<int32_t>(sizeof plain_text - 1);
    call(f, XD_OP_INSERT_TEXT, plain_text);
    EXPECT_EQ(f.op_text, static_cast<void *>(plain_text));
}

// The record's own mark is cleared here, so only XD_FILE_LINKED in the control block can keep the
// second open from linking again.
TEST_F(Dispatch, LinksOnceAcrossCloseAndReopen) {
    call(f, XD_OP_OPEN);
    ASSERT_TRUE(linked());
    // Were the descriptions linked again, these would be restored.
    b.record(0)->link_flags = 0;
    b.item(1)->xml_name = nullptr;
    call(f, XD_OP_CLOSE);
    EXPECT_NE(f.flags & XD_FILE_LINKED, 0u); // survives close
    call(f, XD_OP_OPEN);
    EXPECT_EQ(b.item(1)->xml_name, nullptr);
    EXPECT_EQ(b.record(0)->link_flags, 0u);
}

// The counterpart of the test above: g is a new block without XD_FILE_LINKED, so the mark on the
// shared record is what prevents a second link. g still gets its own flag and has its stream
// reset.
TEST_F(Dispatch, BlocksSharingDescriptorsLinkThemOnce) {
    call(f, XD_OP_OPEN);
    ASSERT_TRUE(linked());
    b.item(1)->xml_name = nullptr;
    g = b.file_info();
    prepare(g);
    g.stream = kSentinel;
    call(g, XD_OP_OPEN);
    EXPECT_NE(g.flags & XD_FILE_LINKED, 0u);
    EXPECT_EQ(g.stream, nullptr);
    EXPECT_EQ(b.item(1)->xml_name, nullptr); // the array was not linked again
    EXPECT_TRUE(linked());
}

TEST(DispatchNull, NullBlockDoesNothing) {
    EXPECT_EQ(CBL_XMLIO_INTERFACE(nullptr, nullptr), 0);
}

TEST(NoOperations, DoNothing) {
    CBL_XMLIO();
    CBL_XMLPARSE_EXCEPTION(201);
    CBL_XMLPARSE_EXCEPTION2(0);
    SUCCEED();
}

TEST(LineEnd, InitiallyCarriageReturnLineFeed) {
    // Asserted first because the two checks below index into nlch on the strength of this size.
    ASSERT_EQ(nlchsize, 2);
    EXPECT_EQ(nlch[0], '\r');
    EXPECT_EQ(nlch[1], '\n');
}
