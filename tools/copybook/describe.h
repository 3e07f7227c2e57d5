// Copybook reading shared by cobxml-describe and xmlio-dump: COBOL data
// description entries (fixed or free format, *>XML annotations) to record
// descriptions with GnuCOBOL's data layout, and the item-descriptor bytes of
// each record for a pointer width.
#ifndef XD_TOOLS_COPYBOOK_DESCRIBE_H
#define XD_TOOLS_COPYBOOK_DESCRIBE_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace xd_copybook {

// Raised for a copybook the tool refuses; carries the line number.
struct Refusal {
    int line;
    std::string reason;
};

[[noreturn]] void refuse(int line, const std::string &reason) { throw Refusal{line, reason}; }

std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ------------------------------------------------------------------
// Source text: lines to tokens
// ------------------------------------------------------------------

struct Token {
    std::string text; // "." for the separator period
    int line;
    bool literal = false;   // quoted literal (text without the quotes)
    bool annotation = false; // *>XML comment: text after "*>XML"
    bool own_line = false;   // annotation on a line of its own
};

// Splits one line of source text (already cut to its program-text area) into
// tokens; an inline comment that is an annotation becomes one token.
void tokenize(const std::string &text, int line, bool own_line_comment, std::vector<Token> &out) {
    size_t i = 0, n = text.size();
    bool any = false;
    while (i < n) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
            ++i;
            continue;
        }
        if ((c == ',' || c == ';') && (i + 1 == n || std::isspace(static_cast<unsigned char>(text[i + 1])))) {
            ++i;
            continue;
        }
        if (c == '*' && i + 1 < n && text[i + 1] == '>') {
            std::string rest = text.substr(i + 2);
            if (upper(rest.substr(0, 3)) == "XML" && (rest.size() == 3 || std::isspace(static_cast<unsigned char>(rest[3])))) {
                Token t{rest.substr(3), line};
                t.annotation = true;
                t.own_line = own_line_comment || !any;
                out.push_back(t);
            }
            return;
        }
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            std::string lit;
            for (;;) {
                if (j >= n)
                    refuse(line, "literal not closed on its line (continuation lines are not supported)");
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        lit += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += text[j++];
            }
            // A hexadecimal or national prefix was split off as a word: join.
            Token t{lit, line};
            t.literal = true;
            if (!out.empty() && !out.back().literal && !out.back().annotation && out.back().line == line) {
                std::string p = upper(out.back().text);
                if ((p == "X" || p == "N" || p == "NX" || p == "Z") && i > 0 && !std::isspace(static_cast<unsigned char>(text[i - 1])))
                    out.pop_back();
            }
            out.push_back(t);
            any = true;
            i = j + 1;
            if (i < n && text[i] == '.' && (i + 1 == n || std::isspace(static_cast<unsigned char>(text[i + 1])))) {
                out.push_back(Token{".", line});
                ++i;
            }
            continue;
        }
        size_t j = i;
        while (j < n && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '\'' && text[j] != '"' &&
               !(text[j] == '*' && j + 1 < n && text[j + 1] == '>'))
            ++j;
        std::string w = text.substr(i, j - i);
        bool period = false;
        while (!w.empty() && (w.back() == ',' || w.back() == ';') && (j == n || std::isspace(static_cast<unsigned char>(text[j]))))
            w.pop_back();
        if (!w.empty() && w.back() == '.' && (j == n || std::isspace(static_cast<unsigned char>(text[j])) || text[j] == '*')) {
            w.pop_back();
            period = true;
        }
        if (!w.empty())
            out.push_back(Token{w, line});
        if (period)
            out.push_back(Token{".", line});
        any = true;
        i = j;
    }
}

// A fixed-format line as the compiler sees it: tabs expanded to the next
// multiple of 8 columns, then cut after column 72 (columns 73 on, the
// identification area, are not program text; annotations included).
std::string cut_fixed(const std::string &raw) {
    std::string s;
    for (char c : raw) {
        if (c == '\t') {
            do
                s += ' ';
            while (s.size() % 8 != 0);
        } else {
            s += c;
        }
        if (s.size() >= 72)
            break;
    }
    if (s.size() > 72)
        s.resize(72);
    return s;
}

std::vector<Token> read_source(const std::vector<std::string> &lines, bool free_format) {
    std::vector<Token> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        int line = static_cast<int>(k) + 1;
        std::string s = lines[k];
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        if (!free_format)
            s = cut_fixed(s);
        std::string probe = upper(s);
        size_t d = probe.find(">>SOURCE");
        if (d != std::string::npos) {
            if (probe.find("FREE", d) != std::string::npos)
                free_format = true;
            else if (probe.find("FIXED", d) != std::string::npos)
                free_format = false;
            continue;
        }
        if (free_format) {
            size_t f = s.find_first_not_of(" \t");
            bool comment_line = f != std::string::npos && s.compare(f, 2, "*>") == 0;
            tokenize(s, line, comment_line, out);
            continue;
        }
        if (s.size() <= 6)
            continue;
        char ind = s[6];
        if (ind == '*' || ind == '/') {
            // A comment line; "*>XML ..." (or "*XML ...") in columns 7 on is an annotation.
            std::string rest = s.substr(7);
            if (!rest.empty() && rest[0] == '>')
                rest = rest.substr(1);
            if (upper(rest.substr(0, 3)) == "XML" && (rest.size() == 3 || std::isspace(static_cast<unsigned char>(rest[3])))) {
                Token t{rest.substr(3), line};
                t.annotation = true;
                t.own_line = true;
                out.push_back(t);
            }
            continue;
        }
        if (ind == 'D' || ind == 'd')
            continue;
        if (ind == '-')
            refuse(line, "continuation lines are not supported");
        if (ind != ' ')
            refuse(line, std::string("unknown indicator '") + ind + "' in column 7");
        tokenize(s.substr(7), line, false, out);
    }
    return out;
}

// ------------------------------------------------------------------
// Data description entries
// ------------------------------------------------------------------

enum Usage { U_DISPLAY, U_BINARY, U_PACKED, U_COMP5, U_NATIONAL };
enum SignPos { S_NONE, S_LEADING, S_TRAILING };

struct Entry {
    int line = 0;
    int level = 0;
    std::string name; // as written; empty for FILLER
    std::string picture; // as written
    bool has_usage = false;
    Usage usage = U_DISPLAY;
    SignPos sign_pos = S_NONE;
    bool sign_separate = false;
    int64_t occurs = 0;
    // Annotations.
    bool attribute = false, text = false, pi = false, name_holder = false, ns_holder = false;
    bool any_name = false, all_occurrences = false, skip = false;
    bool has_xml_name = false, has_ns = false;
    std::string xml_name, ns;
    // Structure and layout (worked out after parsing).
    int parent = -1;
    std::vector<int> children;
    bool mapped = false;
    int depth = 0;
    int64_t offset = 0, size = 0;
    // Descriptor values.
    uint8_t digits = 0, scale = 0, sign = 0, category = 0, dm_usage = 0;
    uint32_t flags = 0;
    std::string edited_picture; // picture text in the descriptor (edited items)
    int64_t name_len = 0, ns_len = 0;
    int64_t span = 0;
    int64_t slot = 0; // index of the item's counter (first occurrences)
};

bool is_usage_word(const std::string &w) {
    static const char *words[] = {"DISPLAY", "COMP", "COMPUTATIONAL", "BINARY", "COMP-3", "COMPUTATIONAL-3",
                                  "PACKED-DECIMAL", "COMP-5", "COMPUTATIONAL-5", "NATIONAL", "COMP-1",
                                  "COMPUTATIONAL-1", "COMP-2", "COMPUTATIONAL-2", "COMP-4", "COMPUTATIONAL-4",
                                  "COMP-X", "COMPUTATIONAL-X", "POINTER", "INDEX", "FLOAT-SHORT", "FLOAT-LONG",
                                  "PROGRAM-POINTER", "FUNCTION-POINTER", "COMP-6", "COMPUTATIONAL-6",
                                  "BINARY-CHAR", "BINARY-SHORT", "BINARY-LONG", "BINARY-DOUBLE"};
    for (const char *u : words)
        if (w == u)
            return true;
    return false;
}

Usage usage_of(const std::string &w, int line) {
    if (w == "DISPLAY")
        return U_DISPLAY;
    if (w == "COMP" || w == "COMPUTATIONAL" || w == "BINARY" || w == "COMP-4" || w == "COMPUTATIONAL-4")
        return U_BINARY;
    if (w == "COMP-3" || w == "COMPUTATIONAL-3" || w == "PACKED-DECIMAL")
        return U_PACKED;
    if (w == "COMP-5" || w == "COMPUTATIONAL-5")
        return U_COMP5;
    if (w == "NATIONAL")
        return U_NATIONAL;
    refuse(line, "USAGE " + w + " cannot be described");
}

bool is_number(const std::string &w) {
    if (w.empty())
        return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Annotation words of one *>XML comment, applied to e.
void annotate(Entry &e, const Token &t) {
    std::string s = t.text;
    size_t i = 0;
    auto word = [&](std::string &out) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])))
            ++j;
        out = s.substr(i, j - i);
        i = j;
        return !out.empty();
    };
    auto quoted = [&](const std::string &what) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size() || s[i] != '"')
            refuse(t.line, "annotation " + what + " needs a text in double quotes");
        size_t j = s.find('"', i + 1);
        if (j == std::string::npos)
            refuse(t.line, "annotation " + what + ": text not closed");
        std::string v = s.substr(i + 1, j - i - 1);
        i = j + 1;
        return v;
    };
    std::string w;
    while (word(w)) {
        std::string k = upper(w);
        if (k == "ATTRIBUTE")
            e.attribute = true;
        else if (k == "TEXT")
            e.text = true;
        else if (k == "PI")
            e.pi = true;
        else if (k == "NAME-HOLDER")
            e.name_holder = true;
        else if (k == "NS-HOLDER")
            e.ns_holder = true;
        else if (k == "ANY-NAME")
            e.any_name = true;
        else if (k == "ALL")
            e.all_occurrences = true;
        else if (k == "SKIP")
            e.skip = true;
        else if (k == "NAME") {
            e.xml_name = quoted("name");
            e.has_xml_name = true;
        } else if (k == "NS") {
            e.ns = quoted("ns");
            e.has_ns = true;
        } else
            refuse(t.line, "unknown annotation '" + w + "'");
    }
}

// Reads the entries; level 88 entries are kept only as a mark on their item.
struct Parsed {
    std::vector<Entry> entries;
    std::map<int, int> conditions; // entry index -> line of its first level 88
};

Parsed parse_entries(const std::vector<Token> &toks) {
    Parsed p;
    std::vector<const Token *> pending; // annotations on lines of their own
    int cur = -1;                       // entry being read, or last finished
    bool open = false;                  // cur has not reached its period
    size_t i = 0;
    auto at = [&](size_t k) -> const Token * { return k < toks.size() ? &toks[k] : nullptr; };
    while (i < toks.size()) {
        const Token &t = toks[i];
        if (t.annotation) {
            if (t.own_line || cur < 0)
                pending.push_back(&t);
            else
                annotate(p.entries[static_cast<size_t>(cur)], t);
            ++i;
            continue;
        }
        if (t.text == "." && !t.literal) {
            ++i;
            continue;
        }
        if (t.literal || !is_number(t.text))
            refuse(t.line, "expected a level number, found '" + t.text + "'");
        int level = std::stoi(t.text.size() > 3 ? std::string("999") : t.text);
        if (level == 88) {
            if (cur < 0)
                refuse(t.line, "level 88 without an item");
            // The item a condition belongs to is the last entry read.
            if (p.conditions.count(cur) == 0)
                p.conditions[cur] = t.line;
            // Skip to the end of the entry.
            ++i;
            while (i < toks.size() && !(toks[i].text == "." && !toks[i].literal)) {
                if (toks[i].annotation)
                    refuse(toks[i].line, "annotation on a level 88 entry");
                ++i;
            }
            continue;
        }
        if (level == 66)
            refuse(t.line, "level 66 (RENAMES) cannot be described");
        if (level == 77)
            refuse(t.line, "level 77 is not a record description");
        if (level < 1 || level > 49)
            refuse(t.line, "level number " + t.text + " is not 01 to 49");
        Entry e;
        e.line = t.line;
        e.level = level;
        ++i;
        const Token *n = at(i);
        if (n != nullptr && !n->literal && !n->annotation && n->text != ".") {
            std::string u = upper(n->text);
            if (u == "FILLER") {
                ++i;
            } else if (u != "PIC" && u != "PICTURE" && u != "USAGE" && u != "OCCURS" && u != "VALUE" &&
                       u != "REDEFINES" && !is_usage_word(u) && u != "SIGN") {
                e.name = n->text;
                ++i;
            }
        }
        p.entries.push_back(e);
        cur = static_cast<int>(p.entries.size()) - 1;
        open = true;
        Entry &x = p.entries.back();
        // Annotation lines of their own before an entry read as one text:
        // an annotation may continue on the next annotation line.
        if (!pending.empty()) {
            Token joined = *pending.front();
            for (size_t k = 1; k < pending.size(); ++k)
                joined.text += " " + pending[k]->text;
            annotate(x, joined);
            pending.clear();
        }
        // Clauses up to the period.
        while (open) {
            const Token *c = at(i);
            if (c == nullptr)
                refuse(toks.back().line, "entry not ended by a period");
            if (c->annotation) {
                annotate(x, *c);
                ++i;
                continue;
            }
            if (c->text == "." && !c->literal) {
                open = false;
                ++i;
                break;
            }
            std::string u = upper(c->text);
            int line = c->line;
            ++i;
            auto next_word = [&]() -> std::string {
                const Token *w = at(i);
                if (w == nullptr || w->annotation || (w->text == "." && !w->literal))
                    return std::string();
                return upper(w->text);
            };
            if (c->literal) {
                refuse(line, "unexpected literal");
            } else if (u == "PIC" || u == "PICTURE") {
                if (next_word() == "IS")
                    ++i;
                const Token *w = at(i);
                if (w == nullptr || w->annotation || w->literal || w->text == ".")
                    refuse(line, "PICTURE without a character string");
                if (!x.picture.empty())
                    refuse(line, "second PICTURE clause");
                x.picture = w->text;
                ++i;
            } else if (u == "USAGE") {
                if (next_word() == "IS")
                    ++i;
                std::string w = next_word();
                if (!is_usage_word(w))
                    refuse(line, "USAGE without a known usage");
                x.usage = usage_of(w, line);
                x.has_usage = true;
                ++i;
            } else if (is_usage_word(u)) {
                x.usage = usage_of(u, line);
                x.has_usage = true;
            } else if (u == "SIGN" || u == "LEADING" || u == "TRAILING") {
                if (u == "SIGN") {
                    if (next_word() == "IS")
                        ++i;
                    u = next_word();
                    ++i;
                }
                if (u == "LEADING")
                    x.sign_pos = S_LEADING;
                else if (u == "TRAILING")
                    x.sign_pos = S_TRAILING;
                else
                    refuse(line, "SIGN needs LEADING or TRAILING");
                if (next_word() == "SEPARATE") {
                    ++i;
                    x.sign_separate = true;
                    if (next_word() == "CHARACTER")
                        ++i;
                }
            } else if (u == "OCCURS") {
                std::string w = next_word();
                if (!is_number(w))
                    refuse(line, "OCCURS needs a number of occurrences");
                ++i;
                if (next_word() == "TO")
                    refuse(line, "OCCURS ... DEPENDING ON cannot be described");
                x.occurs = w.size() > 10 ? INT64_MAX : std::stoll(w);
                if (x.occurs == 0)
                    refuse(line, "OCCURS must be 1 to 2147483647");
                if (next_word() == "TIMES")
                    ++i;
                for (;;) {
                    std::string k = next_word();
                    if (k == "DEPENDING")
                        refuse(line, "OCCURS ... DEPENDING ON cannot be described");
                    if (k == "ASCENDING" || k == "DESCENDING" || k == "INDEXED") {
                        ++i;
                        while (!next_word().empty() && next_word() != "." ) {
                            std::string q = next_word();
                            if (q == "PIC" || q == "PICTURE" || q == "USAGE" || q == "VALUE" || q == "SIGN" ||
                                q == "OCCURS" || q == "ASCENDING" || q == "DESCENDING" || q == "INDEXED" ||
                                q == "DEPENDING" || is_usage_word(q) || q == "JUSTIFIED" || q == "JUST" ||
                                q == "BLANK")
                                break;
                            ++i;
                        }
                        continue;
                    }
                    break;
                }
            } else if (u == "VALUE" || u == "VALUES") {
                std::string w = next_word();
                if (w == "IS" || w == "ARE")
                    ++i;
                if (next_word() == "ALL")
                    ++i;
                const Token *v = at(i);
                if (v == nullptr || v->annotation || (v->text == "." && !v->literal))
                    refuse(line, "VALUE without a value");
                ++i;
            } else if (u == "REDEFINES") {
                refuse(line, "REDEFINES cannot be described");
            } else if (u == "SYNC" || u == "SYNCHRONIZED") {
                refuse(line, "SYNCHRONIZED changes the layout and cannot be described");
            } else if (u == "JUSTIFIED" || u == "JUST") {
                if (next_word() == "RIGHT")
                    ++i;
            } else if (u == "BLANK") {
                if (next_word() == "WHEN")
                    ++i;
                std::string w = next_word();
                if (w == "ZERO" || w == "ZEROS" || w == "ZEROES")
                    ++i;
            } else if (u == "EXTERNAL" || u == "GLOBAL" || u == "IS") {
                // no effect on the layout
            } else if (u == "RENAMES") {
                refuse(line, "RENAMES cannot be described");
            } else {
                refuse(line, "unknown clause '" + c->text + "'");
            }
        }
    }
    if (!pending.empty())
        refuse(pending.front()->line, "annotation without an item after it");
    if (open)
        refuse(toks.back().line, "entry not ended by a period");
    return p;
}

// ------------------------------------------------------------------
// Pictures and layout
// ------------------------------------------------------------------

// Picture with repetition counts expanded, in upper case.
std::string expand_picture(const std::string &pic, int line) {
    std::string out;
    std::string p = upper(pic);
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '(') {
            size_t j = p.find(')', i);
            if (out.empty() || j == std::string::npos || j == i + 1)
                refuse(line, "bad repetition in PICTURE " + pic);
            std::string n = p.substr(i + 1, j - i - 1);
            if (!is_number(n) || n.size() > 9)
                refuse(line, "bad repetition in PICTURE " + pic);
            long k = std::stol(n);
            if (k < 1 || out.size() + static_cast<size_t>(k) > 1000000)
                refuse(line, "bad repetition in PICTURE " + pic);
            out.append(static_cast<size_t>(k - 1), out.back());
            i = j;
        } else {
            out += c;
        }
    }
    return out;
}

bool valid_xml_name(const std::string &s) {
    if (s.empty())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool start = std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
        bool rest = start || std::isdigit(c) || c == '-' || c == '.';
        if (i == 0 ? !start : !rest)
            return false;
    }
    return true;
}

// Works out category, digits, scale, sign, usage code and size of an
// elementary item from its picture and clauses.
void describe_elementary(Entry &e) {
    std::string p = expand_picture(e.picture, e.line);
    size_t nines = 0, after_point = 0, chars = 0;
    bool point = false, s = false, v = false;
    int x = 0, a = 0, nn = 0, edit_num = 0, edit_alnum = 0, nine = 0;
    std::map<char, int> floats;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        switch (c) {
        case '9':
            ++nine;
            ++nines;
            ++chars;
            if (point || v)
                ++after_point;
            break;
        case 'X':
            ++x;
            ++chars;
            break;
        case 'A':
            ++a;
            ++chars;
            break;
        case 'N':
            ++nn;
            ++chars;
            break;
        case 'S':
            if (i != 0 || s)
                refuse(e.line, "S must start PICTURE " + e.picture);
            s = true;
            break;
        case 'V':
            if (v || point)
                refuse(e.line, "second decimal point in PICTURE " + e.picture);
            v = true;
            break;
        case 'P':
            refuse(e.line, "scaling position P in PICTURE " + e.picture + " cannot be described");
        case 'Z':
        case '*':
            ++edit_num;
            ++nines;
            ++chars;
            if (point || v)
                ++after_point;
            break;
        case '.':
            if (v || point)
                refuse(e.line, "second decimal point in PICTURE " + e.picture);
            point = true;
            ++edit_num;
            ++chars;
            break;
        case ',':
            ++edit_num;
            ++chars;
            break;
        case '+':
        case '-':
        case '$':
            ++edit_num;
            ++chars;
            if (++floats[c] > 1) {
                ++nines;
                if (point || v)
                    ++after_point;
            }
            break;
        case 'C':
        case 'D':
            if (i + 1 < p.size() && ((c == 'C' && p[i + 1] == 'R') || (c == 'D' && p[i + 1] == 'B'))) {
                ++edit_num;
                chars += 2;
                ++i;
                break;
            }
            refuse(e.line, "bad character in PICTURE " + e.picture);
        case 'B':
        case '0':
        case '/':
            ++edit_alnum;
            ++chars;
            break;
        default:
            refuse(e.line, "bad character in PICTURE " + e.picture);
        }
    }
    bool numeric_only = x == 0 && a == 0 && nn == 0 && edit_num == 0 && edit_alnum == 0 && nine > 0;
    if (nn > 0) {
        if (x + a + nine + edit_num > 0 || s || v)
            refuse(e.line, "PICTURE " + e.picture + " mixes N with other symbols");
        if (e.has_usage && e.usage != U_NATIONAL)
            refuse(e.line, "a PIC N item must have USAGE NATIONAL");
        e.category = edit_alnum > 0 ? 7 : 6;
        e.dm_usage = 12;
        e.size = static_cast<int64_t>(chars) * 2;
        if (e.category == 7)
            e.edited_picture = p;
        return;
    }
    if (e.usage == U_NATIONAL)
        refuse(e.line, "USAGE NATIONAL is described for PIC N items only");
    if (numeric_only) {
        if (nines > 38)
            refuse(e.line, "more than 38 digits in PICTURE " + e.picture);
        e.category = 1;
        e.digits = static_cast<uint8_t>(nines);
        e.scale = static_cast<uint8_t>(after_point);
        if (s)
            e.flags |= 0x2u;
        if (e.sign_pos != S_NONE && !s)
            refuse(e.line, "SIGN clause on an unsigned item");
        switch (e.usage) {
        case U_DISPLAY:
            e.dm_usage = 1;
            e.size = static_cast<int64_t>(nines) + (e.sign_separate ? 1 : 0);
            if (s)
                e.sign = e.sign_pos == S_LEADING ? (e.sign_separate ? 4 : 2) : (e.sign_separate ? 3 : 1);
            break;
        case U_BINARY:
        case U_COMP5:
            if (e.sign_pos != S_NONE)
                refuse(e.line, "SIGN clause on a binary item");
            if (nines > 18)
                refuse(e.line, "a binary item holds at most 18 digits");
            e.dm_usage = e.usage == U_BINARY ? 4 : 7;
            e.size = nines <= 2 ? 1 : nines <= 4 ? 2 : nines <= 9 ? 4 : 8;
            break;
        case U_PACKED:
            if (e.sign_pos != S_NONE)
                refuse(e.line, "SIGN clause on a packed-decimal item");
            e.dm_usage = 6;
            e.size = static_cast<int64_t>(nines) / 2 + 1;
            break;
        case U_NATIONAL:
            break;
        }
        return;
    }
    if (e.usage != U_DISPLAY)
        refuse(e.line, "PICTURE " + e.picture + " needs USAGE DISPLAY");
    if (s || e.sign_pos != S_NONE)
        refuse(e.line, "sign on a non-numeric PICTURE " + e.picture);
    e.dm_usage = 1;
    e.size = static_cast<int64_t>(chars);
    if (edit_num > 0) {
        if (x + a > 0)
            refuse(e.line, "PICTURE " + e.picture + " mixes editing with X or A");
        if (nines > 38)
            refuse(e.line, "more than 38 digits in PICTURE " + e.picture);
        e.category = 4;
        e.digits = static_cast<uint8_t>(nines);
        e.scale = static_cast<uint8_t>(after_point);
        e.edited_picture = p;
    } else if (edit_alnum > 0 || (x + a > 0 && nine > 0 && v)) {
        if (v)
            refuse(e.line, "V in a non-numeric PICTURE " + e.picture);
        e.category = 5;
        e.edited_picture = p;
    } else if (v) {
        refuse(e.line, "V in a non-numeric PICTURE " + e.picture);
    } else {
        e.category = (a > 0 && x == 0 && nine == 0) ? 3 : 2;
    }
}

struct Record {
    int top; // entry index
    std::vector<int> items; // mapped entries in declaration order
    int64_t data_size = 0;
};

const int64_t kMax = 0x7fffffff;

// Recursion over the item tree (at most 49 levels).
void layout(std::vector<Entry> &v, int k, int64_t at, Usage usage, SignPos sp, bool sep, bool has_usage, int depth) {
    Entry &e = v[static_cast<size_t>(k)];
    if (!e.has_usage && has_usage) {
        e.usage = usage;
        e.has_usage = true;
    }
    if (e.sign_pos == S_NONE && sp != S_NONE) {
        e.sign_pos = sp;
        e.sign_separate = sep;
    }
    e.offset = at;
    e.depth = depth;
    if (e.occurs != 0 && (e.occurs < 1 || e.occurs > kMax))
        refuse(e.line, "OCCURS must be 1 to 2147483647");
    if (e.children.empty()) {
        if (e.picture.empty())
            refuse(e.line, "elementary item without PICTURE");
        describe_elementary(e);
    } else {
        if (!e.picture.empty())
            refuse(e.line, "group item with PICTURE");
        int64_t sum = 0;
        for (int c : e.children) {
            layout(v, c, at + sum, e.usage, e.sign_pos, e.sign_separate, e.has_usage, depth + 1);
            const Entry &ch = v[static_cast<size_t>(c)];
            sum += ch.size * (ch.occurs != 0 ? ch.occurs : 1);
            if (sum > kMax)
                refuse(ch.line, "record longer than 2147483647 bytes");
        }
        e.size = sum;
        e.category = 2;
        e.dm_usage = 1;
    }
    if (e.size * (e.occurs != 0 ? e.occurs : 1) + at > kMax)
        refuse(e.line, "record longer than 2147483647 bytes");
}

// Decides which items get a descriptor, their names and flags, and checks
// what the descriptor format cannot hold. Recursion over the item tree.
void map_items(std::vector<Entry> &v, const Parsed &p, int k, bool top, std::vector<int> &out) {
    Entry &e = v[static_cast<size_t>(k)];
    for (int c : e.children)
        if (v[static_cast<size_t>(c)].name_holder && !v[static_cast<size_t>(c)].skip)
            e.any_name = true;
    bool special = e.text || e.pi || e.name_holder || e.ns_holder;
    bool marked = e.attribute || special || e.any_name || e.has_xml_name || e.has_ns || e.all_occurrences;
    if (e.skip || (e.name.empty() && !marked)) {
        if (e.skip && marked)
            refuse(e.line, "skip together with other annotations");
        return; // not mapped: keeps its bytes, gets no descriptor
    }
    e.mapped = true;
    auto cond = p.conditions.find(k);
    if (cond != p.conditions.end())
        refuse(cond->second, "level 88 on a mapped item cannot be described (mark the item skip)");
    int kinds = e.text + e.pi + e.name_holder + e.ns_holder + e.attribute;
    if (kinds > 1)
        refuse(e.line, "an item is only one of attribute, text, pi, name-holder, ns-holder");
    if (top && (kinds > 0 || e.any_name))
        refuse(e.line, "the record's top item must be an element");
    if ((special || e.attribute) && !e.children.empty())
        refuse(e.line, "attribute, text, pi and holder items must be elementary");
    if (special && (e.has_xml_name || e.has_ns || e.any_name))
        refuse(e.line, "text, pi and holder items take no name or namespace");
    if (e.name_holder || e.ns_holder) {
        if (e.parent < 0)
            refuse(e.line, "holder without a parent");
        Entry &par = v[static_cast<size_t>(e.parent)];
        if (e.name_holder) {
            if (par.has_xml_name)
                refuse(e.line, "name-holder under an item with a name annotation");
            if (par.name_len != 0)
                refuse(e.line, "second name-holder of one item");
            par.any_name = true;
            par.name_len = e.size;
        } else {
            if (par.has_ns)
                refuse(e.line, "ns-holder under an item with an ns annotation");
            if (par.ns_len != 0)
                refuse(e.line, "second ns-holder of one item");
            par.ns_len = e.size;
        }
    }
    if (e.any_name && e.has_xml_name)
        refuse(e.line, "any-name together with a name");
    std::string nm = e.has_xml_name ? e.xml_name : e.name;
    if (!special && !e.any_name) {
        if (nm.empty())
            refuse(e.line, "FILLER needs a name annotation to be mapped");
        if (!valid_xml_name(nm))
            refuse(e.line, "'" + nm + "' is not an XML name (give one with name \"...\")");
        e.xml_name = nm;
        e.name_len = static_cast<int64_t>(nm.size());
    } else {
        e.xml_name.clear();
    }
    if (e.has_ns && e.ns.empty())
        refuse(e.line, "empty namespace; leave ns out instead");
    if (e.attribute)
        e.flags |= 0x1u;
    if (e.name_holder)
        e.flags |= 0x20u;
    if (e.ns_holder)
        e.flags |= 0x40u;
    if (e.pi)
        e.flags |= 0x80u;
    if (e.all_occurrences)
        e.flags |= 0x10000u;
    out.push_back(k);
    for (int c : e.children)
        map_items(v, p, c, false, out);
    // After the children: holders have set lengths.
    if (e.any_name)
        e.flags |= 0x8u;
    if (!e.has_ns) {
        e.flags |= 0x10u;
        if (!std::any_of(e.children.begin(), e.children.end(),
                         [&](int c) { return v[static_cast<size_t>(c)].ns_holder; }))
            e.ns_len = 0;
    } else {
        e.ns_len = static_cast<int64_t>(e.ns.size());
    }
}

// Builds the records: structure from level numbers, layout, mapping, spans.
std::vector<Record> build_records(Parsed &p) {
    std::vector<Entry> &v = p.entries;
    if (v.empty())
        refuse(1, "no record description");
    std::vector<int> stack;
    std::vector<int> tops;
    for (size_t k = 0; k < v.size(); ++k) {
        Entry &e = v[k];
        if (e.level == 1) {
            stack.clear();
            tops.push_back(static_cast<int>(k));
            stack.push_back(static_cast<int>(k));
            if (e.occurs != 0)
                refuse(e.line, "OCCURS on level 01");
            continue;
        }
        if (stack.empty())
            refuse(e.line, "a record description starts at level 01");
        int popped = -1;
        while (!stack.empty() && v[static_cast<size_t>(stack.back())].level >= e.level) {
            popped = v[static_cast<size_t>(stack.back())].level;
            stack.pop_back();
        }
        if (stack.empty())
            refuse(e.line, "level " + std::to_string(e.level) + " outside the record");
        if (popped >= 0 && popped != e.level)
            refuse(e.line, "level " + std::to_string(e.level) + " does not match an enclosing level");
        e.parent = stack.back();
        v[static_cast<size_t>(e.parent)].children.push_back(static_cast<int>(k));
        stack.push_back(static_cast<int>(k));
    }
    std::vector<Record> recs;
    for (int t : tops) {
        layout(v, t, 0, U_DISPLAY, S_NONE, false, false, 1);
        Entry &top = v[static_cast<size_t>(t)];
        if (top.skip)
            continue;
        if (top.name.empty())
            refuse(top.line, "a record's top item needs a data name");
        Record r;
        r.top = t;
        map_items(v, p, t, true, r.items);
        r.data_size = std::max<int64_t>(top.size, 1);
        // Spans bottom-up: children follow their parent in declaration order.
        for (size_t j = r.items.size(); j-- > 0;) {
            Entry &e = v[static_cast<size_t>(r.items[j])];
            int64_t span = 0;
            for (int c : e.children) {
                const Entry &ch = v[static_cast<size_t>(c)];
                if (!ch.mapped)
                    continue;
                span += 1 + (ch.occurs != 0 ? ch.span * ch.occurs : ch.span);
                if (span > 0x1fffffff)
                    refuse(ch.line, "the record needs more occurrence counters than the format holds");
            }
            e.span = span;
        }
        // Slots top-down: a first child follows its parent, a sibling the
        // previous sibling's share.
        for (int k : r.items) {
            Entry &e = v[static_cast<size_t>(k)];
            int64_t at = e.slot + 1;
            for (int c : e.children) {
                Entry &ch = v[static_cast<size_t>(c)];
                if (!ch.mapped)
                    continue;
                ch.slot = at;
                at += 1 + (ch.occurs != 0 ? ch.span * ch.occurs : ch.span);
            }
        }
        recs.push_back(r);
    }
    if (recs.empty())
        refuse(v.front().line, "every record is marked skip");
    return recs;
}

// ------------------------------------------------------------------
// Descriptor bytes
// ------------------------------------------------------------------

struct Target {
    int ptr; // 8 or 4
    size_t fixed() const { return ptr == 8 ? 136 : 92; }
    size_t link() const { return ptr == 8 ? 64 : 48; }
};

size_t round16(int64_t n) { return n <= 0 ? 0 : static_cast<size_t>((n + 15) / 16 * 16); }

void put32(std::vector<unsigned char> &b, size_t at, int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(u >> (8 * i));
}

// One descriptor: its bytes and where each part is.
struct Piece {
    size_t zeros;          // leading link words (all zero)
    size_t fields;         // bytes of compiled fields after them
    std::vector<std::string> texts; // each padded to its 16-byte area
};

std::vector<Piece> descriptors(const std::vector<Entry> &v, const Record &r, const Target &t,
                               std::vector<unsigned char> &bytes) {
    std::vector<Piece> out;
    bytes.clear();
    for (int k : r.items) {
        const Entry &e = v[static_cast<size_t>(k)];
        Piece pc;
        pc.zeros = 10 * static_cast<size_t>(t.ptr);
        pc.fields = t.fixed() - pc.zeros;
        size_t at = bytes.size();
        bytes.resize(at + t.fixed(), 0);
        size_t b = at + pc.zeros;
        put32(bytes, b + 0, e.level);
        put32(bytes, b + 4, e.offset);
        put32(bytes, b + 8, e.size);
        put32(bytes, b + 12, e.occurs);
        put32(bytes, b + 24, e.flags);
        put32(bytes, b + 32, e.ns_len);
        put32(bytes, b + 36, e.name_len);
        put32(bytes, b + 40, static_cast<int64_t>(e.edited_picture.size()));
        bytes[b + 44] = static_cast<unsigned char>(e.depth);
        bytes[b + 45] = e.digits;
        bytes[b + 46] = e.scale;
        bytes[b + 47] = e.sign;
        bytes[b + 48] = e.category;
        bytes[b + 49] = e.dm_usage;
        auto text = [&](const std::string &s) {
            std::string padded = s;
            padded.resize(round16(static_cast<int64_t>(s.size())), ' ');
            bytes.insert(bytes.end(), padded.begin(), padded.end());
            pc.texts.push_back(padded);
        };
        if ((e.flags & 0x8u) == 0 && e.name_len != 0)
            text(e.xml_name);
        if ((e.flags & 0x10u) == 0 && e.ns_len != 0)
            text(e.ns);
        if (!e.edited_picture.empty())
            text(e.edited_picture);
        out.push_back(pc);
    }
    return out;
}

} // namespace xd_copybook

#endif
