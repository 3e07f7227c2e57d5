// Event sequences of small documents: each cases/NAME.xml is parsed and its
// listing compared with cases/NAME.events. A line "#options N" in the
// .events file sets the option word; other lines starting with "#" are
// comments. START-OF-DOCUMENT is listed without its text (it is the
// document). With "#exception-code-elsewhere" EXCEPTION lines are compared
// by name only: their codes and texts are the exception table's, tested
// with it. XD_REGEN=1 rewrites the .events files from the output.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    std::string dir = std::string(XD_TEST_DATA_DIR) + "/cases";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0)
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class EventCases : public ::testing::TestWithParam<std::string> {};

TEST_P(EventCases, ListingMatches) {
    std::string base = std::string(XD_TEST_DATA_DIR) + "/cases/" + GetParam();
    std::string doc = read_file(base + ".xml");
    std::string expected_file = read_file(base + ".events");
    int32_t options = 0;
    bool name_only = false;
    std::vector<std::string> header, expected;
    std::istringstream in(expected_file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) {
            header.push_back(line);
            if (line.rfind("#options ", 0) == 0)
                options = std::atoi(line.c_str() + 9);
            if (line == "#exception-code-elsewhere")
                name_only = true;
            continue;
        }
        expected.push_back(line);
    }
    std::vector<std::string> got = list_events(doc, options);
    if (std::getenv("XD_REGEN") != nullptr) {
        std::ofstream out(base + ".events", std::ios::binary);
        for (const std::string &h : header)
            out << h << "\n";
        out << join_lines(got);
    }
    if (name_only) {
        for (std::vector<std::string> *v : {&expected, &got})
            for (std::string &l : *v)
                if (l.rfind("EXCEPTION ", 0) == 0)
                    l = "EXCEPTION";
    }
    EXPECT_EQ(join_lines(expected), join_lines(got));
}

INSTANTIATE_TEST_SUITE_P(Cases, EventCases, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string n = info.param;
                             std::replace_if(n.begin(), n.end(),
                                             [](char c) { return !std::isalnum(
                                                              static_cast<unsigned char>(c)); },
                                             '_');
                             return n;
                         });

} // namespace
