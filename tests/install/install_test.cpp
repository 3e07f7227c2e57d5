// cmake --install of this build into a fresh prefix; a C program (through
// pkg-config and through the CMake package config) and a GnuCOBOL program
// are then built against the installed copy only and run. Runs in 64-bit
// builds without the sanitizers (the programs are built without them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"

namespace {

// The consumer sources, the expected output and the sibling ../describe folder are all reached
// from this one directory, so those folders have to keep their places relative to each other.
const std::string kHere = XD_TEST_DATA_DIR;

// A file that cannot be opened gives an empty string and no error, so a missing file shows up as a
// failed comparison in the caller.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The redirection is appended to the end of the command text, so in a chain joined by && it covers
// the last command only.
std::string run(const std::string &cmd, int *rc) {
    return xd_test::command_output(cmd + " 2>&1", rc);
}

// Turns "a\r\nb" into "a\nb", so that the written document can be compared with a text that has
// plain line ends.
std::string without_cr(const std::string &s) {
    std::string o;
    for (char c : s)
        if (c != '\r')
            o += c;
    return o;
}

// Each test gets a fixture of its own, and so a fresh install in its own temporary directory;
// nothing one test builds is seen by another.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "programs built against the sanitizer build's library need the sanitizers";
#endif
        if (sizeof(void *) != 8)
            GTEST_SKIP() << "the installed-copy programs are built for x86_64";
        char tmpl[] = "/tmp/cobxml-install-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the template is a writable
        // array. dir_ is set only after it succeeds.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        prefix_ = dir_ + "/prefix";
        std::string build = XD_SHARED_LIB;
        // cmake --install wants the build directory, taken here as the one holding the shared
        // library: "/b/libcobxml.so" gives "/b".
        build = build.substr(0, build.rfind('/'));
        int rc = 0;
        std::string out = run("cmake --install '" + build + "' --prefix '" + prefix_ + "'", &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    void TearDown() override {
        // dir_ is still empty when SetUp skipped or got no directory, and TearDown runs in those
        // cases too.
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_, prefix_;
};

TEST_F(Installed, FilesInPlace) {
    for (const char *f : {"lib/libcobxml.so", "include/cobxml.h", "include/cobxml_export.h",
                          "share/cobxml/copybooks/xmlio-file.cpy", "bin/cobxml-describe", "bin/xmlio-dump",
                          "bin/xmlparse-events", "lib/pkgconfig/cobxml.pc", "lib/cmake/cobxml/cobxmlConfig.cmake",
                          "lib/cmake/cobxml/cobxmlConfigVersion.cmake"})
        EXPECT_TRUE(std::ifstream(prefix_ + "/" + f).good()) << f;
}

TEST_F(Installed, CProgramThroughPkgConfig) {
    int rc = 0;
    std::string out = run("'" + prefix_ + "/bin/cobxml-describe' --prefix ORD -o '" + dir_ + "/order-xml' '" + kHere +
                              "/../describe/order.cpy'",
                          &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string pc = "PKG_CONFIG_PATH='" + prefix_ + "/lib/pkgconfig' pkg-config";
    // The shell expands the two pkg-config calls, so the flags come from the installed cobxml.pc.
    // With -Werror a warning in the installed or generated header fails the test as well.
    out = run("cc -std=c99 -Wall -Wextra -Werror -I '" + dir_ + "' $(" + pc + " --cflags cobxml) '" + kHere +
                  "/consumer/reader.c' $(" + pc + " --libs cobxml) -o '" + dir_ + "/reader'",
              &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("LD_LIBRARY_PATH='" + prefix_ + "/lib' '" + dir_ + "/reader'", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, read_file(kHere + "/reader.expected"));
}

TEST_F(Installed, CProgramThroughCMakePackage) {
    int rc = 0;
    std::string b = dir_ + "/consumer";
    // Only the configure step's normal output is dropped; the build runs if configuring succeeded,
    // and its output is kept for the failure message.
    std::string out = run("cmake -S '" + kHere + "/consumer' -B '" + b + "' -DCMAKE_PREFIX_PATH='" + prefix_ +
                              "' -DORDER_COPYBOOK='" + kHere + "/../describe/order.cpy' -DREADER_SOURCE='" + kHere +
                              "/consumer/reader.c' >/dev/null && cmake --build '" + b + "'",
                          &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("LD_LIBRARY_PATH='" + prefix_ + "/lib' '" + b + "/reader'", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, read_file(kHere + "/reader.expected"));
}

TEST_F(Installed, GnuCobolProgram) {
    if (std::system("command -v cobc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cobc is not installed";
    int rc = 0;
    std::string out = run("'" + prefix_ + "/bin/cobxml-describe' --prefix ORD -o '" + dir_ + "/order-xml' '" + kHere +
                              "/../describe/order.cpy'",
                          &rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("cobc -x -I '" + dir_ + "' -I '" + prefix_ + "/share/cobxml/copybooks' -o '" + dir_ + "/roundtrip' '" +
                  kHere + "/../describe/roundtrip.cob'",
              &rc);
    ASSERT_EQ(rc, 0) << out;
    // The program starts in the temporary directory, where it was built, and COB_PRE_LOAD has the
    // COBOL run time load the library before calls are resolved by name.
    out = run("cd '" + dir_ + "' && COB_LIBRARY_PATH='" + prefix_ + "/lib' COB_PRE_LOAD=libcobxml ./roundtrip '" +
                  kHere + "/../describe/order-in.xml' '" + dir_ + "/order-out.xml'",
              &rc);
    EXPECT_EQ(rc, 0) << out;
    // The written document is appended behind a marker line, so one expected file covers both what
    // the program printed and what it wrote.
    out += "--- order-out.xml\n" + without_cr(read_file(dir_ + "/order-out.xml"));
    EXPECT_EQ(out, read_file(kHere + "/../describe/roundtrip.expected"));
}

} // namespace
