// Record layout as GnuCOBOL lays records out (no SYNCHRONIZED), and the
// mapping of items to descriptors: names, flags, counter slots. Skipped
// items keep their bytes and get no descriptor.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "cobxml.h"
#include "describe.h"

namespace xd_copybook {

namespace {

// True only for a non-empty run of decimal digits, so a sign, a blank or a point makes it fail.
// The cast keeps bytes above 0x7f from reaching isdigit as negative values, which would be
// undefined.
bool is_number(const std::string &w) {
    if (w.empty())
        return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

// Data categories and usage codes of the descriptor (the data-map
// interface's numbering).
enum : uint8_t {
    kCatNumeric = 1,
    kCatAlphanumeric = 2,
    kCatAlphabetic = 3,
    kCatNumericEdited = 4,
    kCatAlphanumericEdited = 5,
    kCatNational = 6,
    kCatNationalEdited = 7,
};
// Binary and COMP-5 items get the same sizes and differ only in this code. Groups share the
// DISPLAY code.
enum : uint8_t { kUseDisplay = 1, kUseBinary = 4, kUsePacked = 6, kUseComp5 = 7, kUseNational = 12 };
// Set for signed DISPLAY numbers alone; binary and packed items carry just the XD_ITEM_SIGNED
// flag.
enum : uint8_t { kSignTrailing = 1, kSignLeading = 2, kSignTrailingSeparate = 3, kSignLeadingSeparate = 4 };

// One symbol of a picture in upper case and the positions it takes (its
// repetition count; 1 without one).
struct PictureRun {
    char c;
    int64_t n;
};

// A picture as written, one run per symbol. Counts are kept, not expanded:
// an item may be as large as a record.
static std::vector<PictureRun> picture_runs(const std::string &pic, Where at) {
    // Adjacent equal symbols are not merged: 9(3)9 gives the runs (9,3) and (9,1). Code that needs
    // totals has to sum over the runs.
    std::vector<PictureRun> out;
    std::string p = upper(pic);
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '(') {
            size_t j = p.find(')', i);
            // Refuses a count before any symbol, a missing closing parenthesis and an empty pair.
            if (out.empty() || j == std::string::npos || j == i + 1)
                refuse(at, "bad repetition in PICTURE " + pic);
            std::string n = p.substr(i + 1, j - i - 1);
            // Nine digits at most keep the count below 10^9, so stoll cannot overflow.
            if (!is_number(n) || n.size() > 9)
                refuse(at, "bad repetition in PICTURE " + pic);
            int64_t k = std::stoll(n);
            if (k < 1)
                refuse(at, "bad repetition in PICTURE " + pic);
            // The symbol itself was already counted as 1 when its run was added, so X(5) adds 4 to
            // reach 5.
            out.back().n += k - 1;
            i = j;
        } else {
            out.push_back(PictureRun{c, 1});
        }
    }
    return out;
}

// The picture with repetition counts expanded, the text of an edited
// item's descriptor.
static std::string expand_picture(const std::vector<PictureRun> &runs, const std::string &pic, Where at) {
    // The length is summed from the counts before anything is appended, so a huge repetition is
    // refused without first allocating its text.
    int64_t total = 0;
    for (const PictureRun &r : runs)
        total += r.n;
    if (total > 1000000)
        refuse(at, "edited PICTURE " + pic + " is too long to be described");
    std::string out;
    for (const PictureRun &r : runs)
        out.append(static_cast<size_t>(r.n), r.c);
    return out;
}

// Works byte by byte: anything from 0x80 up passes, so names in UTF-8 are accepted without
// decoding. Digits, '-' and '.' may follow but not start a name: A-9 passes, 9A does not.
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
static void describe_elementary(Entry &e) {
    // One pass over the runs fills the tallies. The branches after it then test for national,
    // plain numeric, and last edited or character items, in that order. A combination that fits
    // none of them ends in refuse, which throws.
    std::vector<PictureRun> runs = picture_runs(e.picture, e.at);
    // nines counts digit positions of several kinds (9, Z, * and the later places of a floating
    // string), while nine further down counts only the symbol 9. chars counts the positions that
    // take storage. ZZ9 gives nines 3, nine 1 and chars 3.
    int64_t nines = 0, after_point = 0, chars = 0;
    bool point = false, s = false, v = false;
    int64_t x = 0, a = 0, nn = 0, edit_num = 0, edit_alnum = 0, nine = 0;
    // Positions seen so far for each floating symbol. The total has to outlast a run, because a
    // string may be written as separate symbols or be broken by a comma. For $$,$$9 the first $
    // adds no digit and the other three add one each, so with the 9 nines becomes 4 and chars 6.
    std::map<char, int64_t> floats;
    for (size_t i = 0; i < runs.size(); ++i) {
        char c = runs[i].c;
        int64_t k = runs[i].n;
        switch (c) {
        case '9':
            nine += k;
            nines += k;
            chars += k;
            if (point || v)
                after_point += k;
            break;
        case 'X':
            x += k;
            chars += k;
            break;
        case 'A':
            a += k;
            chars += k;
            break;
        case 'N':
            nn += k;
            chars += k;
            break;
        case 'S':
            // S takes no position in chars. A separate sign gets its byte later, when the size of
            // a DISPLAY number is worked out.
            if (i != 0 || s || k != 1)
                refuse(e.at, "S must start PICTURE " + e.picture);
            s = true;
            break;
        case 'V':
            // V marks the point without storage, whereas '.' takes a byte: 9V9 is 2 bytes long and
            // 9.9 is 3, both with one digit after the point.
            if (v || point || k != 1)
                refuse(e.at, "second decimal point in PICTURE " + e.picture);
            v = true;
            break;
        case 'P':
            // Control does not fall into the next case, because refuse throws.
            refuse(e.at, "scaling position P in PICTURE " + e.picture + " cannot be described");
        case 'Z':
        case '*':
            edit_num += k;
            nines += k;
            chars += k;
            if (point || v)
                after_point += k;
            break;
        case '.':
            if (v || point || k != 1)
                refuse(e.at, "second decimal point in PICTURE " + e.picture);
            point = true;
            ++edit_num;
            ++chars;
            break;
        case ',':
            edit_num += k;
            chars += k;
            break;
        case '+':
        case '-':
        case '$': {
            // The first of a floating string is the sign or currency
            // position, every further one a digit position.
            edit_num += k;
            chars += k;
            int64_t before = floats[c];
            floats[c] += k;
            int64_t more = k - (before == 0 ? 1 : 0);
            nines += more;
            if (point || v)
                after_point += more;
            break;
        }
        case 'C':
        case 'D':
            // CR and DB are two letters that count as one editing symbol and take two bytes. The
            // extra increment consumes the second letter, which would otherwise be judged on its
            // own in the next round.
            if (k == 1 && i + 1 < runs.size() && runs[i + 1].n == 1 &&
                ((c == 'C' && runs[i + 1].c == 'R') || (c == 'D' && runs[i + 1].c == 'B'))) {
                ++edit_num;
                chars += 2;
                ++i;
                break;
            }
            refuse(e.at, "bad character in PICTURE " + e.picture);
        case 'B':
        case '0':
        case '/':
            edit_alnum += k;
            chars += k;
            break;
        default:
            refuse(e.at, "bad character in PICTURE " + e.picture);
        }
    }
    // At least one 9 is required, so a picture made of S or V alone is not taken for a number.
    bool numeric_only = x == 0 && a == 0 && nn == 0 && edit_num == 0 && edit_alnum == 0 && nine > 0;
    if (nn > 0) {
        // Only the insertion symbols B, 0 and / may stand beside N; they turn the item into a
        // national-edited one.
        if (x + a + nine + edit_num > 0 || s || v)
            refuse(e.at, "PICTURE " + e.picture + " mixes N with other symbols");
        // has_usage is also set when the usage came down from a group, so a PIC N item below a
        // group with another usage is refused too. With no usage at all the item is taken as
        // national.
        if (e.has_usage && e.usage != U_NATIONAL)
            refuse(e.at, "a PIC N item must have USAGE NATIONAL");
        e.category = edit_alnum > 0 ? kCatNationalEdited : kCatNational;
        e.dm_usage = kUseNational;
        // Two bytes for each position, inserted symbols included: N(10) takes 20 bytes and NBN
        // takes 6.
        e.size = static_cast<int64_t>(chars) * 2;
        if (e.category == kCatNationalEdited)
            e.edited_picture = expand_picture(runs, e.picture, e.at);
        return;
    }
    if (e.usage == U_NATIONAL)
        refuse(e.at, "USAGE NATIONAL is described for PIC N items only");
    if (numeric_only) {
        // The limit also keeps digits and scale within uint8_t. after_point grows only together
        // with nines and so cannot exceed it.
        if (nines > 38)
            refuse(e.at, "more than 38 digits in PICTURE " + e.picture);
        e.category = kCatNumeric;
        e.digits = static_cast<uint8_t>(nines);
        e.scale = static_cast<uint8_t>(after_point);
        if (s)
            e.flags |= XD_ITEM_SIGNED;
        // Only a clause on the item itself can lead here, since layout hands a group's SIGN clause
        // to elementary items only when their picture starts with S.
        if (e.sign_pos != S_NONE && !s)
            refuse(e.at, "SIGN clause on an unsigned item");
        switch (e.usage) {
        case U_DISPLAY:
            e.dm_usage = kUseDisplay;
            // S9(5) takes 5 bytes with the sign held in a digit and 6 with SEPARATE.
            e.size = static_cast<int64_t>(nines) + (e.sign_separate ? 1 : 0);
            // Without a SIGN clause sign_pos stays S_NONE, which is not S_LEADING, so the sign
            // counts as trailing.
            if (s)
                e.sign = e.sign_pos == S_LEADING ? (e.sign_separate ? kSignLeadingSeparate : kSignLeading)
                                                 : (e.sign_separate ? kSignTrailingSeparate : kSignTrailing);
            break;
        case U_BINARY:
        case U_COMP5:
            if (e.sign_pos != S_NONE)
                refuse(e.at, "SIGN clause on a binary item");
            if (nines > 18)
                refuse(e.at, "a binary item holds at most 18 digits");
            e.dm_usage = e.usage == U_BINARY ? kUseBinary : kUseComp5;
            // Steps of 1, 2, 4 and 8 bytes: 2 digits fit in one byte, 3 need two, 5 need four and
            // 10 need eight. The 18-digit check above is what lets the last arm stand for
            // everything else.
            e.size = nines <= 2 ? 1 : nines <= 4 ? 2 : nines <= 9 ? 4 : 8;
            break;
        case U_PACKED:
            if (e.sign_pos != S_NONE)
                refuse(e.at, "SIGN clause on a packed-decimal item");
            e.dm_usage = kUsePacked;
            // Half a byte per digit plus half a byte for the sign, rounded up to whole bytes. Both
            // 4 and 5 digits give 3. An unsigned item has the same size.
            e.size = static_cast<int64_t>(nines) / 2 + 1;
            break;
        case U_NATIONAL:
        case U_OTHER:
            break;
        }
        return;
    }
    if (e.usage != U_DISPLAY)
        refuse(e.at, "PICTURE " + e.picture + " needs USAGE DISPLAY");
    if (s || e.sign_pos != S_NONE)
        refuse(e.at, "sign on a non-numeric PICTURE " + e.picture);
    // What remains is character data, one byte per counted position.
    e.dm_usage = kUseDisplay;
    e.size = static_cast<int64_t>(chars);
    // Digit positions with editing symbols, or with inserted B, 0 or / and
    // no X or A, make a numeric-edited item.
    if (edit_num > 0 || (edit_alnum > 0 && x + a == 0 && nine > 0)) {
        // 9B9 is numeric-edited, but XB9 goes on to the alphanumeric-edited branch. Only symbols
        // such as Z, a comma or a point clash with X or A.
        if (x + a > 0)
            refuse(e.at, "PICTURE " + e.picture + " mixes editing with X or A");
        if (nines > 38)
            refuse(e.at, "more than 38 digits in PICTURE " + e.picture);
        e.category = kCatNumericEdited;
        e.digits = static_cast<uint8_t>(nines);
        e.scale = static_cast<uint8_t>(after_point);
        e.edited_picture = expand_picture(runs, e.picture, e.at);
    } else if (edit_alnum > 0 || (x + a > 0 && nine > 0 && v)) {
        if (v)
            refuse(e.at, "V in a non-numeric PICTURE " + e.picture);
        e.category = kCatAlphanumericEdited;
        e.edited_picture = expand_picture(runs, e.picture, e.at);
    } else if (v) {
        refuse(e.at, "V in a non-numeric PICTURE " + e.picture);
    } else {
        // Alphabetic needs A alone; A(3)9 or AX is alphanumeric.
        e.category = (a > 0 && x == 0 && nine == 0) ? kCatAlphabetic : kCatAlphanumeric;
    }
}

namespace {

// Upper bound for an OCCURS count, for a size and for the end of an item. The products and sums
// are formed in int64_t and compared with it afterwards.
const int64_t kMax = 0x7fffffff;

// Bytes of a skipped elementary item: usages and pictures the descriptors
// cannot represent are sized here too (GnuCOBOL's sizes).
int64_t skipped_size(Entry &e, int ptr) {
    // Usages with a fixed size are answered first, since such items need no picture. The remaining
    // usages are counted from the picture here, and ordinary ones go through describe_elementary.
    // The pointer size comes from the caller.
    const std::string &u = e.usage_word;
    if (e.usage == U_OTHER) {
        if (u == "POINTER" || u == "PROGRAM-POINTER" || u == "FUNCTION-POINTER")
            return ptr;
        if (u == "INDEX" || u == "COMP-1" || u == "COMPUTATIONAL-1" || u == "FLOAT-SHORT" || u == "BINARY-LONG")
            return 4;
        if (u == "COMP-2" || u == "COMPUTATIONAL-2" || u == "FLOAT-LONG" || u == "BINARY-DOUBLE")
            return 8;
        if (u == "BINARY-CHAR")
            return 1;
        if (u == "BINARY-SHORT")
            return 2;
    }
    if (e.picture.empty())
        refuse(e.at, "elementary item without PICTURE");
    // Scaling positions take no storage.
    std::vector<PictureRun> runs = picture_runs(e.picture, e.at);
    int64_t digits = 0, chars = 0;
    bool sign = false;
    for (const PictureRun &r : runs) {
        if (r.c == 'P')
            continue;
        if (r.c == 'S')
            sign = true;
        else if (r.c == '9')
            digits += r.n;
        if (r.c != 'S' && r.c != 'V')
            chars += r.n;
    }
    if (e.usage == U_OTHER) {
        // Two digits to a byte with no half byte for a sign: 4 digits take 2 bytes here but 3 as
        // packed decimal.
        if (u == "COMP-6" || u == "COMPUTATIONAL-6")
            return (digits + 1) / 2;
        if (u == "COMP-X" || u == "COMPUTATIONAL-X") {
            // Without any 9 the picture gives the byte count directly, so X(2) takes 2 bytes.
            if (digits == 0)
                return chars;
            // The fewest whole bytes that hold the decimal range, with one more bit for a sign.
            // 9(4) needs about 13.3 bits and takes 2 bytes; S9(5) needs about 17.6 and takes 3.
            return static_cast<int64_t>(std::ceil((static_cast<double>(digits) * std::log2(10.0) + (sign ? 1 : 0)) / 8));
        }
        refuse(e.at, "USAGE " + u + " cannot be sized");
    }
    // describe_elementary writes category, flags and more into its argument and refuses P. It
    // therefore gets a copy whose picture is written anew without P, and only the size is taken
    // from it: S9(3)P(2) is sized as S9(3).
    Entry copy = e;
    copy.picture.clear();
    for (const PictureRun &r : runs)
        if (r.c != 'P')
            copy.picture += r.n == 1 ? std::string(1, r.c) : std::string(1, r.c) + "(" + std::to_string(r.n) + ")";
    describe_elementary(copy);
    return copy.size;
}

bool annotated(const Entry &e) {
    // skip itself is left out, because mark_skipped uses this test to find skip combined with
    // something else.
    return e.attribute || e.text || e.pi || e.name_holder || e.ns_holder || e.any_name || e.has_xml_name ||
           e.has_ns || e.all_occurrences;
}

// Which items are skipped: marked skip, below a skipped item, or a FILLER
// without annotations. Top-down over the entries (children follow their
// parent).
void mark_skipped(std::vector<Entry> &v, int top) {
    // A child is put on the stack only after its parent has been decided, so the parent's skipped
    // flag is final when the child reads it.
    std::vector<int> todo = {top};
    while (!todo.empty()) {
        Entry &e = v[static_cast<size_t>(todo.back())];
        todo.pop_back();
        bool above = e.parent >= 0 && v[static_cast<size_t>(e.parent)].skipped;
        if (e.skip && annotated(e))
            refuse(e.at, "skip together with other annotations");
        // Skipping covers the whole subtree. Named items below a bare FILLER group are skipped
        // with it, and an annotation on one of them does not bring it back.
        e.skipped = above || e.skip || (e.name.empty() && !annotated(e));
        todo.insert(todo.end(), e.children.begin(), e.children.end());
    }
}

// Recursion over the item tree (at most 49 levels).
void layout(std::vector<Entry> &v, int k, int64_t at, Usage usage, SignPos sp, bool sep, bool has_usage, int depth,
            int ptr) {
    // at is the offset from the start of the record. The call places this item, then its children
    // depth first, and leaves the size in the entry, where the parent reads it after the call.
    Entry &e = v[static_cast<size_t>(k)];
    // Unknown storage is refused even for a skipped item, because the offsets of everything behind
    // it depend on its size. Other problems matter only if the item gets a descriptor.
    if (e.storage_unknown || (e.has_problem && !e.skipped))
        refuse(e.problem_at, e.problem);
    // The item's own clause wins over the group's. has_usage travels beside the value so that the
    // default DISPLAY is not mistaken for a written clause. The word is copied as well, since
    // skipped_size sizes U_OTHER by it.
    if (!e.has_usage && has_usage) {
        e.usage = usage;
        e.has_usage = true;
        if (usage == U_OTHER)
            e.usage_word = v[static_cast<size_t>(e.parent)].usage_word;
    }
    // A group's SIGN clause reaches the groups and the signed display
    // numbers below it; other items there keep their own form.
    bool signed_display = e.usage == U_DISPLAY && !e.picture.empty() && (e.picture[0] == 'S' || e.picture[0] == 's');
    // This has to follow the inheritance of usage: a signed number below a packed group must not
    // receive the sign clause, or describe_elementary would refuse it.
    if (e.sign_pos == S_NONE && sp != S_NONE && (!e.children.empty() || signed_display)) {
        e.sign_pos = sp;
        e.sign_separate = sep;
    }
    e.offset = at;
    e.depth = depth;
    // Zero stands for no OCCURS clause and counts as one occurrence in the size calculations.
    if (e.occurs != 0 && (e.occurs < 1 || e.occurs > kMax))
        refuse(e.at, "OCCURS must be 1 to 2147483647");
    if (e.children.empty()) {
        if (e.skipped) {
            e.size = skipped_size(e, ptr);
        } else {
            if (e.picture.empty())
                refuse(e.at, "elementary item without PICTURE");
            describe_elementary(e);
        }
    } else {
        if (!e.picture.empty())
            refuse(e.at, "group item with PICTURE");
        // A redefinition starts where the item it redefines starts and
        // adds storage only where it is longer.
        int64_t sum = 0, base = 0;
        for (int c : e.children) {
            Entry &ch = v[static_cast<size_t>(c)];
            // With A of 4 bytes, B redefining A with 6 and C of 2, A and B start at 0, the sum
            // grows from 4 to 6, C starts at 6 and the group ends at 8. base stays put during a
            // redefinition, so several in a row share one start.
            int64_t from = ch.redefines ? base : sum;
            if (!ch.redefines)
                base = sum;
            // Passes this item's values after inheritance, so a clause reaches down through groups
            // that do not repeat it.
            layout(v, c, at + from, e.usage, e.sign_pos, e.sign_separate, e.has_usage, depth + 1, ptr);
            // The product cannot overflow: the call just made has already refused a child whose
            // occurrences reach beyond kMax.
            sum = std::max(sum, from + ch.size * (ch.occurs != 0 ? ch.occurs : 1));
            if (sum > kMax)
                refuse(ch.at, "record longer than 2147483647 bytes");
        }
        // Size of one occurrence. A group's own OCCURS is multiplied in by its parent and by the
        // check below.
        e.size = sum;
        e.category = kCatAlphanumeric;
        e.dm_usage = kUseDisplay;
    }
    if (e.size * (e.occurs != 0 ? e.occurs : 1) + at > kMax)
        refuse(e.at, "record longer than 2147483647 bytes");
}

// Decides which items get a descriptor, their names and flags, and checks
// what the descriptor format cannot hold. Recursion over the item tree.
void map_items(std::vector<Entry> &v, int k, bool top, std::vector<int> &out) {
    Entry &e = v[static_cast<size_t>(k)];
    // Looks ahead at the children, because the checks and the naming of this item depend on
    // any_name before the children are visited.
    for (int c : e.children)
        if (v[static_cast<size_t>(c)].name_holder && !v[static_cast<size_t>(c)].skip)
            e.any_name = true;
    bool special = e.text || e.pi || e.name_holder || e.ns_holder;
    if (e.skipped)
        return; // not mapped: keeps its bytes, gets no descriptor
    e.mapped = true;
    // Adds the role flags so that two roles on one item show as a sum above 1.
    int kinds = e.text + e.pi + e.name_holder + e.ns_holder + e.attribute;
    if (kinds > 1)
        refuse(e.at, "an item is only one of attribute, text, pi, name-holder, ns-holder");
    if (top && (kinds > 0 || e.any_name))
        refuse(e.at, "the record's top item must be an element");
    if ((special || e.attribute) && !e.children.empty())
        refuse(e.at, "attribute, text, pi and holder items must be elementary");
    if (special && (e.has_xml_name || e.has_ns || e.any_name))
        refuse(e.at, "text, pi and holder items take no name or namespace");
    if (e.name_holder || e.ns_holder) {
        if (e.parent < 0)
            refuse(e.at, "holder without a parent");
        Entry &par = v[static_cast<size_t>(e.parent)];
        if (e.name_holder) {
            if (par.has_xml_name)
                refuse(e.at, "name-holder under an item with a name annotation");
            // The parent was visited first and, having any_name, did not store the length of a
            // name of its own. A length found here therefore comes from an earlier holder.
            if (par.name_len != 0)
                refuse(e.at, "second name-holder of one item");
            par.any_name = true;
            // The length of the holder field serves as the parent's name length, which is why
            // layout has to run before the mapping.
            par.name_len = e.size;
        } else {
            if (par.has_ns)
                refuse(e.at, "ns-holder under an item with an ns annotation");
            if (par.ns_len != 0)
                refuse(e.at, "second ns-holder of one item");
            par.ns_len = e.size;
        }
    }
    if (e.any_name && e.has_xml_name)
        refuse(e.at, "any-name together with a name");
    // An annotated name takes precedence over the data name.
    std::string nm = e.has_xml_name ? e.xml_name : e.name;
    if (!special && !e.any_name) {
        if (nm.empty())
            refuse(e.at, "FILLER needs a name annotation to be mapped");
        if (!valid_xml_name(nm))
            refuse(e.at, "'" + nm + "' is not an XML name (give one with name \"...\")");
        e.xml_name = nm;
        e.name_len = static_cast<int64_t>(nm.size());
    } else {
        e.xml_name.clear();
    }
    if (e.has_ns && e.ns.empty())
        refuse(e.at, "empty namespace; leave ns out instead");
    if (e.attribute)
        e.flags |= XD_ITEM_ATTRIBUTE;
    if (e.name_holder)
        e.flags |= XD_ITEM_NAME_HOLDER;
    if (e.ns_holder)
        e.flags |= XD_ITEM_NS_HOLDER;
    if (e.pi)
        e.flags |= XD_ITEM_PI;
    if (e.all_occurrences)
        e.flags |= XD_ITEM_ALL_OCCURRENCES;
    // Added before its children, so the list has each parent ahead of its descendants.
    // build_records relies on this order for spans and slots.
    out.push_back(k);
    for (int c : e.children)
        map_items(v, c, false, out);
    // After the children: holders have set lengths.
    if (e.any_name)
        e.flags |= XD_ITEM_NO_NAME;
    if (!e.has_ns) {
        e.flags |= XD_ITEM_NO_NS;
        // A length left by an ns-holder child is kept; without such a child it is reset to 0.
        if (!std::any_of(e.children.begin(), e.children.end(),
                         [&](int c) { return v[static_cast<size_t>(c)].ns_holder; }))
            e.ns_len = 0;
    } else {
        e.ns_len = static_cast<int64_t>(e.ns.size());
    }
}

} // namespace

// Builds the records: structure from level numbers, layout, mapping, spans.
std::vector<Record> build_records(Parsed &p, int ptr) {
    // The entries stay in one vector and refer to each other by index. No entry is added or
    // removed here, so the indices and references stay valid through layout and mapping.
    std::vector<Entry> &v = p.entries;
    if (v.empty())
        refuse(Where{0, 1}, "no record description");
    std::vector<int> stack;
    std::vector<int> tops;
    for (size_t k = 0; k < v.size(); ++k) {
        Entry &e = v[k];
        if (e.level == 1) {
            stack.clear();
            tops.push_back(static_cast<int>(k));
            stack.push_back(static_cast<int>(k));
            if (e.occurs != 0)
                refuse(e.at, "OCCURS on level 01");
            continue;
        }
        if (stack.empty())
            refuse(e.at, "a record description starts at level 01");
        int popped = -1;
        // Pops earlier siblings and what lies below them until an enclosing level is on top.
        // popped ends as the level of the outermost item removed, which must equal the new one.
        // For 01, 05, 10, 05 the pops end at 05 and match; for 01, 05, 10, 07 they end at 10 and
        // the 07 is refused.
        while (!stack.empty() && v[static_cast<size_t>(stack.back())].level >= e.level) {
            popped = v[static_cast<size_t>(stack.back())].level;
            stack.pop_back();
        }
        if (stack.empty())
            refuse(e.at, "level " + std::to_string(e.level) + " outside the record");
        if (popped >= 0 && popped != e.level)
            refuse(e.at, "level " + std::to_string(e.level) + " does not match an enclosing level");
        e.parent = stack.back();
        v[static_cast<size_t>(e.parent)].children.push_back(static_cast<int>(k));
        stack.push_back(static_cast<int>(k));
    }
    std::vector<Record> recs;
    for (int t : tops) {
        // The order matters: layout chooses how to size an item by its skipped flag, and map_items
        // reads the sizes that layout sets.
        mark_skipped(v, t);
        layout(v, t, 0, U_DISPLAY, S_NONE, false, false, 1, ptr);
        Entry &top = v[static_cast<size_t>(t)];
        // A skipped record has still been laid out, so errors in its storage are reported before
        // it is left out.
        if (top.skip)
            continue;
        if (top.name.empty())
            refuse(top.at, "a record's top item needs a data name");
        Record r;
        r.top = t;
        map_items(v, t, true, r.items);
        // A record without storage still counts as one byte.
        r.data_size = std::max<int64_t>(top.size, 1);
        // Spans bottom-up: children follow their parent in declaration order.
        for (size_t j = r.items.size(); j-- > 0;) {
            Entry &e = v[static_cast<size_t>(r.items[j])];
            int64_t span = 0;
            for (int c : e.children) {
                const Entry &ch = v[static_cast<size_t>(c)];
                if (!ch.mapped)
                    continue;
                // One counter for the child itself, plus the counters below it for every
                // occurrence. A table T OCCURS 3 with two plain children has span 2 and adds 1 + 2
                // * 3 = 7 to its parent.
                span += 1 + (ch.occurs != 0 ? ch.span * ch.occurs : ch.span);
                // Checked inside the loop so that no larger span is multiplied by an OCCURS count
                // one level up, which keeps the product within int64_t.
                if (span > 0x1fffffff)
                    refuse(ch.at, "the record needs more occurrence counters than the format holds");
            }
            e.span = span;
        }
        // Slots top-down: a first child follows its parent, a sibling the
        // previous sibling's share.
        for (int k : r.items) {
            Entry &e = v[static_cast<size_t>(k)];
            // The first counter after e's own belongs to its first mapped child. If the table T
            // from the example above gets slot 1, its children get 2 and 3, and the next sibling
            // of T gets 8. Unmapped children use no slot.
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
        refuse(v.front().at, "every record is marked skip");
    return recs;
}

} // namespace xd_copybook
