// The line index over texts long enough for its word-at-a-time scan: every
// CR, LF and CR LF ends a line wherever it falls in a word, and no other
// unit does (those just below and above them, high units included).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/encoding.h"

namespace {

std::vector<int32_t> reference_starts(const std::u16string &t) {
    std::vector<int32_t> starts{0};
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == 0x0D) {
            if (i + 1 < t.size() && t[i + 1] == 0x0A)
                ++i;
            starts.push_back(static_cast<int32_t>(i + 1));
        } else if (t[i] == 0x0A) {
            starts.push_back(static_cast<int32_t>(i + 1));
        }
    }
    return starts;
}

TEST(LineIndex, MatchesALineByLineScan) {
    static const char16_t kUnits[] = {u'a',   0x0D,   0x0A,   0x0C,   0x0E,   0x09, 0x0B,
                                      0x00,   0x8000, 0x800D, 0xFFFF, 0x010A, u' ', 0x0D0A};
    uint32_t seed = 777;
    for (int run = 0; run < 2000; ++run) {
        std::u16string text;
        size_t len = static_cast<size_t>(run % 67);
        for (size_t i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Mostly plain units, so that whole words pass the fast scan.
            unsigned pick = (seed >> 16) % 64;
            text.push_back(pick < sizeof kUnits / sizeof kUnits[0] ? kUnits[pick] : u'x');
        }
        int32_t count = 0;
        int32_t *starts =
            xd_build_line_starts(text.data(), static_cast<uint32_t>(text.size()), &count);
        ASSERT_NE(nullptr, starts);
        std::vector<int32_t> want = reference_starts(text);
        ASSERT_EQ(want, std::vector<int32_t>(starts, starts + count)) << "run " << run;
        std::free(starts);
    }
    // A long text whose index grows past its first capacity.
    std::u16string many;
    for (int i = 0; i < 5000; ++i)
        many += i % 2 ? u"ab\r\n" : u"\n";
    int32_t count = 0;
    int32_t *starts = xd_build_line_starts(many.data(), static_cast<uint32_t>(many.size()), &count);
    ASSERT_NE(nullptr, starts);
    EXPECT_EQ(reference_starts(many), std::vector<int32_t>(starts, starts + count));
    std::free(starts);
}

// The index built as far as the lines asked for, in steps of every size
// (one line at a time, jumps, a line past the end, asking again for a line
// already indexed), holds exactly the first entries of the whole index.
TEST(LineIndex, BuiltInStepsAgreesWithTheWholeIndex) {
    const std::u16string texts[] = {u"", u"one line", u"a\r\nb\rc\nd\r\n", u"\r\r\n\n\r",
                                    u"x\r", u"long line without an end of line at all"};
    std::u16string many;
    for (int i = 0; i < 300; ++i)
        many += i % 3 ? u"abcdefg\r\n" : u"\n";
    std::vector<std::u16string> all(std::begin(texts), std::end(texts));
    all.push_back(many);
    for (const std::u16string &t : all) {
        std::vector<int32_t> want = reference_starts(t);
        for (size_t step : {size_t(1), size_t(2), size_t(7), size_t(1000)}) {
            SCOPED_TRACE(testing::Message() << "text of " << t.size() << " units, step " << step);
            XdLineIndex ix;
            for (size_t lines = 1; lines <= want.size() + step; lines += step) {
                ASSERT_TRUE(xd_line_index_reach(&ix, t.data(), static_cast<uint32_t>(t.size()),
                                                lines));
                size_t expect = std::min(lines, want.size());
                ASSERT_EQ(expect, ix.used);
                EXPECT_EQ(std::vector<int32_t>(want.begin(), want.begin() + expect),
                          std::vector<int32_t>(ix.starts, ix.starts + ix.used));
                // Asking again for fewer lines changes nothing.
                ASSERT_TRUE(xd_line_index_reach(&ix, t.data(), static_cast<uint32_t>(t.size()), 1));
                EXPECT_EQ(expect, ix.used);
            }
            xd_line_index_free(&ix);
        }
    }
}

} // namespace
