// Each document of xerces_cases.tsv through XML PARSE (CBL_XMLPARSE_INTERFACE
// of the built shared library): the queue ends with the listed exception.
// Skipped while the library does not export the interface.
#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "support/perr.h"

namespace {

typedef void (*ParseFn)(xd_parse_info **, const char **, char **, const int32_t *, int32_t *,
                        unsigned char *, char *, const int32_t *);

struct Event {
    std::string name; // trailing spaces removed
    int32_t code;
    std::string text;
};

class PerrEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        lib = dlopen(XD_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        parse = reinterpret_cast<ParseFn>(dlsym(lib, "CBL_XMLPARSE_INTERFACE"));
        if (parse == nullptr)
            GTEST_SKIP() << "the library does not export CBL_XMLPARSE_INTERFACE yet";
    }
    void TearDown() override {
        if (lib != nullptr)
            dlclose(lib);
    }

    // Every event of one XML PARSE of the document, then the cleanup call.
    std::vector<Event> events_of(const std::string &doc, int32_t options = 0) {
        std::vector<Event> out;
        xd_parse_info *queue = nullptr;
        char *text = nullptr;
        const char *doc_ptr = doc.data();
        int32_t doc_len = int32_t(doc.size());
        for (int guard = 0; guard < 10000; ++guard) {
            int32_t text_len = 0;
            unsigned char code[4] = {0, 0, 0, 0};
            char name[30];
            parse(&queue, &doc_ptr, &text, &doc_len, &text_len, code, name, &options);
            Event ev;
            ev.name.assign(name, 30);
            ev.name.erase(ev.name.find_last_not_of(' ') + 1);
            ev.code = int32_t(uint32_t(code[0]) << 24 | uint32_t(code[1]) << 16 |
                              uint32_t(code[2]) << 8 | code[3]);
            if (text != nullptr && text_len > 0)
                ev.text.assign(text, size_t(text_len));
            out.push_back(ev);
            if (queue == nullptr)
                break;
        }
        parse(&queue, &doc_ptr, &text, &doc_len, nullptr, nullptr, nullptr, &options);
        return out;
    }

    void *lib = nullptr;
    ParseFn parse = nullptr;
};

TEST_F(PerrEndToEnd, EachCaseEndsWithItsException) {
    for (const perr_test::CaseRow &r : perr_test::cases()) {
        SCOPED_TRACE(testing::Message() << "xerces_cases.tsv line " << r.line_no);
        std::vector<Event> ev = events_of(r.document);
        ASSERT_FALSE(ev.empty());
        const Event &last = ev.back();
        EXPECT_EQ(last.name, "EXCEPTION");
        EXPECT_EQ(last.code, r.code);
        EXPECT_EQ(last.text, r.text);
        if (!r.rename.empty()) {
            ASSERT_GE(ev.size(), 2u);
            const Event &ref = ev[ev.size() - 2];
            EXPECT_EQ(ref.name, r.rename);
            EXPECT_EQ(ref.code, 0);
            EXPECT_EQ(ref.text, r.name);
        }
        // The event the decision read as the previous one.
        size_t produced = r.rename.empty() ? 1 : 2;
        if (r.prev != "-") {
            ASSERT_GT(ev.size(), produced);
            EXPECT_EQ(ev[ev.size() - 1 - produced].name, r.prev);
        }
        // The error ends the parse: no END-OF-DOCUMENT.
        for (const Event &e : ev)
            EXPECT_NE(e.name, "END-OF-DOCUMENT");
    }
}

// The parser takes a NUL character for the end of its input, so after the
// root element it stops there without a report. With text behind the NUL
// the document is not well formed and that text is never read: the queue
// ends with the exception of a character that is not an XML character
// after the root (code 1, the text through the NUL, which the length rule
// leaves out), never with END-OF-DOCUMENT. NULs and blanks that only end
// the text (a field padded with LOW-VALUES) are no more data.
TEST_F(PerrEndToEnd, NulAfterTheRootElement) {
    const std::string nul(1, '\0');
    auto wide = [](const std::string &ascii) {
        std::string out;
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    struct Case {
        const char *what;
        std::string doc;
        int32_t options;
        const char *last; // the last event's name
        std::string text; // the exception's text
    } cases[] = {
        {"an element after the NUL", "<a/>" + nul + "<b/>", 0, "EXCEPTION", "<a/>"},
        {"the NUL last", "<a>x</a>" + nul, 0, "END-OF-DOCUMENT", ""},
        {"NULs and blanks padding the text", "<a>x</a>" + nul + nul + " \n" + nul, 0,
         "END-OF-DOCUMENT", ""},
        {"text behind NULs and blanks", "<a>x</a>" + nul + " " + nul + "x", 0, "EXCEPTION",
         "<a>x</a>"},
        {"white space and a comment before it", "<a/>\n<!--c-->" + nul + " x", 0, "EXCEPTION",
         "<a/>\n<!--c-->"},
        {"a declared single-byte encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>" + nul + "<b/>", 0,
         "EXCEPTION", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"},
        // National texts pass through the data map, which fills the
        // text's room after the NUL with a space.
        {"a national document", wide("<a/>") + nul + nul + wide("<b/>"),
         int32_t(XD_PARSE_NATIONAL), "EXCEPTION", wide("<a/> ")},
        {"a national document padded with NULs", wide("<a/>") + nul + nul + nul + nul,
         int32_t(XD_PARSE_NATIONAL), "END-OF-DOCUMENT", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Event> ev = events_of(c.doc, c.options);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.back().name, c.last);
        if (ev.back().name != "EXCEPTION")
            continue;
        EXPECT_EQ(ev.back().code, 1);
        EXPECT_EQ(ev.back().text, c.text);
        for (const Event &e : ev)
            EXPECT_NE(e.name, "END-OF-DOCUMENT");
    }
}

} // namespace

namespace {

// UTF-16LE bytes of UTF-8 text.
std::string national(const std::string &utf8) {
    std::string out;
    for (char16_t u : perr_test::u16(utf8)) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

// A national document is UTF-16 whatever it declares: the cases about the
// byte encoding (invalid UTF-8, an unknown declared encoding) do not apply.
bool about_bytes(const perr_test::CaseRow &r) {
    return r.error.rfind("XMLExcepts::UTF8_", 0) == 0 ||
           r.error == "XMLExcepts::Trans_CantCreateCvtrFor";
}

TEST_F(PerrEndToEnd, NationalDocumentsGiveTheSameExceptionsInUtf16) {
    for (const perr_test::CaseRow &r : perr_test::cases()) {
        if (about_bytes(r))
            continue;
        SCOPED_TRACE(testing::Message() << "xerces_cases.tsv line " << r.line_no);
        std::vector<Event> ev = events_of(national(r.document), int32_t(XD_PARSE_NATIONAL));
        ASSERT_FALSE(ev.empty());
        const Event &last = ev.back();
        EXPECT_EQ(last.name, "EXCEPTION");
        EXPECT_EQ(last.code, r.code);
        EXPECT_EQ(last.text, national(r.text));
        if (!r.rename.empty()) {
            ASSERT_GE(ev.size(), 2u);
            EXPECT_EQ(ev[ev.size() - 2].name, r.rename);
            EXPECT_EQ(ev[ev.size() - 2].text, national(r.name));
        }
    }
}

} // namespace
