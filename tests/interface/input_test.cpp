// Document input from every source: the program's storage, local files,
// byte streams, CGI input on a child's standard input, HTTP and HTTPS; the
// text after a complete document kept for the next read; the size limit of
// every source; the statuses of a failed read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "exchange/exchange.h"
#include "fileio_support.h"
#include "platform/http.h"
#include "support/http_server.h"

using fileio::File;
using fileio::TempDir;
using xd_test::Block;

namespace {

// Descriptions for the roots a, b, r (record descriptions 1, 2, 3).
Block roots() {
    return Block({{.depth = 1, .level = 1, .name = "a", .size = 8, .category = 2},
                  {.depth = 1, .level = 1, .name = "b", .size = 8, .category = 2},
                  {.depth = 1, .level = 1, .name = "r", .size = 8, .category = 2}});
}

// A document of about n bytes with root r.
std::string sized_document(size_t n) {
    std::string doc = "<r>";
    while (doc.size() + 4 < n)
        doc += 'x';
    return doc + "</r>";
}

TEST(MemoryInput, CopiedNeverParsedInPlace) {
    File f(roots());
    std::string storage = "<r>abc</r>";
    ASSERT_EQ(f.open_memory(storage), 0);
    const std::string before = f.name_text;
    EXPECT_EQ(f.read(), 3);
    EXPECT_EQ(f.root(), "r");
    EXPECT_EQ(f.name_text, before); // the program's storage is unchanged
    EXPECT_EQ(f.pending(), "(none)");
    EXPECT_EQ(f.info.doc_text_len, 10);
    ASSERT_NE(f.info.doc, nullptr);
    EXPECT_EQ(f.info.doc->read_state, 0);
    ASSERT_NE(f.info.doc->current, nullptr);
    EXPECT_EQ(std::string(f.info.doc->current->name), "r");
    // The same document is not copied again: nothing to read, no document.
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(f.info.doc, nullptr);
}

TEST(MemoryInput, EmptyOrMissingText) {
    File f(roots());
    ASSERT_EQ(f.open_memory(""), 0);
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(f.pending(), "(none)");
    // The program changed the length after open: nothing is read from it.
    ASSERT_EQ(f.open_memory("<r/>"), 0);
    f.info.file_name_len = -4;
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ);
    // White space only is an empty document; the text stays pending.
    ASSERT_EQ(f.open_memory("  \n "), 0);
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(f.pending(), "  \n ");
}

TEST(MemoryInput, ParseErrorKeepsTheTextPending) {
    File f(roots());
    ASSERT_EQ(f.open_memory("<r><a></r>"), 0);
    EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR);
    EXPECT_EQ(f.info.doc, nullptr);
    EXPECT_EQ(f.pending(), "<r><a></r>");
    EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR); // the same text again
}

TEST(MemoryInput, ReadReplacesTheChangedDocument) {
    File f(roots());
    ASSERT_EQ(f.open_memory("<a/><b/>"), 0);
    f.read();
    f.info.flags |= XD_FILE_MODIFIED; // as a record write leaves it
    EXPECT_EQ(f.read(), XD_STATUS_DISCARDED);
    EXPECT_EQ(f.info.flags & XD_FILE_MODIFIED, 0u);
    EXPECT_EQ(f.root(), "b");
}

TEST(MemoryInput, RootMatchingNoDescription) {
    File f(roots());
    f.info.doc_record_no = 2; // left from an earlier document
    ASSERT_EQ(f.open_memory("<other/>"), 0);
    EXPECT_EQ(f.read(), XD_STATUS_NO_MATCH);
    EXPECT_EQ(f.root(), "other"); // held, but no record applies to it
    EXPECT_EQ(f.info.doc_record_no, 0);
    f.info.record_no = 2;
    EXPECT_EQ(f.call(XD_OP_POSITION), XD_STATUS_NO_MATCH);
}

TEST(LocalInput, ReadByNameOnce) {
    TempDir dir;
    std::string path = dir.write("doc.xml", "<?xml version=\"1.0\"?>\n<r>x</r>\n");
    File f(roots());
    ASSERT_EQ(f.open(path), 0);
    EXPECT_EQ(f.read(), 3);
    EXPECT_EQ(f.root(), "r");
    EXPECT_EQ(f.info.doc_text, nullptr);
    // Nothing more in the file: nothing to read (the name is not parsed
    // again, nor a missing one).
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ);
    EXPECT_EQ(f.info.doc, nullptr);
}

TEST(LocalInput, RelativeNameThatLooksLikeAUrl) {
    TempDir dir;
    dir.write("http:doc.xml", "<r/>");
    std::string report = fileio::in_child("", [&] {
        if (chdir(dir.path().c_str()) != 0)
            return std::string("chdir");
        File f(roots());
        int32_t open = f.open("http:doc.xml");
        int32_t read = f.read();
        return std::to_string(open) + " " + std::to_string(read) + " " + f.root();
    });
    EXPECT_EQ(report, "0 " + std::to_string(3) + " r");
}

TEST(LocalInput, UnreadableFileIsNotOpened) {
    TempDir dir;
    std::string path = dir.write("secret.xml", "<r/>");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // As a user who may not read it (root may read anything).
    std::string report = fileio::in_child("", [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return std::string("setuid");
        File f(roots());
        int32_t open = f.open(path);
        return std::to_string(open) + " " + std::to_string(f.read());
    });
    EXPECT_EQ(report, std::to_string(XD_STATUS_OPEN_FAILED) + " " +
                          std::to_string(XD_STATUS_NOT_OPEN));
}

// A name that is not a regular file is read through the stream, once: a
// named pipe gives its writer's document (the writer is not cut off and
// the read does not wait for ever), a directory is refused at open.
TEST(LocalInput, NamesThatAreNotRegularFiles) {
    TempDir dir;
    std::string pipe = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string report = fileio::in_child("", [&] {
        alarm(10); // a read that waits for ever ends the child
        signal(SIGPIPE, SIG_IGN);
        std::string wrote = "(not written)";
        std::thread writer([&] {
            int fd = ::open(pipe.c_str(), O_WRONLY);
            const char doc[] = "<r>piped</r>";
            if (fd >= 0 && write(fd, doc, sizeof doc - 1) == sizeof doc - 1)
                wrote = "written";
            if (fd >= 0)
                ::close(fd);
        });
        File f(roots());
        int32_t open = f.open(pipe);
        bool local = (f.info.flags & XD_FILE_LOCAL) != 0;
        int32_t read = f.read();
        writer.join();
        return std::to_string(open) + " " + std::to_string(local) + " " + std::to_string(read) +
               " " + f.root() + " " + wrote;
    });
    EXPECT_EQ(report, "0 0 3 r written");
    File d(roots());
    EXPECT_EQ(d.open(dir.path()), XD_STATUS_OPEN_FAILED);
    EXPECT_EQ(d.info.flags & XD_FILE_LOCAL, 0u);
    EXPECT_EQ(d.info.doc_text, nullptr);
}

// Two documents back to back, the first ending in text that is not ASCII:
// the second stays pending from its first byte.
const char kTwoDocuments[] = "<a>premi\xc3\xa8re\n\xe2\x82\xac 5 \xf0\x9f\x98\x80</a><b>z</b>\n";

TEST(LocalInput, TwoDocumentsInOneFile) {
    TempDir dir;
    std::string path = dir.write("two.xml", kTwoDocuments);
    File f(roots());
    ASSERT_EQ(f.open(path), 0);
    EXPECT_EQ(f.read(), 1);
    EXPECT_EQ(f.root(), "a");
    // The rest of the file's bytes, not of its name; the block now holds
    // that text rather than a name.
    EXPECT_EQ(f.pending(), "<b>z</b>\n");
    EXPECT_EQ(f.info.flags & XD_FILE_LOCAL, 0u);
    EXPECT_EQ(f.read(), 2);
    EXPECT_EQ(f.root(), "b");
    EXPECT_EQ(f.pending(), "(none)");
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ);
}

TEST(StreamInput, TwoDocumentsOnOneStream) {
    TempDir dir;
    std::string path = dir.write("two.xml", kTwoDocuments);
    File f(roots());
    ASSERT_EQ(f.open(path + "    "), 0); // padded: read as a stream
    ASSERT_NE(f.info.stream, nullptr);
    EXPECT_EQ(f.read(), 1);
    EXPECT_EQ(f.root(), "a");
    EXPECT_EQ(f.pending(), "<b>z</b>\n");
    // The pending text is parsed without reading the stream again.
    EXPECT_EQ(f.read(), 2);
    EXPECT_EQ(f.root(), "b");
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ); // the stream is at its end
}

struct RestCase {
    const char *label;
    std::string text;
    std::string rest;
};

class KeptText : public testing::TestWithParam<RestCase> {};

// The kept text starts at the first byte after the first document (and
// what the parser took with it: white space, comments, instructions).
TEST_P(KeptText, StartsAfterTheFirstDocument) {
    const RestCase &c = GetParam();
    File f(roots());
    ASSERT_EQ(f.open_memory(c.text), 0);
    f.read();
    EXPECT_EQ(f.root(), "a");
    EXPECT_EQ(f.pending(), c.rest);
    if (c.rest.find("<b") == 0 || c.rest.find("<?xml") == 0) {
        f.read();
        EXPECT_EQ(f.root(), "b");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Input, KeptText,
    testing::Values(
        RestCase{"back_to_back", "<a/><b/>", "<b/>"},
        RestCase{"line_feed", "<a/>\n<b/>", "<b/>"},
        RestCase{"carriage_return_line_feed", "<a/>\r\n\r\n  <b/>", "<b/>"},
        RestCase{"carriage_return", "<a/>\r<b/>", "<b/>"},
        RestCase{"two_byte_characters", "<a>\xc3\xa9\xc3\xa9</a><b/>", "<b/>"},
        RestCase{"four_byte_character", "<a>\xf0\x9f\x98\x80</a>\n<b/>", "<b/>"},
        RestCase{"comment_and_instruction", "<a/> <!-- c --> <?p d?> <b/>", "<b/>"},
        RestCase{"text_after_the_root", "<a/>  tail \xc3\xa9", "tail \xc3\xa9"},
        RestCase{"byte_order_mark", "\xef\xbb\xbf<a>\xc3\xa9</a><b/>", "<b/>"},
        RestCase{"embedded_zero_byte_kept", std::string("<a/><b/>\0<c/>", 13),
                 std::string("<b/>\0<c/>", 9)},
        // The parser stops at a zero byte after the root: what follows is
        // kept from there.
        RestCase{"zero_byte_after_the_root", std::string("<a/>\n\0<b/>", 10),
                 std::string("\0<b/>", 5)},
        // A second document with its own XML declaration.
        RestCase{"declaration", "<?xml version=\"1.0\"?><a/><?xml version=\"1.0\"?><b/>",
                 "<?xml version=\"1.0\"?><b/>"},
        RestCase{"declaration_on_next_line", "<a/>\r\n<?xml\r\nversion='1.0'?>\n<b/>",
                 "<?xml\r\nversion='1.0'?>\n<b/>"}),
    [](const testing::TestParamInfo<RestCase> &info) { return std::string(info.param.label); });

// Bytes that are not UTF-8 inside the second of two documents: the first
// document is read and the second fails to parse, as each would on its
// own, wherever those bytes lie (the parser decodes its input some
// thousands of bytes ahead of the place it reads). Bytes that are not
// UTF-8 inside the first document still fail the first read.
TEST(StreamInput, BadBytesInTheSecondDocumentFailOnlyTheSecond) {
    const std::string first = "<a>x</a>\n";
    const char *const bad[] = {"\xff", "\xc3(", "\xed\xa0\x80", "\xc0\xaf", "\xe2\x82"};
    enum Source { kStorage, kLocalFile, kStream };
    TempDir dir;
    for (const char *b : bad) {
        for (size_t distance : {0u, 10u, 100u, 1000u, 10000u, 100000u}) {
            const std::string second = "<b>" + std::string(distance, 'y') + b + "</b>";
            const std::string path = dir.write("two.xml", first + second);
            for (Source source : {kStorage, kLocalFile, kStream}) {
                SCOPED_TRACE(testing::PrintToString(b) + " at " + std::to_string(distance) +
                             " from source " + std::to_string(source));
                File f(roots());
                ASSERT_EQ(source == kStorage     ? f.open_memory(first + second)
                          : source == kLocalFile ? f.open(path)
                                                 : f.open(path + " "),
                          0);
                EXPECT_EQ(f.read(), 1);
                EXPECT_EQ(f.root(), "a");
                EXPECT_EQ(f.pending(), second);
                EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR);
                EXPECT_EQ(f.info.doc, nullptr);
                EXPECT_EQ(f.pending(), second); // a failed parse keeps its text
            }
        }
        // On its own, the second document fails the same way.
        File alone(roots());
        ASSERT_EQ(alone.open_memory(std::string("<b>y") + b + "</b>"), 0);
        EXPECT_EQ(alone.read(), XD_STATUS_PARSE_ERROR);
        // In the first document, or right after it, the bytes fail the
        // first read, and their text stays pending.
        for (const std::string &text :
             {"<a>x" + std::string(b) + "</a><b/>", "<a>x</a><!-- " + std::string(b) + " --><b/>"}) {
            File f(roots());
            ASSERT_EQ(f.open_memory(text), 0);
            EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR) << testing::PrintToString(text);
            EXPECT_EQ(f.pending(), text);
        }
    }
    // Bytes that are not UTF-8 right after the root element are the text
    // kept, which the next read refuses.
    File f(roots());
    ASSERT_EQ(f.open_memory("<a/> \xff<b/>"), 0);
    EXPECT_EQ(f.read(), 1);
    EXPECT_EQ(f.pending(), "\xff<b/>");
    EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR);
}

// Text after the first document that starts with a character no document
// may hold is kept, and the read that parses it fails: it is no empty
// document.
TEST(MemoryInput, KeptTextThatIsNoDocumentFailsToParse) {
    for (const std::string &text :
         {std::string("<a/>\0<b/>", 9), std::string("<a/>\x01<b/>"), std::string("<a/>junk")}) {
        File f(roots());
        ASSERT_EQ(f.open_memory(text), 0);
        EXPECT_EQ(f.read(), 1) << f.pending();
        EXPECT_EQ(f.root(), "a");
        EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR) << f.pending();
        EXPECT_EQ(f.info.doc, nullptr);
    }
}

TEST(StreamInput, NonAsciiEncodings) {
    // UTF-16 with a byte order mark: the kept text starts at the second
    // document's first byte.
    const char utf16[] = "\xff\xfe<\0a\0/\0>\0<\0b\0/\0>\0";
    File f(roots());
    ASSERT_EQ(f.open_memory(std::string(utf16, sizeof utf16 - 1)), 0);
    f.read();
    EXPECT_EQ(f.root(), "a");
    EXPECT_EQ(f.pending(), std::string("<\0b\0/\0>\0", 8));
    // A single-byte encoding named in the declaration.
    File g(roots());
    ASSERT_EQ(g.open_memory("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9\xe9</a><b/>"), 0);
    g.read();
    EXPECT_EQ(g.root(), "a");
    EXPECT_EQ(g.pending(), "<b/>");
}

TEST(StreamInput, LongStreamsAcrossBlockSizes) {
    TempDir dir;
    for (size_t n : {4095u, 4096u, 4097u, 8192u, 70000u}) {
        SCOPED_TRACE(n);
        std::string doc = sized_document(n);
        std::string path = dir.write("long.xml", doc);
        File f(roots());
        ASSERT_EQ(f.open(path, XD_MODE_UPDATE), 0);
        EXPECT_EQ(f.read(), 3);
        ASSERT_NE(f.info.doc, nullptr);
        ASSERT_NE(f.info.doc->current, nullptr);
        ASSERT_NE(f.info.doc->current->first_child, nullptr);
        EXPECT_EQ(std::strlen(f.info.doc->current->first_child->value), doc.size() - 7);
    }
}

class SizeLimit : public testing::Test {
protected:
    SizeLimit() { limit_.set("5000"); }
    xd_test::ScopedEnv limit_{"XD_MAX_DOCUMENT_BYTES"};
    TempDir dir_;
};

TEST_F(SizeLimit, Setting) {
    EXPECT_EQ(xd_max_document_bytes(), 5000);
    for (const char *bad : {"", "0", "-1", "+5", "12x"}) {
        limit_.set(bad);
        EXPECT_EQ(xd_max_document_bytes(), 1 << 30) << bad;
    }
    // Any number above the largest text counts as the largest.
    for (const char *large : {"4294967296", "99999999999999999999"}) {
        limit_.set(large);
        EXPECT_EQ(xd_max_document_bytes(), INT32_MAX - 1) << large;
    }
    limit_.unset();
    EXPECT_EQ(xd_max_document_bytes(), 1 << 30);
}

TEST_F(SizeLimit, EverySourceStopsPastIt) {
    const std::string fits = sized_document(5000), over = sized_document(5001);
    ASSERT_EQ(fits.size(), 5000u);
    ASSERT_EQ(over.size(), 5001u);
    for (const std::string *doc : {&fits, &over}) {
        bool ok = doc == &fits;
        SCOPED_TRACE(doc->size());
        std::string path = dir_.write("doc.xml", *doc);
        File stream(roots()), local(roots()), memory(roots());
        ASSERT_EQ(stream.open(path + " "), 0);
        ASSERT_EQ(local.open(path), 0);
        ASSERT_EQ(memory.open_memory(*doc), 0);
        for (File *f : {&stream, &local, &memory}) {
            EXPECT_EQ(f->read(), ok ? 3 : XD_STATUS_READ_ERROR);
            EXPECT_EQ(f->root(), ok ? "r" : "");
        }
        EXPECT_EQ(stream.info.doc_text, nullptr); // no partial text kept
    }
}

// CGI input: a child whose standard input holds the request body.
class CgiInput : public testing::Test {
protected:
    // status, root and pending text of a read in a child process, with
    // CONTENT_LENGTH set to length (unset for NULL).
    std::string run(const char *length) {
        std::string body = dir_.write("body", "<a>1</a><b>2</b>");
        return fileio::in_child(body, [length] {
            if (length != nullptr)
                setenv("CONTENT_LENGTH", length, 1);
            else
                unsetenv("CONTENT_LENGTH");
            File f(roots());
            int32_t open = f.open(":CGI:");
            int32_t read = f.read();
            return std::to_string(open) + "|" + std::to_string(read) + "|" + f.root() + "|" +
                   f.pending();
        });
    }
    std::string expect(int32_t status, const char *root, const char *pending) {
        return "0|" + std::to_string(status) + "|" + root + "|" + pending;
    }
    TempDir dir_;
};

TEST_F(CgiInput, ReadsContentLengthBytes) {
    EXPECT_EQ(run("8"), expect(1, "a", "(none)"));
    EXPECT_EQ(run(" 8 "), expect(1, "a", "(none)"));
    EXPECT_EQ(run("12"), expect(1, "a", "<b>2"));
}

// The request body is read once: a read after its documents finds nothing,
// and never takes the bytes behind CONTENT_LENGTH.
TEST_F(CgiInput, NoReadPastTheRequestBody) {
    std::string body = dir_.write("body", "<a>1</a><b>2</b>");
    struct {
        const char *length;
        const char *reads;
    } cases[] = {
        {"8", "1 a|-7 |-7 "},
        {"16", "1 a|2 b|-7 "},
        {nullptr, "1 a|2 b|-7 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length != nullptr ? c.length : "no length");
        std::string report = fileio::in_child(body, [&c] {
            if (c.length != nullptr)
                setenv("CONTENT_LENGTH", c.length, 1);
            else
                unsetenv("CONTENT_LENGTH");
            File f(roots());
            if (f.open(":CGI:") != 0)
                return std::string("open");
            std::string reads;
            for (int i = 0; i < 3; ++i) {
                int32_t status = f.read();
                reads += (i > 0 ? "|" : "") + std::to_string(status) + " " + f.root();
            }
            return reads;
        });
        EXPECT_EQ(report, c.reads);
    }
}

TEST_F(CgiInput, WithoutLengthReadsToTheEnd) {
    EXPECT_EQ(run(nullptr), expect(1, "a", "<b>2</b>"));
    EXPECT_EQ(run("0"), expect(1, "a", "<b>2</b>"));
}

TEST_F(CgiInput, MalformedLengthIsRefusedBeforeReading) {
    for (const char *bad : {"abc", "-5", "8x", "+8", "99999999999999999999", "2000000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(bad), expect(XD_STATUS_READ_ERROR, "", "(none)"));
    }
}

// HTTP and HTTPS through the test server.
class HttpInput : public testing::Test {
protected:
    void SetUp() override {
        ca_.unset();
        ASSERT_TRUE(server_.start()) << server_.error();
    }
    std::string text_url(const std::string &body, int status = 200) {
        return server_.url("/text?status=" + std::to_string(status) +
                           "&body=" + fileio::url_encode(body));
    }
    // The requests the server has seen.
    std::string requests() {
        void *context = nullptr;
        char *body = nullptr;
        int32_t length = 0, status = 0;
        if (WbxCreateContext(&context) != 0 ||
            WbxHttpGet(context, server_.url("/requests").c_str(), 0, &body, &length, &status) != 0)
            return "(failed)";
        std::string listing(body, static_cast<size_t>(length));
        std::free(body);
        return listing;
    }
    xd_test::ScopedEnv ca_{"XD_HTTP_CA_BUNDLE"};
    xd_test::HttpServer server_;
};

TEST_F(HttpInput, GetOnceAndPaddedName) {
    File f(roots());
    std::string url = text_url("<r>web</r>");
    ASSERT_EQ(f.open("   " + url + "      "), 0);
    EXPECT_NE(f.info.flags & XD_FILE_URL, 0u);
    EXPECT_EQ(f.read(), 3);
    EXPECT_EQ(f.root(), "r");
    EXPECT_EQ(f.read(), XD_STATUS_NOTHING_TO_READ); // no second GET
    EXPECT_EQ(requests(), url.substr(url.find("/text")) + "\n");
}

TEST_F(HttpInput, FailedGetIsAskedAgain) {
    File f(roots());
    std::string url = server_.url("/missing");
    ASSERT_EQ(f.open(url), 0);
    EXPECT_EQ(f.read(), XD_STATUS_HTTP_GET_FAILED);
    EXPECT_EQ(f.info.doc_text_len, 0);
    EXPECT_EQ(f.info.doc_text, nullptr);
    EXPECT_EQ(f.read(), XD_STATUS_HTTP_GET_FAILED);
    EXPECT_EQ(requests(), "/missing\n/missing\n");
}

TEST_F(HttpInput, BodiesThatAreNotDocuments) {
    xd_test::ScopedEnv limit("XD_MAX_DOCUMENT_BYTES");
    limit.set("100");
    struct {
        std::string url;
        const char *label;
    } cases[] = {
        {text_url("<r>error page</r>", 500), "status 500 with a document"},
        {text_url("<r>moved</r>", 201), "status 201"},
        {server_.url("/truncated"), "body that stops short"},
        {server_.url("/big?n=101"), "body past the limit"},
        {server_.url("/empty"), "empty body"},
        {"http://127.0.0.1:1/refused", "refused connection"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        File f(roots());
        ASSERT_EQ(f.open(c.url), 0);
        int32_t expected = std::string(c.label) == "empty body" ? XD_STATUS_NOTHING_TO_READ
                                                                 : XD_STATUS_HTTP_GET_FAILED;
        EXPECT_EQ(f.read(), expected);
        EXPECT_EQ(f.info.doc, nullptr);
        EXPECT_EQ(f.info.doc_text, nullptr);
    }
}

// A body past the limit fails the GET, whether its Content-Length or only
// its bytes pass the limit (the stalled replies never end by themselves;
// that the client stops at the limit rather than at the time-out is shown
// by the client's own tests, which see libcurl's reason).
TEST_F(HttpInput, BodyPastTheLimitEndsTheTransfer) {
    xd_test::ScopedEnv limit("XD_MAX_DOCUMENT_BYTES"), timeout("XD_HTTP_TIMEOUT_MS");
    limit.set("5000");
    timeout.set("5000");
    struct {
        std::string url;
        const char *label;
        int32_t status;
    } cases[] = {
        {text_url(sized_document(5000)), "document at the limit", 3},
        {text_url(sized_document(5001)), "document one byte past it", XD_STATUS_HTTP_GET_FAILED},
        {server_.url("/big?n=10&length=300000000&stall=1"), "Content-Length past it",
         XD_STATUS_HTTP_GET_FAILED},
        {server_.url("/big?n=300000&length=none&stall=1"), "no length, bytes past it",
         XD_STATUS_HTTP_GET_FAILED},
        {server_.url("/big?n=300000&length=chunked&stall=1"), "chunks past it",
         XD_STATUS_HTTP_GET_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        File f(roots());
        ASSERT_EQ(f.open(c.url), 0);
        EXPECT_EQ(f.read(), c.status);
        EXPECT_EQ(f.root(), c.status > 0 ? "r" : "");
        EXPECT_EQ(f.info.doc_text, nullptr);
        if (c.status < 0) {
            EXPECT_EQ(f.info.doc_text_len, 0); // the next read asks again
        }
    }
}

TEST(HttpsInput, GetWithPrivateAuthority) {
    xd_test::TestCertificates certs;
    ASSERT_TRUE(certs.create()) << certs.error();
    xd_test::HttpServerOptions options;
    options.cert_file = certs.server_cert();
    options.key_file = certs.server_key();
    xd_test::HttpServer server;
    ASSERT_TRUE(server.start(options)) << server.error();
    xd_test::ScopedEnv ca("XD_HTTP_CA_BUNDLE");
    std::string url = server.url("/text?body=" + fileio::url_encode("<b>secure</b>"));
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    // Not trusted without the authority.
    ca.unset();
    File f(roots());
    ASSERT_EQ(f.open(url), 0);
    EXPECT_EQ(f.read(), XD_STATUS_HTTP_GET_FAILED);
    ca.set(certs.ca_file());
    EXPECT_EQ(f.read(), 2);
    EXPECT_EQ(f.root(), "b");
}

TEST(InputEntry, NullBlockAndNoSource) {
    EXPECT_EQ(qZt_xe_xmlio_parse_stream(nullptr), 0);
    File f(roots());
    ASSERT_EQ(f.open_memory("<r/>"), 0);
    // A block without any source (as the program would never leave one).
    f.info.flags &= ~XD_FILE_MEMORY;
    EXPECT_EQ(qZt_xe_xmlio_parse_stream(&f.info), XD_STATUS_NOTHING_TO_READ);
}

} // namespace
