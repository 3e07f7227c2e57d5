// xmlio-dump: a document read through the file handler into a
// copybook-described record, each item shown with its counter and value.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"

namespace {

const std::string kHere = XD_TEST_DATA_DIR;

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output of the tool; standard error goes to *err.
std::string dump(const std::string &args, int *rc, std::string *err) {
    char tmpl[] = "/tmp/dump-test-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0)
        close(fd);
    int st = 0;
    std::string out =
        xd_test::command_output(std::string("'") + XD_DUMP_TOOL + "' " + args + " 2>" + tmpl, &st);
    *rc = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    *err = read_file(tmpl);
    std::remove(tmpl);
    return out;
}

TEST(Dump, ItemsCountersAndValues) {
    int rc = 0;
    std::string err;
    std::string out = dump("'" + kHere + "/order.cpy' '" + kHere + "/order-in.xml'", &rc, &err);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, read_file(kHere + "/dump.expected"));
}

TEST(Dump, FailuresGiveTheStatusAndExitOne) {
    struct Row {
        const char *document;
        const char *output;
    } rows[] = {
        {"/no-such-document.xml", "open: -4\n"}, // the file cannot be opened
        {"/not-an-order.xml", "read: -6\n"},     // no record for the root element
        // not well formed: the parser's line, column and message
        {"/not-well-formed.xml", "read: -9 (line 2, column 16: expected end of tag 'customer')\n"},
    };
    for (const Row &r : rows) {
        int rc = 0;
        std::string err;
        std::string out = dump("'" + kHere + "/order.cpy' '" + kHere + r.document + "'", &rc, &err);
        EXPECT_EQ(rc, 1) << r.document;
        EXPECT_EQ(out.rfind(r.output, 0), 0u) << r.document << ": " << out;
    }
}

TEST(Dump, CopybookRefusalsAndUsage) {
    char tmpl[] = "/tmp/dump-copybook-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(tmpl) << "       01 R.\n          05 A PIC X REDEFINES B.\n";
    int rc = 0;
    std::string err;
    std::string out = dump(std::string("'") + tmpl + "' '" + kHere + "/order-in.xml'", &rc, &err);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err, std::string(tmpl) + ":2: REDEFINES cannot be described (mark it skip, or describe one of the views)\n");
    std::remove(tmpl);
    dump("", &rc, &err);
    EXPECT_EQ(rc, 2);
    dump("'" + kHere + "/missing.cpy' x.xml", &rc, &err);
    EXPECT_EQ(rc, 2);
    // A copybook that opens but cannot be read (a directory) is an
    // input error, not a refused copybook.
    std::string out_dir = dump("'" + kHere + "' '" + kHere + "/order-in.xml'", &rc, &err);
    EXPECT_EQ(rc, 2) << err;
    EXPECT_EQ(out_dir, "");
    EXPECT_EQ(err, "xmlio-dump: cannot read " + kHere + "\n");
}

} // namespace
