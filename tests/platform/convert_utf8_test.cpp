// cobstringconvert with a UTF-8 program code set: every pair of codes is a
// check and a copy, and a destination that is too short gets whole
// characters only.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"

namespace {

// Covers cobstringconvert when program and document text are both UTF-8, so that no character
// changes its bytes. The fixture selects that code set before each test and restores the previous
// one afterwards, because the setting is shared by the whole process. Good and malformed texts go
// through every pair in kPairs, while short destinations are tried from program to document only.
class Utf8Convert : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = rt_get_codeset();
        rt_set_codeset(XD_CODESET_UTF8);
    }
    void TearDown() override { rt_set_codeset(saved_); }
    int32_t saved_ = XD_CODESET_UTF8;
};

const int32_t kPairs[][2] = {{XD_CODE_PROGRAM, XD_CODE_DOCUMENT},
                             {XD_CODE_DOCUMENT, XD_CODE_PROGRAM},
                             {XD_CODE_PROGRAM, XD_CODE_PROGRAM},
                             {XD_CODE_DOCUMENT, XD_CODE_DOCUMENT}};

TEST_F(Utf8Convert, TextIsCheckedAndCopied) {
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 and more";
    for (const auto &p : kPairs) {
        SCOPED_TRACE(testing::Message() << p[0] << " to " << p[1]);
        int32_t need = -1, state = 5;
        ASSERT_EQ(cobstringconvert(text.data(), static_cast<int32_t>(text.size()), p[0], nullptr,
                                   &need, p[1], 0, &state),
                  RT_CONVERT_OK);
        EXPECT_EQ(state, 0);
        EXPECT_EQ(need, static_cast<int32_t>(text.size()));
        // The destination is four bytes longer than the text, so the marks left at its end show
        // that neither padding nor a terminator is written.
        std::string out(text.size() + 4, '#');
        int32_t len = static_cast<int32_t>(out.size());
        ASSERT_EQ(cobstringconvert(text.data(), static_cast<int32_t>(text.size()), p[0], &out[0],
                                   &len, p[1], 0, nullptr),
                  RT_CONVERT_OK);
        EXPECT_EQ(len, need);
        EXPECT_EQ(out, text + "####");
        // Nothing to convert.
        len = 3;
        // A null source is accepted when its length is 0, and the length word must fall from 3 to
        // 0.
        EXPECT_EQ(cobstringconvert(nullptr, 0, p[0], &out[0], &len, p[1], 0, nullptr),
                  RT_CONVERT_OK);
        EXPECT_EQ(len, 0);
    }
}

TEST_F(Utf8Convert, ShortDestinationGetsWholeCharacters) {
    const std::string text = "ab\xE2\x82\xAC" "c"; // a b euro c: 6 bytes
    // The euro sign takes the bytes 2 to 4. Room for 5 therefore holds "ab" and the sign, while
    // room for 4 or 3 stops after "ab". A negative room counts as none.
    const struct {
        int32_t room;
        int32_t got;
    } cases[] = {{5, 5}, {4, 2}, {3, 2}, {2, 2}, {0, 0}, {-1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room);
        std::string out(8, '#');
        int32_t len = c.room;
        EXPECT_EQ(cobstringconvert(text.data(), 6, XD_CODE_PROGRAM, &out[0], &len,
                                   XD_CODE_DOCUMENT, 0, nullptr),
                  RT_CONVERT_NO_ROOM);
        EXPECT_EQ(len, c.got);
        EXPECT_EQ(out.substr(0, static_cast<size_t>(c.got)), text.substr(0, static_cast<size_t>(c.got)));
        // Bytes beyond the last whole character must stay untouched, even those within the room
        // given.
        EXPECT_EQ(out.substr(static_cast<size_t>(c.got)), std::string(8 - static_cast<size_t>(c.got), '#'));
    }
}

TEST_F(Utf8Convert, MalformedTextIsRefused) {
    // The last text has its bad byte after 40 ASCII bytes, so a check that passes quickly over
    // long ASCII runs must still find it.
    const std::string bad[] = {"ab\xC3", "\xC0\xAF", "x\xED\xA0\x80y", "\xF8\x88\x80\x80\x80",
                               std::string(40, 'a') + "\xFF" + std::string(3, 'b')};
    for (const std::string &b : bad) {
        for (const auto &p : kPairs) {
            SCOPED_TRACE(testing::Message() << b.size() << " bytes, " << p[0] << " to " << p[1]);
            int32_t len = 77;
            EXPECT_EQ(cobstringconvert(b.data(), static_cast<int32_t>(b.size()), p[0], nullptr,
                                       &len, p[1], 0, nullptr),
                      RT_CONVERT_INVALID);
            EXPECT_EQ(len, 77); // a length query leaves the word alone
            char out[64];
            len = sizeof out;
            EXPECT_EQ(cobstringconvert(b.data(), static_cast<int32_t>(b.size()), p[0], out, &len,
                                       p[1], 0, nullptr),
                      RT_CONVERT_INVALID);
            // With a destination the word is set to 0, so a caller that ignores the return code
            // sees an empty result.
            EXPECT_EQ(len, 0);
        }
    }
}

} // namespace
