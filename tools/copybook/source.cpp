// Source text of a copybook to tokens: fixed or free format, *>XML
// annotations, COPY members with REPLACING, EXEC blocks passed over.
#include <cctype>
#include <fstream>

#include "describe.h"

namespace xd_copybook {

// Does not return. Callers depend on this: some follow it with no return statement or let a switch
// case end with it.
void refuse(Where at, const std::string &reason) { throw Refusal{at, reason}; }

// Changes bytes in place, so the result has the same length and a position found in it also fits
// the original text. replace_all depends on that.
std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// word must be given in upper case, since only the token's text is converted. Literals and
// annotations do not match, so a quoted "COPY" does not start a statement.
bool Token::is(const char *word) const { return !literal && !annotation && upper(text) == word; }

namespace {

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits one line of source text (already cut to its program-text area) into
// tokens; an inline comment that is an annotation becomes one token.
void tokenize(const std::string &text, Where at, bool own_line_comment, std::vector<Token> &out) {
    size_t i = 0, n = text.size();
    // Set once a word or literal has been read from this line. It tells an annotation that stands
    // alone from one that follows program text.
    bool any = false;
    auto word_token = [&](const std::string &w) {
        Token t;
        t.text = w;
        t.at = at;
        return t;
    };
    while (i < n) {
        char c = text[i];
        if (space(c)) {
            ++i;
            continue;
        }
        // A comma or semicolon is a separator only before a blank or the end of the line; inside a
        // word it stays part of the text.
        if ((c == ',' || c == ';') && (i + 1 == n || space(text[i + 1]))) {
            ++i;
            continue;
        }
        // The rest of the line is a comment in any case. It is kept only if XML follows directly
        // and ends there or at a blank, so *>XMLFOO is dropped like any other comment.
        if (c == '*' && i + 1 < n && text[i + 1] == '>') {
            std::string rest = text.substr(i + 2);
            if (upper(rest.substr(0, 3)) == "XML" && (rest.size() == 3 || space(rest[3]))) {
                Token t = word_token(rest.substr(3));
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
                    refuse(at, "literal not closed on its line (continuation lines are not supported)");
                // A doubled quote stands for one: 'IT''S' gives IT'S. The other kind of quote is
                // ordinary text inside the literal.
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
            Token t = word_token(lit);
            t.literal = true;
            t.quote = c;
            // A hexadecimal or national prefix was split off as a word: join.
            if (!out.empty() && !out.back().literal && !out.back().annotation && out.back().at.line == at.line &&
                i > 0 && !space(text[i - 1])) {
                // Only a word written directly against the quote gets this far. For X"41" the word
                // X is taken back and becomes the prefix of the literal 41; in X "41" the two stay
                // separate tokens.
                std::string p = upper(out.back().text);
                if (p == "X" || p == "N" || p == "NX" || p == "Z") {
                    t.prefix = out.back().text;
                    out.pop_back();
                }
            }
            out.push_back(t);
            any = true;
            i = j + 1;
            if (i < n && text[i] == '.' && (i + 1 == n || space(text[i + 1]))) {
                out.push_back(word_token("."));
                ++i;
            }
            continue;
        }
        size_t j = i;
        // Parentheses and inner periods do not end a word, so 9(5)V99 arrives as one token. A *>
        // written against a word does end it, and the next round reads the comment.
        while (j < n && !space(text[j]) && text[j] != '\'' && text[j] != '"' &&
               !(text[j] == '*' && j + 1 < n && text[j + 1] == '>'))
            ++j;
        std::string w = text.substr(i, j - i);
        bool period = false;
        while (!w.empty() && (w.back() == ',' || w.back() == ';') && (j == n || space(text[j])))
            w.pop_back();
        // Only the last period is split off: "9.99." gives the word 9.99 and a period token. A
        // period standing alone leaves the word empty and adds just the period.
        if (!w.empty() && w.back() == '.' && (j == n || space(text[j]) || text[j] == '*')) {
            w.pop_back();
            period = true;
        }
        if (!w.empty())
            out.push_back(word_token(w));
        if (period)
            out.push_back(word_token("."));
        any = true;
        i = j;
    }
}

// A fixed-format line as the compiler sees it: tabs expanded to the next
// multiple of 8 columns, then cut after column 72 (columns 73 on, the
// identification area, are not program text; annotations included).
std::string cut_fixed(const std::string &raw) {
    // A tab adds at least one blank: at the start of a line it gives 8, after three characters it
    // gives 5.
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

// Tokens are stamped with the file index and a line number counted from 1. free_format is a copy,
// so a >>SOURCE directive holds for the rest of this file and does not change the format of the
// file that copies it.
void read_lines(const std::vector<std::string> &lines, int file, bool free_format, std::vector<Token> &out) {
    for (size_t k = 0; k < lines.size(); ++k) {
        Where at{file, static_cast<int>(k) + 1};
        std::string s = lines[k];
        // A line from a file with CR LF ends keeps its CR after getline. Without this it would
        // count as a character of the line.
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        if (!free_format)
            s = cut_fixed(s);
        std::string probe = upper(s);
        size_t d = probe.find(">>SOURCE");
        if (d != std::string::npos) {
            // The directive is looked for after a fixed-format line has been cut, so text beyond
            // column 72 cannot switch the format. The directive line itself produces no tokens.
            if (probe.find("FREE", d) != std::string::npos)
                free_format = true;
            else if (probe.find("FIXED", d) != std::string::npos)
                free_format = false;
            continue;
        }
        if (free_format) {
            size_t f = s.find_first_not_of(" \t");
            bool comment_line = f != std::string::npos && s.compare(f, 2, "*>") == 0;
            tokenize(s, at, comment_line, out);
            continue;
        }
        // Such a line has nothing beyond the sequence area, so there is no indicator to read.
        if (s.size() <= 6)
            continue;
        char ind = s[6];
        if (ind == '*' || ind == '/') {
            // A comment line; "*>XML ..." (or "*XML ...") in columns 7 on is an annotation.
            std::string rest = s.substr(7);
            if (!rest.empty() && rest[0] == '>')
                rest = rest.substr(1);
            if (upper(rest.substr(0, 3)) == "XML" && (rest.size() == 3 || space(rest[3]))) {
                Token t;
                t.text = rest.substr(3);
                t.at = at;
                t.annotation = true;
                t.own_line = true;
                out.push_back(t);
            }
            continue;
        }
        // Debugging lines are treated as comments.
        if (ind == 'D' || ind == 'd')
            continue;
        if (ind == '-')
            refuse(at, "continuation lines are not supported");
        if (ind != ' ')
            refuse(at, std::string("unknown indicator '") + ind + "' in column 7");
        // Program text starts in column 8, so sequence numbers and indicators do not become
        // tokens. An annotation that comes first in this area still counts as standing on its own
        // line.
        tokenize(s.substr(7), at, false, out);
    }
}

bool read_file_lines(const std::string &path, std::vector<std::string> &lines) {
    // Binary mode leaves line ends untouched on every platform; read_lines strips the CR. False
    // means that the file could not be opened, whereas an empty file gives true and no lines.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return true;
}

// One operand of REPLACING: pseudo-text (==...==) or one word or literal.
struct Operand {
    // Empty for ====. As the text to insert this deletes what was matched; as the text to look for
    // it is passed over by apply.
    std::vector<Token> text;
    bool tag = false; // ==:TAG:==, replaced inside words too
};

struct Replacement {
    Operand from, to;
    // WHOLE compares complete tokens and may span several. The other two change the start or end
    // of a single word, and read_copy makes sure that they have one word to find and at most one
    // to insert.
    enum { WHOLE, LEADING, TRAILING } mode = WHOLE;
};

// Reads an operand at toks[i]; i moves past it.
Operand read_operand(const std::vector<Token> &toks, size_t &i, Where at) {
    Operand op;
    if (i >= toks.size() || toks[i].period())
        refuse(at, "COPY ... REPLACING needs an operand");
    const Token &t = toks[i];
    // A quoted literal that begins with == is still an ordinary operand, because only an unquoted
    // word can open pseudo-text.
    if (t.literal || t.text.compare(0, 2, "==") != 0) {
        op.text.push_back(t);
        ++i;
        return op;
    }
    // Pseudo-text: the words between the == marks.
    std::string first = t.text.substr(2);
    bool closed = false;
    // Adds one word and watches for the closing mark, which may be attached to it. For ==A B.==
    // the words arrive as "==A" and "B.=="; the result is A, B and a period, just as the tokenizer
    // would split the text to be matched.
    auto add = [&](const Token &w, std::string s) {
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, "==") == 0) {
            s.resize(s.size() - 2);
            closed = true;
            // A period written against the closing == is the separator
            // period, as in the text it matches.
            if (!w.literal && s.size() > 1 && s.back() == '.') {
                Token x = w;
                x.text = s.substr(0, s.size() - 1);
                op.text.push_back(x);
                s = ".";
            }
        }
        if (!s.empty() || w.literal) {
            Token x = w;
            x.text = s;
            op.text.push_back(x);
        }
    };
    add(t, first);
    ++i;
    while (!closed) {
        if (i >= toks.size())
            refuse(at, "pseudo-text not closed by ==");
        const Token &w = toks[i++];
        if (w.annotation)
            continue;
        // Literals are added as they are, so == at the end of a quoted text does not close the
        // operand.
        if (w.literal)
            op.text.push_back(w);
        else
            add(w, w.text);
    }
    // A tag is a single unquoted word with at least one character between its colons.
    if (op.text.size() == 1 && !op.text[0].literal && op.text[0].text.size() > 2 &&
        op.text[0].text.front() == ':' && op.text[0].text.back() == ':')
        op.tag = true;
    return op;
}

bool same(const Token &a, const Token &b) {
    // A literal does not match a word with the same text. Literals are compared with case, words
    // and prefixes without, and the kind of quote plays no part.
    if (a.literal != b.literal)
        return false;
    return a.literal ? a.text == b.text && upper(a.prefix) == upper(b.prefix) : upper(a.text) == upper(b.text);
}

std::string replace_all(const std::string &s, const std::string &from, const std::string &to) {
    std::string out;
    // Searches in upper case but copies from the original, so the case of the remaining text is
    // kept: :T:-Name with CUST for :T: becomes CUST-Name. from must not be empty, or the search
    // would not advance; the caller passes a tag, which has at least three characters.
    std::string us = upper(s), uf = upper(from);
    size_t at = 0;
    for (size_t k = us.find(uf); k != std::string::npos; k = us.find(uf, at)) {
        out += s.substr(at, k - at) + to;
        at = k + from.size();
    }
    return out + s.substr(at);
}

// Applies REPLACING to a member's tokens: at each place the first pair that
// matches replaces the text, which is not scanned again.
std::vector<Token> apply(const std::vector<Token> &in, const std::vector<Replacement> &reps) {
    std::vector<Token> out;
    for (size_t i = 0; i < in.size();) {
        // Annotations pass through unchanged, so a tag inside their text is not replaced.
        if (in[i].annotation) {
            out.push_back(in[i++]);
            continue;
        }
        bool done = false;
        for (const Replacement &r : reps) {
            const std::vector<Token> &f = r.from.text;
            // An empty pattern would match without consuming a token, and the loop would not move
            // on.
            if (f.empty())
                continue;
            if (r.from.tag || r.mode != Replacement::WHOLE) {
                // Inside one word.
                const Token &w = in[i];
                const std::string &part = f[0].text;
                std::string uw = upper(w.text), up = upper(part);
                // The length test comes first because the TRAILING case subtracts the two sizes,
                // which would wrap around for a shorter word.
                if (w.literal || uw.size() < up.size())
                    continue;
                std::string repl = r.to.text.empty() ? std::string() : r.to.text[0].text;
                std::string nt;
                if (r.from.tag) {
                    if (uw.find(up) == std::string::npos)
                        continue;
                    nt = replace_all(w.text, part, repl);
                } else if (r.mode == Replacement::LEADING) {
                    if (uw.compare(0, up.size(), up) != 0)
                        continue;
                    nt = repl + w.text.substr(part.size());
                } else {
                    if (uw.compare(uw.size() - up.size(), up.size(), up) != 0)
                        continue;
                    nt = w.text.substr(0, w.text.size() - part.size()) + repl;
                }
                // A word of which nothing is left is dropped instead of staying as an empty token.
                if (!nt.empty()) {
                    Token x = w;
                    x.text = nt;
                    out.push_back(x);
                }
                ++i;
                done = true;
                break;
            }
            size_t k = 0, j = i;
            while (k < f.size() && j < in.size()) {
                // An annotation between two words does not prevent a match.
                if (in[j].annotation) {
                    ++j;
                    continue;
                }
                if (!same(in[j], f[k]))
                    break;
                ++j;
                ++k;
            }
            // The tokens differed or the member ended within the pattern, so the next pair is
            // tried from the same place.
            if (k < f.size())
                continue;
            for (const Token &t : r.to.text) {
                Token x = t;
                // Inserted tokens take the position of the first token they replace. Messages then
                // point into the member, and a COPY formed this way is resolved from the member's
                // folder.
                x.at = in[i].at;
                out.push_back(x);
            }
            i = j;
            done = true;
            break;
        }
        if (!done)
            out.push_back(in[i++]);
    }
    return out;
}

// A COPY statement: member, library, REPLACING pairs.
struct CopyStatement {
    std::string name, library;
    std::vector<Replacement> replacing;
};

// Reads a COPY statement from the token after COPY (v[j]) to its period; j
// moves past the period.
CopyStatement read_copy(const std::vector<Token> &v, size_t &j, Where at) {
    CopyStatement c;
    if (j >= v.size() || v[j].period() || v[j].annotation)
        refuse(at, "COPY without a member name");
    c.name = v[j++].text;
    if (j < v.size() && (v[j].is("OF") || v[j].is("IN"))) {
        if (j + 1 >= v.size())
            refuse(at, "COPY ... OF without a library name");
        c.library = v[j + 1].text;
        j += 2;
    }
    // Accepted and passed over; it has no influence on the tokens.
    if (j < v.size() && v[j].is("SUPPRESS"))
        ++j;
    if (j < v.size() && v[j].is("REPLACING")) {
        ++j;
        while (j < v.size() && !v[j].period()) {
            if (v[j].annotation) {
                ++j;
                continue;
            }
            Replacement r;
            if (v[j].is("LEADING") || v[j].is("TRAILING")) {
                r.mode = v[j].is("LEADING") ? Replacement::LEADING : Replacement::TRAILING;
                ++j;
            }
            r.from = read_operand(v, j, at);
            if (j >= v.size() || !v[j].is("BY"))
                refuse(at, "COPY ... REPLACING: BY expected");
            ++j;
            r.to = read_operand(v, j, at);
            // apply looks only at the first token on each side in these modes, so longer operands
            // are refused here.
            if (r.mode != Replacement::WHOLE && (r.from.text.size() != 1 || r.to.text.size() > 1))
                refuse(at, "LEADING and TRAILING replace one word by at most one word");
            c.replacing.push_back(r);
        }
    }
    if (j >= v.size() || !v[j].period())
        refuse(at, "COPY statement not ended by a period");
    ++j;
    return c;
}

// Limits a chain of nested members; members copied one after another do not add up. It also ends a
// member that copies itself, directly or through others.
const int kMaxCopyDepth = 20;

struct Expander {
    const SourceOptions &opt;
    // Grows with every member read. The file number in a token's position is an index into this
    // list, so entries must not be moved or removed.
    std::vector<std::string> &files;

    // Looks in the folder of the file that holds the COPY first, then in the include folders in
    // their given order. In each folder the bare name is tried before the extensions, and the
    // first path that opens is returned.
    std::string find_member(const std::string &name, const std::string &from_file, Where at) {
        std::vector<std::string> dirs;
        size_t slash = from_file.rfind('/');
        dirs.push_back(slash == std::string::npos ? std::string(".") : from_file.substr(0, slash));
        dirs.insert(dirs.end(), opt.include_dirs.begin(), opt.include_dirs.end());
        static const char *ext[] = {"", ".cpy", ".CPY", ".cbl", ".CBL", ".cob", ".COB"};
        // An absolute name replaces the folder list by one empty entry, so that only the
        // extensions vary.
        if (!name.empty() && name[0] == '/')
            dirs.assign(1, "");
        for (const std::string &d : dirs)
            for (const char *e : ext) {
                std::string p = (d.empty() ? std::string() : d + "/") + name + e;
                std::ifstream f(p);
                if (f)
                    return p;
            }
        refuse(at, "COPY member " + name + " not found (give its folder with -I DIR)");
    }

    // Copies toks to out with every COPY statement replaced by its member's
    // tokens (members may COPY in turn, up to kMaxCopyDepth members deep) and
    // EXEC ... END-EXEC blocks left out. The members being read are a stack.
    std::vector<Token> expand(std::vector<Token> toks) {
        // A member being read and the REPLACING phrases in force for the
        // members it COPYs: its own COPY's first, then those of the COPY
        // statements around it (they apply to nested members too).
        struct Frame {
            std::vector<Token> toks;
            // Index of the next token to read, which lets a frame resume after a nested member is
            // finished.
            size_t pos;
            std::vector<std::vector<Replacement>> replacing;
        };
        std::vector<Token> out;
        std::vector<Frame> stack;
        stack.push_back(Frame{std::move(toks), 0, {}});
        while (!stack.empty()) {
            Frame &f = stack.back();
            const std::vector<Token> &v = f.toks;
            if (f.pos >= v.size()) {
                stack.pop_back();
                continue;
            }
            size_t i = f.pos;
            const Token &t = v[i];
            // Everything up to END-EXEC is dropped, with a period directly after it. A COPY inside
            // the block is not expanded.
            if (t.is("EXEC") || t.is("EXECUTE")) {
                size_t j = i + 1;
                while (j < v.size() && !v[j].is("END-EXEC"))
                    ++j;
                if (j == v.size())
                    refuse(t.at, "EXEC without END-EXEC");
                ++j;
                if (j < v.size() && v[j].period())
                    ++j;
                f.pos = j;
                continue;
            }
            if (!t.is("COPY")) {
                out.push_back(t);
                ++f.pos;
                continue;
            }
            Where at = t.at;
            // The stack also holds the main text, so a COPY in the main text sees size 1. The 20th
            // nested member can still be read, but a COPY inside it sees 21 and is refused.
            if (stack.size() > static_cast<size_t>(kMaxCopyDepth))
                refuse(at, "COPY members nested more than " + std::to_string(kMaxCopyDepth) +
                               " deep (does a member COPY itself?)");
            size_t j = i + 1;
            CopyStatement c = read_copy(v, j, at);
            // Stored before the member is pushed, so reading continues behind the COPY statement
            // once the member's frame is gone.
            f.pos = j;
            // A library name becomes a folder in front of the member name. The file index of the
            // COPY token tells in which folder the search begins.
            std::string path = find_member(c.library.empty() ? c.name : c.library + "/" + c.name,
                                           files[static_cast<size_t>(at.file)], at);
            std::vector<std::string> lines;
            if (!read_file_lines(path, lines))
                refuse(at, "cannot read COPY member " + path);
            // Has to come before read_lines, which stamps the tokens with the index of this new
            // entry. A member copied twice gets two entries.
            files.push_back(path);
            std::vector<Token> member;
            read_lines(lines, static_cast<int>(files.size()) - 1, opt.free_format, member);
            // If the main text copies A with pairs p, and A copies B with pairs q, then B is read
            // with q followed by p. A COPY without REPLACING passes on the pairs around it
            // unchanged.
            std::vector<std::vector<Replacement>> chain = f.replacing;
            if (!c.replacing.empty())
                chain.insert(chain.begin(), c.replacing);
            // One pass over the member with every pair in force, its own
            // COPY's first: text one pair has replaced is not scanned again
            // for the pairs of the COPY statements around it.
            std::vector<Replacement> pairs;
            for (const std::vector<Replacement> &r : chain)
                pairs.insert(pairs.end(), r.begin(), r.end());
            // Done before the member's own COPY statements are looked at, so a replacement can
            // also change the names of the members they copy.
            member = apply(member, pairs);
            // Adding to the stack may move the frames, which makes f and the references taken from
            // it invalid.
            stack.push_back(Frame{std::move(member), 0, std::move(chain)}); // f is not used after this
        }
        return out;
    }
};

} // namespace

std::vector<Token> read_text(const std::vector<std::string> &lines, const std::string &path,
                             const SourceOptions &opt, std::vector<std::string> &files) {
    // Index 0 is the main text, and earlier contents of the list are discarded. The lines come
    // from the caller; path serves for positions and for finding members next to it.
    files.assign(1, path);
    std::vector<Token> toks;
    read_lines(lines, 0, opt.free_format, toks);
    return Expander{opt, files}.expand(std::move(toks));
}

} // namespace xd_copybook
