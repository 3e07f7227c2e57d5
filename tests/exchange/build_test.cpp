// Record-to-document mapping: nodes built from every kind of item, values of
// every usage, occurrences by counters, holders, and the refusals of what
// XML cannot carry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "support/tree_text.h"

using xd_test::Block;
using xd_test::ItemDesc;
using namespace xd_update_test;

namespace {

// Gives each test a document node and a data-map handle. build() adds its tree under doc, so a
// test that builds several times frees doc and makes a new one between cases. Some tests switch
// the codeset through a call that takes no handle; the destructor sets it to -1 so that the choice
// does not carry over into the next test.
class Build : public testing::Test {
protected:
    // The ASSERT macros of gtest return from the function and cannot be used in a constructor, so
    // a failure to make the document node is only recorded here.
    Build() {
        dm = DMInit(0, 0, 0, 0, 0);
        EXPECT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    }
    // Frees whatever doc holds at the end. A test that frees doc itself has to store a new node
    // there, or the same tree would be freed twice.
    ~Build() override {
        qZt_xe_xml_dom_free_node(doc, 1);
        DMTerm(dm);
        rt_set_codeset(-1);
    }
    // Builds item p of record r under the document node and returns the
    // tree's text; *error receives the context's refusal.
    std::string build(Block &b, xd_item *p, int32_t force = 0, int32_t *error = nullptr,
                      size_t r = 0) {
        xd_build_context ctx{doc, doc, dm, 0};
        xd_build_element(&ctx, b.record(r), p, force);
        // Building nested elements must leave the context's parent as it was; otherwise the next
        // item built with the same context would land at the wrong level.
        EXPECT_EQ(ctx.parent, doc);
        // Without an error pointer a refusal fails the test here; with one, the caller judges the
        // code and the tree text is secondary.
        if (error != nullptr)
            *error = ctx.error;
        else
            EXPECT_EQ(ctx.error, 0);
        // This runs after a refusal too: a build that stopped part way must still leave correctly
        // linked nodes, because the whole tree is freed through doc.
        expect_sound(doc, doc);
        return tree_text(doc);
    }
    // Writes the occurrence count of a table item into its counter slot. A count of -1 means that
    // none was set, and the item then has all the occurrences its description allows.
    void set_count(Block &b, xd_item *it, int32_t n, size_t r = 0) {
        *qZt_xe_xml_itm_countadd_get(b.record(r), it) = n;
    }

    int32_t dm = 0;
    xd_node *doc = nullptr;
};

TEST_F(Build, ElementaryItemsAndGroups) {
    Block b({group(1, "rec"), alnum(2, "a", 5), group(2, "g"), alnum(3, "x", 2), alnum(3, "y", 3),
             alnum(2, "blank", 4)});
    b.link();
    // The value fills its five bytes, and its two trailing spaces are expected in the element
    // text: padding of spaces is kept when there is other text.
    put(b, b.find("a"), "abc  ");
    put(b, b.find("x"), "x1");
    put(b, b.find("y"), "y22");
    // An elementary item of spaces makes an empty element, without text.
    EXPECT_EQ(build(b, b.item(0)),
              "<rec><a>abc  </a><g><x>x1</x><y>y22</y></g><blank/></rec>");
}

TEST_F(Build, TableOccurrencesFollowTheCounter) {
    // The table has three occurrences holding a, b and c. A count of 2 gives two rows, no count
    // gives all three, and 9 is limited to the three that exist. A count of 0 gives no row, even
    // when the row item itself is built, unless force is set: then the first occurrence is built.
    const struct {
        const char *name;
        int32_t count;
        int32_t force;
        bool from_row; // build the row item itself rather than the record
        const char *expected;
    } cases[] = {
        {"count_2", 2, 0, false, "<rec><row><v>a</v></row><row><v>b</v></row></rec>"},
        {"not_set", -1, 0, false,
         "<rec><row><v>a</v></row><row><v>b</v></row><row><v>c</v></row></rec>"},
        {"count_0", 0, 0, false, "<rec/>"},
        {"count_0_row", 0, 0, true, ""},
        {"count_0_forced", 0, 1, true, "<row><v>a</v></row>"},
        {"count_past_occurs", 9, 0, false,
         "<rec><row><v>a</v></row><row><v>b</v></row><row><v>c</v></row></rec>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Block b({group(1, "rec"), group(2, "row", 3), alnum(3, "v", 1)});
        b.link();
        xd_item *row = b.find("row");
        for (int i = 0; i < 3; ++i)
            put(b, b.find("v"), std::string(1, static_cast<char>('a' + i)), static_cast<size_t>(i));
        set_count(b, row, c.count);
        EXPECT_EQ(build(b, c.from_row ? row : b.item(0), c.force), c.expected);
        // The occurrence number is state kept in the item itself, and the addresses of items
        // inside it depend on it. A build that left it at 3 would make later reads start from the
        // wrong row.
        EXPECT_EQ(row->cur_occurrence, 1);
        // build() adds to the existing document, so without a new node the expected text would
        // have to include the trees of the earlier cases.
        qZt_xe_xml_dom_free_node(doc, 1);
        ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    }
}

TEST_F(Build, NestedTablesUseTheCountersOfTheirOccurrence) {
    Block b({group(1, "rec"), group(2, "o", 2), group(3, "i", 2), alnum(4, "v", 1)});
    b.link();
    xd_item *o = b.find("o");
    xd_item *i = b.find("i");
    // One byte per innermost item: a and b belong to the first outer occurrence, c and d to the
    // second. With inner counts of 1 and 2 the b is left out, although its byte is filled.
    put(b, b.find("v"), "abcd");
    set_count(b, o, 2);
    // The inner table's counters: one slot per occurrence of the outer one.
    b.counters()[i->slot] = 1;             // inner counter in outer occurrence 1
    // The outer item's span is the distance between the counter slots of neighbouring occurrences,
    // so the second occurrence finds its inner counter one span further on.
    b.counters()[i->slot + o->span] = 2;  // in outer occurrence 2
    EXPECT_EQ(build(b, b.item(0)),
              "<rec><o><i><v>a</v></i></o><o><i><v>c</v></i><i><v>d</v></i></o></rec>");
}

TEST_F(Build, AttributesTextAndInstructionsInItemOrder) {
    // An attribute group joins its unnamed children into one value, here the three bytes of each
    // with their spaces. An instruction item holds target and data in one field, parted at the
    // first space: "tgt data  " gives target tgt and data with its trailing spaces, while "only  "
    // has no data and loses its padding.
    Block b({group(1, "rec"), alnum(2, "id", 3, XD_ITEM_ATTRIBUTE), alnum(2, "", 10, XD_ITEM_PI),
             alnum(2, "", 3), alnum(2, "", 6, XD_ITEM_PI), group(2, "pair", 0, XD_ITEM_ATTRIBUTE),
             alnum(3, "", 3), alnum(3, "", 3)});
    b.link();
    put(b, b.item(1), "7  ");
    put(b, b.item(2), "tgt data  ");
    put(b, b.item(3), "xyz");
    put(b, b.item(4), "only  ");
    put(b, b.item(6), "A  ");
    put(b, b.item(7), "BC ");
    // The group pair is the last item of the record, yet it appears in the start tag: attributes
    // do not take a place among the child nodes, whose order follows the items.
    EXPECT_EQ(build(b, b.item(0)),
              "<rec id=\"7  \" pair=\"A  BC \"><?tgt data  ?>xyz<?only?></rec>");
}

TEST_F(Build, AnyNameAttributesFromHolders) {
    Block b({group(1, "rec"),
             {.depth = 2, .occurs = 3, .item_flags = XD_ITEM_ATTRIBUTE | XD_ITEM_NO_NAME | XD_ITEM_NO_NS,
              .name_len = 8, .ns_len = 10},
             alnum(3, "", 8, XD_ITEM_NAME_HOLDER), alnum(3, "", 10, XD_ITEM_NS_HOLDER),
             alnum(3, "", 4)});
    b.link();
    xd_item *any = b.item(1);
    const int32_t stride = any->size;
    // One occurrence is the name holder, the namespace holder and the value, 8 + 10 + 4 = 22
    // bytes. The last argument of put is a byte distance, so adding the stride writes to the
    // second occurrence.
    ASSERT_EQ(stride, 22);
    put(b, b.item(2), "color   ", 0);
    put(b, b.item(4), "red ", 0);
    put(b, b.item(2), "size    ", static_cast<size_t>(stride));
    put(b, b.item(3), "urn:x     ", static_cast<size_t>(stride));
    put(b, b.item(4), "XL  ", static_cast<size_t>(stride));
    // The third occurrence has a blank name holder: no attribute.
    set_count(b, any, -1);
    // The holders supply name and namespace only and add nothing to the value. A blank namespace
    // holder, as in the first occurrence, gives a name without a namespace.
    EXPECT_EQ(build(b, b.item(0)), "<rec color=\"red \" {urn:x}size=\"XL  \"/>");
}

TEST_F(Build, ElementNamesAndNamespacesFromHolders) {
    Block b({group(1, "rec"),
             {.depth = 2, .occurs = 2, .item_flags = XD_ITEM_NO_NAME | XD_ITEM_NO_NS, .name_len = 6,
              .ns_len = 8},
             alnum(3, "", 6, XD_ITEM_NAME_HOLDER), alnum(3, "", 8, XD_ITEM_NS_HOLDER),
             alnum(3, "c", 2)});
    b.link();
    xd_item *any = b.item(1);
    // Each occurrence takes 6 + 8 + 2 = 16 bytes. The name is read from the holder of the
    // occurrence being built, so the two occurrences can give different results from one
    // description.
    put(b, b.item(2), "item  ", 0);
    put(b, b.item(3), "urn:a   ", 0);
    put(b, b.item(4), "c1", 0);
    // Occurrence 2: a name holder of spaces makes no element; the child
    // element lands under the record's element instead.
    put(b, b.item(4), "c2", static_cast<size_t>(any->size));
    EXPECT_EQ(build(b, b.item(0)), "<rec><{urn:a}item><c>c1</c></{urn:a}item><c>c2</c></rec>");
}

TEST_F(Build, HolderIsReadWithinItself) {
    // The holder is shorter than the name length of its element and ends
    // the record area: reading the name length would run past the record.
    Block b({group(1, "rec"),
             {.depth = 2, .item_flags = XD_ITEM_NO_NAME | XD_ITEM_NO_NS, .name_len = 12},
             alnum(3, "v", 1), alnum(3, "", 3, XD_ITEM_NAME_HOLDER)});
    b.link();
    put(b, b.item(2), "1");
    put(b, b.item(3), "abc");
    // The record is 4 bytes: v at 0 and the holder at 1 to 3. Reading the 12 bytes of the name
    // length from offset 1 would run 9 bytes past the end. The holder also follows v, so the name
    // has to be found before the children are built in order.
    EXPECT_EQ(b.item(3)->offset + 3, static_cast<int32_t>(b.data_size()));
    EXPECT_EQ(build(b, b.item(0)), "<rec><abc><v>1</v></abc></rec>");
}

TEST_F(Build, LowValuesPaddingIsTrimmed) {
    Block b({group(1, "rec"),
             {.depth = 2, .item_flags = XD_ITEM_NO_NAME | XD_ITEM_NO_NS, .name_len = 6},
             alnum(3, "", 6, XD_ITEM_NAME_HOLDER), alnum(3, "v", 5)});
    b.link();
    // Zero bytes at the end count as padding in names and in texts. For texts this differs from
    // trailing spaces, which stay in the element.
    put(b, b.item(2), std::string("ab\0\0\0\0", 6));
    put(b, b.item(3), std::string("xy\0\0\0", 5));
    EXPECT_EQ(build(b, b.item(0)), "<rec><ab><v>xy</v></ab></rec>");
    // Spaces and zero bytes may be mixed in the padding: the scan goes back over both and stops at
    // the b, giving 2. A value of padding alone gives 0, and a leading space is counted.
    EXPECT_EQ(xd_trim_length("ab \0 \0", 6), 2);
    EXPECT_EQ(xd_trim_length("\0\0", 2), 0);
    EXPECT_EQ(xd_trim_length(" a", 2), 2);
}

// One elementary item of each kind, read through the data-map library.
struct KindCase {
    const char *name;
    ItemDesc item;
    // Held as a string with its own length, since binary values contain zero bytes; such cases
    // pass the length explicitly.
    std::string bytes;
    const char *text;
    bool decimal_comma;
};

// Describes one item at depth 2. The name is fixed as v because the parameterized test expects its
// text inside that element.
ItemDesc kind(int32_t size, uint8_t category, uint8_t usage, uint8_t digits = 0, uint8_t scale = 0,
              uint32_t flags = 0, const char *picture = "") {
    ItemDesc d;
    d.depth = 2;
    d.name = "v";
    d.size = size;
    d.category = category;
    d.usage = usage;
    d.digits = digits;
    d.scale = scale;
    d.item_flags = flags;
    d.picture = picture;
    return d;
}

// Takes the document and handle of Build and adds one KindCase per run.
class Kinds : public Build, public testing::WithParamInterface<KindCase> {};

TEST_P(Kinds, ValueText) {
    const KindCase &c = GetParam();
    // The decimal characters belong to the handle, so it is replaced before the build; 44 and 46
    // are the character codes of comma and full stop. The first handle is ended here because the
    // destructor ends only the one stored last.
    if (c.decimal_comma) {
        DMTerm(dm);
        dm = DMInit(0, 0, 0, 44, 46);
    }
    Block b({group(1, "rec"), c.item});
    b.link();
    put(b, b.item(1), c.bytes);
    EXPECT_EQ(build(b, b.item(0)), std::string("<rec><v>") + c.text + "</v></rec>");
}

// The expected texts can be worked out from the bytes. In "12y" the last byte is 0x79: its low
// half is the digit 9 and its high half marks a negative value, so the text is -129. Packed 12 34
// 5D holds the digits 12345 and the sign D, which is minus. Binary 01 00 is read high byte first
// as 256, while the COMP-5 bytes 40 E2 01 00 are read low byte first as 0x1E240, or 123456.
// National text becomes UTF-8, so one accented letter takes two bytes.
INSTANTIATE_TEST_SUITE_P(
    Usages, Kinds,
    testing::Values(
        KindCase{"alphanumeric", kind(4, 2, 1), "ab c", "ab c", false},
        KindCase{"display", kind(5, 1, 1, 5), "00123", "123", false},
        KindCase{"display_scale", kind(5, 1, 1, 5, 2), "12345", "123.45", false},
        KindCase{"decimal_comma", kind(5, 1, 1, 5, 2), "12345", "123,45", true},
        KindCase{"display_signed", kind(3, 1, 1, 3, 0, XD_ITEM_SIGNED), "12y", "-129", false},
        KindCase{"packed", kind(3, 1, 6, 5, 0, XD_ITEM_SIGNED), "\x12\x34\x5D", "-12345", false},
        KindCase{"binary", kind(2, 1, 4, 4), std::string("\x01\x00", 2), "256", false},
        KindCase{"comp5_wider_than_bytes", kind(4, 1, 7, 0), std::string("\x40\xE2\x01\x00", 4),
                 "123456", false},
        KindCase{"edited", kind(6, 4, 1, 3, 2, 0, "ZZ9.99"), " 12.50", "12.50", false},
        KindCase{"national", kind(4, 6, 2), u16("\xE9x"), "\xC3\xA9x", false},
        KindCase{"national_12", kind(4, 6, 12), u16("\xE9x"), "\xC3\xA9x", false}),
    [](const testing::TestParamInfo<KindCase> &i) { return std::string(i.param.name); });

TEST_F(Build, WithoutConversionBytesAreCopied) {
    rt_set_codeset(XD_CODESET_NONE);
    Block b({group(1, "rec"), kind(5, 1, 1, 5), alnum(2, "w", 4, XD_ITEM_ATTRIBUTE)});
    b.link();
    put(b, b.item(1), "00123");
    put(b, b.item(2), "ab  ");
    // With conversion off the display number keeps its leading zeros; the same five bytes give 123
    // in the display case of Kinds.
    EXPECT_EQ(build(b, b.item(0)), "<rec w=\"ab  \"><v>00123</v></rec>");
}

TEST_F(Build, TextsAreNeverCut) {
    // Value pieces take at least their size; a converted text that is longer
    // keeps all its bytes (a COMP-5 item of 4 bytes, an EBCDIC character
    // that becomes two UTF-8 bytes).
    rt_set_codeset(XD_CODESET_IBM037);
    ItemDesc comp5 = kind(4, 1, 7);
    comp5.depth = 3;
    comp5.name = "";
    // The three pieces of the attribute take 4 + 3 + 2 = 9 bytes in the record, but their text is
    // 6 + 4 + 2 = 12 bytes long. Room reckoned from the item sizes alone would therefore cut the
    // value.
    Block b({group(1, "rec"), group(2, "a", 0, XD_ITEM_ATTRIBUTE), comp5, alnum(3, "", 3),
             alnum(3, "", 2), alnum(2, "", 3)});
    b.link();
    put(b, b.item(2), std::string("\x40\xE2\x01\x00", 4));
    put(b, b.item(3), "\x51\x81\x82");   // EBCDIC: e-acute a b
    put(b, b.item(4), "\x83\x40");       // c space
    put(b, b.item(5), "\x51\x40\x40");  // text item: e-acute
    EXPECT_EQ(build(b, b.item(0)),
              "<rec a=\"123456\xC3\xA9"
              "abc \">\xC3\xA9  </rec>");
}

TEST_F(Build, ItemTextGivesTheRoomItNeeds) {
    Block b({group(1, "rec"), kind(4, 1, 7), alnum(2, "s", 3)});
    b.link();
    put(b, b.item(1), std::string("\x40\xE2\x01\x00", 4));
    put(b, b.item(2), "ab ");
    xd_record *rec = b.record(0);
    // A caller's block of size + 1 spaces is given the room.
    char *block = static_cast<char *>(std::malloc(5));
    std::memcpy(block, "    ", 5);
    // The block is passed by address because six digits do not fit into the five bytes given, so
    // the pointer may change. It therefore has to come from malloc, and the caller frees whatever
    // the pointer holds afterwards.
    int32_t n = xd_item_text(&block, rec, b.item(1), dm);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(block, 6), "123456");
    std::free(block);
    // A shorter text leaves the caller's spaces after it.
    block = static_cast<char *>(std::malloc(5));
    std::memcpy(block, "    ", 5);
    b.item(1)->size = 4;
    put(b, b.item(1), std::string("\x07\x00\x00\x00", 4));
    // The result is the length of the text, 1, not that of the block. The byte after the digit is
    // still a space, so the caller must go by the returned length and not look for a terminating
    // zero.
    EXPECT_EQ(xd_item_text(&block, rec, b.item(1), dm), 1);
    EXPECT_EQ(std::string(block, 4), "7   ");
    std::free(block);
    // Without a block the text gets one of its own.
    char *own = nullptr;
    EXPECT_EQ(xd_item_text(&own, rec, b.item(2), dm), 3);
    ASSERT_NE(own, nullptr);
    // Comparing as a C string shows that a block made by the function itself ends with a zero byte
    // after the three characters.
    EXPECT_STREQ(own, "ab ");
    std::free(own);
    // No occurrence: empty text.
    b.item(2)->cur_occurrence = 1;
    *qZt_xe_xml_itm_countadd_get(rec, b.item(0)) = -1;
    b.item(0)->cur_occurrence = 2; // the top item has no second occurrence
    own = nullptr;
    EXPECT_EQ(xd_item_text(&own, rec, b.item(2), dm), 0);
    // Freeing is correct whether or not a block was made for the empty text, since free accepts a
    // null pointer.
    std::free(own);
    b.item(0)->cur_occurrence = 1;
}

// What XML 1.0 cannot carry is refused; the context reports it.
struct Refusal {
    const char *name;
    // The values are written at the full width of their items: 6 bytes for the name, 5 for the
    // text, 4 for the attribute and 8 for the instruction.
    std::string holder;   // name of the any-name element
    std::string value;    // its text
    std::string attr;     // value of attribute w
    std::string pi;       // the processing-instruction item
    int32_t codeset;
    int32_t error;
};

class Refusals : public Build, public testing::WithParamInterface<Refusal> {};

// Puts all four values into one element, with three of them acceptable in each refused case, so
// that the expected code can only come from the one that is not.
TEST_P(Refusals, Outcome) {
    const Refusal &c = GetParam();
    rt_set_codeset(c.codeset);
    Block b({group(1, "rec"),
             {.depth = 2, .item_flags = XD_ITEM_NO_NAME | XD_ITEM_NO_NS, .name_len = 6},
             alnum(3, "", 6, XD_ITEM_NAME_HOLDER), alnum(3, "w", 4, XD_ITEM_ATTRIBUTE),
             alnum(3, "", 8, XD_ITEM_PI), alnum(3, "", 5)});
    b.link();
    put(b, b.item(2), c.holder);
    put(b, b.item(3), c.attr);
    put(b, b.item(4), c.pi);
    put(b, b.item(5), c.value);
    int32_t error = -99;
    build(b, b.item(0), 0, &error);
    EXPECT_EQ(error, c.error);
}

// The cases mark where padding ends and content begins: zero bytes after "te" are dropped, but a
// zero between t and x is refused. Leading spaces are not padding, so they spoil a name or an
// instruction target, while a wholly blank instruction makes no node. Tab, carriage return and
// line feed are the only control characters below the space that XML 1.0 allows. Bytes that are
// not UTF-8 are refused even when conversion is off.
INSTANTIATE_TEST_SUITE_P(
    Values, Refusals,
    testing::Values(
        Refusal{"plain", "name  ", "text ", "w   ", "p d     ", XD_CODESET_UTF8, 0},
        Refusal{"trailing_zeros", std::string("name\0\0", 6), std::string("te\0\0\0", 5),
                std::string("w\0\0\0", 4), std::string("p d\0\0\0\0\0", 8), XD_CODESET_UTF8, 0},
        Refusal{"name_with_space", "na me ", "text ", "w   ", "p d     ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"name_starts_with_digit", "1name ", "text ", "w   ", "p d     ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"name_leading_space", " name ", "text ", "w   ", "p d     ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"prefix_without_namespace", "p:name", "text ", "w   ", "p d     ",
                XD_CODESET_UTF8, XD_STATUS_NOT_XML},
        Refusal{"control_in_text", "name  ", "te\x01t ", "w   ", "p d     ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"zero_inside_text", "name  ", std::string("t\0xt ", 5), "w   ", "p d     ",
                XD_CODESET_UTF8, XD_STATUS_NOT_XML},
        Refusal{"control_in_attribute", "name  ", "text ", "w\x1b  ", "p d     ",
                XD_CODESET_UTF8, XD_STATUS_NOT_XML},
        Refusal{"not_utf8", "name  ", "t\xFF  ", "w   ", "p d     ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"not_utf8_copied", "name  ", "t\xFF  ", "w   ", "p d     ", XD_CODESET_NONE,
                XD_STATUS_NOT_XML},
        Refusal{"pi_data_ends_markup", "name  ", "text ", "w   ", "p a?>b  ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"pi_target_not_a_name", "name  ", "text ", "w   ", "1p d    ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"pi_target_xml", "name  ", "text ", "w   ", "XmL a   ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"pi_leading_space", "name  ", "text ", "w   ", " p d    ", XD_CODESET_UTF8,
                XD_STATUS_NOT_XML},
        Refusal{"pi_blank_makes_nothing", "name  ", "text ", "w   ", "        ",
                XD_CODESET_UTF8, 0},
        Refusal{"tab_cr_lf_allowed", "name  ", "a\tb\r\n", "w\t  ", "p a\tb   ",
                XD_CODESET_UTF8, 0}),
    [](const testing::TestParamInfo<Refusal> &i) { return std::string(i.param.name); });

// A prefix needs a declared namespace, and xml is the one prefix bound without a declaration.
// Names that would declare namespaces themselves are refused, as is a prefix together with a
// namespace from the holder.
TEST_F(Build, RefusedAttributeNames) {
    const struct {
        const char *name;
        std::string attr_name;
        std::string ns;
        int32_t error;
    } cases[] = {
        {"plain", "size", "", 0},
        {"xml_prefix", "xml:lang", "", 0},
        {"in_namespace", "size", "urn:x", 0},
        {"xmlns", "xmlns", "", XD_STATUS_NOT_XML},
        {"xmlns_prefix", "xmlns:a", "", XD_STATUS_NOT_XML},
        {"unbound_prefix", "p:size", "", XD_STATUS_NOT_XML},
        {"prefix_and_namespace", "p:size", "urn:x", XD_STATUS_NOT_XML},
        {"two_colons", "a:b:c", "", XD_STATUS_NOT_XML},
        {"namespace_control", "size", "urn:\x02", XD_STATUS_NOT_XML},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Block b({group(1, "rec"),
                 {.depth = 2, .item_flags = XD_ITEM_ATTRIBUTE | XD_ITEM_NO_NAME | XD_ITEM_NO_NS,
                  .name_len = 10, .ns_len = 10},
                 alnum(3, "", 10, XD_ITEM_NAME_HOLDER), alnum(3, "", 10, XD_ITEM_NS_HOLDER),
                 alnum(3, "", 1)});
        b.link();
        // Pads the name to the holder's 10 bytes. Names and namespaces in the table must not be
        // longer, because the unsigned subtraction would wrap round to a huge count.
        put(b, b.item(2), c.attr_name + std::string(10 - c.attr_name.size(), ' '));
        put(b, b.item(3), c.ns + std::string(10 - c.ns.size(), ' '));
        put(b, b.item(4), "v");
        int32_t error = -99;
        build(b, b.item(0), 0, &error);
        EXPECT_EQ(error, c.error);
        qZt_xe_xml_dom_free_node(doc, 1);
        ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    }
}

// A table item with a negative size is refused whatever the size of one
// occurrence: with a size of 0 or less the occurrences never leave the
// record, so nothing else would end the build.
TEST_F(Build, NegativeOccursIsRefused) {
    const struct {
        const char *name;
        uint32_t flags; // of the table item
        bool group;     // a group table (its child holds the text)
    } kinds[] = {
        {"element", 0, false},
        {"group", 0, true},
        {"attribute", XD_ITEM_ATTRIBUTE, false},
        {"all_occurrences", XD_ITEM_ALL_OCCURRENCES, false},
    };
    for (const auto &k : kinds) {
        for (int32_t size : {1, 0, -1}) {
            // INT32_MIN is included because its negation does not fit into 32 bits, so a check
            // that first turned the sign would not catch it.
            for (int32_t occurs : {-1, -3, INT32_MIN}) {
                SCOPED_TRACE(std::string(k.name) + " size " + std::to_string(size) +
                             " occurs " + std::to_string(occurs));
                Block b({group(1, "rec"), alnum(2, "before", 1),
                         k.group ? group(2, "t", 2, k.flags) : alnum(2, "t", 1, k.flags),
                         alnum(k.group ? 3 : 2, k.group ? "v" : "after", 1)});
                b.link();
                put(b, b.find("before"), "b");
                xd_item *t = b.find("t");
                // The values are set after link(), so that offsets and counters are laid out from
                // a valid description and only the build meets the bad ones.
                t->size = size;
                t->occurs = occurs;
                // Both ways to a number of occurrences are tried: no count set, where the table
                // size decides, and a count of 2, which must not hide the negative size.
                for (int32_t count : {-1, 2}) {
                    set_count(b, t, count);
                    int32_t error = -99;
                    build(b, b.item(0), 0, &error);
                    EXPECT_EQ(error, XD_STATUS_NOT_XML) << "count " << count;
                    qZt_xe_xml_dom_free_node(doc, 1);
                    ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
                }
            }
        }
    }
}

TEST_F(Build, AppendNodeLinksAtTheEndOfItsList) {
    xd_node *e = nullptr, *t = nullptr, *a = nullptr, *a2 = nullptr, *pi = nullptr;
    ASSERT_EQ(qZt_xe_xml_dom_element_node(doc, &e, "e", nullptr), 0);
    ASSERT_EQ(qZt_xe_xml_dom_text_node(doc, &t, "t", 1, 0), 0);
    ASSERT_EQ(qZt_xe_xml_dom_attr_node(doc, &a, "a", nullptr, "1"), 0);
    ASSERT_EQ(qZt_xe_xml_dom_attr_node(doc, &a2, "b", nullptr, "2"), 0);
    // Both instruction targets are heap blocks that the test hands over and does not free itself,
    // unlike the literal names given to the element and the attributes.
    char *target = static_cast<char *>(std::malloc(2));
    std::memcpy(target, "p", 2);
    ASSERT_EQ(qZt_xe_xml_dom_pi_node(doc, &pi, target, nullptr), 0);
    char *top = static_cast<char *>(std::malloc(2));
    std::memcpy(top, "q", 2);
    xd_node *top_pi = nullptr;
    ASSERT_EQ(qZt_xe_xml_dom_pi_node(doc, &top_pi, top, nullptr), 0);
    // Under the document node only elements and instructions are linked.
    xd_append_child(doc, t);
    EXPECT_EQ(doc->first_child, nullptr);
    // The refused text node must stay free of links, as it is appended to the element further
    // down.
    EXPECT_EQ(t->parent, nullptr);
    xd_append_child(doc, top_pi);
    EXPECT_EQ(doc->first_child, top_pi);
    xd_append_child(doc, e);
    // Attributes and children are appended in turn to show that each kind goes to the end of its
    // own list: the result has a before b, and the text before the instruction.
    xd_append_child(e, a);
    xd_append_child(e, t);
    xd_append_child(e, a2);
    xd_append_child(e, pi);
    expect_sound(doc, doc);
    EXPECT_EQ(tree_text(doc), "<?q?><e a=\"1\" b=\"2\">t<?p?></e>");
}

} // namespace
