// Document output and the whole-document write (opcode 3) to real targets:
// a file opened for output, update and extend, the program's storage, HTTP
// and HTTPS POST; and the failures that must leave everything in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "output_support.h"
#include "platform/datamap.h"
#include "support/descriptors.h"
#include "support/http_server.h"

using namespace xd_test;

namespace {

// The record of an order and the document it gives.
Block order_block() {
    // One record of 25 bytes: id takes 4, the two occurrences of item 8 each, and total 5. kRecord
    // has to be filled to exactly these widths.
    return Block({{.depth = 1, .level = 1, .name = "order"},
                  {.depth = 2, .name = "id", .size = 4, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 2, .name = "item", .size = 8, .occurs = 2, .category = 2},
                  {.depth = 2, .name = "total", .size = 5, .category = 2}});
}
// The items sit at offsets 0, 4, 12 and 20. The spaces after apple and pear fill their 8 bytes and
// are absent from the expected document.
const char kRecord[] = "0042apple   pear    12.50";

const std::string kTree = "<order id=\"0042\">\r\n"
                          "    <item>apple</item>\r\n"
                          "    <item>pear</item>\r\n"
                          "    <total>12.50</total>\r\n"
                          "</order>\r\n";
// The name is followed by four spaces: three come from the padded schema text "order   ", which is
// copied as given, and one stands before the bracket. Tests that need another name cut this text
// after its first 20 characters, which end with the bracket.
const std::string kDoctype = "<!DOCTYPE order    [\r\n"
                             "<!ELEMENT order (item*,total*)*>\r\n"
                             "\t<!ATTLIST order id CDATA #IMPLIED>\r\n"
                             "<!ELEMENT item (#PCDATA)*>\r\n"
                             "<!ELEMENT total (#PCDATA)*>\r\n"
                             "]>\r\n";
const std::string kText = kDoctype + kTree;

// Reads in binary so that the carriage returns of the output can be compared. A file that cannot
// be opened also gives an empty string, so an empty result alone does not prove that the file
// exists.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is closed when the function returns, so the content is in the file before a test
// opens it again.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A control block on the order record, opened by hand.
class Output : public testing::Test {
protected:
    // The block is linked before its records and data are used. The file information then gets the
    // state of an open file whose document belongs to record 1; a target is still missing, and
    // each test supplies its own.
    Output() : block_(order_block()) {
        block_.link();
        qZt_xe_xml_rec_reset_maximum(block_.records(), block_.record_count());
        // Copies the 25 characters without the terminating zero, since the record area has no room
        // reserved for one.
        std::memcpy(block_.data(), kRecord, std::strlen(kRecord));
        file_ = block_.file_info();
        file_.flags = XD_FILE_LINKED;
        file_.record_no = 1;
        file_.doc_record_no = 1;
        file_.schema_text = "order   ";
        file_.schema_text_len = 8;
        file_.dm_handle = DMInit(0, 0, 0, 0, 0);
        // mkdtemp writes the final name into its argument, so this must be an array and not a
        // pointer to a literal.
        char dir[] = "/tmp/xd_output_XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/doc.xml";
    }
    // Releases what the test left in the control block. A test that closes the stream or frees the
    // document itself must set the pointer to null, or it would be released twice here.
    ~Output() override {
        if (file_.stream != nullptr) {
            rt_stream *s = static_cast<rt_stream *>(file_.stream);
            s->ops->close(s);
        }
        if (file_.doc != nullptr) {
            qZt_xe_xml_dom_free_node(file_.doc->doc_node, 1);
            std::free(file_.doc);
        }
        std::free(file_.doc_text);
        DMTerm(file_.dm_handle);
        // rmdir removes only an empty directory, so the document goes first, and a test that puts
        // other files there has to delete them itself.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    void open_stream(const std::string &path, int32_t open_mode) {
        // Indexed by the open mode of the control block. Update and extend share one stream mode;
        // the difference between them is made by the seek below.
        static const int32_t kStreamMode[] = {0, RT_STREAM_INPUT, RT_STREAM_OUTPUT,
                                              RT_STREAM_UPDATE, RT_STREAM_UPDATE};
        void *name = rt_file_name_open(path.data(), static_cast<int32_t>(path.size()), nullptr,
                                       1024);
        rt_stream *s = rt_stream_open(name, kStreamMode[open_mode], nullptr);
        rt_file_name_release(name);
        // An ASSERT in a helper returns from the helper only, so the calling test goes on with no
        // stream set.
        ASSERT_NE(s, nullptr) << path;
        // Moves to the end of the old content, as the stream mode is the same as for update and
        // the output is expected to follow what is there.
        if (open_mode == XD_MODE_EXTEND) {
            ASSERT_EQ(s->ops->seek(s, 0, 0, 0, 2), 0);
        }
        file_.stream = s;
        file_.open_mode = static_cast<uint8_t>(open_mode);
    }

    void run(uint8_t opcode) {
        file_.opcode = opcode;
        CBL_XMLIO_INTERFACE(&file_, nullptr);
    }

    // A held document, as a read would leave it.
    void hold(const std::string &text, bool modified) {
        xd_node *doc = parse_tree(text);
        ASSERT_NE(doc, nullptr) << text;
        // Zeroed memory leaves the remaining fields empty. The destructor releases the node tree
        // and this block separately, so both have to be allocated in the matching way.
        file_.doc = static_cast<xd_document *>(std::calloc(1, sizeof(xd_document)));
        file_.doc->doc_node = doc;
        file_.doc->current = doc->first_child;
        // The flag decides what a whole-document write puts out: with it the held tree, without it
        // a document built again from the record area.
        if (modified)
            file_.flags |= XD_FILE_MODIFIED;
    }

    Block block_;
    xd_file_info file_;
    std::string dir_;
    std::string path_;
};

// ------------------------------------------------------------------
// Checks made before anything is built
// ------------------------------------------------------------------

class OutputChecks : public Output {};

TEST_F(OutputChecks, InputFilesAreNeverWritten) {
    struct Case {
        const char *name;
        uint32_t flags;
        bool stream;
    };
    const Case cases[] = {{"stream", 0, true},
                          {"local", XD_FILE_LOCAL, false},
                          {"memory", XD_FILE_MEMORY, false},
                          {"url", XD_FILE_URL, false}};
    write_file(path_, "old");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        file_.flags = XD_FILE_LINKED | c.flags;
        // The six characters serve as the program's storage in the memory case, and the comparison
        // after the run shows that they were not overwritten.
        char area[8] = "memory";
        file_.file_name = area;
        file_.file_name_len = 6;
        if (c.stream)
            open_stream(path_, XD_MODE_INPUT);
        file_.open_mode = XD_MODE_INPUT;
        run(XD_OP_WRITE_DOCUMENT);
        // The same status is expected for all four kinds of file, including the URL case whose
        // name is no address: the open mode is judged before the target is used.
        EXPECT_EQ(file_.status, XD_STATUS_BAD_OPCODE);
        EXPECT_EQ(file_.doc, nullptr);
        EXPECT_STREQ(area, "memory");
        if (file_.stream != nullptr) {
            rt_stream *s = static_cast<rt_stream *>(file_.stream);
            s->ops->close(s);
            file_.stream = nullptr;
        }
    }
    EXPECT_EQ(read_file(path_), "old");
}

// The file is open for output but has neither a stream nor a flag that names another kind of
// target. This is reported before a document is built.
TEST_F(OutputChecks, NoTarget) {
    file_.open_mode = XD_MODE_OUTPUT;
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_NOT_OPEN);
    EXPECT_EQ(file_.doc, nullptr);
}

// Numbers and lengths from the program are checked before they are used.
TEST_F(OutputChecks, OutOfRangeFieldsRefused) {
    struct Case {
        const char *name;
        std::function<void(xd_file_info &)> change;
        int32_t status;
    };
    static char area[64];
    // The block has one record, numbered from 1, so 0, 2 and -3 are all out of range. Both record
    // numbers are changed together, because either of them could otherwise still lead to record 1.
    const Case cases[] = {
        {"RecordZero", [](xd_file_info &f) { f.doc_record_no = f.record_no = 0; },
         XD_STATUS_NO_MATCH},
        {"RecordBeyond", [](xd_file_info &f) { f.doc_record_no = f.record_no = 2; },
         XD_STATUS_NO_MATCH},
        {"RecordNegative", [](xd_file_info &f) { f.doc_record_no = f.record_no = -3; },
         XD_STATUS_NO_MATCH},
        {"NoRecords", [](xd_file_info &f) { f.records = nullptr; }, XD_STATUS_NO_MATCH},
        {"MemoryLengthNegative",
         [](xd_file_info &f) { f.file_name_len = -1; },
         XD_STATUS_NOT_OPEN},
        {"MemoryWithoutItem",
         [](xd_file_info &f) { f.file_name = nullptr; },
         XD_STATUS_NOT_OPEN},
        {"SchemaLengthNegative",
         [](xd_file_info &f) { f.schema_text_len = -8; },
         XD_STATUS_NOT_OPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xd_file_info saved = file_;
        std::memset(area, '#', sizeof area);
        file_.open_mode = XD_MODE_OUTPUT;
        file_.flags |= XD_FILE_MEMORY;
        file_.file_name = area;
        file_.file_name_len = sizeof area;
        // Applied last, so that the faulty field replaces the valid memory target set up just
        // above, and each case differs from a working write in that respect only.
        c.change(file_);
        run(XD_OP_WRITE_DOCUMENT);
        EXPECT_EQ(file_.status, c.status);
        EXPECT_EQ(file_.doc, nullptr);
        // The filler is still there in full: a refused write must not even pad the storage with
        // spaces.
        EXPECT_EQ(std::string(area, sizeof area), std::string(sizeof area, '#'));
        file_ = saved;
    }
}

// A file that has neither read a document nor written a record has no
// document record number: the whole-document write takes the record the
// program names, also when the document so far holds only a processing
// instruction or pass-through text inserted before any record.
TEST_F(OutputChecks, NoDocumentRecordNumberTakesTheRecordNamed) {
    struct Case {
        const char *name;
        uint8_t opcode; // inserted first; 0 for none
        const char *text;
        const char *prolog; // what the insertion adds before the root
    };
    const Case cases[] = {{"no_document", 0, "", ""},
                          {"instruction_only", XD_OP_INSERT_PI, "style a", "<?style a?>\r\n"},
                          {"pass_through_only", XD_OP_INSERT_TEXT, "  ", "  \r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        static char area[512];
        std::memset(area, '#', sizeof area);
        xd_file_info saved = file_;
        file_.open_mode = XD_MODE_OUTPUT;
        file_.flags |= XD_FILE_MEMORY;
        file_.file_name = area;
        file_.file_name_len = sizeof area;
        // Zero stands for no document record. The write then falls back on record_no and stores it
        // as the document's record, which is checked after the run.
        file_.doc_record_no = 0;
        file_.record_no = 1;
        if (c.opcode != 0) {
            std::string text = c.text;
            file_.op_text_len = static_cast<int32_t>(text.size());
            file_.opcode = c.opcode;
            // The text is passed with an explicit length from op_text_len, through a string of its
            // own because the call needs a buffer that can be written to.
            CBL_XMLIO_INTERFACE(&file_, &text[0]);
            ASSERT_EQ(file_.status, 0);
            ASSERT_NE(file_.doc, nullptr);
        }
        run(XD_OP_WRITE_DOCUMENT);
        EXPECT_EQ(file_.doc_record_no, 1);
        EXPECT_EQ(file_.doc, nullptr);
        // What was inserted first ends up between the document type and the root element, not at
        // the top of the output.
        const std::string want = kDoctype + c.prolog + kTree;
        // This check stops the test on a mismatch, since the comparison below takes as many bytes
        // from the area as the expected text has.
        ASSERT_EQ(file_.status, static_cast<int32_t>(want.size()));
        EXPECT_EQ(std::string(area, want.size()), want);
        file_ = saved;
    }
}

// ------------------------------------------------------------------
// Real targets
// ------------------------------------------------------------------

class RecordOutput : public Output {
protected:
    // States what a successful write leaves behind: the status is the number of bytes of the text,
    // the held document is released and the modified mark is cleared. The text must also parse
    // again.
    void expect_written(const std::string &text) {
        EXPECT_EQ(file_.status, static_cast<int32_t>(text.size()));
        EXPECT_EQ(file_.doc, nullptr);
        EXPECT_EQ(file_.flags & XD_FILE_MODIFIED, 0u);
        std::string why;
        // A schema-described file carries no document type, so the flag passed here is true only
        // for output that brings its own declarations.
        EXPECT_EQ(parse_text(text, (file_.flags & XD_FILE_SCHEMA) == 0, &why), 0) << why;
    }
};

TEST_F(RecordOutput, FileOpenedForOutput) {
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    // The file is read while the stream is still open, so the whole text must have reached it by
    // the end of the write, not at closing.
    EXPECT_EQ(read_file(path_), kText);
    expect_written(kText);
}

TEST_F(RecordOutput, UpdateReplacesTheOldContent) {
    // The old content is much longer than the new text, so any of it left behind after the write
    // would show in the comparison.
    write_file(path_, std::string(5000, 'o'));
    open_stream(path_, XD_MODE_UPDATE);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(read_file(path_), kText);
    expect_written(kText);
}

TEST_F(RecordOutput, ExtendAppends) {
    write_file(path_, "previous\n");
    open_stream(path_, XD_MODE_EXTEND);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(read_file(path_), "previous\n" + kText);
    // Only the text of this write is counted; the nine bytes that were already in the file are not
    // part of the status.
    EXPECT_EQ(file_.status, static_cast<int32_t>(kText.size()));
}

TEST_F(RecordOutput, ValidatedBeforeItIsWritten) {
    file_.flags |= XD_FILE_VALIDATE_OUTPUT;
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(read_file(path_), kText);
    expect_written(kText);
}

TEST_F(RecordOutput, DoctypeNamedAfterTheRootWithoutSchemaText) {
    file_.schema_text = nullptr;
    file_.schema_text_len = 0;
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    // Position 20 in kDoctype lies just after the bracket, so everything from the line break on is
    // reused behind a heading without the padding.
    std::string text = "<!DOCTYPE order [" + kDoctype.substr(20) + kTree;
    EXPECT_EQ(read_file(path_), text);
    expect_written(text);
}

TEST_F(RecordOutput, DoctypeNameWithoutZeroBytePadding) {
    static const char name[] = "order  \0\0";
    file_.schema_text = name;
    // Leaves out only the zero that the compiler adds, so the length is 9: five letters, two
    // spaces and two zero bytes. With zero bytes at the end the whole padding is dropped, whereas
    // padding of spaces alone is copied into the document type.
    file_.schema_text_len = sizeof name - 1;
    file_.flags |= XD_FILE_VALIDATE_OUTPUT;
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    std::string text = "<!DOCTYPE order [" + kDoctype.substr(20) + kTree;
    EXPECT_EQ(read_file(path_), text);
    expect_written(text);
}

TEST_F(RecordOutput, SchemaDescribedWithoutDoctype) {
    file_.flags |= XD_FILE_SCHEMA | XD_FILE_NO_LINE_BREAKS;
    file_.schema_text = "order.xsd  ";
    file_.schema_text_len = 11;
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    // The schema location comes without its two padding spaces, and the schema attributes stand
    // before the attribute from the record. Without line breaks there is no indentation either.
    std::string text = "<order xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:noNamespaceSchemaLocation=\"order.xsd\" id=\"0042\"><item>apple</item>"
                       "<item>pear</item><total>12.50</total></order>";
    EXPECT_EQ(read_file(path_), text);
    expect_written(text);
}

// A schema-described file is checked against its schema.
TEST_F(RecordOutput, CheckedAgainstTheSchema) {
    struct Case {
        const char *total_type;
        int32_t status;
    };
    // The record's total is 12.50, which is a decimal but not an integer. The failing case comes
    // last: it leaves a document in the control block, which the destructor then frees.
    const Case cases[] = {{"xs:decimal", 0}, {"xs:integer", XD_STATUS_PARSE_ERROR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total_type);
        std::string xsd = dir_ + "/order.xsd";
        write_file(xsd, std::string("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                    "<xs:element name=\"order\"><xs:complexType><xs:sequence>"
                                    "<xs:element name=\"item\" type=\"xs:string\" "
                                    "maxOccurs=\"unbounded\"/>"
                                    "<xs:element name=\"total\" type=\"") +
                                c.total_type +
                                "\"/></xs:sequence>"
                                "<xs:attribute name=\"id\" type=\"xs:string\"/>"
                                "</xs:complexType></xs:element></xs:schema>");
        // The path is padded with spaces as a program's field would be, so the check has to trim
        // it before it opens the schema.
        std::string padded = xsd + "    ";
        file_.flags = XD_FILE_LINKED | XD_FILE_SCHEMA | XD_FILE_VALIDATE_OUTPUT;
        file_.schema_text = padded.c_str();
        file_.schema_text_len = static_cast<int32_t>(padded.size());
        write_file(path_, "old content");
        open_stream(path_, XD_MODE_UPDATE);
        run(XD_OP_WRITE_DOCUMENT);
        if (c.status == 0) {
            EXPECT_GT(file_.status, 0);
            EXPECT_EQ(file_.doc, nullptr);
            EXPECT_EQ(read_file(path_).find("<order xmlns:xsi="), 0u);
        } else {
            EXPECT_EQ(file_.status, c.status);
            EXPECT_NE(file_.doc, nullptr);
            // The stream was opened for update over this content; finding it unchanged shows that
            // the check runs before the file is emptied.
            EXPECT_EQ(read_file(path_), "old content");
        }
        rt_stream *s = static_cast<rt_stream *>(file_.stream);
        s->ops->close(s);
        file_.stream = nullptr;
        // The directory can be removed at the end only if this file is gone.
        std::remove(xsd.c_str());
    }
}

// The program's storage gets the text cut to its size, or followed by
// spaces; the status counts the whole text.
TEST_F(RecordOutput, MemoryAreas) {
    for (size_t size : {size_t(40), kText.size(), kText.size() + 30}) {
        SCOPED_TRACE(size);
        std::string area(size, '#');
        file_.flags = XD_FILE_LINKED | XD_FILE_MEMORY;
        file_.file_name = area.data();
        file_.file_name_len = static_cast<int32_t>(size);
        file_.open_mode = XD_MODE_OUTPUT;
        run(XD_OP_WRITE_DOCUMENT);
        // The status is the full length even when just 40 bytes were stored, so a program can tell
        // that its area was too small by comparing the two.
        EXPECT_EQ(file_.status, static_cast<int32_t>(kText.size()));
        // One expression covers all three sizes: the text is followed by more than enough spaces
        // and then cut to the area. No terminating zero is written after it.
        std::string expected = (kText + std::string(size, ' ')).substr(0, size);
        EXPECT_EQ(area, expected);
        EXPECT_EQ(file_.doc, nullptr);
    }
}

// A held document changed by record operations is written as it is; the
// XML declaration it was read with comes before the document type.
TEST_F(RecordOutput, HeldDocumentWithItsDeclaration) {
    // The held tree has no item element, and the expected document type declares none: the
    // declarations come from what the tree contains, not from the record description.
    hold("<?xml version=\"1.0\" encoding=\"UTF-8\"?><order id=\"7\"><total>1</total></order>",
         true);
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<!DOCTYPE order    [\r\n"
                       "<!ELEMENT order (total*)>\r\n"
                       "\t<!ATTLIST order id CDATA #IMPLIED>\r\n"
                       "<!ELEMENT total (#PCDATA)*>\r\n"
                       "]>\r\n"
                       "<order id=\"7\">\r\n    <total>1</total>\r\n</order>\r\n";
    EXPECT_EQ(read_file(path_), text);
    expect_written(text);
}

// A document read and not changed: the record area is written instead.
TEST_F(RecordOutput, UnchangedDocumentRebuiltFromTheRecord) {
    // The held id is 7 and the record's is 0042, so the comparison tells which of the two was
    // written.
    hold("<order id=\"7\"/>", false);
    open_stream(path_, XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(read_file(path_), kText);
    expect_written(kText);
}

class PostedOutput : public RecordOutput {
protected:
    // Posts the record's document to a path of the test server. The address is kept in a member
    // because the control block only points at it, and it has to last as long as the block may be
    // used.
    void post_to(const HttpServer &server, const std::string &path) {
        url_ = server.url(path);
        file_.flags = XD_FILE_LINKED | XD_FILE_URL;
        file_.file_name = url_.data();
        file_.file_name_len = static_cast<int32_t>(url_.size());
        file_.open_mode = XD_MODE_OUTPUT;
        run(XD_OP_WRITE_DOCUMENT);
    }
    std::string url_;
};

// The reply is the next document to read.
TEST_F(PostedOutput, ReplyPendingOverHttp) {
    HttpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    post_to(server, "/echo");
    expect_written(kText);
    ASSERT_NE(file_.doc_text, nullptr);
    // The echo path answers with the content type, a line break and the body it received. This
    // shows both how the document was sent and that the reply is held for the next read.
    EXPECT_EQ(std::string(file_.doc_text, static_cast<size_t>(file_.doc_text_len)),
              "text/xml\n" + kText);
}

TEST_F(PostedOutput, ReplyPendingOverHttps) {
    TestCertificates certs;
    ASSERT_TRUE(certs.create()) << certs.error();
    ScopedEnv ca("XD_HTTP_CA_BUNDLE");
    // The server's certificate is signed by a test authority, so the client has to be told where
    // to find it before the transfer starts.
    ca.set(certs.ca_file());
    HttpServerOptions options;
    options.cert_file = certs.server_cert();
    options.key_file = certs.server_key();
    HttpServer server;
    ASSERT_TRUE(server.start(options)) << server.error();
    post_to(server, "/echo");
    expect_written(kText);
    ASSERT_NE(file_.doc_text, nullptr);
    EXPECT_EQ(std::string(file_.doc_text, static_cast<size_t>(file_.doc_text_len)),
              "text/xml\n" + kText);
}

// A reply past XD_MAX_DOCUMENT_BYTES is a failed POST: nothing is kept for
// the next read, and the document stays for another try. The stalled
// replies never end by themselves (the client's tests show that the
// transfer stops at the limit rather than at the time-out).
TEST_F(PostedOutput, ReplyPastTheLimitIsRefused) {
    HttpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ScopedEnv limit("XD_MAX_DOCUMENT_BYTES"), timeout("XD_HTTP_TIMEOUT_MS");
    limit.set("5000");
    timeout.set("5000");
    // The limit is inclusive: 5000 bytes are accepted and 5001 are not, whether the length is
    // announced, sent in chunks or known only when the connection closes.
    const struct {
        const char *path;
        const char *label;
        int32_t reply_len; // -1: refused
    } cases[] = {
        {"/big?n=5000", "reply at the limit", 5000},
        {"/big?n=5000&length=chunked", "chunked reply at the limit", 5000},
        {"/big?n=5001", "one byte past it", -1},
        {"/big?n=5001&length=none", "one byte past it, ended by close", -1},
        {"/big?n=10&length=300000000&stall=1", "Content-Length past it", -1},
        {"/big?n=300000&length=none&stall=1", "no length, bytes past it", -1},
        {"/big?n=300000&length=chunked&stall=1", "chunks past it", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case needs a document of its own, since a successful POST releases the one it
        // sent.
        hold("<order id=\"7\"/>", true);
        xd_document *held = file_.doc;
        url_ = server.url(c.path);
        file_.flags |= XD_FILE_URL;
        file_.file_name = url_.data();
        file_.file_name_len = static_cast<int32_t>(url_.size());
        file_.open_mode = XD_MODE_OUTPUT;
        run(XD_OP_WRITE_DOCUMENT);
        if (c.reply_len >= 0) {
            EXPECT_GT(file_.status, 0);
            EXPECT_EQ(file_.doc, nullptr);
            EXPECT_NE(file_.doc_text, nullptr);
            EXPECT_EQ(file_.doc_text_len, c.reply_len);
        } else {
            EXPECT_EQ(file_.status, XD_STATUS_HTTP_POST_FAILED);
            EXPECT_EQ(file_.doc, held);
            // The loop does not clear the reply between cases, so the first refused case starts
            // with the 5000 bytes of the case before it. A POST that was sent and failed must drop
            // that older reply as well.
            EXPECT_EQ(file_.doc_text, nullptr);
            EXPECT_EQ(file_.doc_text_len, 0);
        }
        // After a refusal the document is still held, and the next hold() would overwrite the
        // pointer without freeing it.
        if (file_.doc != nullptr) {
            qZt_xe_xml_dom_free_node(file_.doc->doc_node, 1);
            std::free(file_.doc);
            file_.doc = nullptr;
        }
        file_.flags &= ~XD_FILE_MODIFIED;
    }
}

// A POST goes to the address the name holds, as a GET does: without the
// spaces that pad the name, and never to the part before a zero byte.
TEST_F(PostedOutput, NameIsTheAddressGetUses) {
    HttpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    const std::string echo = server.url("/echo");
    // The explicit length keeps the zero byte inside the name. Its first part is a working
    // address, so a POST that stopped reading at the zero would succeed and be noticed.
    const struct {
        const char *label;
        std::string name;
        bool posted;
    } cases[] = {
        {"padded", "  " + echo + "      ", true},
        {"zero byte inside", echo + std::string("\0/x", 3), false},
        {"blank", "        ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        hold("<order id=\"7\"/>", true);
        xd_document *held = file_.doc;
        url_ = c.name;
        file_.flags |= XD_FILE_URL;
        file_.file_name = url_.data();
        file_.file_name_len = static_cast<int32_t>(url_.size());
        file_.open_mode = XD_MODE_OUTPUT;
        run(XD_OP_WRITE_DOCUMENT);
        if (c.posted) {
            EXPECT_GT(file_.status, 0);
            ASSERT_NE(file_.doc_text, nullptr);
            std::string reply(file_.doc_text, static_cast<size_t>(file_.doc_text_len));
            EXPECT_EQ(reply.substr(0, 9), "text/xml\n");
            EXPECT_NE(reply.find("<order id=\"7\"/>"), std::string::npos) << reply;
        } else {
            EXPECT_EQ(file_.status, XD_STATUS_HTTP_POST_FAILED);
            EXPECT_EQ(file_.doc, held);
            EXPECT_EQ(file_.doc_text, nullptr);
        }
        if (file_.doc != nullptr) {
            qZt_xe_xml_dom_free_node(file_.doc->doc_node, 1);
            std::free(file_.doc);
            file_.doc = nullptr;
        }
        // Released here so that the null check of the next case concerns only what that case
        // itself received.
        std::free(file_.doc_text);
        file_.doc_text = nullptr;
        file_.doc_text_len = 0;
        file_.flags &= ~XD_FILE_MODIFIED;
    }
}

// A refused POST keeps the document and its changes for another try.
TEST_F(PostedOutput, ServerErrorKeepsTheDocument) {
    HttpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    hold("<order id=\"7\"/>", true);
    xd_document *held = file_.doc;
    url_ = server.url("/status/500");
    file_.flags |= XD_FILE_URL;
    file_.file_name = url_.data();
    file_.file_name_len = static_cast<int32_t>(url_.size());
    file_.open_mode = XD_MODE_OUTPUT;
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_HTTP_POST_FAILED);
    EXPECT_EQ(file_.doc, held);
    EXPECT_NE(file_.flags & XD_FILE_MODIFIED, 0u);
    EXPECT_EQ(file_.doc_text, nullptr);
    EXPECT_EQ(file_.doc_text_len, 0);
    // The retry to a working URL goes through.
    url_ = server.url("/echo");
    // Assigning a new address may move the string's buffer or change its length, so pointer and
    // length are both set again before the second attempt.
    file_.file_name = url_.data();
    file_.file_name_len = static_cast<int32_t>(url_.size());
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_GT(file_.status, 0);
    EXPECT_EQ(file_.doc, nullptr);
}

TEST_F(RecordOutput, StreamErrorKeepsTheDocument) {
    hold("<order id=\"7\"/>", true);
    xd_document *held = file_.doc;
    // On Linux this device can be opened for writing, but writes to it fail as on a full disk. The
    // error therefore appears only while the document is being written.
    open_stream("/dev/full", XD_MODE_OUTPUT);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_WRITE_ERROR);
    EXPECT_EQ(file_.doc, held);
    EXPECT_NE(file_.flags & XD_FILE_MODIFIED, 0u);
}

// A failed output check: nothing written, the update file keeps its old
// content, nothing is sent, the document stays.
TEST_F(RecordOutput, ValidationFailureLeavesEverything) {
    file_.flags |= XD_FILE_VALIDATE_OUTPUT;
    file_.schema_text = "other"; // the document type names another root
    file_.schema_text_len = 5;
    hold("<order id=\"7\"/>", true);
    xd_document *held = file_.doc;
    write_file(path_, "old content");
    open_stream(path_, XD_MODE_UPDATE);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_PARSE_ERROR);
    EXPECT_EQ(file_.doc, held);
    EXPECT_NE(file_.flags & XD_FILE_MODIFIED, 0u);
    EXPECT_EQ(read_file(path_), "old content");

    rt_stream *s = static_cast<rt_stream *>(file_.stream);
    s->ops->close(s);
    // Without a stream the same control block can now be directed at a URL. The check flag and the
    // wrong document type name are still set, so the second write fails in the same way.
    file_.stream = nullptr;
    HttpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    std::string url = server.url("/echo");
    file_.flags |= XD_FILE_URL;
    file_.file_name = url.data();
    file_.file_name_len = static_cast<int32_t>(url.size());
    // Taken from malloc because the control block owns its reply and the destructor frees it.
    file_.doc_text = static_cast<char *>(std::malloc(8));
    std::strcpy(file_.doc_text, "pending");
    file_.doc_text_len = 7;
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_PARSE_ERROR);
    EXPECT_EQ(file_.doc, held);
    EXPECT_STREQ(file_.doc_text, "pending"); // no reply came: nothing was sent
}

// A document of another record description gets no second root.
TEST_F(RecordOutput, HeldDocumentOfAnotherRecord) {
    hold("<invoice/>", true);
    xd_node *root = file_.doc->doc_node->first_child;
    write_file(path_, "old content");
    open_stream(path_, XD_MODE_UPDATE);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_NO_MATCH);
    ASSERT_NE(file_.doc, nullptr);
    EXPECT_EQ(file_.doc->doc_node->first_child, root);
    // The held root is invoice while the record describes order. Building the order beside it
    // would give a document with two roots, so the root must have no sibling after the refusal.
    EXPECT_EQ(root->next, nullptr);
    EXPECT_EQ(read_file(path_), "old content");
}

// A tree that cannot be written as XML is refused before anything is
// touched.
TEST_F(RecordOutput, NotXmlRefused) {
    hold("<order><total>1</total></order>", true);
    xd_node *total = file_.doc->doc_node->first_child->first_child;
    qZt_xe_xml_dom_delete(nullptr, total->first_child);
    // The control character is put straight into the tree, because no parser would have accepted
    // it. This way the check made at output is what refuses it.
    add_text(total, "\x01");
    write_file(path_, "old content");
    open_stream(path_, XD_MODE_UPDATE);
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_NOT_XML);
    EXPECT_NE(file_.doc, nullptr);
    EXPECT_EQ(read_file(path_), "old content");

    file_.schema_text = "two names";
    file_.schema_text_len = 9;
    // The text is repaired before the second run, so that refusal can come only from the document
    // type, where the second word does not begin an external identifier.
    qZt_xe_xml_dom_delete(nullptr, total->first_child);
    add_text(total, "1");
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_EQ(file_.status, XD_STATUS_NOT_XML);
    EXPECT_EQ(read_file(path_), "old content");

    file_.schema_text = "order SYSTEM \"order.dtd\"";
    file_.schema_text_len = 24;
    run(XD_OP_WRITE_DOCUMENT);
    EXPECT_GT(file_.status, 0);
    // The heading is 10 characters, the 24 of the schema text, a space with the bracket, and a
    // line break of two: 38 in all. The same stream and document that were refused twice are now
    // written.
    EXPECT_EQ(read_file(path_).substr(0, 38), "<!DOCTYPE order SYSTEM \"order.dtd\" [\r\n");
}

// A table with a negative size in the description: refused, nothing
// written, whatever the size of one occurrence.
TEST_F(RecordOutput, NegativeOccursRefused) {
    // A size of 0 or less is tried as well, because the position then never passes the end of the
    // record, which would otherwise stop a loop over the occurrences.
    for (int32_t size : {8, 0, -8}) {
        SCOPED_TRACE(size);
        xd_item *item = block_.find("item");
        item->size = size;
        item->occurs = -1;
        write_file(path_, "old content");
        open_stream(path_, XD_MODE_UPDATE);
        run(XD_OP_WRITE_DOCUMENT);
        EXPECT_EQ(file_.status, XD_STATUS_NOT_XML);
        EXPECT_EQ(read_file(path_), "old content");
        rt_stream *s = static_cast<rt_stream *>(file_.stream);
        s->ops->close(s);
        file_.stream = nullptr;
    }
}

// The document type name is checked as element names are: a qualified
// name of XML name characters, or nothing is written. What is accepted
// reads back.
TEST_F(RecordOutput, DoctypeNameMustBeAnXmlName) {
    // Some literals are split before a letter such as a or b, since a hexadecimal escape takes in
    // every hex digit that follows it. The middle dot is accepted inside a name although it may
    // not begin one.
    const struct {
        const char *label;
        std::string schema;
        bool ok;
    } cases[] = {
        {"copyright sign first", "\xc2\xa9ZZ", false},
        {"copyright sign inside", "a\xc2\xa9", false},
        {"colon first", ":a", false},
        {"colon last", "a:", false},
        {"two colons", "a:b:c", false},
        {"en quad first (U+2000)", "\xe2\x80\x80" "a", false},
        {"digit first", "1a", false},
        {"not UTF-8", "a\xff", false},
        {"bracket inside", "a[b", false},
        {"prefixed", "a:b", true},
        {"letter with accent", "\xc3\xa9l\xc3\xa9ment", true},
        {"middle dot inside", "a\xc2\xb7" "b", true},
        {"CJK", "\xe6\xb3\xa8\xe6\x96\x87", true},
        {"with system identifier", ":a SYSTEM \"order.dtd\"", false},
        {"padded", "order-2.x   ", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        file_.schema_text = c.schema.c_str();
        file_.schema_text_len = static_cast<int32_t>(c.schema.size());
        write_file(path_, "old content");
        open_stream(path_, XD_MODE_UPDATE);
        run(XD_OP_WRITE_DOCUMENT);
        const std::string written = read_file(path_);
        if (c.ok) {
            EXPECT_GT(file_.status, 0);
            // The schema text is expected exactly as given, so the spaces after the padded name
            // stay in front of the bracket.
            EXPECT_EQ(written.find("<!DOCTYPE " + c.schema + " ["), 0u) << written;
            std::string why;
            // The root element is still order, so a document type with another name could not
            // describe it. The text is therefore only parsed, unlike in expect_written.
            EXPECT_EQ(parse_text(written, false, &why), 0) << why;
        } else {
            EXPECT_EQ(file_.status, XD_STATUS_NOT_XML);
            EXPECT_EQ(written, "old content");
        }
        rt_stream *s = static_cast<rt_stream *>(file_.stream);
        s->ops->close(s);
        file_.stream = nullptr;
        // A document left over from one case would be taken up by the next, so it is freed
        // whatever the outcome was.
        if (file_.doc != nullptr) {
            qZt_xe_xml_dom_free_node(file_.doc->doc_node, 1);
            std::free(file_.doc);
            file_.doc = nullptr;
        }
    }
}

// Opcode 8 on an empty document builds it and keeps the branch of the
// record item, which becomes current; nothing is written.
TEST_F(RecordOutput, RecordWriteIntoAnEmptyDocument) {
    open_stream(path_, XD_MODE_OUTPUT);
    file_.op_item = block_.find("total");
    file_.opcode = XD_OP_WRITE_TREE;
    qZt_xe_xmlio_write_stream(&file_, 1);
    EXPECT_EQ(file_.status, 0);
    ASSERT_NE(file_.doc, nullptr);
    xd_node *root = file_.doc->doc_node->first_child;
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "order");
    ASSERT_NE(root->first_child, nullptr);
    EXPECT_STREQ(root->first_child->name, "total");
    // The record has two item elements before total, yet total is the only child: the siblings
    // outside the branch are not kept.
    EXPECT_EQ(root->first_child, root->last_child);
    EXPECT_EQ(file_.doc->current, root->first_child);
    EXPECT_EQ(read_file(path_), "");

    // The whole document then holds only that branch.
    file_.flags |= XD_FILE_MODIFIED;
    // The modified flag set above makes this write use the held tree; without it the document
    // would be built again from the record, with both items.
    run(XD_OP_WRITE_DOCUMENT);
    // The id attribute is present although only total was written: the branch keeps the attributes
    // of the elements above it.
    EXPECT_EQ(read_file(path_), "<!DOCTYPE order    [\r\n<!ELEMENT order (total*)>\r\n"
                                "\t<!ATTLIST order id CDATA #IMPLIED>\r\n"
                                "<!ELEMENT total (#PCDATA)*>\r\n]>\r\n"
                                "<order id=\"0042\">\r\n    <total>12.50</total>\r\n</order>\r\n");
}

// An attribute item: its element becomes the branch, the attribute current.
TEST_F(RecordOutput, AttributeRecordWrite) {
    file_.flags |= XD_FILE_MEMORY;
    // Only the presence of a target matters here; four bytes could not hold the document, and this
    // record write is not expected to report that.
    char area[4];
    file_.file_name = area;
    file_.file_name_len = 4;
    file_.op_item = block_.find("id");
    file_.opcode = XD_OP_WRITE;
    qZt_xe_xmlio_write_stream(&file_, 0);
    EXPECT_EQ(file_.status, 0);
    ASSERT_NE(file_.doc, nullptr);
    xd_node *root = file_.doc->doc_node->first_child;
    ASSERT_NE(root, nullptr);
    // The root stands without child elements, because the branch of an attribute ends at the
    // element that carries it.
    EXPECT_EQ(root->first_child, nullptr);
    ASSERT_NE(file_.doc->current, nullptr);
    EXPECT_EQ(file_.doc->current->kind, XD_ATTRIBUTE);
    EXPECT_EQ(file_.doc->current->parent, root);
}

} // namespace
