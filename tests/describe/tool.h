// Runs cobxml-describe on copybook text in a temporary folder, and compiles
// what it generates with cobc; shared by the describe tests.
#ifndef XD_TESTS_DESCRIBE_TOOL_H
#define XD_TESTS_DESCRIBE_TOOL_H

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"

namespace xd_describe_test {

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/describe-test-XXXXXX";
        const char *p = mkdtemp(tmpl);
        path = p != nullptr ? p : "";
    }
    ~TempDir() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
};

struct Output {
    int rc = -1;
    std::string diagnostics; // standard error
    std::string cpy, setup, header;
};

// Runs the tool on copybook text (written as rec.cpy); BASE is gen.
inline Output describe(const TempDir &dir, const std::string &copybook, const std::string &options) {
    dir.write("rec.cpy", copybook);
    std::string in = dir.path + "/rec.cpy";
    std::string err = dir.path + "/stderr";
    std::remove((dir.path + "/gen.cpy").c_str());
    std::remove((dir.path + "/gen-setup.cpy").c_str());
    std::remove((dir.path + "/gen.h").c_str());
    std::string cmd = std::string("cd '") + dir.path + "' && '" + XD_DESCRIBE_TOOL + "' " + options + " -o '" +
                      dir.path + "/gen' '" + in + "' 2>'" + err + "'";
    Output o;
    int st = std::system(cmd.c_str());
    o.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    o.diagnostics = read_file(err);
    o.cpy = read_file(dir.path + "/gen.cpy");
    o.setup = read_file(dir.path + "/gen-setup.cpy");
    o.header = read_file(dir.path + "/gen.h");
    return o;
}

inline bool have_cobc() { return std::system("command -v cobc >/dev/null 2>&1") == 0; }

// Checks a program around the generated copybooks with cobc (syntax and
// names only, nothing is linked): WORKING-STORAGE holds `storage` and then
// COPY 'gen.cpy', the PROCEDURE DIVISION `statements`, STOP RUN and COPY
// 'gen-setup.cpy'. Returns cobc's messages; *rc its exit status.
inline std::string cobc_check(const TempDir &dir, const std::string &storage, const std::string &statements,
                              int *rc) {
    dir.write("prog.cob", "       IDENTIFICATION DIVISION.\n"
                          "       PROGRAM-ID. PROG.\n"
                          "       DATA DIVISION.\n"
                          "       WORKING-STORAGE SECTION.\n" +
                              storage +
                              "       COPY 'gen.cpy'.\n"
                              "       PROCEDURE DIVISION.\n" +
                              statements +
                              "           STOP RUN.\n"
                              "       COPY 'gen-setup.cpy'.\n");
    int st = 0;
    std::string out = xd_test::command_output(
        "cd '" + dir.path + "' && cobc -fsyntax-only -I '" + dir.path + "' prog.cob 2>&1", &st);
    *rc = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

} // namespace xd_describe_test

#endif
