// The events delivered one per call equal, field by field, the queue that
// qZt_xe_xmlparse builds in one call, for every document the tests know: the
// case files (in their own options, and as UTF-16, UCS-4, EBCDIC and national
// forms, and validated), the documents of the exception table and the
// conformance corpus (also validated).
#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "platform/runtime.h"
#include "support/escapes.h"
#include "support/paths.h"
#include "xmlparse/interface.h"
#include "../xmlparse/two_paths.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string convert(const std::string &in, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string();
    std::string out(in.size() * 4 + 8, '\0');
    char *src = const_cast<char *>(in.data());
    size_t il = in.size(), ol = out.size();
    char *dst = &out[0];
    size_t r = iconv(cd, &src, &il, &dst, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return std::string(); // not representable
    out.resize(out.size() - ol);
    return out;
}

struct Document {
    std::string label;
    std::string bytes;
    int32_t options;
    int32_t codeset; // the run-time code set while it is parsed
};

void add_case_files(std::vector<Document> *docs) {
    std::string dir = std::string(XD_TEST_DATA_DIR) + "/../xmlparse/cases";
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0)
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::string doc = read_file(dir + "/" + n + ".xml");
        std::istringstream events(read_file(dir + "/" + n + ".events"));
        int32_t options = 0;
        for (std::string line; std::getline(events, line);)
            if (line.rfind("#options ", 0) == 0)
                options = std::atoi(line.c_str() + 9);
        docs->push_back({"xmlparse/cases/" + n, doc, options, XD_CODESET_UTF8});
        // Validated against its own declarations (and the bits XML PARSE
        // ignores set beside it).
        docs->push_back({"xmlparse/cases/" + n + ".validating", doc,
                         static_cast<int32_t>(static_cast<uint32_t>(options) | XD_PARSE_VALIDATE |
                                              XD_PARSE_SYSTEM_ID),
                         XD_CODESET_UTF8});
        if (options != 0)
            continue;
        // The same text in the other forms the library reads.
        const struct {
            const char *suffix, *iconv;
            int32_t options, codeset;
        } forms[] = {
            {"utf16le", "UTF-16LE", 0, XD_CODESET_UTF8},
            {"utf16be", "UTF-16BE", 0, XD_CODESET_UTF8},
            {"utf16bom", "UTF-16", 0, XD_CODESET_UTF8},
            {"ucs4be", "UCS-4BE", 0, XD_CODESET_UTF8},
            {"ebcdic", "IBM-1140", XD_PARSE_EBCDIC, XD_CODESET_IBM1140},
            {"national", "UTF-16LE", XD_PARSE_NATIONAL, XD_CODESET_UTF8},
        };
        for (const auto &f : forms) {
            std::string b = convert(doc, f.iconv);
            if (!b.empty())
                docs->push_back({"xmlparse/cases/" + n + "." + f.suffix, b, f.options, f.codeset});
        }
    }
}

void add_exception_table(std::vector<Document> *docs) {
    std::ifstream in(std::string(XD_TEST_DATA_DIR) + "/../events/xerces_cases.tsv");
    ASSERT_TRUE(in) << "xerces_cases.tsv";
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find('\t');
        size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        ASSERT_NE(b, std::string::npos) << "xerces_cases.tsv line " << n;
        docs->push_back({"xerces_cases.tsv:" + std::to_string(n),
                         xd_test::unescape(line.substr(a + 1, b - a - 1)), 0, XD_CODESET_UTF8});
    }
}

void add_corpus(std::vector<Document> *docs) {
    std::string root = xd_test::corpus_dir();
    if (root.empty())
        return;
    std::vector<std::string> dirs{root}, files;
    while (!dirs.empty()) {
        std::string dir = dirs.back();
        dirs.pop_back();
        DIR *d = opendir(dir.c_str());
        if (d == nullptr)
            continue;
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            std::string path = dir + "/" + n;
            struct stat st;
            if (stat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                dirs.push_back(path);
            else if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0)
                files.push_back(path);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    for (const std::string &f : files) {
        std::string doc = read_file(f);
        docs->push_back({f.substr(root.size() + 1), doc, 0, XD_CODESET_UTF8});
        docs->push_back({f.substr(root.size() + 1) + " (validating)", doc, XD_PARSE_VALIDATE,
                         XD_CODESET_UTF8});
    }
}

// Documents the parser reads in many buffers' worth: about 300 KB of records
// with references, CDATA, comments, processing instructions and an internal
// subset, in several forms, and one that ends in a fatal error near its end.
void add_large_documents(std::vector<Document> *docs) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE rs [<!ENTITY co \"Company &amp; Co\">]>\n<rs>\n";
    for (size_t i = 0; doc.size() < 300000; ++i) {
        doc += "<r id=\"" + std::to_string(i) + "\" t='a&lt;b'>&co; N&#233;" +
               std::to_string(i) + "<![CDATA[x&y]]><!-- " + std::to_string(i) +
               " --><?p " + std::to_string(i) + "?>\r\n\t<e/></r>\n";
    }
    std::string whole = doc + "</rs>\n";
    docs->push_back({"generated/records", whole, 0, XD_CODESET_UTF8});
    docs->push_back({"generated/records.fatal", doc + "<r></rs>\n", 0, XD_CODESET_UTF8});
    std::string plain = whole;
    plain.replace(plain.find(" encoding=\"UTF-8\""), 17, "");
    docs->push_back({"generated/records.utf16le", convert(plain, "UTF-16LE"), 0, XD_CODESET_UTF8});
    docs->push_back({"generated/records.national", convert(plain, "UTF-16LE"), XD_PARSE_NATIONAL,
                     XD_CODESET_UTF8});
    std::string ebcdic = convert(plain, "IBM-1140");
    if (!ebcdic.empty())
        docs->push_back({"generated/records.ebcdic", ebcdic, XD_PARSE_EBCDIC, XD_CODESET_IBM1140});
}

TEST(TwoPaths, DeliveredEventsEqualTheQueue) {
    std::vector<Document> docs;
    add_case_files(&docs);
    add_exception_table(&docs);
    add_large_documents(&docs);
    size_t before_corpus = docs.size();
    add_corpus(&docs);
    if (docs.size() == before_corpus) {
        if (xd_test::corpus_required())
            ADD_FAILURE() << "XD_CORPUS_DIR is set, but the corpus gave no documents";
        std::printf("note: the conformance corpus is absent; its documents are not compared\n");
    }
    size_t events = 0;
    for (const Document &d : docs) {
        rt_set_codeset(d.codeset);
        std::vector<two_paths::Event> want = two_paths::queued(d.bytes, d.options);
        // Read on the first call, and (plain UTF-8 of any size) from the
        // second call on.
        std::vector<two_paths::Event> got = two_paths::delivered(d.bytes, d.options);
        size_t saved = xd_xmlparse_set_defer_from(1);
        std::vector<two_paths::Event> deferred = two_paths::delivered(d.bytes, d.options);
        xd_xmlparse_set_defer_from(saved);
        rt_set_codeset(XD_CODESET_UTF8);
        EXPECT_EQ("", two_paths::first_difference(want, got)) << d.label;
        EXPECT_EQ("", two_paths::first_difference(want, deferred)) << d.label << " (deferred)";
        events += want.size();
    }
    std::printf("%zu documents, %zu events compared\n", docs.size(), events);
    // The case files, the exception table and the generated documents on
    // their own; with the corpus beside the checkout, more than 500.
    EXPECT_GT(docs.size(), docs.size() == before_corpus ? 400u : 500u);
    EXPECT_GT(events, 5000u);
}

} // namespace
