// The unit scans of the raw start-tag reading: the first of a few units and
// the first ">" outside quotes, against one-unit-at-a-time references, for
// hits at every place of an eight-unit block and at the end of the range.
// Units past the range are units the scan looks for, so that reading them
// would give a wrong answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/unit_scan.h"

namespace {

size_t reference_find(const std::u16string &t, size_t from, size_t to, char16_t a, char16_t b,
                      char16_t c) {
    for (size_t i = from; i < to; ++i)
        if (t[i] == a || t[i] == b || t[i] == c)
            return i;
    return to;
}

size_t reference_tag_end(const std::u16string &t, size_t from, size_t to) {
    char16_t quote = 0;
    for (size_t i = from; i < to; ++i) {
        if (quote != 0) {
            if (t[i] == quote)
                quote = 0;
        } else if (t[i] == u'"' || t[i] == u'\'') {
            quote = t[i];
        } else if (t[i] == u'>') {
            return i;
        }
    }
    return to;
}

TEST(UnitSearch, FindsTheFirstOfItsUnits) {
    struct Case {
        const char16_t *text;
        size_t from, to;
        char16_t a, b, c;
        size_t want;
    } cases[] = {
        {u"", 0, 0, u'&', u'&', u'&', 0},
        {u"abc", 0, 3, u'&', u'&', u'&', 3},
        {u"abc", 3, 3, u'a', u'b', u'c', 3},
        {u"&", 0, 1, u'&', u'&', u'&', 0},
        {u"abcdefg&", 0, 8, u'&', u'&', u'&', 7},
        {u"abcdefgh&", 0, 9, u'&', u'&', u'&', 8},
        {u"abcdefghijklmnop&", 0, 17, u'&', u'"', 0, 16},
        {u"abcdefghijklmnop&", 1, 16, u'&', u'"', 0, 16}, // the hit is just past the range
        {u"a\"b&c", 0, 5, u'&', u'"', 0, 1},
        {u"a\"b&c", 2, 5, u'&', u'"', 0, 3},
        {u"xxxxxxxxxxxx'", 0, 13, u'"', u'\'', u'>', 12},
        // Units that differ from a target in one byte only.
        {u"\u2626\u0126\u2600&", 0, 4, u'&', u'&', u'&', 3},
        {u"\uFF3E>", 0, 2, u'>', u'>', u'>', 1},
    };
    for (const Case &c : cases) {
        std::u16string t(c.text);
        EXPECT_EQ(c.want, xd_find_units(t.data(), c.from, c.to, c.a, c.b, c.c))
            << "from " << c.from << " to " << c.to;
    }
}

TEST(UnitSearch, FindMatchesTheReferenceEverywhere) {
    // A target at each place of the text, the range cut at each length;
    // the units past the range are all targets.
    for (size_t len = 0; len <= 40; ++len) {
        for (size_t hit = 0; hit <= len; ++hit) {
            for (size_t from = 0; from <= 3 && from <= len; ++from) {
                std::u16string t(len, u'x');
                if (hit < len)
                    t[hit] = (hit % 3 == 0) ? u'"' : (hit % 3 == 1) ? u'&' : char16_t(0);
                t += u"&&&&&&&&&&&&&&&&";
                EXPECT_EQ(reference_find(t, from, len, u'"', u'&', 0),
                          xd_find_units(t.data(), from, len, u'"', u'&', 0))
                    << "len " << len << " hit " << hit << " from " << from;
            }
        }
    }
}

TEST(UnitSearch, TagEndSkipsQuotedValues) {
    struct Case {
        const char16_t *text;
        size_t want;
    } cases[] = {
        {u"", 0},
        {u">", 0},
        {u"a b='1'>", 7},
        {u"a b='1>2'>", 9},
        {u"a b=\"1>2\" c='\"'>", 15},
        {u"a b=\"it's\">", 10},
        {u"a b='unclosed>", 14},
        {u"a b=\"x\" c=\"yyyyyyyyyyyyyyyyyyy>\"/>", 33},
        {u"abcdefghijklmno>", 15},
    };
    for (const Case &c : cases) {
        std::u16string t(c.text);
        EXPECT_EQ(c.want, xd_tag_end(t.data(), 0, t.size())) << std::string(t.begin(), t.end());
    }
}

TEST(UnitSearch, TagEndMatchesTheReference) {
    static const char16_t kUnits[] = {u'"', u'\'', u'>', u'a', u' ', u'='};
    uint32_t seed = 4242;
    for (int run = 0; run < 3000; ++run) {
        size_t len = static_cast<size_t>(run % 53);
        std::u16string t;
        for (size_t i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            unsigned pick = (seed >> 16) % 24;
            t.push_back(pick < 6 ? kUnits[pick] : u'x');
        }
        const size_t to = t.size();
        t += u">>>>>>>>>>>>>>>>";
        for (size_t from = 0; from <= 2 && from <= to; ++from)
            ASSERT_EQ(reference_tag_end(t, from, to), xd_tag_end(t.data(), from, to))
                << "run " << run << " from " << from;
    }
}

} // namespace
