// The expansion bound: the text a parse delivers (character data and
// attribute values) may pass the document's size by at most the bound
// (XD_MAX_ENTITY_EXPANSION_CHARS), and the parser's memory is bounded in
// proportion, which stops values that the parser expands before it reports
// them (attribute values, attribute defaults). Past either a tree-mode parse
// fails (result 3) and XML PARSE ends with an EXCEPTION.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "parser/handler.h"
#include "support/http_server.h"
#include "support/parse_runs.h"

namespace {

using xd_test::last_event;
using xd_test::repeat;
using xd_test::tree_parse;

// A document whose entity e holds `width` characters.
std::string with_entity(size_t width, const std::string &rest) {
    return "<!DOCTYPE r [<!ENTITY e \"" + std::string(width, 'y') + "\">" + rest;
}

struct ExpansionCase {
    const char *label;
    std::string doc;
    bool refused;
};

class Expansion : public ::testing::TestWithParam<ExpansionCase> {
protected:
    void SetUp() override { bound_.set("1000"); }
    xd_test::ScopedEnv bound_{"XD_MAX_ENTITY_EXPANSION_CHARS"};
};

TEST_P(Expansion, RefusedPastTheBound) {
    const ExpansionCase &c = GetParam();
    std::string message;
    EXPECT_EQ(c.refused ? 3 : 0, tree_parse(c.doc, &message)) << message;
    EXPECT_EQ(c.refused, !message.empty()) << message;
    EXPECT_EQ(c.refused ? "EXCEPTION" : "END-OF-DOCUMENT", last_event(c.doc));
}

INSTANTIATE_TEST_SUITE_P(
    Parser, Expansion,
    ::testing::Values(
        // 900 characters added to a document of about 100 bytes: within.
        ExpansionCase{"content_within", with_entity(100, "]><r>" + repeat("&e;", 9) + "</r>"),
                      false},
        ExpansionCase{"content_past", with_entity(100, "]><r>" + repeat("&e;", 12) + "</r>"),
                      true},
        ExpansionCase{"attribute_within",
                      with_entity(100, "]><r a=\"" + repeat("&e;", 9) + "\"/>"), false},
        ExpansionCase{"attribute_past",
                      with_entity(100, "]><r a=\"" + repeat("&e;", 12) + "\"/>"), true},
        // Spread over many elements and attributes, the text still adds up.
        ExpansionCase{"many_elements",
                      with_entity(100, "]><r>" + repeat("<c a=\"&e;\">&e;</c>", 8) + "</r>"),
                      true},
        // An attribute default is delivered with every element that lacks it.
        ExpansionCase{"default_per_element",
                      "<!DOCTYPE r [<!ATTLIST c a CDATA \"" + std::string(200, 'z') +
                          "\">]><r>" + repeat("<c/>", 8) + "</r>",
                      true},
        // The names of defaulted attributes come from the declarations too.
        ExpansionCase{"default_names_per_element",
                      "<!DOCTYPE r [<!ATTLIST c " + std::string(200, 'n') +
                          " CDATA \"z\">]><r>" + repeat("<c/>", 8) + "</r>",
                      true},
        // A parameter entity is read again at every reference: the text of
        // the declarations it brings counts each time.
        ExpansionCase{"parameter_entity_blanks",
                      "<!DOCTYPE r [<!ENTITY % p \"" + std::string(100, ' ') + "\">" +
                          repeat("%p;", 12) + "]><r/>",
                      true},
        ExpansionCase{"parameter_entity_declarations",
                      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY x '" + std::string(100, 'v') +
                          "'>\">" + repeat("%p;", 12) + "]><r/>",
                      true},
        ExpansionCase{"parameter_entity_comments",
                      "<!DOCTYPE r [<!ENTITY % p \"<!--" + std::string(100, 'c') + "-->\">" +
                          repeat("%p;", 12) + "]><r/>",
                      true},
        ExpansionCase{"parameter_entity_within",
                      "<!DOCTYPE r [<!ENTITY % p \"<!--" + std::string(100, 'c') + "-->\">" +
                          repeat("%p;", 5) + "]><r/>",
                      false},
        // Elements and attributes an entity brings count too, not only text.
        ExpansionCase{"elements_from_an_entity",
                      "<!DOCTYPE r [<!ENTITY e \"" + repeat("<a/>", 5) + "\">]><r>" +
                          repeat("&e;", 20) + "</r>",
                      true},
        ExpansionCase{"elements_from_an_entity_within",
                      "<!DOCTYPE r [<!ENTITY e \"" + repeat("<a/>", 5) + "\">]><r>" +
                          repeat("&e;", 5) + "</r>",
                      false},
        ExpansionCase{"attributes_from_an_entity",
                      "<!DOCTYPE r [<!ENTITY e \"<a b='' c='' d='' e=''/>\">]><r>" +
                          repeat("&e;", 30) + "</r>",
                      true},
        ExpansionCase{"comments_from_an_entity",
                      "<!DOCTYPE r [<!ENTITY e \"" + repeat("<!---->", 5) + "\">]><r>" +
                          repeat("&e;", 20) + "</r>",
                      true},
        ExpansionCase{"instructions_from_an_entity",
                      "<!DOCTYPE r [<!ENTITY e \"" + repeat("<?p?>", 5) + "\">]><r>" +
                          repeat("&e;", 20) + "</r>",
                      true},
        ExpansionCase{"empty_sections_from_an_entity",
                      "<!DOCTYPE r [<!ENTITY e \"" + repeat("<![CDATA[]]>", 5) + "\">]><r>" +
                          repeat("&e;", 20) + "</r>",
                      true},
        // Values the parser expands in one piece before it reports them: its
        // memory bound ends the parse (here near 64 MB, some ten million
        // characters in), long before the 500 million characters it asks for.
        ExpansionCase{"attribute_in_one_piece",
                      with_entity(50000, "]><r a=\"" + repeat("&e;", 10000) + "\"/>"), true},
        ExpansionCase{"attribute_default_in_one_piece",
                      with_entity(50000, "<!ATTLIST r a CDATA \"" + repeat("&e;", 10000) +
                                             "\">]><r/>"),
                      true},
        // Plain text, however long, is the document's own.
        ExpansionCase{"long_plain_text", "<r a=\"" + std::string(5000, 'x') + "\">" +
                                             std::string(5000, 'x') + "</r>",
                      false},
        // The parser's memory for a long value of the document's own is
        // well within its bound.
        ExpansionCase{"long_plain_attribute", "<r a=\"" + std::string(1 << 20, 'x') + "\"/>",
                      false}),
    [](const ::testing::TestParamInfo<ExpansionCase> &i) { return std::string(i.param.label); });

// A tree's element and attribute nodes each keep a copy of their namespace
// URI: the characters of a long URI past its first 256 count for every
// copy (XML PARSE makes none).
TEST(ExpansionOfNamespaceCopies, LongUrisCountForEveryNode) {
    xd_test::ScopedEnv bound("XD_MAX_ENTITY_EXPANSION_CHARS");
    bound.set("1000");
    const struct {
        const char *label;
        size_t uri; // characters of the URI
        const char *child;
        size_t children;
        bool refused;
    } cases[] = {
        {"ordinary_uri", 256, "<a/>", 100, false},
        {"long_uri", 300, "<a/>", 30, true},
        {"long_uri_few_elements", 300, "<a/>", 10, false},
        {"long_uri_attributes", 300, "<a p:b='' p:c=''/>", 10, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string uri(c.uri, 'u');
        std::string doc = "<r xmlns='" + uri + "' xmlns:p='" + uri + "'>" +
                          repeat(c.child, c.children) + "</r>";
        std::string message;
        EXPECT_EQ(c.refused ? 3 : 0, tree_parse(doc, &message)) << message;
        EXPECT_EQ("END-OF-DOCUMENT", last_event(doc));
    }
}

TEST(DeclarationWorkSetting, DefaultIsTenTimesTheDocumentAndAtLeastAHundredMillion) {
    xd_test::ScopedEnv bound("XD_MAX_DECLARATION_WORK");
    bound.unset();
    EXPECT_EQ(100000000u, XmlDomHandlers::maxDeclarationWork(0));
    EXPECT_EQ(100000000u, XmlDomHandlers::maxDeclarationWork(10000000));
    EXPECT_EQ(300000000u, XmlDomHandlers::maxDeclarationWork(30000000));
    bound.set("2500");
    EXPECT_EQ(2500u, XmlDomHandlers::maxDeclarationWork(30000000));
}

TEST(ExpansionSetting, DefaultIsTenTimesTheDocumentAndAtLeastTenMillion) {
    xd_test::ScopedEnv bound("XD_MAX_ENTITY_EXPANSION_CHARS");
    bound.unset();
    EXPECT_EQ(10000000u, XmlDomHandlers::maxEntityExpansion(0));
    EXPECT_EQ(10000000u, XmlDomHandlers::maxEntityExpansion(1000000));
    EXPECT_EQ(30000000u, XmlDomHandlers::maxEntityExpansion(3000000));
    bound.set(" 2500 ");
    EXPECT_EQ(2500u, XmlDomHandlers::maxEntityExpansion(3000000));
    bound.set("+2500");
    EXPECT_EQ(10000000u, XmlDomHandlers::maxEntityExpansion(0));
}

} // namespace
