// XML PARSE when memory runs out: each allocation call of a whole statement
// (every call of CBL_XMLPARSE_INTERFACE up to the last event, then the
// cleanup call) fails in turn. Each time the statement delivers exactly the
// events it delivers with memory enough, or the same events up to some
// point followed by EXCEPTION 201 as its last event; nothing is left
// allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cobxml.h"
#include "support/alloc_failure.h"
#include "xmlparse/interface.h"

namespace {

struct Event {
    std::string name;
    int32_t code;
    std::string text;
    bool operator==(const Event &o) const {
        return name == o.name && code == o.code && text == o.text;
    }
};

std::ostream &operator<<(std::ostream &os, const Event &e) {
    return os << e.name << " " << e.code << " <<" << e.text << ">>";
}

// One statement over the document: the events as the program sees them.
std::vector<Event> statement(const std::string &document, int32_t options) {
    std::vector<Event> events;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *doc = document.data();
    int32_t len = static_cast<int32_t>(document.size());
    for (int i = 0; i < 1000; ++i) {
        int32_t text_length = 0;
        unsigned char code[4] = {0, 0, 0, 0};
        char name[XD_EVENT_NAME_LEN];
        CBL_XMLPARSE_INTERFACE(&queue, &doc, &text, &len, &text_length, code, name, &options);
        std::string n(name, XD_EVENT_NAME_LEN);
        n.erase(n.find_last_not_of(' ') + 1);
        int32_t c = static_cast<int32_t>(static_cast<uint32_t>(code[0]) << 24 |
                                         static_cast<uint32_t>(code[1]) << 16 |
                                         static_cast<uint32_t>(code[2]) << 8 | code[3]);
        std::string t = text != nullptr && text_length > 0
                            ? std::string(text, static_cast<size_t>(text_length))
                            : std::string();
        events.push_back({n, c, t});
        if (queue == nullptr)
            break;
    }
    CBL_XMLPARSE_INTERFACE(&queue, &doc, &text, &len, nullptr, nullptr, nullptr, &options);
    return events;
}

struct Case {
    const char *label;
    const char *document;
    int32_t options;
    bool deferred; // the first call queues START-OF-DOCUMENT only
};

const Case kCases[] = {
    {"plain",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE a [<!ENTITY e \"ee\">]>"
     "<a x=\"1 &amp; 2\" y='&#65;'><b>t&e;&#66;&lt;</b><!--c--><?pi d?><![CDATA[x<y]]></a>",
     0, false},
    {"deferred",
     "<a x=\"1 &amp; 2\"><b>t&#66;&lt;</b><!--c--><?pi d?><![CDATA[x<y]]>\xc3\xa9</a>", 0, true},
    {"validating",
     "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b (#PCDATA)><!ATTLIST a x CDATA #IMPLIED>]>"
     "<a x=\"1\"><b>t&amp;u</b><b/></a>",
     XD_PARSE_VALIDATE, false},
    // Warnings that the parse goes on after: each EXCEPTION's text (the
    // document through the warning) is made when the event is handed out.
    {"warnings",
     "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>\n<!ATTLIST e a CDATA #IMPLIED>\n"
     "<!ATTLIST f b CDATA #IMPLIED>\n]><a>t</a>",
     XD_PARSE_VALIDATE, false},
    {"national", nullptr, XD_PARSE_NATIONAL, false},
};

class XmlParseAllocationFailure : public testing::TestWithParam<Case> {};

std::string national_document() {
    std::string d;
    for (char c : std::string("<a x=\"1\"><b>t&amp;u</b></a>")) {
        d.push_back(c);
        d.push_back('\0');
    }
    return d;
}

TEST_P(XmlParseAllocationFailure, EndsWithTheEventsOrAnException) {
    const Case &c = GetParam();
    const std::string document = c.document != nullptr ? c.document : national_document();
    size_t saved = xd_xmlparse_set_defer_from(c.deferred ? 1 : SIZE_MAX);
    const std::vector<Event> expected = statement(document, c.options);
    ASSERT_GT(expected.size(), 3u);
    ASSERT_EQ(expected.back().name, "END-OF-DOCUMENT");
    std::vector<Event> got;
    size_t shortened = 0;
    long calls = xd_test::each_allocation_failing({
        .operation = [&] { got = statement(document, c.options); },
        .check =
            [&](bool failed) {
                if (!failed || got == expected) {
                    EXPECT_EQ(got, expected);
                    return;
                }
                ++shortened;
                ASSERT_FALSE(got.empty());
                EXPECT_EQ(got.back(), (Event{"EXCEPTION", XD_EXCEPTION_GENERAL, ""}));
                ASSERT_LT(got.size(), expected.size() + 1);
                for (size_t i = 0; i + 1 < got.size(); ++i)
                    EXPECT_EQ(got[i], expected[i]) << "event " << i;
            },
    });
    xd_xmlparse_set_defer_from(saved);
    EXPECT_GT(calls, 10);
    EXPECT_GT(shortened, 0u);
}

INSTANTIATE_TEST_SUITE_P(Statements, XmlParseAllocationFailure, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.label; });

} // namespace
