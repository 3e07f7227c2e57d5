// Decisions of the XML PARSE exception table (see perr_rules.h).
#include <climits>
#include <cstring>

#include "cobxml.h"
#include "events/perr_rules.h"

namespace {

// Chooses the exception code, and the stretch of document text that goes with it, for a parser
// error at a given position. perr_decide takes a table index, finds its row in kRows and either
// uses a fixed code, picks between two codes by whether only blanks follow, or calls the row's
// rule. The rules hold no parser state: they work out the context by scanning the raw text
// backwards from the position through the Text wrapper, and some also look at the previous event's
// name. Because these scans are purely lexical, the order of the tests inside a rule decides which
// code wins.
constexpr int32_t kGeneral = XD_EXCEPTION_GENERAL;
constexpr unsigned char kXmlCharBit = 0x01;

// Character classes of every UTF-16 unit, one byte each, built on first use.
struct CharClasses {
    // One entry for each value a 16-bit unit can take, so a lookup needs no range check.
    unsigned char bits[65536];
    CharClasses() {
        for (uint32_t u = 0; u < 65536; ++u) {
            // Surrogates are judged as single units and get no bit, so either half of a valid pair
            // counts as no XML character. Unit 0 has none either, which matters because Text::at
            // returns 0 outside the text.
            bool xml = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) ||
                       (u >= 0xE000 && u <= 0xFFFD);
            bits[u] = xml ? kXmlCharBit : 0;
        }
    }
};

// The function-local static is built once, on the first call, and its initialization is
// thread-safe in C++11 and later.
const CharClasses &char_classes() {
    static const CharClasses classes;
    return classes;
}

// The document text with bounds-checked access.
struct Text {
    // Borrowed, not copied: the document text must outlive this object.
    const XMLCh *t;
    int32_t n;

    // A null text becomes empty whatever its length says, and a length above INT32_MAX is cut so
    // that indexes fit in int32_t.
    Text(const XMLCh *text, uint32_t length)
        : t(text), n(text == nullptr ? 0 : length > INT32_MAX ? INT32_MAX : int32_t(length)) {}

    // The index is 64-bit so that callers can add an offset to an int32_t without overflow. The 0
    // returned outside the text matches no character of a literal, so a literal cut off by the end
    // of the text does not match.
    XMLCh at(int64_t i) const { return i >= 0 && i < n ? t[i] : 0; }

    // Start index of a backward scan from i: units past the end hold nothing.
    int32_t from(int32_t i) const { return i >= n ? n - 1 : i; }

    // The ASCII literal begins at index i.
    bool starts(int32_t i, const char *lit) const {
        if (i < 0)
            return false;
        for (int64_t k = 0; lit[k] != '\0'; ++k)
            if (at(int64_t(i) + k) != XMLCh(static_cast<unsigned char>(lit[k])))
                return false;
        return true;
    }

    // Index of the first occurrence of the literal, or -1.
    int32_t find(const char *lit, int32_t start = 0) const {
        // Kept in 64 bits so that i + m in the loop condition cannot overflow near INT32_MAX.
        int64_t m = int64_t(std::strlen(lit));
        for (int32_t i = start < 0 ? 0 : start; int64_t(i) + m <= n; ++i)
            if (starts(i, lit))
                return i;
        return -1;
    }

    bool contains(const char *lit) const { return find(lit) >= 0; }

    // The first occurrence of the literal starts before index p.
    bool before(const char *lit, int32_t p) const {
        // Only the first occurrence in the whole text is looked at; an absent literal gives -1 and
        // therefore false.
        int32_t i = find(lit);
        return i >= 0 && i < p;
    }

    // Nearest index at or before i holding c, or -1.
    int32_t last_of(XMLCh c, int32_t i) const {
        // A negative i skips the loop and gives -1, so results of p - 1 can be passed in
        // unchecked.
        for (int32_t j = from(i); j >= 0; --j)
            if (t[j] == c)
                return j;
        return -1;
    }
};

bool is_quote(XMLCh c) { return c == u'"' || c == u'\''; }

// "<" that opens an element tag (not "<?" or "<!").
bool tag_open_at(const Text &x, int32_t j) {
    // End tags such as "</a>" count as well, and so does a "<" that is the last unit, because the
    // unit after it reads as 0.
    return x.at(j) == u'<' && x.at(int64_t(j) + 1) != u'?' && x.at(int64_t(j) + 1) != u'!';
}

// An index at or past the end leaves an empty rest, which is blank; a negative one starts at 0. A
// carriage return is not among the blanks.
bool blank_rest(const Text &x, int32_t i) {
    for (int32_t j = i < 0 ? 0 : i; j < x.n; ++j) {
        XMLCh c = x.t[j];
        if (c != u' ' && c != u'\n' && c != u'\t')
            return false;
    }
    return true;
}

// Looks for an element tag still open at i. In "<a b" index 3 finds the "<" and gives true; in
// "<a>b" index 3 meets the ">" first and gives false. "<?" and "<!" are passed over and the scan
// goes on.
bool tag_before(const Text &x, int32_t i) {
    for (int32_t j = x.from(i); j >= 0; --j) {
        if (x.t[j] == u'>')
            return false;
        if (tag_open_at(x, j))
            return true;
    }
    return false;
}

// Going back from i, `open` begins at an index before `close` does.
bool opened_before_closed(const Text &x, int32_t i, const char *open, const char *close) {
    // A literal need only begin at or before i; its remaining characters may lie after it. In
    // "<!-- a -->b" index 7 already counts as closed, since "-->" starts there.
    for (int32_t j = x.from(i); j >= 0; --j) {
        if (x.starts(j, open))
            return true;
        if (x.starts(j, close))
            return false;
    }
    return false;
}

bool in_comment(const Text &x, int32_t i) { return opened_before_closed(x, i, "<!--", "-->"); }
bool in_pi(const Text &x, int32_t i) { return opened_before_closed(x, i, "<?", "?>"); }

bool in_content(const Text &x, int32_t i) {
    // Comments are ruled out first because a ">" inside one would look like the end of a tag to
    // the scan below.
    if (in_comment(x, i))
        return false;
    for (int32_t j = x.from(i); j >= 0; --j) {
        // The nearest bracket decides, including one at i itself; with no bracket at all the
        // position is not content.
        if (x.t[j] == u'>')
            return true;
        if (x.t[j] == u'<')
            return false;
    }
    return false;
}

bool ref_open(const Text &x, int32_t a) {
    // Callers pass the result of last_of, so a negative index means that no "&" was found; this is
    // treated as an open reference.
    if (a < 0)
        return true;
    for (int32_t j = a; j < x.n; ++j) {
        XMLCh c = x.t[j];
        if (c == u'"' || c == u'<')
            return true;
        if (c == u';')
            return false;
    }
    // Reaching the end without a ";" leaves the reference open, as a double quote or "<" before
    // the ";" does.
    return true;
}

bool in_attr_value(const Text &x, int32_t i) {
    int64_t e = 0, q = 0;
    for (int32_t j = x.from(i); j >= 0; --j) {
        XMLCh c = x.t[j];
        // A finished attribute has one "=" and two quotes, so 2 * e - q is 0 outside a value and 1
        // after an opening quote. For <a b="1" c="2 the counts are e = 2 and q = 3, giving 1;
        // straight after an "=" the result is 2, which is not yet a value.
        if (c == u'<')
            return 2 * e - q == 1;
        if (c == u'=')
            ++e;
        else if (is_quote(c))
            ++q;
    }
    return false;
}

// Counting stops at two, as only "exactly one" matters. End tags count too, while the XML
// declaration and comments do not: "<?xml?><a" has one.
bool one_tag_open(const Text &x, int32_t i) {
    int count = 0;
    for (int32_t j = x.from(i); j >= 0 && count < 2; --j)
        if (tag_open_at(x, j))
            ++count;
    return count == 1;
}

// Whichever of "/" and "<" is nearer going back decides; with neither, the answer is false.
bool slash_in_tag(const Text &x, int32_t i) {
    for (int32_t j = x.from(i); j >= 0; --j) {
        if (x.t[j] == u'/')
            return true;
        if (x.t[j] == u'<')
            return false;
    }
    return false;
}

// Mirrors slash_in_tag with "=", except that a text with no "<" gives true.
bool no_equals_in_tag(const Text &x, int32_t i) {
    for (int32_t j = x.from(i); j >= 0; --j) {
        if (x.t[j] == u'=')
            return false;
        if (x.t[j] == u'<')
            return true;
    }
    return true;
}

// ---- Decision helpers ------------------------------------------------------

perr_decision through(int32_t code, int32_t last) {
    // The text starts at index 0 and includes the unit at last. With last at -1 it is empty.
    return perr_decision{code, 0, last, nullptr, 0, 0};
}

// The previous event's name is exactly `name` (the field is space padded).
bool prev_is(const char *prev, const char *name) {
    if (prev == nullptr)
        return false;
    // prev is a 30-byte field without a terminator, so the length is checked before comparing.
    // Demanding spaces after the name makes this an exact match, unlike the prefix test of
    // xd_event_is.
    size_t n = std::strlen(name);
    if (n > XD_EVENT_NAME_LEN || std::memcmp(prev, name, n) != 0)
        return false;
    for (size_t k = n; k < XD_EVENT_NAME_LEN; ++k)
        if (prev[k] != ' ')
            return false;
    return true;
}

// The code for the first of "standalone", "encoding", "version" that lies
// before p, else 201 (the XML declaration's parts, latest first).
int32_t by_decl_part_before(const Text &x, int32_t p, int32_t standalone, int32_t encoding,
                            int32_t version) {
    // Testing the latest part first matters because the earlier ones also lie before p. With
    // version="1.0" encoding=x and p at the x, both names precede p and the encoding code is
    // returned.
    if (x.before("standalone", p))
        return standalone;
    if (x.before("encoding", p))
        return encoding;
    if (x.before("version", p))
        return version;
    return kGeneral;
}

// "&#x" at a -> hex, "&#" at a -> dec, else 201.
int32_t by_char_ref(const Text &x, int32_t a, int32_t hex, int32_t dec) {
    // The hexadecimal form has to be tested first, as "&#" is also the beginning of "&#x".
    if (x.starts(a, "&#x"))
        return hex;
    if (x.starts(a, "&#"))
        return dec;
    return kGeneral;
}

// Common signature of the row rules, with p the error position and prev the previous event's name
// field or null. Rules that need no previous event leave that parameter unnamed.
typedef perr_decision (*Rule)(const Text &x, int32_t p, const char *prev);

perr_decision rule1(const Text &x, int32_t p, const char *) {
    // A p past the end reads as 0, which is no XML character, and so gives 1.
    return through(perr_is_xml_char(x.at(p)) ? 102 : 1, p);
}

perr_decision rule2(const Text &x, int32_t p, const char *) {
    if (!perr_is_xml_char(x.at(p)))
        return through(1, p);
    // A lone "<" followed only by blanks must be caught before the tag test below, which would
    // accept it as an open tag and answer 160.
    if (x.at(p) == u'<' && blank_rest(x, p + 1))
        return through(2, p);
    if (x.starts(p, "<!DOCTYPE"))
        return through(159, p);
    // Starting at p + 1 takes in a "<" at p itself. After "<a/>", a following "<b" gives 160,
    // while "xy" runs back into the ">" and gives 2.
    return through(tag_before(x, p + 1) ? 160 : 2, p);
}

// Indexes 3 and 4: the text ends at the nearest ">" at or before p.
perr_decision rule3(const Text &x, int32_t p, const char *) {
    return through(3, x.last_of(u'>', p));
}
perr_decision rule4(const Text &x, int32_t p, const char *) {
    return through(4, x.last_of(u'>', p));
}

perr_decision rule6(const Text &x, int32_t p, const char *) {
    // Both the context scans and the delivered text stop one unit before p. For "<a>b" followed by
    // a bad character, p is 4, q is 3, and the result is code 6 with the text through "b".
    int32_t q = p - 1;
    // Comment and processing instruction come before content because a ">" inside either would
    // otherwise pass for the end of a tag; in_content itself excludes only comments.
    int32_t code = in_comment(x, q)    ? 9
                   : in_pi(x, q)       ? 11
                   : in_content(x, q)  ? 6
                   : tag_before(x, q)  ? 126
                                       : kGeneral;
    return through(code, q);
}

perr_decision rule10(const Text &x, int32_t p, const char *) {
    int32_t a = x.last_of(u'&', p);
    // A reference closed by its ";" is judged by its form alone; the context is needed only for
    // one left open.
    if (!ref_open(x, a))
        return through(by_char_ref(x, a, 13, 14), p);
    XMLCh c = x.at(p);
    // The delimiter that ended the reference is stepped over, which also drops it from the text.
    // In <a b="&#12" the closing quote would make the quote count even and hide the attribute
    // value; a "<" at p would likewise make in_content answer false.
    if (c == u'<' || is_quote(c))
        --p;
    int32_t code = in_attr_value(x, p) ? 111 : in_content(x, p) ? 120 : kGeneral;
    return through(code, p);
}

perr_decision rule11(const Text &x, int32_t p, const char *) {
    // Without a "&" the index is -1, where no literal matches, and the result is 201.
    return through(by_char_ref(x, x.last_of(u'&', p), 13, 14), p);
}

perr_decision rule12(const Text &x, int32_t p, const char *) {
    int32_t e = x.find("encoding");
    if (e < 0)
        return through(kGeneral, p);
    // The 8 is the length of "encoding". Only the first quote after it is examined: a value
    // starting with a letter gives 201, while one such as "8859" gives 15.
    for (int32_t j = e + 8; j < x.n; ++j) {
        if (is_quote(x.t[j])) {
            XMLCh c = x.at(j + 1);
            bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
            return through(letter ? kGeneral : 15, p);
        }
    }
    return through(kGeneral, p);
}

perr_decision rule14(const Text &x, int32_t p, const char *) {
    int32_t a = x.last_of(u'&', p);
    // For a closed reference the whole stretch from "&" to ";" is searched for a bad character,
    // not just the unit at p.
    if (!ref_open(x, a)) {
        // ref_open is false only when a ";" follows a.
        for (int32_t j = a; j < x.n && x.t[j] != u';'; ++j)
            if (!perr_is_xml_char(x.t[j]))
                return through(17, p);
        return through(kGeneral, p);
    }
    // Has to precede the character test below: at the end of the text at(p) is 0, which would turn
    // a cut-off reference into 17.
    if (blank_rest(x, p)) {
        int32_t code = in_attr_value(x, p) ? 111 : in_content(x, p) ? 120 : kGeneral;
        return through(code, p);
    }
    return through(perr_is_xml_char(x.at(p)) ? kGeneral : 17, p);
}

perr_decision rule16(const Text &x, int32_t p, const char *prev) {
    // The previous event shows how far the XML declaration got, so the missing part is found
    // without parsing it again.
    bool after_version = prev_is(prev, "VERSION-INFORMATION");
    if (blank_rest(x, p))
        return through(after_version ? 101 : 103, p);
    if (after_version)
        return through(147, p);
    return through(prev_is(prev, "ENCODING-DECLARATION") ? 152 : 158, p);
}

perr_decision rule18(const Text &x, int32_t p, const char *) {
    // With more text after p, only declaration parts that start before p count. Once the rest is
    // blank, the search below covers the whole document instead.
    if (!blank_rest(x, p))
        return through(by_decl_part_before(x, p, 154, 149, 144), p);
    bool version = x.contains("version"), encoding = x.contains("encoding"),
         standalone = x.contains("standalone");
    // The latest part present decides: version alone gives 104, encoding without standalone 106,
    // and standalone 108 whatever else is there.
    int32_t code = version && !encoding && !standalone ? 104
                   : encoding && !standalone           ? 106
                   : standalone                        ? 108
                                                       : kGeneral;
    return through(code, p);
}

perr_decision rule19(const Text &x, int32_t p, const char *prev) {
    bool blank = blank_rest(x, p);
    // An element tag between the XML declaration and p decides at once.
    for (int32_t j = x.from(p); j >= 0; --j) {
        // Must be tested before the plain "<" below, since the declaration starts with that
        // character too.
        if (x.starts(j, "<?xml"))
            break;
        if (x.t[j] == u'<') {
            // Takes precedence over the blank test, so a p past the end, which reads as 0, gives
            // 131, while a p on a trailing blank gives 109.
            if (!perr_is_xml_char(x.at(p)))
                return through(131, p);
            return through(blank ? 109 : 127, p);
        }
    }
    bool version = x.contains("version"), encoding = x.contains("encoding"),
         standalone = x.contains("standalone");
    int32_t code = kGeneral;
    // A part whose event was the previous one is already complete, so the missing "=" belongs to
    // another part. For <?xml version "1.0"?> with p at the quote and no version event yet, the
    // code is 143.
    if (!prev_is(prev, "VERSION-INFORMATION") && version && !encoding && !standalone)
        code = blank ? 104 : 143;
    else if (!prev_is(prev, "ENCODING-DECLARATION") && encoding)
        code = blank ? 106 : 148;
    else if (!prev_is(prev, "STANDALONE-DECLARATION") && standalone)
        code = blank ? 108 : 153;
    return through(code, p);
}

perr_decision rule21(const Text &x, int32_t p, const char *) {
    // Applies only when the unit before p is the slash of an empty-element tag: "<a/" cut off at
    // the end gives 112, and "<a/b" with p at the "b" gives 132.
    if (x.at(p - 1) != u'/')
        return through(kGeneral, p);
    return through(blank_rest(x, p) ? 112 : 132, p);
}

perr_decision rule23(const Text &x, int32_t p, const char *) {
    if (!blank_rest(x, p))
        return through(perr_is_xml_char(x.at(p)) ? 140 : 139, p);
    int32_t start = 0;
    for (int32_t j = x.from(p); j >= 0; --j) {
        if (x.starts(j, "<?")) {
            // One past the "<" of the opening "<?", so that the search below does not take it for
            // a new tag. If no "<?" is found, the search runs from index 0.
            start = j + 1;
            break;
        }
    }
    bool quoted = false;
    // An unquoted "<" suggests that markup follows an instruction that was never closed: "<?p <a>"
    // gives 140, while "<?p a" simply ran out and gives 116. Either kind of quote toggles the
    // state.
    for (int32_t j = start; j < x.n; ++j) {
        if (is_quote(x.t[j]))
            quoted = !quoted;
        else if (x.t[j] == u'<' && !quoted)
            return through(140, p);
    }
    return through(116, p);
}

perr_decision rule27(const Text &x, int32_t p, const char *) {
    // The count goes first, so a document's first tag gives 124 whether or not it has a slash.
    // After "<a>", a "</" gives 133 and a bare "<" gives 135.
    int32_t code = one_tag_open(x, p) ? 124 : slash_in_tag(x, p) ? 133 : 135;
    return through(code, p);
}

perr_decision rule28(const Text &x, int32_t p, const char *) {
    // No "=" since the "<" means the first attribute name is at fault, as in "<a 1"; after a
    // complete attribute the code is 130.
    return through(no_equals_in_tag(x, p) ? 125 : 130, p);
}

perr_decision rule31(const Text &x, int32_t p, const char *) {
    // A p past the end also gives 141, because it reads as 0.
    return through(perr_is_xml_char(x.at(p)) ? kGeneral : 141, p);
}

perr_decision rule34(const Text &x, int32_t p, const char *) {
    return through(by_decl_part_before(x, p, 157, 151, 146), p);
}

// Reference to an undeclared entity; p stands just past its ";".
perr_decision rule37(const Text &x, int32_t p, const char *) {
    // Scanning starts at the ";" rather than after it, so that a following "<" or quote does not
    // change the context.
    int32_t q = p - 1;
    const char *name = nullptr;
    int32_t code = 0;
    if (in_content(x, q)) {
        name = "UNKNOWN-REFERENCE-IN-CONTENT";
        code = 161;
    } else if (in_attr_value(x, q)) {
        name = "UNKNOWN-REFERENCE-IN-ATTRIBUTE";
        code = 162;
    }
    int32_t amp = x.last_of(u'&', q);
    // Without a known context or a "&" this falls back to 201, with the text ending at the ";".
    if (name == nullptr || amp < 0)
        return through(kGeneral, p - 1);
    // The only decision that names an event: its text is the entity name alone, without "&" and
    // ";". For "<a>&x;" p is 6 and amp is 3, so the range is 4 to 4, the code 161 and the last
    // field 5, the index of the ";".
    return perr_decision{0, amp + 1, p - 2, name, code, p - 1};
}

perr_decision rule38(const Text &x, int32_t p, const char *) {
    // The attribute test comes first because a value also lies inside an open tag, and the
    // single-tag test precedes tag_before for the same reason: <a b="x gives 110, "<a" gives 113
    // and "<a><b" gives 114.
    int32_t code = in_attr_value(x, p)   ? 110
                   : one_tag_open(x, p)  ? 113
                   : tag_before(x, p)    ? 114
                                         : kGeneral;
    return through(code, p);
}

// Rows of the table: a fixed code, a choice on perr_blank_rest(t, length,
// p), or a rule of its own. The text runs through p unless the rule says
// otherwise.
enum class Kind { Fixed, Blank, Own };

// Fields that a kind does not use stay 0 or null, so rule may be called only for Own rows.
struct Row {
    Kind kind;
    int32_t code;     // Fixed: the code; Blank: the code when the rest is blank
    int32_t code_not; // Blank: the code otherwise
    Rule rule;        // Own
};

constexpr Row fixed(int32_t code) { return Row{Kind::Fixed, code, 0, nullptr}; }
constexpr Row blank(int32_t code, int32_t code_not) { return Row{Kind::Blank, code, code_not, nullptr}; }
constexpr Row own(Rule rule) { return Row{Kind::Own, 0, 0, rule}; }

// The position in this array is the index from xd_classify_error, so rows cannot be moved or
// inserted without renumbering there. A row left off the end would be zero-filled and act as a
// fixed code of 0.
const Row kRows[XD_PERR_SLOTS] = {
    fixed(kGeneral),          // 0: no operation
    own(rule1),               // 1 InvalidDocumentStructure
    own(rule2),               // 2 ExpectedCommentOrPI
    own(rule3),               // 3 AttrAlreadyUsedInSTag
    own(rule4),               // 4 BracketInAttrValue
    fixed(5),                 // 5 ExpectedEndOfTagX
    own(rule6),               // 6 InvalidCharacter
    fixed(8),                 // 7 BadSequenceInCharData
    fixed(10),                // 8 IllegalSequenceInComment
    fixed(12),                // 9 NoPIStartsWithXML
    own(rule10),              // 10 UnterminatedCharRef
    own(rule11),              // 11 ExpectedNumericalCharRef
    own(rule12),              // 12 BadXMLEncoding
    fixed(16),                // 13 InvalidCharacterRef
    own(rule14),              // 14 UnterminatedEntityRef
    fixed(18),                // 15 InvalidCharacterInAttrValue
    own(rule16),              // 16 ExpectedDeclString
    blank(102, kGeneral),     // 17 EmptyMainEntity
    own(rule18),              // 18 ExpectedQuotedString
    own(rule19),              // 19 ExpectedEqSign
    blank(110, 128),          // 20 ExpectedAttrValue
    own(rule21),              // 21 UnterminatedStartTag
    blank(115, kGeneral),     // 22 EndedWithTagsOnStack
    own(rule23),              // 23 UnterminatedPI
    blank(118, kGeneral),     // 24 UnterminatedComment
    blank(119, kGeneral),     // 25 UnterminatedCDATASection
    blank(119, kGeneral),     // 26 ExpectedOpenSquareBracket
    own(rule27),              // 27 ExpectedElementName
    own(rule28),              // 28 ExpectedAttrName
    fixed(134),               // 29 UnterminatedEndTag
    fixed(138),               // 30 PINameExpected
    own(rule31),              // 31 ExpectedEntityRefName
    fixed(142),               // 32 XMLVersionRequired
    fixed(145),               // 33 UnsupportedXMLVersion
    own(rule34),              // 34 ExpectedWhitespace
    fixed(155),               // 35 BadStandalone
    fixed(158),               // 36 UnterminatedXMLDecl
    own(rule37),              // 37 EntityNotFound
    own(rule38),              // 38 Gen_UnexpectedEOF
    fixed(150),               // 39 Trans_CantCreateCvtrFor
};

} // namespace

bool perr_is_xml_char(XMLCh u) { return (char_classes().bits[u] & kXmlCharBit) != 0; }

// This and the following functions expose the scans on a raw text. Each call builds a Text, which
// only stores a pointer and a length, so nothing is copied and null or oversized input gets the
// same clamping as in perr_decide.
bool perr_blank_rest(const XMLCh *t, uint32_t length, int32_t i) {
    return blank_rest(Text(t, length), i);
}
bool perr_tag_before(const XMLCh *t, uint32_t length, int32_t i) {
    return tag_before(Text(t, length), i);
}
bool perr_in_comment(const XMLCh *t, uint32_t length, int32_t i) {
    return in_comment(Text(t, length), i);
}
bool perr_in_pi(const XMLCh *t, uint32_t length, int32_t i) { return in_pi(Text(t, length), i); }
bool perr_in_content(const XMLCh *t, uint32_t length, int32_t i) {
    return in_content(Text(t, length), i);
}
bool perr_ref_open(const XMLCh *t, uint32_t length, int32_t a) {
    return ref_open(Text(t, length), a);
}
bool perr_in_attr_value(const XMLCh *t, uint32_t length, int32_t i) {
    return in_attr_value(Text(t, length), i);
}
bool perr_one_tag_open(const XMLCh *t, uint32_t length, int32_t i) {
    return one_tag_open(Text(t, length), i);
}
bool perr_slash_in_tag(const XMLCh *t, uint32_t length, int32_t i) {
    return slash_in_tag(Text(t, length), i);
}
bool perr_no_equals_in_tag(const XMLCh *t, uint32_t length, int32_t i) {
    return no_equals_in_tag(Text(t, length), i);
}

perr_decision perr_decide(int32_t index, const XMLCh *t, uint32_t length, int32_t pos,
                          const char *prev_name) {
    Text x(t, length);
    // Rules step at most two units away from pos; keep that arithmetic in range.
    if (pos < INT32_MIN + 4)
        pos = INT32_MIN + 4;
    if (pos > INT32_MAX - 4)
        pos = INT32_MAX - 4;
    // Slot 0, the -1 of an ignored report and any index beyond the table all end as a plain 201
    // with the text through pos, so kRows is never read out of range.
    if (index <= 0 || index >= XD_PERR_SLOTS)
        return through(kGeneral, pos);
    const Row &row = kRows[index];
    switch (row.kind) {
    case Kind::Fixed:
        return through(row.code, pos);
    case Kind::Blank:
        return through(blank_rest(x, pos) ? row.code : row.code_not, pos);
    case Kind::Own:
        break;
    }
    // Reached only by Own rows, whose rule is set. prev_name may be null; otherwise it must point
    // to a full 30-byte field, since prev_is can read all of it.
    return row.rule(x, pos, prev_name);
}
