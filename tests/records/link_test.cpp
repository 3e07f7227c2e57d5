// Linking of compiled descriptor blocks: tree links, block order, counter
// slots and spans, text addresses, and the once-only rule.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include "records/records.h"
#include "support/descriptors.h"

using xd_test::Block;
using xd_test::ItemDesc;

namespace {

const unsigned char *bytes(const void *p) { return static_cast<const unsigned char *>(p); }

// Byte distance of q from p (q may be NULL: then -1).
long distance(const void *p, const void *q) {
    return q == nullptr ? -1 : static_cast<long>(bytes(q) - bytes(p));
}

// Index of descriptor d in the block, -1 for NULL, -2 for a stranger.
int index_of(const Block &b, const xd_item *d) {
    if (d == nullptr)
        return -1;
    for (size_t i = 0; i < b.item_count(); ++i)
        if (b.item(i) == d)
            return static_cast<int>(i);
    return -2;
}

// A record with groups, elementary items and a return over two levels:
//  0 rec
//  1   a
//  2     a1
//  3     a2
//  4   b
//  5   c
//  6     c1
//  7       c11
//  8   d
Block tree_block() {
    return Block({
        {.depth = 1, .level = 1, .name = "rec"},
        {.depth = 2, .name = "a"},
        {.depth = 3, .name = "a1", .size = 1},
        {.depth = 3, .name = "a2", .size = 2},
        {.depth = 2, .name = "b", .size = 3},
        {.depth = 2, .name = "c"},
        {.depth = 3, .name = "c1"},
        {.depth = 4, .name = "c11", .size = 4},
        {.depth = 2, .name = "d", .size = 5},
    });
}

} // namespace

TEST(Link, TreeLinks) {
    Block b = tree_block();
    b.link();
    struct Expect {
        int parent, prev_sibling, next_sibling, first_child, last_child;
    };
    const Expect expect[] = {
        {-1, -1, -1, 1, 8}, // rec
        {0, -1, 4, 2, 3},   // a
        {1, -1, 3, -1, -1}, // a1
        {1, 2, -1, -1, -1}, // a2
        {0, 1, 5, -1, -1},  // b
        {0, 4, 8, 6, 6},    // c
        {5, -1, -1, 7, 7},  // c1
        {6, -1, -1, -1, -1}, // c11
        {0, 5, -1, -1, -1}, // d
    };
    ASSERT_EQ(b.item_count(), sizeof expect / sizeof expect[0]);
    for (size_t i = 0; i < b.item_count(); ++i) {
        SCOPED_TRACE(testing::Message() << "descriptor " << i);
        const xd_item *d = b.item(i);
        EXPECT_EQ(index_of(b, d->parent), expect[i].parent);
        EXPECT_EQ(index_of(b, d->prev_sibling), expect[i].prev_sibling);
        EXPECT_EQ(index_of(b, d->next_sibling), expect[i].next_sibling);
        EXPECT_EQ(index_of(b, d->first_child), expect[i].first_child);
        EXPECT_EQ(index_of(b, d->last_child), expect[i].last_child);
        // Block order: every descriptor is linked to its neighbours.
        EXPECT_EQ(index_of(b, d->prev_in_block), static_cast<int>(i) - 1);
        EXPECT_EQ(index_of(b, d->next_in_block),
                  i + 1 < b.item_count() ? static_cast<int>(i) + 1 : -1);
    }
    EXPECT_EQ(b.record(0)->last_item, b.item(8));
}

namespace {

struct SlotCase {
    const char *label;
    std::vector<ItemDesc> items;
    std::vector<int32_t> slots;
    std::vector<int32_t> spans;
};

// Names the case in failure messages.
void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.label; }

class LinkSlots : public testing::TestWithParam<SlotCase> {};

} // namespace

TEST_P(LinkSlots, SlotsAndSpans) {
    const SlotCase &c = GetParam();
    Block b(c.items);
    b.link();
    ASSERT_EQ(b.item_count(), c.slots.size());
    for (size_t i = 0; i < b.item_count(); ++i) {
        SCOPED_TRACE(testing::Message() << "descriptor " << i);
        EXPECT_EQ(b.item(i)->slot, c.slots[i]);
        EXPECT_EQ(b.item(i)->span, c.spans[i]);
    }
    // The counter vector holds top span + 1 entries; the builder sized it so.
    EXPECT_EQ(static_cast<size_t>(b.item(0)->span) + 1, b.counter_count());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSlots,
    testing::Values(
        SlotCase{"one_descriptor", {{.depth = 1, .level = 1, .name = "r", .size = 4}}, {0}, {0}},
        SlotCase{"flat",
                 {{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "a", .size = 1},
                  {.depth = 2, .name = "b", .size = 1},
                  {.depth = 2, .name = "c", .size = 1}},
                 {0, 1, 2, 3},
                 {3, 0, 0, 0}},
        // A table of 5 with two children: children at t+1 and t+2, span 2,
        // the next sibling at t + 1 + 2 * 5.
        SlotCase{"table_of_five",
                 {{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "t", .occurs = 5},
                  {.depth = 3, .name = "x", .size = 1},
                  {.depth = 3, .name = "y", .size = 1},
                  {.depth = 2, .name = "z", .size = 1}},
                 {0, 1, 2, 3, 12},
                 {12, 2, 0, 0, 0}},
        // A group that is not a table counts its children once.
        SlotCase{"group",
                 {{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "g"},
                  {.depth = 3, .name = "g1", .size = 1},
                  {.depth = 3, .name = "g2", .size = 1},
                  {.depth = 2, .name = "h", .size = 1}},
                 {0, 1, 2, 3, 4},
                 {4, 2, 0, 0, 0}},
        // Nested tables: u (3) inside t (4); u.span 2, t.span 1 + 2*3 = 7,
        // z after t at 1 + 1 + 7*4 = 30.
        SlotCase{"nested_tables",
                 {{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "t", .occurs = 4},
                  {.depth = 3, .name = "u", .occurs = 3},
                  {.depth = 4, .name = "x", .size = 1},
                  {.depth = 4, .name = "y", .size = 1},
                  {.depth = 2, .name = "z", .size = 1}},
                 {0, 1, 2, 3, 4, 30},
                 {30, 7, 2, 0, 0, 0}},
        // Two sibling tables, the second after the first's repeated slots;
        // a return over two levels to the top item's children.
        SlotCase{"sibling_tables",
                 {{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "t1", .occurs = 2},
                  {.depth = 3, .name = "g"},
                  {.depth = 4, .name = "x", .size = 1},
                  {.depth = 2, .name = "t2", .occurs = 3},
                  {.depth = 3, .name = "y", .size = 1},
                  {.depth = 2, .name = "z", .size = 1}},
                 {0, 1, 2, 3, 6, 7, 10},
                 {10, 2, 1, 0, 1, 0, 0}},
        // A table without children still owns its own slot only.
        SlotCase{"elementary_table",
                 {{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "t", .size = 2, .occurs = 9},
                  {.depth = 2, .name = "z", .size = 1}},
                 {0, 1, 2},
                 {2, 0, 0}},
        // Depths need not be consecutive; only their order counts.
        SlotCase{"depth_gaps",
                 {{.depth = 3, .level = 1, .name = "r"},
                  {.depth = 7, .name = "a"},
                  {.depth = 200, .name = "b", .size = 1},
                  {.depth = 7, .name = "c", .size = 1}},
                 {0, 1, 2, 3},
                 {3, 1, 0, 0}}),
    [](const testing::TestParamInfo<SlotCase> &info) { return std::string(info.param.label); });

TEST(Link, RoundSixteen) {
    const struct {
        uint32_t n, rounded;
    } cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {160, 160}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(xd_round16(c.n), c.rounded);
    }
}

namespace {

struct TextCase {
    const char *label;
    ItemDesc item;
    long name_at, ns_at, picture_at; // from the descriptor; -1: no text
    long next_at;                    // where the following descriptor starts
};

const long F = static_cast<long>(XD_ITEM_FIXED_SIZE);
const long E = static_cast<long>(XD_ITEM_EXT_SIZE);

const TextCase kTextCases[] = {
    {"no_texts", {.depth = 2}, -1, -1, -1, F},
    {"name_3", {.depth = 2, .name = "abc"}, F, -1, -1, F + 16},
    {"name_16", {.depth = 2, .name = "abcdefghijklmnop"}, F, -1, -1, F + 16},
    {"name_17", {.depth = 2, .name = "abcdefghijklmnopq"}, F, -1, -1, F + 32},
    {"picture_1", {.depth = 2, .picture = "X"}, -1, -1, F, F + 16},
    {"all_three",
     {.depth = 2, .name = "item", .ns = "urn:example:some-namespace", .picture = "9(5)"},
     F, F + 16, F + 48, F + 64},
    // NO_NAME with a compiled length: no name text; the namespace starts the area.
    {"no_name_with_length",
     {.depth = 2, .ns = "urn:x", .item_flags = XD_ITEM_NO_NAME, .name_len = 5},
     -1, F, -1, F + 16},
    {"no_ns_with_length",
     {.depth = 2, .name = "ab", .picture = "X(3)", .item_flags = XD_ITEM_NO_NS, .ns_len = 7},
     F, -1, F + 16, F + 32},
    {"name_len_zero_with_text_absent", {.depth = 2, .ns = "u", .name_len = 0}, -1, F, -1, F + 16},
    {"extension", {.depth = 2, .name = "abc", .extension = true}, E, -1, -1, E + 16},
    {"extension_high_bit",
     {.depth = 2, .name = "abc", .picture = "X", .item_flags = 0x8000u}, E, -1, E + 16, E + 32},
    {"extension_no_texts", {.depth = 2, .extension = true}, -1, -1, -1, E},
};

// Names the case in failure messages.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.label; }

class LinkTexts : public testing::TestWithParam<TextCase> {};

} // namespace

// The item under test sits in the middle of the block and again as its last
// descriptor, whose texts linking fills in too.
TEST_P(LinkTexts, Addresses) {
    const TextCase &c = GetParam();
    for (bool last : {false, true}) {
        SCOPED_TRACE(last ? "as last descriptor" : "followed by another");
        std::vector<ItemDesc> items = {{.depth = 1, .level = 1, .name = "r"}, c.item};
        if (!last)
            items.push_back({.depth = 2, .name = "after", .size = 1});
        Block b(items);
        b.link();
        xd_item *d = b.item(1);
        EXPECT_EQ(distance(d, d->xml_name), c.name_at);
        EXPECT_EQ(distance(d, d->xml_ns), c.ns_at);
        EXPECT_EQ(distance(d, d->picture), c.picture_at);
        if (last) {
            EXPECT_EQ(d->next_in_block, nullptr);
            EXPECT_EQ(b.record(0)->last_item, d);
            EXPECT_EQ(static_cast<size_t>(c.next_at), b.block_size() - distance(b.item(0), d));
        } else {
            EXPECT_EQ(distance(d, d->next_in_block), c.next_at);
            EXPECT_EQ(d->next_in_block, b.item(2));
            EXPECT_EQ(b.item(2)->prev_in_block, d);
        }
        if (d->xml_name != nullptr) {
            EXPECT_EQ(std::memcmp(d->xml_name, c.item.name.data(), c.item.name.size()), 0);
        }
        if (d->xml_ns != nullptr) {
            EXPECT_EQ(std::memcmp(d->xml_ns, c.item.ns.data(), c.item.ns.size()), 0);
        }
        if (d->picture != nullptr) {
            EXPECT_EQ(std::memcmp(d->picture, c.item.picture.data(), c.item.picture.size()), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkTexts, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase> &info) {
                             return std::string(info.param.label);
                         });

TEST(Link, SingleDescriptor) {
    Block b({{.depth = 1, .level = 1, .name = "only", .ns = "urn:o", .size = 8}});
    b.link();
    xd_item *top = b.item(0);
    EXPECT_EQ(b.record(0)->last_item, top);
    EXPECT_EQ(top->first_child, nullptr);
    EXPECT_EQ(top->last_child, nullptr);
    EXPECT_EQ(top->next_in_block, nullptr);
    EXPECT_EQ(top->span, 0);
    EXPECT_EQ(top->slot, 0);
    EXPECT_EQ(b.counter_count(), 1u);
    EXPECT_EQ(distance(top, top->xml_name), F);
    EXPECT_EQ(distance(top, top->xml_ns), F + 16);
}

namespace {

// The fields compiled code sets; linking must leave them as they were.
struct Compiled {
    int32_t level, offset, size, occurs;
    uint32_t item_flags;
    int32_t cur_occurrence, ns_len, name_len, picture_len;
    uint8_t depth, digits, scale, sign, category, usage;
};

Compiled compiled_fields(const xd_item *d) {
    return {d->level,          d->offset, d->size,     d->occurs,      d->item_flags,
            d->cur_occurrence, d->ns_len, d->name_len, d->picture_len, d->depth,
            d->digits,         d->scale,  d->sign,     d->category,    d->usage};
}

auto fields(const Compiled &c) {
    return std::tie(c.level, c.offset, c.size, c.occurs, c.item_flags, c.cur_occurrence,
                    c.ns_len, c.name_len, c.picture_len, c.depth, c.digits, c.scale, c.sign,
                    c.category, c.usage);
}

bool operator==(const Compiled &a, const Compiled &b) { return fields(a) == fields(b); }

Block two_records() {
    return Block({
        {.depth = 1, .level = 1, .name = "first"},
        {.depth = 2, .name = "t", .occurs = 3},
        {.depth = 3, .name = "x", .picture = "9(3)", .size = 3, .digits = 3, .category = 1},
        {.depth = 2, .name = "y", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE, .extension = true,
         .extension_word = 0xA5A5A5A5u},
        {.depth = 1, .level = 1, .name = "second"},
        {.depth = 2, .name = "s", .size = 4, .sign = 3, .usage = 2},
    });
}

} // namespace

TEST(Link, WritesOnlyLinkFields) {
    Block b = two_records();
    std::vector<Compiled> before;
    for (size_t i = 0; i < b.item_count(); ++i)
        before.push_back(compiled_fields(b.item(i)));
    std::vector<xd_record> records_before(b.records(), b.records() + b.record_count());
    b.link();
    for (size_t i = 0; i < b.item_count(); ++i) {
        SCOPED_TRACE(testing::Message() << "descriptor " << i);
        EXPECT_TRUE(compiled_fields(b.item(i)) == before[i]);
    }
    uint32_t ext;
    std::memcpy(&ext, bytes(b.item(3)) + offsetof(xd_item_ext, extension), sizeof ext);
    EXPECT_EQ(ext, 0xA5A5A5A5u);
    for (int32_t r = 0; r < b.record_count(); ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        const xd_record &now = *b.record(r), &was = records_before[r];
        EXPECT_EQ(now.top_item, was.top_item);
        EXPECT_EQ(now.counters, was.counters);
        EXPECT_EQ(now.data, was.data);
        EXPECT_EQ(now.item_count, was.item_count);
        EXPECT_EQ(std::memcmp(now.reserved28, was.reserved28, sizeof now.reserved28), 0);
    }
    // Only the first element carries the link bit; each record is linked.
    EXPECT_EQ(b.record(0)->link_flags, XD_RECORD_LINKED);
    EXPECT_EQ(b.record(1)->link_flags, 0u);
    EXPECT_EQ(b.record(0)->last_item, b.item(3));
    EXPECT_EQ(b.record(1)->last_item, b.item(5));
    EXPECT_EQ(b.item(5)->parent, b.item(4));
    EXPECT_EQ(b.item(4)->span, 1);
    // Records are separate blocks: the first one's end is not linked onward.
    EXPECT_EQ(b.item(3)->next_in_block, nullptr);
    EXPECT_EQ(b.item(4)->prev_in_block, nullptr);
}

TEST(Link, SecondLinkChangesNothing) {
    Block b = two_records();
    b.link();
    // A changed field shows whether anything is recomputed.
    b.item(2)->slot = 77;
    std::vector<std::vector<unsigned char>> blocks;
    for (int32_t r = 0; r < b.record_count(); ++r)
        blocks.emplace_back(b.block_bytes(r), b.block_bytes(r) + b.block_size(r));
    std::vector<xd_record> records(b.records(), b.records() + b.record_count());
    // Again, as another control block over the same array would.
    b.link();
    qZt_xe_xml_rec_link(b.records(), b.record_count());
    for (int32_t r = 0; r < b.record_count(); ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        EXPECT_EQ(std::memcmp(blocks[r].data(), b.block_bytes(r), b.block_size(r)), 0);
        EXPECT_EQ(std::memcmp(&records[r], b.record(r), sizeof(xd_record)), 0);
    }
    EXPECT_EQ(b.item(2)->slot, 77);
}

TEST(Link, CountZeroOrNoArrayDoesNothing) {
    Block b = tree_block();
    std::vector<unsigned char> before(b.block_bytes(), b.block_bytes() + b.block_size());
    qZt_xe_xml_rec_link(b.records(), 0);
    qZt_xe_xml_rec_link(nullptr, 3);
    EXPECT_EQ(b.record(0)->link_flags, 0u);
    EXPECT_EQ(b.record(0)->last_item, nullptr);
    EXPECT_EQ(std::memcmp(before.data(), b.block_bytes(), b.block_size()), 0);
    // A later real link still works.
    b.link();
    EXPECT_EQ(b.record(0)->last_item, b.item(8));
}

// Depth is one byte, so nesting is at most 255 levels; a chain of the
// deepest nesting and a very wide record both link in one pass.
TEST(Link, DeepAndWideBlocks) {
    std::vector<ItemDesc> chain;
    for (int d = 1; d <= 255; ++d)
        chain.push_back({.depth = static_cast<uint8_t>(d), .level = d == 1 ? 1 : 0,
                         .size = d == 255 ? 1 : 0});
    Block deep(chain);
    deep.link();
    for (size_t i = 0; i < deep.item_count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deep.item(i)->slot, static_cast<int32_t>(i));
        EXPECT_EQ(deep.item(i)->span, static_cast<int32_t>(deep.item_count() - 1 - i));
        EXPECT_EQ(index_of(deep, deep.item(i)->parent), static_cast<int>(i) - 1);
    }
    EXPECT_EQ(deep.record(0)->last_item, deep.item(254));

    std::vector<ItemDesc> wide = {{.depth = 1, .level = 1, .name = "r"}};
    for (int i = 0; i < 20000; ++i)
        wide.push_back({.depth = 2, .name = "c", .size = 1});
    Block w(wide);
    w.link();
    EXPECT_EQ(w.item(0)->span, 20000);
    EXPECT_EQ(w.item(0)->last_child, w.item(20000));
    EXPECT_EQ(w.item(20000)->slot, 20000);
    EXPECT_EQ(w.item(20000)->prev_sibling, w.item(19999));
}

// Callers that link the same array at once all return with it fully linked:
// the one that finds the link bit set waits for the first to finish.
TEST(Link, ConcurrentFirstLinks) {
    std::vector<ItemDesc> wide = {{.depth = 1, .level = 1, .name = "r"}};
    for (int i = 0; i < 50000; ++i)
        wide.push_back({.depth = 2, .name = "c", .size = 1});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Block b(wide);
        std::vector<int> complete(4, 0);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < complete.size(); ++t)
            threads.emplace_back([&b, &complete, t] {
                qZt_xe_xml_rec_link(b.records(), b.record_count());
                complete[t] = b.record(0)->last_item == b.item(50000) && b.item(0)->span == 50000;
            });
        for (std::thread &th : threads)
            th.join();
        for (size_t t = 0; t < complete.size(); ++t)
            EXPECT_TRUE(complete[t]) << "caller " << t;
    }
}
