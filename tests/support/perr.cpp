/*
 * Converts text between UTF-8 and UTF-16, turns parser positions into text offsets and loads the
 * table of test cases. Offsets count UTF-16 units, so a document goes through u16 before
 * doc_offset or decided, and decided hands its slice back through utf8. The table is read and
 * Xerces started on first use, each held in a function-local static.
 */
#include "support/perr.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

namespace perr_test {

std::u16string u16(const std::string &s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one. Such a byte, or a sequence cut off by the end of the text, yields one U+FFFD and
        // advances a single byte.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            ++i;
        } else {
            cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += n;
        }
        if (cp >= 0x10000) {
            // Surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

static void put_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string utf8(const std::u16string &u) {
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        put_utf8(out, c);
    }
    return out;
}

std::string name_field(const std::string &name) {
    std::string f = name.substr(0, 30);
    f.resize(30, ' ');
    return f;
}

std::string decided(const std::u16string &t, int32_t first, int32_t last) {
    int64_t lo = first < 0 ? 0 : first;
    int64_t hi = last < int64_t(t.size()) ? last : int64_t(t.size()) - 1;
    // Both bounds are inclusive, so last = -1 or an empty text gives "". This test also keeps
    // substr from a start past the end, which would throw.
    if (hi < lo)
        return std::string();
    return utf8(t.substr(size_t(lo), size_t(hi - lo + 1)));
}

int32_t doc_offset(const std::u16string &t, int32_t line, int32_t column) {
    std::vector<int32_t> starts{0};
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            starts.push_back(int32_t(i + 2));
            ++i;
        } else if (t[i] == u'\r' || t[i] == u'\n') {
            starts.push_back(int32_t(i + 1));
        }
    }
    int32_t n = int32_t(t.size());
    if (line < 1 || line > int32_t(starts.size()))
        return n;
    // Summed in 64 bits so that a huge column cannot overflow. A column past its line's end runs
    // on into the next line; only the whole text bounds it.
    int64_t r = int64_t(starts[size_t(line - 1)]) + column - 1;
    return r < 0 || r >= n ? n : int32_t(r);
}

static std::vector<std::string> split_tabs(const std::string &s) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(s);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    // getline yields nothing after a final tab, yet that empty last field must count towards the 8
    // or 10 columns.
    if (!s.empty() && s.back() == '\t')
        out.push_back("");
    return out;
}

static std::vector<CaseRow> load_cases() {
    std::vector<CaseRow> rows;
    std::ifstream in(XD_TESTS_DIR "/events/xerces_cases.tsv");
    if (!in)
        ADD_FAILURE() << "cannot read xerces_cases.tsv";
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = split_tabs(line);
        if (f.size() != 8 && f.size() != 10) {
            ADD_FAILURE() << "xerces_cases.tsv line " << n << ": " << f.size() << " fields";
            continue;
        }
        CaseRow r;
        r.line_no = n;
        r.index = std::stoi(f[0]);
        // Unescaped only after the split, so an escaped tab in a document does not separate
        // fields.
        r.document = unescape(f[1]);
        r.error = f[2];
        r.line = std::stoi(f[3]);
        r.column = std::stoi(f[4]);
        r.prev = f[5];
        r.code = std::stoi(f[6]);
        r.text = unescape(f[7]);
        if (f.size() == 10) {
            r.rename = f[8];
            r.name = unescape(f[9]);
        }
        rows.push_back(r);
    }
    return rows;
}

const std::vector<CaseRow> &cases() {
    // A load failure is recorded in whichever test calls this first; later calls reuse the same
    // rows.
    static const std::vector<CaseRow> rows = load_cases();
    return rows;
}

void init_xerces() {
    static bool done = [] {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)done;
}

} // namespace perr_test
