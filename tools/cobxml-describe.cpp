// cobxml-describe: turns a COBOL record description (a copybook in fixed or
// free format, with *>XML annotations) into the item descriptors, record
// links and counter vectors the file handler needs.
//
//   cobxml-describe [--i386] [--free | --fixed] [--prefix NAME] [--record NAME]
//                   [--no-record] [-I DIR]... -o BASE COPYBOOK
//
// Writes BASE.cpy (the records as written, their counter vectors with a
// named counter per item, the record links and the descriptor blocks, for
// WORKING-STORAGE), BASE-setup.cpy (a paragraph that sets the link pointers
// with SET ... TO ADDRESS OF, and paragraphs that save and restore each
// record's counters) and BASE.h (the same for C callers, both pointer
// widths). The COBOL forms use the x86_64 layout, or the i386 layout with
// --i386. Exit status 0; 1 when the copybook cannot be described (one line
// "FILE:LINE: reason" on standard error); 2 on a usage or input/output
// error.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "copybook/describe.h"

using namespace xd_copybook;

namespace {

const char kProgram[] = "cobxml-describe";

// ------------------------------------------------------------------
// Output
// ------------------------------------------------------------------

std::string hex(const unsigned char *p, size_t n) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Fixed-format lines: an entry is wrapped between words at column 72.
class CobolOut {
    // Blanks before a word that starts a continuation line: the usual
    // indent, or less for a word too long to end by column 72 from there
    // (a data name of up to 63 characters, from column 8 at the least).
    static std::string continuation(size_t indent, size_t size) {
        if (indent + size > 72)
            indent = size < 72 - 7 ? 72 - size : 7;
        return std::string(indent, ' ');
    }

public:
    // A comment line, wrapped between words so that no line passes column 72.
    void comment(const std::string &s) {
        std::string line = "      *";
        std::istringstream in(s);
        for (std::string w; in >> w;) {
            if (line.size() > 7 && line.size() + 1 + w.size() > 72) {
                out_ << line << '\n';
                line = w.size() + 10 > 72 ? "      *" : "      *  ";
            }
            line += ' ';
            line += w;
        }
        out_ << line << '\n';
    }
    void entry(int indent, const std::vector<std::string> &words) {
        // Deep nesting indents at most 24 columns: a level number and a
        // 31-character name still fit in area B.
        indent = std::min(indent, 24);
        std::string line(7 + static_cast<size_t>(indent), ' ');
        bool first = true;
        for (size_t k = 0; k < words.size(); ++k) {
            // The last word is followed by the entry's period.
            const std::string w = k + 1 < words.size() ? words[k] : words[k] + ".";
            if (!first && line.size() + 1 + w.size() > 72) {
                out_ << line << '\n';
                line = continuation(11 + static_cast<size_t>(indent), w.size());
                first = true;
            }
            if (!first)
                line += ' ';
            line += w;
            first = false;
        }
        out_ << line << "\n";
    }
    // A statement in area B (from column 12), wrapped between words.
    void statement(const std::vector<std::string> &words) {
        std::string line(11, ' ');
        bool first = true;
        for (const std::string &w : words) {
            if (!first && line.size() + 1 + w.size() > 72) {
                out_ << line << '\n';
                line = continuation(15, w.size());
                first = true;
            }
            if (!first)
                line += ' ';
            line += w;
            first = false;
        }
        out_ << line << '\n';
    }
    void raw(const std::string &s) { out_ << s << '\n'; }
    // Source words of an entry as written, wrapped between words; a literal
    // that does not fit on a line continues on the next ('-' in column 7,
    // the text again from a quotation mark in column 12).
    void written(int indent, const std::vector<std::string> &words) {
        indent = std::min(indent, 24);
        std::string line(7 + static_cast<size_t>(indent), ' ');
        bool first = true;
        for (size_t k = 0; k < words.size(); ++k) {
            const std::string &w = words[k];
            bool period = w == ".";
            if (period) {
                line += '.';
                continue;
            }
            // A period that follows the word stays on its line.
            size_t dot = k + 1 < words.size() && words[k + 1] == "." ? 1 : 0;
            size_t need = line.size() + (first ? 0 : 1) + w.size() + dot;
            if (!first && need > 72) {
                out_ << line << '\n';
                // A literal that does not fit continues on the next lines
                // instead.
                line = w.find_first_of("'\"") == std::string::npos
                           ? continuation(11 + static_cast<size_t>(indent), w.size() + dot)
                           : std::string(11 + static_cast<size_t>(indent), ' ');
                first = true;
            }
            if (!first)
                line += ' ';
            first = false;
            size_t q = w.find_first_of("'\"");
            if (line.size() + w.size() <= 72 || q == std::string::npos) {
                line += w;
                continue;
            }
            // A long literal: fill to column 72, continue.
            char quote = w[q];
            std::string body = w.substr(q + 1, w.size() - q - 2); // doubled quotes kept
            line += w.substr(0, q + 1);
            size_t i = 0;
            for (;;) {
                while (line.size() < 72 && i < body.size()) {
                    // A doubled quote stays on one line.
                    if (body[i] == quote && line.size() + 2 > 72)
                        break;
                    line += body[i];
                    if (body[i] == quote)
                        line += body[++i];
                    ++i;
                }
                if (i >= body.size() && line.size() < 72)
                    break;
                line.resize(72, ' ');
                out_ << line << '\n';
                line = "      -    ";
                line += quote;
            }
            line += quote;
        }
        out_ << line << '\n';
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

std::string level2(int l) { return l < 10 ? "0" + std::to_string(l) : std::to_string(l); }

std::string cobol_literal(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'')
            q += '\'';
    }
    return q + "'";
}

bool printable(const std::string &s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// Fillers of an area: link words as LOW-VALUES, compiled fields in
// hexadecimal, texts as literals (hexadecimal when not printable ASCII).
void fillers(CobolOut &o, const unsigned char *bytes, const Piece &pc) {
    o.entry(6, {"10 FILLER", "PIC X(" + std::to_string(pc.zeros) + ")", "VALUE LOW-VALUES"});
    const unsigned char *f = bytes + pc.zeros;
    for (size_t i = 0; i < pc.fields; i += 8) {
        size_t n = std::min<size_t>(8, pc.fields - i);
        o.entry(6, {"10 FILLER", "PIC X(" + std::to_string(n) + ")", "VALUE X'" + hex(f + i, n) + "'"});
    }
    for (const std::string &t : pc.texts) {
        std::string trimmed = t.substr(0, t.find_last_not_of(' ') + 1);
        bool lit = printable(t);
        size_t chunk = lit ? 24 : 12;
        for (size_t i = 0; i < t.size(); i += chunk) {
            size_t n = std::min(chunk, t.size() - i);
            std::string part = t.substr(i, n);
            std::string sig = i < trimmed.size() ? trimmed.substr(i, std::min(n, trimmed.size() - i)) : "";
            std::string value;
            if (sig.empty())
                value = "VALUE SPACES";
            else if (lit)
                value = "VALUE " + cobol_literal(sig);
            else
                value = "VALUE X'" + hex(reinterpret_cast<const unsigned char *>(part.data()), n) + "'";
            o.entry(6, {"10 FILLER", "PIC X(" + std::to_string(n) + ")", value});
        }
    }
}

struct Names {
    std::string prefix; // COBOL prefix
    std::string c;      // C identifier prefix
    std::string n(const std::string &what, size_t r) const {
        return prefix + "-" + what + "-" + std::to_string(r + 1);
    }
};

std::string c_ident(const std::string &s) {
    std::string o;
    for (char c : s)
        o += (c == '-') ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

// A token as it is written in the source.
std::string source_text(const Token &t) {
    if (!t.literal)
        return t.text;
    std::string q = t.prefix + t.quote;
    for (char c : t.text) {
        q += c;
        if (c == t.quote)
            q += c;
    }
    return q + t.quote;
}

std::vector<std::string> source_words(const std::vector<Token> &toks) {
    std::vector<std::string> w;
    for (const Token &t : toks)
        w.push_back(t.period() ? "." : source_text(t));
    return w;
}

// The record as written: every entry with all its clauses, condition names
// and skipped items included. Recursion over the item tree (at most 49
// levels).
void emit_record(CobolOut &o, const std::vector<Entry> &v, int k, int indent) {
    const Entry &e = v[static_cast<size_t>(k)];
    o.written(indent, source_words(e.written));
    for (const std::vector<Token> &f : e.followers)
        o.written(indent + 3, source_words(f));
    for (int c : e.children)
        emit_record(o, v, c, indent + 3);
}

// Named counters over the counter vector of one record: for each mapped
// item a data name over its slot, a table's items in an OCCURS group.
// Recursion over the item tree (at most 49 levels).
struct CounterNames {
    CobolOut &o;
    const std::vector<Entry> &v;
    const Names &nm;
    std::vector<std::string> used;
    std::map<int, std::string> names; // entry index -> its counter's data name
    bool too_deep = false;

    std::string name_of(const Entry &e) {
        std::string n = nm.prefix + "-CTR-" + e.name;
        if (e.name.empty() || n.size() > 63 ||
            std::find(used.begin(), used.end(), upper(n)) != used.end())
            return "FILLER";
        used.push_back(upper(n));
        return n;
    }
    void item(int k, int level) {
        const Entry &e = v[static_cast<size_t>(k)];
        std::string n = name_of(e);
        if (n != "FILLER")
            names[k] = n;
        o.entry(3 * (level - 1), {level2(level), n, "PIC S9(9) COMP-5"});
        if (e.span == 0)
            return;
        int inner = level;
        if (e.occurs != 0) {
            if (level + 1 > 49) {
                too_deep = true;
                return;
            }
            o.entry(3 * (level - 1), {level2(level) + " FILLER", "OCCURS " + std::to_string(e.occurs)});
            inner = level + 1;
        }
        for (int c : e.children)
            if (v[static_cast<size_t>(c)].mapped)
                item(c, inner);
    }
};

struct Options {
    bool no_record = false; // the program COPYs its own record
};

std::string data_copybook(const std::vector<Entry> &v, const std::vector<Record> &recs, const Target &t,
                          const Names &nm, const std::string &source, const Options &opt) {
    CobolOut o;
    o.comment("Generated by cobxml-describe from " + source + "; do not edit.");
    o.comment(std::string("Descriptor layout: ") + (t.ptr == 8 ? "x86_64" : "i386") + ".");
    o.comment("PERFORM " + nm.prefix + "-SET-UP (COPY of the -setup copybook) before the first call, then SET "
              "the control block's records TO ADDRESS OF " + nm.prefix + "-LINKS and MOVE " + nm.prefix +
              "-RECORDS to its record count.");
    if (opt.no_record) {
        o.comment("The records are the program's own (COPY " + source + "), not repeated here:");
        for (const Record &r : recs)
            o.comment("  " + v[static_cast<size_t>(r.top)].name);
    } else {
        for (const Record &r : recs)
            emit_record(o, v, r.top, 0);
    }
    o.entry(0, {"01 " + nm.prefix + "-RECORDS", "PIC S9(9) COMP-5", "VALUE " + std::to_string(recs.size())});
    std::vector<std::map<int, std::string>> counter_names(recs.size());
    for (size_t r = 0; r < recs.size(); ++r) {
        const Entry &top = v[static_cast<size_t>(recs[r].top)];
        o.comment("Counters of " + top.name + ": -1 not set (the maximum applies), else the number of "
                  "occurrences. Every open sets them to -1; " + nm.prefix + "-SAVE-COUNTERS-" +
                  std::to_string(r + 1) + " and " + nm.prefix + "-RESTORE-COUNTERS-" + std::to_string(r + 1) +
                  " keep them over an open.");
        o.entry(0, {"01 " + nm.n("CTR", r)});
        o.entry(3, {"05 " + nm.n("SLOT", r), "PIC S9(9) COMP-5", "OCCURS " + std::to_string(top.span + 1)});
        CobolOut named;
        CounterNames cn{named, v, nm, {}, {}, false};
        cn.item(recs[r].top, 2);
        if (cn.too_deep) {
            o.comment("No named counters: the tables nest too deep for level numbers.");
        } else {
            o.entry(0, {"01 " + nm.n("COUNTERS", r), "REDEFINES " + nm.n("CTR", r)});
            o.raw(named.str().substr(0, named.str().size() - 1));
            counter_names[r] = cn.names;
        }
        o.entry(0, {"01 " + nm.n("SAVED", r), "PIC X(" + std::to_string(4 * (top.span + 1)) + ")"});
    }
    const Layout &l = t.layout();
    o.entry(0, {"01 " + nm.prefix + "-LINKS"});
    for (size_t r = 0; r < recs.size(); ++r) {
        o.entry(3, {"05 " + nm.n("LINK", r)});
        for (const char *f : {"TOP", "LAST", "CTRS", "DATA"})
            o.entry(6, {"10 " + nm.n(f, r), "USAGE POINTER", "VALUE NULL"});
        o.entry(6, {"10 FILLER", "PIC S9(9) COMP-5", "VALUE 0"});
        o.entry(6, {"10 " + nm.n("ITEMS", r), "PIC S9(9) COMP-5", "VALUE " + std::to_string(recs[r].items.size())});
        o.entry(6, {"10 FILLER", "PIC 9(9) COMP-5", "VALUE 0"});
        o.entry(6, {"10 FILLER", "PIC X(" + std::to_string(l.record - l.record_item_count - 8) + ")",
                    "VALUE LOW-VALUES"});
    }
    for (size_t r = 0; r < recs.size(); ++r) {
        std::vector<unsigned char> bytes;
        std::vector<Piece> pcs = descriptors(v, recs[r], t, bytes);
        o.entry(0, {"01 " + nm.n("DESC", r)});
        size_t at = 0;
        for (size_t j = 0; j < pcs.size(); ++j) {
            int k = recs[r].items[j];
            const Entry &e = v[static_cast<size_t>(k)];
            o.comment((e.name.empty() ? std::string("FILLER") : e.name) + ": offset " + std::to_string(e.offset) +
                      ", size " + std::to_string(e.size) +
                      (e.occurs != 0 ? ", occurs " + std::to_string(e.occurs) : std::string()));
            auto named = counter_names[r].find(k);
            o.comment("  counter " + (named != counter_names[r].end() ? named->second + ", " : std::string()) +
                      nm.n("SLOT", r) + "(" + std::to_string(e.slot + 1) + ")");
            o.entry(3, {"05 FILLER"});
            fillers(o, bytes.data() + at, pcs[j]);
            at += pcs[j].zeros + pcs[j].fields;
            for (const std::string &s : pcs[j].texts)
                at += s.size();
        }
    }
    return o.str();
}

std::string setup_copybook(const std::vector<Entry> &v, const std::vector<Record> &recs, const Names &nm,
                           const std::string &source) {
    CobolOut o;
    o.comment("Generated by cobxml-describe from " + source + "; do not edit.");
    o.raw("       " + nm.prefix + "-SET-UP.");
    for (size_t r = 0; r < recs.size(); ++r) {
        const Entry &top = v[static_cast<size_t>(recs[r].top)];
        o.statement({"SET", nm.n("TOP", r), "TO", "ADDRESS", "OF", nm.n("DESC", r)});
        o.statement({"SET", nm.n("CTRS", r), "TO", "ADDRESS", "OF", nm.n("CTR", r)});
        o.statement({"SET", nm.n("DATA", r), "TO", "ADDRESS", "OF", top.name});
    }
    o.statement({"."});
    // A record's counters kept over an open, which sets them all to -1.
    for (size_t r = 0; r < recs.size(); ++r) {
        o.raw("       " + nm.n("SAVE-COUNTERS", r) + ".");
        o.statement({"MOVE", nm.n("CTR", r), "TO", nm.n("SAVED", r)});
        o.statement({"."});
        o.raw("       " + nm.n("RESTORE-COUNTERS", r) + ".");
        o.statement({"MOVE", nm.n("SAVED", r), "TO", nm.n("CTR", r)});
        o.statement({"."});
    }
    return o.str();
}

void c_bytes(std::ostringstream &o, const std::vector<unsigned char> &b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (i % 12 == 0)
            o << (i == 0 ? "    " : "\n    ");
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02x,", b[i]);
        o << buf << (i % 12 == 11 || i + 1 == b.size() ? "" : " ");
    }
    o << "\n";
}

// One record layout per pointer width: the records, the entries they index.
struct Built {
    Parsed p;
    std::vector<Record> recs;
};

std::string c_macros(const Built &b, const std::string &ID) {
    std::ostringstream o;
    const std::vector<Entry> &v = b.p.entries;
    for (size_t r = 0; r < b.recs.size(); ++r) {
        const Entry &top = v[static_cast<size_t>(b.recs[r].top)];
        std::string R = ID + "_" + std::to_string(r + 1);
        o << "\n/* Record " << r + 1 << ": " << top.name << " */\n";
        o << "#define " << R << "_DATA_SIZE " << b.recs[r].data_size << "\n";
        o << "#define " << R << "_COUNTERS " << top.span + 1 << "\n";
        o << "#define " << R << "_ITEMS " << b.recs[r].items.size() << "\n";
        std::vector<std::string> seen; // a data name used twice gets its first item's macros
        for (int k : b.recs[r].items) {
            const Entry &e = v[static_cast<size_t>(k)];
            if (e.name.empty())
                continue;
            std::string I = upper(c_ident(e.name));
            if (std::find(seen.begin(), seen.end(), I) != seen.end())
                continue;
            seen.push_back(I);
            o << "#define " << R << "_" << I << "_OFFSET " << e.offset << "\n";
            o << "#define " << R << "_" << I << "_SIZE " << e.size << "\n";
            o << "#define " << R << "_" << I << "_SLOT " << e.slot << "\n";
        }
    }
    return o.str();
}

// The C header; b8 and b4 are the layouts for 8- and 4-byte pointers (they
// differ only where skipped POINTER items are).
std::string c_header(const Built &b8, const Built &b4, const Names &nm, const std::string &source) {
    std::ostringstream o;
    const std::vector<Record> &recs = b8.recs;
    std::string id = nm.c, ID = upper(nm.c);
    o << "/* Generated by cobxml-describe from " << source << "; do not edit.\n"
      << " * " << id << "_set_up(links, counters, data) fills the record links of\n"
      << " * the descriptor blocks below (one block per translation unit). */\n";
    o << "#ifndef " << ID << "_XML_H\n#define " << ID << "_XML_H\n\n#include <stdint.h>\n#include <string.h>\n\n"
      << "#include \"cobxml.h\"\n\n";
    o << "#define " << ID << "_RECORDS " << recs.size() << "\n";
    std::string m8 = c_macros(b8, ID), m4 = c_macros(b4, ID);
    if (m8 == m4)
        o << m8;
    for (int w : {8, 4}) {
        const Built &b = w == 8 ? b8 : b4;
        o << (w == 8 ? "\n#if UINTPTR_MAX > 0xffffffffu\n" : "#else\n");
        if (m8 != m4)
            o << (w == 8 ? m8 : m4) << "\n";
        for (size_t r = 0; r < b.recs.size(); ++r) {
            std::vector<unsigned char> bytes;
            descriptors(b.p.entries, b.recs[r], Target{w}, bytes);
            o << "static unsigned char " << id << "_desc_" << r + 1 << "[" << bytes.size()
              << "] __attribute__((aligned(16))) = {\n";
            c_bytes(o, bytes);
            o << "};\n";
        }
    }
    o << "#endif\n\n";
    // The descriptor blocks may be linked only once (linking adds each
    // item's share to its parent's span), but set-up may run for several
    // links arrays, or again for one: the blocks are linked through an
    // array of the header's own, and each caller's links get the linked
    // blocks with the link bit already set.
    size_t n = recs.size();
    o << "static inline void " << id << "_set_up(xd_record links[" << n << "], int32_t *const counters[" << n
      << "], unsigned char *const data[" << n << "]) {\n";
    o << "    /* The blocks are linked once, through this array; every links array\n"
      << "       set up here shares them. */\n";
    o << "    static xd_record linked[" << n << "] = {\n";
    for (size_t r = 0; r < n; ++r)
        o << "        {(xd_item *)(void *)" << id << "_desc_" << r + 1 << ", NULL, NULL, NULL, 0, "
          << recs[r].items.size() << ", 0, {0}},\n";
    o << "    };\n"
      << "    qZt_xe_xml_rec_link(linked, " << n << ");\n"
      << "    for (int i = 0; i < " << n << "; ++i) {\n"
      << "        memset(&links[i], 0, sizeof links[i]);\n"
      << "        links[i].top_item = linked[i].top_item;\n"
      << "        links[i].last_item = linked[i].last_item;\n"
      << "        links[i].counters = counters[i];\n"
      << "        links[i].data = data[i];\n"
      << "        links[i].item_count = linked[i].item_count;\n"
      << "    }\n"
      << "    links[0].link_flags = XD_RECORD_LINKED;\n"
      << "}\n\n#endif\n";
    return o.str();
}

bool write_file(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    f.close();
    if (!f) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.c_str());
        return false;
    }
    return true;
}

void usage(FILE *f) {
    std::fprintf(f,
                 "usage: %s [--i386] [--free | --fixed] [--prefix NAME] [--record NAME]\n"
                 "       [--no-record] [-I DIR]... -o BASE COPYBOOK\n"
                 "Writes BASE.cpy (records, counters, links, descriptors), BASE-setup.cpy\n"
                 "(the paragraphs PREFIX-SET-UP, PREFIX-SAVE-COUNTERS-n and\n"
                 "PREFIX-RESTORE-COUNTERS-n) and BASE.h (C header) from COPYBOOK.\n"
                 "  --i386         COBOL forms in the i386 layout (default x86_64)\n"
                 "  --free         the copybook is in free format (default fixed)\n"
                 "  --prefix NAME  prefix of generated names (default: first record's name)\n"
                 "  --record NAME  the copybook's entries go under an 01 NAME of the program\n"
                 "  --no-record    leave the records out of BASE.cpy (the program COPYs them)\n"
                 "  -I DIR         folder searched for COPY members (after the copybook's own)\n",
                 kProgram);
}

bool cobol_word(const std::string &w) {
    if (w.empty() || w.size() > 31 || w.front() == '-' || w.back() == '-')
        return false;
    bool letter = false;
    for (char c : w) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            letter = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-')
            return false;
    }
    return letter;
}

int run(int argc, char **argv) {
    Target t{8};
    SourceOptions src;
    Options opt;
    std::string prefix, base, input, record;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--i386")
            t.ptr = 4;
        else if (a == "--free")
            src.free_format = true;
        else if (a == "--fixed")
            src.free_format = false;
        else if (a == "--no-record")
            opt.no_record = true;
        else if ((a == "--prefix" || a == "-o" || a == "--record" || a == "-I") && i + 1 < argc) {
            std::string val = argv[++i];
            if (a == "-o")
                base = val;
            else if (a == "--prefix")
                prefix = val;
            else if (a == "--record")
                record = val;
            else
                src.include_dirs.push_back(val);
        } else if (a.size() > 2 && a.compare(0, 2, "-I") == 0) {
            src.include_dirs.push_back(a.substr(2));
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            usage(stderr);
            return 2;
        } else if (input.empty())
            input = a;
        else {
            usage(stderr);
            return 2;
        }
    }
    if (input.empty() || base.empty()) {
        usage(stderr);
        return 2;
    }
    if (!record.empty() && (!cobol_word(record) || is_reserved_word(upper(record)))) {
        std::fprintf(stderr, "%s: --record %s is not a data name\n", kProgram, record.c_str());
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", kProgram, input.c_str());
        return 2;
    }
    // An output file that is the input would be overwritten before the
    // next run reads it: refuse before anything is written.
    struct stat in_st;
    if (stat(input.c_str(), &in_st) == 0) {
        for (const char *suffix : {".cpy", "-setup.cpy", ".h"}) {
            std::string out = base + suffix;
            struct stat out_st;
            if (stat(out.c_str(), &out_st) == 0 && out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) {
                std::fprintf(stderr, "%s: output file %s is the input copybook; choose another -o BASE\n", kProgram,
                             out.c_str());
                return 2;
            }
        }
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::string source = input.substr(input.rfind('/') == std::string::npos ? 0 : input.rfind('/') + 1);
    std::vector<std::string> files;
    try {
        Parsed parsed = parse_entries(read_text(lines, input, src, files), record);
        Built b8{parsed, {}}, b4{parsed, {}};
        b8.recs = build_records(b8.p, 8);
        b4.recs = build_records(b4.p, 4);
        const Built &b = t.ptr == 8 ? b8 : b4;
        Names nm;
        nm.prefix = prefix.empty() ? upper(b.p.entries[static_cast<size_t>(b.recs[0].top)].name) : upper(prefix);
        if (!cobol_word(nm.prefix)) {
            std::fprintf(stderr, "%s: prefix %s is not a COBOL word of at most 31 characters (use --prefix)\n",
                         kProgram, nm.prefix.c_str());
            return 2;
        }
        nm.c = c_ident(nm.prefix);
        if (!write_file(base + ".cpy", data_copybook(b.p.entries, b.recs, t, nm, source, opt)) ||
            !write_file(base + "-setup.cpy", setup_copybook(b.p.entries, b.recs, nm, source)) ||
            !write_file(base + ".h", c_header(b8, b4, nm, source)))
            return 2;
    } catch (const Refusal &r) {
        const std::string &f = static_cast<size_t>(r.at.file) < files.size() ? files[static_cast<size_t>(r.at.file)]
                                                                             : input;
        std::fprintf(stderr, "%s:%d: %s\n", f.c_str(), r.at.line, r.reason.c_str());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
