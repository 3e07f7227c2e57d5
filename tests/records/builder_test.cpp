// The test-support descriptor builder lays blocks out as compiled code does;
// the other tests rely on it, so its layout is checked here on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/descriptors.h"

using xd_test::Block;

// Builds blocks from short item descriptions and compares their memory layout and derived values
// with figures worked out by hand. The first test walks one block from item to item by expected
// size and then looks at texts and lengths. The second covers what is kept per record: item
// ranges, counters, data areas and lookup by name. Neither test links the block, so the linking
// fields must still be zero.
TEST(Builder, DescriptorsFollowTheirTexts) {
    Block b({{.depth = 1, .level = 1, .name = "record"},
             {.depth = 2, .name = "n17-characters-xx", .ns = "urn:a", .picture = "X(4)"},
             {.depth = 2, .extension = true},
             {.depth = 2, .name = "x", .item_flags = XD_ITEM_NO_NAME | 0x200u},
             {.depth = 2, .name = "last", .picture = "9"}});
    const size_t F = XD_ITEM_FIXED_SIZE, E = XD_ITEM_EXT_SIZE;
    // Each text takes a multiple of 16 bytes: the 17-character name needs 32, while "urn:a" and
    // "X(4)" need 16 each. The third and fourth items carry no texts and take the extension size.
    const size_t sizes[] = {F + 16, F + 32 + 16 + 16, E, E, F + 32};
    size_t at = 0;
    for (size_t i = 0; i < b.item_count(); ++i) {
        SCOPED_TRACE(i);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(b.item(i));
        EXPECT_EQ(p, b.block_bytes() + at);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(xd_item), 0u);
        at += sizes[i];
    }
    // The running offset must end exactly at the block size, so nothing may follow the last item.
    EXPECT_EQ(at, b.block_size());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.block_bytes()) % 16, 0u);
    // Texts in place, padded with spaces; linking fields zero.
    const char *name = reinterpret_cast<const char *>(b.item(1)) + F;
    EXPECT_EQ(std::string(name, 32), "n17-characters-xx" + std::string(15, ' '));
    EXPECT_EQ(std::string(name + 32, 5), "urn:a");
    // The picture starts at 48, after 32 bytes of name and 16 of namespace.
    EXPECT_EQ(std::string(name + 48, 4), "X(4)");
    EXPECT_EQ(b.item(1)->name_len, 17);
    EXPECT_EQ(b.item(1)->ns_len, 5);
    EXPECT_EQ(b.item(1)->picture_len, 4);
    EXPECT_EQ(b.item(3)->name_len, 1); // compiled length kept, no text
    EXPECT_EQ(b.item(2)->item_flags & XD_ITEM_EXTENSION, 0x100u);
    for (size_t i = 0; i < b.item_count(); ++i) {
        EXPECT_EQ(b.item(i)->next_in_block, nullptr);
        EXPECT_EQ(b.item(i)->span, 0);
        EXPECT_EQ(b.item(i)->slot, 0);
    }
}

TEST(Builder, RecordsCountersAndData) {
    Block b({{.depth = 1, .level = 1, .name = "one"},
             {.depth = 2, .name = "t", .occurs = 3},
             {.depth = 3, .name = "a", .size = 2},
             {.depth = 3, .name = "b", .size = 3},
             {.depth = 2, .name = "c", .offset = 20, .size = 4},
             {.depth = 1, .level = 1, .name = "two", .size = 7}});
    ASSERT_EQ(b.record_count(), 2);
    EXPECT_EQ(b.record(0)->top_item, b.item(0));
    EXPECT_EQ(b.record(0)->item_count, 5);
    EXPECT_EQ(b.record(1)->top_item, b.item(5));
    EXPECT_EQ(b.record(1)->item_count, 1);
    // The index counts items across the whole block: 4 is the last item of the first record and 5
    // opens the second.
    EXPECT_EQ(b.record_of(4), 0u);
    EXPECT_EQ(b.record_of(5), 1u);
    EXPECT_EQ(b.record(0)->counters, b.counters(0));
    EXPECT_EQ(b.record(1)->data, b.data(1));
    // Spans as linking numbers them: t.span 2, one.span 1 + 2*3 + 1.
    EXPECT_EQ(b.counter_count(0), 9u);
    EXPECT_EQ(b.counter_count(1), 1u);
    for (size_t i = 0; i < b.counter_count(0); ++i)
        EXPECT_EQ(b.counters(0)[i], -1);
    // Sizes and offsets worked out: t is 5 bytes, 3 times; c given at 20.
    EXPECT_EQ(b.item(1)->size, 5);
    EXPECT_EQ(b.item(1)->offset, 0);
    EXPECT_EQ(b.item(3)->offset, 2);
    EXPECT_EQ(b.item(4)->offset, 20);
    // The group size adds up its members, 15 + 4 = 19, and leaves out the gap before c. The data
    // area does include it: c starts at 20 and is 4 long, giving 24.
    EXPECT_EQ(b.item(0)->size, 5 * 3 + 4);
    EXPECT_EQ(b.data_size(0), 24u);
    EXPECT_EQ(b.data_size(1), 7u);
    // Index 23 is the last byte of the area, so the fill with spaces reaches the end.
    EXPECT_EQ(b.data(0)[23], ' ');
    // Levels: 1 for top items, others below.
    EXPECT_EQ(b.item(0)->level, 1);
    EXPECT_EQ(b.item(5)->level, 1);
    EXPECT_GT(b.item(2)->level, 1);
    EXPECT_EQ(b.find("b"), b.item(3));
    EXPECT_EQ(b.find("missing"), nullptr);
    xd_file_info f = b.file_info();
    EXPECT_EQ(f.records, b.records());
    EXPECT_EQ(f.record_count, 2);
    EXPECT_EQ(f.flags, 0u);
}
