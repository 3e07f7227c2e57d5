// DTD generation: the declarations of small trees, byte for byte, and the
// check that matters most: the document written after them is valid.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "output_support.h"

using namespace xd_test;

namespace {

// One tree and the DTD expected for it. An entry in the table gives the first three members and
// leaves out flags unless it needs one, so flags falls back to 0.
struct Case {
    const char *name;
    // Receives a document that has no children yet and must add a root element under it, because
    // the test then looks that root up with root_of.
    std::function<void(xd_node *doc)> build;
    std::string expected; // with "\n" line ends
    uint32_t flags = 0;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Dtd : public testing::TestWithParam<Case> {
protected:
    // Held as a member so that it is in place before the test body runs and lasts until after it;
    // the expected strings are compared byte for byte and contain "\n".
    ScopedLineEnd line_end{"\n"};
};

// Returns the first element among the document's children, stepping over nodes of other kinds, or
// nullptr when there is none.
xd_node *root_of(xd_node *doc) {
    xd_node *r = doc->first_child;
    while (r != nullptr && r->kind != XD_ELEMENT)
        r = r->next;
    return r;
}

TEST_P(Dtd, DescribesTheDocument) {
    const Case &c = GetParam();
    xd_node *doc = new_document();
    c.build(doc);
    xd_file_info file;
    // Clearing must come before flags is set, or it would wipe the case's value. It leaves every
    // other field zero.
    std::memset(&file, 0, sizeof file);
    file.flags = c.flags;
    Written w = dtd(file, root_of(doc));
    EXPECT_EQ(w.text, c.expected);
    // The reported count has to equal the number of bytes produced, so a writer that emits the
    // right text but miscounts still fails.
    EXPECT_EQ(w.count, static_cast<int32_t>(w.text.size()));
    // The output check of a whole-document write.
    Written whole = document_with_dtd(file, doc);
    ASSERT_EQ(whole.rc, 0);
    std::string why;
    // An exact match on the declarations does not show that they accept the tree, so the document
    // is written with its DTD and parsed again. On failure the parser's reason and the whole text
    // are printed.
    EXPECT_EQ(parse_text(whole.text, true, &why), 0) << why << "\n" << whole.text;
    qZt_xe_xml_dom_free_node(doc, 1);
}

xd_node *el(xd_node *parent, const char *name) { return add_element(parent, name); }

// Patterns shared by the expected strings: an element without content is EMPTY, a single child
// element gives (a*), several give an outer star as in (a*,b*)*, and text among the children turns
// the model into (#PCDATA|a|b)*.
const Case kCases[] = {
    {"Empty", [](xd_node *doc) { el(doc, "r"); }, "<!ELEMENT r EMPTY>\n"},
    {"TextOnly", [](xd_node *doc) { add_text(el(doc, "r"), "t"); },
     "<!ELEMENT r (#PCDATA)*>\n"},
    {"TextAndElements",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         add_text(r, "t");
         el(r, "a");
         el(r, "b");
     },
     "<!ELEMENT r (#PCDATA|a|b)*>\n<!ELEMENT a EMPTY>\n<!ELEMENT b EMPTY>\n"},
    {"OneElement", [](xd_node *doc) { el(el(doc, "r"), "a"); },
     "<!ELEMENT r (a*)>\n<!ELEMENT a EMPTY>\n"},
    {"NameRecurringAfterAnother",
     [](xd_node *doc) {
         // The sequence lists runs, not distinct names, so a, b, a becomes (a*,b*,a*)*. The two
         // childless a siblings share a name and get (#PCDATA)*, while the lone b stays EMPTY.
         xd_node *r = el(doc, "r");
         el(r, "a");
         el(r, "b");
         el(r, "a");
     },
     "<!ELEMENT r (a*,b*,a*)*>\n<!ELEMENT a (#PCDATA)*>\n<!ELEMENT b EMPTY>\n"},
    {"RunListedOnce",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         add_text(el(r, "customer"), "c");
         add_text(el(r, "item"), "1");
         add_text(el(r, "item"), "2");
         add_text(el(r, "total"), "3");
     },
     "<!ELEMENT r (customer*,item*,total*)*>\n<!ELEMENT customer (#PCDATA)*>\n"
     "<!ELEMENT item (#PCDATA)*>\n<!ELEMENT total (#PCDATA)*>\n"},
    {"RunOfOneNameStillCounted",
     [](xd_node *doc) {
         // Three a children collapse into one a*, but the outer star still appears, unlike the
         // (a*) of a single child.
         xd_node *r = el(doc, "r");
         el(r, "a");
         el(r, "a");
         el(r, "a");
     },
     "<!ELEMENT r (a*)*>\n<!ELEMENT a (#PCDATA)*>\n"},
    {"SameNameUnderTwoParentsDeclaredOnce",
     [](xd_node *doc) {
         // The two c elements have different parents, so neither has a sibling of its name and c
         // stays EMPTY. Its declaration comes out under x, before y, and is not repeated.
         xd_node *r = el(doc, "r");
         el(el(r, "x"), "c");
         el(el(r, "y"), "c");
     },
     "<!ELEMENT r (x*,y*)*>\n<!ELEMENT x (c*)>\n<!ELEMENT c EMPTY>\n<!ELEMENT y (c*)>\n"},
    {"ElementNamedTextAfterText",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         add_text(r, "t");
         el(r, "text");
     },
     "<!ELEMENT r (#PCDATA|text)*>\n<!ELEMENT text EMPTY>\n"},
    {"ModelBorrowedFromALaterSibling",
     [](xd_node *doc) {
         // The first x is empty, and the next x holds an a, so x is declared (a*) rather than
         // EMPTY. The attribute k of the later x is declared too.
         xd_node *r = el(doc, "r");
         el(r, "x");
         el(r, "y");
         xd_node *x = el(r, "x");
         add_attr(x, "k", "1");
         el(x, "a");
     },
     "<!ELEMENT r (x*,y*,x*)*>\n<!ELEMENT x (a*)>\n\t<!ATTLIST x k CDATA #IMPLIED>\n"
     "<!ELEMENT a EMPTY>\n<!ELEMENT y EMPTY>\n"},
    {"OpenModel",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         el(r, "x");
         el(r, "x");
     },
     "<!ELEMENT r (x*)*>\n<!ELEMENT x (#PCDATA)*>\n"},
    {"OpenModelWithChildrenLater",
     [](xd_node *doc) {
         // Here the x following the first is empty as well, so the model is already open when the
         // third x brings in a, and the result is (#PCDATA|a)* instead of (a*).
         xd_node *r = el(doc, "r");
         el(r, "x");
         el(r, "x");
         el(el(r, "x"), "a");
     },
     "<!ELEMENT r (x*)*>\n<!ELEMENT x (#PCDATA|a)*>\n<!ELEMENT a EMPTY>\n"},
    {"Attributes",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         add_attr(r, "x", "1");
         add_attr(r, "y", "2");
     },
     "<!ELEMENT r EMPTY>\n\t<!ATTLIST r x CDATA #IMPLIED>\n\t<!ATTLIST r y CDATA #IMPLIED>\n"},
    {"AttributesOfEveryElementOfAName",
     [](xd_node *doc) {
         // Attributes are merged over both a elements: x from the first, then y from the second,
         // whose own x adds no second declaration.
         xd_node *r = el(doc, "r");
         add_attr(el(r, "a"), "x", "1");
         xd_node *a = el(r, "a");
         add_attr(a, "y", "2");
         add_attr(a, "x", "3");
     },
     "<!ELEMENT r (a*)*>\n<!ELEMENT a (#PCDATA)*>\n\t<!ATTLIST a x CDATA #IMPLIED>\n"
     "\t<!ATTLIST a y CDATA #IMPLIED>\n"},
    {"DescendantsOfSkippedElements",
     [](xd_node *doc) {
         // The first a alone would give (b*), which rejects the c in the second, so the model
         // becomes mixed and names both.
         xd_node *r = el(doc, "r");
         el(el(r, "a"), "b");
         el(el(r, "a"), "c");
     },
     "<!ELEMENT r (a*)*>\n<!ELEMENT a (#PCDATA|b|c)*>\n<!ELEMENT b EMPTY>\n"
     "<!ELEMENT c EMPTY>\n"},
    {"EmptyFirstFilledLater",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         el(el(r, "p"), "a");
         el(el(el(r, "q"), "a"), "b");
     },
     "<!ELEMENT r (p*,q*)*>\n<!ELEMENT p (a*)>\n<!ELEMENT a (#PCDATA|b)*>\n"
     "<!ELEMENT q (a*)>\n<!ELEMENT b EMPTY>\n"},
    {"TextWhereTheModelHasElements",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         el(el(r, "a"), "b");
         xd_node *a = el(r, "a");
         el(a, "b");
         add_text(a, "t");
     },
     "<!ELEMENT r (a*)*>\n<!ELEMENT a (#PCDATA|b)*>\n<!ELEMENT b EMPTY>\n"},
    {"WhiteSpaceInElementContent",
     [](xd_node *doc) {
         // White space between children is allowed in element content, so the second a still fits
         // (b*) and no #PCDATA is needed, in contrast to the "t" of the case before.
         xd_node *r = el(doc, "r");
         el(el(r, "a"), "b");
         xd_node *a = el(r, "a");
         el(a, "b");
         add_text(a, " \n");
     },
     "<!ELEMENT r (a*)*>\n<!ELEMENT a (b*)>\n<!ELEMENT b EMPTY>\n"},
    {"BlankTextInAnEmptyElement",
     [](xd_node *doc) {
         xd_node *r = el(doc, "r");
         el(el(r, "p"), "a");
         add_text(el(el(r, "q"), "a"), " \t");
     },
     "<!ELEMENT r (p*,q*)*>\n<!ELEMENT p (a*)>\n<!ELEMENT a EMPTY>\n<!ELEMENT q (a*)>\n"},
    {"InstructionInAnEmptyElement", [](xd_node *doc) { add_pi(el(doc, "r"), "p", "d"); },
     "<!ELEMENT r (#PCDATA)*>\n"},
    {"MixedContentNamesEachTypeOnce",
     [](xd_node *doc) {
         // XML forbids naming a type twice in mixed content, so the a that returns after b is not
         // listed again, although a sequence would repeat it.
         xd_node *r = el(doc, "r");
         add_text(r, "t");
         el(r, "a");
         el(r, "b");
         el(r, "a");
     },
     "<!ELEMENT r (#PCDATA|a|b)*>\n<!ELEMENT a (#PCDATA)*>\n<!ELEMENT b EMPTY>\n"},
    {"NamespaceDeclarationsDeclared",
     [](xd_node *doc) {
         // A DTD knows only qualified names, so the namespace declarations must be declared as
         // attributes themselves. The unprefixed attribute in urn:v is written with the prefix
         // ns1; the xml prefix is predefined and needs no xmlns:xml.
         xd_node *r = add_element(doc, "r", "urn:u");
         add_attr(r, "a", "1", "urn:v");
         add_attr(add_element(r, "p:c", "urn:w"), "lang", "en",
                  "http://www.w3.org/XML/1998/namespace");
     },
     "<!ELEMENT r (p:c*)>\n\t<!ATTLIST r ns1:a CDATA #IMPLIED>\n"
     "\t<!ATTLIST r xmlns CDATA #IMPLIED>\n\t<!ATTLIST r xmlns:ns1 CDATA #IMPLIED>\n"
     "<!ELEMENT p:c EMPTY>\n\t<!ATTLIST p:c xml:lang CDATA #IMPLIED>\n"
     "\t<!ATTLIST p:c xmlns:p CDATA #IMPLIED>\n"},
    {"WhiteSpaceHandlingAttribute",
     [](xd_node *doc) {
         // XML requires xml:space to be declared as an enumeration of default and preserve, so the
         // usual CDATA would not do.
         xd_node *r = el(doc, "r");
         add_attr(r, "space", "preserve", "http://www.w3.org/XML/1998/namespace");
         add_text(r, " t ");
         add_attr(el(r, "a"), "space", "default", "http://www.w3.org/XML/1998/namespace");
     },
     "<!ELEMENT r (#PCDATA|a)*>\n\t<!ATTLIST r xml:space (default|preserve) #IMPLIED>\n"
     "<!ELEMENT a EMPTY>\n\t<!ATTLIST a xml:space (default|preserve) #IMPLIED>\n"},
    {"NoLineBreaks",
     [](xd_node *doc) {
         // The flag drops the line ends between declarations but keeps the tab in front of
         // ATTLIST.
         xd_node *r = el(doc, "r");
         add_attr(r, "x", "1");
         el(r, "a");
     },
     "<!ELEMENT r (a*)>\t<!ATTLIST r x CDATA #IMPLIED><!ELEMENT a EMPTY>",
     XD_FILE_NO_LINE_BREAKS},
};

// The name becomes part of the test name, so it must be unique in the table and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Trees, Dtd, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

class DtdTree : public testing::Test {
protected:
    DtdTree() { std::memset(&file, 0, sizeof file); }
    // Frees doc even when an ASSERT leaves the test body early, so tests must not free it
    // themselves.
    ~DtdTree() override { qZt_xe_xml_dom_free_node(doc, 1); }
    ScopedLineEnd line_end{"\n"};
    xd_file_info file;
    xd_node *doc = new_document();
};

// Non-elements produce nothing.
TEST_F(DtdTree, NotAnElement) {
    EXPECT_EQ(dtd(file, doc).text, "");
    EXPECT_EQ(dtd(file, add_pi(doc, "p", "d")).text, "");
}

// A read document with a declaration, namespaces and repeated records.
TEST_F(DtdTree, ReadDocumentValidatesWithItsDtd) {
    // The three order elements differ in content: item, item, total; then item, note, total; then
    // nothing. One declaration has to accept them all.
    xd_node *read = parse_tree(
        "<?xml version=\"1.0\"?>\n"
        "<orders xmlns=\"urn:o\" xmlns:x=\"urn:x\">\n"
        "  <order id=\"1\"><item>a</item><item>b</item><total>2</total></order>\n"
        "  <order id=\"2\" x:state=\"open\"><item>c</item><note/><total>1</total></order>\n"
        "  <order/>\n"
        "</orders>\n");
    ASSERT_NE(read, nullptr);
    Written whole = document_with_dtd(file, read);
    ASSERT_EQ(whole.rc, 0);
    std::string why;
    EXPECT_EQ(parse_text(whole.text, true, &why), 0) << why << "\n" << whole.text;
    // Position 0 means the text starts with the XML declaration, directly followed by the DOCTYPE
    // naming the root.
    EXPECT_EQ(whole.text.find("<?xml version=\"1.0\"?>\n<!DOCTYPE orders [\n"), 0u);
    // This tree is separate from the fixture's doc, so the test frees it.
    qZt_xe_xml_dom_free_node(read, 1);
}

// Many siblings with distinct names and no children: each looks for a
// later sibling of its name without rescanning the others.
TEST_F(DtdTree, ManyChildlessSiblings) {
    xd_node *r = add_element(doc, "r");
    const int n = 3000;
    for (int i = 0; i < n; ++i)
        add_element(r, ("e" + std::to_string(i)).c_str());
    // Gives two of the 3000 names a second element at the far end: e7 takes its model from the
    // later one with a child, e8 finds a childless twin and gets (#PCDATA)*, and e2999 has no twin
    // and stays EMPTY.
    el(add_element(r, "e7"), "inner");
    el(r, "e8");
    Written w = dtd(file, r);
    EXPECT_NE(w.text.find("<!ELEMENT e7 (inner*)>\n<!ELEMENT inner EMPTY>\n<!ELEMENT e8 "
                          "(#PCDATA)*>\n"),
              std::string::npos);
    EXPECT_NE(w.text.find("<!ELEMENT e2999 EMPTY>\n"), std::string::npos);
    std::string why;
    Written whole = document_with_dtd(file, doc);
    EXPECT_EQ(parse_text(whole.text, true, &why), 0) << why;
}

// Deep trees: no recursion on the depth.
TEST_F(DtdTree, DeepTree) {
    xd_node *e = add_element(doc, "r");
    // Builds one chain of 200000 elements, r, a, b, a and so on, which could exhaust the stack if
    // each level took a call. Only three declarations result, and the childless a at the bottom
    // still fits (b*).
    for (int i = 1; i < 200000; ++i)
        e = add_element(e, (i % 2) != 0 ? "a" : "b");
    Written w = dtd(file, root_of(doc));
    EXPECT_EQ(w.text, "<!ELEMENT r (a*)>\n<!ELEMENT a (b*)>\n<!ELEMENT b (a*)>\n");
}

} // namespace
