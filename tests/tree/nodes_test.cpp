// The document node model: builders, the append rule, release and delete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tree/tree.h"

namespace {

// A value no builder produces: shows whether a failing builder cleared out.
xd_node *const kUntouched = reinterpret_cast<xd_node *>(static_cast<uintptr_t>(0x10));

// Copies the string with malloc because the instruction builder keeps the pointers it is given and
// the node's release frees them. A literal could not be handed over that way. Until a builder
// takes it, the copy belongs to the caller.
char *heap_string(const char *s) {
    char *c = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(c, s);
    return c;
}

// A document node released at the end of each test.
class Tree : public testing::Test {
protected:
    // EXPECT is used because the fatal ASSERT macros return from the function and so cannot be
    // used in a constructor.
    Tree() { EXPECT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0); }
    // Releases whatever hangs under doc. A test that releases the document itself must set doc to
    // null, which the call accepts, or it would be freed twice. Nodes that were never appended are
    // not reached from here and must be freed by the test.
    ~Tree() override { qZt_xe_xml_dom_free_node(doc, 1); }

    // Like the other helpers below, this returns a node with no parent. It belongs to the test
    // until xd_append_child links it into the tree. Starting from kUntouched shows that the
    // builder wrote the result.
    xd_node *element(const char *name, const char *uri = nullptr) {
        xd_node *n = kUntouched;
        EXPECT_EQ(qZt_xe_xml_dom_element_node(doc, &n, name, uri), 0);
        return n;
    }
    xd_node *attribute(const char *name, const char *value = "v") {
        xd_node *n = kUntouched;
        EXPECT_EQ(qZt_xe_xml_dom_attr_node(doc, &n, name, nullptr, value), 0);
        return n;
    }
    // Passes 0 for keep_blank, so a string of only spaces and line feeds would be refused and fail
    // the expectation. Callers need at least one other character.
    xd_node *text(const char *s) {
        xd_node *n = kUntouched;
        EXPECT_EQ(qZt_xe_xml_dom_text_node(doc, &n, s, static_cast<int32_t>(std::strlen(s)), 0), 0);
        return n;
    }
    // Both strings go over as heap copies that the node then owns. Null data is passed on as null,
    // which gives an instruction without a value.
    xd_node *pi(const char *target, const char *data) {
        xd_node *n = kUntouched;
        EXPECT_EQ(qZt_xe_xml_dom_pi_node(doc, &n, heap_string(target),
                                         data != nullptr ? heap_string(data) : nullptr),
                  0);
        return n;
    }

    xd_node *doc = nullptr;
};

// Names of a list walked forward, and checks of its back links and ends.
std::vector<std::string> forward(const xd_node *first) {
    std::vector<std::string> names;
    for (const xd_node *n = first; n != nullptr; n = n->next)
        names.push_back(n->name != nullptr ? n->name : "(none)");
    return names;
}

// Checks one of the holder's two lists in both directions, since a wrong prev link or a stale last
// pointer would not show in a forward walk. An empty names list demands that both end pointers are
// null. Nodes without a name count as "(none)".
void expect_list(const xd_node *holder, bool attrs, const std::vector<std::string> &names) {
    const xd_node *first = attrs ? holder->first_attr : holder->first_child;
    const xd_node *last = attrs ? holder->last_attr : holder->last_child;
    EXPECT_EQ(forward(first), names);
    // Inserting at the front turns the last-to-first walk back into list order, so the same
    // expected names serve for both directions.
    std::vector<std::string> back;
    for (const xd_node *n = last; n != nullptr; n = n->prev)
        back.insert(back.begin(), n->name != nullptr ? n->name : "(none)");
    EXPECT_EQ(back, names);
    if (names.empty()) {
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(last, nullptr);
    } else {
        EXPECT_EQ(first->prev, nullptr);
        EXPECT_EQ(last->next, nullptr);
    }
    for (const xd_node *n = first; n != nullptr; n = n->next)
        EXPECT_EQ(n->parent, holder);
}

} // namespace

TEST_F(Tree, DocumentNode) {
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->kind, XD_DOCUMENT);
    EXPECT_STREQ(doc->name, "Document");
    xd_node blank;
    // memset clears padding bytes as well as fields, which the memcmp over the whole struct relies
    // on. Only kind and name are then filled in, so any other field of a new document that is not
    // zero fails the test.
    std::memset(&blank, 0, sizeof blank);
    blank.kind = doc->kind;
    blank.name = doc->name;
    EXPECT_EQ(std::memcmp(doc, &blank, sizeof blank), 0);
    EXPECT_EQ(qZt_xe_xml_dom_doc_node(nullptr), 1);
}

TEST_F(Tree, ElementBuilder) {
    // An empty namespace is stored as null, just like a missing one, while an empty name is stored
    // as an empty string. The attribute builder differs on the name.
    const struct {
        const char *name, *uri;
        bool has_uri;
    } cases[] = {{"a", nullptr, false}, {"b", "", false}, {"c", "urn:c", true}, {"", "u", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        xd_node *n = element(c.name, c.uri);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->kind, XD_ELEMENT);
        EXPECT_STREQ(n->name, c.name);
        EXPECT_NE(n->name, c.name); // a copy
        if (c.has_uri) {
            EXPECT_STREQ(n->ns_uri, c.uri);
            EXPECT_NE(n->ns_uri, c.uri);
        } else {
            EXPECT_EQ(n->ns_uri, nullptr);
        }
        EXPECT_EQ(n->value, nullptr);
        EXPECT_EQ(n->owner_doc, doc);
        EXPECT_EQ(n->parent, nullptr);
        EXPECT_EQ(n->first_child, nullptr);
        EXPECT_EQ(n->first_attr, nullptr);
        // The node was never appended, so the fixture would not release it. With no parent there
        // is no list to advance, hence unlink 0.
        qZt_xe_xml_dom_free_node(n, 0);
    }
    // A failing builder must overwrite the result with null, not leave it alone. Starting from
    // kUntouched tells the two apart.
    xd_node *n = kUntouched;
    EXPECT_EQ(qZt_xe_xml_dom_element_node(nullptr, &n, "a", nullptr), 1);
    EXPECT_EQ(n, nullptr);
}

TEST_F(Tree, AttributeBuilder) {
    // Empty name, namespace and value each become null in the node. For example {"b", "urn:b", ""}
    // gives a name and a namespace but a null value.
    const struct {
        const char *name, *uri, *value;
        bool has_name, has_uri, has_value;
    } cases[] = {
        {"a", nullptr, "1", true, false, true},
        {"", "", "1", false, false, true},
        {"b", "urn:b", "", true, true, false},
        {"", "urn:c", "", false, true, false},
    };
    // The second round passes a null document: attributes can be built without an owner, while
    // elements and texts cannot.
    for (xd_node *owner : {doc, static_cast<xd_node *>(nullptr)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << '"' << c.name << "\" \"" << c.value << '"');
            xd_node *n = kUntouched;
            ASSERT_EQ(qZt_xe_xml_dom_attr_node(owner, &n, c.name, c.uri, c.value), 0);
            EXPECT_EQ(n->kind, XD_ATTRIBUTE);
            if (c.has_name)
                EXPECT_STREQ(n->name, c.name);
            else
                EXPECT_EQ(n->name, nullptr);
            if (c.has_uri)
                EXPECT_STREQ(n->ns_uri, c.uri);
            else
                EXPECT_EQ(n->ns_uri, nullptr);
            if (c.has_value)
                EXPECT_STREQ(n->value, c.value);
            else
                EXPECT_EQ(n->value, nullptr);
            EXPECT_EQ(n->owner_doc, owner);
            qZt_xe_xml_dom_free_node(n, 0);
        }
    }
    xd_node *n = kUntouched;
    // A null value is refused, unlike an empty one, which succeeds and is stored as null.
    EXPECT_EQ(qZt_xe_xml_dom_attr_node(doc, &n, "a", nullptr, nullptr), 1);
    EXPECT_EQ(n, nullptr);
}

namespace {

// The bytes are a std::string so that they can hold zero bytes. The label is also used as the
// test's name, so it must be unique and consist of letters, digits and underscores.
struct TextCase {
    const char *label;
    std::string bytes;
    int32_t keep_blank;
    bool made;
};

// Names the case in failure messages.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.label; }

class TextBuilder : public Tree, public testing::WithParamInterface<TextCase> {};

} // namespace

// With keep_blank exactly 1 every listed text is made, even the empty one. With any other value,
// text made up only of spaces, line feeds and zero bytes is refused. Tab and carriage return count
// as content: "  \t\n" with 0 gives a node, "  " with 2 does not.
TEST_P(TextBuilder, BlankRule) {
    const TextCase &c = GetParam();
    xd_node *n = kUntouched;
    int32_t rc = qZt_xe_xml_dom_text_node(doc, &n, c.bytes.data(),
                                          static_cast<int32_t>(c.bytes.size()), c.keep_blank);
    if (!c.made) {
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(n, nullptr);
        return;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(n->kind, XD_TEXT);
    EXPECT_STREQ(n->name, "text");
    EXPECT_EQ(n->ns_uri, nullptr);
    EXPECT_EQ(n->verbatim, 0);
    EXPECT_EQ(n->owner_doc, doc);
    // Exactly the given bytes, zero bytes included, then one zero byte.
    EXPECT_EQ(std::memcmp(n->value, c.bytes.data(), c.bytes.size()), 0);
    EXPECT_EQ(n->value[c.bytes.size()], '\0');
    qZt_xe_xml_dom_free_node(n, 0);
}

// The explicit lengths matter: built from the bare literal, " \n\0 \n" would stop at the zero byte
// and hold two characters instead of five.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBuilder,
    testing::Values(TextCase{"empty", "", 0, false}, TextCase{"empty_kept", "", 1, true},
                    TextCase{"spaces", "   ", 0, false},
                    TextCase{"spaces_lf_zero", std::string(" \n\0 \n", 5), 0, false},
                    TextCase{"zero_bytes_only", std::string("\0\0", 2), 0, false},
                    TextCase{"blank_kept", " \n ", 1, true},
                    TextCase{"keep_blank_2_is_not_kept", "  ", 2, false},
                    TextCase{"keep_blank_minus_1", "  ", -1, false},
                    TextCase{"tab", "\t", 0, true}, TextCase{"carriage_return", "\r", 0, true},
                    TextCase{"spaces_and_tab", "  \t\n", 0, true},
                    TextCase{"word", " a ", 0, true},
                    TextCase{"zero_bytes_inside", std::string("a\0b\0", 4), 0, true},
                    TextCase{"high_bytes", "\xC3\xA9", 0, true}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.label); });

TEST_F(Tree, TextBuilderNeedsDocument) {
    xd_node *n = kUntouched;
    EXPECT_EQ(qZt_xe_xml_dom_text_node(nullptr, &n, "abc", 3, 0), 1);
    EXPECT_EQ(n, nullptr);
    // keep_blank is 1 here, which would let even an empty text through, so the refusal can only
    // come from the negative length.
    n = kUntouched;
    EXPECT_EQ(qZt_xe_xml_dom_text_node(doc, &n, "abc", -1, 1), 1);
    EXPECT_EQ(n, nullptr);
}

TEST_F(Tree, ProcessingInstructionTakesOverStrings) {
    for (bool with_data : {true, false}) {
        SCOPED_TRACE(with_data ? "with data" : "without data");
        char *target = heap_string("xml-stylesheet");
        char *data = with_data ? heap_string("href=\"a.xsl\"") : nullptr;
        xd_node *n = kUntouched;
        ASSERT_EQ(qZt_xe_xml_dom_pi_node(doc, &n, target, data), 0);
        EXPECT_EQ(n->kind, XD_PI);
        EXPECT_EQ(n->name, target);
        EXPECT_EQ(n->value, data);
        EXPECT_EQ(n->ns_uri, nullptr);
        EXPECT_EQ(n->parent, nullptr);
        EXPECT_EQ(n->owner_doc, doc);
        qZt_xe_xml_dom_free_node(n, 0); // frees target and data too
    }
    // No target: failure, and the caller keeps its data.
    char *data = heap_string("d");
    xd_node *n = kUntouched;
    EXPECT_EQ(qZt_xe_xml_dom_pi_node(doc, &n, nullptr, data), 1);
    EXPECT_EQ(n, nullptr);
    std::free(data);
}

TEST_F(Tree, AppendToDocumentTakesElementsAndInstructionsOnly) {
    xd_node *t = text("x");
    xd_node *a = attribute("a");
    // A refused append reports nothing and leaves the node without a parent. The node stays with
    // the caller, which is why both are freed below.
    xd_append_child(doc, t);
    xd_append_child(doc, a);
    EXPECT_EQ(doc->first_child, nullptr);
    EXPECT_EQ(doc->first_attr, nullptr);
    EXPECT_EQ(t->parent, nullptr);
    EXPECT_EQ(a->parent, nullptr);
    qZt_xe_xml_dom_free_node(t, 0);
    qZt_xe_xml_dom_free_node(a, 0);

    xd_node *p = pi("xml", "version=\"1.0\"");
    xd_node *root = element("root");
    xd_append_child(doc, p);
    xd_append_child(doc, root);
    expect_list(doc, false, {"xml", "root"});
}

TEST_F(Tree, AppendKeepsCallOrder) {
    xd_node *e = element("e");
    xd_append_child(doc, e);
    xd_append_child(e, attribute("a1"));
    xd_append_child(e, element("c1"));
    xd_append_child(e, attribute("a2"));
    xd_append_child(e, text("c2"));
    xd_append_child(e, attribute("a3"));
    // The calls alternate between attributes and children, yet each list keeps its own order. The
    // text node shows up as "text", its fixed name, not as its content "c2".
    expect_list(e, true, {"a1", "a2", "a3"});
    expect_list(e, false, {"c1", "text"});
    EXPECT_EQ(e->first_attr->next->next, e->last_attr);
    EXPECT_EQ(e->parent, doc);
}

TEST_F(Tree, FreeNodeReleasesWholeTree) {
    // Nested elements with attributes, text and instructions at every level;
    // the leak checker of the sanitizer build sees anything left over.
    xd_append_child(doc, pi("xml", "version=\"1.0\""));
    xd_node *holder = doc;
    for (int level = 0; level < 6; ++level) {
        xd_node *e = element("level", "urn:levels");
        xd_append_child(holder, e);
        xd_append_child(e, attribute("n", "1"));
        xd_append_child(e, attribute("m", ""));
        xd_append_child(e, text("text"));
        xd_append_child(e, pi("pi", nullptr));
        xd_append_child(e, element("leaf"));
        // The next level is appended to this element after its leaf, so every element but the
        // innermost has children on both sides of a subtree boundary to release.
        holder = e;
    }
    qZt_xe_xml_dom_free_node(doc, 1);
    // Keeps the fixture's destructor from releasing the document a second time.
    doc = nullptr;
    qZt_xe_xml_dom_free_node(nullptr, 1); // nothing happens
}

TEST_F(Tree, FreeNodeOfUnknownKindDoesNothing) {
    xd_node *e = element("e");
    xd_append_child(doc, e);
    xd_node *other = static_cast<xd_node *>(std::calloc(1, sizeof(xd_node)));
    other->kind = 4;
    other->name = heap_string("odd");
    other->parent = e;
    // Linked by hand through first_child, so an unlink would show: the node's next is null, and
    // advancing the parent would clear this pointer.
    e->first_child = other;
    xd_node before;
    std::memcpy(&before, other, sizeof before);
    qZt_xe_xml_dom_free_node(other, 1);
    EXPECT_EQ(std::memcmp(other, &before, sizeof before), 0);
    EXPECT_EQ(e->first_child, other); // the parent is not advanced either
    // The node must be unhooked before it is freed by hand, or the fixture's release of the
    // document would still reach it through e.
    e->first_child = nullptr;
    std::free(other->name);
    std::free(other);
}

TEST_F(Tree, FreeNodeUnlinkAdvancesFirstLink) {
    xd_node *e = element("e");
    xd_append_child(doc, e);
    for (const char *n : {"a", "b", "c"})
        xd_append_child(e, element(n));
    for (const char *n : {"x", "y"})
        xd_append_child(e, attribute(n));
    xd_append_child(e, text("t"));
    xd_append_child(e, pi("p", "d"));

    // With unlink 1 the parent's first pointer moves to the next node, in the child list or the
    // attribute list according to the node's kind. The calls here pass the first node of a list.
    qZt_xe_xml_dom_free_node(e->first_child, 1); // a
    EXPECT_EQ(forward(e->first_child), (std::vector<std::string>{"b", "c", "text", "p"}));
    qZt_xe_xml_dom_free_node(e->first_attr, 1); // x
    EXPECT_EQ(forward(e->first_attr), (std::vector<std::string>{"y"}));

    // unlink other than 1 leaves the parent alone: the caller unhooks first.
    xd_node *b = e->first_child;
    e->first_child = b->next;
    b->next->prev = nullptr;
    qZt_xe_xml_dom_free_node(b, 0);
    EXPECT_EQ(forward(e->first_child), (std::vector<std::string>{"c", "text", "p"}));
    xd_node *c = e->first_child;
    e->first_child = c->next;
    // The value 2 acts like 0: e was already advanced to the text node, and the release must not
    // move it again.
    qZt_xe_xml_dom_free_node(c, 2);
    EXPECT_EQ(forward(e->first_child), (std::vector<std::string>{"text", "p"}));

    // Text and instruction nodes advance the list too.
    qZt_xe_xml_dom_free_node(e->first_child, 1);
    qZt_xe_xml_dom_free_node(e->first_child, 1);
    EXPECT_EQ(e->first_child, nullptr);
    qZt_xe_xml_dom_free_node(e->first_attr, 1);
    EXPECT_EQ(e->first_attr, nullptr);
    e->last_child = nullptr; // the ends are the caller's to clear
    e->last_attr = nullptr;
}

namespace {

struct DeleteCase {
    const char *label;
    int count;  // children (or attributes) of the element
    int remove; // index of the one deleted
    bool attributes;
};

// Names the case in failure messages.
void PrintTo(const DeleteCase &c, std::ostream *os) { *os << c.label; }

class Delete : public Tree, public testing::WithParamInterface<DeleteCase> {};

} // namespace

// Unlike free_node with unlink 1, delete must work at any position and repair back links and both
// ends. With count 3 and remove 1, names is n0, n2 and the list must read so in both directions.
// With count 1, names is empty and both ends must be null.
TEST_P(Delete, KeepsListLinkedWithCorrectEnds) {
    const DeleteCase &c = GetParam();
    xd_node *e = element("e");
    xd_append_child(doc, e);
    std::vector<std::string> names;
    xd_node *victim = nullptr;
    for (int i = 0; i < c.count; ++i) {
        std::string name = "n" + std::to_string(i);
        xd_node *n = c.attributes ? attribute(name.c_str()) : element(name.c_str());
        if (!c.attributes)
            xd_append_child(n, element("grandchild")); // released with it
        xd_append_child(e, n);
        if (i == c.remove)
            victim = n;
        else
            names.push_back(name);
    }
    // The other list stays as it is.
    xd_append_child(e, c.attributes ? element("other") : attribute("other"));
    qZt_xe_xml_dom_delete(nullptr, victim);
    expect_list(e, c.attributes, names);
    expect_list(e, !c.attributes, {"other"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Delete,
    testing::Values(DeleteCase{"first_child", 3, 0, false}, DeleteCase{"middle_child", 3, 1, false},
                    DeleteCase{"last_child", 3, 2, false}, DeleteCase{"only_child", 1, 0, false},
                    DeleteCase{"first_attribute", 3, 0, true},
                    DeleteCase{"middle_attribute", 3, 1, true},
                    DeleteCase{"last_attribute", 3, 2, true},
                    DeleteCase{"only_attribute", 1, 0, true}),
    [](const testing::TestParamInfo<DeleteCase> &info) { return std::string(info.param.label); });

TEST_F(Tree, DeleteDocumentAndRootElement) {
    xd_node *root = element("root");
    xd_append_child(doc, pi("xml", "version=\"1.0\""));
    xd_append_child(doc, root);
    xd_append_child(root, text("hello"));
    qZt_xe_xml_dom_delete(nullptr, root);
    // The root was the last child, so the document's last pointer must have moved back to the
    // instruction.
    expect_list(doc, false, {"xml"});
    qZt_xe_xml_dom_delete(nullptr, doc); // the whole tree
    doc = nullptr;
    qZt_xe_xml_dom_delete(nullptr, nullptr);
}

// Deep and wide trees are released without recursion and in linear time.
// Nodes are made directly (no strings) to keep memory modest.
namespace {

const int kMillion = 1000000;

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// A million freed nodes would otherwise sit in the sanitizer's quarantine
// (256 MB by default); a smaller one still catches use after release here.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }
#endif

namespace {

// calloc leaves name, value and all links null, so appending and releasing must cope with nodes
// that have no strings.
xd_node *bare(uint32_t kind, xd_node *doc) {
    xd_node *n = static_cast<xd_node *>(std::calloc(1, sizeof(xd_node)));
    n->kind = kind;
    n->owner_doc = doc;
    return n;
}

} // namespace

TEST_F(Tree, MillionLevelsDeep) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "free_node" : "delete");
        xd_node *root = bare(XD_ELEMENT, doc);
        xd_append_child(doc, root);
        xd_node *holder = root;
        for (int i = 0; i < kMillion; ++i) {
            // Every thousandth node is a text, which stays a leaf: holder does not move, so the
            // following element becomes its sibling. That gives 999,000 nested elements below root
            // and 1,000 texts. Attributes go on multiples of 100, which are never text positions.
            xd_node *n = bare(i % 1000 == 999 ? XD_TEXT : XD_ELEMENT, doc);
            xd_append_child(holder, n);
            if (i % 100 == 0)
                xd_append_child(n, bare(XD_ATTRIBUTE, doc));
            if (n->kind == XD_ELEMENT)
                holder = n;
        }
        if (round == 0)
            qZt_xe_xml_dom_free_node(root, 1);
        else
            qZt_xe_xml_dom_delete(nullptr, root);
        EXPECT_EQ(doc->first_child, nullptr);
        // free_node advanced only first_child, so last_child would still point to the released
        // root when the second round appends to the same document.
        doc->last_child = nullptr;
    }
}

// Even numbers become elements and odd ones attributes, so root carries two lists of 500,000 nodes
// each.
TEST_F(Tree, MillionChildren) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "free_node" : "delete");
        xd_node *root = bare(XD_ELEMENT, doc);
        xd_append_child(doc, root);
        for (int i = 0; i < kMillion; ++i)
            xd_append_child(root, bare(i % 2 == 0 ? XD_ELEMENT : XD_ATTRIBUTE, doc));
        if (round == 0)
            qZt_xe_xml_dom_free_node(doc, 1);
        else
            qZt_xe_xml_dom_delete(nullptr, doc);
        doc = nullptr;
        // The round released the document, so the next round and the fixture's destructor need a
        // new one.
        ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    }
}
