// Long character data: references at and around the parser's buffer sizes,
// long CDATA sections and start tags far into the document must still give
// one reference event per reference and the surrounding text as
// CONTENT-CHARACTERS.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing.h"

namespace {

// Concatenates the texts of CONTENT-CHARACTERS runs, marking each
// reference event with {text}.
std::string content_of(const std::vector<Delivered> &ev) {
    // Text pieces are joined as they come, so a run split over several events compares equal. A
    // national character shows only its byte count, and events of other names add nothing.
    std::string s;
    for (const Delivered &d : ev) {
        if (d.name == "CONTENT-CHARACTERS")
            s += d.text;
        else if (d.name == "CONTENT-CHARACTER")
            s += "{" + d.text + "}";
        else if (d.name == "CONTENT-NATIONAL-CHARACTER")
            s += "{#" + std::to_string(d.text.size()) + "}";
    }
    return s;
}

TEST(LongText, ReferencesAroundBufferSizes) {
    // The root's start tag takes three bytes, so offset 4093 puts the first reference at byte
    // 4096, counted from 0.
    for (size_t offset : {4093u, 4096u, 8191u, 16382u, 16383u, 16384u, 16385u, 32768u, 65536u}) {
        SCOPED_TRACE(offset);
        std::string doc = "<a>" + std::string(offset, 'y') + "&lt;z&#x10000;w" +
                          std::string(offset, 'q') + "&amp;</a>";
        std::vector<Delivered> ev = run_xmlparse(doc, 0);
        // U+10000 takes four bytes in UTF-8, hence {#4}.
        EXPECT_EQ(std::string(offset, 'y') + "{<}z{#4}w" + std::string(offset, 'q') + "{&}",
                  content_of(ev));
        EXPECT_EQ("END-OF-DOCUMENT", ev.back().name);
    }
}

TEST(LongText, ManyReferencesEachAnEvent) {
    std::string doc = "<a>", expected;
    for (int i = 0; i < 5000; ++i) {
        // Runs go from 0 to 36 characters, so 37 references span 666 + 185 = 851 bytes and keep
        // shifting against any power-of-two boundary. A run of 0 puts two references side by side.
        doc += std::string(static_cast<size_t>(i % 37), 'x') + "&amp;";
        expected += std::string(static_cast<size_t>(i % 37), 'x') + "{&}";
    }
    doc += "</a>";
    EXPECT_EQ(expected, content_of(run_xmlparse(doc, 0)));
}

TEST(LongText, LongCdataHasNoReferenceEvents) {
    // Inside CDATA the &amp; is five plain characters; the reference after the section must be
    // reported again.
    std::string body = std::string(70000, 'c') + "&amp;" + std::string(70000, 'd');
    std::string doc = "<a><![CDATA[" + body + "]]>&gt;</a>";
    std::vector<Delivered> ev = run_xmlparse(doc, 0);
    std::string cdata;
    bool inside = false;
    for (const Delivered &d : ev) {
        if (d.name == "START-OF-CDATA-SECTION")
            inside = true;
        else if (d.name == "END-OF-CDATA-SECTION")
            inside = false;
        else if (inside) {
            EXPECT_EQ("CONTENT-CHARACTERS", d.name);
            cdata += d.text;
        }
    }
    EXPECT_EQ(body, cdata);
    EXPECT_EQ(body + "{>}", content_of(ev));
}

TEST(LongText, StartTagFarIntoTheDocument) {
    // The inner start tag begins at offset + 3 and is 222 bytes long: from 16370 it crosses byte
    // 16384, from 16380 it begins one byte before it, from 16390 it lies past it.
    for (size_t offset : {16370u, 16380u, 16390u, 70000u}) {
        SCOPED_TRACE(offset);
        std::string doc = "<r>" + std::string(offset, 'q') + "<e aa=\"1&amp;2\" bb=\"" +
                          std::string(200, 'v') + "\">t</e></r>";
        std::vector<std::string> l = list_events(doc, 0);
        ASSERT_GE(l.size(), 12u);
        // Entries 0 to 2 are the document start, the root and the q run, which must arrive as one
        // event for these indexes to hold.
        EXPECT_EQ("START-OF-ELEMENT 0 <<e>>", l[3]);
        EXPECT_EQ("ATTRIBUTE-NAME 0 <<aa>>", l[4]);
        EXPECT_EQ("ATTRIBUTE-CHARACTERS 0 <<1>>", l[5]);
        EXPECT_EQ("ATTRIBUTE-CHARACTER 0 <<&>>", l[6]);
        EXPECT_EQ("ATTRIBUTE-CHARACTERS 0 <<2>>", l[7]);
        EXPECT_EQ("ATTRIBUTE-NAME 0 <<bb>>", l[8]);
        EXPECT_EQ("ATTRIBUTE-CHARACTERS 0 <<" + std::string(200, 'v') + ">>", l[9]);
        EXPECT_EQ("CONTENT-CHARACTERS 0 <<t>>", l[10]);
    }
}

TEST(LongText, LinesAndCommentsBeforeReferences) {
    std::string doc = "<a>\r\n";
    std::string expected = "\n";
    for (int i = 0; i < 3000; ++i) {
        // Ampersands in a comment or processing instruction are no references, and XML reads \r\n
        // as one \n.
        doc += "<!-- & < -->l\r\n&gt;<?p &amp;?>";
        expected += "l\n{>}";
    }
    doc += "</a>";
    EXPECT_EQ(expected, content_of(run_xmlparse(doc, 0)));
}

} // namespace
