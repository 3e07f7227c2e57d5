// Round trips through the tree: a record built into nodes and mapped back
// gives the same record bytes and table counts, for every kind of item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "update/tree_text.h"

using xd_test::Block;
using xd_test::ItemDesc;
using namespace xd_update_test;

namespace {

// A piece of record data stored before the tree is built. The offset reaches later occurrences of
// a table: in the first case a row is k (2 bytes) plus v (3 bytes), so {3, 5, "k2"} fills k of the
// second row.
struct Value {
    size_t item;  // descriptor index
    size_t at;    // bytes after the item's first occurrence
    // Data with zero bytes needs a string built with an explicit length, as the binary items do,
    // because a plain literal would end at its first zero.
    std::string bytes;
};

// The item numbers in values and counts are positions in items, where depth gives the nesting.
// Position 0 is the record group from which building starts.
struct Trip {
    const char *name;
    std::vector<ItemDesc> items;
    std::vector<Value> values;
    std::vector<std::pair<size_t, int32_t>> counts; // table item, count
    const char *tree;                               // the tree between the two
    bool decimal_comma;
};

// The size is in bytes and can differ from digits: the packed case holds 5 digits and a sign in 3
// bytes, 12 34 5D for -12345. The scale places the decimal point, so the digits 12345 with scale 2
// appear in the tree as 123.45.
ItemDesc num(uint8_t depth, const char *name, int32_t size, uint8_t usage, uint8_t digits,
             uint8_t scale = 0, uint32_t flags = 0, uint8_t category = 1, const char *pic = "") {
    ItemDesc d;
    d.depth = depth;
    d.name = name;
    d.size = size;
    d.usage = usage;
    d.digits = digits;
    d.scale = scale;
    d.item_flags = flags;
    d.category = category;
    d.picture = pic;
    return d;
}

// The size counts bytes, not characters: the three UTF-16 characters of the national case need 6.
ItemDesc nat(uint8_t depth, const char *name, int32_t size, uint32_t flags = 0) {
    ItemDesc d = alnum(depth, name, size, flags);
    d.category = 6;
    d.usage = 2;
    return d;
}

// Describes a table whose element or attribute names come from the record. In both cases that use
// it, name_len and ns_len equal the sizes of the holder items below it. These also set the step
// between occurrences: 6 + 8 + 3 gives the offset 17 in the attribute case.
ItemDesc any_name(uint8_t depth, int32_t occurs, uint32_t flags, int32_t name_len, int32_t ns_len) {
    ItemDesc d;
    d.depth = depth;
    d.occurs = occurs;
    d.item_flags = flags | XD_ITEM_NO_NAME | XD_ITEM_NO_NS;
    d.name_len = name_len;
    d.ns_len = ns_len;
    return d;
}

class RoundTrip : public testing::TestWithParam<Trip> {
protected:
    // Runs even when a case stops at an ASSERT, so a code set left by one case does not carry over
    // to the next.
    ~RoundTrip() override { rt_set_codeset(-1); }
};

TEST_P(RoundTrip, SameRecord) {
    const Trip &c = GetParam();
    int32_t dm = c.decimal_comma ? DMInit(0, 0, 0, 44, 46) : DMInit(0, 0, 0, 0, 0);
    Block b(c.items);
    b.link();
    for (const Value &v : c.values)
        put(b, b.item(v.item), v.bytes, v.at);
    // Counts live in an area apart from the record bytes. The byte comparison therefore does not
    // cover them, and they are reset and checked separately.
    for (const auto &k : c.counts)
        *qZt_xe_xml_itm_countadd_get(b.record(0), b.item(k.first)) = k.second;
    // The copy must be taken before the record is blanked below. Its explicit length keeps the
    // zero bytes of binary items.
    std::string record(reinterpret_cast<char *>(b.data()), b.data_size());

    xd_node *doc = nullptr;
    ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    xd_build_context ctx{doc, doc, dm, 0};
    xd_build_element(&ctx, b.record(0), b.item(0), 0);
    EXPECT_EQ(ctx.error, 0);
    EXPECT_EQ(tree_text(doc), c.tree);

    // Blanking the record makes sure that matching bytes were written by the mapping and are not
    // left over from the setup.
    std::memset(b.data(), ' ', b.data_size());
    // Bytes of 0xFF make every counter -1, so an expected count such as 2 can come only from the
    // mapping.
    std::memset(b.counters(), 0xFF, b.counter_count() * sizeof(int32_t));
    xd_map_context map{b.records(), b.record_count(), dm, nullptr, 0};
    // Mapping starts at the root element, not at the document node that holds it.
    xd_map_element(&map, doc->first_child, nullptr);
    // The number counts from one: record(0), the single record a case describes, is reported as 1.
    EXPECT_EQ(map.selected_no, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.data()), b.data_size()), record);
    for (const auto &k : c.counts)
        EXPECT_EQ(*qZt_xe_xml_itm_countadd_get(b.record(0), b.item(k.first)), k.second)
            << "count of item " << k.first;
    qZt_xe_xml_dom_free_node(doc, 1);
    DMTerm(dm);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores. In the numbers case the same kind of value has different byte orders: binary 01
// 00 is 256 with the high byte first, while comp5 40 E2 01 00 is 123456 with the low byte first.
// In "12y" the last byte carries both the digit 9 and the minus sign, which gives -129.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RoundTrip,
    testing::Values(
        Trip{"elements_tables_attributes_text_pi",
             {group(1, "rec"), alnum(2, "a", 5), group(2, "row", 3), alnum(3, "k", 2, XD_ITEM_ATTRIBUTE),
              alnum(3, "v", 3), alnum(2, "", 4), alnum(2, "", 9, XD_ITEM_PI), alnum(2, "blank", 2)},
             {{1, 0, "abc  "}, {3, 0, "k1"}, {4, 0, "v1 "}, {3, 5, "k2"}, {4, 5, "v2 "},
              {5, 0, "text"}, {6, 0, "tgt d a  "}},
             {{2, 2}},
             "<rec><a>abc  </a><row k=\"k1\"><v>v1 </v></row><row k=\"k2\"><v>v2 </v></row>text"
             "<?tgt d a  ?><blank/></rec>",
             false},
        Trip{"attribute_of_value_items",
             {group(1, "rec"), group(2, "p", 0, XD_ITEM_ATTRIBUTE), alnum(3, "", 3), alnum(3, "", 3)},
             {{2, 0, "A  "}, {3, 0, "BC "}},
             {},
             "<rec p=\"A  BC \"/>",
             false},
        Trip{"any_name_attributes",
             {group(1, "rec"), any_name(2, 3, XD_ITEM_ATTRIBUTE, 6, 8),
              alnum(3, "", 6, XD_ITEM_NAME_HOLDER), alnum(3, "", 8, XD_ITEM_NS_HOLDER),
              alnum(3, "", 3)},
             {{2, 0, "color "}, {4, 0, "red"}, {2, 17, "size  "}, {3, 17, "urn:x   "}, {4, 17, "XL "}},
             {{1, 2}},
             "<rec color=\"red\" {urn:x}size=\"XL \"/>",
             false},
        Trip{"element_name_holders",
             {group(1, "rec"), any_name(2, 2, 0, 5, 6), alnum(3, "", 5, XD_ITEM_NAME_HOLDER),
              alnum(3, "", 6, XD_ITEM_NS_HOLDER), alnum(3, "", 2)},
             {{2, 0, "one  "}, {4, 0, "t1"}, {2, 13, "two  "}, {3, 13, "urn:y "}, {4, 13, "t2"}},
             {{1, 2}},
             "<rec><one>t1</one><{urn:y}two>t2</{urn:y}two></rec>",
             false},
        Trip{"numbers",
             {group(1, "rec"), num(2, "zoned", 5, 1, 5), num(2, "scaled", 5, 1, 5, 2),
              num(2, "signed", 3, 1, 3, 0, XD_ITEM_SIGNED), num(2, "packed", 3, 6, 5, 0, XD_ITEM_SIGNED),
              num(2, "binary", 2, 4, 4), num(2, "comp5", 4, 7, 9),
              num(2, "edited", 6, 1, 3, 2, 0, 4, "ZZ9.99")},
             {{1, 0, "00123"}, {2, 0, "12345"}, {3, 0, "12y"}, {4, 0, "\x12\x34\x5D"},
              {5, 0, std::string("\x01\x00", 2)}, {6, 0, std::string("\x40\xE2\x01\x00", 4)},
              {7, 0, " 12.50"}},
             {},
             "<rec><zoned>123</zoned><scaled>123.45</scaled><signed>-129</signed>"
             "<packed>-12345</packed><binary>256</binary><comp5>123456</comp5>"
             "<edited>12.50</edited></rec>",
             false},
        Trip{"decimal_comma",
             {group(1, "rec"), num(2, "scaled", 5, 1, 5, 2)},
             {{1, 0, "12345"}},
             {},
             "<rec><scaled>123,45</scaled></rec>",
             true},
        Trip{"national",
             {group(1, "rec"), nat(2, "n", 6), nat(2, "at", 4, XD_ITEM_ATTRIBUTE)},
             {{1, 0, u16("\xE9t\xE9")}, {2, 0, u16("\xFC ")}},
             {},
             "<rec at=\"\xC3\xBC \"><n>\xC3\xA9t\xC3\xA9</n></rec>",
             false}),
    [](const testing::TestParamInfo<Trip> &i) { return std::string(i.param.name); });

} // namespace
