// Document serialisation: the written text of small trees, byte for byte,
// and the trees that cannot be written as XML.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "output_support.h"

using namespace xd_test;

namespace {

// Builds small trees by hand, writes them through serialise() and compares the result byte for
// byte. A table supplies, per row, a builder, the expected text, file flags, a schema text and a
// return code; one parameterised test runs them all and parses accepted output again. A second
// fixture serves what the table cannot express: the default line end, a subtree at a depth, a
// schema text with zero bytes, a tree read from text and a very deep tree. In both, the file block
// is zeroed first, and freeing the document node ends the test.
const char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";

// The members are filled in this order by brace lists. The last three have defaults, so a plain
// row stops after the expected text, while a refused row must also spell out 0 for the flags and
// nullptr for the schema to reach rc.
struct Case {
    const char *name;
    std::function<void(xd_node *doc)> build;
    // Compared only when rc is 0; refused rows give an empty string that is never looked at.
    std::string expected; // with "\n" line ends
    uint32_t flags = 0;
    // Measured with strlen, so a zero byte would cut the text short. Padding with zero bytes
    // therefore has a test of its own further down.
    const char *schema = nullptr; // schema_text, padded as given
    int32_t rc = 0;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would dump the bytes of the struct instead of naming the row.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Serialise : public testing::TestWithParam<Case> {
protected:
    // A member rather than a local, so the setting spans the whole test body. The expected strings
    // use a bare line feed, while the default is carriage return and line feed.
    ScopedLineEnd line_end{"\n"};
};

TEST_P(Serialise, WritesTheExpectedText) {
    const Case &c = GetParam();
    xd_node *doc = new_document();
    c.build(doc);
    xd_file_info file;
    // Fields a row does not set must be null or 0 for the writer, and a local struct starts with
    // arbitrary contents.
    std::memset(&file, 0, sizeof file);
    file.flags = c.flags;
    if (c.schema != nullptr) {
        file.schema_text = c.schema;
        // The length includes the padding: "r.xsd   " is passed as 8 bytes, and the expected text
        // shows the 5 that remain after trimming.
        file.schema_text_len = static_cast<int32_t>(std::strlen(c.schema));
    }
    Written w = serialise(file, doc);
    EXPECT_EQ(w.rc, c.rc);
    if (c.rc == 0) {
        EXPECT_EQ(w.text, c.expected);
        // The count is in bytes, not characters: "caf\xC3\xA9" counts 5.
        EXPECT_EQ(w.count, static_cast<int32_t>(w.text.size()));
        std::string why;
        // Catches a row whose expected text is not well-formed even though writer and row agree on
        // it.
        EXPECT_EQ(parse_text(w.text, false, &why), 0) << why;
    }
    // The checks above are EXPECT and not ASSERT, so a failed one does not leave the function
    // before the tree is released.
    qZt_xe_xml_dom_free_node(doc, 1);
}

// r with a text child x, an empty element e and a text child y.
void mixed_root(xd_node *doc) {
    // The text around the empty element makes line breaks visible: with them x and y each get an
    // indented line, without them the content is x<e/>y.
    xd_node *r = add_element(doc, "r");
    add_text(r, "x");
    add_element(r, "e");
    add_text(r, "y");
}

// Accepted trees come first, refused ones after them. In the schema rows the trailing blanks of
// the schema text are dropped, the root's namespace decides between schemaLocation and
// noNamespaceSchemaLocation, and a root attribute named SCHEMALOCATIONX is enough to keep the
// writer from adding its own.
const Case kCases[] = {
    {"DeclarationAndIndentedMixedContent",
     [](xd_node *doc) {
         // An instruction with the target xml serves as the declaration; there is no separate node
         // kind for it here.
         add_pi(doc, "xml", "version=\"1.0\"");
         mixed_root(doc);
     },
     "<?xml version=\"1.0\"?>\n<r>\n    x\n    <e/>\n    y\n</r>"},
    {"TextOnlyContentOnOneLine",
     [](xd_node *doc) {
         // The element child puts a on a line of its own with four blanks, but a holds nothing
         // except text, so its content must not gain white space.
         xd_node *r = add_element(doc, "r");
         add_text(add_element(r, "a"), "one");
     },
     "<r>\n    <a>one</a>\n</r>"},
    {"AdjacentTextsJoinedAndTrimmed",
     [](xd_node *doc) {
         // Joining comes before trimming. The three pieces give "  a b", a tab and more white
         // space, and only the end is cut. Trimming each piece first would lose the blank between
         // a and b.
         xd_node *r = add_element(doc, "r");
         add_text(r, "  a ");
         add_text(r, "b\t ");
         add_text(r, " \t");
     },
     "<r>  a b</r>"},
    {"TextEscaped",
     [](xd_node *doc) { add_text(add_element(doc, "r"), "a<b&c'd\"e>f"); },
     "<r>a&lt;b&amp;c&apos;d&quot;e&gt;f</r>"},
    {"VerbatimTextUnchanged",
     [](xd_node *doc) { add_text(add_element(doc, "r"), "<b>&amp;</b>", 1); },
     "<r><b>&amp;</b></r>"},
    {"LineFeedsAndCarriageReturnsAsTheyStand",
     [](xd_node *doc) { add_text(add_element(doc, "r"), "a\r\nb\n"); },
     "<r>a\r\nb\n</r>"},
    {"AttributeValueTrimmedAtTheEndOnly",
     [](xd_node *doc) { add_attr(add_element(doc, "r"), "a", "  v \t "); },
     "<r a=\"  v\"/>"},
    {"AttributeValueEscaped",
     [](xd_node *doc) { add_attr(add_element(doc, "r"), "a", "<\"&'>"); },
     "<r a=\"&lt;&quot;&amp;&apos;&gt;\"/>"},
    {"AttributeWithoutValue",
     [](xd_node *doc) { add_attr(add_element(doc, "r"), "a", ""); },
     "<r a=\"\"/>"},
    {"AttributeNamespacesNumberedPerElement",
     [](xd_node *doc) {
         // The numbers follow the first use of a URI on the element: urn:u becomes ns1 and serves
         // both a and b, urn:v becomes ns2, and d needs no prefix. Numbering restarts on e, so ns1
         // is declared again there, now for urn:v.
         xd_node *r = add_element(doc, "r");
         add_attr(r, "a", "1", "urn:u");
         add_attr(r, "b", "2", "urn:u");
         add_attr(r, "c", "3", "urn:v");
         add_attr(r, "d", "4");
         add_attr(add_element(r, "e"), "f", "5", "urn:v");
     },
     "<r xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:v\" ns1:a=\"1\" ns1:b=\"2\" ns2:c=\"3\" d=\"4\">\n"
     "    <e xmlns:ns1=\"urn:v\" ns1:f=\"5\"/>\n</r>"},
    {"ElementNamespaceDeclaredWhereItChanges",
     [](xd_node *doc) {
         // A declaration appears where the URI differs from the parent's: on r and on other, but
         // not on same. An element without a namespace gets no declaration either, not even an
         // empty one.
         xd_node *r = add_element(doc, "r", "urn:u");
         add_element(r, "same", "urn:u");
         add_element(r, "other", "urn:v");
         add_element(r, "none");
     },
     "<r xmlns=\"urn:u\">\n    <same/>\n    <other xmlns=\"urn:v\"/>\n    <none/>\n</r>"},
    {"PrefixedElementDeclaresItsPrefix",
     [](xd_node *doc) { add_element(add_element(doc, "p:r", "urn:u"), "p:a", "urn:u"); },
     "<p:r xmlns:p=\"urn:u\">\n    <p:a/>\n</p:r>"},
    {"SchemaLocationWithNamespace",
     [](xd_node *doc) { add_element(doc, "r", "urn:u"); },
     std::string("<r xmlns=\"urn:u\" xmlns:xsi=\"") + kXsi +
         "\" xsi:schemaLocation=\"urn:u r.xsd\"/>",
     XD_FILE_SCHEMA, "r.xsd   "},
    {"NoNamespaceSchemaLocation",
     [](xd_node *doc) { add_element(doc, "r"); },
     std::string("<r xmlns:xsi=\"") + kXsi + "\" xsi:noNamespaceSchemaLocation=\"r.xsd\"/>",
     XD_FILE_SCHEMA, "r.xsd "},
    {"SchemaLocationAlreadyThere",
     [](xd_node *doc) { add_attr(add_element(doc, "r"), "SCHEMALOCATIONX", "x"); },
     "<r SCHEMALOCATIONX=\"x\"/>", XD_FILE_SCHEMA, "r.xsd"},
    {"NoSchemaLocationFlag", [](xd_node *doc) { add_element(doc, "r"); }, "<r/>",
     XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION, "r.xsd"},
    {"SchemaLocationEscaped",
     [](xd_node *doc) { add_element(doc, "r", "urn:a&b"); },
     std::string("<r xmlns=\"urn:a&amp;b\" xmlns:xsi=\"") + kXsi +
         "\" xsi:schemaLocation=\"urn:a&amp;b r.xsd?a=1&amp;b=2\"/>",
     XD_FILE_SCHEMA, "r.xsd?a=1&b=2  "},
    {"ProcessingInstructions",
     [](xd_node *doc) {
         // Trailing white space of the data goes, including the line feed, and null data leaves
         // the bare target. An instruction among the children also breaks the lines, so the text t
         // gets its own.
         xd_node *r = add_element(doc, "r");
         add_pi(r, "a", "data \t\n");
         add_pi(r, "b", nullptr);
         add_text(r, "t");
     },
     "<r>\n    <?a data?>\n    <?b?>\n    t\n</r>"},
    {"InstructionsBesideTheRoot",
     [](xd_node *doc) {
         // At document level an instruction is followed by a line end but the root is not, which
         // is why b stands directly after r.
         add_pi(doc, "a", "1");
         add_element(doc, "r");
         add_pi(doc, "b", "2");
     },
     "<?a 1?>\n<r/><?b 2?>\n"},
    {"NoLineBreaks",
     [](xd_node *doc) {
         // The flag takes away the indentation together with the line ends.
         add_pi(doc, "xml", "version=\"1.0\"");
         mixed_root(doc);
     },
     "<?xml version=\"1.0\"?><r>x<e/>y</r>", XD_FILE_NO_LINE_BREAKS},
    {"PassThroughTextBesideTheRoot",
     [](xd_node *doc) {
         // The last argument marks the text as verbatim. The line feed after the comment is part
         // of that text; the writer adds none.
         add_text(doc, "<!-- mine -->\n", 1);
         add_element(doc, "r");
     },
     "<!-- mine -->\n<r/>"},
    // The declaration goes first wherever it is kept.
    {"DeclarationMovedToTheFront",
     [](xd_node *doc) {
         add_pi(doc, "a", "1");
         add_pi(doc, "xml", "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
         add_element(doc, "r");
     },
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?a 1?>\n<r/>"},
    {"XmlNamespaceAttribute",
     [](xd_node *doc) {
         // The prefix xml is bound to this URI by definition, so it is used without a declaration
         // and without a generated prefix.
         add_attr(add_element(doc, "r"), "lang", "en", "http://www.w3.org/XML/1998/namespace");
     },
     "<r xml:lang=\"en\"/>"},
    {"GeneratedPrefixAvoidsTheElementsPrefix",
     [](xd_node *doc) {
         // The element already binds ns1 to urn:u. Generating ns1 for urn:v would declare the same
         // prefix twice on one element, so the numbers start at 2.
         xd_node *r = add_element(doc, "ns1:r", "urn:u");
         add_attr(r, "a", "1", "urn:v");
         add_attr(r, "b", "2", "urn:w");
     },
     "<ns1:r xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:v\" xmlns:ns3=\"urn:w\" ns2:a=\"1\" ns3:b=\"2\"/>"},
    {"GeneratedPrefixAvoidsAPrefixInUse",
     [](xd_node *doc) {
         // Here ns1 is taken by an ordinary attribute that is itself a declaration. The generated
         // declaration of ns2 is written ahead of the node's own attributes, which keep their
         // order.
         xd_node *r = add_element(doc, "r");
         add_attr(r, "xmlns:ns1", "urn:x");
         add_attr(r, "ns1:a", "1");
         add_attr(r, "b", "2", "urn:v");
     },
     "<r xmlns:ns2=\"urn:v\" xmlns:ns1=\"urn:x\" ns1:a=\"1\" ns2:b=\"2\"/>"},
    {"NamespaceUriEscaped",
     [](xd_node *doc) {
         xd_node *r = add_element(doc, "r", "urn:a<b>");
         add_attr(r, "a", "1", "urn:\"q\"");
     },
     "<r xmlns=\"urn:a&lt;b&gt;\" xmlns:ns1=\"urn:&quot;q&quot;\" ns1:a=\"1\"/>"},
    // Same URI, another prefix: the prefix is bound where it is used.
    {"PrefixBoundWhereTheParentUsesAnother",
     [](xd_node *doc) { add_element(add_element(doc, "r", "urn:u"), "p:a", "urn:u"); },
     "<r xmlns=\"urn:u\">\n    <p:a xmlns:p=\"urn:u\"/>\n</r>"},
    {"PrefixStillBoundFromAnAncestor",
     [](xd_node *doc) {
         // Element a needs a declaration of p, although its URI was bound on g, because only q
         // stands for it there. Element b needs none: q is still in force from g, past the two
         // elements between.
         xd_node *g = add_element(doc, "q:g", "urn:u");
         xd_node *h = add_element(g, "h", "urn:v");
         add_element(add_element(h, "p:a", "urn:u"), "q:b", "urn:u");
     },
     "<q:g xmlns:q=\"urn:u\">\n    <h xmlns=\"urn:v\">\n        <p:a xmlns:p=\"urn:u\">\n"
     "            <q:b/>\n        </p:a>\n    </h>\n</q:g>"},
    {"NonAsciiText",
     [](xd_node *doc) { add_text(add_element(doc, "r\xC3\xA9"), "caf\xC3\xA9 \xE2\x82\xAC"); },
     "<r\xC3\xA9>caf\xC3\xA9 \xE2\x82\xAC</r\xC3\xA9>"},
    {"SingleByteDocumentKeepsItsBytes",
     [](xd_node *doc) {
         // A lone E9 byte is not valid UTF-8 and is accepted because of the declared encoding. The
         // row NotUtf8 writes the same text without a declaration and is refused.
         add_pi(doc, "xml", "version=\"1.0\" encoding=\"ISO-8859-1\"");
         add_text(add_element(doc, "r"), "caf\xE9");
     },
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>caf\xE9</r>"},
    // A document read in UTF-16 or UCS-4 holds UTF-8 texts: it is written
    // in UTF-8, and its declaration says so.
    {"WideDocumentDeclaresUtf8",
     [](xd_node *doc) {
         add_pi(doc, "xml", "version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"");
         add_text(add_element(doc, "r"), "caf\xC3\xA9");
     },
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r>caf\xC3\xA9</r>"},
    {"WideDocumentSingleQuotes",
     [](xd_node *doc) {
         // Just the encoding name is exchanged: the single quotes stay, and the lower-case name is
         // recognised.
         add_pi(doc, "xml", "version='1.0' encoding='iso-10646-ucs-4'");
         add_element(doc, "r");
     },
     "<?xml version='1.0' encoding='UTF-8'?>\n<r/>"},

    // Refused.
    {"NameNotAName", [](xd_node *doc) { add_element(doc, "1a"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"NameWithSpace", [](xd_node *doc) { add_element(doc, "a b"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"NameWithTwoColons", [](xd_node *doc) { add_element(doc, "a:b:c", "urn:u"); }, "", 0,
     nullptr, XD_STATUS_NOT_XML},
    {"EmptyName", [](xd_node *doc) { add_element(doc, ""); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"UnboundPrefix", [](xd_node *doc) { add_element(doc, "p:r"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"AttributeNameNotAName", [](xd_node *doc) { add_attr(add_element(doc, "r"), "-a", "1"); },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"AttributeWithoutName", [](xd_node *doc) { add_attr(add_element(doc, "r"), "", "1"); }, "",
     0, nullptr, XD_STATUS_NOT_XML},
    {"AttributeTwice",
     [](xd_node *doc) {
         // The builder can hang two attributes of one name on an element; the writer is what
         // refuses them.
         xd_node *r = add_element(doc, "r");
         add_attr(r, "a", "1");
         add_attr(r, "a", "2");
     },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"AttributeUnboundPrefix", [](xd_node *doc) { add_attr(add_element(doc, "r"), "p:a", "1"); },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"AttributeBlankNamespace",
     [](xd_node *doc) { add_attr(add_element(doc, "r"), "a", "1", "  "); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"ControlCharacterInText", [](xd_node *doc) { add_text(add_element(doc, "r"), "a\x01"); },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"ZeroByteInsideText",
     [](xd_node *doc) { add_text(add_element(doc, "r"), std::string("a\0b", 3)); }, "<r>a</r>"},
    {"ControlCharacterInAttribute",
     [](xd_node *doc) { add_attr(add_element(doc, "r"), "a", "\x1b[0m"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"NotUtf8", [](xd_node *doc) { add_text(add_element(doc, "r"), "caf\xE9"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"Surrogate", [](xd_node *doc) { add_text(add_element(doc, "r"), "\xED\xA0\x80"); }, "", 0,
     nullptr, XD_STATUS_NOT_XML},
    {"NotACharacter", [](xd_node *doc) { add_text(add_element(doc, "r"), "\xEF\xBF\xBF"); }, "",
     0, nullptr, XD_STATUS_NOT_XML},
    {"InstructionDataWithEnd",
     [](xd_node *doc) { add_pi(add_element(doc, "r"), "a", "x?>y"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"InstructionTargetReserved",
     [](xd_node *doc) { add_pi(add_element(doc, "r"), "XmL", "x"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    // Only the target xml itself is refused: a longer name that begins
    // with those letters, as the style-sheet instruction has, is a target.
    {"InstructionTargetBeginningWithXml",
     [](xd_node *doc) {
         add_pi(doc, "xml-stylesheet", "type=\"text/xsl\" href=\"a.xsl\"");
         add_pi(add_element(doc, "r"), "XMLish", nullptr);
     },
     "<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?>\n<r>\n    <?XMLish?>\n</r>"},
    {"DeclarationInsideTheRoot",
     [](xd_node *doc) { add_pi(add_element(doc, "r"), "xml", "version=\"1.0\""); }, "", 0,
     nullptr, XD_STATUS_NOT_XML},
    {"SecondDeclaration",
     [](xd_node *doc) {
         add_pi(doc, "xml", "version=\"1.0\"");
         add_pi(doc, "xml", "version=\"1.0\"");
         add_element(doc, "r");
     },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"DeclarationNotADeclaration",
     [](xd_node *doc) {
         // XML requires the version in a declaration, so one with an encoding alone is refused.
         add_pi(doc, "xml", "encoding=\"UTF-8\"");
         add_element(doc, "r");
     },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"InstructionTargetWithColon",
     [](xd_node *doc) { add_pi(add_element(doc, "r"), "a:b", "x"); }, "", 0, nullptr,
     XD_STATUS_NOT_XML},
    {"TwoRoots",
     [](xd_node *doc) {
         // Both elements are valid by themselves; the document is refused for having two roots.
         add_element(doc, "r");
         add_element(doc, "s");
     },
     "", 0, nullptr, XD_STATUS_NOT_XML},
    {"NoRoot", [](xd_node *doc) { add_pi(doc, "a", "1"); }, "", 0, nullptr, XD_STATUS_NOT_XML},
    {"XmlNamespaceElsewhere",
     [](xd_node *doc) { add_element(doc, "r", "http://www.w3.org/XML/1998/namespace"); }, "", 0,
     nullptr, XD_STATUS_NOT_XML},
};

INSTANTIATE_TEST_SUITE_P(Trees, Serialise, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores, so a row's name must follow that. The full name reads
                             // Trees/Serialise.WritesTheExpectedText/TextEscaped.
                             return std::string(info.param.name);
                         });

// Sets no line end, so a test here writes carriage return and line feed unless it creates its own
// ScopedLineEnd. The document is freed in the destructor, which also runs when an ASSERT leaves
// the test early.
class SerialiseNodes : public testing::Test {
protected:
    SerialiseNodes() { std::memset(&file, 0, sizeof file); }
    ~SerialiseNodes() override { qZt_xe_xml_dom_free_node(doc, 1); }
    xd_file_info file;
    xd_node *doc = new_document();
};

// The default line end, carriage return and line feed.
TEST_F(SerialiseNodes, DefaultLineEndIsCarriageReturnLineFeed) {
    // Four line ends occur in the text, each two bytes, and the count must include both.
    add_pi(doc, "xml", "version=\"1.0\"");
    mixed_root(doc);
    Written w = serialise(file, doc);
    EXPECT_EQ(w.text, "<?xml version=\"1.0\"?>\r\n<r>\r\n    x\r\n    <e/>\r\n    y\r\n</r>");
    EXPECT_EQ(w.count, static_cast<int32_t>(w.text.size()));
}

// A subtree written on its own: at its depth, in the namespace of its
// ancestors.
TEST_F(SerialiseNodes, SubtreeAtItsDepth) {
    ScopedLineEnd line_end("\n");
    xd_node *r = add_element(doc, "r", "urn:u");
    xd_node *a = add_element(r, "a", "urn:u");
    add_element(a, "b", "urn:u");
    add_text(a, "t");
    // With depth 1 the start tag is not indented, the children get 8 blanks and the end tag 4, so
    // the text fits where the element stands in the whole document. No xmlns is written, because
    // the parent r is in urn:u already.
    Written w = serialise(file, a, 1);
    EXPECT_EQ(w.rc, 0);
    EXPECT_EQ(w.text, "<a>\n        <b/>\n        t\n    </a>");
    // A text node can be written alone too, without indentation or a line end.
    EXPECT_EQ(serialise(file, a->last_child).text, "t");
}

// Schema text padded with zero bytes (LOW-VALUES) loses them like spaces.
TEST_F(SerialiseNodes, SchemaTextPaddedWithZeroBytes) {
    static const char schema[] = "r.xsd \0\0 \0";
    file.flags = XD_FILE_SCHEMA | XD_FILE_NO_LINE_BREAKS;
    file.schema_text = schema;
    // The array holds 10 bytes before its terminator: the name, a blank, two zero bytes, a blank
    // and a zero byte. strlen would stop after 6, so the size is taken from the array.
    file.schema_text_len = sizeof schema - 1;
    add_element(doc, "r");
    Written w = serialise(file, doc);
    EXPECT_EQ(w.rc, 0);
    EXPECT_EQ(w.text, std::string("<r xmlns:xsi=\"") + kXsi +
                          "\" xsi:noNamespaceSchemaLocation=\"r.xsd\"/>");
}

// Attribute nodes and nodes of unknown kinds write nothing on their own.
TEST_F(SerialiseNodes, AttributesWriteNothingOnTheirOwn) {
    xd_node *a = add_attr(add_element(doc, "r"), "a", "1");
    // Success with empty text is expected, not a refusal.
    Written w = serialise(file, a);
    EXPECT_EQ(w.rc, 0);
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.count, 0);
}

// The tree read from a document and written again parses to the same text.
TEST_F(SerialiseNodes, ReadDocumentWrittenAgain) {
    ScopedLineEnd line_end("\n");
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<o:order xmlns:o=\"urn:o\" xmlns:x=\"urn:x\" id=\"7\" x:ref=\"a&amp;b\" xml:lang=\"en\">\n"
        "    <o:item>one &lt; two</o:item>\n"
        "    <?keep this?>\n"
        "</o:order>\n";
    // This tree is separate from the fixture's document and has to be released by the test itself.
    xd_node *read = parse_tree(text);
    ASSERT_NE(read, nullptr);
    Written first = serialise(file, read);
    ASSERT_EQ(first.rc, 0);
    // Prefixes of the source are not reproduced: o becomes the default namespace and x a generated
    // ns1, while xml:lang stays. The line end after the root is not written again.
    EXPECT_EQ(first.text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<order xmlns=\"urn:o\" xmlns:ns1=\"urn:x\" id=\"7\" ns1:ref=\"a&amp;b\" "
              "xml:lang=\"en\">\n"
              "    <item>one &lt; two</item>\n"
              "    <?keep this?>\n"
              "</order>")
        << "the local names are kept, with generated prefixes";
    qZt_xe_xml_dom_free_node(read, 1);
}

// Pass-through text is the program's own: written as it is, unchecked.
TEST_F(SerialiseNodes, PassThroughTextUnchecked) {
    // Neither byte would pass as ordinary text: 01 is a control character and a lone FF is not
    // UTF-8.
    add_text(add_element(doc, "r"), "\x01\xFF", 1);
    Written w = serialise(file, doc);
    EXPECT_EQ(w.rc, 0);
    EXPECT_EQ(w.text, "<r>\x01\xFF</r>");
}

// Deep trees: no recursion on the depth.
TEST_F(SerialiseNodes, DeepTree) {
    // With indentation the output would grow with the square of the depth.
    file.flags = XD_FILE_NO_LINE_BREAKS;
    const int depth = 200000;
    xd_node *e = add_element(doc, "r");
    // Starts at 1 because r is the first level, which leaves 199,999 elements named e.
    for (int i = 1; i < depth; ++i)
        e = add_element(e, "e");
    add_text(e, "x");
    Written w = serialise(file, doc);
    // Must stop here on failure: substr throws when its start lies beyond a shorter text.
    ASSERT_EQ(w.rc, 0);
    // The start tags, the x and the end tags add up to 3 + 599,997 + 1 + 799,996 + 4 = 1,400,001
    // bytes.
    EXPECT_EQ(w.text.size(), 3 + (depth - 1) * 3u + 1 + (depth - 1) * 4u + 4);
    EXPECT_EQ(w.text.substr(0, 9), "<r><e><e>");
    // The innermost start tag begins after r and 199,998 tags of three bytes, at 3 + 599,994 =
    // 599,997.
    EXPECT_EQ(w.text.substr(3 * depth - 3, 10), "<e>x</e></");
    EXPECT_EQ(w.text.substr(w.text.size() - 8), "</e></r>");
}

} // namespace
