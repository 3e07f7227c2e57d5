// The shared library exports exactly the listed symbols of its own (see
// exported-symbols.txt for the rules), so that its interface cannot drift
// by accident.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Only symbols that begin with one of these are held to the list; other exports are ignored by
// MatchTheList. A new family of names needs its prefix here to be checked at all.
const char *const kOwnPrefixes[] = {"CBL_", "qZ",  "xd_",  "nlch",
                                    "DM",   "Wbx", "rt_", "cobstringconvert",
                                    "xml_perr"};

bool own(const std::string &symbol) {
    for (const char *p : kOwnPrefixes)
        if (symbol.compare(0, std::char_traits<char>::length(p), p) == 0)
            return true;
    return false;
}

// One line of the list. Patterns match by prefix: "rt_*" is kept as "rt_" with pattern set and
// matches each symbol that starts so.
struct Allowed {
    std::string name; // without the trailing '*' of a pattern
    bool pattern;
    bool required;
    bool matches(const std::string &symbol) const {
        return pattern ? symbol.compare(0, name.size(), name) == 0 : symbol == name;
    }
};

// Each line counts under the last heading above it, and lines before the first heading are not
// required. Only the first word of a line is used; text from '#' on is dropped.
std::vector<Allowed> read_list(const std::string &path) {
    std::vector<Allowed> list;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::string line;
    bool required = false;
    while (std::getline(in, line)) {
        std::string::size_type hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "[required]") {
            required = true;
        } else if (word == "[pending]") {
            // A pending name may be exported but does not have to be.
            required = false;
        } else if (word.back() == '*') {
            list.push_back({word.substr(0, word.size() - 1), true, required});
        } else {
            list.push_back({word, false, required});
        }
    }
    return list;
}

// Defined dynamic symbols of the library, with any version suffix removed.
bool exported_symbols(std::set<std::string> &out) {
    std::string cmd = std::string("nm -D --defined-only '") + XD_SHARED_LIB + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return false;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::istringstream fields(buf);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        if (f.empty())
            continue;
        // nm prints the name last on the line, whatever columns come before it.
        std::string name = f.back();
        std::string::size_type at = name.find('@');
        // "foo@@V1" becomes "foo"; a name that begins with '@' is kept whole, so it never becomes
        // empty.
        if (at != std::string::npos && at > 0)
            name.erase(at);
        out.insert(name);
    }
    // The exit status tells a failed nm from a library that exports nothing.
    return pclose(p) == 0;
}

} // namespace

TEST(ExportedSymbols, MatchTheList) {
    std::vector<Allowed> list = read_list(std::string(XD_TEST_DATA_DIR) + "/exported-symbols.txt");
    ASSERT_FALSE(list.empty());
    std::set<std::string> symbols;
    ASSERT_TRUE(exported_symbols(symbols)) << "nm failed on " << XD_SHARED_LIB;
    // With no symbols the first loop below would pass without having checked anything.
    ASSERT_FALSE(symbols.empty());

    // First direction: an exported symbol must match some entry, required or pending.
    for (const std::string &s : symbols) {
        if (!own(s))
            continue;
        bool listed = false;
        for (const Allowed &a : list)
            listed = listed || a.matches(s);
        EXPECT_TRUE(listed) << "exported but not listed: " << s;
    }
    // Second direction: a required entry must be exported. For a pattern, one matching symbol is
    // enough.
    for (const Allowed &a : list) {
        if (!a.required)
            continue;
        bool found = false;
        for (const std::string &s : symbols)
            found = found || a.matches(s);
        EXPECT_TRUE(found) << "required but not exported: " << a.name << (a.pattern ? "*" : "");
    }
}

// Internal functions stay hidden even though they carry the xd_ prefix.
TEST(ExportedSymbols, InternalsHidden) {
    std::set<std::string> symbols;
    ASSERT_TRUE(exported_symbols(symbols));
    for (const char *internal :
         {"xd_find_counter", "xd_round16", "xd_item_text_area", "xd_append_child",
          "xd_event_new", "xd_event_append", "xd_event_withdraw", "xd_encoding_alias"}) {
        SCOPED_TRACE(internal);
        // Searches inside the name, so a C++ mangled form such as one starting
        // "_Z15xd_find_counter" is found too, which the prefix test in own would pass over.
        for (const std::string &s : symbols)
            EXPECT_EQ(s.find(internal), std::string::npos) << s;
    }
}
