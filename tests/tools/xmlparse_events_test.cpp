// Runs the built xmlparse-events program on small documents and checks its
// output lines and exit status. The expected lines are made with the same
// formatter the tool uses, so these tests check what the tool delivers
// (which events, in which order, with which texts) and how it ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cobxml.h"
#include "events/event_format.h"

namespace {

std::string tool_path() {
    std::string lib = XD_SHARED_LIB;
    size_t slash = lib.rfind('/');
    std::string dir = slash == std::string::npos ? "." : lib.substr(0, slash);
    return dir + "/xmlparse-events";
}

struct RunResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A new empty file /tmp/xd_tool_XXXXXX.TAG; the caller removes it.
std::string temp_path(const std::string &tag) {
    std::string name = "/tmp/xd_tool_XXXXXX." + tag;
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = mkstemps(buf.data(), static_cast<int>(tag.size() + 1));
    if (fd >= 0)
        close(fd);
    return std::string(buf.data());
}

// Runs the tool with args, feeding `input` on standard input; optional
// extra environment entries NAME=VALUE, working directory and a bound on its
// address space in bytes (0: none). Kills it after 30 seconds.
RunResult run_tool(const std::vector<std::string> &args, const std::string &input,
                   const std::vector<std::string> &env = {}, const std::string &cwd = "",
                   rlim_t address_space = 0) {
    RunResult r;
    std::string in_path = temp_path("in"), out_path = temp_path("out"),
                err_path = temp_path("err");
    {
        std::ofstream in(in_path, std::ios::binary);
        in.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    std::string tool = tool_path();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(tool.c_str()));
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto &e : env)
            putenv(const_cast<char *>(e.c_str()));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        if (address_space != 0) {
            struct rlimit limit = {address_space, address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    if (pid > 0) {
        int wstatus = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pid_t done = 0;
        while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        } else if (done == pid && WIFEXITED(wstatus)) {
            r.status = WEXITSTATUS(wstatus);
        }
        r.out = read_file(out_path);
        r.err = read_file(err_path);
    }
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

std::vector<std::string> split_lines(const std::string &s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// One expected event: its name, code and text as the library delivers it.
struct Event {
    std::string name;
    int32_t code;
    std::string text;
};

std::string format(const Event &e, bool national) {
    char name[XD_EVENT_NAME_LEN];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, e.name.data(), std::min(e.name.size(), sizeof name));
    unsigned char code[4];
    qZt_put4ws(code, e.code);
    return xd_format_event(name, code, e.text.data(), static_cast<int32_t>(e.text.size()),
                           national);
}

std::string utf16le(const std::string &ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const char *const kEventNames[] = {
    "START-OF-DOCUMENT", "VERSION-INFORMATION", "ENCODING-DECLARATION",
    "STANDALONE-DECLARATION", "START-OF-ELEMENT", "ATTRIBUTE-NAME", "ATTRIBUTE-CHARACTERS",
    "ATTRIBUTE-CHARACTER", "ATTRIBUTE-NATIONAL-CHARACTER", "END-OF-ELEMENT", "END-OF-DOCUMENT",
    "CONTENT-CHARACTERS", "CONTENT-CHARACTER", "CONTENT-NATIONAL-CHARACTER",
    "START-OF-CDATA-SECTION", "END-OF-CDATA-SECTION", "DOCUMENT-TYPE-DECLARATION",
    "PROCESSING-INSTRUCTION-TARGET", "PROCESSING-INSTRUCTION-DATA", "COMMENT",
    "UNKNOWN-REFERENCE-IN-CONTENT", "UNKNOWN-REFERENCE-IN-ATTRIBUTE", "EXCEPTION"};

bool starts_with_event_name(const std::string &line) {
    for (const char *n : kEventNames) {
        size_t len = std::strlen(n);
        if (line.compare(0, len, n) == 0 && line.size() > len && line[len] == ' ')
            return true;
    }
    return false;
}

class XmlparseEventsTool : public ::testing::Test {
  protected:
    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(tool_path().c_str(), &st), 0)
            << "the tool is not built: " << tool_path();
    }

    // Writes a document to a temporary file that is removed by TearDown.
    std::string document_file(const std::string &bytes) {
        std::string path = temp_path("xml");
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        files_.push_back(path);
        return path;
    }

    void TearDown() override {
        for (const auto &f : files_)
            std::remove(f.c_str());
    }

  private:
    std::vector<std::string> files_;
};

// The element-with-text document delivers exactly five events, whether it
// comes from a file, from "-" or from standard input without an argument.
TEST_F(XmlparseEventsTool, PrintsEveryEventOfAWellFormedDocument) {
    const std::string doc = "<a>x</a>";
    const std::vector<Event> events = {{"START-OF-DOCUMENT", 0, doc},
                                       {"START-OF-ELEMENT", 0, "a"},
                                       {"CONTENT-CHARACTERS", 0, "x"},
                                       {"END-OF-ELEMENT", 0, "a"},
                                       {"END-OF-DOCUMENT", 0, ""}};
    std::vector<std::string> expected;
    for (const auto &e : events)
        expected.push_back(format(e, false));

    const std::string file = document_file(doc);
    const std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {"file argument", {file}}, {"dash", {"-"}}, {"no argument", {}}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        RunResult r = run_tool(way.second, doc);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(split_lines(r.out), expected);
        EXPECT_EQ(r.err, "");
    }
}

// A national document: texts are UTF-16LE and every one is shown as text.
TEST_F(XmlparseEventsTool, NationalDocument) {
    const std::string doc = utf16le("<a>x</a>");
    const std::vector<Event> events = {{"START-OF-DOCUMENT", 0, doc},
                                       {"START-OF-ELEMENT", 0, utf16le("a")},
                                       {"CONTENT-CHARACTERS", 0, utf16le("x")},
                                       {"END-OF-ELEMENT", 0, utf16le("a")},
                                       {"END-OF-DOCUMENT", 0, ""}};
    std::vector<std::string> expected;
    for (const auto &e : events)
        expected.push_back(format(e, true));
    RunResult r = run_tool({"--national", document_file(doc)}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(split_lines(r.out), expected);
}

// An EBCDIC document under an EBCDIC program code set: the texts are
// delivered in EBCDIC and shown converted to UTF-8.
TEST_F(XmlparseEventsTool, EbcdicDocumentTextsShownConverted) {
    // <a>x</a> in IBM-1140 (the same bytes in IBM-037).
    const std::string doc = "\x4c\x81\x6e\xa7\x4c\x61\x81\x6e";
    const std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {"--codeset IBM-1140", {"--ebcdic", "--codeset", "IBM-1140"}},
        {"--codeset=IBM-037", {"--ebcdic", "--codeset=IBM-037"}},
    };
    const std::vector<Event> events = {{"START-OF-DOCUMENT", 0, "<a>x</a>"},
                                       {"START-OF-ELEMENT", 0, "a"},
                                       {"CONTENT-CHARACTERS", 0, "x"},
                                       {"END-OF-ELEMENT", 0, "a"},
                                       {"END-OF-DOCUMENT", 0, ""}};
    std::vector<std::string> expected;
    for (const auto &e : events)
        expected.push_back(format(e, false));
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        std::vector<std::string> args = way.second;
        args.push_back(document_file(doc));
        RunResult r = run_tool(args, "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(split_lines(r.out), expected);
    }
    // The code set may also come from the environment.
    RunResult r = run_tool({"--ebcdic", document_file(doc)}, "", {"XD_CODESET=IBM-1140"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(split_lines(r.out), expected);
}

// Documents that end in an EXCEPTION: exit status 1, the last line is the
// exception and no END-OF-DOCUMENT is printed.
TEST_F(XmlparseEventsTool, ExceptionEndsWithStatusOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"unclosed element", "<a>x"},
        {"mismatched end tag", "<a>x</b>"},
        {"text after the root", "<a/>junk"},
        {"empty document", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        RunResult r = run_tool({document_file(c.second)}, "");
        EXPECT_EQ(r.status, 1) << r.err;
        std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().compare(0, 10, "EXCEPTION "), 0) << lines.back();
        for (const auto &l : lines)
            EXPECT_NE(l.compare(0, 16, "END-OF-DOCUMENT "), 0) << l;
        EXPECT_EQ(r.err, "");
    }
}

// Line ends, tabs and other control characters inside texts never break the
// one-event-per-line output: every line starts with an event name.
TEST_F(XmlparseEventsTool, ControlCharactersStayOnTheirLine) {
    const std::string doc = "<?xml version=\"1.0\"?>\r\n<!-- one\ntwo -->\n<a b=\"1&#9;2\">x\ty\r\n"
                            "z<![CDATA[\n]]></a>\n";
    RunResult r = run_tool({document_file(doc)}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 5u);
    for (const auto &l : lines)
        EXPECT_TRUE(starts_with_event_name(l)) << l;
    EXPECT_EQ(lines.front(), format({"START-OF-DOCUMENT", 0, doc}, false));
    EXPECT_EQ(lines.back(), format({"END-OF-DOCUMENT", 0, ""}, false));
}

// C1 controls (NEL among them) are shown escaped, in UTF-8 and national
// texts alike: a terminal never sees them.
TEST_F(XmlparseEventsTool, C1ControlsAreEscaped) {
    const std::string doc = "<a>x\xC2\x85y\xC2\x9Bz</a>";
    for (bool national : {false, true}) {
        SCOPED_TRACE(national ? "national" : "alphanumeric");
        std::vector<std::string> args = {document_file(national ? utf16le(doc) : doc)};
        if (national)
            args.insert(args.begin(), "--national");
        RunResult r = run_tool(args, "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\\u0085y"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\\u009Bz"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\xC2\x85"), std::string::npos);
        EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
    }
}

// Usage and input errors: status 2, nothing on standard output and one line
// on standard error.
TEST_F(XmlparseEventsTool, UsageAndInputErrors) {
    const std::string good = document_file("<a/>");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"unknown option", {"--frobnicate", good}},
        {"two documents", {good, good}},
        {"missing file", {"/nonexistent/dir/doc.xml"}},
        {"directory as document", {"/"}},
        {"unknown code set", {"--codeset", "KOI8-R", good}},
        {"code set without a name", {good, "--codeset"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        RunResult r = run_tool(c.second, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> err = split_lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_EQ(err[0].compare(0, 17, "xmlparse-events: "), 0) << err[0];
    }
}

// A document larger than the memory the tool may take is refused like any
// other input it cannot read, not with an abort.
TEST_F(XmlparseEventsTool, DocumentLargerThanMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space bound";
#else
    const std::string big = document_file("");
    ASSERT_EQ(truncate(big.c_str(), 300L << 20), 0);
    RunResult r = run_tool({big}, "", {}, "", static_cast<rlim_t>(128) << 20);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> err = split_lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].compare(0, 17, "xmlparse-events: "), 0) << err[0];
    // The same bound leaves room for an ordinary document.
    r = run_tool({document_file("<a>x</a>")}, "", {}, "", static_cast<rlim_t>(128) << 20);
    EXPECT_EQ(r.status, 0) << r.err;
#endif
}

TEST_F(XmlparseEventsTool, HelpGoesToStandardOutput) {
    for (const char *opt : {"-h", "--help"}) {
        SCOPED_TRACE(opt);
        RunResult r = run_tool({opt}, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.compare(0, 7, "usage: "), 0) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// "--" ends the options, so a document named like an option can be read.
TEST_F(XmlparseEventsTool, DoubleDashEndsOptions) {
    char dir[] = "/tmp/xd_tool_dir_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/--national";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<a>x</a>";
    }
    RunResult r = run_tool({"--", "--national"}, "", {}, dir);
    std::remove(path.c_str());
    rmdir(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], format({"START-OF-ELEMENT", 0, "a"}, false));
}

} // namespace
