// cobxml-describe on copybooks as they are written in existing programs:
// generated lines stay in columns 8-72 for names of any length, the fixed
// format's identification area and tabs are read as the compiler reads
// them, outputs never overwrite the input. What the tool generates is
// compiled with cobc where it is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool.h"

namespace {

using namespace xd_describe_test;

// Every line of generated COBOL text fits in columns 1-72.
void expect_within_72(const std::string &text) {
    // Splits the text at newlines and measures each piece. A last line without a newline is still
    // measured, and empty text passes with nothing checked, which is why the callers assert the
    // tool's exit status first.
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        // EXPECT rather than ASSERT, so one run reports every line that is too long, with its
        // number and text. The size is in bytes and the newline is not part of it.
        EXPECT_LE(line.size(), 72u) << "line " << n << ": " << line;
    }
}

// The letter, a hyphen and 28 more of the letter: 1 + 1 + 28 = 30 characters. Different letters
// give different names, so one record can hold several of them.
std::string name30(char c) { return std::string(1, c) + "-" + std::string(28, c); }

// Record copybooks whose data names (and so the default prefix) are 30
// characters long at every level.
struct LongNames {
    // Becomes the last part of the gtest test name.
    const char *name;
    // Text of rec.cpy, fixed format unless the options hold --free.
    std::string copybook;
    // Pasted unquoted into the shell command by describe(), so one string can carry several
    // options and their arguments.
    std::string options;
    std::string prefix; // of the generated names
    // Lines of fixed-format COBOL, each with its own indentation and newline, put after the
    // PERFORM of the set-up paragraph.
    std::string uses;   // statements that name the long items, or ""
};

// Three scopes build four rows: the first scope's copybook is used twice, once with the prefix the
// tool takes from the record name and once with --prefix. A row without --prefix must give the
// record name as its prefix, because the test performs the paragraph of that name.
std::vector<LongNames> long_names() {
    std::vector<LongNames> out;
    std::string rec = name30('R');
    {
        // Seven blanks put the level number in column 8. The input lines themselves stay within
        // column 72; the longest, the COMP-3 item, ends in column 67, so nothing of the copybook
        // is cut on reading.
        std::string c = "       01 " + rec + ".\n";
        c += "          05 " + name30('A') + " PIC X(4).\n";
        c += "          05 " + name30('B') + " OCCURS 3.\n";
        c += "             10 " + name30('C') + " PIC S9(5)V99 COMP-3.\n";
        c += "      *>XML name \"a-long-xml-name-for-the-element-that-has-it\"\n";
        c += "             10 " + name30('D') + " PIC X(2).\n";
        out.push_back({"record_and_items", c, "", rec, ""});
        // Here the prefix and the record name are both 30 characters but differ, so a generated
        // name built from the wrong one does not match the PERFORM in the test.
        out.push_back({"long_prefix", c, "--prefix " + name30('P'), name30('P'), ""});
    }
    {
        // 01 to 49, one level inside the other.
        std::string c = "       01 " + rec + ".\n";
        // Each pass adds one level below the previous one. Items 02 to 48 are groups without a
        // picture, and the item at level 49 holds the one byte of data.
        for (int l = 2; l <= 49; ++l) {
            // Pads to two digits: 2 gives "02" and 49 stays "49".
            std::string lv = (l < 10 ? "0" : "") + std::to_string(l);
            // Letter, hyphen, number, hyphen and a fill of N make 30 characters whatever the
            // number of digits. Level 2 gives "C-2-" and 26 N; level 28 gives "C-28-" and 25 N.
            // The letter repeats after 26 levels (2 and 28 both give C), so it is the number that
            // keeps the names distinct.
            std::string nm = std::string(1, static_cast<char>('A' + l % 26)) + "-" + std::to_string(l) + "-" +
                             std::string(30 - 3 - std::to_string(l).size(), 'N');
            // The picture goes on the innermost item alone, since an item with a picture cannot
            // have items below it.
            c += "           " + lv + " " + nm + (l == 49 ? " PIC X." : ".") + "\n";
        }
        out.push_back({"every_level", c, "", rec, ""});
    }
    {
        // Names of 63 characters, the longest cobc takes: each ends by
        // column 72 with what follows it on its line (a period), at any
        // depth, in the record and in the counters (LN-CTR- and 56).
        std::string r63 = "R-" + std::string(61, 'R'), b63 = "B-" + std::string(61, 'B');
        // LN-CTR- takes 7 characters, so a 56-character item name gives a counter name of exactly
        // 63. A longer prefix in this row needs a shorter name here.
        std::string i63 = "I-" + std::string(61, 'I'), c56 = "C-" + std::string(54, 'C');
        // Free format, so the entry can start in column 1. In the generated fixed-format text a
        // name of 63 that starts in column 8 ends in column 70, which leaves column 71 for its
        // period.
        std::string c = "01 " + r63 + ".\n";
        // Groups G2 to G9 get levels 5, 10 and so on to 40, each inside the one before. G9 occurs
        // twice, so the items below it need a subscript for it.
        for (int l = 2; l <= 9; ++l)
            c += std::string(static_cast<size_t>(l), ' ') + std::to_string(5 * (l - 1)) + " G" + std::to_string(l) +
                 (l == 9 ? " OCCURS 2" : "") + ".\n";
        // This item is a table inside the table G9, so it takes two subscripts, as in (1 2) below.
        // It names itself as its key, which puts one 63-character name twice in a single entry,
        // with a third name of that length for the index.
        c += "   49 " + b63 + " OCCURS 2 ASCENDING KEY IS " + b63 + " INDEXED BY " + i63 +
             " PIC X(2) VALUE \"a value long enough to go on to a continuation line\".\n";
        // A sibling of the inner table, not a part of it: one subscript, that of G9, is enough for
        // it and for its counter.
        c += "   49 " + c56 + " PIC X.\n";
        // Long names stand on lines of their own from column 8. After the usual 11 blanks a name
        // of 63 would end in column 74, outside the program text area.
        std::string uses = "           MOVE 'x' TO\n       " + b63 + "\n           (1 2)\n" +
                           "           SET\n       " + i63 + "\n           TO 1\n" +
                           "           MOVE 'y' TO\n       " + c56 + "\n           (2)\n" +
                           "           MOVE 1 TO\n       LN-CTR-" + c56 + "\n           (2)\n" +
                           "           DISPLAY\n       " + r63 + "\n";
        out.push_back({"names_of_63_characters", c, "--free --prefix LN", "LN", uses});
    }
    return out;
}

// Holds no state; it ties the suite to its parameter type, so that each row runs as a separate
// test.
class LongNamesTest : public ::testing::TestWithParam<LongNames> {};

// The width of the lines is checked first because it needs no compiler; then cobc checks a program
// that copies both generated files and names the long items. Width alone would not show a name
// that was cut or split wrongly, and the compile step does.
TEST_P(LongNamesTest, GeneratedLinesStayInColumns8To72AndCompile) {
    const LongNames &c = GetParam();
    // Removed with all its files when the test body is left, also by a failed ASSERT or by
    // GTEST_SKIP.
    TempDir dir;
    Output o = describe(dir, c.copybook, c.options);
    // ASSERT, because describe() deletes earlier outputs: after a refusal the texts are normally
    // empty, and the width checks below would pass on nothing.
    ASSERT_EQ(o.rc, 0) << o.diagnostics;
    expect_within_72(o.cpy);
    expect_within_72(o.setup);
    if (!have_cobc())
        GTEST_SKIP() << "cobc is not installed";
    // Set by cobc_check to cobc's exit status, or to -1 if it did not exit normally.
    int rc = 0;
    // No storage is passed because gen.cpy declares the record itself. The PERFORM finds its
    // paragraph in gen-setup.cpy, which the program copies after STOP RUN. With a 30-character
    // prefix this line ends in column 56.
    std::string msgs = cobc_check(dir, "", "           PERFORM " + c.prefix + "-SET-UP\n" + c.uses, &rc);
    EXPECT_EQ(rc, 0) << msgs << o.cpy << o.setup;
}

// The row's name must be unique in its table and made of letters, digits and underscores, or gtest
// rejects it as a test name.
INSTANTIATE_TEST_SUITE_P(Copybooks, LongNamesTest, ::testing::ValuesIn(long_names()),
                         [](const ::testing::TestParamInfo<LongNames> &info) { return std::string(info.param.name); });

// The same record written in different ways gives the same output.
struct SameAs {
    // Says which way of writing the record the row covers.
    const char *name;
    // Must describe the same items as kPlain, with the same names, pictures and annotations; only
    // layout may differ.
    std::string copybook;
    // Used for this copybook and not for the plain one, so an option here may change how the text
    // is read but not what is generated.
    std::string options;
};

// The reference for SameOutput, also used as an ordinary valid input by the overwrite test. A
// change to an item or an annotation here has to be made in every SameAs row too.
const char kPlain[] = "       01 ORDER-REC.                          *>XML name \"order\"\n"
                      "          05 ORD-ID             PIC X(8).     *>XML attribute\n"
                      "      *>XML name \"customer\"\n"
                      "          05 ORD-CUSTOMER       PIC X(20).\n"
                      "          05 ORD-QTY            PIC 9(4).\n";

class SameOutput : public ::testing::TestWithParam<SameAs> {};

// Runs the tool twice and compares all three outputs byte for byte, so spacing, sequence numbers
// and the split of annotations over lines must leave no trace in what is generated.
TEST_P(SameOutput, AsThePlainCopybook) {
    const SameAs &c = GetParam();
    TempDir dir;
    // Both runs share the folder, the file name rec.cpy and the base gen, so a difference in
    // output can come only from the copybook text or the options. describe() keeps the outputs in
    // strings and deletes the files before the next run, so the second run cannot pass on files
    // left by the first.
    Output plain = describe(dir, kPlain, "");
    ASSERT_EQ(plain.rc, 0) << plain.diagnostics;
    Output o = describe(dir, c.copybook, c.options);
    ASSERT_EQ(o.rc, 0) << o.diagnostics;
    EXPECT_EQ(o.cpy, plain.cpy);
    EXPECT_EQ(o.setup, plain.setup);
    EXPECT_EQ(o.header, plain.header);
}

// In the tabs row, the tab after "12" leads to column 9 and three blanks put level 05 in column
// 12. On the same line the picture ends in column 41, and the four tabs after it lead past columns
// 48, 56, 64 and 72, so the digits start in column 73 and are read as sequence numbers.
INSTANTIATE_TEST_SUITE_P(
    Copybooks, SameOutput,
    ::testing::Values(
        // Columns 73-80 hold sequence numbers, after annotations too.
        SameAs{"sequence_numbers",
               "       01 ORDER-REC.                          *>XML name \"order\"        00010000\n"
               "          05 ORD-ID             PIC X(8).     *>XML attribute           00020000\n"
               "      *>XML name \"customer\"                                             00030000\n"
               "          05 ORD-CUSTOMER       PIC X(20).                              00040000\n"
               "          05 ORD-QTY            PIC 9(4).                               ORDR0005\n",
               ""},
        // An annotation continues on the next annotation line.
        SameAs{"annotation_on_two_lines",
               "       01 ORDER-REC.                          *>XML name \"order\"        00010000\n"
               "      *>XML                                                             00020000\n"
               "          05 ORD-ID             PIC X(8).     *>XML attribute           00030000\n"
               "      *>XML                                                             00040000\n"
               "      *>XML name                                                        00050000\n"
               "      *>XML \"customer\"                                                  00060000\n"
               "          05 ORD-CUSTOMER       PIC X(20).                              00070000\n"
               "          05 ORD-QTY            PIC 9(4).                               00080000\n",
               ""},
        // Tabs advance to the next multiple of 8 columns, as cobc reads them.
        SameAs{"tabs",
               "\t01 ORDER-REC.\t\t\t\t*>XML name \"order\"\n"
               "000020\t   05 ORD-ID\t\tPIC X(8).\t*>XML attribute\n"
               "      *>XML name \"customer\"\n"
               "\t   05 ORD-CUSTOMER\tPIC X(20).\n"
               "12\t   05 ORD-QTY\t\tPIC 9(4).\t\t\t\t00050000\n",
               ""},
        SameAs{"free_format",
               "01 ORDER-REC. *>XML name \"order\"\n"
               "  05 ORD-ID PIC X(8). *>XML attribute\n"
               "  *>XML name \"customer\"\n"
               "  05 ORD-CUSTOMER PIC X(20).\n"
               "\t05 ORD-QTY\tPIC 9(4).\n",
               "--free"}),
    [](const ::testing::TestParamInfo<SameAs> &info) { return std::string(info.param.name); });

// The opening quote is in column 52 and the 20 letters fill columns 53 to 72. One letter fewer
// would bring the closing quote back into the text area and make the copybook valid.
TEST(Describe, AnnotationPastColumn72IsCut) {
    TempDir dir;
    // The closing quote is in column 73: the name is not closed.
    Output o = describe(dir,
                        "       01 R.\n"
                        "          05 A PIC X.                   *>XML name \"abcdefghijklmnopqrst\"\n",
                        "");
    // Status 1 is a fault found in the copybook; the refusal to overwrite the input, tested below,
    // gives 2.
    EXPECT_EQ(o.rc, 1);
    // A search rather than a comparison, because the tool is given the full path and the temporary
    // folder comes before rec.cpy in the message.
    EXPECT_NE(o.diagnostics.find("rec.cpy:2: annotation name: text not closed"), std::string::npos)
        << o.diagnostics;
}

// No output file may be the input copybook: refused before anything is
// written, the copybook unchanged.
TEST(Describe, OutputThatIsTheInputIsRefused) {
    // The tool derives three files from BASE: BASE.cpy, BASE-setup.cpy and BASE.h. The first three
    // rows make each of them the input in turn. The last one reaches orders.cpy by another
    // spelling of the path, which a comparison of the names as text would miss.
    struct Row {
        const char *input; // name of the copybook in the folder
        const char *base;  // -o BASE
    } rows[] = {{"orders.cpy", "orders"}, {"orders-setup.cpy", "orders"}, {"orders.h", "orders"},
                {"orders.cpy", "./sub/../orders"}};
    for (const Row &r : rows) {
        // Adds the row to each failure message, since all the rows run inside one test.
        SCOPED_TRACE(std::string(r.input) + " -o " + r.base);
        TempDir dir;
        // The path ./sub/../orders resolves only if the folder sub exists.
        std::system(("mkdir '" + dir.path + "/sub'").c_str());
        dir.write(r.input, kPlain);
        std::string err = dir.path + "/stderr";
        // Runs the tool directly because describe() fixes the input as rec.cpy and the base as
        // gen, which can never collide. The cd makes both relative names refer to the temporary
        // folder.
        int st = std::system(("cd '" + dir.path + "' && '" + XD_DESCRIBE_TOOL + "' -o " + r.base + " " + r.input +
                              " 2>'" + err + "'")
                                 .c_str());
        // WEXITSTATUS has a meaning only after a normal exit; a tool ended by a signal gives -1
        // and fails here.
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2);
        std::string msg = read_file(err);
        EXPECT_NE(msg.find("is the input copybook"), std::string::npos) << msg;
        // Compares the whole file, so a copybook that was truncated or rewritten is noticed even
        // if the tool then reported the error.
        EXPECT_EQ(read_file(dir.path + "/" + r.input), kPlain);
        // The set-up file stands for the other outputs: it must not have been written. read_file
        // gives "" for a missing file, and the row whose input is orders-setup.cpy is exempt
        // because there the file exists with the copybook in it.
        EXPECT_EQ(read_file(dir.path + "/orders-setup.cpy").empty() || std::string(r.input) == "orders-setup.cpy",
                  true);
    }
}

} // namespace

namespace {

// A copybook the tool accepts: what the generated copybook holds, and a
// program around it that cobc must accept.
struct Accepted {
    // Names the rule the row shows; it ends the test's name.
    const char *name;
    std::string copybook;
    // Also applied to same_descriptors_as, so both headers are made under the same conditions.
    std::string options;
    // Looked for as pieces of text, exactly as spelled. A clause the generator may spread over two
    // lines is given in parts, such as "ASCENDING KEY IS ST-SKU" and "SX SY.".
    std::vector<std::string> in_cpy;     // texts the generated copybook holds
    // Guards against annotations, skipped entries and replaced text that find their way into the
    // output.
    std::vector<std::string> not_in_cpy; // texts it must not hold
    // Run without the row's members, so it must not COPY any.
    std::string same_descriptors_as;     // copybook with the same header (descriptor bytes, offsets), or ""
    // Written without periods: the one after the STOP RUN that cobc_check adds ends the sentence.
    std::string statements;              // PROCEDURE DIVISION statements for the cobc check
    // Needed with --no-record, where gen.cpy lacks the record and the program has to copy rec.cpy
    // itself.
    std::string storage;                 // WORKING-STORAGE before COPY 'gen.cpy'
    // Pairs of a path relative to the folder and the text of the file; the path may include a
    // subfolder, as in inc/parts.cpy.
    std::vector<std::pair<std::string, std::string>> members; // files beside the copybook
};

class AcceptedTest : public ::testing::TestWithParam<Accepted> {};

// Checks go from the cheapest to the one that needs a compiler: exit status, expected and unwanted
// texts, width, descriptors against a reference copybook, then cobc on a program that uses the
// record.
TEST_P(AcceptedTest, GeneratedCopybookHoldsTheRecordAndCompiles) {
    const Accepted &c = GetParam();
    TempDir dir;
    for (const auto &m : c.members) {
        // TempDir::write does not create folders, and its stream would fail without a word. For a
        // member directly in the folder, mkdir -p finds the folder there and does nothing.
        std::system(("mkdir -p \"$(dirname '" + dir.path + "/" + m.first + "')\"").c_str());
        dir.write(m.first, m.second);
    }
    // The tool runs from inside the folder, which is what makes a relative option such as -I inc
    // find the members just written.
    Output o = describe(dir, c.copybook, c.options);
    ASSERT_EQ(o.rc, 0) << o.diagnostics;
    // An accepted copybook must give no messages at all, so a warning fails the test as well.
    EXPECT_EQ(o.diagnostics, "");
    for (const std::string &t : c.in_cpy)
        EXPECT_NE(o.cpy.find(t), std::string::npos) << t << "\n" << o.cpy;
    for (const std::string &t : c.not_in_cpy)
        EXPECT_EQ(o.cpy.find(t), std::string::npos) << t << "\n" << o.cpy;
    expect_within_72(o.cpy);
    expect_within_72(o.setup);
    // The reference runs in a folder of its own. In the first one it would replace rec.cpy and the
    // generated files, which the cobc check below still has to read.
    if (!c.same_descriptors_as.empty()) {
        TempDir other;
        Output ref = describe(other, c.same_descriptors_as, c.options);
        ASSERT_EQ(ref.rc, 0) << ref.diagnostics;
        // Equal headers show that the extra clauses changed no descriptor; the generated copybooks
        // themselves are expected to differ.
        EXPECT_EQ(o.header, ref.header);
    }
    if (!have_cobc())
        GTEST_SKIP() << "cobc is not installed";
    int rc = 0;
    // A syntax check only: the statements have to name existing items with the right subscripts,
    // but they are never executed.
    std::string msgs = cobc_check(dir, c.storage, c.statements, &rc);
    EXPECT_EQ(rc, 0) << msgs << o.cpy << o.setup;
}

// With --prefix P the counters are STOCK 1, ST-COUNT 2, ST-STATE 3, ST-ITEM 4, then three for each
// of the 10 entries; the FILLER and the skipped ST-WORK have none. So ST-SKU starts at slot 5, and
// 4 + 30 = 34 counters of 4 bytes give the 136 bytes of P-SAVED-1. Adding an item here changes the
// numbers expected in the named_counters row.
const char kTable[] = "       01 STOCK.\n"
                      "          05 ST-COUNT PIC 9(2) VALUE 0.\n"
                      "          05 ST-STATE PIC X VALUE 'O'.        *>XML attribute\n"
                      "             88 ST-OPEN VALUE 'O'.\n"
                      "             88 ST-SHUT VALUES 'C' 'S' THRU 'T'.\n"
                      "          05 FILLER PIC X(2) VALUE '--'.\n"
                      "          05 ST-ITEM OCCURS 10 TIMES\n"
                      "                ASCENDING KEY IS ST-SKU INDEXED BY SX SY.\n"
                      "             10 ST-SKU PIC X(6).\n"
                      "             10 ST-NAME PIC X(10) JUSTIFIED RIGHT.\n"
                      "             10 ST-QTY PIC ZZZ9 BLANK WHEN ZERO.\n"
                      "             10 ST-WORK PIC X.                  *>XML skip\n"
                      "                88 ST-DONE VALUE 'Y'.\n";

// The items of kTable with the same names, pictures, OCCURS and annotations, but without VALUE,
// conditions, key, indexes, JUSTIFIED and BLANK WHEN ZERO. The two must be changed together, as
// their headers are compared.
const char kTableBare[] = "       01 STOCK.\n"
                          "          05 ST-COUNT PIC 9(2).\n"
                          "          05 ST-STATE PIC X.        *>XML attribute\n"
                          "          05 FILLER PIC X(2).\n"
                          "          05 ST-ITEM OCCURS 10.\n"
                          "             10 ST-SKU PIC X(6).\n"
                          "             10 ST-NAME PIC X(10).\n"
                          "             10 ST-QTY PIC ZZZ9.\n"
                          "             10 ST-WORK PIC X.                  *>XML skip\n";

// Compiles only if the clauses survive: SEARCH ALL needs the key and the index, SET ST-SHUT needs
// its condition name, and ST-DONE(1) needs the condition on an item marked skip. The same
// statements serve the row with --no-record, where the names come from rec.cpy instead.
const char kUseTable[] = "           SET SX TO 1\n"
                         "           SET SY TO SX\n"
                         "           SEARCH ALL ST-ITEM\n"
                         "               AT END DISPLAY 'none'\n"
                         "               WHEN ST-SKU(SX) = 'A-1' DISPLAY ST-NAME(SX)\n"
                         "           END-SEARCH\n"
                         "           IF ST-OPEN SET ST-SHUT TO TRUE END-IF\n"
                         "           SET ST-DONE(1) TO TRUE\n";

// Rows are filled by position in the order of the fields of Accepted, so an empty string must be
// kept for a field that is not used. An empty reference copybook turns the header comparison off;
// empty statements still leave the generated files to be compiled.
std::vector<Accepted> accepted() {
    std::vector<Accepted> v;
    // Every clause reaches the generated record as written; the
    // descriptors are those of the record without the clauses.
    v.push_back({"clauses_carried_through",
                 kTable,
                 "",
                 {"05 ST-COUNT PIC 9(2) VALUE 0.", "88 ST-OPEN VALUE 'O'.", "88 ST-SHUT VALUES 'C' 'S' THRU 'T'.",
                  "05 FILLER PIC X(2) VALUE '--'.", "ASCENDING KEY IS ST-SKU", "SX SY.",
                  "10 ST-NAME PIC X(10) JUSTIFIED RIGHT.", "10 ST-QTY PIC ZZZ9 BLANK WHEN ZERO.",
                  "88 ST-DONE VALUE 'Y'."},
                 {"*>XML"},
                 kTableBare,
                 kUseTable,
                 "",
                 {}});
    // The program keeps COPYing its own record.
    v.push_back({"record_left_out",
                 kTable,
                 "--no-record",
                 {"01 STOCK-CTR-1.", "STOCK-DATA-1"},
                 {"10 ST-SKU", "01 STOCK."},
                 kTableBare,
                 kUseTable,
                 "       COPY 'rec.cpy'.\n",
                 {}});
    // Literals of every kind, one longer than a line.
    v.push_back({"literals",
                 "01 r. 05 a pic x(70) value \"it's a long text that does not fit on one line of fixed-form"
                 "at source\".\n 05 b pic x(2) value x'0d0a'. 05 c pic n(2) value n'ab'.\n"
                 " 05 d pic x(4) value all '*'. 05 e pic s9(3)v9 value -12.5. 05 f pic x(3) value spaces.\n",
                 "--free",
                 {"      -    \"", "value x'0d0a'.", "value n'ab'.", "value all '*'.",
                  "value -12.5.", "value spaces."},
                 {},
                 "",
                 "           IF a(1:4) NOT = \"it's\" OR b NOT = X'0D0A'\n"
                 "               DISPLAY a\n           END-IF\n",
                 "",
                 {}});
    // A named counter over every item's slot; a table's items in an
    // OCCURS group; save and restore paragraphs per record.
    v.push_back({"named_counters",
                 kTable,
                 "--prefix P",
                 {"01 P-COUNTERS-1 REDEFINES P-CTR-1.", "02 P-CTR-STOCK PIC S9(9) COMP-5.",
                  "02 P-CTR-ST-ITEM PIC S9(9) COMP-5.", "02 FILLER OCCURS 10.", "03 P-CTR-ST-SKU PIC S9(9) COMP-5.",
                  "counter P-CTR-ST-SKU, P-SLOT-1(5)", "01 P-SAVED-1 PIC X(136)."},
                 {"P-CTR-ST-WORK", "P-CTR-FILLER"},
                 "",
                 "           MOVE 3 TO P-CTR-ST-ITEM\n"
                 "           MOVE 1 TO P-CTR-ST-SKU(2) P-CTR-ST-STATE\n"
                 "           PERFORM P-SAVE-COUNTERS-1\n"
                 "           PERFORM P-RESTORE-COUNTERS-1\n",
                 "",
                 {}});
    // A data name used twice names the first item's counter only.
    v.push_back({"named_counters_of_repeated_names",
                 "01 r.\n 05 a.\n  10 v pic x(2).\n 05 b.\n  10 v pic x(3).\n 05 filler pic x. *>XML name \"f\"\n",
                 "--free --prefix P",
                 {"02 P-CTR-v PIC", "02 P-CTR-b PIC", "counter P-CTR-v, P-SLOT-1(3)", "counter P-SLOT-1(5)"},
                 {},
                 "",
                 "           MOVE 0 TO P-CTR-v\n",
                 "",
                 {}});
    // Condition names take no storage and change no descriptor.
    v.push_back({"conditions_on_mapped_items",
                 "01 r. *>XML name \"rec\"\n"
                 " 05 kind pic x. 88 is-a value 'A'. 88 is-b value 'B' 'b'.\n"
                 " 05 grp. 88 grp-empty value spaces.\n"
                 "  10 n pic 9(3). 88 small value 0 thru 9. 88 big value 100 thru 999.\n",
                 "--free",
                 {"88 is-b value 'B' 'b'.", "88 grp-empty value spaces.", "88 big value 100 thru 999."},
                 {},
                 "01 r. *>XML name \"rec\"\n 05 kind pic x.\n 05 grp.\n  10 n pic 9(3).\n",
                 "           SET is-a TO TRUE\n           IF small OR grp-empty DISPLAY n END-IF\n",
                 "",
                 {}});
    // Skipped items keep their bytes whatever they are.
    const std::string skipped = "01 r.\n"
                                " 05 a pic x(4).\n"
                                " 05 a-num redefines a pic 9(4). *>XML skip\n"
                                " 05 p usage pointer. *>XML skip\n"
                                " 05 f1 comp-1. *>XML skip\n"
                                " 05 f2 comp-2. *>XML skip\n"
                                " 05 ix usage index. *>XML skip\n"
                                " 05 bl binary-long. *>XML skip\n"
                                " 05 cx pic 9(3) comp-x. *>XML skip\n"
                                " 05 sc pic 99PPP. *>XML skip\n"
                                " 05 grp. *>XML skip\n"
                                "  10 g1 pic x(2).\n"
                                "  10 g2 redefines g1 pic 99.\n"
                                " 05 tail-item pic x.\n"
                                " 05 n pic 9.\n"
                                "66 alias renames a. *>XML skip\n";
    // The offset is the sum of the skipped sizes: a 4, pointer 8, comp-1 4, comp-2 8, index 4,
    // binary-long 4, comp-x 2, 99PPP 2 and grp 2 make 38. The two REDEFINES and the RENAMES add
    // nothing, and neither do the P positions of the picture, which are not stored.
    v.push_back({"skipped_items_x86_64",
                 skipped,
                 "--free",
                 {"tail-item: offset 38,", "05 a-num redefines a pic 9(4).", "05 p usage pointer.",
                  "66 alias renames a."},
                 {},
                 "",
                 "           SET p TO NULL\n           MOVE alias TO tail-item\n",
                 "",
                 {}});
    // The same copybook with a pointer of 4 bytes in place of 8, so the item after the skipped
    // ones moves from 38 to 34.
    v.push_back({"skipped_items_i386",
                 skipped,
                 "--free --i386",
                 {"tail-item: offset 34,"},
                 {},
                 "",
                 "",
                 "",
                 {}});
    // The skip is what makes this table acceptable: the same record without it is the
    // depending_not_skipped row of the refused copybooks.
    v.push_back({"skipped_depending_table",
                 "01 r.\n 05 n pic 9.\n 05 t pic x occurs 1 to 5 depending on n. *>XML skip\n",
                 "--free",
                 {"05 t pic x occurs 1 to 5 depending on n."},
                 {},
                 "",
                 "           MOVE 2 TO n\n           MOVE 'x' TO t(2)\n",
                 "",
                 {}});
    // Level 77 entries, their annotations and condition names are never
    // part of a record.
    v.push_back({"level_77_passed_over",
                 "77 a pic x. *>XML attribute\n77 b pic 9. 88 b-on value 1.\n01 r.\n 05 c pic x.\n"
                 "77 d pic x.\n",
                 "--free",
                 {"05 c pic x."},
                 {"77 a", "77 b", "77 d", "b-on"},
                 "01 r.\n 05 c pic x.\n",
                 "",
                 "",
                 {}});
    // Copybooks written to be COPYed under the program's own 01.
    v.push_back({"wrapped_in_a_record",
                 "       05 ORD-ID PIC X(8).\n"
                 "       05 ORD-QTY PIC 9(4).\n",
                 "--record ORDER-AREA",
                 {"01 ORDER-AREA.", "05 ORD-ID PIC X(8).", "ORDER-AREA: offset 0, size 12"},
                 {},
                 "",
                 "           PERFORM ORDER-AREA-SET-UP\n",
                 "",
                 {}});
    // COPY members from -I folders and beside the copybook, with REPLACING.
    v.push_back({"copy_replacing",
                 "       01 ORDER-REC.\n"
                 "          COPY parts REPLACING ==:PFX:== BY ==ORD==\n"
                 "                              ==OCCURS 10== BY ==OCCURS 20==\n"
                 "                              LEADING ==XX== BY ==ORD==.\n"
                 "          COPY 'money.cpy' REPLACING AMOUNT BY ORD-TOTAL\n"
                 "               == PIC 9(5) == BY == PIC 9(7)V99 ==.\n"
                 "          EXEC SQL INCLUDE SQLCA END-EXEC.\n"
                 "       77 WS-SCRATCH PIC X.\n"
                 "          88 WS-YES VALUE 'Y'.\n",
                 "-I inc",
                 {"05 ORD-ID PIC X(8).", "05 ORD-LINE OCCURS 20.", "10 ORD-SKU PIC X(6).", "05 ORD-TOTAL PIC 9(7)V99."},
                 {"77 WS-SCRATCH", "SQL", "WS-YES", ":PFX:", "XX-"},
                 "",
                 "           MOVE 1 TO ORD-TOTAL\n           MOVE 'A' TO ORD-SKU(20)\n",
                 "",
                 {{"inc/parts.cpy", "      * A shared part.\n"
                                    "          05 :PFX:-ID PIC X(8).\n"
                                    "          05 :PFX:-LINE OCCURS 10.\n"
                                    "             COPY item.\n"},
                  {"inc/item.cpy", "             10 XX-SKU PIC X(6).\n"},
                  {"money.cpy", "          05 AMOUNT PIC 9(5).\n"}}});
    // Pseudo-text that ends with the entry's period, written against the
    // closing ==.
    v.push_back({"copy_replacing_with_periods",
                 "       01 CODE-REC.\n"
                 "          COPY codes REPLACING ==PIC X(4).== BY ==PIC X(8).==\n"
                 "                               ==CD-B PIC 9(2).== BY ==CD-B PIC 9(6).==.\n",
                 "",
                 {"05 CD-A PIC X(8).", "05 CD-B PIC 9(6).", "CD-B: offset 8, size 6", "CODE-REC: offset 0, size 14"},
                 {"X(4)", "9(2)"},
                 "",
                 "           MOVE 123456 TO CD-B\n",
                 "",
                 {{"codes.cpy", "          05 CD-A PIC X(4).\n"
                                "          05 CD-B PIC 9(2).\n"}}});
    // A nested member under two REPLACING phrases: its own COPY's pairs
    // and the outer ones are tried at each place, and text one pair has
    // replaced is not replaced again by the other.
    v.push_back({"nested_copy_replacing_once",
                 "       01 NR.\n"
                 "          COPY outer REPLACING ==YA== BY ==ZA== ==QQ== BY ==RR==.\n",
                 "",
                 {"05 YA PIC X(1).", "05 RR PIC X(3).", "05 YB PIC X(2)."},
                 {"ZA", "QQ", "XA"},
                 "",
                 "           MOVE 'A' TO YA\n           MOVE 'B' TO RR\n",
                 "",
                 {{"outer.cpy", "          COPY inner REPLACING ==XA== BY ==YA==.\n"
                                "          05 YB PIC X(2).\n"},
                  {"inner.cpy", "          05 XA PIC X(1).\n"
                                "          05 QQ PIC X(3).\n"}}});
    return v;
}

// The rows come from a function because they share text built at run time, such as the copybook
// used for both x86_64 and i386.
INSTANTIATE_TEST_SUITE_P(Copybooks, AcceptedTest, ::testing::ValuesIn(accepted()),
                         [](const ::testing::TestParamInfo<Accepted> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A copybook the tool refuses: the place (file and line) and the reason.
struct RefusedRule {
    const char *name;
    // Holds one fault, so that the first message is the one the row expects.
    std::string copybook;
    std::string options;
    std::string where; // file:line, the file relative to the folder ("rec.cpy", "inc/x.cpy")
    // A part of the message that is enough to tell this refusal from others.
    std::string reason;
    // Files to be found by COPY, as in Accepted.
    std::vector<std::pair<std::string, std::string>> members;
};

class RefusedRuleTest : public ::testing::TestWithParam<RefusedRule> {};

// Checks that the message starts with the right place, that it gives the reason, and that no
// generated copybook is left behind.
TEST_P(RefusedRuleTest, PlaceAndReason) {
    const RefusedRule &c = GetParam();
    TempDir dir;
    for (const auto &m : c.members) {
        // Creates the member's subfolder before the write, which cannot do it.
        std::system(("mkdir -p \"$(dirname '" + dir.path + "/" + m.first + "')\"").c_str());
        dir.write(m.first, m.second);
    }
    Output o = describe(dir, c.copybook, c.options);
    EXPECT_EQ(o.rc, 1) << o.diagnostics;
    // Members found through -I are named as found; others by full path.
    std::string full = dir.path + "/" + c.where + ": ";
    // rfind with position 0 matches only at the start, so the expected place must come in the
    // first message. The colon and blank after the line number keep rec.cpy:2 from matching
    // rec.cpy:21.
    bool placed = o.diagnostics.rfind(full, 0) == 0 || o.diagnostics.rfind(c.where + ": ", 0) == 0;
    EXPECT_TRUE(placed) << c.where << "\n" << o.diagnostics;
    EXPECT_NE(o.diagnostics.find(c.reason), std::string::npos) << o.diagnostics;
    // describe() has removed any earlier gen.cpy, and a missing file reads as "".
    EXPECT_EQ(o.cpy, "") << "nothing written";
}

// Reserved words are refused on skipped items too, since these are still declared in the generated
// record. In copy_without_period the member M exists, so the missing period is the fault and not a
// missing member. The member that copies itself is stopped by the nesting limit, and the place
// given is inside that member.
INSTANTIATE_TEST_SUITE_P(
    Copybooks, RefusedRuleTest,
    ::testing::Values(
        RefusedRule{"reserved_word_record", "01 r.\n 05 RECORD pic x.\n", "--free", "rec.cpy:2",
                    "data name RECORD is a COBOL reserved word", {}},
        RefusedRule{"reserved_word_id", "       01 R.\n          05 ID PIC X(4).  *>XML attribute\n", "",
                    "rec.cpy:2", "data name ID is a COBOL reserved word", {}},
        RefusedRule{"reserved_word_skipped", "01 r.\n 05 a pic x.\n 05 count pic 9. *>XML skip\n", "--free",
                    "rec.cpy:3", "data name count is a COBOL reserved word", {}},
        RefusedRule{"skipped_sync", "01 r.\n 05 a pic x.\n 05 b pic s9(4) comp sync. *>XML skip\n", "--free",
                    "rec.cpy:3", "SYNCHRONIZED", {}},
        RefusedRule{"redefines_not_skipped", "01 r.\n 05 a pic x(4).\n 05 b redefines a.\n  10 c pic 9(4).\n",
                    "--free", "rec.cpy:3", "mark it skip, or describe one of the views", {}},
        RefusedRule{"depending_not_skipped", "01 r.\n 05 n pic 9.\n 05 t pic x occurs 1 to 5 depending on n.\n",
                    "--free", "rec.cpy:3", "DEPENDING", {}},
        RefusedRule{"renames_not_skipped", "01 r.\n 05 a pic x.\n66 b renames a.\n", "--free", "rec.cpy:3",
                    "level 66 (RENAMES) cannot be described (mark it skip)", {}},
        RefusedRule{"not_level_01_without_record", "       05 A PIC X.\n", "", "rec.cpy:1", "level 01", {}},
        RefusedRule{"record_with_own_01", "       01 R.\n          05 A PIC X.\n", "--record W", "rec.cpy:1",
                    "has its own 01", {}},
        RefusedRule{"copy_member_missing", "       01 R.\n          COPY NOPE.\n", "", "rec.cpy:2",
                    "COPY member NOPE not found", {}},
        RefusedRule{"refusal_in_a_member", "       01 R.\n          COPY BAD.\n", "-I inc", "inc/BAD.cpy:2",
                    "unknown clause 'COLOR'", {{"inc/BAD.cpy", "      * bad\n          05 A PIC X COLOR RED.\n"}}},
        RefusedRule{"copy_cycle", "       01 R.\n          COPY LOOP.\n", "-I inc", "inc/LOOP.cpy:1",
                    "nested more than 20", {{"inc/LOOP.cpy", "          COPY LOOP.\n"}}},
        RefusedRule{"copy_without_period", "       01 R.\n          COPY M REPLACING ==A== BY ==B==\n", "",
                    "rec.cpy:2", "period", {{"M.cpy", "          05 A PIC X.\n"}}},
        RefusedRule{"exec_without_end", "       01 R.\n          EXEC SQL INCLUDE SQLCA.\n", "", "rec.cpy:2",
                    "END-EXEC", {}}),
    [](const ::testing::TestParamInfo<RefusedRule> &info) { return std::string(info.param.name); });

} // namespace
