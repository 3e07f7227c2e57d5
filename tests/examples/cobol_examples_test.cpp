// The GnuCOBOL example programs under examples/cobol, compiled with cobc and
// run against this build's shared library; their output must equal the
// .expected file beside each program. Runs in 64-bit builds without the
// sanitizers (a cobc-built program cannot load an instrumented library)
// and only where cobc is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"

namespace {

const std::string kExamples = std::string(XD_TEST_DATA_DIR) + "/../../examples/cobol";

std::string lib_dir() {
    std::string lib = XD_SHARED_LIB;
    return lib.substr(0, lib.rfind('/'));
}

bool have_cobc() { return std::system("command -v cobc >/dev/null 2>&1") == 0; }

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output of examples/cobol/run NAME; *rc receives its exit status.
std::string run_example(const std::string &name, int *rc) {
    std::string cmd = "XD_LIB_DIR='" + lib_dir() + "' '" + kExamples + "/run' " + name + " 2>&1";
    return xd_test::command_output(cmd, rc);
}

class CobolExample : public ::testing::TestWithParam<const char *> {};

TEST_P(CobolExample, OutputAsExpected) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build's library cannot be loaded by a cobc program";
#endif
    if (sizeof(void *) != 8)
        GTEST_SKIP() << "cobc builds 64-bit programs";
    if (!have_cobc())
        GTEST_SKIP() << "cobc is not installed";
    if (std::string(GetParam()) == "orders" && std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 (the example's HTTP server) is not installed";
    int rc = 0;
    std::string out = run_example(GetParam(), &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, read_file(kExamples + "/" + GetParam() + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Programs, CobolExample,
                         ::testing::Values("xmlparse-demo", "xmlio-read", "xmlio-write", "orders"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string s = info.param;
                             for (char &c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });

} // namespace
