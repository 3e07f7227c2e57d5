// Round trips through the tree: a record built into nodes and mapped back
// gives the same record bytes and table counts, for every kind of item; and
// through the file handler: a record written as a whole document and read
// back into the same record keeps its bytes, for every usage and category.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "platform/runtime.h"
#include "support/descriptors.h"
#include "support/tree_text.h"

using xd_test::Block;
using xd_test::ItemDesc;
using namespace xd_update_test;

namespace {

// Values are placed by descriptor index, so adding an item in the middle of a record shifts the
// indexes of the values and counts after it.
struct Value {
    size_t item;  // descriptor index
    // For a later occurrence this is the occurrence size times its index. A row of k (2) and v (3)
    // takes 5 bytes, so k of the second row is given as item 3 at 5.
    size_t at;    // bytes after the item's first occurrence
    std::string bytes;
};

// One record, the values put into it and the tree they must build. Bytes that no value sets have
// to be blank, because the whole area is compared after it was cleared to spaces and mapped again.
struct Trip {
    const char *name;
    std::vector<ItemDesc> items;
    std::vector<Value> values;
    std::vector<std::pair<size_t, int32_t>> counts; // table item, count
    const char *tree;                               // the tree between the two
    bool decimal_comma;
};

// The order of the arguments differs from field() further down: here usage comes before digits and
// category is near the end, while field() takes category before usage. There is no argument for
// the sign position, which keeps the default of ItemDesc.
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

// The size is in bytes, two for each UTF-16 unit, so a value of three characters needs size 6.
ItemDesc nat(uint8_t depth, const char *name, int32_t size, uint32_t flags = 0) {
    ItemDesc d = alnum(depth, name, size, flags);
    d.category = 6;
    d.usage = 2;
    return d;
}

// An item without a fixed name or namespace, which takes both from holder items below it. In the
// cases here name_len and ns_len equal the sizes of those holders, such as 6 and 8 for the
// attributes; keep them equal when changing one.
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
    // The codeset outlives a single test, so it is put back after each one and a choice made in
    // one case cannot reach the next.
    ~RoundTrip() override { rt_set_codeset(-1); }
};

TEST_P(RoundTrip, SameRecord) {
    const Trip &c = GetParam();
    // 44 and 46 are the ASCII codes of the comma and the full stop, so a scaled 12345 is written
    // as 123,45 in the decimal comma case. The other cases pass zeros and get a full stop.
    int32_t dm = c.decimal_comma ? DMInit(0, 0, 0, 44, 46) : DMInit(0, 0, 0, 0, 0);
    Block b(c.items);
    b.link();
    for (const Value &v : c.values)
        put(b, b.item(v.item), v.bytes, v.at);
    // The call gives the address of the table's counter, which is set directly. It has to be set
    // before the build: with 2 of 3 rows counted, the tree gets two row elements.
    for (const auto &k : c.counts)
        *qZt_xe_xml_itm_countadd_get(b.record(0), b.item(k.first)) = k.second;
    // Only the data area is saved. The counts lie apart from it and are compared one by one at the
    // end.
    std::string record(reinterpret_cast<char *>(b.data()), b.data_size());

    xd_node *doc = nullptr;
    ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    // The document is both the owner of the new nodes and the place where the root element is
    // linked, so the record ends up as doc->first_child.
    xd_build_context ctx{doc, doc, dm, 0};
    xd_build_element(&ctx, b.record(0), b.item(0), 0);
    EXPECT_EQ(ctx.error, 0);
    EXPECT_EQ(tree_text(doc), c.tree);

    // The area becomes spaces and each counter becomes -1, so a value or a count that matches
    // afterwards was stored by the mapping and is not left over from the set-up.
    std::memset(b.data(), ' ', b.data_size());
    std::memset(b.counters(), 0xFF, b.counter_count() * sizeof(int32_t));
    xd_map_context map{b.records(), b.record_count(), dm, nullptr, 0};
    xd_map_element(&map, doc->first_child, nullptr);
    // The mapping chooses the record by itself from the list it is given. There is one record
    // here, numbered from 1.
    EXPECT_EQ(map.selected_no, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.data()), b.data_size()), record);
    for (const auto &k : c.counts)
        EXPECT_EQ(*qZt_xe_xml_itm_countadd_get(b.record(0), b.item(k.first)), k.second)
            << "count of item " << k.first;
    qZt_xe_xml_dom_free_node(doc, 1);
    DMTerm(dm);
}

// The numbers can be checked by hand. In "12y" the last character holds digit 9 and a minus, which
// gives -129; packed 12 34 5D is -12345; binary 01 00 has the high byte first and is 256; comp5 40
// E2 01 00 has the low byte first and is 123456. One occurrence takes 17 bytes (6+8+3) in the
// any-name attributes and 13 (5+6+2) in the element holders, hence those offsets. The name of a
// case becomes part of the test name, so it may hold only letters, digits and underscores.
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
        // Numbers as the text of an element with attributes and as attribute
        // value items: their text is longer than the items' bytes.
        Trip{"number_text_items",
             {group(1, "rec"), group(2, "amt"), alnum(3, "cur", 3, XD_ITEM_ATTRIBUTE),
              num(3, "", 7, 1, 7, 2, XD_ITEM_SIGNED), group(2, "qty"),
              alnum(3, "u", 2, XD_ITEM_ATTRIBUTE), num(3, "", 4, 6, 7, 0, XD_ITEM_SIGNED),
              group(2, "p", 0, XD_ITEM_ATTRIBUTE), num(3, "", 2, 4, 4)},
             {{2, 0, "USD"}, {3, 0, "123456w"}, {5, 0, "kg"}, {6, 0, "\x12\x34\x56\x7D"},
              {8, 0, "\x04\xD2"}},
             {},
             "<rec p=\"1234\"><amt cur=\"USD\">-12345.67</amt><qty u=\"kg\">-1234567</qty></rec>",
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

// ------------------------------------------------------------------
// Through the file handler
// ------------------------------------------------------------------

// One elementary item of the record and the bytes it holds.
struct Field {
    ItemDesc item;
    std::string bytes; // exactly the item's size
};

// The items lie directly under rec, hence depth 2; below() moves one further down. The size counts
// bytes and includes a separate sign character: three digits with sign 3 ("123-") or sign 4
// ("+045") need size 4. National digits take two bytes each.
ItemDesc field(const char *name, int32_t size, uint8_t category, uint8_t usage,
               uint8_t digits = 0, uint8_t scale = 0, uint8_t sign = 0, uint32_t flags = 0,
               const char *picture = "") {
    ItemDesc d;
    d.depth = 2;
    d.name = name;
    d.picture = picture;
    d.size = size;
    d.item_flags = flags;
    d.digits = digits;
    d.scale = scale;
    d.sign = sign;
    d.category = category;
    d.usage = usage;
    return d;
}

// An item one level further down, and a group of the given size.
ItemDesc below(ItemDesc d) {
    d.depth = 3;
    return d;
}
// The size has to be the sum of the items below the group: 3 and 7 make 10 for amt, 2 and 4 make 6
// for qty. The test compares it with the length of the bytes given for the group.
ItemDesc sized(ItemDesc d, int32_t size) {
    d.size = size;
    return d;
}

constexpr uint32_t kSigned = XD_ITEM_SIGNED;
constexpr uint32_t kAttr = XD_ITEM_ATTRIBUTE;

// A case of the file handler tests. A group and the items below it are both listed as fields, so
// their bytes are given twice and must agree, because the later field is put over the earlier one.
struct FileTrip {
    const char *name;
    int32_t codeset;
    bool decimal_comma;
    std::vector<Field> fields; // the items of rec, in order
    std::string shows;         // a piece the written document holds ("" for none)
};

// GoogleTest finds this function by its name and argument type. Without it a failing case would be
// printed as a dump of the bytes of the struct.
void PrintTo(const FileTrip &c, std::ostream *os) { *os << c.name; }

// A control block over the record, with the document text in storage.
class FileCalls : public testing::Test {
protected:
    ~FileCalls() override { rt_set_codeset(-1); }

    // One block serves all the calls, so what open sets up is there for the calls that follow
    // until close. The status is overwritten by each call and has to be taken before the next one.
    int32_t call(xd_file_info &f, int opcode) {
        f.opcode = static_cast<uint8_t>(opcode);
        CBL_XMLIO_INTERFACE(&f, nullptr);
        return f.status;
    }
    // Writes the record as a whole document; "" when the write fails.
    std::string write(xd_file_info &f, uint32_t extra) {
        // Storage for the document, 16384 bytes; a longer document needs a larger area. The block
        // keeps a pointer into this local string, which ends with the function, so both write and
        // read set file_name again before they open.
        std::string area(1 << 14, ' ');
        f.file_name = &area[0];
        f.file_name_len = static_cast<int32_t>(area.size());
        f.open_mode = XD_MODE_OUTPUT;
        // Of the earlier flags only the linked flag is kept. The same block is used for writing
        // and reading in turn, and flags of the last use must not reach this one.
        f.flags = (f.flags & XD_FILE_LINKED) | XD_FILE_MEMORY | XD_FILE_SCHEMA |
                  XD_FILE_NO_SCHEMA_LOCATION | XD_FILE_NO_LINE_BREAKS | extra;
        EXPECT_EQ(call(f, XD_OP_OPEN), 0);
        // On success the status is the number of bytes written, which is also what cuts the
        // document out of the blank area below.
        int32_t n = call(f, XD_OP_WRITE_DOCUMENT);
        EXPECT_GT(n, 0) << "write";
        EXPECT_EQ(call(f, XD_OP_CLOSE), 0);
        return n > 0 ? area.substr(0, static_cast<size_t>(n)) : std::string();
    }
    // Reads the document text into the record: the whole document (opcode
    // 4), or with read_next also the root record once more, positioned on
    // and read with opcode 6 over the record as it was before (the record
    // area is put back to `before` first). The status of the last read.
    int32_t read(xd_file_info &f, std::string text, uint32_t extra, bool read_next,
                 Block &b, const std::string &before) {
        // The text is taken by value because the block wants a pointer to bytes that are not
        // const; the caller's copy stays as it was and can be compared later.
        f.file_name = &text[0];
        f.file_name_len = static_cast<int32_t>(text.size());
        f.open_mode = XD_MODE_INPUT;
        f.flags = (f.flags & XD_FILE_LINKED) | XD_FILE_MEMORY | extra;
        EXPECT_EQ(call(f, XD_OP_OPEN), 0);
        int32_t rc = call(f, XD_OP_READ_DOCUMENT);
        // The second way of reading goes on from the document just read, so it is tried only if
        // that read succeeded.
        if (read_next && rc == 1) {
            std::memcpy(b.data(), before.data(), before.size());
            // Position and read-next take their item and occurrence from the block. op_item still
            // points at the root item afterwards, and the caller clears it before it writes again.
            f.op_item = b.item(0);
            f.occurrence = 1;
            EXPECT_EQ(call(f, XD_OP_POSITION), 0);
            // Read-next reports success as 0 and the read of a whole document as 1. Turning the 0
            // into 1 lets the caller expect the same value from both ways.
            rc = call(f, XD_OP_READ_NEXT) == 0 ? 1 : f.status;
        }
        EXPECT_EQ(call(f, XD_OP_CLOSE), 0);
        return rc;
    }
};

// FileCalls is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class FileRoundTrip : public FileCalls, public testing::WithParamInterface<FileTrip> {};

TEST_P(FileRoundTrip, WriteThenReadKeepsTheRecord) {
    const FileTrip &c = GetParam();
    // Set before anything is written or read, because the bytes of the fields are in this codeset.
    rt_set_codeset(c.codeset);
    // The group rec takes index 0, so field i of the case is item i + 1 in the loop below.
    std::vector<ItemDesc> items{group(1, "rec")};
    for (const Field &v : c.fields)
        items.push_back(v.item);
    Block b(items);
    b.link();
    for (size_t i = 0; i < c.fields.size(); ++i) {
        // The bytes must fill the item exactly. A literal that is too short or too long stops the
        // case here with the index of the field, before a wrong record is written.
        ASSERT_EQ(c.fields[i].bytes.size(), static_cast<size_t>(b.item(i + 1)->size)) << i;
        put(b, b.item(i + 1), c.fields[i].bytes);
    }
    std::memset(b.counters(), 0xFF, b.counter_count() * sizeof(int32_t));
    // This copy is what both ways of reading are compared with, and what read() puts back before
    // it uses read-next.
    const std::string record(reinterpret_cast<char *>(b.data()), b.data_size());
    // The same flag is given to the write and to the read, so that 123,45 is understood in the
    // form it was written in.
    uint32_t extra = c.decimal_comma ? XD_FILE_DECIMAL_COMMA : 0;
    xd_file_info f = b.file_info();
    f.record_no = 1;

    std::string text = write(f, extra);
    ASSERT_FALSE(text.empty());
    if (!c.shows.empty()) {
        EXPECT_NE(text.find(c.shows), std::string::npos) << text;
    }
    // Both ways of reading use the same text. The area is not cleared before them, unlike in the
    // test above: a blank number is written as an empty element, and reading that leaves the item
    // alone, so its spaces have to be there already.
    for (bool read_next : {false, true}) {
        SCOPED_TRACE(read_next ? "read next" : "read document");
        EXPECT_EQ(read(f, text, extra, read_next, b, record), 1) << text;
        // Both sides are turned into printable text first, so that a failure shows packed, binary
        // or EBCDIC bytes in a readable form.
        EXPECT_EQ(
            testing::PrintToString(std::string(reinterpret_cast<char *>(b.data()), b.data_size())),
            testing::PrintToString(record))
            << text;
        // Writing again gives the same document: one round is a fixed point.
        f.op_item = nullptr;
        EXPECT_EQ(write(f, extra), text);
    }
}

// UTF-16LE units of the given code points (below U+10000).
std::string units(std::initializer_list<unsigned> cps) {
    std::string s;
    for (unsigned u : cps) {
        // The low byte goes first: 0x4E2D gives the bytes 2D 4E. A code point that needs more than
        // 16 bits would lose its upper part here.
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

// The bytes are copied in the order of the machine, so the result has the low byte first only on a
// little-endian one. There -1768515945 gives 97 96 96 96.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    std::memcpy(&s[0], &v, 4);
    return s;
}

// Both give the number as the machine stores it, 8 bytes for a double and 4 for a float, which are
// the sizes of the fields they fill.
std::string f64(double v) { return std::string(reinterpret_cast<const char *>(&v), 8); }
std::string f32(float v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// Written through the file handler, display text loses its trailing spaces, and reading pads the
// item again: the 4 bytes of the utf8 field become 3 in the element. Some values by hand: be is FF
// FE, which is -2; be_scaled is -123 with scale 2, so -1.23; compx is FF FF, which is 65535
// although its picture has 3 digits; comp5 is four times 69 hex, which is 1768515945. In the
// EBCDIC case F1 F2 D3 is -123, the last byte holding digit 3 and the minus.
INSTANTIATE_TEST_SUITE_P(
    EveryUsageAndCategory, FileRoundTrip,
    testing::Values(
        FileTrip{"display_text",
                 XD_CODESET_UTF8,
                 false,
                 {{field("u0", 5, 2, 0), "abc  "},
                  {field("u11", 3, 3, 11), "xyz"},
                  {field("utf8", 4, 2, 1), "h\xC3\xA9 "},
                  {field("blank", 3, 2, 1), "   "},
                  {field("attr", 4, 2, 1, 0, 0, 0, kAttr), "a b "}},
                 "<utf8>h\xC3\xA9</utf8>"},
        FileTrip{"zoned_every_sign",
                 XD_CODESET_UTF8,
                 false,
                 {{field("plain", 5, 1, 1, 5), "00123"},
                  {field("scaled", 5, 1, 1, 5, 2), "12345"},
                  {field("signed0", 3, 1, 1, 3, 0, 0, kSigned), "01s"},
                  {field("trailing", 3, 1, 1, 3, 0, 1, kSigned), "12y"},
                  {field("leading", 3, 1, 1, 3, 0, 2, kSigned), "q23"},
                  {field("leading5", 3, 1, 11, 3, 0, 5, kSigned), "q00"},
                  {field("trail_sep", 4, 1, 1, 3, 0, 3, kSigned), "123-"},
                  {field("lead_sep", 4, 1, 0, 3, 0, 4, kSigned), "+045"}},
                 "<trailing>-129</trailing>"},
        // Numbers left blank (a record cleared with spaces) are written as
        // empty content, which reading leaves as it is.
        FileTrip{"blank_numbers",
                 XD_CODESET_UTF8,
                 false,
                 {{field("zoned", 5, 1, 1, 5), "     "},
                  {field("signed", 4, 1, 1, 3, 0, 3, kSigned), "    "},
                  {field("attr", 3, 1, 1, 3, 0, 0, kAttr), "   "},
                  {field("natnum", 6, 1, 12, 3), units({' ', ' ', ' '})},
                  {field("edited", 6, 4, 1, 5, 2, 0, 0, "ZZZ.ZZ"), "      "}},
                 "<zoned/>"},
        FileTrip{"numeric_edited",
                 XD_CODESET_UTF8,
                 false,
                 {{field("z", 6, 4, 1, 5, 2, 0, 0, "ZZ9.99"), " 12.50"},
                  {field("minus", 4, 4, 1, 3, 0, 0, 0, "-ZZ9"), "-  5"},
                  {field("star", 6, 4, 1, 3, 2, 0, 0, "**9.99"), "**0.00"},
                  {field("credit", 5, 4, 1, 3, 0, 0, 0, "ZZ9CR"), "  5CR"},
                  {field("zeros", 9, 4, 1, 6, 0, 0, 0, "999B99900"), "123 45600"},
                  {field("thousands", 7, 4, 1, 3, 0, 0, 0, "ZZ9000-"), " 12000-"}},
                 "<minus>-  5</minus>"},
        // Edited text is read back as it stands, not edited a second time.
        FileTrip{"alphanumeric_edited",
                 XD_CODESET_UTF8,
                 false,
                 {{field("date", 10, 5, 1, 0, 0, 0, 0, "XX/XX/X(4)"), "31/12/2026"},
                  {field("utf8", 6, 5, 1, 0, 0, 0, 0, "AA00AA"), "a 00\xC3\xA9"},
                  {field("spaced", 5, 5, 1, 0, 0, 0, 0, "XBXXX"), "a bc "},
                  {field("blank", 5, 5, 1, 0, 0, 0, 0, "XX/XX"), "     "},
                  {field("attr", 5, 5, 1, 0, 0, 0, kAttr, "XX/XX"), "ab/cd"}},
                 "<date>31/12/2026</date>"},
        FileTrip{"national",
                 XD_CODESET_UTF8,
                 false,
                 {{field("n2", 6, 6, 2), units({0xE9, ' ', 't'})},
                  {field("n3", 4, 6, 3), units({0x4E2D, 0x6587})},
                  {field("n12", 4, 6, 12), units({'a', 0xFC})},
                  {field("blank", 4, 6, 2), units({' ', ' '})},
                  {field("edited", 10, 7, 2, 0, 0, 0, 0, "NN/NN"),
                   units({'a', 'b', '/', 'c', 'd'})},
                  {field("edited12", 6, 7, 12, 0, 0, 0, 0, "NBN"), units({0x4E2D, ' ', 0x6587})},
                  {field("attr", 4, 6, 2, 0, 0, 0, kAttr), units({'x', ' '})}},
                 "<n3>\xE4\xB8\xAD\xE6\x96\x87</n3>"},
        FileTrip{"national_decimal",
                 XD_CODESET_UTF8,
                 false,
                 {{field("n12", 8, 1, 12, 3, 0, 3, kSigned), units({'0', '1', '2', '-'})},
                  {field("n2", 6, 1, 2, 3), units({'0', '0', '7'})}},
                 "<n12>-12</n12>"},
        // Numbers as the text of an element that has an attribute: their text
        // is longer than the items' bytes.
        FileTrip{"number_text_items",
                 XD_CODESET_UTF8,
                 false,
                 {{sized(group(2, "amt"), 10), "USD123456w"},
                  {below(field("cur", 3, 2, 1, 0, 0, 0, kAttr)), "USD"},
                  {below(field("", 7, 1, 1, 7, 2, 0, kSigned)), "123456w"},
                  {sized(group(2, "qty"), 6), "kg\x12\x34\x56\x7D"},
                  {below(field("u", 2, 2, 1, 0, 0, 0, kAttr)), "kg"},
                  {below(field("", 4, 1, 6, 7, 0, 0, kSigned)), "\x12\x34\x56\x7D"}},
                 "<amt cur=\"USD\">-12345.67</amt>"},
        FileTrip{"boolean",
                 XD_CODESET_UTF8,
                 false,
                 {{field("b", 4, 8, 0), "1010"},
                  {field("blank", 2, 8, 0), "  "},
                  {field("attr", 1, 8, 0, 0, 0, 0, kAttr), "1"}},
                 "<b>1010</b>"},
        // BINARY within its picture; COMP-5 and COMP-X past their pictures
        // (the field bounds them, and the whole value is written).
        FileTrip{"binary",
                 XD_CODESET_UTF8,
                 false,
                 {{field("be", 2, 1, 4, 4, 0, 0, kSigned), "\xFF\xFE"},
                  {field("be_max", 2, 1, 4, 4), "\x27\x0F"},
                  {field("be_scaled", 4, 1, 4, 7, 2, 0, kSigned), "\xFF\xFF\xFF\x85"},
                  {field("comp5", 4, 1, 7, 9, 0, 0, kSigned), "iiii"},
                  {field("comp5_neg", 4, 1, 7, 9, 0, 0, kSigned), le32(-1768515945)},
                  {field("compx", 2, 1, 8, 3), "\xFF\xFF"},
                  {field("compx_bytes", 3, 1, 8, 0), "\x01\x02\x03"}},
                 "<comp5>1768515945</comp5>"},
        FileTrip{"packed_and_float",
                 XD_CODESET_UTF8,
                 false,
                 {{field("packed", 3, 1, 6, 5, 0, 0, kSigned), "\x12\x34\x5D"},
                  {field("packed_even", 3, 1, 6, 4), "\x01\x23\x4F"},
                  {field("packed_scaled", 2, 1, 6, 3, 2, 0, kSigned), "\x12\x3C"},
                  {field("double", 8, 1, 5), f64(-0.1)},
                  {field("float", 4, 1, 5), f32(0.1f)},
                  {field("float_spaces", 4, 1, 5), "    "}},
                 "<double>-0.1</double>"},
        FileTrip{"ebcdic",
                 XD_CODESET_IBM037,
                 false,
                 {{field("a", 3, 2, 1), "\x81\x82\x40"},
                  {field("zoned", 3, 1, 1, 3, 0, 1, kSigned), "\xF1\xF2\xD3"},
                  {field("blank", 3, 1, 1, 3), "\x40\x40\x40"},
                  {field("date", 5, 5, 1, 0, 0, 0, 0, "XX/XX"), "\x81\x82\x61\x83\x84"},
                  {field("edited", 6, 4, 1, 5, 2, 0, 0, "ZZ9.99"), "\x40\xF1\xF2\x4B\xF5\xF0"},
                  {field("b", 2, 8, 0), "\xF1\xF0"},
                  {field("n", 4, 6, 2), units({0xE9, 'z'})}},
                 "<zoned>-123</zoned>"},
        FileTrip{"decimal_comma",
                 XD_CODESET_UTF8,
                 true,
                 {{field("scaled", 5, 1, 1, 5, 2), "12345"},
                  {field("edited", 6, 4, 1, 5, 2, 0, 0, "ZZ9,99"), " 12,50"},
                  {field("double", 8, 1, 5), f64(2.25)}},
                 "<scaled>123,45</scaled>"},
        // Without conversion the bytes are copied both ways.
        FileTrip{"copied_without_conversion",
                 XD_CODESET_NONE,
                 false,
                 {{field("a", 4, 2, 1), "h\xC3\xA9 "},
                  {field("zoned", 5, 1, 1, 5), "00123"},
                  {field("signed", 3, 1, 1, 3, 0, 1, kSigned), "12y"}},
                 "<zoned>00123</zoned>"}),
    [](const testing::TestParamInfo<FileTrip> &i) { return std::string(i.param.name); });

// A document read into the record leaves text the library writes again:
// characters that do not fit an item are left out whole, never cut.
TEST_F(FileCalls, ReadTextIsWrittenAgain) {
    Block b({group(1, "rec"), field("edited", 6, 5, 1, 0, 0, 0, 0, "AA00AA"),
             field("plain", 2, 2, 1), field("bool", 2, 8, 0),
             field("nedited", 6, 7, 2, 0, 0, 0, 0, "NBN")});
    b.link();
    xd_file_info f = b.file_info();
    f.record_no = 1;
    // Each element holds a character that its item cannot take: two UTF-8 bytes where one is left,
    // a character that is no boolean digit, and one outside the 16-bit range, which needs two
    // UTF-16 units while each N of the picture takes one.
    const std::string doc = "<rec><edited>a\xC3\xA9</edited><plain>a\xC3\xA9</plain>"
                            "<bool>1\xC3\xA9</bool><nedited>\xF0\x9F\x98\x80</nedited></rec>";
    std::string before(reinterpret_cast<char *>(b.data()), b.data_size());
    ASSERT_EQ(read(f, doc, 0, false, b, before), 1);
    std::string area(reinterpret_cast<char *>(b.data()), b.data_size());
    // The 6 bytes of edited are "a 00  ": the accented character does not fit in the second byte,
    // and the picture still inserts its zeros. plain becomes "a ", bool gets 0 in its second
    // place, and nedited is three national spaces.
    EXPECT_EQ(testing::PrintToString(area),
              testing::PrintToString(std::string("a 00  a 10") + units({' ', ' ', ' '})));
    // Writing the record again shows that the stored bytes are whole characters. Trailing spaces
    // go, so edited ends after its zeros and the blank nedited becomes an empty element.
    std::string text = write(f, 0);
    EXPECT_NE(text.find("<rec><edited>a 00</edited><plain>a</plain><bool>10</bool>"
                        "<nedited/></rec>"),
              std::string::npos)
        << text;
}

} // namespace
