// XML PARSE past the expansion bound (XD_MAX_ENTITY_EXPANSION_CHARS): the
// events delivered one per call equal the queue of one call and end with an
// EXCEPTION, also where the parser's memory bound ends the parse (values it
// expands in one piece) and in a national parse.
#include <string>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "two_paths.h"
#include "support/parse_runs.h"

namespace {

using xd_test::repeat;

std::string with_entity(size_t width, const std::string &rest) {
    return "<!DOCTYPE r [<!ENTITY e \"" + std::string(width, 'y') + "\">" + rest;
}

std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

struct Case {
    const char *label;
    std::string doc;
    bool national;
};

class XmlParseExpansion : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { bound_.set("1000"); }
    xd_test::ScopedEnv bound_{"XD_MAX_ENTITY_EXPANSION_CHARS"};
};

TEST_P(XmlParseExpansion, BothPathsEndWithAnException) {
    const Case &c = GetParam();
    std::string doc = c.doc;
    if (c.national) {
        std::u16string w = widen(c.doc);
        doc.assign(reinterpret_cast<const char *>(w.data()), 2 * w.size());
    }
    int32_t options = c.national ? XD_PARSE_NATIONAL : 0;
    std::vector<two_paths::Event> want = two_paths::queued(doc, options);
    std::vector<two_paths::Event> got = two_paths::delivered(doc, options);
    EXPECT_EQ("", two_paths::first_difference(want, got));
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(two_paths::name_is(got.back().name.c_str(), "EXCEPTION")) << got.back().name;
}

INSTANTIATE_TEST_SUITE_P(
    Bound, XmlParseExpansion,
    ::testing::Values(
        Case{"content", with_entity(100, "]><r>" + repeat("&e;", 12) + "</r>"), false},
        Case{"attribute", with_entity(100, "]><r a=\"" + repeat("&e;", 12) + "\"/>"), false},
        // A national document of n characters has 2n bytes.
        Case{"content_national", with_entity(100, "]><r>" + repeat("&e;", 20) + "</r>"), true},
        Case{"attribute_in_one_piece",
             with_entity(50000, "]><r a=\"" + repeat("&e;", 10000) + "\"/>"), false},
        Case{"default_in_one_piece",
             with_entity(50000, "<!ATTLIST r a CDATA \"" + repeat("&e;", 10000) + "\">]><r/>"),
             false},
        // Each repeated attribute declaration is a warning whose text is the
        // document through it: their texts add up past the bound.
        Case{"warnings", "<!DOCTYPE r [" + repeat("<!ATTLIST r a CDATA #IMPLIED>", 40) + "]><r/>",
             false},
        Case{"warnings_national",
             "<!DOCTYPE r [" + repeat("<!ATTLIST r a CDATA #IMPLIED>", 40) + "]><r/>", true}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.label); });

TEST(XmlParseExpansionWarnings, AFewWarningsEndTheDocument) {
    xd_test::ScopedEnv bound("XD_MAX_ENTITY_EXPANSION_CHARS");
    bound.set("1000");
    std::string doc = "<!DOCTYPE r [" + repeat("<!ATTLIST r a CDATA #IMPLIED>", 4) + "]><r/>";
    std::vector<two_paths::Event> got = two_paths::delivered(doc, 0);
    size_t warnings = 0;
    for (const two_paths::Event &e : got)
        warnings += two_paths::name_is(e.name.c_str(), "EXCEPTION") ? 1 : 0;
    EXPECT_EQ(3u, warnings);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(two_paths::name_is(got.back().name.c_str(), "END-OF-DOCUMENT"))
        << got.back().name;
}

} // namespace
