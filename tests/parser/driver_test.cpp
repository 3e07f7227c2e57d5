// The parse driver in tree mode: nodes built, the XML declaration node, the
// error record, result codes 0 to 3, validation against a schema, and the
// safe handling of entities (bounded expansion, no external fetches).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "cobxml.h"
#include "platform/alloc.h"
#include "support/parse_runs.h"

namespace {

using xd_test::repeat;

// One tree-mode parse with its document node and error record.
struct TreeParse {
    xd_node *doc = nullptr;
    xd_parse_error record;
    xd_parse_error *record_ptr = &record;
    int32_t result = -1;

    TreeParse(const std::string &text, uint32_t flags = XD_PARSE_TREE, const char *grammars = nullptr) {
        std::memset(&record, 0x55, sizeof record);
        record.message = nullptr;
        std::string g = grammars != nullptr ? grammars : "";
        result = qZt_xe_xml_dom_parse(grammars != nullptr ? &g[0] : nullptr, text.data(),
                                      static_cast<int32_t>(text.size()), &doc, &record_ptr,
                                      flags);
    }
    ~TreeParse() {
        if (doc != nullptr)
            qZt_xe_xml_dom_free_node(doc, 0);
        std::free(record.message);
    }
};

std::string str(const char *s) { return s != nullptr ? s : "(null)"; }

TEST(TreeMode, NodesAndDeclaration) {
    TreeParse p("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                "<r a=\"1&amp;2\"><c>t&amp;u\n\t</c><?p d?><e/></r>");
    ASSERT_EQ(0, p.result);
    EXPECT_EQ(0, p.record.column);
    EXPECT_EQ(0, p.record.line);
    EXPECT_EQ(0u, p.record.code);
    EXPECT_EQ(0, p.record.xml_domain);
    EXPECT_EQ(nullptr, p.record.message);
    ASSERT_NE(nullptr, p.doc);
    EXPECT_EQ(XD_DOCUMENT, p.doc->kind);
    xd_node *decl = p.doc->first_child;
    ASSERT_NE(nullptr, decl);
    EXPECT_EQ(XD_PI, decl->kind);
    EXPECT_EQ("xml", str(decl->name));
    EXPECT_EQ("version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"", str(decl->value));
    xd_node *r = decl->next;
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("r", str(r->name));
    ASSERT_NE(nullptr, r->first_attr);
    EXPECT_EQ("a", str(r->first_attr->name));
    EXPECT_EQ("1&2", str(r->first_attr->value));
    xd_node *c = r->first_child;
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("c", str(c->name));
    ASSERT_NE(nullptr, c->first_child);
    EXPECT_EQ(XD_TEXT, c->first_child->kind);
    EXPECT_EQ("t&u  ", str(c->first_child->value)); // one node, blank tail as spaces
    EXPECT_EQ(nullptr, c->first_child->next);
    xd_node *pi = c->next;
    ASSERT_NE(nullptr, pi);
    EXPECT_EQ(XD_PI, pi->kind);
    EXPECT_EQ("p", str(pi->name));
    EXPECT_EQ("d", str(pi->value));
    ASSERT_NE(nullptr, pi->next);
    EXPECT_EQ("e", str(pi->next->name));
}

TEST(TreeMode, DeclarationWithoutEncoding) {
    TreeParse p("<?xml version=\"1.0\" standalone=\"no\"?><r/>");
    ASSERT_EQ(0, p.result);
    EXPECT_EQ("version=\"1.0\" standalone=\"no\"", str(p.doc->first_child->value));
}

TEST(TreeMode, NamespacesOnNodes) {
    TreeParse p("<p:r xmlns:p=\"urn:x\" p:a=\"v\"/>");
    ASSERT_EQ(0, p.result);
    xd_node *r = p.doc->first_child;
    EXPECT_EQ("r", str(r->name));
    EXPECT_EQ("urn:x", str(r->ns_uri));
    // Namespace declarations are not reported in tree mode.
    ASSERT_NE(nullptr, r->first_attr);
    EXPECT_EQ("a", str(r->first_attr->name));
    EXPECT_EQ(nullptr, r->first_attr->next);
}

struct ResultCase {
    const char *label;
    std::string doc;
    int32_t result;
};

class Results : public ::testing::TestWithParam<ResultCase> {};

TEST_P(Results, CodeFromLastReport) {
    const ResultCase &c = GetParam();
    TreeParse p(c.doc);
    EXPECT_EQ(c.result, p.result);
    if (c.result != 0) {
        EXPECT_GT(p.record.line, 0);
        EXPECT_NE(nullptr, p.record.message);
        EXPECT_EQ(1, p.record.xml_domain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Driver, Results,
    ::testing::Values(ResultCase{"well_formed", "<a>x</a>", 0},
                      ResultCase{"text_after_root", "<a/><b/>", 1},
                      ResultCase{"empty", "", 2},
                      ResultCase{"unclosed", "<a>", 3},
                      // A malformed declaration is not "a complete document".
                      ResultCase{"bad_declaration",
                                 "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>", 3},
                      // Document input hands the text over with its
                      // terminating zero byte; zero bytes that end the text
                      // are not more data.
                      ResultCase{"zero_byte_terminator", std::string("<a/>\0", 5), 0},
                      ResultCase{"zero_byte_padding", std::string("<a/>\n\0\0\0\0", 9), 0},
                      ResultCase{"zero_byte_then_blanks", std::string("<a/>\0  \r\n\0", 9), 0},
                      ResultCase{"blank_zero_byte_blanks", std::string(" \n\0 \0", 5), 2},
                      // A zero byte after the root with more text behind it:
                      // the parser stops reading there.
                      ResultCase{"zero_byte_then_text", std::string("<a/>\0<b/>\0", 10), 1},
                      ResultCase{"blank_zero_byte_then_text",
                                 std::string("<a/> \n \0 <b/>", 13), 1},
                      ResultCase{"blank_and_terminator", std::string("  \n\0", 4), 2},
                      ResultCase{"declaration_only", "<?xml version=\"1.0\"?><!-- c -->", 2},
                      // Text where the root element should start is no
                      // empty document.
                      ResultCase{"text_before_root", "junk", 3},
                      ResultCase{"text_then_root", "x<b/>", 3},
                      ResultCase{"declaration_then_text", "<?xml version=\"1.0\"?>junk", 3},
                      ResultCase{"zero_byte_then_root", std::string("\0<b/>\0", 6), 3},
                      // The same in UTF-16 after a byte order mark.
                      ResultCase{"utf16_blank", std::string("\xFF\xFE \0\n\0\0", 7), 2},
                      ResultCase{"utf16_text_before_root",
                                 std::string("\xFF\xFEj\0u\0n\0k\0\0", 11), 3}),
    [](const ::testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.label); });

TEST(TreeMode, ErrorRecordHoldsParserNumbering) {
    TreeParse p("<a/><b/>");
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(184u, p.record.code); // XMLErrs::ExpectedCommentOrPI in Xerces-C 3.2.4
    EXPECT_EQ(1, p.record.line);
    EXPECT_EQ(5, p.record.column);
}

TEST(Validation, SchemaPassesAndFails) {
    std::string grammar = std::string(XD_TEST_DATA_DIR) + "/schema_ok.xsd";
    TreeParse ok("<order><qty>3</qty></order>", XD_PARSE_TREE | XD_PARSE_VALIDATE,
                 grammar.c_str());
    EXPECT_EQ(0, ok.result);
    TreeParse bad("<order><qty>three</qty></order>", XD_PARSE_TREE | XD_PARSE_VALIDATE,
                  grammar.c_str());
    EXPECT_EQ(3, bad.result);
    EXPECT_NE(nullptr, bad.record.message);
    // Validation only: no nodes, the error still reported.
    std::string g2 = "  " + grammar + "  ";
    xd_parse_error record{};
    xd_parse_error *rp = &record;
    std::string doc = "<order><qty>x</qty></order>";
    EXPECT_EQ(3, qZt_xe_xml_dom_parse(&g2[0], doc.data(), static_cast<int32_t>(doc.size()),
                                      nullptr, &rp, XD_PARSE_TREE | XD_PARSE_VALIDATE_ONLY));
    EXPECT_GT(record.line, 0);
    std::free(record.message);
}

TEST(Security, EntityExpansionBombEndsInError) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 12; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    doc += "]><b>&l11;</b>";
    TreeParse p(doc);
    EXPECT_EQ(3, p.result);
    EXPECT_NE(nullptr, p.record.message);
}

TEST(Security, ExternalEntitiesAreNotFetched) {
    std::string uri = std::string("file://") + XD_TEST_DATA_DIR + "/secret.txt";
    std::string doc = "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + uri + "\"><!ENTITY % p SYSTEM \"" +
                      uri + "\"> %p;]><a>x&e;y</a>";
    TreeParse p(doc);
    ASSERT_NE(nullptr, p.doc);
    ASSERT_NE(nullptr, p.doc->first_child);
    xd_node *text = p.doc->first_child->first_child;
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("xy", str(text->value));
    EXPECT_EQ(0, p.result);
}

TEST(Security, ExternalEntityNotFetchedInEventMode) {
    std::string uri = std::string("file://") + XD_TEST_DATA_DIR + "/secret.txt";
    std::string doc = "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + uri + "\">]><a>&e;</a>";
    xd_parse_info head{};
    qZt_xe_xmlparse(&head, doc.data(), static_cast<int32_t>(doc.size()), 0);
    for (xd_parse_info *ev = head.next; ev != nullptr;) {
        if (ev->text != nullptr) {
            EXPECT_EQ(nullptr, std::strstr(ev->text, "SECRET"));
        }
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
}

// Xerces-C never gives back some blocks of its own (the entity record of an
// external subset, the content-model nodes of a malformed element
// declaration); a parse still leaves no block of the library's behind.
TEST(Memory, NothingLeftAfterParsesThatXercesLosesBlocksIn) {
    const struct {
        const char *label;
        const char *doc;
        uint32_t flags;
    } cases[] = {
        {"validating tree, external subset", "<!DOCTYPE a SYSTEM \"x\"><a/>",
         XD_PARSE_TREE | XD_PARSE_VALIDATE},
        {"validating events, external subset", "<!DOCTYPE a SYSTEM \"x\"><a/>", XD_PARSE_VALIDATE},
        {"validating, nothing but the declaration", "<!DOCTYPE a SYSTEM \"\">",
         XD_PARSE_VALIDATE},
        {"malformed content model", "<!DOCTYPE a [<!ELEMENT a ((#PCDATA))>]><a/>", XD_PARSE_TREE},
        {"malformed content model, events", "<!DOCTYPE a [<!ELEMENT a ((#PCDATA))>]><a/>", 0},
    };
    auto parse = [](const std::string &doc, uint32_t flags) {
        if ((flags & XD_PARSE_TREE) != 0) {
            TreeParse p(doc, flags);
            xd_free(p.record.message); // through the seam, to be counted
            p.record.message = nullptr;
            return;
        }
        xd_parse_info head{};
        qZt_xe_xmlparse(&head, doc.data(), static_cast<int32_t>(doc.size()), flags);
        for (xd_parse_info *ev = head.next; ev != nullptr;) {
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        parse(c.doc, c.flags); // whatever a first parse sets up once
        xd_alloc_test_arm(0);
        parse(c.doc, c.flags);
        const long live = xd_alloc_test_live();
        xd_alloc_test_disarm();
        EXPECT_EQ(0, live);
    }
}

// Our callbacks and the tree release are iterative; the depth is bounded
// here only because Xerces-C's own namespace lookup walks its element stack
// for every element, which makes very deep documents slow in the parser.
// The nesting bound is raised to let it through.
TEST(TreeMode, VeryDeepDocument) {
    const size_t depth = 20000;
    setenv("XD_MAX_NESTING", "20000", 1);
    std::string doc;
    doc.reserve(depth * 7 + 8);
    for (size_t i = 0; i < depth; ++i)
        doc += "<a>";
    doc += "x";
    for (size_t i = 0; i < depth; ++i)
        doc += "</a>";
    TreeParse p(doc);
    EXPECT_EQ(0, p.result);
    size_t levels = 0;
    for (xd_node *n = p.doc->first_child; n != nullptr && n->kind == XD_ELEMENT;
         n = n->first_child)
        ++levels;
    EXPECT_EQ(depth, levels);
    unsetenv("XD_MAX_NESTING");
}

// A file read by name stops at a zero byte after the root element like a
// text does: the rest is more data, reported where the parser stopped.
TEST(TreeMode, SystemIdentifierWithZeroByteAfterTheRoot) {
    char path[] = "/tmp/xd-driver-nul-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char bytes[] = "<a/>\n\0<b/>";
    ASSERT_EQ(static_cast<ssize_t>(sizeof bytes - 1), write(fd, bytes, sizeof bytes - 1));
    close(fd);
    xd_node *doc = nullptr;
    xd_parse_error record{};
    xd_parse_error *rp = &record;
    EXPECT_EQ(1, qZt_xe_xml_dom_parse(nullptr, path, 0, &doc, &rp,
                                      XD_PARSE_TREE | XD_PARSE_SYSTEM_ID));
    EXPECT_EQ(2, record.line);
    EXPECT_EQ(1, record.xml_domain);
    EXPECT_NE(nullptr, record.message);
    ASSERT_NE(nullptr, doc);
    ASSERT_NE(nullptr, doc->first_child);
    qZt_xe_xml_dom_free_node(doc, 0);
    std::free(record.message);
    unlink(path);
}

TEST(TreeMode, SystemIdentifier) {
    std::string path = std::string(XD_TEST_DATA_DIR) + "/schema_ok.xsd";
    xd_node *doc = nullptr;
    xd_parse_error record{};
    xd_parse_error *rp = &record;
    EXPECT_EQ(0, qZt_xe_xml_dom_parse(nullptr, path.c_str(), 0, &doc, &rp,
                                      XD_PARSE_TREE | XD_PARSE_SYSTEM_ID));
    ASSERT_NE(nullptr, doc);
    ASSERT_NE(nullptr, doc->first_child);
    qZt_xe_xml_dom_free_node(doc, 0);
    std::free(record.message);
}

} // namespace

namespace {

std::vector<std::string> event_names(const std::string &doc, uint32_t options) {
    xd_parse_info head{};
    qZt_xe_xmlparse(&head, doc.data(), static_cast<int32_t>(doc.size()), options);
    std::vector<std::string> names;
    for (xd_parse_info *ev = head.next; ev != nullptr;) {
        std::string n(ev->name, 30);
        n = n.substr(0, n.find_last_not_of(' ') + 1);
        if (n == "EXCEPTION")
            n += " " + std::to_string(ev->code);
        names.push_back(n);
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
    return names;
}

TEST(EventErrors, ContradictoryEncodingWarningIsIgnored) {
    std::vector<std::string> n =
        event_names("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 0);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ("END-OF-DOCUMENT", n.back());
    for (const std::string &s : n)
        EXPECT_EQ(std::string::npos, s.find("EXCEPTION"));
}

TEST(EventErrors, ValidationErrorIsException201) {
    std::vector<std::string> n =
        event_names("<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>x</a>", XD_PARSE_VALIDATE);
    bool found = false;
    for (const std::string &s : n)
        found = found || s == "EXCEPTION 201";
    EXPECT_TRUE(found);
}

TEST(EventErrors, EntityBombEndsInException) {
    std::string doc = "<!DOCTYPE b [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 12; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    doc += "]><b>&l11;</b>";
    std::vector<std::string> n = event_names(doc, 0);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(0u, n.back().rfind("EXCEPTION", 0));
}

TEST(EventErrors, ResultCodesInEventMode) {
    xd_parse_info head{};
    // The driver's result is not used by XML PARSE; a refusal gives 0.
    EXPECT_EQ(0, qZt_xe_xmlparse(&head, "<a/>", 4, XD_PARSE_EBCDIC));
    ASSERT_NE(nullptr, head.next);
    EXPECT_EQ(nullptr, head.next->next);
    qZt_xe_xmlparse_delete_info(head.next);
    // Even with the tree bit the queue is filled, never a tree.
    xd_parse_info head2{};
    EXPECT_EQ(0, qZt_xe_xmlparse(&head2, "<a/>", 4, XD_PARSE_TREE));
    ASSERT_NE(nullptr, head2.next);
    for (xd_parse_info *ev = head2.next; ev != nullptr;) {
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
}

} // namespace

namespace {

// Tree texts are UTF-8 document text without a declaration and for UTF-16
// documents; a declared single-byte encoding gives texts in that encoding.
TEST(TreeMode, TextEncodings) {
    TreeParse plain("<a>\xC3\xA9\xE6\x97\xA5</a>");
    ASSERT_EQ(0, plain.result);
    EXPECT_EQ("\xC3\xA9\xE6\x97\xA5", str(plain.doc->first_child->first_child->value));
    TreeParse latin("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
    ASSERT_EQ(0, latin.result);
    EXPECT_EQ("\xE9", str(latin.doc->first_child->next->first_child->value));
    std::u16string wide = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9</a>";
    std::string bytes = "\xFF\xFE" + std::string(reinterpret_cast<const char *>(wide.data()),
                                                 wide.size() * 2);
    TreeParse utf16(bytes);
    ASSERT_EQ(0, utf16.result);
    EXPECT_EQ("\xC3\xA9", str(utf16.doc->first_child->next->first_child->value));
}

} // namespace

namespace {

TEST(TreeMode, WhitespaceAndCdata) {
    TreeParse p("<a>\n  <b>x<![CDATA[<y>]]>\n</b>\n  <c> </c></a>");
    ASSERT_EQ(0, p.result);
    xd_node *a = p.doc->first_child;
    ASSERT_NE(nullptr, a);
    xd_node *b = a->first_child; // the blank run before <b> is dropped
    ASSERT_NE(nullptr, b);
    EXPECT_EQ("b", str(b->name));
    ASSERT_NE(nullptr, b->first_child);
    EXPECT_EQ("x<y> ", str(b->first_child->value)); // CDATA content merged, blank tail a space
    xd_node *c = b->next;
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("c", str(c->name));
    EXPECT_EQ(nullptr, c->first_child); // whitespace only: no text node
}

} // namespace

namespace {

// Texts that the parser hands over in many runs (one per reference, one
// per entity, a CDATA section in between) end up as one text node holding
// exactly the joined runs, each run's blank tail as spaces.
struct RunCase {
    const char *label;
    std::string doc;
    std::string text; // of the root's first child
    size_t nodes;     // text nodes under the root
};

class ManyRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ManyRuns, OneTextNodeWithTheJoinedRuns) {
    const RunCase &c = GetParam();
    TreeParse p(c.doc);
    ASSERT_EQ(0, p.result);
    xd_node *root = p.doc->first_child;
    while (root != nullptr && root->kind != XD_ELEMENT)
        root = root->next;
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, root->first_child);
    EXPECT_EQ(XD_TEXT, root->first_child->kind);
    EXPECT_EQ(c.text, str(root->first_child->value));
    size_t nodes = 0;
    for (xd_node *n = root->first_child; n != nullptr; n = n->next)
        nodes += n->kind == XD_TEXT ? 1 : 0;
    EXPECT_EQ(c.nodes, nodes);
}

const std::string kEntityDoc = "<!DOCTYPE r [<!ENTITY e \"xy\">]>";

INSTANTIATE_TEST_SUITE_P(
    Driver, ManyRuns,
    ::testing::Values(
        RunCase{"references", "<r>" + repeat("a&amp;", 5000) + "</r>", repeat("a&", 5000), 1},
        RunCase{"entities", kEntityDoc + "<r>" + repeat("&e;-", 3000) + "</r>",
                repeat("xy-", 3000), 1},
        RunCase{"blank_tails", "<r>" + repeat("a\n&lt;\t", 2000) + "</r>",
                repeat("a <\t", 1999) + "a < ", 1},
        RunCase{"non_ascii", "<r>" + repeat("\xC3\xA9&#x65E5;", 2000) + "</r>",
                repeat("\xC3\xA9\xE6\x97\xA5", 2000), 1},
        RunCase{"cdata_between", "<r>a&amp;<![CDATA[<b>]]>c&lt;</r>", "a&<b>c<", 1},
        // A blank first run is dropped, a blank later run joins as spaces.
        RunCase{"blank_first", "<r>\n\t&amp;\n</r>", "& ", 1},
        // Markup between runs starts a new text node.
        RunCase{"split_by_element", "<r>a&amp;b<x/>c&amp;d</r>", "a&b", 2},
        RunCase{"split_by_pi", "<r>a&amp;<?p d?>&amp;c</r>", "a&", 2},
        RunCase{"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" +
                              repeat("\xE9&amp;", 1000) + "</r>",
                repeat("\xE9&", 1000), 1}),
    [](const ::testing::TestParamInfo<RunCase> &i) { return std::string(i.param.label); });

} // namespace

namespace {

// A document in a UTF-16 or UCS-4 form keeps UTF-8 texts in its tree
// whatever name its declaration gives that form: the declaration node and
// every text come out whole, as for a declaration of UTF-16.
struct WideCase {
    const char *label;
    const char *encoding; // as declared
    int width;            // bytes a character: 2 (UTF-16LE) or 4 (UCS-4LE)
};

class WideDeclarations : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideDeclarations, TextsStayUtf8) {
    const WideCase &c = GetParam();
    std::u32string doc = U"\uFEFF<?xml version=\"1.0\" encoding=\"";
    for (const char *e = c.encoding; *e != '\0'; ++e)
        doc += static_cast<char32_t>(*e);
    doc += U"\"?><a b=\"\u00e9y\">\u00e9x</a>";
    std::string bytes;
    for (char32_t ch : doc)
        for (int k = 0; k < c.width; ++k)
            bytes += static_cast<char>((ch >> (8 * k)) & 0xFF);
    TreeParse p(bytes);
    ASSERT_EQ(0, p.result);
    xd_node *decl = p.doc->first_child;
    ASSERT_NE(nullptr, decl);
    EXPECT_EQ("xml", str(decl->name));
    EXPECT_EQ("version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"", str(decl->value));
    xd_node *a = decl->next;
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("a", str(a->name));
    ASSERT_NE(nullptr, a->first_attr);
    EXPECT_EQ("\xC3\xA9y", str(a->first_attr->value));
    ASSERT_NE(nullptr, a->first_child);
    EXPECT_EQ("\xC3\xA9x", str(a->first_child->value));
}

INSTANTIATE_TEST_SUITE_P(
    Driver, WideDeclarations,
    ::testing::Values(WideCase{"utf16", "UTF-16", 2}, WideCase{"ucs2_lower", "ucs2", 2},
                      WideCase{"ucs_2", "UCS-2", 2}, WideCase{"iso_ucs_2", "ISO-10646-UCS-2", 2},
                      WideCase{"ucs4", "UCS-4", 4}, WideCase{"utf32", "UTF-32", 4}),
    [](const ::testing::TestParamInfo<WideCase> &i) { return std::string(i.param.label); });

} // namespace
