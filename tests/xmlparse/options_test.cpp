// What XML PARSE takes from the program's option word and the shapes that
// once made it hold far more than the document: bits that are not its own
// are ignored (the document is never read past its length, nor taken as a
// name to open); a validating parse with a warning for every declaration
// delivers them all, each with the document through its position; a tag
// with thousands of attributes and a long attribute value arrive in order
// and intact.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "two_paths.h"
#include "xmlparse/interface.h"
#include "xmlparse/profile.h"

namespace {

using two_paths::Event;

// The document in a heap block of exactly its length: a read past the end
// is a heap overflow under AddressSanitizer (a std::string has a NUL there).
struct ExactDocument {
    explicit ExactDocument(const std::string &d) : size(d.size()) {
        bytes = static_cast<char *>(std::malloc(size > 0 ? size : 1));
        std::memcpy(bytes, d.data(), size);
    }
    ~ExactDocument() { std::free(bytes); }
    ExactDocument(const ExactDocument &) = delete;
    ExactDocument &operator=(const ExactDocument &) = delete;
    char *bytes;
    size_t size;
};

// Every event delivered one per call over the exact block, then cleanup.
std::vector<Event> delivered_exact(const std::string &doc, int32_t options) {
    ExactDocument d(doc);
    std::vector<Event> out;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    for (int i = 0; i < 100000; ++i) {
        const char *document = d.bytes;
        int32_t length = static_cast<int32_t>(d.size);
        int32_t text_length = -1;
        unsigned char code[4] = {0, 0, 0, 0};
        char name[XD_EVENT_NAME_LEN];
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name,
                               &options);
        Event e;
        e.name.assign(name, XD_EVENT_NAME_LEN);
        e.code = static_cast<int32_t>((uint32_t(code[0]) << 24) | (uint32_t(code[1]) << 16) |
                                      (uint32_t(code[2]) << 8) | code[3]);
        e.has_text = text != nullptr;
        if (text != nullptr && text_length > 0)
            e.text.assign(text, static_cast<size_t>(text_length));
        out.push_back(e);
        if (queue == nullptr)
            break;
    }
    two_paths::cleanup(&queue, &text);
    return out;
}

// The queue qZt_xe_xmlparse builds over the exact block.
std::vector<std::string> queued_names_exact(const std::string &doc, uint32_t options) {
    ExactDocument d(doc);
    std::vector<std::string> names;
    xd_parse_info head{};
    qZt_xe_xmlparse(&head, d.bytes, static_cast<int32_t>(d.size), options);
    for (xd_parse_info *ev = head.next; ev != nullptr;) {
        names.emplace_back(ev->name, XD_EVENT_NAME_LEN);
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
    return names;
}

std::string trimmed(const std::string &name) {
    size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? "" : name.substr(0, end + 1);
}

struct BitCase {
    const char *label;
    uint32_t bits; // bits that are not XML PARSE's own
};

const BitCase kForeignBits[] = {
    {"tree", XD_PARSE_TREE},
    {"validate-only", XD_PARSE_VALIDATE_ONLY},
    {"system-identifier", XD_PARSE_SYSTEM_ID},
    {"0x40", 0x40u},
    {"0x10000", 0x10000u},
    {"sign bit", 0x80000000u},
    {"every other bit", ~XD_XMLPARSE_OPTIONS},
};

struct DocCase {
    const char *label;
    std::string doc;
    int32_t own; // XML PARSE's own bits for the document
};

std::vector<DocCase> bit_documents() {
    std::string national;
    for (char c : std::string("<a b='1'>x</a>")) {
        national += c;
        national += '\0';
    }
    return {
        {"element", "<a>x</a>", 0},
        // Names a file beside the test and a URL: with the system-identifier
        // bit they stay document text (not XML, so an EXCEPTION).
        {"file name", "cases/cdata.xml", 0},
        {"url", "http://127.0.0.1:1/doc.xml", 0},
        {"ends in a control byte", "<a>x</a>\x01", 0},
        {"national", national, XD_PARSE_NATIONAL},
        {"validating", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>", XD_PARSE_VALIDATE},
    };
}

// Each bit that is not XML PARSE's own changes nothing, on both ways to the
// events; the document block ends where its length says (AddressSanitizer
// reports any read past it).
TEST(OptionBits, ForeignBitsAreIgnored) {
    for (const DocCase &d : bit_documents()) {
        std::vector<Event> want = delivered_exact(d.doc, d.own);
        std::vector<std::string> want_queued = queued_names_exact(d.doc, d.own);
        ASSERT_FALSE(want.empty()) << d.label;
        EXPECT_EQ("START-OF-DOCUMENT", trimmed(want.front().name)) << d.label;
        for (const BitCase &b : kForeignBits) {
            SCOPED_TRACE(std::string(d.label) + " with " + b.label);
            int32_t options = static_cast<int32_t>(static_cast<uint32_t>(d.own) | b.bits);
            EXPECT_EQ("", two_paths::first_difference(want, delivered_exact(d.doc, options)));
            EXPECT_EQ(want_queued, queued_names_exact(d.doc, static_cast<uint32_t>(options)));
        }
    }
}

// A name in the document is parsed as text: the file's own elements never
// appear.
TEST(OptionBits, SystemIdentifierBitOpensNothing) {
    std::vector<Event> ev = delivered_exact("cases/cdata.xml", XD_PARSE_SYSTEM_ID);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ("EXCEPTION", trimmed(ev.back().name));
    for (const Event &e : ev)
        EXPECT_NE("START-OF-ELEMENT", trimmed(e.name));
}

// Every plain UTF-8 document read from the second call on while one lives.
struct DeferAll {
    DeferAll() : saved(xd_xmlparse_set_defer_from(1)) {}
    ~DeferAll() { xd_xmlparse_set_defer_from(saved); }
    size_t saved;
};

// A document type declaration with `n` attribute lists of elements it never
// declares: a validating parse warns once for each.
std::string undeclared_attlists(size_t n, const std::string &rest) {
    std::string doc = "<!DOCTYPE r [<!ELEMENT r (#PCDATA)>\n";
    for (size_t i = 0; i < n; ++i)
        doc += "<!ATTLIST e" + std::to_string(i) + " a CDATA #IMPLIED>\n";
    return doc + "]>" + rest;
}

std::string utf16le(const std::string &ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

struct WarningCase {
    const char *label;
    std::string doc;
    int32_t options;
    size_t warnings;
    const char *last; // the last event's name
};

std::vector<WarningCase> warning_cases() {
    const size_t n = 300;
    return {
        {"content follows", undeclared_attlists(n, "\n<r>x</r>"), XD_PARSE_VALIDATE, n,
         "END-OF-DOCUMENT"},
        {"no root element", undeclared_attlists(n, ""), XD_PARSE_VALIDATE, n, "EXCEPTION"},
        {"invalid content", undeclared_attlists(n, "<r><x/></r>"), XD_PARSE_VALIDATE, n,
         "EXCEPTION"},
        {"national", utf16le(undeclared_attlists(n, "<r>x</r>")),
         XD_PARSE_VALIDATE | XD_PARSE_NATIONAL, n, "END-OF-DOCUMENT"},
        {"not validating", undeclared_attlists(n, "<r>x</r>"), 0, 0, "END-OF-DOCUMENT"},
    };
}

// Each warning is one EXCEPTION 201 whose text is the document through its
// position, in the parser's order, by both ways to the events (the queue
// copies each text, the statement makes it when it hands the event out),
// read from the first call and from the second.
TEST(ValidatingParse, EveryWarningCarriesTheDocumentThroughIt) {
    for (const WarningCase &c : warning_cases()) {
        SCOPED_TRACE(c.label);
        std::vector<Event> want = two_paths::queued(c.doc, c.options);
        EXPECT_EQ("", two_paths::first_difference(want, two_paths::delivered(c.doc, c.options)));
        {
            DeferAll all;
            EXPECT_EQ("", two_paths::first_difference(
                              want, two_paths::delivered(c.doc, c.options)));
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(c.last, trimmed(want.back().name));
        size_t warnings = 0;
        size_t longest = 0;
        for (const Event &e : want) {
            if (trimmed(e.name) != "EXCEPTION" || e.code != XD_EXCEPTION_GENERAL ||
                &e == &want.back())
                continue;
            ++warnings;
            EXPECT_EQ(0, c.doc.compare(0, e.text.size(), e.text));
            EXPECT_GE(e.text.size(), longest);
            longest = e.text.size();
        }
        EXPECT_EQ(c.warnings, warnings);
    }
}

// A statement ended after any of its warnings frees the rest (their texts
// were never made); LeakSanitizer checks.
TEST(ValidatingParse, CleanupBetweenWarnings) {
    const std::string doc = undeclared_attlists(20, "<r>x</r>");
    std::vector<Event> all = two_paths::delivered(doc, XD_PARSE_VALIDATE);
    for (size_t stop = 1; stop < all.size(); ++stop) {
        SCOPED_TRACE(stop);
        xd_parse_info *queue = nullptr;
        char *text = nullptr;
        Event e;
        for (size_t i = 0; i < stop; ++i) {
            ASSERT_TRUE(two_paths::deliver_one(&queue, &text, doc, XD_PARSE_VALIDATE, &e));
            EXPECT_TRUE(e == all[i]);
        }
        two_paths::cleanup(&queue, &text);
        EXPECT_EQ(nullptr, queue);
    }
}

// Attribute shapes: many attributes on one tag (empty or not), a long value,
// references and defaults; events in document order, texts intact.
struct AttributeCase {
    const char *label;
    std::string doc;
};

std::string many_attributes(size_t n, const char *end) {
    std::string doc = "<r";
    for (size_t i = 0; i < n; ++i)
        doc += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return doc + end;
}

std::vector<AttributeCase> attribute_cases() {
    std::string long_value(300000, 'v');
    long_value[1000] = '>';
    long_value[2000] = '\'';
    return {
        {"many attributes", many_attributes(3000, ">x</r>")},
        {"many attributes, empty tag", many_attributes(3000, "/>")},
        {"long value", "<r a=\"" + long_value + "\">t</r>"},
        {"long value with references",
         "<r a=\"" + long_value + "&amp;&#65;" + long_value + "\" b='&lt;'/>"},
        {"defaults", "<!DOCTYPE r [<!ATTLIST r d CDATA 'dv' e CDATA 'ev'>]><r e='x' a=\"1\"/>"},
        {"value at the tag's end", "<r a='x&gt;'>"},
    };
}

TEST(Attributes, DeliveredInDocumentOrder) {
    for (const AttributeCase &c : attribute_cases()) {
        SCOPED_TRACE(c.label);
        std::vector<Event> want = two_paths::queued(c.doc, 0);
        EXPECT_EQ("", two_paths::first_difference(want, two_paths::delivered(c.doc, 0)));
        DeferAll all;
        EXPECT_EQ("", two_paths::first_difference(want, two_paths::delivered(c.doc, 0)));
    }
    // The pairs of the many-attribute tag, one name and one value each.
    std::vector<Event> ev = two_paths::delivered(many_attributes(3000, ">x</r>"), 0);
    ASSERT_EQ(2u + 2 * 3000 + 3, ev.size());
    for (size_t i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("ATTRIBUTE-NAME", trimmed(ev[2 + 2 * i].name));
        EXPECT_EQ("a" + std::to_string(i), ev[2 + 2 * i].text);
        EXPECT_EQ("ATTRIBUTE-CHARACTERS", trimmed(ev[3 + 2 * i].name));
        EXPECT_EQ(std::to_string(i), ev[3 + 2 * i].text);
    }
    EXPECT_EQ("CONTENT-CHARACTERS", trimmed(ev[2 + 2 * 3000].name));
    // The long value in one event, with its exact length.
    std::string long_value(300000, 'v');
    long_value[1000] = '>';
    long_value[2000] = '\'';
    std::vector<Event> lv = two_paths::delivered("<r a=\"" + long_value + "\">t</r>", 0);
    ASSERT_GE(lv.size(), 4u);
    EXPECT_EQ("ATTRIBUTE-CHARACTERS", trimmed(lv[3].name));
    EXPECT_EQ(long_value, lv[3].text);
}

} // namespace

// The settings record: a profiler's phase cell sees the interface's stores
// (the last one is delivery), whether the document is read at the first call
// or from the second, and the record's old values come back on a change.
TEST(Settings, PhaseCellFollowsTheInterface) {
    for (size_t defer_from : {size_t{XD_DEFER_FROM_DEFAULT}, size_t{1}}) {
        SCOPED_TRACE(defer_from);
        volatile int cell = -1;
        const xd_xmlparse_settings saved = xd_xmlparse_get_settings();
        xd_xmlparse_settings next = saved;
        next.defer_from = defer_from;
        next.phase = &cell;
        xd_xmlparse_settings old = xd_xmlparse_set_settings(next);
        EXPECT_EQ(saved.defer_from, old.defer_from);
        EXPECT_EQ(saved.phase, old.phase);
        std::vector<Event> ev = delivered_exact("<r a='1'>x<![CDATA[y]]></r>", 0);
        old = xd_xmlparse_set_settings(saved);
        EXPECT_EQ(defer_from, old.defer_from);
        EXPECT_EQ(&cell, old.phase);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ("END-OF-DOCUMENT", trimmed(ev.back().name));
        EXPECT_EQ(XD_PHASE_DELIVERY, cell);
    }
}
