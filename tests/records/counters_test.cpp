// Occurrence counters: locating a counter by counts and by current
// occurrence, adding, the occurrences to process, item addresses, resets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/records.h"
#include "support/descriptors.h"

using xd_test::Block;
using xd_test::ItemDesc;

namespace {

// rec
//   t   table of 4, 10 bytes each (x y of u's 3 occurrences + 1 filler byte)
//     u table of 3, 3 bytes each
//       x 1 byte
//       y 2 bytes
//   z   5 bytes at 40
// Slots: rec 0, t 1, u 2, x 3, y 4, z 30; spans: t 7, u 2; 31 counters.
class Counters : public testing::Test {
protected:
    Counters()
        : b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "t", .size = 10, .occurs = 4},
             {.depth = 3, .name = "u", .occurs = 3},
             {.depth = 4, .name = "x", .size = 1},
             {.depth = 4, .name = "y", .size = 2},
             {.depth = 2, .name = "z", .size = 5}}) {
        b.link();
        rec = b.record(0);
        top = b.item(0);
        t = b.item(1);
        u = b.item(2);
        x = b.item(3);
        y = b.item(4);
        z = b.item(5);
    }
    int32_t *c() { return b.counters(); }
    long index(const int32_t *p) { return static_cast<long>(p - c()); }
    long at(const void *p) {
        return p == nullptr ? -1 : static_cast<long>(static_cast<const unsigned char *>(p) - b.data());
    }
    void occurrences(int32_t rec_cur, int32_t t_cur, int32_t u_cur, int32_t x_cur) {
        top->cur_occurrence = rec_cur;
        t->cur_occurrence = t_cur;
        u->cur_occurrence = u_cur;
        x->cur_occurrence = x_cur;
        y->cur_occurrence = x_cur;
        z->cur_occurrence = x_cur;
    }

    Block b;
    xd_record *rec;
    xd_item *top, *t, *u, *x, *y, *z;
};

} // namespace

TEST_F(Counters, Layout) {
    EXPECT_EQ(b.counter_count(), 31u);
    EXPECT_EQ(t->span, 7);
    EXPECT_EQ(u->span, 2);
    EXPECT_EQ(z->slot, 30);
    EXPECT_EQ(z->offset, 40);
    EXPECT_EQ(y->offset, 1);
    EXPECT_EQ(b.data_size(), 45u);
}

// Locating by counts follows each enclosing table's counter from the
// outermost in; -1 leaves the base where it is.
TEST_F(Counters, LocateByCounts) {
    const struct {
        int32_t t_count, u_count; // u's count is stored at its shifted place
        long x_index, y_index, u_index;
    } cases[] = {
        {-1, -1, 3, 4, 2},
        {0, -1, 3, 4, 2},
        {0, 0, 3, 4, 2},
        {0, 2, 7, 8, 2},
        {2, -1, 17, 18, 16}, // 2 * 7 = 14 further on
        {2, 1, 19, 20, 16},
        {3, 2, 3 + 21 + 4, 4 + 21 + 4, 2 + 21},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "t " << k.t_count << " u " << k.u_count);
        qZt_xe_xml_rec_count_reset_maximum(rec);
        c()[t->slot] = k.t_count;
        long u_at = t->slot + 1 + (k.t_count > 0 ? k.t_count * t->span : 0);
        c()[u_at] = k.u_count;
        EXPECT_EQ(index(qZt_xe_xml_itm_countadd_get(rec, x)), k.x_index);
        EXPECT_EQ(index(qZt_xe_xml_itm_countadd_get(rec, y)), k.y_index);
        EXPECT_EQ(index(qZt_xe_xml_itm_countadd_get(rec, u)), k.u_index);
        // The item itself and items outside any table sit at their slot.
        EXPECT_EQ(index(qZt_xe_xml_itm_countadd_get(rec, t)), 1);
        EXPECT_EQ(index(qZt_xe_xml_itm_countadd_get(rec, z)), 30);
        EXPECT_EQ(index(qZt_xe_xml_itm_countadd_get(rec, top)), 0);
    }
}

// Locating by current occurrence (count_get) uses cur_occurrence and
// ignores the tables' counters.
TEST_F(Counters, LocateByCurrentOccurrence) {
    const struct {
        int32_t t_cur, u_cur;
        long x_index;
    } cases[] = {{1, 1, 3}, {1, 3, 7}, {2, 1, 10}, {3, 2, 19}, {4, 3, 3 + 21 + 4}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "t " << k.t_cur << " u " << k.u_cur);
        for (size_t i = 0; i < b.counter_count(); ++i)
            c()[i] = 1000 + static_cast<int32_t>(i);
        occurrences(1, k.t_cur, k.u_cur, 1);
        EXPECT_EQ(qZt_xe_xml_itm_count_get(rec, x), 1000 + k.x_index);
        EXPECT_EQ(qZt_xe_xml_itm_count_get(rec, y), 1000 + k.x_index + 1);
        EXPECT_EQ(qZt_xe_xml_itm_count_get(rec, z), 1030);
    }
}

TEST_F(Counters, CountAddFromNotSet) {
    const struct {
        int32_t start, n, result;
    } cases[] = {{-1, 1, 1}, {-1, 0, 0}, {-1, 3, 3}, {0, 1, 1}, {1, 1, 2}, {4, -1, 3}, {2, 5, 7}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << " + " << k.n);
        qZt_xe_xml_rec_count_reset_maximum(rec);
        c()[z->slot] = k.start;
        qZt_xe_xml_itm_count_add(rec, z, k.n);
        EXPECT_EQ(c()[z->slot], k.result);
    }
    // Inside a table the counter is found by counts: t at index 2 -> x at 3 + 14.
    qZt_xe_xml_rec_count_reset_maximum(rec);
    c()[t->slot] = 2;
    qZt_xe_xml_itm_count_add(rec, x, 1);
    EXPECT_EQ(c()[17], 1);
    EXPECT_EQ(c()[3], -1);
    qZt_xe_xml_itm_count_add(rec, x, 1);
    EXPECT_EQ(c()[17], 2);
}

// An item inside a table of 4 whose counter is 2 has
// its counter at slot + 2 * span and its address at the third occurrence.
TEST(CountersSimple, ItemInsideTableOfFour) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "t", .occurs = 4},
             {.depth = 3, .name = "a", .size = 3},
             {.depth = 3, .name = "b", .size = 5}});
    b.link();
    xd_record *rec = b.record(0);
    xd_item *t = b.item(1), *bb = b.item(3);
    qZt_xe_xml_rec_count_reset_zeroes(rec);
    b.counters()[t->slot] = 2;
    EXPECT_EQ(qZt_xe_xml_itm_countadd_get(rec, bb), b.counters() + bb->slot + 2 * t->span);
    EXPECT_EQ(qZt_xe_xml_itm_addr_get(rec, bb, 0), b.data() + 3 + 2 * 8);
}

namespace {

struct MaxCase {
    const char *label;
    uint32_t flags;
    int32_t occurs;
    int32_t counter; // value at the item's counter (by current occurrence)
    uint32_t expected;
};

const MaxCase kMaxCases[] = {
    {"not_set_table", 0, 7, -1, 7},
    {"not_set_single", 0, 0, -1, 1},
    {"zero_table", 0, 7, 0, 0},
    {"zero_single", 0, 0, 0, 0},
    {"within_occurs", 0, 3, 2, 2},
    {"equal_occurs", 0, 3, 3, 3},
    {"above_occurs", 0, 3, 5, 3},
    {"single_positive", 0, 0, 1, 1},
    {"single_above_one", 0, 0, 4, 1},
    {"all_occurrences_table", XD_ITEM_ALL_OCCURRENCES, 7, 0, 7},
    {"all_occurrences_not_set", XD_ITEM_ALL_OCCURRENCES, 7, -1, 7},
    {"all_occurrences_single", XD_ITEM_ALL_OCCURRENCES, 0, 0, 1},
    {"all_occurrences_single_counted", XD_ITEM_ALL_OCCURRENCES, 0, 9, 1},
};

// Names the case in failure messages.
void PrintTo(const MaxCase &c, std::ostream *os) { *os << c.label; }

class CountMax : public testing::TestWithParam<MaxCase> {};

} // namespace

TEST_P(CountMax, Rules) {
    const MaxCase &k = GetParam();
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "i", .size = 2, .occurs = k.occurs, .item_flags = k.flags}});
    b.link();
    xd_item *i = b.item(1);
    b.counters()[i->slot] = k.counter;
    EXPECT_EQ(qZt_xe_xml_itm_count_max(b.record(0), i), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountMax, testing::ValuesIn(kMaxCases),
                         [](const testing::TestParamInfo<MaxCase> &info) {
                             return std::string(info.param.label);
                         });

// count_max reads the counter located by current occurrence, not by counts.
TEST_F(Counters, CountMaxUsesCurrentOccurrence) {
    qZt_xe_xml_rec_count_reset_zeroes(rec);
    occurrences(1, 2, 1, 1);
    c()[t->slot + 1 + t->span] = 2; // u at t's second occurrence
    EXPECT_EQ(qZt_xe_xml_itm_count_max(rec, u), 2u);
    c()[t->slot + 1 + t->span] = 9;
    EXPECT_EQ(qZt_xe_xml_itm_count_max(rec, u), 3u);
    // After reset to -1, count_add(1) gives 1 and a table of 4 yields 4.
    qZt_xe_xml_rec_count_reset_maximum(rec);
    EXPECT_EQ(qZt_xe_xml_itm_count_max(rec, t), 4u);
    qZt_xe_xml_itm_count_add(rec, t, 1);
    EXPECT_EQ(c()[t->slot], 1);
    EXPECT_EQ(qZt_xe_xml_itm_count_max(rec, t), 1u);
}

// With counters the address is that of the next unfilled occurrence.
TEST_F(Counters, AddressByCounts) {
    struct Case {
        const char *label;
        std::vector<std::pair<long, int32_t>> set; // counter index -> value, after zeroes
        long x_at, y_at, z_at, top_at;
    };
    const Case cases[] = {
        {"all_zero", {}, 0, 1, 40, 0},
        {"second_u", {{2, 1}}, 3, 4, 40, 0},
        {"third_t_second_u", {{1, 2}, {16, 1}}, 23, 24, 40, 0},
        {"last_t_last_u", {{1, 3}, {23, 2}}, 36, 37, 40, 0},
        {"t_full", {{1, 4}}, -1, -1, 40, 0},
        {"t_not_set", {{1, -1}}, -1, -1, 40, 0},
        {"u_full", {{2, 3}}, -1, -1, 40, 0},
        {"u_negative", {{2, -5}}, -1, -1, 40, 0},
        {"x_already_filled", {{3, 1}}, -1, 1, 40, 0},
        {"x_not_set_is_unfilled", {{3, -1}}, 0, 1, 40, 0},
        {"z_filled", {{30, 1}}, 0, 1, -1, 0},
        {"record_filled", {{0, 1}}, -1, -1, -1, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        qZt_xe_xml_rec_count_reset_zeroes(rec);
        for (const auto &s : k.set)
            c()[s.first] = s.second;
        EXPECT_EQ(at(qZt_xe_xml_itm_addr_get(rec, x, 0)), k.x_at);
        EXPECT_EQ(at(qZt_xe_xml_itm_addr_get(rec, y, 0)), k.y_at);
        EXPECT_EQ(at(qZt_xe_xml_itm_addr_get(rec, z, 0)), k.z_at);
        EXPECT_EQ(at(qZt_xe_xml_itm_addr_get(rec, top, 0)), k.top_at);
    }
    // After a reset to -1 every table is unset: no address inside them.
    qZt_xe_xml_rec_count_reset_maximum(rec);
    EXPECT_EQ(qZt_xe_xml_itm_addr_get(rec, x, 0), nullptr);
    EXPECT_EQ(at(qZt_xe_xml_itm_addr_get(rec, z, 0)), 40);
}

TEST_F(Counters, AddressByCurrentOccurrence) {
    const struct {
        const char *label;
        int32_t rec_cur, t_cur, u_cur, x_cur;
        long x_at;
    } cases[] = {
        {"first", 1, 1, 1, 1, 0},
        {"third_t_second_u", 1, 3, 2, 1, 23},
        {"last", 1, 4, 3, 1, 36},
        {"t_beyond_occurs", 1, 5, 1, 1, -1},
        {"u_beyond_occurs", 1, 1, 4, 1, -1},
        {"u_zero", 1, 1, 0, 1, -1},
        {"x_second_occurrence", 1, 1, 1, 2, -1},
        {"x_zero_is_first", 1, 1, 1, 0, 0},
        {"record_second", 2, 1, 1, 1, -1},
    };
    qZt_xe_xml_rec_count_reset_maximum(rec); // counters play no part
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        occurrences(k.rec_cur, k.t_cur, k.u_cur, k.x_cur);
        EXPECT_EQ(at(qZt_xe_xml_itm_addr_get(rec, x, 1)), k.x_at);
    }
}

TEST_F(Counters, ResetsOneRecord) {
    qZt_xe_xml_rec_count_reset_zeroes(rec);
    std::vector<int32_t> zero(b.counter_count(), 0);
    EXPECT_EQ(std::memcmp(c(), zero.data(), zero.size() * 4), 0);
    qZt_xe_xml_rec_count_reset_maximum(rec);
    std::vector<unsigned char> ff(b.counter_count() * 4, 0xFF);
    EXPECT_EQ(std::memcmp(c(), ff.data(), ff.size()), 0);
}

TEST(CountersPlural, ResetsRecordArray) {
    Block b({{.depth = 1, .level = 1, .name = "one"},
             {.depth = 2, .name = "t", .size = 1, .occurs = 2},
             {.depth = 1, .level = 1, .name = "two"},
             {.depth = 2, .name = "g"},
             {.depth = 3, .name = "a", .size = 1},
             {.depth = 3, .name = "b", .size = 1},
             {.depth = 1, .level = 1, .name = "three", .size = 1}});
    b.link();
    ASSERT_EQ(b.record_count(), 3);
    auto all = [&](size_t r, int32_t v) {
        for (size_t i = 0; i < b.counter_count(r); ++i)
            if (b.counters(r)[i] != v)
                return false;
        return true;
    };
    auto set_all = [&](int32_t v) {
        for (int32_t r = 0; r < b.record_count(); ++r)
            for (size_t i = 0; i < b.counter_count(r); ++i)
                b.counters(r)[i] = v;
    };
    set_all(5);
    qZt_xe_xml_rec_reset_zeroes(b.records(), 0);
    qZt_xe_xml_rec_reset_maximum(b.records(), 0);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_TRUE(all(r, 5)) << "record " << r;

    qZt_xe_xml_rec_reset_zeroes(b.records(), 2);
    EXPECT_TRUE(all(0, 0));
    EXPECT_TRUE(all(1, 0));
    EXPECT_TRUE(all(2, 5));
    qZt_xe_xml_rec_reset_maximum(b.records(), 3);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_TRUE(all(r, -1)) << "record " << r;

    // The singular forms touch one record only.
    set_all(5);
    qZt_xe_xml_rec_count_reset_zeroes(b.record(1));
    EXPECT_TRUE(all(0, 5));
    EXPECT_TRUE(all(1, 0));
    EXPECT_TRUE(all(2, 5));
    EXPECT_EQ(b.counter_count(1), 4u);
}
