// The root mapping of a document into a record description: selection,
// nested occurrences, attributes, text, processing instructions, holders
// and the stores of every item kind.
#include "support/mapping.h"

#include <string>
#include <vector>

using mapping_test::area;
using mapping_test::bytes;
using mapping_test::Codeset;
using mapping_test::Doc;
using mapping_test::fill;
using mapping_test::Handle;
using mapping_test::map_root;
using mapping_test::program;
using mapping_test::utf16;
using xd_test::Block;
using xd_test::ItemDesc;

namespace {

constexpr uint32_t kAttr = XD_ITEM_ATTRIBUTE;
constexpr uint32_t kAnyName = XD_ITEM_NO_NAME | XD_ITEM_NO_NS;

// Maps the document into the block; the document must parse.
xd_map_context map(Block &b, const std::string &text, int32_t dm) {
    Doc d(text);
    EXPECT_EQ(0, d.result) << text;
    return map_root(b, d.root(), dm);
}

std::vector<int32_t> counters(const Block &b, size_t r = 0) {
    return std::vector<int32_t>(b.counters(r), b.counters(r) + b.counter_count(r));
}

TEST(RootMapping, FirstMatchingDescriptionIsSelected) {
    Block b({{.depth = 1, .level = 1, .name = "other"},
             {.depth = 2, .name = "x", .size = 3},
             {.depth = 1, .level = 1, .name = "doc"},
             {.depth = 2, .name = "x", .size = 3},
             {.depth = 1, .level = 1, .name = "doc"},
             {.depth = 2, .name = "x", .size = 3}});
    b.link();
    Handle h;
    xd_map_context ctx = map(b, "<doc><x>abc</x></doc>", h.h);
    EXPECT_EQ(b.record(1), ctx.selected);
    EXPECT_EQ(2, ctx.selected_no);
    EXPECT_EQ("abc", area(b, 1));
    EXPECT_EQ("   ", area(b, 0));
    EXPECT_EQ("   ", area(b, 2));
    // Every description's counters start again at 0, not only the selected.
    EXPECT_EQ((std::vector<int32_t>{0, 0}), counters(b, 0));
    EXPECT_EQ((std::vector<int32_t>{1, 1}), counters(b, 1));
    EXPECT_EQ((std::vector<int32_t>{0, 0}), counters(b, 2));
}

TEST(RootMapping, NoMatchStoresNothing) {
    Block b({{.depth = 1, .level = 1, .name = "doc"}, {.depth = 2, .name = "x", .size = 3}});
    b.link();
    Handle h;
    xd_map_context ctx = map(b, "<top><x>abc</x></top>", h.h);
    EXPECT_EQ(nullptr, ctx.selected);
    EXPECT_EQ(0, ctx.selected_no);
    EXPECT_EQ("   ", area(b));
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), counters(b));
    // Not an element: nothing either.
    Doc d("<doc><x>abc</x></doc>");
    xd_map_context c2{b.records(), b.record_count(), h.h, nullptr, 0};
    xd_map_element(&c2, d.doc, nullptr);
    xd_map_element(&c2, nullptr, nullptr);
    EXPECT_EQ(nullptr, c2.selected);
}

TEST(NestedMapping, TableTakesAsManyOccurrencesAsItHas) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = 3},
             {.depth = 3, .name = "v", .size = 2}});
    b.link();
    Handle h;
    map(b, "<rec><row><v>a1</v></row>x<row><v>b2</v></row><other/><row><v>c3</v></row>"
           "<row><v>d4</v></row></rec>",
        h.h);
    EXPECT_EQ("a1b2c3", area(b));
    EXPECT_EQ(3, b.counters()[1]);
}

TEST(NestedMapping, FewerChildrenThanOccurrences) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = 3},
             {.depth = 3, .name = "v", .size = 2}});
    b.link();
    fill(b, '*');
    Handle h;
    map(b, "<rec><row><v>a1</v></row><row><v>b2</v></row></rec>", h.h);
    EXPECT_EQ("a1b2**", area(b));
    EXPECT_EQ(2, b.counters()[1]);
}

TEST(NestedMapping, TwoLevelsOfTables) {
    // rec > g (2) > r (3) > v: slots rec 0, g 1, r 2 + 4k, v 3 + 4k + j.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "g", .occurs = 2},
             {.depth = 3, .name = "r", .occurs = 3},
             {.depth = 4, .name = "v", .size = 1}});
    b.link();
    fill(b, '*');
    Handle h;
    map(b, "<rec><g><r><v>a</v></r><r><v>b</v></r></g>"
           "<g><r><v>c</v></r><r><v>d</v></r><r><v>e</v></r><r><v>f</v></r></g></rec>",
        h.h);
    EXPECT_EQ("ab*cde", area(b));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 2, 1, 1, 0, 3, 1, 1, 1}), counters(b));
}

TEST(NestedMapping, ElementsAtTheWrongLevelAreNotMapped) {
    Block b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "v", .size = 2}});
    b.link();
    Handle h;
    map(b, "<rec><w><v>no</v></w><v>ok</v></rec>", h.h);
    EXPECT_EQ("ok", area(b));
}

TEST(NestedMapping, SingleOccurrenceThroughTheEntry) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = 3},
             {.depth = 3, .name = "v", .size = 2}});
    b.link();
    qZt_xe_xml_rec_count_reset_zeroes(b.record(0));
    Handle h;
    Doc d("<rec><row><v>a1</v></row><row><v>b2</v></row></rec>");
    xd_map_context ctx{b.records(), 1, h.h, b.record(0), 1};
    b.item(1)->cur_occurrence = 2;
    xd_map_element(&ctx, d.root(), b.item(1));
    // The second matching child, stored at the row counter's next occurrence.
    EXPECT_EQ("b2    ", area(b));
    EXPECT_EQ(1, b.counters()[1]);
}

TEST(NestedMapping, HundredThousandOccurrences) {
    constexpr int kRows = 100000;
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = kRows},
             {.depth = 3, .name = "n", .size = 6}});
    b.link();
    std::string text = "<rec>";
    for (int i = 0; i < kRows; ++i)
        text += "<row><n>" + std::to_string(i) + "</n></row>";
    text += "<row><n>extra</n></row></rec>";
    Handle h;
    map(b, text, h.h);
    EXPECT_EQ(kRows, b.counters()[1]);
    EXPECT_EQ("0     ", bytes(b, 0, 6));
    EXPECT_EQ("54321 ", bytes(b, 54321 * 6, 6));
    EXPECT_EQ("99999 ", bytes(b, 99999 * 6, 6));
}

TEST(Attributes, NamedAttributesInATable) {
    // rec > row (3) > @id, @k, v
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "row", .occurs = 3},
             {.depth = 3, .name = "id", .size = 2, .item_flags = kAttr},
             {.depth = 3, .name = "k", .size = 1, .item_flags = kAttr},
             {.depth = 3, .name = "v", .size = 1}});
    b.link();
    fill(b, '*');
    Handle h;
    map(b, "<rec><row k='x' id='01'><v>a</v></row><row id='02'><v>b</v></row></rec>", h.h);
    EXPECT_EQ("01xa02*b****", area(b));
    // row 1 (slot 1), then per row: id, k, v.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 1, 1, 1, 1, 0, 1, 0, 0, 0}), counters(b));
}

TEST(Attributes, AnyNameRunAlone) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "e"},
             {.depth = 3, .size = 2, .occurs = 3, .item_flags = kAttr | kAnyName}});
    b.link();
    Handle h;
    map(b, "<rec><e a='1' b='2' c='3' d='4'/></rec>", h.h);
    EXPECT_EQ("1 2 3 ", area(b));
    EXPECT_EQ(3, b.counters()[2]);
}

// An item without a namespace matches its name in every namespace, so one
// element can offer it more attributes than it has occurrences: the first
// fills it, the others are ignored, and its counter stays within them.
TEST(Attributes, NamedItemTakesNoMoreThanItsOccurrences) {
    const struct {
        const char *label;
        int32_t rows; // occurs of e
        const char *doc;
        const char *expected; // per e: id (2 bytes), n (1 byte)
        std::vector<int32_t> counters;
    } cases[] = {
        {"one per namespace", 0,
         "<rec xmlns:z='urn:z' xmlns:y='urn:y'><e y:id='Y' id='I' z:id='Z' n='5'/></rec>", "Y 5",
         {1, 1, 1, 1}},
        {"one", 0, "<rec><e id='I' n='5'/></rec>", "I 5", {1, 1, 1, 1}},
        {"in a table", 2, "<rec xmlns:z='urn:z'><e id='I' z:id='Z'/><e z:id='W' id='J'/></rec>",
         "I *W *", {1, 2, 1, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Block b({{.depth = 1, .level = 1, .name = "rec"},
                 {.depth = 2, .name = "e", .occurs = c.rows},
                 {.depth = 3, .name = "id", .size = 2, .item_flags = kAttr},
                 {.depth = 3, .name = "n", .size = 1, .item_flags = kAttr}});
        b.link();
        fill(b, '*');
        Handle h;
        map(b, c.doc, h.h);
        EXPECT_EQ(c.expected, area(b));
        EXPECT_EQ(c.counters, counters(b));
    }
}

struct RunCase {
    const char *label;
    bool named_first;
    const char *doc;
    const char *expected; // id (2 bytes), then the any-name run (2 x 2 bytes)
};

TEST(Attributes, AnyNameRunTakesWhatTheNamedItemsLeft) {
    const RunCase cases[] = {
        {"named first", true, "<rec><e x='X' id='I' y='Y'/></rec>", "I X Y "},
        {"any-name first", false, "<rec><e x='X' id='I' y='Y'/></rec>", "I X Y "},
        {"more than the run holds", true, "<rec><e a='A' id='I' b='B' c='C'/></rec>", "I A B "},
        {"only the named one", true, "<rec><e id='I'/></rec>", "I ****"},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.label);
        ItemDesc top{.depth = 1, .level = 1, .name = "rec"};
        ItemDesc e{.depth = 2, .name = "e"};
        ItemDesc id{.depth = 3, .name = "id", .offset = 0, .size = 2, .item_flags = kAttr};
        ItemDesc any{.depth = 3, .offset = 2, .size = 2, .occurs = 2,
                     .item_flags = kAttr | kAnyName};
        Block b(c.named_first ? std::vector<ItemDesc>{top, e, id, any}
                              : std::vector<ItemDesc>{top, e, any, id});
        b.link();
        fill(b, '*');
        Handle h;
        map(b, c.doc, h.h);
        EXPECT_EQ(c.expected, area(b));
    }
}

TEST(Attributes, AnyNameItemsWithHoldersAndNamespaces) {
    // rec > e > @* in urn:a (2), each with a name holder (4 of a name field
    // of 10), a namespace holder and a value; then @* in any namespace.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "e"},
             {.depth = 3, .ns = "urn:a", .occurs = 2, .item_flags = kAttr | XD_ITEM_NO_NAME,
              .name_len = 10},
             {.depth = 4, .size = 4, .item_flags = XD_ITEM_NAME_HOLDER},
             {.depth = 4, .size = 6, .item_flags = XD_ITEM_NS_HOLDER},
             {.depth = 4, .size = 2},
             {.depth = 3, .size = 3, .item_flags = kAttr | kAnyName}});
    b.link();
    fill(b, '*');
    Handle h;
    map(b, "<rec xmlns:a='urn:a' xmlns:b='urn:b'>"
           "<e a:first='1' b:plain='2' a:second='3'/></rec>",
        h.h);
    // first lands in occurrence 1 of the urn:a item; its namespace holder
    // takes the 5 bytes of the item's namespace field. plain, the second
    // attribute no named item took, matches only the any-namespace item,
    // whose one slot is the second counted for plain: nothing takes it.
    // second, the third, is counted past the two urn:a slots into the
    // any-namespace item.
    EXPECT_EQ("firsurn:a*1 ************3  ", area(b));
}

TEST(Text, ElementaryItemGathersTheTextChildren) {
    Block b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "e", .size = 8}});
    b.link();
    Handle h;
    map(b, "<rec><e>ab<x>no</x>\t \n<y/>cd<?p d?>ef</e></rec>", h.h);
    // The text up to the first processing instruction; blank texts add
    // nothing; the text of child elements is not content of e.
    EXPECT_EQ("abcd    ", area(b));
}

struct SplitCase {
    const char *label;
    const char *content;
    const char *expected; // three text items of 4 bytes
};

TEST(Text, ContentSplitOverTextItems) {
    const SplitCase cases[] = {
        {"seven bytes", "abcdefg", "abcdefg *****"},
        {"exactly eight bytes", "abcdefgh", "abcdefgh    *"},
        {"empty content", "", "    *********"},
        {"twelve bytes", "abcdefghijkl", "abcdefghijkl*"},
        {"a character that does not fit", "abc\xc3\xa9" "fgh", "abc \xc3\xa9" "fgh   *"},
        {"two-byte characters", "\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9  *****"},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.label);
        Block b({{.depth = 1, .level = 1, .name = "rec"},
                 {.depth = 2, .name = "e"},
                 {.depth = 3, .size = 4},
                 {.depth = 3, .size = 4},
                 {.depth = 3, .size = 4},
                 {.depth = 2, .name = "z", .size = 1}});
        b.link();
        fill(b, '*');
        Handle h;
        map(b, std::string("<rec><e>") + c.content + "</e></rec>", h.h);
        EXPECT_EQ(c.expected, area(b));
    }
}

// A number's text is as long as the number needs (sign, point, white space
// around it), not the item's size in bytes: the last item of a run that is a
// number, and the last value item of an attribute, take the rest of the
// text whole.
struct NumberPieceCase {
    const char *label;
    ItemDesc item;       // the number item below the element or attribute
    bool attribute;      // below an attribute "p" of rec, else text of element "e"
    const char *content; // the element's content or the attribute's value
    std::string expected;
};

TEST(Text, NumberItemTakesTheRestOfTheText) {
    const ItemDesc zoned72{.depth = 3, .size = 7, .item_flags = XD_ITEM_SIGNED, .digits = 7,
                           .scale = 2, .category = 1, .usage = 1};
    const NumberPieceCase cases[] = {
        {"signed with a point, longer than the item", zoned72, false, "-12345.67", "123456w"},
        {"white space around it", zoned72, false, "\n    -12.50\n  ", "000125p"},
        {"packed decimal of more digits than bytes",
         {.depth = 3, .size = 4, .item_flags = XD_ITEM_SIGNED, .digits = 7, .category = 1,
          .usage = 6},
         false, "1234567", "\x12\x34\x56\x7c"},
        {"binary of more digits than bytes",
         {.depth = 3, .size = 2, .digits = 4, .category = 1, .usage = 4}, false, "1234",
         "\x04\xd2"},
        {"edited with a trailing sign after white space",
         {.depth = 3, .picture = "ZZ9.99-", .size = 7, .digits = 5, .scale = 2, .category = 4,
          .usage = 1},
         false, "  12.50-", " 12.50-"},
        {"attribute value", {.depth = 3, .size = 4, .item_flags = XD_ITEM_SIGNED, .digits = 4,
                             .scale = 1, .category = 1, .usage = 1},
         true, "-12.5", "012u"},
    };
    for (const NumberPieceCase &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<ItemDesc> items{{.depth = 1, .level = 1, .name = "rec"}};
        if (c.attribute) {
            items.push_back({.depth = 2, .name = "p", .item_flags = kAttr});
        } else {
            items.push_back({.depth = 2, .name = "e"});
            items.push_back({.depth = 3, .name = "cur", .size = 3, .item_flags = kAttr,
                             .category = 2, .usage = 1});
        }
        items.push_back(c.item);
        Block b(items);
        b.link();
        fill(b, '*');
        Handle h;
        if (c.attribute)
            map(b, std::string("<rec p=\"") + c.content + "\"/>", h.h);
        else
            map(b, std::string("<rec><e cur=\"USD\">") + c.content + "</e></rec>", h.h);
        std::string number = area(b).substr(c.attribute ? 0 : 3);
        EXPECT_EQ(testing::PrintToString(c.expected), testing::PrintToString(number));
    }
}

TEST(Text, PiecesInASingleByteCodeSet) {
    Codeset cs(XD_CODESET_IBM037);
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "e"},
             {.depth = 3, .size = 4},
             {.depth = 3, .size = 4}});
    b.link();
    Handle h;
    // Four characters take four bytes in the program's code set.
    map(b, "<rec><e>abc\xc3\xa9" "fgh</e></rec>", h.h);
    EXPECT_EQ(program("abc\xc3\xa9" "fgh "), area(b));
}

TEST(Text, PiecesInNationalItems) {
    // Two national items of 2 UTF-16 units and one of 3.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "e"},
             {.depth = 3, .size = 4, .category = 6, .usage = 2},
             {.depth = 3, .size = 4, .category = 6, .usage = 2},
             {.depth = 3, .size = 6, .category = 6, .usage = 2}});
    b.link();
    Handle h;
    // U+1F600 takes two units: it does not fit behind the a.
    map(b, "<rec><e>a\xf0\x9f\x98\x80" "bcd</e></rec>", h.h);
    EXPECT_EQ(utf16("a ") + std::string("\x3d\xd8\x00\xde", 4) + utf16("bcd"), area(b));
}

TEST(Text, NationalItemUnderAnEbcdicCodeSet) {
    Codeset cs(XD_CODESET_IBM037);
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "n", .size = 6, .usage = 3},
             {.depth = 2, .name = "x", .size = 2, .category = 2, .usage = 1}});
    b.link();
    Handle h;
    map(b, "<rec><n>\xc3\xa9t\xc3\xa9</n><x>ab</x></rec>", h.h);
    EXPECT_EQ(std::string("\xe9\x00t\x00\xe9\x00", 6) + program("ab"), area(b));
}

TEST(Text, ProcessingInstructionItemsBetweenTextItems) {
    struct Case {
        const char *label;
        const char *content;
        const char *expected;
    };
    const Case cases[] = {
        {"text, instruction, text", "hello<?tgt some data?>world", "hellotgt some datworld"},
        {"instruction without data", "hello<?tgt?>world", "hellotgt         world"},
        {"no instruction", "hello", "hello************     "},
        {"text after the instruction only", "<?tgt x?>world", "     tgt x       world"},
        {"two instructions, one item", "a<?p 1?><?q 2?>b", "a    p 1         b    "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Block b({{.depth = 1, .level = 1, .name = "rec"},
                 {.depth = 2, .name = "e"},
                 {.depth = 3, .size = 5},
                 {.depth = 3, .size = 12, .item_flags = XD_ITEM_PI},
                 {.depth = 3, .size = 5}});
        b.link();
        fill(b, '*');
        Handle h;
        map(b, std::string("<rec><e>") + c.content + "</e></rec>", h.h);
        EXPECT_EQ(c.expected, area(b));
    }
}

TEST(Holders, ElementNameAndNamespace) {
    // rec > e (any name, name field 12, namespace field 8) > name holder of
    // 4 bytes at the very end of the record, namespace holder of 10.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .item_flags = kAnyName, .name_len = 12, .ns_len = 8},
             {.depth = 3, .offset = 10, .size = 4, .item_flags = XD_ITEM_NAME_HOLDER},
             {.depth = 3, .offset = 0, .size = 10, .item_flags = XD_ITEM_NS_HOLDER}});
    b.link();
    fill(b, '*');
    Handle h;
    map(b, "<rec><longername xmlns='urn:abcdefghij'/></rec>", h.h);
    // Neither holder gets more than its size or the parent's field.
    EXPECT_EQ("urn:abcd**long", area(b));
}

TEST(Holders, DirectStoresNeverPassTheHolder) {
    // Name field 8 over a holder of 3, namespace field 3 over a holder of 5,
    // then namespace field 20 over a holder of 4 at the end of the record.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .item_flags = kAnyName, .name_len = 8, .ns_len = 3},
             {.depth = 3, .size = 3, .item_flags = XD_ITEM_NAME_HOLDER},
             {.depth = 3, .size = 5, .item_flags = XD_ITEM_NS_HOLDER},
             {.depth = 2, .item_flags = kAnyName, .name_len = 3, .ns_len = 20},
             {.depth = 3, .size = 4, .item_flags = XD_ITEM_NS_HOLDER}});
    b.link();
    fill(b, '*');
    qZt_xe_xml_rec_count_reset_zeroes(b.record(0));
    xd_store_name(b.record(0), b.item(2), "abcdefgh", 8);
    xd_store_ns(b.record(0), b.item(3), "urn:zzzz", 8);
    xd_store_ns(b.record(0), b.item(5), "urn:abcdefgh", 12);
    EXPECT_EQ("abcurn**urn:", area(b));
    xd_store_name(b.record(0), b.item(2), "x", 1);
    xd_store_ns(b.record(0), b.item(3), nullptr, 0);
    xd_store_ns(b.record(0), b.item(5), "", 0);
    EXPECT_EQ("x     **    ", area(b));
    // A holder without a parent item has no field.
    xd_store_name(b.record(0), b.item(0), "abc", 3);
    EXPECT_EQ("x     **    ", area(b));
}

struct ValueCase {
    const char *label;
    ItemDesc item;
    const char *text;
    std::string expected;
    bool decimal_comma;
};

TEST(StoreValue, ItemKinds) {
    const ValueCase cases[] = {
        {"alphanumeric", {.depth = 2, .name = "v", .size = 4, .category = 2, .usage = 1}, "ab",
         "ab  ", false},
        {"alphanumeric cut", {.depth = 2, .name = "v", .size = 4, .category = 2, .usage = 1},
         "abcdef", "abcd", false},
        {"zoned", {.depth = 2, .name = "v", .size = 4, .digits = 4, .category = 1, .usage = 1},
         " 12 ", "0012", false},
        {"packed signed",
         {.depth = 2, .name = "v", .size = 3, .item_flags = XD_ITEM_SIGNED, .digits = 5,
          .scale = 2, .category = 1, .usage = 6},
         "-123.45", std::string("\x12\x34\x5d", 3), false},
        {"binary signed",
         {.depth = 2, .name = "v", .size = 4, .item_flags = XD_ITEM_SIGNED, .digits = 9,
          .category = 1, .usage = 4},
         "-2", std::string("\xff\xff\xff\xfe", 4), false},
        {"numeric edited",
         {.depth = 2, .name = "v", .picture = "ZZ9.99", .size = 6, .digits = 5, .scale = 2,
          .category = 4, .usage = 1},
         "3.5", "  3.50", false},
        {"decimal comma",
         {.depth = 2, .name = "v", .size = 4, .digits = 4, .scale = 2, .category = 1,
          .usage = 1},
         "12,34", "1234", true},
        {"edited with decimal comma",
         {.depth = 2, .name = "v", .picture = "ZZ9,99", .size = 6, .digits = 5, .scale = 2,
          .category = 4, .usage = 1},
         "3,5", "  3,50", true},
        {"national", {.depth = 2, .name = "v", .size = 6, .category = 6, .usage = 2}, "\xc3\xa9",
         std::string("\xe9\x00 \x00 \x00", 6), false},
        {"not a number", {.depth = 2, .name = "v", .size = 4, .digits = 4, .category = 1,
                          .usage = 1},
         "abc", "****", false},
        {"empty number", {.depth = 2, .name = "v", .size = 4, .digits = 4, .category = 1,
                          .usage = 1},
         "", "****", false},
        {"alphanumeric cut on a character",
         {.depth = 2, .name = "v", .size = 4, .category = 2, .usage = 1}, "abc\xc3\xa9", "abc ",
         false},
        {"alphanumeric edited keeps characters whole",
         {.depth = 2, .name = "v", .picture = "AA00AA", .size = 6, .category = 5, .usage = 1},
         "a\xc3\xa9", "a 00  ", false},
        {"alphanumeric edited already edited",
         {.depth = 2, .name = "v", .picture = "AA00AA", .size = 6, .category = 5, .usage = 1},
         "a 00\xc3\xa9", "a 00\xc3\xa9", false},
        {"boolean cut on a character", {.depth = 2, .name = "v", .size = 2, .category = 8},
         "1\xc3\xa9", "10", false},
        {"boolean empty", {.depth = 2, .name = "v", .size = 2, .category = 8}, "", "**", false},
        {"comp-5 past its picture",
         {.depth = 2, .name = "v", .size = 4, .item_flags = XD_ITEM_SIGNED, .digits = 9,
          .category = 1, .usage = 7},
         "1768515945", "iiii", false},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.label);
        Block b({{.depth = 1, .level = 1, .name = "rec"}, c.item});
        b.link();
        fill(b, '*');
        Handle h(c.decimal_comma);
        map(b, std::string("<rec><v>") + c.text + "</v></rec>", h.h);
        EXPECT_EQ(c.expected, area(b));
    }
}

TEST(StoreValue, CopiedWithoutConversion) {
    Codeset cs(XD_CODESET_NONE);
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "u", .size = 5, .digits = 5, .category = 1, .usage = 1},
             {.depth = 2, .name = "a", .size = 4, .category = 2, .usage = 1},
             {.depth = 2, .name = "s", .size = 3, .item_flags = XD_ITEM_SIGNED, .digits = 3,
              .sign = 3, .category = 1, .usage = 1},
             {.depth = 2, .name = "c", .size = 2, .category = 2, .usage = 1},
             {.depth = 2, .name = "w", .size = 2, .category = 2, .usage = 1}});
    b.link();
    fill(b, '*');
    Handle h;
    map(b, "<rec><u> 1 2</u><a>ab</a><s>-1</s><c>toolong</c><w>a\xc3\xa9</w></rec>", h.h);
    // Only an unsigned integer display item is filled with zeros; a text is
    // cut before the character that does not fit whole.
    EXPECT_EQ("00012ab  -1 toa ", area(b));
}

TEST(StoreValue, NoAddressNoStore) {
    Block b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "v", .size = 2}});
    b.link();
    fill(b, '*');
    Handle h;
    // Addressed by counters: 0 for an item not yet filled, 1 once filled,
    // when a second store finds no place.
    qZt_xe_xml_rec_count_reset_zeroes(b.record(0));
    xd_store_value(b.record(0), "ab", 2, b.item(1), h.h);
    EXPECT_EQ("ab", area(b));
    qZt_xe_xml_itm_count_add(b.record(0), b.item(1), 1);
    xd_store_value(b.record(0), "cd", 2, b.item(1), h.h);
    EXPECT_EQ("ab", area(b));
    xd_store_value(nullptr, "cd", 2, b.item(1), h.h);
    xd_store_value(b.record(0), "cd", 2, nullptr, h.h);
}

} // namespace
