// The progressive scan seen from the caller: a statement cleaned up after any
// event, statements interleaved on one thread and run on eight threads, the
// caller's storage left alone after the first call, and a queue that stays
// a few records long whatever the number of events.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "two_paths.h"
#include "xmlparse/interface.h"

#if defined(__SANITIZE_ADDRESS__)
#define XD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XD_SANITIZED 1
#endif
#endif

namespace {

using two_paths::Event;

// A document that exercises every producer that looks back at the queue: a
// declaration, a DOCTYPE followed by a comment, references, attributes,
// CDATA, processing instructions and an undeclared entity at the end (two
// records appended for one error).
const char kMixed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<!DOCTYPE r [<!ENTITY e \"ee\">]><!-- after the doctype -->\n"
    "<r a=\"1&amp;2\" b='&#x10400;x'><?pi data?>t&lt;u&#65;<![CDATA[&c]]>"
    "<s/>&e;<!--c--></r>";
const char kUnknownReference[] = "<r><x>a</x>&undeclared;</r>";
const char kFatal[] = "<r><x>a</x><y></r>";

std::vector<std::string> short_documents() {
    return {kMixed, kUnknownReference, kFatal, "<a/>", "", "<", "abc"};
}

// Every plain UTF-8 document, whatever its size, read from the second call
// on while one of these lives.
struct DeferAll {
    DeferAll() : saved(xd_xmlparse_set_defer_from(1)) {}
    ~DeferAll() { xd_xmlparse_set_defer_from(saved); }
    size_t saved;
};

size_t queued_ahead(const xd_parse_info *queue) {
    size_t n = 0;
    for (const xd_parse_info *ev = queue; ev != nullptr; ev = ev->next)
        ++n;
    return n;
}

// Records of a document with n elements, each with attributes and text.
std::string records(size_t n) {
    std::string doc = "<?xml version=\"1.0\"?>\n<records>\n";
    for (size_t i = 0; i < n; ++i)
        doc += "  <record id=\"" + std::to_string(i) +
               "\" kind=\"a &amp; b\"><name>N&#233;" + std::to_string(i) +
               "</name><!-- c --><v>" + std::string(i % 40, 'x') + "</v></record>\n";
    doc += "</records>\n";
    return doc;
}

TEST(Progressive, CleanupAfterEveryEvent) {
    // Read from the first call, and from the second call on.
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        for (const std::string &doc : short_documents()) {
            for (int32_t options : {0, int32_t(XD_PARSE_EBCDIC)}) {
                std::vector<Event> all = two_paths::queued(doc, options);
                for (size_t k = 1; k <= all.size(); ++k) {
                    SCOPED_TRACE(testing::Message() << doc << " options " << options << ", cleanup after "
                                                    << k << " of " << all.size());
                    xd_parse_info *queue = nullptr;
                    char *text = nullptr;
                    for (size_t i = 0; i < k; ++i) {
                        Event e;
                        bool more = two_paths::deliver_one(&queue, &text, doc, options, &e);
                        ASSERT_EQ(all[i], e);
                        ASSERT_EQ(more, i + 1 < all.size());
                    }
                    two_paths::cleanup(&queue, &text);
                    EXPECT_EQ(nullptr, queue);
                    EXPECT_EQ(nullptr, text);
                    two_paths::cleanup(&queue, &text); // a second cleanup frees nothing
                }
            }
        }
    }
}

TEST(Progressive, CleanupInTheMiddleOfALongDocument) {
    // Read from the first call, and from the second call on.
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        // The scan is still reading: the reader, the handler and the copies go.
        std::string doc = records(2000);
        for (size_t k : {1u, 2u, 3u, 10u, 1000u, 20000u}) {
            xd_parse_info *queue = nullptr;
            char *text = nullptr;
            Event e;
            for (size_t i = 0; i < k; ++i)
                ASSERT_TRUE(two_paths::deliver_one(&queue, &text, doc, 0, &e));
            two_paths::cleanup(&queue, &text);
            EXPECT_EQ(nullptr, queue);
        }
    }
}

TEST(Progressive, TwoStatementsInterleavedOnOneThread) {
    // Read from the first call, and from the second call on.
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        const std::string a = records(300), b = kMixed;
        std::vector<Event> want_a = two_paths::queued(a, 0), want_b = two_paths::queued(b, 0);
        std::vector<Event> got_a, got_b;
        xd_parse_info *qa = nullptr, *qb = nullptr;
        char *ta = nullptr, *tb = nullptr;
        bool more_a = true, more_b = true;
        while (more_a || more_b) {
            Event e;
            if (more_a) {
                more_a = two_paths::deliver_one(&qa, &ta, a, 0, &e);
                got_a.push_back(e);
            }
            if (more_b) {
                more_b = two_paths::deliver_one(&qb, &tb, b, 0, &e);
                got_b.push_back(e);
            }
        }
        two_paths::cleanup(&qa, &ta);
        two_paths::cleanup(&qb, &tb);
        EXPECT_EQ("", two_paths::first_difference(want_a, got_a));
        EXPECT_EQ("", two_paths::first_difference(want_b, got_b));
    }
}

TEST(Progressive, EightStatementsOnEightThreads) {
    // Read from the first call, and from the second call on.
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        std::vector<std::string> docs;
        for (size_t i = 0; i < 8; ++i)
            docs.push_back(i % 2 == 0 ? records(200 + 50 * i) : std::string(kMixed));
        std::vector<std::vector<Event>> want(8), got(8);
        for (size_t i = 0; i < 8; ++i)
            want[i] = two_paths::queued(docs[i], 0);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 3; ++round)
                    got[i] = two_paths::delivered(docs[i], 0);
            });
        for (std::thread &t : threads)
            t.join();
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ("", two_paths::first_difference(want[i], got[i])) << "statement " << i;
    }
}

TEST(Progressive, CallerStorageIsNotReadAfterTheFirstCall) {
    // Read from the first call, and from the second call on.
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        for (const std::string &doc : {records(500), std::string(kMixed)}) {
            std::vector<Event> want = two_paths::queued(doc, 0);
            // The caller's copy is released right after the first call (a read
            // of it afterwards is a use after free under the sanitizers) and its
            // bytes are overwritten before that.
            char *storage = static_cast<char *>(std::malloc(doc.size()));
            std::memcpy(storage, doc.data(), doc.size());
            const char *document = storage;
            int32_t length = static_cast<int32_t>(doc.size()), options = 0, text_length = 0;
            xd_parse_info *queue = nullptr;
            char *text = nullptr;
            unsigned char code[4];
            char name[XD_EVENT_NAME_LEN];
            std::vector<Event> got;
            do {
                CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name,
                                       &options);
                Event e;
                e.name.assign(name, XD_EVENT_NAME_LEN);
                e.code = (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
                e.has_text = text != nullptr;
                if (text != nullptr && text_length > 0)
                    e.text.assign(text, static_cast<size_t>(text_length));
                got.push_back(e);
                if (storage != nullptr) {
                    std::memset(storage, 'x', doc.size());
                    std::free(storage);
                    storage = nullptr;
                }
            } while (queue != nullptr);
            CBL_XMLPARSE_INTERFACE(&queue, nullptr, &text, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
            EXPECT_EQ("", two_paths::first_difference(want, got));
        }
    }
}

TEST(Progressive, CallsWithoutATextHandle) {
    // Read from the first call, and from the second call on.
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        // Names and codes still come; no text is handed out or kept.
        const std::string doc = kMixed;
        std::vector<Event> want = two_paths::queued(doc, 0);
        xd_parse_info *queue = nullptr;
        const char *document = doc.data();
        int32_t length = static_cast<int32_t>(doc.size()), options = 0, text_length = 0;
        unsigned char code[4];
        char name[XD_EVENT_NAME_LEN];
        size_t i = 0;
        do {
            CBL_XMLPARSE_INTERFACE(&queue, &document, nullptr, &length, &text_length, code, name,
                                   &options);
            ASSERT_LT(i, want.size());
            EXPECT_EQ(want[i].name, std::string(name, XD_EVENT_NAME_LEN));
            ++i;
        } while (queue != nullptr);
        EXPECT_EQ(want.size(), i);
        CBL_XMLPARSE_INTERFACE(&queue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

TEST(Progressive, StartOfDocumentTextLastsUntilTheNextCall) {
    const std::string doc = records(50);
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    Event e;
    ASSERT_TRUE(two_paths::deliver_one(&queue, &text, doc, 0, &e));
    EXPECT_EQ(doc, e.text);
    EXPECT_EQ(doc, std::string(text, doc.size())); // still there, a copy
    EXPECT_NE(doc.data(), text);
    two_paths::cleanup(&queue, &text);
}

// A document of about `size` bytes whose texts, attribute values, comments
// and processing instructions mix characters of one to four bytes, so that
// the reader's pieces end inside characters.
std::string wide_records(size_t size, const std::string &head) {
    static const char *const kChars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x90\x90\x80", "<", "&"};
    std::string doc = head + "<records>\n";
    for (size_t i = 0; doc.size() < size; ++i) {
        std::string t;
        for (size_t k = 0; k < 7 + i % 23; ++k) {
            std::string c = kChars[(i + k * k) % 6];
            t += c == "<" ? "&lt;" : c == "&" ? "&amp;" : c;
        }
        doc += "<r v=\"" + t + "\">" + t + "<!--" + kChars[i % 4] + "--><?p " + kChars[(i + 1) % 4] +
               "?>" + t + "</r>\n";
    }
    return doc + "</records>\n";
}

TEST(Progressive, Utf8DocumentsDeliverTheQueueWhateverTheirBytes) {
    // Plain UTF-8 is read from its UTF-16 form on the second call; the rest
    // is read from the copy of the bytes. Both must give the queue.
    const std::string big = wide_records(300000, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    DeferAll all;
    struct Doc {
        const char *what;
        std::string doc;
    } cases[] = {
        {"plain UTF-8, pieces ending inside characters", big},
        {"plain UTF-8 after a byte-order mark", "\xEF\xBB\xBF" + wide_records(100000, "")},
        {"plain UTF-8 ending at a fatal error", wide_records(100000, "") + "<x>"},
        {"a byte that is not UTF-8 far into the document",
         big.substr(0, 200000) + "\xFF" + big.substr(200000)},
        {"a NUL byte in the text", big.substr(0, 150000) + std::string(1, '\0') + big.substr(150000)},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">caf\xE9</r>"},
        {"one character", "<"},
        {"a declaration the reader cannot decode (not ASCII before its end)",
         "<?xml version=\"1.0\" caf\xC3\xA9=\"1\"?>" + wide_records(1000, "")},
        {"a four-byte character alone", "\xF0\x90\x90\x80"},
    };
    for (const Doc &c : cases)
        EXPECT_EQ("", two_paths::first_difference(two_paths::queued(c.doc, 0),
                                                  two_paths::delivered(c.doc, 0)))
            << c.what;
}

TEST(Progressive, CleanupRightAfterStartOfDocumentOfAUtf8Document) {
    // The scan of a plain UTF-8 document has not started then: the copy and
    // the placeholder behind START-OF-DOCUMENT are all there is to release.
    const std::string doc = wide_records(20000, "");
    DeferAll all;
    for (bool with_text : {true, false}) {
        xd_parse_info *queue = nullptr;
        char *text = nullptr;
        const char *document = doc.data();
        int32_t length = static_cast<int32_t>(doc.size()), options = 0, text_length = 0;
        unsigned char code[4];
        char name[XD_EVENT_NAME_LEN];
        CBL_XMLPARSE_INTERFACE(&queue, &document, with_text ? &text : nullptr, &length,
                               &text_length, code, name, &options);
        EXPECT_EQ(0, std::memcmp(name, "START-OF-DOCUMENT", 17));
        ASSERT_NE(nullptr, queue);
        CBL_XMLPARSE_INTERFACE(&queue, nullptr, with_text ? &text : nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
        EXPECT_EQ(nullptr, queue);
        EXPECT_EQ(nullptr, text);
    }
}

TEST(Progressive, WrapperDeliversTheQueueOfAUtf8DocumentReadLater) {
    // The stdcall wrapper copies every text into the caller's area and lets
    // it go at once: the copy handed out with START-OF-DOCUMENT goes back to
    // the statement on the first call already.
    const std::string doc = wide_records(30000, "");
    DeferAll all;
    std::vector<Event> want = two_paths::queued(doc, 0);
    std::vector<Event> got;
    std::vector<char> area(doc.size() + 16);
    xd_parse_info *queue = nullptr;
    do {
        char name[XD_EVENT_NAME_LEN];
        unsigned char code[4];
        int32_t text_length = -1;
        CBL_XMLPARSE_INTERFACE_WRAP(&queue, doc.data(), 0, static_cast<int32_t>(doc.size()),
                                    area.data(), &text_length, code, name, 0, 0);
        Event e;
        e.name.assign(name, XD_EVENT_NAME_LEN);
        e.code = (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
        e.has_text = true;
        if (text_length > 0)
            e.text.assign(area.data(), static_cast<size_t>(text_length));
        got.push_back(e);
    } while (queue != nullptr && got.size() <= want.size());
    CBL_XMLPARSE_INTERFACE_WRAP(&queue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0);
    // The wrapper shows no text handle; END-OF-DOCUMENT has an empty text.
    for (Event &e : want)
        e.has_text = true;
    EXPECT_EQ("", two_paths::first_difference(want, got));
}

TEST(Progressive, QueueStaysShortWhateverTheEventCount) {
    const std::string doc = records(20000);
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    size_t events = 0, longest = 0;
    Event e;
    bool more = true;
    while (more) {
        more = two_paths::deliver_one(&queue, &text, doc, 0, &e);
        ++events;
        size_t ahead = queued_ahead(queue);
        if (ahead > longest)
            longest = ahead;
    }
    two_paths::cleanup(&queue, &text);
    EXPECT_GT(events, 200000u);
    // The events of one piece of the document (a start tag with its
    // attributes is the largest here) and the two held back.
    EXPECT_LE(longest, 16u);
}

// A start tag of many attributes is not queued all at once: its attribute
// events are appended a few at a time as they reach the front, also when
// the tag ends the document (an empty root element) and after a reference.
TEST(Progressive, ManyAttributesKeepTheQueueShort) {
    std::string attributes;
    for (size_t i = 0; i < 5000; ++i)
        attributes += " a" + std::to_string(i) + "=\"v&amp;" + std::to_string(i) + "\"";
    const struct {
        const char *label;
        std::string doc;
    } cases[] = {
        {"content follows", "<r" + attributes + ">x</r>"},
        {"empty root element", "<r" + attributes + "/>"},
        {"nested", "<r><s" + attributes + "/><s" + attributes + ">y</s></r>"},
    };
    for (bool later : {false, true}) {
        std::unique_ptr<DeferAll> all(later ? new DeferAll : nullptr);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.label) + (later ? " (from the second call)" : ""));
            std::vector<Event> want = two_paths::queued(c.doc, 0);
            xd_parse_info *queue = nullptr;
            char *text = nullptr;
            size_t longest = 0;
            std::vector<Event> got;
            for (bool more = true; more;) {
                Event e;
                more = two_paths::deliver_one(&queue, &text, c.doc, 0, &e);
                got.push_back(e);
                longest = std::max(longest, queued_ahead(queue));
            }
            two_paths::cleanup(&queue, &text);
            EXPECT_EQ("", two_paths::first_difference(want, got));
            EXPECT_GT(want.size(), 5000u * 4);
            EXPECT_LE(longest, 80u);
        }
    }
}

#if !defined(XD_SANITIZED)
// Heap bytes in use (small blocks and mapped ones).
size_t heap_in_use() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

TEST(Progressive, PeakHeapDoesNotGrowWithTheEventCount) {
    // About 64 MB of small records: over five million events.
    std::string doc = "<?xml version=\"1.0\"?>\n<r>\n";
    doc.reserve((64u << 20) + 64);
    size_t lines = 2;
    while (doc.size() < (64u << 20)) {
        doc += "<e a=\"1\">t&amp;u</e>\n";
        ++lines;
    }
    doc += "</r>\n";
    const size_t base = heap_in_use();
    size_t peak = 0, events = 0;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *document = doc.data();
    int32_t length = static_cast<int32_t>(doc.size()), options = 0, text_length = 0;
    unsigned char code[4];
    char name[XD_EVENT_NAME_LEN];
    do {
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name,
                               &options);
        if (++events % 4096 == 1) {
            size_t used = heap_in_use();
            if (used > peak)
                peak = used;
        }
    } while (queue != nullptr);
    EXPECT_EQ(0, std::memcmp(name, "END-OF-DOCUMENT", 15));
    two_paths::cleanup(&queue, &text);
    EXPECT_GT(events, 5000000u);
    // The document's UTF-16 form (which its copy becomes), the line index
    // (as it grows, up to twice its entries) and a few MB; a queue of every
    // event would need over 60 bytes each.
    const size_t bound = 2 * doc.size() + 8 * lines + (8u << 20);
    EXPECT_LE(peak - base, bound) << "peak " << (peak - base) / 1048576 << " MB";
}

TEST(Progressive, CopyAndUtf16TextNeverTakeMemoryTogether) {
    // 16 MB of plain UTF-8: after the first call the heap holds the copy
    // handed out with START-OF-DOCUMENT; after the second the copy has
    // become the UTF-16 text.
    const std::string doc = records(160000);
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *document = doc.data();
    int32_t length = static_cast<int32_t>(doc.size()), options = 0, text_length = 0;
    unsigned char code[4];
    char name[XD_EVENT_NAME_LEN];
    const size_t base = heap_in_use();
    CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name, &options);
    const size_t after_first = heap_in_use() - base;
    EXPECT_EQ(length, text_length);
    CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name, &options);
    const size_t after_second = heap_in_use() - base;
    EXPECT_NE(nullptr, queue);
    two_paths::cleanup(&queue, &text);
    EXPECT_LE(after_first, doc.size() + (1u << 20));
    EXPECT_LE(after_second, 2 * doc.size() + (4u << 20));
    EXPECT_GE(after_second, 2 * doc.size() - (1u << 20)) << "the UTF-16 text is built";
}
#endif

} // namespace
