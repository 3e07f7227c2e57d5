// What a document's declarations can make the parser do is bounded: the
// size of each content model and of all of them together in a validating
// parse (the model's blocks are counted while it is read), and the steps the
// declarations attach to each element (XD_MAX_DECLARATION_WORK): the
// attributes declared for it, the namespace declarations in scope, and in a
// validating parse the names searched in the parent's model and the
// enumerations of its enumerated attributes.
// Past a bound a tree-mode parse fails (result 3, with a message) and XML
// PARSE ends with an EXCEPTION.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "support/http_server.h"
#include "support/parse_runs.h"

namespace {

using xd_test::last_event;
using xd_test::repeat;
using xd_test::tree_parse;

// "b0|b1|...": n names joined by sep.
std::string names(size_t n, const char *sep, const char *stem = "b") {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i == 0 ? "" : sep) + std::string(stem) + std::to_string(i);
    return out;
}

// Declarations of the elements b0 ... b(n-1) as empty.
std::string empty_elements(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += "<!ELEMENT b" + std::to_string(i) + " EMPTY>";
    return out;
}

// Root r of mixed content over b0 ... b(n-1), holding children copies of b0.
std::string mixed_with_children(size_t n, size_t children) {
    return "<!DOCTYPE r [<!ELEMENT r (#PCDATA|" + names(n, "|") + ")*>" + empty_elements(n) +
           "]><r>" + repeat("<b0/>", children) + "</r>";
}

// Root r with element e declaring `attributes` attributes, used `uses` times.
std::string declared_attributes(size_t attributes, size_t uses) {
    return "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ATTLIST e " +
           names(attributes, " CDATA #IMPLIED ", "a") + " CDATA #IMPLIED>]><r>" +
           repeat("<e/>", uses) + "</r>";
}

// Element e with an attribute of `values` enumerated values, used `uses` times.
std::string enumerated_attribute(size_t values, size_t uses) {
    return "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ATTLIST e v (" +
           names(values, "|", "v") + ") #IMPLIED>]><r>" + repeat("<e v=\"v0\"/>", uses) +
           "</r>";
}

// `models` elements whose content model has 100 particles (99 names and *).
std::string models_of_100(size_t models) {
    std::string decls;
    for (size_t i = 0; i < models; ++i)
        decls += "<!ELEMENT m" + std::to_string(i) + " (" + names(99, "|") + ")*>";
    return "<!DOCTYPE r [<!ELEMENT r EMPTY>" + decls + empty_elements(99) + "]><r/>";
}

// Root r declaring 800 namespace prefixes, holding `children` elements.
std::string namespaces_in_scope(size_t children, const std::string &child) {
    std::string decls;
    for (size_t i = 0; i < 800; ++i)
        decls += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    return "<r" + decls + ">" + repeat(child, children) + "</r>";
}

struct BoundCase {
    const char *label;
    std::string doc;
    bool validating;
    const char *refusal; // part of the message; NULL: the document is accepted
};

class DeclarationBounds : public ::testing::TestWithParam<BoundCase> {
protected:
    void SetUp() override {
        particles_.set("100");
        work_.set("10000");
    }
    xd_test::ScopedEnv particles_{"XD_MAX_CONTENT_PARTICLES"};
    xd_test::ScopedEnv work_{"XD_MAX_DECLARATION_WORK"};
};

TEST_P(DeclarationBounds, RefusedPastTheBound) {
    const BoundCase &c = GetParam();
    const uint32_t flags = c.validating ? XD_PARSE_VALIDATE : 0;
    std::string message;
    int32_t result = tree_parse(c.doc, &message, flags);
    if (c.refusal != nullptr) {
        EXPECT_EQ(3, result) << message;
        EXPECT_NE(std::string::npos, message.find(c.refusal)) << message;
        EXPECT_EQ("EXCEPTION", last_event(c.doc, flags));
    } else {
        EXPECT_EQ(0, result) << message;
        EXPECT_EQ("END-OF-DOCUMENT", last_event(c.doc, flags));
    }
}

const char kBlocks[] = "blocks of the parser's memory";
const char kSquares[] = "particle counts squared";
const char kSteps[] = "steps over the document's elements";

INSTANTIATE_TEST_SUITE_P(
    Parser, DeclarationBounds,
    ::testing::Values(
        // A mixed model is checked for repeated names before the declaration
        // is complete: its blocks stop it while it is read, new names or
        // names declared before it.
        BoundCase{"mixed_model_of_new_names",
                  "<!DOCTYPE r [<!ELEMENT r (#PCDATA|" + names(3000, "|") + ")*>]><r/>", true,
                  kBlocks},
        BoundCase{"mixed_model_of_declared_names",
                  "<!DOCTYPE r [" + empty_elements(3000) + "<!ELEMENT r (#PCDATA|" +
                      names(3000, "|") + ")*>]><r/>",
                  true, kBlocks},
        // Without validation the model is never checked or built.
        BoundCase{"mixed_model_not_validated",
                  "<!DOCTYPE r [<!ELEMENT r (#PCDATA|" + names(3000, "|") + ")*>]><r/>", false,
                  nullptr},
        // Each model within the bound, their squares past twice its square.
        BoundCase{"two_models_at_the_bound", models_of_100(2), true, nullptr},
        BoundCase{"three_models_at_the_bound", models_of_100(3), true, kSquares},
        // Each child is searched for in the parent's names: a mixed model's
        // 51 (#PCDATA among them) for 190 children, then 201.
        BoundCase{"children_of_a_mixed_model_within", mixed_with_children(50, 190), true, nullptr},
        BoundCase{"children_of_a_mixed_model_past", mixed_with_children(50, 201), true, kSteps},
        BoundCase{"children_not_validated", mixed_with_children(50, 201), false, nullptr},
        // A model of one name repeated searches one name.
        BoundCase{"children_of_a_sequence",
                  "<!DOCTYPE r [<!ELEMENT r (" + names(1, ",") + repeat(",b0", 98) +
                      ")><!ELEMENT b0 EMPTY>]><r>" + repeat("<b0/>", 99) + "</r>",
                  true, nullptr},
        // The parser goes through an element's declared attributes at every
        // start tag, validating or not.
        BoundCase{"declared_attributes_within", declared_attributes(200, 49), false, nullptr},
        BoundCase{"declared_attributes_past", declared_attributes(200, 51), false, kSteps},
        BoundCase{"declared_attributes_past_validating", declared_attributes(200, 51), true,
                  kSteps},
        // Each prefix, and the default namespace of an unprefixed name, is
        // looked up through the declarations in scope: 100 steps a lookup.
        BoundCase{"namespaces_in_scope_within", namespaces_in_scope(90, "<e/>"), false, nullptr},
        BoundCase{"namespaces_in_scope_past", namespaces_in_scope(110, "<e/>"), false, kSteps},
        BoundCase{"prefixed_attributes_past", namespaces_in_scope(40, "<e p1:a='' p2:b=''/>"),
                  false, kSteps},
        // An enumerated value is looked for in the enumeration's text.
        BoundCase{"enumerated_values_past", enumerated_attribute(1000, 20), true, kSteps},
        BoundCase{"enumerated_values_within", enumerated_attribute(1000, 10), true, nullptr},
        BoundCase{"enumerated_values_not_validated", enumerated_attribute(1000, 20), false,
                  nullptr}),
    [](const ::testing::TestParamInfo<BoundCase> &i) { return std::string(i.param.label); });

} // namespace
