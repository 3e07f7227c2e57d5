// GnuCOBOL programs whose records, counters, links and descriptors all come
// from cobxml-describe read a document, change fields and write the
// document back; their output and the text written must equal the expected
// files. Runs in 64-bit builds without the sanitizers (a
// cobc-built program cannot load an instrumented library) and only where
// cobc is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Output and status of a shell command (standard error included).
std::string run(const std::string &cmd, int *rc) {
    return xd_test::command_output(cmd + " 2>&1", rc);
}

std::string without_cr(std::string s) {
    std::string o;
    for (char c : s)
        if (c != '\r')
            o += c;
    return o;
}

// A copybook, the program built on what cobxml-describe makes of it, the
// document it reads and what it must print and write.
struct Program {
    const char *name;
    const char *copybook;
    const char *prefix;
    const char *generated; // BASE of the generated copybooks
    const char *program;
    const char *input;
    const char *expected;
};

class CobolRoundTrip : public ::testing::TestWithParam<Program> {};

TEST_P(CobolRoundTrip, GeneratedCopybookReadsChangesAndWrites) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build's library cannot be loaded by a cobc program";
#endif
    if (sizeof(void *) != 8)
        GTEST_SKIP() << "cobc builds 64-bit programs";
    if (std::system("command -v cobc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cobc is not installed";
    const Program &p = GetParam();
    char tmpl[] = "/tmp/describe-cobol-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string lib = XD_SHARED_LIB;
    lib = lib.substr(0, lib.rfind('/'));
    int rc = 0;
    std::string out = run(std::string("'") + XD_DESCRIBE_TOOL + "' --prefix " + p.prefix + " -o '" + dir + "/" +
                              p.generated + "' '" + kHere + "/" + p.copybook + "'",
                          &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("cobc -x -I '" + dir + "' -I '" + kHere + "/../../examples/cobol' -o '" + dir + "/prog' '" + kHere +
                  "/" + p.program + "'",
              &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("cd '" + dir + "' && COB_LIBRARY_PATH='" + lib + "' COB_PRE_LOAD=libcobxml ./prog '" + kHere + "/" +
                  p.input + "' '" + dir + "/out.xml'",
              &rc);
    EXPECT_EQ(rc, 0) << out;
    out += "--- " + std::string(p.name) + "-out.xml\n" + without_cr(read_file(dir + "/out.xml"));
    EXPECT_EQ(out, read_file(kHere + "/" + p.expected));
    std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CobolRoundTrip,
    ::testing::Values(
        Program{"order", "order.cpy", "ORD", "order-xml", "roundtrip.cob", "order-in.xml", "roundtrip.expected"},
        // Sequence numbers, condition names, a skipped REDEFINES, SEARCH ALL
        // on an INDEXED BY table, a COPY REPLACING member, named counters
        // saved over the open for output.
        Program{"customer", "customer.cpy", "CU", "customer-xml", "customer.cob", "customer-in.xml",
                "customer.expected"}),
    [](const ::testing::TestParamInfo<Program> &info) { return std::string(info.param.name); });

} // namespace
