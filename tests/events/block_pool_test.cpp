// The block pool of an XML PARSE statement: which blocks it keeps, that a
// block it hands out has room for what was asked, and that draining it frees
// everything (the sanitizer build checks the frees).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "events/event.h"

namespace {

size_t kept(const xd_block_pool &pool) {
    size_t n = 0;
    for (size_t k = 0; k < XD_POOL_CLASSES; ++k)
        n += pool.count[k];
    return n;
}

// Writes every byte a block says it can hold after the text offset: a block
// smaller than its capacity shows in the sanitizer build.
void fill_capacity(char *block) {
    std::memset(block + XD_EVENT_TEXT_OFFSET, 'x', xd_block_capacity(block));
}

TEST(BlockPool, NewBlocksTakeTheirClassCapacity) {
    struct Case {
        size_t asked;
        uint32_t capacity;
    };
    const Case cases[] = {
        {0, 32},   {1, 32},   {32, 32},   {33, 64},  {100, 128},
        {255, 256}, {256, 256}, {257, 257}, {1000, 1000},
    };
    xd_block_pool pool{};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        char *block = xd_block_take(&pool, c.asked);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(c.capacity, xd_block_capacity(block));
        fill_capacity(block);
        xd_block_give(&pool, block);
    }
    // Every block of a class was kept; the larger ones were freed.
    EXPECT_EQ(4u, kept(pool));
    xd_pool_drain(&pool);
    EXPECT_EQ(0u, kept(pool));
}

TEST(BlockPool, WithoutAPoolBlocksAreExactAndGivingFrees) {
    char *block = xd_block_take(nullptr, 5);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(5u, xd_block_capacity(block));
    xd_block_give(nullptr, block);
    xd_block_give(nullptr, nullptr);
}

TEST(BlockPool, KeptBlockComesBackForANeedOfItsClass) {
    xd_block_pool pool{};
    char *block = xd_block_take(&pool, 40);
    xd_block_give(&pool, block);
    // 33 to 64 bytes: the same class.
    char *again = xd_block_take(&pool, 64);
    EXPECT_EQ(block, again);
    EXPECT_EQ(0u, kept(pool));
    // Another class is a new block.
    char *other = xd_block_take(&pool, 65);
    EXPECT_NE(block, other);
    EXPECT_EQ(96u, xd_block_capacity(other));
    fill_capacity(other);
    xd_block_give(&pool, again);
    xd_block_give(&pool, other);
    xd_pool_drain(&pool);
}

TEST(BlockPool, ExactBlockOfAClassSizeIsKeptAndOddOnesAreFreed) {
    // A text block made without a pool (exact size) is kept when its size is
    // a class capacity, since it has that much room.
    xd_block_pool pool{};
    char *text = xd_text_block(64);
    ASSERT_NE(nullptr, text);
    xd_block_give(&pool, text - XD_EVENT_TEXT_OFFSET);
    EXPECT_EQ(1u, pool.count[1]);
    char *odd = xd_text_block(63);
    xd_block_give(&pool, odd - XD_EVENT_TEXT_OFFSET);
    EXPECT_EQ(1u, kept(pool));
    xd_pool_drain(&pool);
}

TEST(BlockPool, KeepsAtMostItsBoundPerClass) {
    xd_block_pool pool{};
    std::vector<char *> blocks;
    for (uint32_t i = 0; i < XD_POOL_KEEP + 5; ++i)
        blocks.push_back(xd_block_take(&pool, 10));
    for (char *b : blocks)
        xd_block_give(&pool, b);
    EXPECT_EQ(XD_POOL_KEEP, pool.count[0]);
    // Taken back, they are distinct blocks (no block is linked twice).
    std::set<char *> again;
    for (uint32_t i = 0; i < XD_POOL_KEEP; ++i)
        again.insert(xd_block_take(&pool, 10));
    EXPECT_EQ(XD_POOL_KEEP, again.size());
    EXPECT_EQ(nullptr, pool.free[0]);
    for (char *b : again)
        xd_block_give(&pool, b);
    xd_pool_drain(&pool);
}

TEST(BlockPool, RecordFromAKeptBlockIsFreshAndHoldsItsText) {
    xd_block_pool pool{};
    xd_parse_info *first = xd_event_alloc_padded("CONTENT-CHARACTERS            ", 7, 20, &pool);
    ASSERT_NE(nullptr, first);
    std::memcpy(first->text, "stale text of before", 20);
    first->next = first->prev = first;
    xd_block_give(&pool, reinterpret_cast<char *>(first));
    xd_parse_info *ev = xd_event_alloc_padded("ATTRIBUTE-NAME                ", 0, 12, &pool);
    ASSERT_EQ(first, ev);
    EXPECT_EQ(0, ev->code);
    EXPECT_EQ(nullptr, ev->next);
    EXPECT_EQ(nullptr, ev->prev);
    EXPECT_TRUE(xd_event_text_inline(ev));
    EXPECT_EQ(XD_EVENT_LENGTH_UNKNOWN, xd_event_length(ev));
    EXPECT_EQ(0, std::memcmp(ev->name, "ATTRIBUTE-NAME", 14));
    // Deleted as any record: the block goes back to the heap.
    qZt_xe_xmlparse_delete_info(ev);
    xd_pool_drain(&pool);
}

} // namespace
