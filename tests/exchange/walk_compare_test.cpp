// Read-next of a record's top item and the document mapping fill a record
// through one walk: over many seeded random documents and record
// descriptions, reading the root element with read-next leaves the same
// record bytes and counters as mapping the document.
#include "support/mapping.h"

#include <random>
#include <string>
#include <vector>

using mapping_test::Doc;
using mapping_test::Handle;
using xd_test::Block;
using xd_test::ItemDesc;

namespace {

const char *const kElementNames[] = {"a", "b", "c"};
const char *const kAttributeNames[] = {"x", "y"};

// Each seed replays the same case on any platform, because the standard fixes the output of
// mt19937 but not that of its distributions, hence the plain modulo. The bound n must be positive:
// below(3) gives 0, 1 or 2, and 0 would divide by zero.
struct Random {
    std::mt19937 gen;
    explicit Random(uint32_t seed) : gen(seed) {}
    int below(int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); }
};

// Items below depth d: element items (elementary or groups, some tables),
// attribute items and unnamed text items.
void add_items(Random &r, std::vector<ItemDesc> &items, uint8_t depth, int room) {
    // At least one item is added, so a group is never left without children.
    int n = 1 + r.below(3);
    for (int i = 0; i < n; ++i) {
        int kind = r.below(4);
        ItemDesc d;
        d.depth = depth;
        if (kind == 0) {
            d.name = kAttributeNames[r.below(2)];
            d.size = 1 + r.below(4);
            d.item_flags = XD_ITEM_ATTRIBUTE;
            items.push_back(d);
        } else if (kind == 1) {
            d.size = 1 + r.below(5); // text item
            items.push_back(d);
        } else {
            d.name = kElementNames[r.below(3)];
            // One item in three becomes a table, of 2 or 3 occurrences; 0 is set for the rest.
            d.occurs = r.below(3) == 0 ? 2 + r.below(2) : 0;
            // A group goes into the list before its children, which follow at depth + 1, and gets
            // no size of its own. Starting from depth 2 with room 2, groups occur at depths 2 and
            // 3, so the deepest items are at depth 4.
            if (room > 0 && r.below(2) == 0) {
                items.push_back(d);
                add_items(r, items, static_cast<uint8_t>(depth + 1), room - 1);
            } else {
                d.size = 1 + r.below(5);
                items.push_back(d);
            }
        }
    }
}

std::vector<ItemDesc> random_record(Random &r) {
    std::vector<ItemDesc> items{{.depth = 1, .level = 1, .name = "r"}};
    add_items(r, items, 2, 2);
    return items;
}

void add_content(Random &r, std::string &out, int room) {
    // Zero pieces is possible, which leaves an element empty.
    int n = r.below(5);
    for (int i = 0; i < n; ++i) {
        if (r.below(3) == 0) {
            out += "t" + std::to_string(r.below(1000));
            continue;
        }
        std::string name = kElementNames[r.below(3)];
        out += "<" + name;
        for (const char *a : kAttributeNames)
            if (r.below(2) == 0)
                out += std::string(" ") + a + "='v" + std::to_string(r.below(100)) + "'";
        out += ">";
        // Starting with room 3, elements reach depth 5, one deeper than any record item, so some
        // content can have no counterpart in the record.
        if (room > 0)
            add_content(r, out, room - 1);
        else
            out += std::to_string(r.below(100000));
        out += "</" + name + ">";
    }
}

std::string random_document(Random &r) {
    std::string out = "<r>";
    add_content(r, out, 3);
    return out + "</r>";
}

struct Filled {
    std::string bytes;
    std::vector<int32_t> counters;
};

Filled snapshot(const Block &b) {
    // The explicit length keeps zero bytes inside the data in the comparison.
    return {std::string(reinterpret_cast<const char *>(b.data()), b.data_size()),
            std::vector<int32_t>(b.counters(), b.counters() + b.counter_count())};
}

TEST(WalkCompare, ReadNextOfTheTopItemFillsTheRecordAsTheMappingDoes) {
    Handle h;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Random r(seed);
        // Record and document draw from one generator, so swapping these two calls changes the
        // case behind every seed.
        std::vector<ItemDesc> items = random_record(r);
        std::string text = random_document(r);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + text);
        Doc d(text);
        // A failed ASSERT ends the whole test, while the EXPECTs below let the remaining seeds
        // run.
        ASSERT_EQ(0, d.result);
        ASSERT_NE(nullptr, d.root());

        Block mapped(items);
        mapped.link();
        xd_map_context ctx = mapping_test::map_root(mapped, d.root(), h.h);
        ASSERT_EQ(1, ctx.selected_no);

        // A second block from the same items keeps the two results apart.
        Block read(items);
        read.link();
        for (xd_item *p = read.item(0); p != nullptr; p = p->parent)
            p->cur_occurrence = 0;
        qZt_xe_xml_rec_count_reset_zeroes(read.record(0));
        qZt_xe_xml_dom_readnext(read.record(0), read.item(0), d.root(), h.h, 1);

        Filled m = snapshot(mapped);
        Filled n = snapshot(read);
        EXPECT_EQ(m.bytes, n.bytes);
        EXPECT_EQ(m.counters, n.counters);
    }
}

} // namespace
