// The name rule, the path rule and the record-level search.
#include "support/mapping.h"

#include <vector>

using mapping_test::attribute;
using mapping_test::child;
using mapping_test::Doc;
using mapping_test::Tree;
using xd_test::Block;

namespace {

constexpr uint32_t kAnyName = XD_ITEM_NO_NAME | XD_ITEM_NO_NS;

struct NameCase {
    const char *label;
    const char *item_name;
    const char *item_ns;
    uint32_t flags;
    const char *node_name;
    const char *node_ns;
    int32_t expected;
};

TEST(NameRule, Table) {
    const NameCase cases[] = {
        {"ns exact", "a", "urn:x", 0, "a", "urn:x", 1},
        {"ns prefix of a longer uri", "a", "urn:x", 0, "a", "urn:xy", 1},
        {"ns shorter uri", "a", "urn:xy", 0, "a", "urn:x", 0},
        {"ns missing on node", "a", "urn:x", 0, "a", nullptr, 0},
        {"ns differs", "a", "urn:x", 0, "a", "urn:y", 0},
        {"name differs", "a", "urn:x", 0, "b", "urn:x", 0},
        {"node name longer", "a", "", 0, "ab", nullptr, 0},
        {"node name shorter", "abc", "", 0, "ab", nullptr, 0},
        {"no ns text: any ns", "a", "", 0, "a", "urn:z", 1},
        {"no ns text: none", "a", "", 0, "a", nullptr, 1},
        {"NO_NS ignores the ns", "a", "urn:x", XD_ITEM_NO_NS, "a", "urn:q", 1},
        {"NO_NAME compares the ns", "", "urn:x", XD_ITEM_NO_NAME, "zz", "urn:x", 1},
        {"NO_NAME wrong ns", "", "urn:x", XD_ITEM_NO_NAME, "zz", "urn:q", 0},
        {"NO_NAME and NO_NS", "", "", kAnyName, "anything", "urn:q", 1},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.label);
        Block b({{.depth = 1, .level = 1, .name = "r"},
                 {.depth = 2, .name = c.item_name, .ns = c.item_ns, .size = 1,
                  .item_flags = c.flags}});
        b.link();
        Tree t;
        xd_node *n = t.element(t.doc, c.node_name, c.node_ns);
        EXPECT_EQ(c.expected, xd_match_item(n, b.item(1), b.record(0)));
    }
}

// A tree that keeps its texts in a declared single-byte encoding holds
// non-ASCII names and namespaces in it; an item's names are document text
// (UTF-8) and still match them.
TEST(NameRule, NamesOfATreeInADeclaredEncoding) {
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // A name of 20,000 letters (e acute), in Latin-1 and as UTF-8.
    const std::string long_latin1(20000, '\xE9');
    std::string long_utf8;
    for (size_t i = 0; i < long_latin1.size(); ++i)
        long_utf8 += "\xC3\xA9";
    const std::string long_utf8_short = long_utf8.substr(0, long_utf8.size() - 2);
    const struct {
        const char *label;
        std::string doc;
        const char *item_name;
        const char *item_ns;
        int32_t expected;
    } cases[] = {
        {"latin-1 name", latin1 + "<stra\xDF" "e/>", "stra\xC3\x9F" "e", "", 1},
        {"latin-1 name and namespace", latin1 + "<stra\xDF" "e xmlns='urn:gr\xFC\xDF'/>",
         "stra\xC3\x9F" "e", "urn:gr\xC3\xBC\xC3\x9F", 1},
        {"latin-1 namespace prefix", latin1 + "<a xmlns='urn:gr\xFC\xDF'/>", "a",
         "urn:gr\xC3\xBC", 1},
        {"latin-1 other name", latin1 + "<stra\xDF" "e/>", "stra\xC3\xA9" "e", "", 0},
        {"latin-1 cannot hold the item's letter", latin1 + "<stra\xDF" "e/>",
         "stra\xC5\xA0" "e", "", 0},
        {"latin-1 bytes as the item's name", latin1 + "<stra\xDF" "e/>", "stra\xDF" "e", "", 1},
        {"windows-1252 name",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><\x8A" "ar/>", "\xC5\xA0" "ar", "",
         1},
        {"latin-1 name longer than the item's", latin1 + "<stra\xDF" "ee/>",
         "stra\xC3\x9F" "e", "", 0},
        {"latin-1 name shorter than the item's", latin1 + "<stra\xDF/>", "stra\xC3\x9F" "e",
         "", 0},
        {"latin-1 namespace shorter than the item's", latin1 + "<a xmlns='urn:gr\xFC'/>", "a",
         "urn:gr\xC3\xBC\xC3\x9F", 0},
        {"latin-1 long name", latin1 + "<" + long_latin1 + "/>", long_utf8.c_str(), "", 1},
        {"latin-1 long name, the item's one letter short", latin1 + "<" + long_latin1 + "/>",
         long_utf8_short.c_str(), "", 0},
        {"latin-1 long name against a short one", latin1 + "<" + long_latin1 + "/>",
         "\xC3\xA9", "", 0},
        // Bytes that also read as UTF-8 are taken for a name the parser wrote
        // as UTF-8 ("\xC3\xB7" is Latin-1 for two letters).
        {"latin-1 name that reads as utf-8", latin1 + "<\xC3\xB7/>", "\xC3\x83\xC2\xB7", "", 0},
        {"utf-8 name", "<stra\xC3\x9F" "e/>", "stra\xC3\x9F" "e", "", 1},
        {"utf-8 tree is not converted", "<stra\xC3\x9F" "e/>", "stra\xDF" "e", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Doc d(c.doc);
        ASSERT_EQ(d.result, 0);
        Block b({{.depth = 1, .level = 1, .name = "r"},
                 {.depth = 2, .name = c.item_name, .ns = c.item_ns, .size = 1}});
        b.link();
        EXPECT_EQ(c.expected, xd_match_item(d.root(), b.item(1), b.record(0)));
    }
}

TEST(NameRule, MissingArguments) {
    Block b({{.depth = 1, .level = 1, .name = "r"}});
    b.link();
    Tree t;
    xd_node *n = t.element(t.doc, "r");
    EXPECT_EQ(1, xd_match_item(n, b.item(0), nullptr));
    EXPECT_EQ(0, xd_match_item(nullptr, b.item(0), nullptr));
    EXPECT_EQ(0, xd_match_item(n, nullptr, nullptr));
}

TEST(NameRule, NameReadAfterTheExtensionWord) {
    Block b({{.depth = 1, .level = 1, .name = "rec", .extension = true, .extension_word = 0x78787878u}});
    b.link();
    Tree t;
    EXPECT_EQ(1, xd_match_item(t.element(t.doc, "rec"), b.item(0), nullptr));
    EXPECT_EQ(0, xd_match_item(t.element(t.doc, "xxxx"), b.item(0), nullptr));
}

TEST(BlankText, Table) {
    EXPECT_EQ(1, xd_is_blank_text(nullptr));
    EXPECT_EQ(1, xd_is_blank_text(""));
    EXPECT_EQ(1, xd_is_blank_text(" \n\t "));
    EXPECT_EQ(0, xd_is_blank_text(" \r "));
    EXPECT_EQ(0, xd_is_blank_text("  x"));
}

// rec > x (element item), rec > x > @id
class PathRule : public testing::Test {
protected:
    PathRule()
        : b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "x", .size = 2},
             {.depth = 3, .name = "id", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE}}),
          d("<rec><w><x id='w'/></w><x id='d'/></rec>") {
        b.link();
    }
    Block b;
    Doc d;
};

TEST_F(PathRule, LevelsMustCorrespond) {
    xd_node *wrapped = child(child(d.root(), "w"), "x");
    xd_node *direct = child(d.root(), "x");
    ASSERT_NE(nullptr, wrapped);
    ASSERT_NE(nullptr, direct);
    EXPECT_EQ(0, xd_path_match(wrapped, b.item(1)));
    EXPECT_EQ(1, xd_path_match(direct, b.item(1)));
    EXPECT_EQ(1, xd_path_match(d.root(), b.item(0)));
    EXPECT_EQ(0, xd_path_match(d.root(), b.item(1)));   // item chain not used up
    EXPECT_EQ(0, xd_path_match(d.doc, b.item(0)));      // the document node itself
    EXPECT_EQ(1, xd_path_match(attribute(direct, "id"), b.item(2)));
    EXPECT_EQ(0, xd_path_match(attribute(wrapped, "id"), b.item(2)));
}

TEST_F(PathRule, DetachedNodeDoesNotCorrespond) {
    Tree t;
    xd_node *e = nullptr;
    qZt_xe_xml_dom_element_node(t.doc, &e, "rec", nullptr);
    EXPECT_EQ(0, xd_path_match(e, b.item(0)));
    qZt_xe_xml_dom_free_node(e, 0);
}

TEST_F(PathRule, SearchSkipsTheWrappedElement) {
    xd_node *r = qZt_xe_xml_dom_search(d.root(), b.item(1), b.record(0), 0);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("d", attribute(r, "id")->value);
    xd_node *a = qZt_xe_xml_dom_search(d.root(), b.item(2), b.record(0), 0);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("d", a->value);
}

// A count that a run does not reach sends the search on to the next run,
// of the same parent or of the next one; the steps of every run go over
// elements of any name, into the runs after it.
TEST(Search, CountOverManyRunsOfOneParent) {
    Block b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "a", .size = 1}});
    b.link();
    // Elements 0 to 8: a1 b a2 a3 b b a4 a5 b; runs begin at 0, 2 and 6.
    Doc d("<rec><a n='1'/><b/><a n='2'/><a n='3'/><b/><b/><a n='4'/>t<a n='5'/><b/></rec>");
    const struct {
        uint32_t count;
        const char *from_root;
        const char *from_a3; // a search that starts in the second run
        const char *climbing_from_a3;
    } cases[] = {
        {1, "1", "2", "2"},
        {2, "3", "3", "3"},
        {3, "2", "(none)", "2"},
        {4, "3", "(none)", "3"},
        {5, "4", "4", "4"},
        {6, "5", "5", "5"},
        {7, "4", "(none)", "4"},
        {8, "5", "(none)", "5"},
        {9, "(none)", "(none)", "(none)"},
        {10, "(none)", "(none)", "(none)"},
    };
    auto n_of = [](const xd_node *x) {
        return std::string(x == nullptr ? "(none)" : attribute(const_cast<xd_node *>(x), "n")->value);
    };
    xd_node *a3 = child(d.root(), "a", 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.from_root, n_of(qZt_xe_xml_dom_search(d.root(), b.item(1), b.record(0), c.count)));
        EXPECT_EQ(c.from_a3, n_of(qZt_xe_xml_dom_search(a3, b.item(1), b.record(0), c.count)));
        EXPECT_EQ(c.climbing_from_a3, n_of(xd_search_climbing(a3, b.item(1), b.record(0), c.count)));
    }
}

TEST(Search, CountOverTheRunsOfTwoParents) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "g"},
             {.depth = 3, .name = "x", .size = 1}});
    b.link();
    Doc d("<rec><g><x n='1'/><y/><x n='2'/></g>"
          "<g><x n='3'/><y/><x n='4'/><x n='5'/></g></rec>");
    const struct {
        uint32_t count;
        const char *expected;
    } cases[] = {{1, "1"}, {2, "5"}, {3, "2"}, {4, "5"}, {5, "(none)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        xd_node *r = qZt_xe_xml_dom_search(d.root(), b.item(2), b.record(0), c.count);
        EXPECT_STREQ(c.expected, r == nullptr ? "(none)" : attribute(r, "n")->value);
    }
}

// In a tree kept in Latin-1, x elements inside a wrapper with a long
// non-ASCII name are not in place (the path rule compares the wrapper with
// rec); the x after the wrapper is, as is an x inside a g of that name.
TEST(Search, PathThroughALongNameOfATreeInADeclaredEncoding) {
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    std::string wrapper(5000, '\xE9');
    std::string g_utf8;
    for (size_t i = 0; i < wrapper.size(); ++i)
        g_utf8 += "\xC3\xA9";
    std::string doc = latin1 + "<rec><" + wrapper + ">";
    for (int i = 0; i < 200; ++i)
        doc += "<x n='w'/>";
    doc += "</" + wrapper + "><x n='d'/></rec>";
    Doc d(doc);
    ASSERT_EQ(d.result, 0);
    {
        Block b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "x", .size = 1}});
        b.link();
        xd_node *r = qZt_xe_xml_dom_search(d.root(), b.item(1), b.record(0), 0);
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ("d", attribute(r, "n")->value);
    }
    {
        Block b({{.depth = 1, .level = 1, .name = "rec"},
                 {.depth = 2, .name = g_utf8},
                 {.depth = 3, .name = "x", .size = 1}});
        b.link();
        xd_node *r = qZt_xe_xml_dom_search(d.root(), b.item(2), b.record(0), 200);
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ("w", attribute(r, "n")->value);
        EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(d.root(), b.item(2), b.record(0), 201));
    }
}

// rec > x; five x with text between them, then an element y and one more x.
class Runs : public testing::Test {
protected:
    Runs()
        : b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "x", .size = 1}}),
          d("<rec><x n='1'/>t<x n='2'/>t<x n='3'/><?p?><x n='4'/>t<x n='5'/>"
            "<y/><x n='6'/></rec>") {
        b.link();
    }
    const char *n_of(const xd_node *x) {
        return x == nullptr ? "(none)" : attribute(const_cast<xd_node *>(x), "n")->value;
    }
    xd_node *x(int n) { return child(d.root(), "x", n); }
    xd_node *search(xd_node *start, uint32_t count) {
        return qZt_xe_xml_dom_search(start, b.item(1), b.record(0), count);
    }
    Block b;
    Doc d;
};

TEST_F(Runs, CountSelectsWithinTheRun) {
    struct Case {
        int start;
        uint32_t count;
        const char *expected;
    };
    const Case cases[] = {
        {1, 0, "1"}, {1, 1, "1"}, {1, 3, "3"}, {4, 3, "3"}, {4, 0, "4"}, {4, 1, "1"},
        {5, 5, "5"}, {1, 6, "(none)"},
        // Steps count elements of any name: past y the x after it is reached.
        {4, 7, "6"},
        // The x after y starts a run of its own.
        {6, 1, "6"}, {6, 0, "6"}, {6, 2, "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        EXPECT_STREQ(c.expected, n_of(search(x(c.start), c.count)));
    }
}

// The rule written out: from the first element of the run that holds p,
// count - 1 element steps; the element reached must correspond.
xd_node *reference_member(xd_node *p, const xd_item *item, const xd_record *rec, uint32_t count) {
    auto corr = [&](const xd_node *n) {
        return xd_match_item(n, item, rec) != 0 && xd_path_match(n, item) != 0;
    };
    xd_node *first = p;
    for (xd_node *x = p->prev; x != nullptr; x = x->prev) {
        if (x->kind != XD_ELEMENT)
            continue;
        if (!corr(x))
            break;
        first = x;
    }
    xd_node *x = first;
    for (uint32_t k = 1; k < count && x != nullptr; ++k) {
        x = x->next;
        while (x != nullptr && x->kind != XD_ELEMENT)
            x = x->next;
    }
    return x != nullptr && corr(x) ? x : nullptr;
}

// Positioning sequences in the orders programs use (forwards one at a
// time, backwards, jumps, starting from the node found last), with a
// delete between them: every answer equals the rule's. The search keeps
// what it learnt of a run between calls, so this is where a stale place
// would show.
TEST_F(Runs, SequencesOfPositioningsFollowTheRule) {
    struct Step {
        int start; // x(start); 0: the node the previous step found
        uint32_t count;
        bool delete_x2_first;
    };
    const Step steps[] = {
        {1, 1, false}, {0, 2, false}, {0, 3, false}, {0, 4, false}, {0, 5, false},
        {0, 6, false}, {0, 7, false}, {5, 5, false}, {0, 4, false}, {0, 2, false},
        {0, 1, false}, {4, 2, false}, {0, 5, false}, {6, 1, false}, {0, 2, false},
        {3, 3, false}, {0, 4, false}, {0, 1, false}, {0, 4, false}, {0, 5, false},
        // Found x 4 of the run x 1..5; x 2 goes; from x 4 again, count 3.
        {1, 4, false}, {0, 3, true},  {0, 4, false}, {0, 2, false},
    };
    xd_node *last = nullptr;
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        if (s.delete_x2_first)
            qZt_xe_xml_dom_delete(nullptr, x(2));
        xd_node *start = s.start > 0 ? x(s.start) : last;
        ASSERT_NE(nullptr, start);
        xd_node *want = reference_member(start, b.item(1), b.record(0), s.count);
        xd_node *got = search(start, s.count);
        EXPECT_STREQ(n_of(want), n_of(got));
        if (got != nullptr)
            last = got;
    }
}

TEST_F(Runs, StartAtTextUsesItsElement) {
    xd_node *text = x(2)->next;
    ASSERT_EQ(XD_TEXT, text->kind);
    // rec does not correspond to x: its children are searched.
    EXPECT_STREQ("1", n_of(search(text, 0)));
    EXPECT_STREQ("2", n_of(search(text, 2)));
    // A text inside a corresponding element stands for that element.
    Doc d2("<rec><x n='1'/><x n='2'>inside</x></rec>");
    xd_node *in_x = child(d2.root(), "x", 2)->first_child;
    ASSERT_EQ(XD_TEXT, in_x->kind);
    EXPECT_STREQ("2", n_of(qZt_xe_xml_dom_search(in_x, b.item(1), b.record(0), 0)));
    EXPECT_STREQ("1", n_of(qZt_xe_xml_dom_search(in_x, b.item(1), b.record(0), 1)));
}

TEST_F(Runs, DocumentNodeAndMissingArguments) {
    EXPECT_EQ(nullptr, search(d.doc, 0));
    EXPECT_EQ(nullptr, search(nullptr, 0));
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(d.root(), nullptr, b.record(0), 0));
    // A processing instruction under the document stands for the document.
    Doc d2("<?p d?><rec><x n='1'/></rec>");
    ASSERT_EQ(XD_PI, d2.doc->first_child->kind);
    EXPECT_STREQ("1", n_of(qZt_xe_xml_dom_search(d2.doc->first_child, b.item(1), b.record(0), 0)));
}

// The count steps over elements from the first of the run, whatever they
// are; the element reached must correspond.
TEST(Search, CountStepsOverElementsFromTheFirstOfTheRun) {
    Block b({{.depth = 1, .level = 1, .name = "rec"}, {.depth = 2, .name = "a", .size = 1}});
    b.link();
    Doc d("<rec><a n='1'/><a n='2'/><b/><a n='3'/></rec>");
    xd_node *first = child(d.root(), "a");
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(first, b.item(1), b.record(0), 3));
    xd_node *r = qZt_xe_xml_dom_search(first, b.item(1), b.record(0), 4);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("3", attribute(r, "n")->value);
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(first, b.item(1), b.record(0), 5));
}

TEST(Search, CountGoesOnToTheNextBranchWhenARunIsShort) {
    // rec > g > x: the first g holds two x, the second three.
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "g"},
             {.depth = 3, .name = "x", .size = 1}});
    b.link();
    Doc d("<rec><g><x n='1'/><x n='2'/></g><g><x n='3'/><x n='4'/><x n='5'/></g></rec>");
    xd_node *r = qZt_xe_xml_dom_search(d.root(), b.item(2), b.record(0), 3);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("5", attribute(r, "n")->value);
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(d.root(), b.item(2), b.record(0), 4));
}

class AttributeSearch : public testing::Test {
protected:
    // rec > e (any element) > @id and @* (any attribute)
    AttributeSearch()
        : b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .size = 4, .item_flags = kAnyName},
             {.depth = 3, .name = "id", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE},
             {.depth = 3, .size = 2, .item_flags = XD_ITEM_ATTRIBUTE | kAnyName}}),
          d("<rec z='0'><a p='1'/><b p='1' q='2' id='3'/><c>t<d id='deep'/></c></rec>") {
        b.link();
    }
    xd_node *search(xd_node *start, int item, uint32_t count) {
        return qZt_xe_xml_dom_search(start, b.item(static_cast<size_t>(item)), b.record(0), count);
    }
    Block b;
    Doc d;
};

TEST_F(AttributeSearch, NamedItem) {
    xd_node *bnode = child(d.root(), "b");
    xd_node *r = search(bnode, 2, 0);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("3", r->value);
    EXPECT_EQ(r, search(bnode, 2, 1));
    EXPECT_EQ(r, search(attribute(bnode, "p"), 2, 0)); // started at an attribute
    EXPECT_EQ(r, search(d.root(), 2, 0));              // found below the start
    // An element has one attribute of a name: a count above 1 finds none.
    EXPECT_EQ(nullptr, search(bnode, 2, 2));
    // The id of d lies one level too deep.
    EXPECT_EQ(nullptr, search(child(d.root(), "c"), 2, 0));
}

TEST_F(AttributeSearch, AnyNameItemWithCounts) {
    xd_node *anode = child(d.root(), "a");
    xd_node *bnode = child(d.root(), "b");
    EXPECT_EQ(attribute(anode, "p"), search(anode, 3, 0));
    EXPECT_EQ(attribute(bnode, "q"), search(bnode, 3, 2));
    EXPECT_EQ(attribute(bnode, "id"), search(bnode, 3, 3));
    EXPECT_EQ(nullptr, search(bnode, 3, 4)); // past the end of b's attributes
    // From rec (whose own attribute is one level too high): a has one
    // attribute, so the second comes from b.
    EXPECT_EQ(attribute(bnode, "q"), search(d.root(), 3, 2));
    EXPECT_EQ(nullptr, search(d.root(), 3, 4));
}

// A document 100,000 elements deep.
class Deep : public testing::Test {
protected:
    static constexpr int kDepth = 100000;
    Deep() {
        xd_node *e = t.element(t.doc, "rec");
        for (int i = 1; i < kDepth; ++i) {
            e = t.element(e, "d");
            if (i % 1000 == 0)
                t.text(e, "t");
        }
        t.attr(e, "id", "bottom");
        bottom = e;
    }
    Tree t;
    xd_node *bottom;
};

TEST_F(Deep, SearchWalksWithoutRecursion) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "x", .size = 1},
             {.depth = 3, .name = "id", .size = 1, .item_flags = XD_ITEM_ATTRIBUTE}});
    b.link();
    xd_node *root = t.doc->first_child;
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(root, b.item(1), b.record(0), 0));
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(root, b.item(1), b.record(0), 2));
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(root, b.item(2), b.record(0), 0));
    // Started at the bottom: the path rule climbs only as far as the items go.
    EXPECT_EQ(nullptr, qZt_xe_xml_dom_search(bottom, b.item(2), b.record(0), 0));
}

TEST_F(Deep, SearchFindsNodesAtTheTop) {
    Block b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "d", .size = 1},
             {.depth = 3, .name = "d", .size = 1}});
    b.link();
    xd_node *root = t.doc->first_child;
    EXPECT_EQ(root->first_child, qZt_xe_xml_dom_search(root, b.item(1), b.record(0), 1));
    EXPECT_EQ(root->first_child->first_child,
              qZt_xe_xml_dom_search(root, b.item(2), b.record(0), 0));
}

} // namespace
