// cobxml-describe: the descriptor blocks it generates (COBOL copybook and C
// header forms) equal, byte for byte, the blocks tests/support builds from the
// same description; copybooks it cannot describe are refused with the line
// number and a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/descriptors.h"
#include "tool.h"

namespace {

using xd_test::Block;
using xd_test::ItemDesc;
using namespace xd_describe_test;

// Both constants carry the no-namespace flag because a plain copybook names no namespace. Expected
// items combine them with further flags through a bitwise or, and an item given a namespace by
// annotation leaves this flag out.
const uint32_t kNoNs = XD_ITEM_NO_NS;
const uint32_t kAttr = XD_ITEM_ATTRIBUTE | XD_ITEM_NO_NS;

// Two hex digits make one byte, so "0A20" gives 10 and 32. A single digit left over at the end is
// dropped, empty text gives an empty vector, and std::stoi throws on a pair that does not start
// with a hex digit.
std::vector<unsigned char> unhex(const std::string &h) {
    std::vector<unsigned char> b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// What the generated copybook holds for each record.
struct CobolRecord {
    // Grows as the FILLER entries are read, so the bytes stand in copybook order and equal the
    // storage the compiler would lay out.
    std::vector<unsigned char> block;
    // Stays -1 when the copybook has no counter vector for the record, which no real count can
    // equal, so a missing vector fails the comparison instead of passing as zero. The item count
    // below works the same way.
    int counters = -1;
    int items = -1;
};

// Reads the descriptor blocks (01 ...-DESC-n), counter vectors (01 ...-CTR-n)
// and item counts (...-ITEMS-n) back from the generated copybook.
std::vector<CobolRecord> read_cobol(const std::string &cpy) {
    // Indexed by the number in the generated names less one, not by order of appearance, so the
    // block, the counters and the item count of one record meet in the same element wherever their
    // lines stand.
    std::vector<CobolRecord> recs;
    std::istringstream in(cpy);
    // The kind of 01 entry the current line belongs to. Lines below an 01 entry have no record
    // number of their own, so this and the index below carry it down to them.
    enum { NONE, CTR, DESC } part = NONE;
    size_t cur = 0;
    // Takes the digits after the last hyphen as a record number that counts from 1 and returns the
    // index from 0. For G-DESC-2 the vector grows to at least two elements and the result is 1.
    auto rec = [&](const std::string &line) {
        size_t n = std::stoul(line.substr(line.rfind('-') + 1));
        // Growing only when needed keeps what was already read for other records, since resizing
        // to a smaller number would discard them.
        if (recs.size() < n)
            recs.resize(n);
        return n - 1;
    };
    for (std::string line; std::getline(in, line);) {
        // An asterisk in column 7, index 6 here, marks a comment line in fixed format. Skipping it
        // keeps words inside comments from being taken for entries.
        if (line.size() > 6 && line[6] == '*')
            continue;
        // The line must hold a character other than a blank, because substr throws when the search
        // finds none.
        std::string t = line.substr(line.find_first_not_of(' '));
        // Only the period that ends the entry goes, so the last word can be read as a number or
        // compared with LOW-VALUES and SPACES. A period inside a literal stays, as the closing
        // quote comes after it.
        if (!t.empty() && t.back() == '.')
            t.pop_back();
        // Each 01 entry ends the block being read, whatever it is. The copybook also repeats the
        // user's own records, and without this reset their FILLER and OCCURS lines would be
        // counted into the block before them.
        if (t.rfind("01 ", 0) == 0) {
            part = NONE;
            std::string name = t.substr(3);
            // A name followed by a blank has clauses of its own, as in 01 G-RECORDS PIC S9(9)
            // COMP-5 VALUE 2, and is no group. Only a bare group name opens a descriptor block or
            // a counter vector.
            if (name.find(' ') == std::string::npos && name.find("-DESC-") != std::string::npos) {
                part = DESC;
                cur = rec(name);
            } else if (name.find(' ') == std::string::npos && name.find("-CTR-") != std::string::npos) {
                part = CTR;
                cur = rec(name);
            }
            continue;
        }
        // Looked for under whatever 01 entry is open, since the name itself carries the record
        // number.
        size_t items = t.find("-ITEMS-");
        if (items != std::string::npos) {
            // Skips the two-digit level and its blank, then takes the text up to the next blank as
            // the name. The count is the last word of the line.
            std::string name = t.substr(3, t.find(' ', 3) - 3);
            recs[rec(name)].items = std::stoi(t.substr(t.rfind(' ') + 1));
        }
        // The generated vector puts its OCCURS count last on the line, so the text after the last
        // blank is the number of counters.
        if (part == CTR && t.find("OCCURS") != std::string::npos)
            recs[cur].counters = std::stoi(t.substr(t.rfind(' ') + 1));
        // Only these entries hold bytes of the block; group lines inside it add no storage and are
        // passed over.
        if (part != DESC || t.rfind("10 FILLER PIC X(", 0) != 0)
            continue;
        // The prefix matched above is 16 characters long, so the length starts at index 16, and
        // std::stoul stops at the closing parenthesis.
        size_t n = std::stoul(t.substr(16));
        std::string value = t.substr(t.find("VALUE ") + 6);
        std::vector<unsigned char> &b = recs[cur].block;
        // A figurative constant fills the whole field, so its one word stands for n equal bytes.
        if (value == "LOW-VALUES") {
            b.insert(b.end(), n, 0);
        } else if (value == "SPACES") {
            b.insert(b.end(), n, ' ');
        } else if (value.rfind("X'", 0) == 0) {
            // Drops the leading X and quote and the closing quote: X'0102' is 7 characters, and
            // the 4 from index 2 are the digits.
            std::vector<unsigned char> h = unhex(value.substr(2, value.size() - 3));
            // COBOL pads a VALUE shorter than its PIC X field with blanks on the right, and the
            // block must show the bytes the program would really see.
            h.resize(n, ' ');
            b.insert(b.end(), h.begin(), h.end());
        } else {
            std::string lit;
            // Runs from after the opening quote to before the closing one.
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                lit += value[i];
                // A quote inside a literal is written twice. The first is kept and the second
                // skipped, so 'a''b' gives the three characters a'b.
                if (value[i] == '\'')
                    ++i;
            }
            // Short literals get the same blank padding as short hex values, so every entry adds
            // exactly n bytes and later offsets stay right.
            lit.resize(n, ' ');
            b.insert(b.end(), lit.begin(), lit.end());
        }
    }
    return recs;
}

// The byte arrays of the header's branch for one pointer width.
std::vector<std::vector<unsigned char>> read_header(const std::string &h, int width) {
    // The header holds both layouts in one conditional, 8-byte pointers before the #else and
    // 4-byte pointers after it. The search takes the first match from the top, so no earlier
    // conditional in the header may have an #else.
    size_t from = h.find(width == 8 ? "#if UINTPTR_MAX" : "#else");
    size_t to = h.find(width == 8 ? "#else" : "#endif", from);
    std::vector<std::vector<unsigned char>> out;
    std::string part = h.substr(from, to - from);
    // Every mention of _desc_ in the branch is taken as one array, in order of appearance. A
    // further mention would yield an extra element, which the callers' size checks would report.
    for (size_t at = part.find("_desc_"); at != std::string::npos; at = part.find("_desc_", at + 1)) {
        size_t open = part.find('{', at), close = part.find('}', at);
        std::vector<unsigned char> b;
        // Each byte is written as 0x and two digits. When no further 0x exists the search returns
        // npos, which is larger than close, so the last array ends the loop too.
        for (size_t x = part.find("0x", open); x < close; x = part.find("0x", x + 1))
            b.push_back(static_cast<unsigned char>(std::stoi(part.substr(x + 2, 2), nullptr, 16)));
        out.push_back(b);
    }
    return out;
}

// Where two blocks first differ, for failure messages.
std::string first_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    // When one block is the start of the other, the index stops at the shorter length: blocks of 3
    // and 2 bytes with equal beginnings report byte 2.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

// The record index counts from 0 and must be below the block's record count.
std::vector<unsigned char> bytes_of(const Block &b, size_t r) {
    return std::vector<unsigned char>(b.block_bytes(r), b.block_bytes(r) + b.block_size(r));
}

// One copybook with the items the tool must find in it. The name becomes part of the test's name,
// so it must be unique and use only letters, digits and underscores, as GoogleTest demands.
struct Case {
    const char *name;
    const char *options; // format options
    std::string copybook;
    // A flat list in copybook order in which each item of depth 1 begins another record, so one
    // list can describe several records.
    std::vector<ItemDesc> expected;
};

// Expected sizes and offsets include storage that is not mapped. In usages_free the items before
// the FILLER take 7+4+4+2+2+8+4 = 31 bytes and the FILLER 3, so wname starts at 34. In
// kinds_and_names one occurrence takes 99 bytes, four take 396, and the next item starts there.
const std::vector<Case> &cases() {
    // Built once at the first call and shared after that, so references to its elements stay
    // valid. SetUpParagraphAddressesEveryRecord picks the two-record case by index 3, so new cases
    // belong at the end or that index must move with them.
    static const std::vector<Case> c = {
        {"order_fixed", "",
         "      * An order.\n"
         "       01 ORDER-REC.                          *>XML name \"order\"\n"
         "          05 ORD-ID             PIC X(8).     *>XML attribute name \"id\"\n"
         "          05 ORD-CUSTOMER       PIC X(20).    *>XML name \"customer\"\n"
         "      *>XML name \"item\"\n"
         "          05 ORD-ITEM OCCURS 3 TIMES.\n"
         "             10 ORD-SKU         PIC X(6).     *>XML name \"sku\"\n"
         "             10 ORD-QTY         PIC 9(4)      *>XML name \"qty\"\n"
         "                                VALUE ZERO.\n",
         {{.depth = 1, .level = 1, .name = "order", .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "id", .size = 8, .item_flags = kAttr, .category = 2, .usage = 1},
          {.depth = 2, .name = "customer", .size = 20, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "item", .occurs = 3, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "sku", .size = 6, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "qty", .size = 4, .item_flags = kNoNs, .digits = 4, .category = 1,
           .usage = 1}}},
        {"usages_free", "--free",
         "01 amounts.\n"
         "  03 total pic s9(5)v99.\n"
         "  03 lead PIC S999 SIGN IS LEADING SEPARATE CHARACTER.\n"
         "  03 trail PIC S9(3) TRAILING SEPARATE.\n"
         "  03 emb PIC S9(2) SIGN LEADING.\n"
         "  03 small PIC S9(4) COMP.\n"
         "  03 wide PIC 9(10) USAGE IS COMPUTATIONAL-5.\n"
         "  03 packed PIC S9(7) PACKED-DECIMAL.\n"
         "  03 FILLER PIC X(3).\n"
         "  03 wname PIC N(5).\n"
         "  03 edited PIC ZZ9.99.\n"
         "  03 letters PIC A(3).\n"
         "  03 slashed PIC XX/XX.\n"
         "  03 bins USAGE BINARY.\n"
         "    05 b1 PIC 9(2).\n"
         "    05 b2 PIC S9(18).\n",
         {{.depth = 1, .level = 1, .name = "amounts", .size = 67, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .level = 3, .name = "total", .size = 7, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 7,
           .scale = 2, .sign = 1, .category = 1, .usage = 1},
          {.depth = 2, .level = 3, .name = "lead", .size = 4, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 3,
           .sign = 4, .category = 1, .usage = 1},
          {.depth = 2, .level = 3, .name = "trail", .size = 4, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 3,
           .sign = 3, .category = 1, .usage = 1},
          {.depth = 2, .level = 3, .name = "emb", .size = 2, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 2,
           .sign = 2, .category = 1, .usage = 1},
          {.depth = 2, .level = 3, .name = "small", .size = 2, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 4,
           .category = 1, .usage = 4},
          {.depth = 2, .level = 3, .name = "wide", .size = 8, .item_flags = kNoNs, .digits = 10, .category = 1,
           .usage = 7},
          {.depth = 2, .level = 3, .name = "packed", .size = 4, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 7,
           .category = 1, .usage = 6},
          {.depth = 2, .level = 3, .name = "wname", .offset = 34, .size = 10, .item_flags = kNoNs, .category = 6,
           .usage = 12},
          {.depth = 2, .level = 3, .name = "edited", .picture = "ZZ9.99", .size = 6, .item_flags = kNoNs,
           .digits = 5, .scale = 2, .category = 4, .usage = 1},
          {.depth = 2, .level = 3, .name = "letters", .size = 3, .item_flags = kNoNs, .category = 3, .usage = 1},
          {.depth = 2, .level = 3, .name = "slashed", .picture = "XX/XX", .size = 5, .item_flags = kNoNs,
           .category = 5, .usage = 1},
          {.depth = 2, .level = 3, .name = "bins", .size = 9, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 5, .name = "b1", .size = 1, .item_flags = kNoNs, .digits = 2, .category = 1,
           .usage = 4},
          {.depth = 3, .level = 5, .name = "b2", .size = 8, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 18,
           .category = 1, .usage = 4}}},
        {"kinds_and_names", "",
         "       01 DOC.\n"
         "          05 ANY-ELEMENT OCCURS 4.                *>XML all\n"
         "             10 EL-NAME    PIC X(12).   *>XML name-holder\n"
         "             10 EL-NS      PIC X(40).   *>XML ns-holder\n"
         "             10 EL-TEXT    PIC X(10).   *>XML text\n"
         "             10 EL-AT      PIC X(2).    *>XML attribute\n"
         "             10 EL-SCRATCH PIC X(5).    *>XML skip\n"
         "             10 FILLER     PIC X(30).   *>XML name \"a-name-of-17-char\"\n"
         "          05 INSTR PIC X(20).           *>XML pi\n"
         "          05 FILLER.\n"
         "             10 HIDDEN PIC 9.\n"
         "      *>XML ns \"urn:example:a-rather-long-namespace-name\"\n"
         "          05 TAIL PIC X.\n",
         {{.depth = 1, .level = 1, .name = "DOC", .size = 418, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "", .ns = "", .size = 99, .occurs = 4,
           .item_flags = XD_ITEM_NO_NAME | XD_ITEM_NO_NS | XD_ITEM_ALL_OCCURRENCES, .category = 2, .usage = 1,
           .name_len = 12, .ns_len = 40},
          {.depth = 3, .level = 10, .size = 12, .item_flags = kNoNs | XD_ITEM_NAME_HOLDER, .category = 2,
           .usage = 1},
          {.depth = 3, .level = 10, .size = 40, .item_flags = kNoNs | XD_ITEM_NS_HOLDER, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .size = 10, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "EL-AT", .size = 2, .item_flags = kAttr, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "a-name-of-17-char", .offset = 69, .size = 30, .item_flags = kNoNs,
           .category = 2, .usage = 1},
          {.depth = 2, .name = "", .offset = 396, .size = 20, .item_flags = kNoNs | XD_ITEM_PI, .category = 2,
           .usage = 1},
          {.depth = 2, .name = "TAIL", .ns = "urn:example:a-rather-long-namespace-name", .offset = 417, .size = 1, .category = 2, .usage = 1}}},
        {"two_records_nested_tables", "--free",
         "*> first record\n"
         "01 grid.\n"
         "   05 row occurs 3.\n"
         "      10 cell occurs 4 indexed by cx.\n"
         "         15 v pic 99.\n"
         "         15 w pic x.\n"
         "      10 note pic x(2).\n"
         "   05 aft pic x.\n"
         "01 rec2. *>XML name \"o\"\n"
         "   05 one pic x value 'a'.\n",
         {{.depth = 1, .level = 1, .name = "grid", .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "row", .occurs = 3, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "cell", .occurs = 4, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 4, .level = 15, .name = "v", .size = 2, .item_flags = kNoNs, .digits = 2, .category = 1,
           .usage = 1},
          {.depth = 4, .level = 15, .name = "w", .size = 1, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "note", .size = 2, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "aft", .size = 1, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 1, .level = 1, .name = "o", .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "one", .size = 1, .item_flags = kNoNs, .category = 2, .usage = 1}}},
        // A SIGN clause on a group applies to the signed display numbers
        // below it; the group's other items keep their own form.
        {"sign_on_a_group", "--free",
         "01 signs.\n"
         "  05 g sign leading separate.\n"
         "    10 g-text pic x(3).\n"
         "    10 g-signed pic s9(3).\n"
         "    10 g-plain pic 9(3).\n"
         "    10 g-packed pic s9(3) comp-3.\n"
         "    10 g-own pic s9(2) sign trailing.\n",
         {{.depth = 1, .level = 1, .name = "signs", .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "g", .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "g-text", .size = 3, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 3, .level = 10, .name = "g-signed", .size = 4, .item_flags = kNoNs | XD_ITEM_SIGNED,
           .digits = 3, .sign = 4, .category = 1, .usage = 1},
          {.depth = 3, .level = 10, .name = "g-plain", .size = 3, .item_flags = kNoNs, .digits = 3, .category = 1,
           .usage = 1},
          {.depth = 3, .level = 10, .name = "g-packed", .size = 2, .item_flags = kNoNs | XD_ITEM_SIGNED,
           .digits = 3, .category = 1, .usage = 6},
          {.depth = 3, .level = 10, .name = "g-own", .size = 2, .item_flags = kNoNs | XD_ITEM_SIGNED, .digits = 2,
           .sign = 1, .category = 1, .usage = 1}}},
        // Digit positions with inserted B, 0 or / only are numeric-edited;
        // with X or A they are alphanumeric-edited.
        {"inserted_characters", "",
         "       01 INSERTS.\n"
         "          05 IN-DATE   PIC 99/99/99.\n"
         "          05 IN-SPACED PIC 999B99900.\n"
         "          05 IN-ZEROS  PIC 9(3)0.\n"
         "          05 IN-CODE   PIC XXBXX.\n",
         {{.depth = 1, .level = 1, .name = "INSERTS", .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "IN-DATE", .picture = "99/99/99", .size = 8, .item_flags = kNoNs, .digits = 6,
           .category = 4, .usage = 1},
          {.depth = 2, .name = "IN-SPACED", .picture = "999B99900", .size = 9, .item_flags = kNoNs, .digits = 6,
           .category = 4, .usage = 1},
          {.depth = 2, .name = "IN-ZEROS", .picture = "9990", .size = 4, .item_flags = kNoNs, .digits = 3,
           .category = 4, .usage = 1},
          {.depth = 2, .name = "IN-CODE", .picture = "XXBXX", .size = 5, .item_flags = kNoNs, .category = 5,
           .usage = 1}}},
        // Repetition counts as large as cobc takes: a document buffer of a
        // megabyte and more, mapped or skipped.
        {"large_repetitions", "--free",
         "01 buffers.\n"
         "  05 doc-text pic x(1048576).\n"
         "  05 scratch pic x(16777216). *>XML skip\n"
         "  05 doc-len pic 9(8).\n",
         {{.depth = 1, .level = 1, .name = "buffers", .size = 1048576 + 16777216 + 8, .item_flags = kNoNs,
           .category = 2, .usage = 1},
          {.depth = 2, .name = "doc-text", .size = 1048576, .item_flags = kNoNs, .category = 2, .usage = 1},
          {.depth = 2, .name = "doc-len", .offset = 1048576 + 16777216, .size = 8, .item_flags = kNoNs,
           .digits = 8, .category = 1, .usage = 1}}},
    };
    return c;
}

// The parameterized tests run under the suite name Copybooks/Describe, while the plain TEST cases
// below run under Describe, so a filter for one does not select the other.
class Describe : public ::testing::TestWithParam<Case> {};

// Runs the tool twice. The layout for this process's pointer width is compared with the support
// block in both the COBOL and the C form; the other width has no support block to compare with, so
// there the two generated forms are compared with each other.
TEST_P(Describe, BlocksEqualTheSupportLayout) {
    const Case &c = GetParam();
    Block expected(c.expected);
    // The expected bytes are for the pointer width of the running test, so a 32-bit build must ask
    // the tool for the 32-bit form with --i386.
    const int width = static_cast<int>(sizeof(void *));
    TempDir dir;
    Output o = describe(dir, c.copybook, std::string(c.options) + (width == 4 ? " --i386" : ""));
    ASSERT_EQ(o.rc, 0) << o.diagnostics;
    // A copybook that is accepted must produce no message at all, not even a warning beside a zero
    // status.
    EXPECT_EQ(o.diagnostics, "");
    ASSERT_EQ(o.cpy.empty(), false);
    std::vector<CobolRecord> got = read_cobol(o.cpy);
    // The loop below indexes both lists by record, so a wrong count has to stop the test here. The
    // same holds for the header's arrays.
    ASSERT_EQ(got.size(), static_cast<size_t>(expected.record_count())) << o.cpy;
    std::vector<std::vector<unsigned char>> header = read_header(o.header, width);
    ASSERT_EQ(header.size(), got.size()) << o.header;
    for (size_t r = 0; r < got.size(); ++r) {
        // Counts from 1 to match the numbers in the generated names.
        SCOPED_TRACE("record " + std::to_string(r + 1));
        // Comparing through EXPECT_TRUE lets the message point at the first byte that differs
        // instead of printing the elements of both vectors.
        EXPECT_TRUE(got[r].block == bytes_of(expected, r))
            << first_difference(got[r].block, bytes_of(expected, r)) << "\n" << o.cpy;
        EXPECT_TRUE(header[r] == bytes_of(expected, r)) << first_difference(header[r], bytes_of(expected, r));
        // Checked apart from the bytes because the COBOL program takes the size of its counter
        // vector from this entry, not from the block.
        EXPECT_EQ(got[r].counters, static_cast<int>(expected.counter_count(r)));
        EXPECT_EQ(got[r].items, expected.record(r)->item_count);
    }
    // The other pointer width: the COBOL form with the option equals the
    // header's other branch.
    Output other = describe(dir, c.copybook, std::string(c.options) + (width == 8 ? " --i386" : ""));
    ASSERT_EQ(other.rc, 0) << other.diagnostics;
    std::vector<CobolRecord> got2 = read_cobol(other.cpy);
    // 12 - width turns 8 into 4 and 4 into 8. The header comes from the first run, since it
    // carries both branches whichever width was asked for.
    std::vector<std::vector<unsigned char>> header2 = read_header(o.header, 12 - width);
    ASSERT_EQ(got2.size(), header2.size());
    for (size_t r = 0; r < got2.size(); ++r) {
        EXPECT_TRUE(got2[r].block == header2[r]) << first_difference(got2[r].block, header2[r]);
        // The sizes are unsigned, so they are cast first; in a 32-bit run the difference is
        // negative.
        int64_t diff = static_cast<int64_t>(got[r].block.size()) - static_cast<int64_t>(got2[r].block.size());
        // Each item takes 44 bytes more with 8-byte pointers, and nothing else may change the
        // size: a record of 6 items must differ by exactly 264 bytes.
        EXPECT_EQ(diff, (width == 8 ? 44 : -44) * static_cast<int64_t>(expected.record(r)->item_count));
    }
}

// The generator turns each case's name into the last part of the test name, so a failure names the
// copybook and not just an index.
INSTANTIATE_TEST_SUITE_P(Copybooks, Describe, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Uses the case with two records, since one record could not show that the numbering moves on. The
// second is annotated with the XML name o, yet its address must be taken by the data name rec2,
// the only name the COBOL program knows.
TEST(Describe, SetUpParagraphAddressesEveryRecord) {
    TempDir dir;
    Output o = describe(dir, cases()[3].copybook, "--free --prefix G");
    ASSERT_EQ(o.rc, 0) << o.diagnostics;
    // Seven blanks put the paragraph name in column 8, where fixed format expects it, even though
    // the input was free format.
    EXPECT_NE(o.setup.find("       G-SET-UP.\n"), std::string::npos) << o.setup;
    for (const char *line : {"SET G-TOP-1 TO ADDRESS OF G-DESC-1", "SET G-CTRS-1 TO ADDRESS OF G-CTR-1",
                             "SET G-DATA-1 TO ADDRESS OF grid", "SET G-TOP-2 TO ADDRESS OF G-DESC-2",
                             "SET G-DATA-2 TO ADDRESS OF rec2"})
        EXPECT_NE(o.setup.find(line), std::string::npos) << line << "\n" << o.setup;
    EXPECT_NE(o.cpy.find("01 G-RECORDS PIC S9(9) COMP-5 VALUE 2."), std::string::npos);
    // The records themselves are part of the copybook, every clause as
    // written.
    EXPECT_NE(o.cpy.find("05 one pic x value 'a'."), std::string::npos) << o.cpy;
    EXPECT_NE(o.cpy.find("10 cell occurs 4 indexed by cx."), std::string::npos) << o.cpy;
    // No generated line passes column 72.
    std::istringstream in(o.cpy + o.setup);
    // Fixed format ignores what stands after column 72, so the end of a longer line would be lost
    // when the program is compiled.
    for (std::string line; std::getline(in, line);)
        EXPECT_LE(line.size(), 72u) << line;
}

// Both groups hold an item v, and two macros of one name with different values would clash. The
// first v, at offset 0, keeps the name; the second gets no macro but still counts as an item.
TEST(Describe, HeaderNamesEachDataNameOnce) {
    TempDir dir;
    Output o = describe(dir,
                        "01 r.\n 05 a.\n  10 v pic x(2).\n 05 b.\n  10 v pic x(3).\n", "--free");
    ASSERT_EQ(o.rc, 0) << o.diagnostics;
    EXPECT_NE(o.header.find("#define R_1_V_OFFSET 0\n"), std::string::npos) << o.header;
    // Searches again from one character past the first match, so npos proves there is no second
    // definition.
    EXPECT_EQ(o.header.find("#define R_1_V_OFFSET", o.header.find("#define R_1_V_OFFSET") + 1), std::string::npos);
    EXPECT_NE(o.header.find("#define R_1_B_OFFSET 2\n"), std::string::npos);
    // Slots count from 0 in copybook order, group items included: r 0, a 1, v 2, b 3 and the
    // second v 4. That makes five counters, and b's offset of 2 is the length of the first v.
    EXPECT_NE(o.header.find("#define R_1_B_SLOT 3\n"), std::string::npos);
    EXPECT_NE(o.header.find("#define R_1_COUNTERS 5\n"), std::string::npos);
}

// A copybook the tool must refuse. Each holds a single problem, so the line and reason expected
// are not open to choice.
struct Bad {
    const char *name;
    std::string copybook; // free format
    int line;
    // Any part of the message is enough, so most rows give just the words that tell one refusal
    // from another.
    const char *reason;
};

class Refused : public ::testing::TestWithParam<Bad> {};

// Status 1, a single line of the form path:line: reason, and no copybook: a build script can rely
// on the status, and an editor can jump to the place.
TEST_P(Refused, LineNumberAndReason) {
    const Bad &b = GetParam();
    TempDir dir;
    Output o = describe(dir, b.copybook, "--free");
    EXPECT_EQ(o.rc, 1);
    std::string where = dir.path + "/rec.cpy:" + std::to_string(b.line) + ": ";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(o.diagnostics.rfind(where, 0), 0u) << o.diagnostics;
    EXPECT_NE(o.diagnostics.find(b.reason), std::string::npos) << o.diagnostics;
    // The first newline must also be the last character. Empty diagnostics would give npos on both
    // sides and pass, which is why the prefix check above is needed as well.
    EXPECT_EQ(o.diagnostics.find('\n'), o.diagnostics.size() - 1) << "one line";
    EXPECT_EQ(o.cpy, "") << "nothing written";
}

// In level_mismatch, level 07 follows a 05 and its 10 and equals neither, so the refusal falls on
// the line of the 07 and not on the group above it.
INSTANTIATE_TEST_SUITE_P(
    Copybooks, Refused,
    ::testing::Values(
        Bad{"redefines", "01 r.\n 05 a pic x(4).\n 05 b redefines a pic 9(4).\n", 3,
            "REDEFINES cannot be described (mark it skip, or describe one of the views)"},
        Bad{"depending", "01 r.\n 05 n pic 9.\n 05 t occurs 1 to 5 depending on n pic x.\n", 3, "DEPENDING"},
        Bad{"renames", "01 r.\n 05 a pic x.\n66 b renames a.\n", 3, "level 66"},
        Bad{"no_picture", "01 r.\n 05 a.\n 05 b pic x.\n", 2, "without PICTURE"},
        Bad{"group_picture", "01 r.\n 05 a pic x.\n  10 b pic x.\n", 2, "group item with PICTURE"},
        Bad{"unknown_annotation", "01 r.\n 05 a pic x. *>XML atribute\n", 2, "unknown annotation 'atribute'"},
        Bad{"not_xml_name", "01 r.\n 05 1ST-A pic x.\n", 2, "not an XML name"},
        Bad{"level_mismatch", "01 r.\n 05 a.\n  10 b pic x.\n 07 c pic x.\n", 4, "does not match"},
        Bad{"scaling", "01 r.\n 05 a pic 99PP.\n", 2, "scaling"},
        Bad{"open_literal", "01 r.\n 05 a pic x value 'abc.\n", 2, "literal"},
        Bad{"no_period", "01 r.\n 05 a pic x\n", 2, "period"},
        Bad{"attribute_group", "01 r.\n 05 a. *>XML attribute\n  10 b pic x.\n", 2, "elementary"},
        Bad{"pointer", "01 r.\n 05 a usage pointer.\n", 2, "POINTER"},
        Bad{"dangling_annotation", "01 r.\n 05 a pic x.\n*>XML text\n", 3, "without an item"},
        Bad{"not_level_01", "05 a pic x.\n", 1, "level 01"},
        Bad{"sync", "01 r.\n 05 a pic s9(4) comp sync.\n", 2, "SYNCHRONIZED"},
        Bad{"occurs_zero", "01 r.\n 05 a pic x occurs 0.\n", 2, "OCCURS"},
        Bad{"top_attribute", "01 r. *>XML attribute\n 05 a pic x.\n", 1, "top item"},
        Bad{"too_many_digits", "01 r.\n 05 a pic 9(19) comp.\n", 2, "18 digits"},
        Bad{"unknown_clause", "01 r.\n 05 a pic x color red.\n", 2, "unknown clause"}),
    [](const ::testing::TestParamInfo<Bad> &info) { return std::string(info.param.name); });

TEST(Describe, FixedFormatContinuationIsRefused) {
    TempDir dir;
    Output o = describe(dir,
                        "       01 R.\n"
                        "          05 A PIC X(30) VALUE 'abc\n"
                        "      -    'def'.\n",
                        "");
    EXPECT_EQ(o.rc, 1);
    EXPECT_NE(o.diagnostics.find("rec.cpy:2: "), std::string::npos) << o.diagnostics;
}

// With no arguments, or with an input file that does not exist, the tool must fail. std::system
// returns a wait status rather than the exit code, so the test asks only that it is not zero.
TEST(Describe, UsageErrors) {
    TempDir dir;
    std::string tool = std::string("'") + XD_DESCRIBE_TOOL + "'";
    EXPECT_NE(std::system((tool + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((tool + " -o " + dir.path + "/x " + dir.path + "/missing.cpy 2>/dev/null").c_str()), 0);
}

} // namespace
