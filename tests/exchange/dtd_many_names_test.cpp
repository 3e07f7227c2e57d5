// DTD generation over trees with more distinct names than are compared
// before hashing: many child names under one element, names that come back
// after others, a child the model does not accept among them, and more
// attribute names than are searched in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output_support.h"

using namespace xd_test;

namespace {

class DtdManyNames : public testing::Test {
protected:
    ScopedLineEnd line_end{"\n"};
};

// <r><row a0..a9>n0..n5</row><row a9 a10 a0>n5 n0..n4 n6 n1</row></r>
xd_node *many_names_tree() {
    xd_node *doc = new_document();
    xd_node *r = add_element(doc, "r");
    const char *names[] = {"n0", "n1", "n2", "n3", "n4", "n5"};
    xd_node *row = add_element(r, "row");
    for (int i = 0; i < 10; ++i)
        add_attr(row, ("a" + std::to_string(i)).c_str(), "v");
    for (const char *n : names)
        add_text(add_element(row, n), "t");
    row = add_element(r, "row");
    add_attr(row, "a9", "v");
    add_attr(row, "a10", "v");
    add_attr(row, "a0", "v");
    add_text(add_element(row, "n5"), "t");
    for (int i = 0; i < 5; ++i)
        add_text(add_element(row, names[i]), "t");
    add_element(row, "n6");
    add_text(add_element(row, "n1"), "t");
    return doc;
}

TEST_F(DtdManyNames, EachNameDeclaredOnceAndTheDocumentValid) {
    xd_node *doc = many_names_tree();
    xd_file_info file;
    std::memset(&file, 0, sizeof file);
    Written w = dtd(file, doc->first_child);
    std::string attlists;
    for (const char *a : {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"})
        attlists += std::string("\t<!ATTLIST row ") + a + " CDATA #IMPLIED>\n";
    EXPECT_EQ(w.text, "<!ELEMENT r (row*)*>\n"
                      "<!ELEMENT row (#PCDATA|n0|n1|n2|n3|n4|n5|n6)*>\n" +
                          attlists +
                          "<!ELEMENT n0 (#PCDATA)*>\n<!ELEMENT n1 (#PCDATA)*>\n"
                          "<!ELEMENT n2 (#PCDATA)*>\n<!ELEMENT n3 (#PCDATA)*>\n"
                          "<!ELEMENT n4 (#PCDATA)*>\n<!ELEMENT n5 (#PCDATA)*>\n"
                          "<!ELEMENT n6 EMPTY>\n");
    EXPECT_EQ(w.count, static_cast<int32_t>(w.text.size()));
    Written whole = document_with_dtd(file, doc);
    ASSERT_EQ(whole.rc, 0);
    std::string why;
    EXPECT_EQ(parse_text(whole.text, true, &why), 0) << why << "\n" << whole.text;
    qZt_xe_xml_dom_free_node(doc, 1);
}

} // namespace
