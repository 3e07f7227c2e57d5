// A GnuCOBOL program whose record, counters, links and descriptors all come
// from cobxml-describe reads an order document, changes fields, adds an item
// and writes the document back; its output and the text written must equal
// roundtrip.expected. Runs in 64-bit builds without the sanitizers (a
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

TEST(CobolRoundTrip, GeneratedCopybookReadsChangesAndWrites) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build's library cannot be loaded by a cobc program";
#endif
    if (sizeof(void *) != 8)
        GTEST_SKIP() << "cobc builds 64-bit programs";
    if (std::system("command -v cobc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cobc is not installed";
    char tmpl[] = "/tmp/describe-cobol-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string lib = XD_SHARED_LIB;
    lib = lib.substr(0, lib.rfind('/'));
    int rc = 0;
    std::string out = run(std::string("'") + XD_DESCRIBE_TOOL + "' --prefix ORD -o '" + dir + "/order-xml' '" + kHere +
                              "/order.cpy'",
                          &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("cobc -x -I '" + dir + "' -I '" + kHere + "/../../examples/cobol' -o '" + dir + "/roundtrip' '" + kHere +
                  "/roundtrip.cob'",
              &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("cd '" + dir + "' && COB_LIBRARY_PATH='" + lib + "' COB_PRE_LOAD=libcobxml ./roundtrip '" + kHere +
                  "/order-in.xml' '" + dir + "/order-out.xml'",
              &rc);
    EXPECT_EQ(rc, 0) << out;
    out += "--- order-out.xml\n" + without_cr(read_file(dir + "/order-out.xml"));
    EXPECT_EQ(out, read_file(kHere + "/roundtrip.expected"));
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
