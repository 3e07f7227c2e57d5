// The line index over texts long enough for its word-at-a-time scan: every
// CR, LF and CR LF ends a line wherever it falls in a word, and no other
// unit does (those just below and above them, high units included).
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

} // namespace
