// Texts of a parsed tree against document text: a tree whose declaration
// names a single-byte encoding keeps its texts in it, and the conversions
// take them to UTF-8 and back; every other tree is left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "exchange/tree_text.h"
#include "support/mapping.h"

using mapping_test::Doc;

namespace {

// A converted text, or "(as it stands)" when the function left it alone.
std::string shown(char *converted, size_t n) {
    if (converted == nullptr)
        return "(as it stands)";
    std::string s(converted, n);
    std::free(converted);
    return s;
}

std::string in(const Doc &d, const std::string &text) {
    size_t n = 0;
    char *converted = xd_tree_text_in(d.root(), text.data(), text.size(), &n);
    return shown(converted, n);
}

std::string out(const Doc &d, const std::string &text) {
    size_t n = 0;
    char *converted = xd_tree_text_out(d.root(), text.data(), text.size(), &n);
    return shown(converted, n);
}

const std::string kSame = "(as it stands)";

std::string declared(const std::string &encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><r/>";
}

TEST(TreeText, ConvertsTheTextsOfASingleByteTree) {
    const struct {
        const char *label;
        std::string doc;
        std::string tree_text;     // a text as the tree holds it
        std::string document_text; // the same as document text
    } cases[] = {
        {"latin1", declared("ISO-8859-1"), "caf\xE9", "caf\xC3\xA9"},
        {"latin1 lower case", declared("iso-8859-1"), "\xFC" "ber", "\xC3\xBC" "ber"},
        {"windows-1252 euro", declared("windows-1252"), "5\x80", "5\xE2\x82\xAC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Doc d(c.doc);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(in(d, c.tree_text), c.document_text);
        EXPECT_EQ(out(d, c.document_text), c.tree_text);
        // ASCII is the same text in both.
        EXPECT_EQ(in(d, "plain"), kSame);
        EXPECT_EQ(out(d, "plain"), kSame);
    }
}

TEST(TreeText, WhatTheEncodingCannotHoldBecomesAQuestionMark) {
    Doc d(declared("ISO-8859-1"));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(out(d, "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80."), "\xE9 ? ?.");
    // Text that is not UTF-8 goes in as it stands.
    EXPECT_EQ(out(d, "caf\xE9"), kSame);
}

TEST(TreeText, OtherTreesKeepTheirTexts) {
    const struct {
        const char *label;
        std::string doc;
    } cases[] = {
        {"no declaration", "<r/>"},
        {"declaration without encoding", "<?xml version=\"1.0\"?><r/>"},
        {"utf-8", declared("UTF-8")},
        {"utf-16 named in a UTF-8 document", declared("UTF-16")},
        {"unknown encoding", declared("X-NO-SUCH-ENCODING")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Doc d(c.doc);
        if (d.root() == nullptr)
            continue; // the parser refused the document: no tree to look at
        EXPECT_EQ(in(d, "caf\xC3\xA9"), kSame);
        EXPECT_EQ(out(d, "caf\xC3\xA9"), kSame);
    }
    // A node outside any tree.
    size_t n = 0;
    EXPECT_EQ(xd_tree_text_in(nullptr, "\xE9", 1, &n), nullptr);
    EXPECT_EQ(xd_tree_text_out(nullptr, "\xC3\xA9", 2, &n), nullptr);
}

} // namespace
