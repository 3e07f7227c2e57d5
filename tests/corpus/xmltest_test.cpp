// Runs XML PARSE over every document of the xmltest conformance corpus and
// compares each outcome (the last event, and the exception code) with the
// expected log beside this test. The corpus is read in place; the test
// skips when it is absent. Set XD_CORPUS_WRITE_LOG=PATH to write the log
// the library produces now (for reviewing a change of outcome).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cobxml.h"
#include "support/paths.h"

namespace {

// The folders of the corpus whose documents are parsed, relative to it.
const char *const kFolders[] = {
    "xmltest/not-wf/sa", "xmltest/not-wf/ext-sa", "xmltest/not-wf/not-sa",
    "xmltest/valid/sa",  "xmltest/valid/ext-sa",  "xmltest/valid/not-sa",
    "xmltest/invalid",   "xmltest/invalid/not-sa",
};

std::vector<std::string> xml_files(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "END", or "EXCEPTION <code>": how XML PARSE ends on the document. Every
// event is taken through the interface, then the cleanup call is made.
std::string outcome(const std::string &doc) {
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *data = doc.data();
    int32_t length = static_cast<int32_t>(doc.size());
    int32_t text_length = 0, options = 0;
    unsigned char code[4];
    char name[XD_EVENT_NAME_LEN];
    std::string last;
    int32_t last_code = 0;
    size_t events = 0;
    do {
        CBL_XMLPARSE_INTERFACE(&queue, &data, &text, &length, &text_length, code, name,
                               &options);
        last.assign(name, XD_EVENT_NAME_LEN);
        last.erase(last.find_last_not_of(' ') + 1);
        last_code = (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
        ++events;
    } while (queue != nullptr && events < 1000000);
    CBL_XMLPARSE_INTERFACE(&queue, &data, &text, &length, &text_length, nullptr, nullptr,
                           &options);
    if (last == "END-OF-DOCUMENT")
        return "END";
    return last + " " + std::to_string(last_code);
}

std::map<std::string, std::string> read_log(const std::string &path) {
    std::map<std::string, std::string> log;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            log[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return log;
}

TEST(XmlTestCorpus, OutcomesMatchTheExpectedLog) {
    std::string corpus = xd_test::corpus_dir();
    if (corpus.empty() || xml_files(corpus + "/xmltest/not-wf/sa").empty())
        XD_CORPUS_MISSING("the xmltest corpus is not present");
    std::map<std::string, std::string> expected =
        read_log(std::string(XD_TEST_DATA_DIR) + "/xmltest.expected");
    EXPECT_FALSE(expected.empty()) << "expected log missing";

    std::ostringstream produced;
    size_t documents = 0;
    for (const char *folder : kFolders) {
        for (const std::string &file : xml_files(corpus + "/" + folder)) {
            std::string key = std::string(folder) + "/" + file;
            std::string got = outcome(read_file(corpus + "/" + key));
            produced << key << '\t' << got << '\n';
            ++documents;
            auto it = expected.find(key);
            if (expected.empty())
                continue;
            if (it == expected.end()) {
                ADD_FAILURE() << key << ": not in the expected log (got " << got << ")";
                continue;
            }
            EXPECT_EQ(got, it->second) << key;
        }
    }
    EXPECT_EQ(documents, expected.size()) << "documents parsed against log entries";
    if (const char *out = std::getenv("XD_CORPUS_WRITE_LOG"))
        std::ofstream(out) << produced.str();
}

// Not-well-formed standalone documents must never be read to the end: each
// one ends in an exception. The known exceptions to this rule are listed in
// the expected log and checked above; this test keeps their number visible.
TEST(XmlTestCorpus, NotWellFormedDocumentsEndInAnException) {
    std::string corpus = xd_test::corpus_dir();
    if (corpus.empty() || xml_files(corpus + "/xmltest/not-wf/sa").empty())
        XD_CORPUS_MISSING("the xmltest corpus is not present");
    size_t accepted = 0, total = 0;
    for (const std::string &file : xml_files(corpus + "/xmltest/not-wf/sa")) {
        ++total;
        if (outcome(read_file(corpus + "/xmltest/not-wf/sa/" + file)) == "END")
            ++accepted;
    }
    EXPECT_GT(total, 100u);
    RecordProperty("accepted", static_cast<int>(accepted));
    EXPECT_LE(accepted, total / 20) << "not-well-formed documents read to the end";
}

} // namespace

namespace {

// Tree mode over the whole corpus: every document gives a result code of
// the driver, a well-formed standalone one builds a tree, and everything is
// released again (the asan build checks for leaks and overruns).
TEST(XmlTestCorpus, TreeModeParsesAndReleasesEveryDocument) {
    std::string corpus = xd_test::corpus_dir();
    if (corpus.empty() || xml_files(corpus + "/xmltest/not-wf/sa").empty())
        XD_CORPUS_MISSING("the xmltest corpus is not present");
    for (const char *folder : kFolders) {
        for (const std::string &file : xml_files(corpus + "/" + folder)) {
            std::string key = std::string(folder) + "/" + file;
            SCOPED_TRACE(key);
            std::string doc = read_file(corpus + "/" + key);
            xd_node *root = nullptr;
            xd_parse_error err = {};
            xd_parse_error *err_ref = &err;
            int32_t rc = qZt_xe_xml_dom_parse(nullptr, doc.data(), static_cast<int32_t>(doc.size()),
                                              &root, &err_ref, XD_PARSE_TREE);
            EXPECT_GE(rc, 0);
            EXPECT_LE(rc, 3);
            if (std::strncmp(folder, "xmltest/valid/sa", 16) == 0 && key != "xmltest/valid/sa/012.xml") {
                EXPECT_EQ(rc, 0);
                ASSERT_NE(root, nullptr);
                EXPECT_NE(root->first_child, nullptr);
            }
            qZt_xe_xml_dom_free_node(root, 0);
            std::free(err.message);
        }
    }
}

} // namespace
