// The predicates and the decision of every table index, on small texts.
#include <climits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/perr.h"
#include "events/perr_rules.h"

using perr_test::decided;
using perr_test::name_field;
using perr_test::utf8;

namespace {

// The functions under test take a 32-bit count of UTF-16 units, so size() is narrowed here. The
// longest text in these tests has about a million units, far below the limit.
uint32_t len(const std::u16string &s) { return uint32_t(s.size()); }

// ---- perr_is_xml_char ---------------------------------------------------

TEST(PerrXmlChar, FollowsTheCharProductionWithin16Bits) {
    // The rows sit on both sides of the range borders: 0x1F is refused and 0x20 accepted, 0xD7FF
    // accepted and 0xD800 refused, 0xDFFF refused and 0xE000 accepted, 0xFFFD accepted and 0xFFFE
    // refused. Surrogate halves are refused because one unit is judged without its partner.
    struct Case {
        XMLCh unit;
        bool xml;
    } cases[] = {
        {0x0000, false}, {0x0001, false}, {0x0008, false}, {0x0009, true},  {0x000A, true},
        {0x000B, false}, {0x000C, false}, {0x000D, true},  {0x001F, false}, {0x0020, true},
        {0x007F, true},  {0x00E9, true},  {0xD7FF, true},  {0xD800, false}, {0xDBFF, false},
        {0xDC00, false}, {0xDFFF, false}, {0xE000, true},  {0xFFFD, true},  {0xFFFE, false},
        {0xFFFF, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "unit 0x" << std::hex << c.unit);
        EXPECT_EQ(perr_is_xml_char(c.unit), c.xml);
    }
}

TEST(PerrXmlChar, EveryUnitAgreesWithTheRule) {
    // The counter must be wider than XMLCh: a 16-bit one would wrap from 65535 to 0 and the loop
    // would not end.
    for (uint32_t u = 0; u < 65536; ++u) {
        // The rule is spelled out a second time, independent of the function under test. A change
        // to the accepted ranges therefore has to be made here and in the sample rows above.
        bool rule = u == 9 || u == 10 || u == 13 || (u >= 0x20 && u <= 0xD7FF) ||
                    (u >= 0xE000 && u <= 0xFFFD);
        ASSERT_EQ(perr_is_xml_char(XMLCh(u)), rule) << "unit " << u;
    }
}

// ---- The other predicates -------------------------------------------------

typedef bool (*Predicate)(const XMLCh *, uint32_t, int32_t);

// One predicate call with its expected answer. Because the ten predicates share one signature,
// their rows can stand in one table and run through one loop.
struct PredicateCase {
    // Serves the failure message alone. Nothing ties it to fn, so the two have to be kept in step
    // by hand when a row is copied.
    const char *name;
    Predicate fn;
    std::u16string text;
    // The unit at which the scan starts, which may lie outside the text. Backward scans given a
    // large index begin at the last unit, as 99 on "<a x" shows. A negative index leaves them
    // nothing to look at, while the forward scan of blank_rest then begins at the first unit.
    int32_t i;
    bool expected;
};

// The attribute value rows count "=" as e and quotes as q, back to the nearest "<". In "<a x=\"1\"
// y='2" there are two equals signs and three quotes, so 2*2 - 3 = 1 and the position is inside a
// value. Once a value is closed, one equals sign and two quotes give 0; before its opening quote,
// one and none give 2. Both are outside.
const PredicateCase kPredicateCases[] = {
    // blank rest: space, LF, tab; CR is not blank; at or past the end true
    {"blank_rest", perr_blank_rest, u"a  ", 1, true},
    {"blank_rest", perr_blank_rest, u" \n\t", 0, true},
    {"blank_rest", perr_blank_rest, u" \r", 0, false},
    {"blank_rest", perr_blank_rest, u"a b", 1, false},
    {"blank_rest", perr_blank_rest, u"ab", 2, true},
    {"blank_rest", perr_blank_rest, u"ab", 9, true},
    {"blank_rest", perr_blank_rest, u"ab", -1, false},
    {"blank_rest", perr_blank_rest, u"  ", -3, true},
    {"blank_rest", perr_blank_rest, u"", 0, true},
    // tag before: an element "<" before any ">"; "<?" and "<!" do not count
    {"tag_before", perr_tag_before, u"<a", 1, true},
    {"tag_before", perr_tag_before, u"<a>", 2, false},
    {"tag_before", perr_tag_before, u"<?a", 2, false},
    {"tag_before", perr_tag_before, u"<!a", 2, false},
    {"tag_before", perr_tag_before, u"<a><?p", 5, false},
    {"tag_before", perr_tag_before, u"<a x", 99, true},
    {"tag_before", perr_tag_before, u"<", 0, true},
    {"tag_before", perr_tag_before, u"x", 0, false},
    {"tag_before", perr_tag_before, u"<a", -1, false},
    // in comment: "<!--" begins before any "-->"
    {"in_comment", perr_in_comment, u"<!-- x", 5, true},
    {"in_comment", perr_in_comment, u"<!-- x -->y", 10, false},
    {"in_comment", perr_in_comment, u"<!-- -->", 4, true},
    {"in_comment", perr_in_comment, u"<!-- -->", 7, false},
    {"in_comment", perr_in_comment, u"<!-- -->", 5, false},
    {"in_comment", perr_in_comment, u"<!--", 0, true},
    {"in_comment", perr_in_comment, u"<!-", 2, false},
    {"in_comment", perr_in_comment, u"<!-- x", -1, false},
    // in PI: "<?" begins before any "?>"
    {"in_pi", perr_in_pi, u"<?p x", 4, true},
    {"in_pi", perr_in_pi, u"<?p?>x", 5, false},
    {"in_pi", perr_in_pi, u"<?", 0, true},
    {"in_pi", perr_in_pi, u"x", 0, false},
    // in content: not in a comment, and ">" comes before any "<"
    {"in_content", perr_in_content, u"<a>x", 3, true},
    {"in_content", perr_in_content, u"<a x", 3, false},
    {"in_content", perr_in_content, u"<a><!-- x", 8, false},
    {"in_content", perr_in_content, u"<a><!-- c -->x", 13, true},
    {"in_content", perr_in_content, u"x", 0, false},
    {"in_content", perr_in_content, u"<a>x", 50, true},
    // reference open: from a, '"' or "<" before any ";", or the end
    {"ref_open", perr_ref_open, u"&amp;", 0, false},
    {"ref_open", perr_ref_open, u"&amp", 0, true},
    {"ref_open", perr_ref_open, u"&am\"p;", 0, true},
    {"ref_open", perr_ref_open, u"&am<p;", 0, true},
    {"ref_open", perr_ref_open, u"&a;\"", 0, false},
    {"ref_open", perr_ref_open, u"&'a;", 0, false},
    {"ref_open", perr_ref_open, u"&amp;", -1, true},
    {"ref_open", perr_ref_open, u"x;", 5, true},
    // in attribute value: 2e - q = 1 after the nearest "<"
    {"in_attr_value", perr_in_attr_value, u"<a x=\"v", 6, true},
    {"in_attr_value", perr_in_attr_value, u"<a x=\"v\"", 7, false},
    {"in_attr_value", perr_in_attr_value, u"<a x=\"1\" y='2", 12, true},
    {"in_attr_value", perr_in_attr_value, u"<a x=", 4, false},
    {"in_attr_value", perr_in_attr_value, u"a=\"", 2, false},
    {"in_attr_value", perr_in_attr_value, u"<a x=\"v", 99, true},
    {"in_attr_value", perr_in_attr_value, u"<a x=\"v", -1, false},
    // one tag open: exactly one element "<" at or before i
    {"one_tag_open", perr_one_tag_open, u"<a", 1, true},
    {"one_tag_open", perr_one_tag_open, u"<a><b", 4, false},
    {"one_tag_open", perr_one_tag_open, u"<a><b", 2, true},
    {"one_tag_open", perr_one_tag_open, u"<?x?><a", 6, true},
    {"one_tag_open", perr_one_tag_open, u"<!--x--><a", 9, true},
    {"one_tag_open", perr_one_tag_open, u"</a", 2, true},
    {"one_tag_open", perr_one_tag_open, u"x", 0, false},
    {"one_tag_open", perr_one_tag_open, u"<a", -1, false},
    // slash in tag: "/" before any "<"
    {"slash_in_tag", perr_slash_in_tag, u"<a/", 2, true},
    {"slash_in_tag", perr_slash_in_tag, u"</", 1, true},
    {"slash_in_tag", perr_slash_in_tag, u"<a", 1, false},
    {"slash_in_tag", perr_slash_in_tag, u"/<a", 2, false},
    {"slash_in_tag", perr_slash_in_tag, u"a/b", 2, true},
    // no equals in tag: no "=" before the first "<" (or the start)
    {"no_equals_in_tag", perr_no_equals_in_tag, u"<a x", 3, true},
    {"no_equals_in_tag", perr_no_equals_in_tag, u"<a x=", 4, false},
    {"no_equals_in_tag", perr_no_equals_in_tag, u"x=<a", 3, true},
    {"no_equals_in_tag", perr_no_equals_in_tag, u"a=b", 2, false},
    {"no_equals_in_tag", perr_no_equals_in_tag, u"ab", 1, true},
    {"no_equals_in_tag", perr_no_equals_in_tag, u"a=b", -1, true},
};

TEST(PerrPredicates, SmallTexts) {
    for (const PredicateCase &c : kPredicateCases) {
        SCOPED_TRACE(testing::Message() << c.name << "(\"" << utf8(c.text) << "\", " << c.i << ")");
        // The text goes in as pointer and count, and the count is what bounds the scan, not a
        // terminator.
        EXPECT_EQ(c.fn(c.text.data(), len(c.text), c.i), c.expected);
    }
}

TEST(PerrPredicates, NullAndEmptyTextsAtAnyIndex) {
    // This list is separate from the table above, so a new predicate has to be entered in both.
    const Predicate all[] = {perr_blank_rest,    perr_tag_before,    perr_in_comment,
                             perr_in_pi,         perr_in_content,    perr_ref_open,
                             perr_in_attr_value, perr_one_tag_open,  perr_slash_in_tag,
                             perr_no_equals_in_tag};
    // The extreme values matter because a scan that computed i - 1 or i + 1 before checking the
    // range would overflow, which is undefined for signed integers.
    const int32_t indexes[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    const XMLCh empty[] = {0};
    for (Predicate fn : all)
        for (int32_t i : indexes) {
            // The answers are dropped on purpose: these calls need only return without reading a
            // unit. A wrong read shows as a crash or a sanitizer report, not as a failed
            // expectation.
            fn(nullptr, 0, i);
            fn(nullptr, 100, i); // a NULL text has no units whatever its length
            fn(empty, 0, i);
        }
    // These three answer true when their scan finds nothing: no unit that is not blank, no ";"
    // before the end, no "=" in the tag. The seven others look for something that must be present,
    // so an empty text cannot be expected to satisfy them.
    EXPECT_TRUE(perr_blank_rest(nullptr, 10, 0));
    EXPECT_TRUE(perr_ref_open(nullptr, 10, 0));
    EXPECT_TRUE(perr_no_equals_in_tag(nullptr, 10, 5));
}

// ---- Decisions ------------------------------------------------------------------

struct DecisionCase {
    // The table index, numbered as in the classification tests. Rows here cover 1 to 39 without
    // 37, whose outcome can be two events and does not fit this struct.
    int32_t index;
    std::u16string text;
    // Where the parser stood, counted in units from 0. What it points at depends on the index: for
    // 5 in "<a></b>" position 5 is the "b" itself, while for 6 the control character sits at 3 and
    // the position is 4. It may equal the length of the text, so a decision must check it before
    // reading a unit.
    int32_t pos;
    // Some indexes need it to tell what the declaration has already delivered. With index 19 on
    // "<?xml version", START-OF-DOCUMENT gives 104 but VERSION-INFORMATION gives 201. The name
    // must match as a whole: VERSION-INFORMATION-X counts as a different event and gives 158 where
    // VERSION-INFORMATION gives 147.
    const char *prev; // previous event, or NULL
    // One index can lead to several codes, chosen by the text around the position. Index 6, an
    // invalid character, gives 9 inside a comment, 11 inside a processing instruction, 126 inside
    // a tag, 6 in element content and 201 elsewhere.
    int32_t code;
    // It starts at the first unit, but its end follows the index and not simply pos. Index 3 on
    // "<a><b x" goes back to the last \">\" and leaves "<a>"; with no ">" in "abc" it leaves
    // nothing. Index 6 stops one unit before the position, and index 5 includes the unit at the
    // position.
    std::string through; // the event text
};

const char *const SOD = "START-OF-DOCUMENT";
const char *const VI = "VERSION-INFORMATION";
const char *const ED = "ENCODING-DECLARATION";
const char *const SD = "STANDALONE-DECLARATION";

// Neighbouring rows of an index differ in the one detail that changes the answer, so keep such
// pairs together. For index 10, "&#65 ;" in content gives 14 and "&#x41 ;" gives 13, as the
// reference is decimal or hexadecimal; without the blank, "&#65" followed by "<" gives 120, and
// inside an attribute value 111. For index 23, a "<" within quotes is passed over and gives 116,
// while one outside quotes gives 140.
const DecisionCase kDecisionCases[] = {
    {1, u"x", 0, SOD, 102, "x"},
    {1, u"<a/>\x01", 4, nullptr, 1, "<a/>\x01"},
    {1, u"ab", 2, nullptr, 1, "ab"},
    {1, u"", 0, nullptr, 1, ""},
    {2, u"<a/>\x01", 4, nullptr, 1, "<a/>\x01"},
    {2, u"<a/><", 4, nullptr, 2, "<a/><"},
    {2, u"<a/>< \n\t", 4, nullptr, 2, "<a/><"},
    {2, u"<a/><\r", 4, nullptr, 160, "<a/><"},
    {2, u"<a/><!DOCTYPE a>", 4, nullptr, 159, "<a/><"},
    {2, u"<a/><b/>", 4, nullptr, 160, "<a/><"},
    {2, u"<a/>x", 4, nullptr, 2, "<a/>x"},
    {2, u"<a/><?pi?>x", 4, nullptr, 2, "<a/><"},
    {3, u"<a x=\"1\" x=\"2\"/>", 16, nullptr, 3, "<a x=\"1\" x=\"2\"/>"},
    {3, u"<a><b x", 6, nullptr, 3, "<a>"},
    {3, u"abc", 2, nullptr, 3, ""},
    {4, u"<r><a x=\"<\"/></r>", 13, nullptr, 4, "<r><a x=\"<\"/>"},
    {4, u"<a", 1, nullptr, 4, ""},
    {5, u"<a></b>", 5, nullptr, 5, "<a></b"},
    {6, u"<a>\x01</a>", 4, nullptr, 6, "<a>\x01"},
    {6, u"<!-- c --><a>\x01", 14, nullptr, 6, "<!-- c --><a>\x01"},
    {6, u"<?pi?><a>\x01", 10, nullptr, 6, "<?pi?><a>\x01"},
    {6, u"<!-- \x01 -->", 6, nullptr, 9, "<!-- \x01"},
    {6, u"<?pi \x01", 6, nullptr, 11, "<?pi \x01"},
    {6, u"<a \x01", 4, nullptr, 126, "<a \x01"},
    {6, u"<a><![CDATA[\x01", 13, nullptr, 201, "<a><![CDATA[\x01"},
    {6, u"\x01", 1, nullptr, 201, "\x01"},
    {6, u"x", 0, nullptr, 201, ""},
    {7, u"<a>]]>", 6, nullptr, 8, "<a>]]>"},
    {8, u"<!-- a -- b", 10, nullptr, 10, "<!-- a -- b"},
    {9, u"<?xml?", 5, nullptr, 12, "<?xml?"},
    {10, u"<a>&#65</a>", 7, nullptr, 120, "<a>&#65"},
    {10, u"<a x=\"&#65\"/>", 10, nullptr, 111, "<a x=\"&#65"},
    {10, u"<a x='&#65'/>", 10, nullptr, 111, "<a x='&#65"},
    {10, u"<a>&#65 ;</a>", 7, nullptr, 14, "<a>&#65 "},
    {10, u"<a>&#x41 ;</a>", 8, nullptr, 13, "<a>&#x41 "},
    {10, u"<a>&x ;</a>", 5, nullptr, 201, "<a>&x "},
    {10, u"<a>65", 4, nullptr, 120, "<a>65"},
    {10, u"<a &#6", 5, nullptr, 201, "<a &#6"},
    {11, u"<a>&#q;", 5, nullptr, 14, "<a>&#q"},
    {11, u"<a>&#xq;", 6, nullptr, 13, "<a>&#xq"},
    {11, u"<a>&q;", 4, nullptr, 201, "<a>&q"},
    {11, u"<a>q", 3, nullptr, 201, "<a>q"},
    {12, u"<?xml version=\"1.0\" encoding=\"1abc\"?>", 35, nullptr, 15,
     "<?xml version=\"1.0\" encoding=\"1abc\"?"},
    {12, u"<?xml version=\"1.0\" encoding=\"a b\"?>", 34, nullptr, 201,
     "<?xml version=\"1.0\" encoding=\"a b\"?"},
    {12, u"<?xml encoding='-'?>", 16, nullptr, 15, "<?xml encoding='-"},
    {12, u"<?xml encoding=\"Z\"", 16, nullptr, 201, "<?xml encoding=\"Z"},
    {12, u"<?xml encoding=\"z\"", 16, nullptr, 201, "<?xml encoding=\"z"},
    {12, u"<?xml encoding=\"\u00e9\"", 16, nullptr, 15, "<?xml encoding=\"\u00e9"},
    {12, u"<?xml encoding=\"", 15, nullptr, 15, "<?xml encoding=\""},
    {12, u"<?xml encoding=", 14, nullptr, 201, "<?xml encoding="},
    {12, u"<?xml version=\"1.0\"?>", 5, nullptr, 201, "<?xml "},
    {13, u"<a>&#0;<", 7, nullptr, 16, "<a>&#0;<"},
    {14, u"<a>&am\x01;</a>", 6, nullptr, 17, "<a>&am\x01"},
    {14, u"<a>&amp;x", 8, nullptr, 201, "<a>&amp;x"},
    {14, u"<a>&amp", 7, nullptr, 120, "<a>&amp"},
    {14, u"<a x=\"&amp", 10, nullptr, 111, "<a x=\"&amp"},
    {14, u"<a &amp  ", 7, nullptr, 201, "<a &amp "},
    {14, u"<a>&amp</a>", 7, nullptr, 201, "<a>&amp<"},
    {14, u"<a>&amp\x01</a>", 7, nullptr, 17, "<a>&amp\x01"},
    {14, u"<a>x\x01", 4, nullptr, 17, "<a>x\x01"},
    {15, u"<a x=\"\x01\"", 7, nullptr, 18, "<a x=\"\x01\""},
    {16, u"<?xml version=\"1.0\" ", 20, VI, 101, "<?xml version=\"1.0\" "},
    {16, u"<?xml version=\"1.0\" ", 20, SOD, 103, "<?xml version=\"1.0\" "},
    {16, u"<?xml version=\"1.0\" ", 20, nullptr, 103, "<?xml version=\"1.0\" "},
    {16, u"<?xml version=\"1.0\" x=\"y\"?>", 21, VI, 147, "<?xml version=\"1.0\" x="},
    {16, u"<?xml version=\"1.0\" x=\"y\"?>", 21, ED, 152, "<?xml version=\"1.0\" x="},
    {16, u"<?xml version=\"1.0\" x=\"y\"?>", 21, SOD, 158, "<?xml version=\"1.0\" x="},
    {16, u"<?xml version=\"1.0\" x=\"y\"?>", 21, "VERSION-INFORMATION-X", 158,
     "<?xml version=\"1.0\" x="},
    {17, u"  \n", 3, nullptr, 102, "  \n"},
    {17, u"x", 0, nullptr, 201, "x"},
    {18, u"<?xml version=", 14, nullptr, 104, "<?xml version="},
    {18, u"<?xml version=\"1.0\" encoding=", 29, nullptr, 106, "<?xml version=\"1.0\" encoding="},
    {18, u"<?xml version=\"1.0\" standalone=", 31, nullptr, 108,
     "<?xml version=\"1.0\" standalone="},
    {18, u"<?xml encoding=\"x\" standalone=", 30, nullptr, 108, "<?xml encoding=\"x\" standalone="},
    {18, u"<?xml ", 6, nullptr, 201, "<?xml "},
    {18, u"<?xml version=1.0?>", 14, nullptr, 144, "<?xml version=1"},
    {18, u"<?xml version=\"1.0\" encoding=U", 29, nullptr, 149, "<?xml version=\"1.0\" encoding=U"},
    {18, u"<?xml version=\"1.0\" standalone=y", 31, nullptr, 154,
     "<?xml version=\"1.0\" standalone=y"},
    {18, u"<?xml =1", 7, nullptr, 201, "<?xml =1"},
    {18, u"version=1", 0, nullptr, 201, "v"},
    {19, u"<a x\"1\"/>", 4, nullptr, 127, "<a x\""},
    {19, u"<a x", 4, nullptr, 131, "<a x"},
    {19, u"<a x ", 4, nullptr, 109, "<a x "},
    {19, u"<a b\x01=", 4, nullptr, 131, "<a b\x01"},
    {19, u"<?xml version", 13, SOD, 104, "<?xml version"},
    {19, u"<?xml version", 13, VI, 201, "<?xml version"},
    {19, u"<?xml version=\"1.0\" encoding", 28, SOD, 106, "<?xml version=\"1.0\" encoding"},
    {19, u"<?xml version=\"1.0\" encoding", 28, ED, 201, "<?xml version=\"1.0\" encoding"},
    {19, u"<?xml version=\"1.0\" standalone", 30, SOD, 108, "<?xml version=\"1.0\" standalone"},
    {19, u"<?xml version=\"1.0\" standalone", 30, SD, 201, "<?xml version=\"1.0\" standalone"},
    {19, u"<?xml version \"1.0\"?>", 14, SOD, 143, "<?xml version \""},
    {19, u"<?xml version=\"1.0\" encoding \"UTF-8\"?>", 29, SOD, 148,
     "<?xml version=\"1.0\" encoding \""},
    {19, u"<?xml version=\"1.0\" standalone \"yes\"?>", 31, SOD, 153,
     "<?xml version=\"1.0\" standalone \""},
    {19, u"version \"", 8, nullptr, 143, "version \""},
    {19, u"<a/><?xml version", 17, nullptr, 104, "<a/><?xml version"},
    {20, u"<a x=1/>", 5, nullptr, 128, "<a x=1"},
    {20, u"<a x=", 5, nullptr, 110, "<a x="},
    {20, u"<a x= \t\n", 5, nullptr, 110, "<a x= "},
    {21, u"<a/", 3, nullptr, 112, "<a/"},
    {21, u"<a x=\"1\"/x", 9, nullptr, 132, "<a x=\"1\"/x"},
    {21, u"<a x", 4, nullptr, 201, "<a x"},
    {21, u"<a x>", 3, nullptr, 201, "<a x"},
    {21, u"/", 0, nullptr, 201, "/"},
    {22, u"<a>", 3, nullptr, 115, "<a>"},
    {22, u"<a>x", 3, nullptr, 201, "<a>x"},
    {23, u"<?pi x", 6, nullptr, 116, "<?pi x"},
    {23, u"<?pi \"<\"", 8, nullptr, 116, "<?pi \"<\""},
    {23, u"<?pi <a/>", 9, nullptr, 140, "<?pi <a/>"},
    {23, u"<?pi '<' \"<\" <", 14, nullptr, 140, "<?pi '<' \"<\" <"},
    {23, u"<a/>  ", 4, nullptr, 140, "<a/> "},
    {23, u"  ", 0, nullptr, 116, " "},
    {23, u"<?xmlversion=\"1.0\"?>", 12, nullptr, 140, "<?xmlversion="},
    {23, u"<?p\x01?>", 3, nullptr, 139, "<?p\x01"},
    {24, u"<!-- x", 6, nullptr, 118, "<!-- x"},
    {24, u"<!-- x", 2, nullptr, 201, "<!-"},
    {25, u"<a><![CDATA[x", 13, nullptr, 119, "<a><![CDATA[x"},
    {25, u"<a><![CDATA[x", 12, nullptr, 201, "<a><![CDATA[x"},
    {26, u"<a><![CDATA", 11, nullptr, 119, "<a><![CDATA"},
    {26, u"<a><![CDATA x", 11, nullptr, 201, "<a><![CDATA "},
    {27, u"<", 1, nullptr, 124, "<"},
    {27, u"<a><1/>", 4, nullptr, 135, "<a><1"},
    {27, u"<a><b/></>", 9, nullptr, 133, "<a><b/></>"},
    {27, u"<?pi?><1", 7, nullptr, 124, "<?pi?><1"},
    {27, u"<!-- --><1", 9, nullptr, 124, "<!-- --><1"},
    {27, u"x", 0, nullptr, 135, "x"},
    {28, u"<a 1", 3, nullptr, 125, "<a 1"},
    {28, u"<a =", 3, nullptr, 130, "<a ="},
    {28, u"<a x=\"1\" 1", 9, nullptr, 130, "<a x=\"1\" 1"},
    {28, u"x=1 y", 4, nullptr, 130, "x=1 y"},
    {28, u"abc", 2, nullptr, 125, "abc"},
    {29, u"<a></a", 6, nullptr, 134, "<a></a"},
    {30, u"<? x", 2, nullptr, 138, "<? "},
    {31, u"<a>& ", 4, nullptr, 201, "<a>& "},
    {31, u"<a>&", 4, nullptr, 141, "<a>&"},
    {31, u"<a>&\x01", 4, nullptr, 141, "<a>&\x01"},
    {32, u"<?xml ?", 6, nullptr, 142, "<?xml ?"},
    {33, u"<?xml version=\"2.0\"?", 19, nullptr, 145, "<?xml version=\"2.0\"?"},
    {34, u"<?xml version=\"1.0\"encoding", 19, nullptr, 146, "<?xml version=\"1.0\"e"},
    {34, u"<?xml version=\"1.0\" encoding=\"UTF-8\"standalone", 36, nullptr, 151,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"s"},
    {34, u"<?xml version=\"1.0\" standalone=\"yes\">", 36, nullptr, 157,
     "<?xml version=\"1.0\" standalone=\"yes\">"},
    {34, u"<a x=\"1\"y", 8, nullptr, 201, "<a x=\"1\"y"},
    {34, u"version", 0, nullptr, 201, "v"},
    {35, u"<?xml standalone=\"maybe\"?", 24, nullptr, 155, "<?xml standalone=\"maybe\"?"},
    {36, u"<?xml version=\"1.0\" ?x", 21, nullptr, 158, "<?xml version=\"1.0\" ?x"},
    {38, u"<a x=\"1", 7, nullptr, 110, "<a x=\"1"},
    {38, u"<a", 2, nullptr, 113, "<a"},
    {38, u"<a><b x", 7, nullptr, 114, "<a><b x"},
    {38, u"<a><b>&#", 8, nullptr, 201, "<a><b>&#"},
    {39, u"<?xml encoding=\"NOSUCH\"?><", 25, nullptr, 150, "<?xml encoding=\"NOSUCH\"?><"},
};

// An absent event becomes an empty string just so that the caller has a value to hold; the caller
// still passes a null pointer in that case, not this string's data.
std::string prev_field(const char *prev) { return prev == nullptr ? "" : name_field(prev); }

TEST(PerrDecisions, EveryRowOfEveryIndex) {
    // Collects the indexes that had a row, so the loop at the end can report an index whose rows
    // were all removed or never written.
    std::set<int32_t> seen;
    for (const DecisionCase &c : kDecisionCases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " text \"" << utf8(c.text)
                                        << "\" pos " << c.pos << " prev "
                                        << (c.prev ? c.prev : "(none)"));
        // Kept in a named variable because the decision receives a pointer into it; a temporary
        // made inside the conditional would be destroyed before the pointer could be used.
        std::string prev = prev_field(c.prev);
        perr_decision d = perr_decide(c.index, c.text.data(), len(c.text), c.pos,
                                      c.prev ? prev.data() : nullptr);
        EXPECT_EQ(d.code, c.code);
        // Compares the cut-out text as a string and not the two bounds, so a range that is empty
        // simply has to yield "".
        EXPECT_EQ(decided(c.text, d.first, d.last), c.through);
        // Renaming belongs to index 37, so a non-null name in this table would mean that an
        // ordinary error lost its EXCEPTION event.
        EXPECT_EQ(d.rename, nullptr);
        seen.insert(c.index);
    }
    for (int32_t i = 1; i <= 39; ++i) {
        // The skip is needed because the table above has no row for 37, and the count would
        // otherwise be 0 and fail.
        if (i != 37) { // index 37 has a table of its own below
            EXPECT_EQ(seen.count(i), 1u) << "no decision row for index " << i;
        }
    }
}

// An undeclared reference can become two events: the pending one renamed and carrying the entity's
// name, then an EXCEPTION with the code and the text so far. Rows with a null rename expect the
// EXCEPTION alone.
struct ReferenceCase {
    std::u16string text;
    int32_t pos;
    const char *rename; // NULL: stays EXCEPTION
    // Without "&" and ";". It may be empty even when the event is renamed, as in the row for
    // "<a>&;", so an empty name does not mean that there was no rename.
    std::string name;   // the renamed event's text
    int32_t code;       // code of the last (EXCEPTION) record
    std::string through;
};

// The position is one past the ";". In "<a>&foo;</a>" it is 8: the "&" stands at 3, the name fills
// 4 to 6 and the ";" is at 7, so the name is "foo" and the exception text ends at 7. With position
// 0 there is no unit before it, and the text is empty. A reference inside a tag but outside a
// value, or inside a comment, is not renamed.
const ReferenceCase kReferenceCases[] = {
    {u"<a>&foo;</a>", 8, "UNKNOWN-REFERENCE-IN-CONTENT", "foo", 161, "<a>&foo;"},
    {u"<a x=\"&foo;\"/>", 11, "UNKNOWN-REFERENCE-IN-ATTRIBUTE", "foo", 162, "<a x=\"&foo;"},
    {u"<a><!-- x --> &foo;", 19, "UNKNOWN-REFERENCE-IN-CONTENT", "foo", 161,
     "<a><!-- x --> &foo;"},
    {u"<a>&;", 5, "UNKNOWN-REFERENCE-IN-CONTENT", "", 161, "<a>&;"},
    {u"<a>foo;", 7, nullptr, "", 201, "<a>foo;"},
    {u"<a &foo;", 8, nullptr, "", 201, "<a &foo;"},
    {u"<!-- &foo;", 10, nullptr, "", 201, "<!-- &foo;"},
    {u"&x;", 0, nullptr, "", 201, ""},
};

TEST(PerrDecisions, UndeclaredEntityReference) {
    for (const ReferenceCase &c : kReferenceCases) {
        SCOPED_TRACE(testing::Message() << "text \"" << utf8(c.text) << "\" pos " << c.pos);
        perr_decision d = perr_decide(37, c.text.data(), len(c.text), c.pos, nullptr);
        // Without a rename, first, last and code describe the one EXCEPTION, so the checks on the
        // second record must be skipped.
        if (c.rename == nullptr) {
            EXPECT_EQ(d.rename, nullptr);
            EXPECT_EQ(d.code, c.code);
            EXPECT_EQ(decided(c.text, d.first, d.last), c.through);
            continue;
        }
        // Has to be fatal: the next check compares the name as a C string, which needs a pointer
        // that is not null.
        ASSERT_NE(d.rename, nullptr);
        EXPECT_STREQ(d.rename, c.rename);
        // When renamed, code belongs to the reference event and must be 0; the error number moves
        // to second_code.
        EXPECT_EQ(d.code, 0);
        EXPECT_EQ(decided(c.text, d.first, d.last), c.name);
        EXPECT_EQ(d.second_code, c.code);
        // The second record has no start of its own; its text runs from the first unit through
        // second_last, whereas the renamed event holds the name alone.
        EXPECT_EQ(decided(c.text, 0, d.second_last), c.through);
    }
}

// Every code the table can produce.
const std::set<int32_t> kCodes = {
    1,   2,   3,   4,   5,   6,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
    101, 102, 103, 104, 106, 108, 109, 110, 111, 112, 113, 114, 115, 116, 118, 119, 120,
    124, 125, 126, 127, 128, 130, 131, 132, 133, 134, 135, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 157, 158, 159, 160, 161,
    162, 201};

TEST(PerrDecisions, AnyPositionOnAnyTextGivesAKnownCode) {
    // The texts stop in the middle of something: a lone "<" or "&", an open value, an open comment
    // with a half reference. The last holds an unpaired surrogate and 0xFFFF, which are not XML
    // characters.
    const std::u16string texts[] = {
        u"", u"<", u"&", u"<a x=\"&foo;", u"<?xml version=\"1.0\" encoding=\"", u"<!--&#x",
        u"\xD800\xFFFF"};
    // INT32_MIN + 1 here and INT32_MAX - 1 below catch a decision that steps by two from the
    // position, where the extreme itself might be handled as a special case.
    const int32_t positions[] = {INT32_MIN, INT32_MIN + 1, -5, -2, -1, 0, 1, 2};
    for (int32_t index = 1; index <= 39; ++index)
        for (const std::u16string &t : texts) {
            std::vector<int32_t> ps(std::begin(positions), std::end(positions));
            // Positions around the end of the text: for a text of 6 units these are 5, 6, 7, 8 and
            // 11, so the last unit, the end and places beyond it are covered.
            for (int32_t extra : {-1, 0, 1, 2, 5})
                ps.push_back(int32_t(t.size()) + extra);
            ps.push_back(INT32_MAX - 1);
            ps.push_back(INT32_MAX);
            for (int32_t p : ps) {
                SCOPED_TRACE(testing::Message() << "index " << index << " text \"" << utf8(t)
                                                << "\" pos " << p);
                perr_decision d = perr_decide(index, t.data(), len(t), p, nullptr);
                // The error number sits in a different field when the event is renamed, and
                // looking at code alone would find 0, which is not in kCodes.
                int32_t code = d.rename != nullptr ? d.second_code : d.code;
                // Membership is all that is asked: which code is right for a text is settled by
                // the decision tables. A new code in the rules must be added to kCodes as well.
                EXPECT_EQ(kCodes.count(code), 1u) << "code " << code;
                if (d.rename != nullptr) {
                    EXPECT_EQ(d.code, 0);
                }
                // With a NULL text the decision reads nothing.
                perr_decision n = perr_decide(index, nullptr, 7, p, nullptr);
                // The claimed length of 7 with a null pointer must be treated as an empty text; a
                // decision that relied on the length would read through null.
                EXPECT_EQ(kCodes.count(n.rename ? n.second_code : n.code), 1u);
            }
        }
}

TEST(PerrDecisions, TextEndsAtThePositionForPlainRows) {
    // Rows without a text rule of their own run through p, wherever p is.
    const std::u16string t = u"abc";
    // Positions before the text give an empty result and positions at or past its end are clamped:
    // 3 and 1000 both yield "abc", while 0 yields "a" because the unit at the position is
    // included.
    struct Case {
        int32_t pos;
        std::string through;
    } cases[] = {{-1, ""}, {-100, ""}, {0, "a"}, {2, "abc"}, {3, "abc"}, {1000, "abc"}};
    for (const Case &c : cases) {
        // Index 5 stands in for the rows whose text simply runs through the position; its code
        // does not depend on the text either.
        perr_decision d = perr_decide(5, t.data(), len(t), c.pos, nullptr);
        EXPECT_EQ(d.code, 5);
        EXPECT_EQ(decided(t, d.first, d.last), c.through) << "pos " << c.pos;
    }
}

TEST(PerrDecisions, IndexesOutsideTheTableGiveTheGeneralCode) {
    const std::u16string t = u"<a>";
    // 0 and -1 are values the classifier returns, and 40 and 41 lie just past the last row. A
    // lookup that trusted the index would read outside its table for these.
    for (int32_t index : {INT32_MIN, -1, 0, 40, 41, INT32_MAX}) {
        perr_decision d = perr_decide(index, t.data(), len(t), 1, nullptr);
        EXPECT_EQ(d.code, 201) << "index " << index;
        // The fallback still keeps the text through the position: units 0 and 1 of "<a>" for
        // position 1.
        EXPECT_EQ(decided(t, d.first, d.last), "<a") << "index " << index;
        EXPECT_EQ(d.rename, nullptr);
    }
}

} // namespace

namespace {

TEST(PerrDecisions, LongDocumentsAreScannedOnce) {
    // A megabyte of nested tags, attributes, references and comments: every
    // decision at the end and in the middle reads the text a bounded number
    // of times (a rescan per unit would not finish).
    std::u16string t;
    // The piece has 41 units, and 25575 of them make 1048575, one short of 1 << 20, so the loop
    // adds one more and ends at 1048616. The "a" elements are never closed, hence the nesting
    // grows with the text.
    while (t.size() < (1u << 20))
        t += u"<a x=\"1\" y='&amp;'><!-- c --><?p d?>&#65;";
    const int32_t n = int32_t(t.size());
    for (int32_t index = 1; index <= 39; ++index)
        for (int32_t p : {n / 2, n - 1, n}) {
            perr_decision d = perr_decide(index, t.data(), uint32_t(n), p, nullptr);
            int32_t code = d.rename != nullptr ? d.second_code : d.code;
            // No time limit is checked here. A scan that restarted at each unit would need about a
            // trillion steps for one decision, so a loss of the linear scan shows as a run that
            // does not end.
            EXPECT_EQ(kCodes.count(code), 1u) << "index " << index << " pos " << p;
        }
}

} // namespace
