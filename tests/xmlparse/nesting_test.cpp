// The nesting bound: a document nested exactly to the bound is read to its
// end; one level more ends XML PARSE with EXCEPTION 201 (the document through
// the start tag that crossed the bound) and a tree-mode parse with result 3.
// XD_MAX_NESTING moves the bound; the default is 1000 in both.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "listing.h"

namespace {

// Sets XD_MAX_NESTING for one scope (unset: value NULL).
class NestingSetting {
public:
    explicit NestingSetting(const char *value) {
        if (value != nullptr)
            setenv("XD_MAX_NESTING", value, 1);
        else
            unsetenv("XD_MAX_NESTING");
    }
    ~NestingSetting() { unsetenv("XD_MAX_NESTING"); }
};

std::string nested(size_t depth, const std::string &open = "<a>", const std::string &close = "</a>") {
    std::string doc;
    doc.reserve(depth * (open.size() + close.size()) + 1);
    for (size_t i = 0; i < depth; ++i)
        doc += open;
    doc += "x";
    for (size_t i = 0; i < depth; ++i)
        doc += close;
    return doc;
}

int32_t code_of(const Delivered &d) {
    return static_cast<int32_t>((d.code[0] << 24) | (d.code[1] << 16) | (d.code[2] << 8) |
                                d.code[3]);
}

struct TreeResult {
    int32_t result;
    xd_parse_error error;
};

TreeResult tree_parse(const std::string &doc) {
    TreeResult r{};
    xd_node *root = nullptr;
    xd_parse_error *ep = &r.error;
    r.result = qZt_xe_xml_dom_parse(nullptr, doc.data(), static_cast<int32_t>(doc.size()), &root,
                                    &ep, XD_PARSE_TREE);
    qZt_xe_xml_dom_free_node(root, 0);
    return r;
}

struct EventCase {
    const char *label;
    const char *setting; // XD_MAX_NESTING, NULL for the default
    size_t depth;
    std::string open;
    int32_t options;
    bool ends;           // read to END-OF-DOCUMENT
};

class XmlParseNesting : public testing::TestWithParam<EventCase> {};

TEST_P(XmlParseNesting, BoundHolds) {
    const EventCase &c = GetParam();
    NestingSetting setting(c.setting);
    std::string doc = nested(c.depth, c.open);
    if (c.options & XD_PARSE_NATIONAL) {
        std::string wide;
        for (char ch : doc)
            wide += std::string(1, ch) + '\0';
        doc = wide;
    }
    std::vector<Delivered> ev = run_xmlparse(doc, c.options);
    ASSERT_FALSE(ev.empty());
    if (c.ends) {
        EXPECT_EQ("END-OF-DOCUMENT", ev.back().name);
        // START-OF-DOCUMENT, the starts, the text, the ends, END-OF-DOCUMENT.
        EXPECT_EQ(c.depth * 2 + 3, ev.size());
        return;
    }
    // START-OF-DOCUMENT, the elements within the bound (with their
    // attributes), then the exception; nothing more is read.
    const Delivered &last = ev.back();
    EXPECT_EQ("EXCEPTION", last.name);
    EXPECT_EQ(201, code_of(last));
    size_t starts = 0;
    for (const Delivered &d : ev)
        starts += d.name == "START-OF-ELEMENT";
    EXPECT_EQ(c.depth - 1, starts);
    // The text runs through the ">" of the start tag that crossed the bound.
    size_t unit = c.options & XD_PARSE_NATIONAL ? 2 : 1;
    EXPECT_EQ(doc.substr(0, c.depth * c.open.size() * unit), last.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParseNesting,
    testing::Values(
        EventCase{"AtTheBound", "3", 3, "<a>", 0, true},
        EventCase{"OnePast", "3", 4, "<a>", 0, false},
        EventCase{"OnePastWithAttributes", "2", 3, "<a k='>' j=\"&amp;\">", 0, false},
        EventCase{"OnePastNational", "3", 4, "<a>", XD_PARSE_NATIONAL, false},
        EventCase{"BoundOfOne", "1", 2, "<a>", 0, false},
        EventCase{"DefaultBound", nullptr, 1000, "<a>", 0, true},
        EventCase{"DefaultOnePast", nullptr, 1001, "<a>", 0, false},
        EventCase{"SettingRaised", "1001", 1001, "<a>", 0, true},
        EventCase{"SettingNotANumber", "many", 1001, "<a>", 0, false},
        EventCase{"SettingZero", "0", 1000, "<a>", 0, true}),
    [](const testing::TestParamInfo<EventCase> &info) { return std::string(info.param.label); });

TEST(TreeNesting, AtTheBoundAndPast) {
    NestingSetting setting("5");
    EXPECT_EQ(0, tree_parse(nested(5)).result);
    TreeResult past = tree_parse(nested(6));
    EXPECT_EQ(3, past.result);
    EXPECT_EQ(1, past.error.line);
    EXPECT_EQ(19, past.error.column); // just after the sixth start tag
    EXPECT_EQ(0, past.error.xml_domain);
    ASSERT_NE(nullptr, past.error.message);
    EXPECT_STREQ("element nesting deeper than 5 levels", past.error.message);
    std::free(past.error.message);
}

TEST(TreeNesting, DefaultAndRaisedSetting) {
    {
        NestingSetting setting(nullptr);
        EXPECT_EQ(0, tree_parse(nested(1000)).result);
        TreeResult past = tree_parse(nested(1001));
        EXPECT_EQ(3, past.result);
        std::free(past.error.message);
    }
    NestingSetting setting("20001");
    EXPECT_EQ(0, tree_parse(nested(20001)).result);
}

// 200,000 levels take the parser minutes when nothing stops it (its
// namespace lookups walk every open element); the bound ends both parses
// early.
TEST(DeepDocument, TwoHundredThousandLevelsEndAtTheBound) {
    NestingSetting setting(nullptr);
    std::string doc = nested(200000);
    std::vector<Delivered> ev = run_xmlparse(doc, 0);
    ASSERT_EQ(1002u, ev.size());
    EXPECT_EQ("EXCEPTION", ev.back().name);
    EXPECT_EQ(201, code_of(ev.back()));
    EXPECT_EQ(1001u * 3, ev.back().text.size());
    TreeResult tree = tree_parse(doc);
    EXPECT_EQ(3, tree.result);
    std::free(tree.error.message);
}

// A parse that only validates runs none of the content callbacks; the bound
// still holds there (the output check of the file handler, and the driver's
// event mode). XML PARSE validates with content callbacks whether or not
// the validate-only bit, which is not its own, is set.
TEST(DeepDocument, ValidateOnlyParsesEndAtTheBound) {
    NestingSetting setting("50");
    const std::string dtd = "<!DOCTYPE a [<!ELEMENT a (#PCDATA|a)*>]>";
    for (size_t depth : {size_t{50}, size_t{51}, size_t{200000}}) {
        std::string doc = dtd + nested(depth);
        const bool past = depth > 50;
        for (int32_t options : {int32_t{XD_PARSE_VALIDATE},
                                int32_t{XD_PARSE_VALIDATE | XD_PARSE_VALIDATE_ONLY}}) {
            std::vector<Delivered> ev = run_xmlparse(doc, options);
            ASSERT_FALSE(ev.empty());
            if (past) {
                EXPECT_EQ("EXCEPTION", ev.back().name) << depth;
                EXPECT_EQ(201, code_of(ev.back())) << depth;
                EXPECT_EQ(doc.substr(0, dtd.size() + 51 * 3), ev.back().text) << depth;
            } else {
                EXPECT_EQ("END-OF-DOCUMENT", ev.back().name) << depth;
                for (const Delivered &d : ev)
                    EXPECT_NE("EXCEPTION", d.name) << depth;
            }
        }
        // The driver's event mode without content callbacks: nothing is
        // queued for a valid document, the bound's EXCEPTION past it.
        xd_parse_info head{};
        qZt_xe_xml_dom_parse(nullptr, doc.data(), static_cast<int32_t>(doc.size()), &head,
                             nullptr, XD_PARSE_VALIDATE_ONLY);
        xd_parse_info *last = nullptr;
        size_t queued = 0;
        for (xd_parse_info *q = head.next; q != nullptr; q = q->next) {
            last = q;
            ++queued;
        }
        if (past) {
            ASSERT_NE(nullptr, last) << depth;
            EXPECT_EQ(0, std::memcmp(last->name, "EXCEPTION ", 10)) << depth;
            EXPECT_EQ(201, last->code) << depth;
            EXPECT_EQ(doc.substr(0, dtd.size() + 51 * 3), std::string(last->text)) << depth;
        } else {
            EXPECT_EQ(0u, queued) << depth;
        }
        for (xd_parse_info *q = head.next; q != nullptr;) {
            xd_parse_info *next = q->next;
            qZt_xe_xmlparse_delete_info(q);
            q = next;
        }
        xd_node *root = nullptr;
        xd_parse_error error{};
        xd_parse_error *ep = &error;
        int32_t result = qZt_xe_xml_dom_parse(nullptr, doc.data(), static_cast<int32_t>(doc.size()),
                                              &root, &ep, XD_PARSE_TREE | XD_PARSE_VALIDATE_ONLY);
        qZt_xe_xml_dom_free_node(root, 0);
        std::free(error.message);
        EXPECT_EQ(past ? 3 : 0, result) << depth;
    }
}

} // namespace
