// Open and close: the target kinds, the open failures, what close releases
// and reports, and reopening a block (the target flags of the previous name
// never outlive it).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fileio_support.h"
#include "platform/runtime.h"

using fileio::File;
using fileio::TempDir;
using xd_test::Block;

namespace {

Block table_block() {
    return Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "a", .size = 4, .occurs = 3},
                  {.depth = 1, .level = 1, .name = "s", .size = 2}});
}

const uint32_t kTargets = XD_FILE_URL | XD_FILE_CGI | XD_FILE_LOCAL;

struct TargetCase {
    const char *label;
    std::string name; // "{dir}" is the temporary folder
    uint8_t mode;
    int32_t status;
    uint32_t targets; // XD_FILE_URL, XD_FILE_CGI, XD_FILE_LOCAL expected
    bool stream;
};

class OpenTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(OpenTargets, FlagsStreamAndStatus) {
    const TargetCase &c = GetParam();
    TempDir dir;
    dir.write("doc.xml", "<r/>");
    std::string name = c.name;
    for (size_t at; (at = name.find("{dir}")) != std::string::npos;)
        name.replace(at, 5, dir.path());
    File f(table_block());
    EXPECT_EQ(f.open(name, c.mode), c.status);
    EXPECT_EQ(f.info.flags & kTargets, c.targets);
    EXPECT_EQ(f.info.stream != nullptr, c.stream);
    if ((c.targets & XD_FILE_LOCAL) != 0) {
        // The parser reads the file by this NUL-terminated name later.
        ASSERT_NE(f.info.doc_text, nullptr);
        EXPECT_EQ(std::string(f.info.doc_text), name);
        EXPECT_EQ(f.info.doc_text_len, static_cast<int32_t>(name.size()));
    } else {
        EXPECT_EQ(f.info.doc_text, nullptr);
    }
    EXPECT_EQ(f.info.dm_handle != 0, c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Open, OpenTargets,
    testing::Values(
        TargetCase{"url_after_spaces_any_case", "  HTTP://127.0.0.1:1/doc", XD_MODE_INPUT, 0,
                   XD_FILE_URL, false},
        TargetCase{"https_url_for_output", "https://127.0.0.1:1/x", XD_MODE_OUTPUT, 0,
                   XD_FILE_URL, false},
        // Exactly 8 bytes is not a URL: opened as a file, which fails.
        TargetCase{"eight_bytes_is_no_url", "http://x", XD_MODE_OUTPUT, XD_STATUS_OPEN_FAILED, 0,
                   false},
        TargetCase{"url_for_extend", "http://127.0.0.1:1/doc", XD_MODE_EXTEND,
                   XD_STATUS_BAD_MODE, XD_FILE_URL, false},
        TargetCase{"local_input_file", "{dir}/doc.xml", XD_MODE_INPUT, 0, XD_FILE_LOCAL, false},
        // The padded name is no file of that name: the stream drops the
        // padding and reads the file.
        TargetCase{"padded_input_name", "{dir}/doc.xml   ", XD_MODE_INPUT, 0, 0, true},
        TargetCase{"missing_input_file", "{dir}/missing.xml", XD_MODE_INPUT,
                   XD_STATUS_OPEN_FAILED, 0, false},
        TargetCase{"output_file", "{dir}/out.xml", XD_MODE_OUTPUT, 0, 0, true},
        TargetCase{"update_file", "{dir}/doc.xml", XD_MODE_UPDATE, 0, 0, true},
        TargetCase{"extend_file", "{dir}/doc.xml", XD_MODE_EXTEND, 0, 0, true},
        TargetCase{"cgi_input_small_letters", ":cgi:", XD_MODE_INPUT, 0, XD_FILE_CGI, true},
        TargetCase{"cgi_output", ":CGI:", XD_MODE_OUTPUT, 0, XD_FILE_CGI, true},
        TargetCase{"name_with_zero_byte", std::string("{dir}/doc.xml\0x", 15), XD_MODE_INPUT,
                   XD_STATUS_OPEN_FAILED, 0, false},
        TargetCase{"empty_name", "", XD_MODE_INPUT, XD_STATUS_OPEN_FAILED, 0, false}),
    [](const testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.label); });

TEST(Open, ExtendFilePositionsAtTheEnd) {
    TempDir dir;
    std::string path = dir.write("log.xml", "12345");
    File f(table_block());
    ASSERT_EQ(f.open(path, XD_MODE_EXTEND), 0);
    rt_stream *s = static_cast<rt_stream *>(f.info.stream);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lseek(s->fd, 0, SEEK_CUR), 5);
}

TEST(Open, CgiNameForUpdateKeepsItsOwnName) {
    TempDir dir;
    std::string report = fileio::in_child("", [&] {
        if (chdir(dir.path().c_str()) != 0)
            return std::string("chdir");
        File f(table_block());
        int32_t status = f.open(":cgi:file", XD_MODE_UPDATE);
        struct stat st;
        bool made = stat(":cgi:file", &st) == 0;
        return std::to_string(status) + (made ? " made" : " none") +
               ((f.info.flags & XD_FILE_CGI) != 0 ? " cgi" : "");
    });
    EXPECT_EQ(report, "0 made cgi");
}

TEST(Open, ModeOutsideOneToFourChangesNothing) {
    for (uint8_t mode : {0, 5, 255}) {
        SCOPED_TRACE(static_cast<int>(mode));
        File f(table_block());
        ASSERT_EQ(f.open("<r/>", XD_MODE_INPUT, XD_FILE_MEMORY), 0);
        int32_t handle = f.info.dm_handle;
        f.info.open_mode = mode;
        EXPECT_EQ(f.call(XD_OP_OPEN), XD_STATUS_BAD_MODE);
        EXPECT_EQ(f.info.dm_handle, handle); // still the first open's
    }
}

TEST(Open, MemoryFiles) {
    File f(table_block());
    int32_t *counters = f.block.counters(0);
    counters[0] = 7;
    EXPECT_EQ(f.open_memory("<r/>", XD_MODE_EXTEND), XD_STATUS_BAD_MODE);
    EXPECT_EQ(f.info.dm_handle, 0);
    EXPECT_EQ(counters[0], 7); // untouched
    EXPECT_EQ(f.open_memory("<r/>"), 0);
    EXPECT_EQ(f.info.stream, nullptr);
    EXPECT_EQ(f.info.doc_text, nullptr);
    EXPECT_NE(f.info.dm_handle, 0);
    for (size_t r = 0; r < 2; ++r)
        for (size_t i = 0; i < f.block.counter_count(r); ++i)
            EXPECT_EQ(f.block.counters(r)[i], -1) << r << " " << i;
    // A data item of negative length cannot be read or filled.
    File g(table_block());
    g.name_text = "<r/>";
    g.info.file_name = g.name_text.data();
    g.info.file_name_len = -1;
    g.info.flags = XD_FILE_MEMORY;
    g.info.open_mode = XD_MODE_INPUT;
    EXPECT_EQ(g.call(XD_OP_OPEN), XD_STATUS_OPEN_FAILED);
    EXPECT_EQ(g.info.dm_handle, 0);
}

TEST(Open, ClearsModifiedAndStartsDecimalCommaHandle) {
    File f(table_block());
    f.info.flags |= XD_FILE_MODIFIED;
    ASSERT_EQ(f.open_memory("<r/>", XD_MODE_INPUT, XD_FILE_DECIMAL_COMMA | XD_FILE_MODIFIED), 0);
    EXPECT_EQ(f.info.flags & XD_FILE_MODIFIED, 0u);
    EXPECT_NE(f.info.dm_handle, 0);
}

TEST(Close, ReleasesEverythingAndReports) {
    TempDir dir;
    std::string path = dir.write("doc.xml", "<r/>");
    File f(table_block());
    ASSERT_EQ(f.open(path), 0);
    ASSERT_NE(f.info.doc_text, nullptr);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.info.doc_text, nullptr);
    EXPECT_EQ(f.info.doc_text_len, 0);
    EXPECT_EQ(f.info.dm_handle, 0);
    EXPECT_EQ(f.info.doc, nullptr);
    EXPECT_EQ(f.close(), 0); // a second close releases nothing
    // A document read and changed, closed without being written: -10, every
    // time (close does not clear the flag).
    ASSERT_EQ(f.open_memory("<r/>"), 0);
    f.read();
    ASSERT_NE(f.info.doc, nullptr);
    f.info.flags |= XD_FILE_MODIFIED; // as a record write leaves it
    EXPECT_EQ(f.close(), XD_STATUS_DISCARDED);
    EXPECT_EQ(f.info.doc, nullptr);
    EXPECT_EQ(f.close(), XD_STATUS_DISCARDED);
}

TEST(Close, StreamErrorComesFirst) {
    TempDir dir;
    std::string path = dir.write("doc.xml", "<r/>");
    File f(table_block());
    ASSERT_EQ(f.open(path, XD_MODE_UPDATE), 0);
    static_cast<rt_stream *>(f.info.stream)->state = RT_STATE_WRITE_ERROR;
    f.info.flags |= XD_FILE_MODIFIED;
    EXPECT_EQ(f.close(), XD_STATUS_CLOSE_ERROR);
    EXPECT_EQ(f.info.stream, nullptr);
    // A stream whose read failed: the memory of this process from address
    // 0, which is not mapped (the padding keeps the name from the parser).
    if (access("/proc/self/mem", R_OK) != 0)
        GTEST_SKIP() << "no /proc/self/mem to fail a read";
    ASSERT_EQ(f.open("/proc/self/mem  "), 0);
    EXPECT_NE(f.info.stream, nullptr);
    EXPECT_EQ(f.read(), XD_STATUS_READ_ERROR);
    EXPECT_EQ(f.info.doc_text, nullptr);
    EXPECT_EQ(f.close(), XD_STATUS_CLOSE_ERROR);
}

TEST(Reopen, ReleasesWhatTheBlockHeldAndForgetsTheOldTarget) {
    TempDir dir;
    std::string first = dir.write("first.xml", "<r/>");
    std::string second = dir.path() + "/second.xml";
    File f(table_block());
    ASSERT_EQ(f.open(first), 0);
    ASSERT_NE(f.info.flags & XD_FILE_LOCAL, 0u);
    // Reopened for update on another name without a close: the file name
    // copy, the handle and the local flag go; the new stream is the target.
    EXPECT_EQ(f.open(second, XD_MODE_UPDATE), 0);
    EXPECT_EQ(f.info.flags & kTargets, 0u);
    EXPECT_EQ(f.info.doc_text, nullptr);
    EXPECT_NE(f.info.stream, nullptr);
    // Reopened on a URL, then on memory: the URL flag does not stay.
    EXPECT_EQ(f.open("http://127.0.0.1:1/doc"), 0);
    EXPECT_EQ(f.info.stream, nullptr);
    EXPECT_EQ(f.info.flags & kTargets, XD_FILE_URL);
    EXPECT_EQ(f.open_memory("<s>ab</s>"), 0);
    EXPECT_EQ(f.info.flags & kTargets, 0u);
    EXPECT_EQ(f.read(), 2);
    EXPECT_EQ(f.root(), "s");
    // Reopened while it holds a document: the document goes.
    EXPECT_EQ(f.open(first), 0);
    EXPECT_EQ(f.info.doc, nullptr);
}

TEST(Reopen, ReadAfterCloseIsNotOpen) {
    TempDir dir;
    std::string path = dir.write("doc.xml", "<r/>");
    for (const std::string &name : {path, std::string("http://127.0.0.1:1/doc"),
                                    std::string("<r/>")}) {
        SCOPED_TRACE(name);
        File f(table_block());
        ASSERT_EQ(name == "<r/>" ? f.open_memory(name) : f.open(name), 0);
        EXPECT_EQ(f.close(), 0);
        EXPECT_EQ(f.read(), XD_STATUS_NOT_OPEN);
        EXPECT_EQ(f.info.doc, nullptr);
    }
    // A block whose open failed is not open either.
    File g(table_block());
    ASSERT_EQ(g.open(dir.path() + "/missing.xml"), XD_STATUS_OPEN_FAILED);
    EXPECT_EQ(g.read(), XD_STATUS_NOT_OPEN);
}

// A closed memory or URL file keeps its target flags, and so does a memory
// file whose open was refused, but neither is open: a whole-document write,
// or a record write that would start a document, neither fills the data
// item nor posts, and builds nothing.
TEST(Reopen, WritesAfterCloseAreNotOpen) {
    const uint32_t plain = XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION | XD_FILE_NO_LINE_BREAKS;
    const std::string area(40, ' ');
    struct Case {
        const char *label;
        bool memory;
        uint8_t mode;
        int32_t open_status;
    };
    const Case cases[] = {{"memory closed", true, XD_MODE_OUTPUT, 0},
                          {"url closed", false, XD_MODE_OUTPUT, 0},
                          {"memory refused for extend", true, XD_MODE_EXTEND, XD_STATUS_BAD_MODE}};
    for (const Case &c : cases) {
        for (int opcode : {XD_OP_WRITE_DOCUMENT, XD_OP_WRITE, XD_OP_WRITE_TREE}) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(opcode));
            File f(table_block());
            ASSERT_EQ(c.memory ? f.open_memory(area, c.mode, plain)
                               : f.open("http://127.0.0.1:1/doc", c.mode, plain),
                      c.open_status);
            std::memcpy(f.block.data(1), "ab", 2);
            f.info.record_no = 2;
            f.info.op_item = f.block.find("s");
            EXPECT_EQ(f.close(), 0);
            EXPECT_EQ(f.call(opcode), XD_STATUS_NOT_OPEN);
            EXPECT_EQ(f.info.doc, nullptr);
            EXPECT_EQ(f.info.flags & XD_FILE_MODIFIED, 0u);
            if (c.memory) {
                EXPECT_EQ(f.name_text, area); // the data item is not filled
            }
            EXPECT_EQ(f.close(), 0);
        }
    }
}

// The record description of a document read before a reopen is not the new
// document's: a whole-document write after reopening builds the record the
// program names.
TEST(Reopen, DocumentRecordNumberStartsAgain) {
    const uint32_t plain = XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION | XD_FILE_NO_LINE_BREAKS;
    File f(table_block());
    ASSERT_EQ(f.open_memory("<s>xy</s>"), 0);
    ASSERT_EQ(f.read(), 2);
    EXPECT_EQ(f.close(), 0);
    const std::string area(60, ' ');
    ASSERT_EQ(f.open_memory(area, XD_MODE_OUTPUT, plain), 0);
    EXPECT_EQ(f.info.doc_record_no, 0);
    std::memcpy(f.block.data(0), "aaaabbbbcccc", 12);
    f.info.record_no = 1;
    EXPECT_GT(f.call(XD_OP_WRITE_DOCUMENT), 0);
    EXPECT_EQ(f.info.doc_record_no, 1);
    EXPECT_EQ(f.name_text.substr(0, 3), "<r>") << f.name_text;
    EXPECT_EQ(f.close(), 0);
}

// An instruction or text inserted into a closed file, or one whose open was
// refused, would start a document that no close writes: not open.
TEST(Reopen, InsertionsAfterCloseAreNotOpen) {
    const uint32_t plain = XD_FILE_SCHEMA | XD_FILE_NO_SCHEMA_LOCATION | XD_FILE_NO_LINE_BREAKS;
    const std::string area(40, ' ');
    static char text[] = "abc";
    for (int opcode : {XD_OP_INSERT_PI, XD_OP_INSERT_TEXT}) {
        for (bool refused : {false, true}) {
            SCOPED_TRACE(std::to_string(opcode) + (refused ? " refused" : " closed"));
            File f(table_block());
            ASSERT_EQ(f.open_memory(area, refused ? XD_MODE_EXTEND : XD_MODE_OUTPUT, plain),
                      refused ? XD_STATUS_BAD_MODE : 0);
            EXPECT_EQ(f.close(), 0);
            f.info.opcode = static_cast<uint8_t>(opcode);
            f.info.op_text_len = 3;
            CBL_XMLIO_INTERFACE(&f.info, text);
            EXPECT_EQ(f.info.status, XD_STATUS_NOT_OPEN);
            EXPECT_EQ(f.info.doc, nullptr);
            EXPECT_EQ(f.close(), 0);
        }
    }
    // Open, the same insertion starts the document.
    File f(table_block());
    ASSERT_EQ(f.open_memory(area, XD_MODE_OUTPUT, plain), 0);
    f.info.opcode = XD_OP_INSERT_TEXT;
    f.info.op_text_len = 3;
    CBL_XMLIO_INTERFACE(&f.info, text);
    EXPECT_EQ(f.info.status, 0);
    EXPECT_NE(f.info.doc, nullptr);
}

} // namespace
