// Delivery of XML PARSE events: codes, text lengths, START-OF-DOCUMENT and
// END-OF-DOCUMENT texts, re-parse after the last event, cleanup, the
// wrapper, and first parses started on two threads at once.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "listing.h"

namespace {

// One XML PARSE statement: its two handles and the areas of one call.
struct Statement {
    // Null means that no parse is in progress. The call sets it while events remain and clears it
    // with the last one, which is what the loops below wait for.
    xd_parse_info *queue = nullptr;
    // Set by the call, not by the test; cleanup() hands it back together with the queue.
    char *text = nullptr;
    std::string doc;
    int32_t options = 0;
    int32_t text_length = -1;
    // Filled with a value no test expects, so that zeros found here must have been written by the
    // call.
    unsigned char code[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    char name[30];

    explicit Statement(std::string d, int32_t o = 0) : doc(std::move(d)), options(o) {}
    ~Statement() { cleanup(); }

    // Makes one call, which delivers one event, and passes the document again each time. The name
    // comes back padded with blanks to 30 bytes and without a terminator: START-OF-ELEMENT is 16
    // characters and 14 blanks. Because the area is first filled with '#', missing padding would
    // show up in the returned name.
    std::string next() {
        const char *document = doc.data();
        int32_t length = static_cast<int32_t>(doc.size());
        std::memset(name, '#', sizeof name);
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name,
                               &options);
        std::string n(name, 30);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    // A call with a null document ends the parse. Only the two handles are passed, and both are
    // null afterwards.
    void cleanup() {
        CBL_XMLPARSE_INTERFACE(&queue, nullptr, &text, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    }
};

TEST(Delivery, OneElementDocument) {
    Statement s("<a>x</a>");
    EXPECT_EQ("START-OF-DOCUMENT", s.next());
    EXPECT_EQ(8, s.text_length);
    EXPECT_EQ(0, std::memcmp(s.text, "<a>x</a>", 8));
    EXPECT_NE(s.doc.data(), s.text); // a copy
    unsigned char zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(zero, s.code, 4));
    EXPECT_EQ("START-OF-ELEMENT", s.next());
    EXPECT_EQ(1, s.text_length);
    EXPECT_EQ('a', s.text[0]);
    EXPECT_EQ("CONTENT-CHARACTERS", s.next());
    EXPECT_EQ('x', s.text[0]);
    EXPECT_EQ("END-OF-ELEMENT", s.next());
    EXPECT_EQ("END-OF-DOCUMENT", s.next());
    EXPECT_EQ(0, s.text_length);
    EXPECT_EQ(nullptr, s.text);
    EXPECT_EQ(nullptr, s.queue);
}

// The code is stored high byte first, so 201 is 00 00 00 C9.
TEST(Delivery, ExceptionCodeBytes) {
    Statement s("abc", XD_PARSE_EBCDIC);
    EXPECT_EQ("EXCEPTION", s.next());
    unsigned char c9[4] = {0, 0, 0, 0xC9};
    EXPECT_EQ(0, std::memcmp(c9, s.code, 4));
    EXPECT_EQ(3, s.text_length);
}

// The first two calls pass over the start of the document and of the element. An empty value still
// has a text pointer, unlike END-OF-DOCUMENT, whose text is null.
TEST(Delivery, EmptyTextIsOneZeroByte) {
    Statement s("<a x=\"\"/>");
    s.next();
    s.next();
    EXPECT_EQ("ATTRIBUTE-NAME", s.next());
    EXPECT_EQ("ATTRIBUTE-CHARACTERS", s.next());
    EXPECT_EQ(0, s.text_length);
    ASSERT_NE(nullptr, s.text);
    EXPECT_EQ('\0', s.text[0]);
}

TEST(Delivery, EmptyDocumentIsOneException) {
    std::vector<Delivered> ev = run_xmlparse("", 0);
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ("EXCEPTION", ev[0].name);
    EXPECT_EQ(0xC9, ev[0].code[3]);
    EXPECT_EQ("", ev[0].text);
}

// U+10400 lies outside the 16-bit range and becomes two units: 0x400 above 0x10000 gives D801 and
// DC00, stored low byte first as 01 D8 00 DC.
TEST(Delivery, NationalCharacterLengths) {
    std::vector<Delivered> ev = run_xmlparse("<a>&#65;&#x10400;</a>", 0);
    ASSERT_GE(ev.size(), 4u);
    EXPECT_EQ("CONTENT-NATIONAL-CHARACTER", ev[2].name);
    EXPECT_EQ(std::string("A\0", 2), ev[2].text);
    EXPECT_EQ("CONTENT-NATIONAL-CHARACTER", ev[3].name);
    EXPECT_EQ(std::string("\x01\xD8\x00\xDC", 4), ev[3].text);
}

TEST(Delivery, NationalTextLengthsAreBytes) {
    // Nine characters of two bytes each. The length must be given, since the string would
    // otherwise end at the first zero byte.
    std::string doc("<\0a\0>\0x\0y\0<\0/\0a\0>\0", 18);
    Statement s(doc, XD_PARSE_NATIONAL);
    EXPECT_EQ("START-OF-DOCUMENT", s.next());
    EXPECT_EQ(18, s.text_length);
    EXPECT_EQ("START-OF-ELEMENT", s.next());
    EXPECT_EQ(2, s.text_length);
    EXPECT_EQ("CONTENT-CHARACTERS", s.next());
    EXPECT_EQ(4, s.text_length);
    EXPECT_EQ(0, std::memcmp(s.text, "x\0y\0", 4));
}

// The queue is null before the first call as well as after the last event, so the loops test it
// after calling. The same null handle makes the next call start the document again.
TEST(Delivery, ReparseAfterLastEvent) {
    Statement s("<a/>");
    std::vector<std::string> first, second;
    do
        first.push_back(s.next());
    while (s.queue != nullptr);
    do
        second.push_back(s.next());
    while (s.queue != nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ("START-OF-DOCUMENT", second.front());
}

TEST(Delivery, CleanupTwice) {
    Statement s("<a><b/><c/></a>");
    s.next();
    s.next();
    // Events are still waiting here, so the first cleanup ends an unfinished parse and the second
    // one meets null handles.
    EXPECT_NE(nullptr, s.queue);
    s.cleanup();
    EXPECT_EQ(nullptr, s.queue);
    EXPECT_EQ(nullptr, s.text);
    s.cleanup();
    EXPECT_EQ(nullptr, s.queue);
}

// The wrapper takes areas with offsets and copies the text into the caller's storage. Offset 2
// skips "xx" in the document, and offset 5 places the name inside its area.
TEST(Delivery, WrapperCopiesExactlyTextLength) {
    const std::string doc = "xx<a>hello</a>";
    char name_area[40];
    char text_area[64];
    xd_parse_info *queue = nullptr;
    std::vector<std::string> seen;
    // Five events are expected; the limit keeps a parse that does not finish from looping forever.
    for (int i = 0; i < 20; ++i) {
        std::memset(text_area, '#', sizeof text_area);
        std::memset(name_area, '#', sizeof name_area);
        int32_t text_length = -1;
        unsigned char code[4];
        CBL_XMLPARSE_INTERFACE_WRAP(&queue, doc.data(), 2, static_cast<int32_t>(doc.size() - 2),
                                    text_area, &text_length, code, name_area, 5, 0);
        std::string name(name_area + 5, 30);
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        EXPECT_EQ(std::string(5, '#'), std::string(name_area, 5));
        // A negative length would turn into a huge size_t and silently skip the loop below.
        ASSERT_GE(text_length, 0);
        // Everything after the text must still be '#'. For an event with length 0 that means the
        // whole area.
        for (size_t k = static_cast<size_t>(text_length); k < sizeof text_area; ++k)
            ASSERT_EQ('#', text_area[k]) << name;
        if (name == "START-OF-DOCUMENT") {
            EXPECT_EQ(doc.substr(2), std::string(text_area, text_length));
        }
        if (name == "CONTENT-CHARACTERS") {
            EXPECT_EQ("hello", std::string(text_area, text_length));
        }
        seen.push_back(name);
        if (queue == nullptr)
            break;
    }
    EXPECT_EQ("END-OF-DOCUMENT", seen.back());
    CBL_XMLPARSE_INTERFACE_WRAP(&queue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

// Under ctest every test runs in a process of its own, so these are the
// process's first parses.
TEST(Delivery, TwoThreadsStartFirstParses) {
    std::vector<std::string> a, b;
    std::thread t1([&] { a = list_events("<a>1</a>", 0); });
    std::thread t2([&] { b = list_events("<b>2</b>", 0); });
    // Both threads are joined before any ASSERT, because returning with a running thread object
    // would terminate the process. The joins also make the two vectors readable here.
    t1.join();
    t2.join();
    ASSERT_EQ(5u, a.size());
    ASSERT_EQ(5u, b.size());
    EXPECT_EQ("CONTENT-CHARACTERS 0 <<1>>", a[2]);
    EXPECT_EQ("CONTENT-CHARACTERS 0 <<2>>", b[2]);
}

// The first call passes by returning at all. The bytes that follow check that the high byte is
// stored first.
TEST(Delivery, NullQueueHandleDoesNothing) {
    CBL_XMLPARSE_INTERFACE(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned char b[4];
    qZt_put4ws(b, 0x01020304);
    EXPECT_EQ(1, b[0]);
    EXPECT_EQ(4, b[3]);
}

} // namespace
