// Data description entries from tokens: level numbers, names, the clauses
// that decide the layout and the descriptor, *>XML annotations. Every
// entry keeps its tokens as written so that the record can be generated
// again unchanged.
#include <cctype>

#include "describe.h"

namespace xd_copybook {

namespace {

// Turns a token stream into a flat list of entries in source order, leaving parents, offsets and
// sizes to be worked out later. parse_entries dispatches on the level number and hands ordinary
// entries to read_clauses, which consumes tokens through the closing period; both advance the same
// index. Unsupported but understood clauses are recorded through problem, so that a skipped item
// can still carry them, while malformed text ends in refuse at once. Annotations reach an entry
// through annotate, either directly or after waiting in a pending list for the entry that follows
// them.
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

// Expects upper case. Usage words count too, because a usage may stand without USAGE. This is what
// ends open-ended lists such as VALUE and INDEXED BY, and what shows that an entry has no name: in
// 05 PIC X the word PIC starts a clause. A clause keyword added to read_clauses must be added here
// as well, or a preceding VALUE would swallow it.
bool is_clause_word(const std::string &q) {
    static const char *words[] = {"PIC",     "PICTURE", "USAGE", "VALUE", "VALUES",   "SIGN",      "LEADING",
                                  "TRAILING", "OCCURS", "JUSTIFIED", "JUST", "BLANK", "REDEFINES", "SYNC",
                                  "SYNCHRONIZED", "EXTERNAL", "GLOBAL", "RENAMES"};
    for (const char *u : words)
        if (q == u)
            return true;
    return is_usage_word(q);
}

// Digits only, so a sign, a decimal point or an empty word fails. Callers rely on this before
// std::stoi and std::stoll, which throw on text without a number. The cast is needed because
// std::isdigit is undefined for negative char values.
bool is_number(const std::string &w) {
    if (w.empty())
        return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Callers check is_usage_word first, so U_OTHER means a known usage without a descriptor form,
// such as COMP-1 or POINTER, and not a misspelling.
Usage usage_of(const std::string &w) {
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
    return U_OTHER;
}

// The first clause of an entry the descriptors cannot represent.
void problem(Entry &e, Where at, const std::string &why, bool storage_unknown = false) {
    // The first problem keeps its text and place, but storage_unknown accumulates. REDEFINES
    // followed by SYNC still reports REDEFINES, yet marks the size as unknown.
    if (!e.has_problem) {
        e.has_problem = true;
        e.problem_at = at;
        e.problem = why;
    }
    e.storage_unknown = e.storage_unknown || storage_unknown;
}

// Annotation words of one *>XML comment, applied to e.
void annotate(Entry &e, const Token &t) {
    std::string s = t.text;
    size_t i = 0;
    // Returns false at the end of the text, which ends the main loop. A word runs to the next
    // white space, so a keyword needs a space before its quoted value: NAME"x" would be read as
    // one unknown word.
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
    // Reads the value after a keyword. There is no escape for a double quote inside it, and an
    // empty value is accepted; has_xml_name and has_ns tell that apart from no value given.
    auto quoted = [&](const std::string &what) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size() || s[i] != '"')
            refuse(t.at, "annotation " + what + " needs a text in double quotes");
        size_t j = s.find('"', i + 1);
        if (j == std::string::npos)
            refuse(t.at, "annotation " + what + ": text not closed");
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
            refuse(t.at, "unknown annotation '" + w + "'");
    }
}

// Reads the clauses of entry x from toks[i] up to its period.
void read_clauses(const std::vector<Token> &toks, size_t &i, Entry &x) {
    auto at = [&](size_t k) -> const Token * { return k < toks.size() ? &toks[k] : nullptr; };
    // Gives an empty string at the end of input and for an annotation, period or literal. Optional
    // words can therefore be tested without a bounds check, and a nonempty result guarantees that
    // toks[i] exists for take().
    auto next_word = [&]() -> std::string {
        const Token *w = at(i);
        if (w == nullptr || w->annotation || w->period() || w->literal)
            return std::string();
        return upper(w->text);
    };
    for (;;) {
        const Token *c = at(i);
        if (c == nullptr)
            refuse(toks.back().at, "entry not ended by a period");
        // Before the period, an annotation belongs to this entry even on a line of its own. Each
        // one is read separately here, so a quoted text must close within its own comment.
        if (c->annotation) {
            annotate(x, *c);
            ++i;
            continue;
        }
        x.written.push_back(*c);
        if (c->period()) {
            ++i;
            return;
        }
        std::string u = upper(c->text);
        Where line = c->at;
        ++i;
        // Tokens of the clause go to the entry as written.
        auto take = [&]() {
            x.written.push_back(toks[i]);
            ++i;
        };
        if (c->literal) {
            refuse(line, "unexpected literal");
        } else if (u == "PIC" || u == "PICTURE") {
            if (next_word() == "IS")
                take();
            const Token *w = at(i);
            if (w == nullptr || w->annotation || w->literal || w->period())
                refuse(line, "PICTURE without a character string");
            // A USAGE given twice simply takes the last one, but a second picture is refused.
            if (!x.picture.empty())
                refuse(line, "second PICTURE clause");
            x.picture = w->text;
            take();
        } else if (u == "USAGE") {
            if (next_word() == "IS")
                take();
            std::string w = next_word();
            if (!is_usage_word(w))
                refuse(line, "USAGE without a known usage");
            x.usage = usage_of(w);
            x.usage_word = w;
            x.has_usage = true;
            if (x.usage == U_OTHER)
                problem(x, line, "USAGE " + w + " cannot be described");
            take();
        } else if (is_usage_word(u)) {
            x.usage = usage_of(u);
            x.usage_word = u;
            x.has_usage = true;
            if (x.usage == U_OTHER)
                problem(x, line, "USAGE " + u + " cannot be described");
        } else if (u == "SIGN" || u == "LEADING" || u == "TRAILING") {
            // LEADING and TRAILING are also accepted without SIGN. With SIGN, u is replaced by the
            // word after it, so both forms share the tests below; SIGN followed by anything else
            // is refused.
            if (u == "SIGN") {
                if (next_word() == "IS")
                    take();
                u = next_word();
                if (!u.empty())
                    take();
            }
            if (u == "LEADING")
                x.sign_pos = S_LEADING;
            else if (u == "TRAILING")
                x.sign_pos = S_TRAILING;
            else
                refuse(line, "SIGN needs LEADING or TRAILING");
            if (next_word() == "SEPARATE") {
                take();
                x.sign_separate = true;
                if (next_word() == "CHARACTER")
                    take();
            }
        } else if (u == "OCCURS") {
            std::string w = next_word();
            if (!is_number(w))
                refuse(line, "OCCURS needs a number of occurrences");
            take();
            bool depending = false;
            if (next_word() == "TO") {
                take();
                // The upper bound replaces the lower one, so OCCURS 1 TO 5 stores 5. A range
                // counts as variable even when DEPENDING is missing.
                w = next_word();
                if (!is_number(w))
                    refuse(line, "OCCURS ... TO needs a number");
                take();
                depending = true;
            }
            // More than ten digits are not converted, since std::stoll throws on values beyond 64
            // bits; the count becomes INT64_MAX instead. Ten digits always fit in int64_t.
            x.occurs = w.size() > 10 ? INT64_MAX : std::stoll(w);
            if (x.occurs == 0)
                refuse(line, "OCCURS must be 1 to 2147483647");
            if (next_word() == "TIMES")
                take();
            // Key, index and DEPENDING phrases may come in any order and number. Each takes words
            // up to the next such keyword or clause word: in INDEXED BY IX PIC X it stops at PIC,
            // which the outer loop then handles. Qualified names such as N OF REC need no special
            // case.
            for (;;) {
                std::string k = next_word();
                if (k == "DEPENDING" || k == "ASCENDING" || k == "DESCENDING" || k == "INDEXED") {
                    if (k == "DEPENDING")
                        depending = true;
                    take();
                    while (!next_word().empty()) {
                        std::string q = next_word();
                        if (is_clause_word(q) || q == "ASCENDING" || q == "DESCENDING" || q == "INDEXED" ||
                            q == "DEPENDING")
                            break;
                        take();
                    }
                    continue;
                }
                break;
            }
            if (depending)
                problem(x, line, "OCCURS ... DEPENDING ON cannot be described");
        } else if (u == "VALUE" || u == "VALUES") {
            std::string w = next_word();
            if (w == "IS" || w == "ARE")
                take();
            const Token *v = at(i);
            if (v == nullptr || v->annotation || v->period())
                refuse(line, "VALUE without a value");
            // Literals, figurative constants, ALL, THRU ranges, up to the
            // next clause.
            while (at(i) != nullptr && !at(i)->annotation && !at(i)->period() &&
                   (at(i)->literal || !is_clause_word(upper(at(i)->text))))
                take();
        } else if (u == "REDEFINES") {
            if (next_word().empty())
                refuse(line, "REDEFINES without a data name");
            take();
            x.redefines = true;
            problem(x, line, "REDEFINES cannot be described (mark it skip, or describe one of the views)");
        } else if (u == "SYNC" || u == "SYNCHRONIZED") {
            if (next_word() == "LEFT" || next_word() == "RIGHT")
                take();
            // The last argument marks the size as unknown too, unlike the other problems recorded
            // here, because alignment could add bytes that are not computed.
            problem(x, line, "SYNCHRONIZED changes the layout and cannot be described", true);
        } else if (u == "JUSTIFIED" || u == "JUST") {
            if (next_word() == "RIGHT")
                take();
        } else if (u == "BLANK") {
            if (next_word() == "WHEN")
                take();
            std::string w = next_word();
            if (w == "ZERO" || w == "ZEROS" || w == "ZEROES")
                take();
        } else if (u == "EXTERNAL" || u == "GLOBAL" || u == "IS") {
            // no effect on the layout
        } else if (u == "RENAMES") {
            refuse(line, "RENAMES on a level other than 66");
        } else {
            refuse(line, "unknown clause '" + c->text + "'");
        }
    }
}

// Skips to the token after the next period (a level 77 entry passed over).
void pass_entry(const std::vector<Token> &toks, size_t &i) {
    while (i < toks.size() && !toks[i].period())
        ++i;
    if (i < toks.size())
        ++i;
}

} // namespace

// cur is the entry that condition names, level 66 entries and same-line annotations attach to, and
// in_77 suspends that while a level 77 is the latest item. pending holds pointers into toks, which
// must therefore stay alive and unchanged during the call.
Parsed parse_entries(const std::vector<Token> &toks, const std::string &record_name) {
    Parsed p;
    std::vector<const Token *> pending; // annotations on lines of their own
    int cur = -1;                       // last data entry read
    bool in_77 = false;                 // the last entry was a level 77 (passed over)
    size_t i = 0;
    // The wrapping 01 is entry 0 and gets written tokens like a parsed one. Setting cur to 0 gives
    // a following level 88 or same-line annotation an entry to attach to.
    if (!record_name.empty()) {
        Entry e;
        e.at = toks.empty() ? Where{0, 1} : toks.front().at;
        e.level = 1;
        e.name = record_name;
        Token t;
        t.at = e.at;
        for (const char *w : {"01", "", "."}) {
            t.text = *w ? w : record_name;
            e.written.push_back(t);
        }
        p.entries.push_back(e);
        cur = 0;
    }
    auto flush_pending = [&](Entry &x) {
        // Annotation lines of their own before an entry read as one text:
        // an annotation may continue on the next annotation line.
        if (!pending.empty()) {
            // Joined with a blank, so a quoted text split over two lines closes properly. Errors
            // in the joined text are reported at the first of the lines.
            Token joined = *pending.front();
            for (size_t k = 1; k < pending.size(); ++k)
                joined.text += " " + pending[k]->text;
            annotate(x, joined);
            pending.clear();
        }
    };
    while (i < toks.size()) {
        const Token &t = toks[i];
        if (t.annotation) {
            // An annotation on a level 77 line goes with the 77.
            if (t.own_line || (cur < 0 && !in_77))
                pending.push_back(&t);
            else if (!in_77)
                annotate(p.entries[static_cast<size_t>(cur)], t);
            ++i;
            continue;
        }
        if (t.period()) {
            ++i;
            continue;
        }
        if (t.literal || !is_number(t.text))
            refuse(t.at, "expected a level number, found '" + t.text + "'");
        // is_number has passed, and cutting longer texts to 999 keeps std::stoi from overflowing;
        // 999 then fails the range check. Three digits are converted, so 001 is level 1.
        int level = std::stoi(t.text.size() > 3 ? std::string("999") : t.text);
        if (level == 88) {
            if (cur < 0 && !in_77)
                refuse(t.at, "level 88 without an item");
            // A condition name takes no storage and changes no descriptor:
            // kept as written with the item it belongs to.
            std::vector<Token> written;
            while (i < toks.size() && !toks[i].period()) {
                if (toks[i].annotation)
                    refuse(toks[i].at, "annotation on a level 88 entry");
                written.push_back(toks[i++]);
            }
            if (i == toks.size())
                refuse(written.back().at, "entry not ended by a period");
            written.push_back(toks[i++]);
            // After a level 77, cur still points at an earlier record item, so the condition name
            // is dropped instead of being attached there.
            if (!in_77)
                p.entries[static_cast<size_t>(cur)].followers.push_back(written);
            continue;
        }
        if (level == 77) {
            // Never part of a record: passed over with its annotations and
            // condition names.
            pending.clear();
            pass_entry(toks, i);
            in_77 = true;
            continue;
        }
        if (level == 66) {
            // A throwaway entry that only collects annotations, to find out whether SKIP was
            // given. The clause text itself is not interpreted, just kept as a follower of the
            // last data entry.
            Entry r;
            r.at = t.at;
            flush_pending(r);
            std::vector<Token> written;
            while (i < toks.size() && !toks[i].period()) {
                if (toks[i].annotation)
                    annotate(r, toks[i]);
                else
                    written.push_back(toks[i]);
                ++i;
            }
            if (i == toks.size())
                refuse(t.at, "entry not ended by a period");
            written.push_back(toks[i++]);
            // SKIP may also stand after the period on the same line, so these annotations must be
            // read before the test below.
            while (i < toks.size() && toks[i].annotation && !toks[i].own_line)
                annotate(r, toks[i++]);
            if (!r.skip)
                refuse(t.at, "level 66 (RENAMES) cannot be described (mark it skip)");
            if (cur < 0 || in_77)
                refuse(t.at, "level 66 without a record");
            p.entries[static_cast<size_t>(cur)].followers.push_back(written);
            continue;
        }
        if (level < 1 || level > 49)
            refuse(t.at, "level number " + t.text + " is not 01 to 49");
        if (level == 1 && !record_name.empty())
            refuse(t.at, "--record wraps entries that start below level 01; this copybook has its own 01");
        in_77 = false;
        Entry e;
        e.at = t.at;
        e.level = level;
        e.written.push_back(t);
        ++i;
        if (i < toks.size() && !toks[i].literal && !toks[i].annotation && !toks[i].period()) {
            const Token &n = toks[i];
            std::string u = upper(n.text);
            if (u == "FILLER") {
                e.written.push_back(n);
                ++i;
            } else if (!is_clause_word(u)) {
                if (is_reserved_word(u))
                    refuse(n.at, "data name " + n.text + " is a COBOL reserved word (rename the item)");
                e.name = n.text;
                e.written.push_back(n);
                ++i;
            }
        }
        p.entries.push_back(e);
        cur = static_cast<int>(p.entries.size()) - 1;
        // The reference stays valid because nothing is added to p.entries until this entry is
        // finished. Pending annotations go first, so a NAME within the entry or after its period
        // overrides one from the lines above.
        Entry &x = p.entries.back();
        flush_pending(x);
        read_clauses(toks, i, x);
        // An annotation after the period on the entry's last line belongs
        // to the entry.
        while (i < toks.size() && toks[i].annotation && !toks[i].own_line)
            annotate(x, toks[i++]);
    }
    // Annotation lines at the end of the copybook have no entry to describe and are refused rather
    // than lost silently.
    if (!pending.empty())
        refuse(pending.front()->at, "annotation without an item after it");
    return p;
}

} // namespace xd_copybook
