// The unit scans of the event-mode handler must give what a unit-by-unit
// loop gives, at every length (the block sizes 2, 4, 8 and 16 and the
// overlapping last block) and wherever the unit that stops them lies, and
// must neither read past a text nor write past the bytes they produce.
// Every text lies at the end of its own heap block, so that the sanitizer
// build sees any read past it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/unit_scan.h"

namespace {

// A copy of the units in a block of exactly their size.
std::unique_ptr<char16_t[]> exact(const std::u16string &s) {
    std::unique_ptr<char16_t[]> p(new char16_t[s.size() > 0 ? s.size() : 1]);
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = s[i];
    return p;
}

// n plain ASCII units, varied so that a block written at the wrong place
// shows.
std::u16string plain(size_t n) {
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char16_t>(u'a' + i % 26));
    return s;
}

const size_t kMaxLen = 40;

struct UnitCase {
    const char *what;
    char16_t unit;
    bool ascii; // in 1..0x7F: a text may keep it
};

const UnitCase kNarrowUnits[] = {
    {"NUL", 0x0000, false},
    {"lowest ASCII", 0x0001, true},
    {"space", 0x0020, true},
    {"DEL, the highest ASCII", 0x007F, true},
    {"first non-ASCII", 0x0080, false},
    {"Latin-1 top", 0x00FF, false},
    {"low byte 0", 0x0100, false},
    {"low byte ASCII", 0x0141, false},
    {"top unit below the sign bit", 0x7FFF, false},
    {"sign bit, low byte 0", 0x8000, false},
    {"sign bit, low byte ASCII", 0x8041, false},
    {"high surrogate", 0xD800, false},
    {"all bits", 0xFFFF, false},
};

TEST(UnitScan, NarrowAsciiMatchesTheUnitLoop) {
    for (const UnitCase &c : kNarrowUnits) {
        for (size_t n = 1; n <= kMaxLen; ++n) {
            for (size_t at = 0; at < n; ++at) {
                std::u16string s = plain(n);
                s[at] = c.unit;
                auto text = exact(s);
                std::vector<char> out(n + 8, '#');
                bool ok = xd_narrow_ascii(text.get(), n, out.data());
                SCOPED_TRACE(std::string(c.what) + ", length " + std::to_string(n) + ", at " +
                             std::to_string(at));
                ASSERT_EQ(c.ascii, ok);
                for (size_t i = n; i < out.size(); ++i)
                    ASSERT_EQ('#', out[i]) << "written past the text at " << i;
                if (ok) {
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_EQ(static_cast<char>(s[i]), out[i]) << "byte " << i;
                }
            }
        }
    }
}

TEST(UnitScan, NarrowAsciiOfNothingWritesNothing) {
    char out[4] = {'#', '#', '#', '#'};
    char16_t unit = u'x';
    EXPECT_TRUE(xd_narrow_ascii(&unit, 0, out));
    EXPECT_EQ(std::string(4, '#'), std::string(out, 4));
}

// The unit-by-unit matches the scans stand for.
size_t same_plain_by_unit(const std::u16string &raw, const std::u16string &run) {
    size_t k = 0;
    while (k < raw.size() && k < run.size() && raw[k] == run[k] && raw[k] != u'&' &&
           raw[k] != 0x0D)
        ++k;
    return k;
}

size_t find_by_unit(const std::u16string &t) {
    size_t k = 0;
    while (k < t.size() && t[k] != u'&' && t[k] != u'<' && t[k] != u'>')
        ++k;
    return k;
}

// A unit placed in the raw text, the run, or both.
struct MatchCase {
    const char *what;
    char16_t raw, run;
};

const MatchCase kMatchUnits[] = {
    {"reference in both", u'&', u'&'},
    {"carriage return in both", 0x0D, 0x0D},
    {"carriage return read as a line feed", 0x0D, 0x0A},
    {"other character", u'x', u'y'},
    {"differs in the high byte only", 0x0041, 0x0141},
    {"differs in the low byte only", 0x4100, 0x4101},
    {"high byte looks like a reference", 0x2600, 0x2600},
    {"high byte looks like a carriage return", 0x0D00, 0x0D00},
    {"reference's low byte under a high byte", 0x0126, 0x0126},
    {"same non-ASCII unit", 0x00E9, 0x00E9},
    {"same surrogate", 0xDC00, 0xDC00},
    {"line feed in both", 0x0A, 0x0A},
};

TEST(UnitScan, SamePlainUnitsMatchesTheUnitLoop) {
    for (const MatchCase &c : kMatchUnits) {
        for (size_t n = 0; n <= kMaxLen; ++n) {
            // The run as long as the raw text, shorter, or longer.
            for (size_t run_n : {n, n / 2, n + 3}) {
                for (size_t at = 0; at <= n; ++at) {
                    std::u16string raw = plain(n), run = plain(run_n);
                    if (at < n)
                        raw[at] = c.raw;
                    if (at < run_n)
                        run[at] = c.run;
                    auto r = exact(raw), u = exact(run);
                    SCOPED_TRACE(std::string(c.what) + ", lengths " + std::to_string(n) + "/" +
                                 std::to_string(run_n) + ", at " + std::to_string(at));
                    ASSERT_EQ(same_plain_by_unit(raw, run),
                              xd_same_plain_units(r.get(), n, u.get(), run_n));
                }
            }
        }
    }
}

TEST(UnitScan, FindRefOrMarkupMatchesTheUnitLoop) {
    const struct {
        const char *what;
        char16_t unit;
    } units[] = {
        {"reference", u'&'},
        {"markup start", u'<'},
        {"markup end", u'>'},
        {"reference's byte high", 0x2600},
        {"markup start's byte under a high byte", 0x013C},
        {"markup end's byte high", 0x3E00},
        {"semicolon", u';'},
    };
    for (const auto &c : units) {
        for (size_t n = 0; n <= kMaxLen; ++n) {
            for (size_t at = 0; at <= n; ++at) {
                // The unit at `at`, and a second one later that must not win.
                for (bool second : {false, true}) {
                    std::u16string t = plain(n);
                    if (at < n)
                        t[at] = c.unit;
                    if (second && at + 3 < n)
                        t[at + 3] = u'<';
                    auto p = exact(t);
                    SCOPED_TRACE(std::string(c.what) + ", length " + std::to_string(n) +
                                 ", at " + std::to_string(at) + (second ? ", then markup" : ""));
                    ASSERT_EQ(find_by_unit(t), xd_find_ref_or_markup(p.get(), n));
                }
            }
        }
    }
}

} // namespace
