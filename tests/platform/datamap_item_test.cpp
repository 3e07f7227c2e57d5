// Translation of compiled descriptors into data-map descriptions, the
// handle table under concurrent use, and the XML PARSE handler's use of
// the data-map library for whole documents.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/datamap.h"
#include "platform/runtime.h"

namespace {

// Runs hand-made descriptors through xd_dm_item_from, then uses descriptions and handles as a
// caller would: DMInit gives a handle, DMSetCblData stores text in an item, DMGetCblData reads it
// back, DMTerm ends the handle. Every descriptor starts zeroed with size 7, digits 5 and scale 2,
// so these three can be recognised after translation and the picture stays null unless a test sets
// it. A translated picture is a heap copy that the test frees. Tests that change the code set
// restore it through a fixture, because it outlives the single test.
xd_item descriptor(uint8_t category, uint8_t usage, uint8_t sign, uint32_t flags) {
    xd_item d;
    memset(&d, 0, sizeof d);
    d.size = 7;
    d.digits = 5;
    d.scale = 2;
    d.category = category;
    d.usage = usage;
    d.sign = sign;
    d.item_flags = flags;
    return d;
}

TEST(DataMapItem, TranslatesCategoryUsageAndSign) {
    // Categories 2 and 3 both become 19, so a description cannot be turned back into its
    // descriptor.
    struct Case { uint8_t category; int32_t expect; } categories[] = {
        {1, 16}, {2, 19}, {3, 19}, {4, 17}, {5, 20}, {6, 21}, {7, 22}, {8, 18}};
    for (const Case &c : categories) {
        SCOPED_TRACE(c.category);
        xd_item d = descriptor(c.category, 0, 0, 0);
        xd_dm_item out;
        // out is uninitialised until the call succeeds, so ASSERT must stop the test before any
        // field is read.
        ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
        EXPECT_EQ(out.category, c.expect);
        EXPECT_EQ(out.length, 7);
        EXPECT_EQ(out.digits, 5);
        EXPECT_EQ(out.scale, 2);
        EXPECT_EQ(out.picture, nullptr);
    }
    // Descriptor usages 0, 1 and 11 share result 8, and usage 5 becomes 0, so a 0 in the
    // description is a usage of its own and not an unset field.
    struct UsageCase { uint8_t usage; int32_t expect; } usages[] = {
        {0, 8}, {1, 8}, {11, 8}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 5}, {7, 6}, {8, 7}, {12, 9}};
    for (const UsageCase &c : usages) {
        SCOPED_TRACE(c.usage);
        xd_item d = descriptor(1, c.usage, 0, 0);
        xd_dm_item out;
        ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
        EXPECT_EQ(out.usage, c.expect);
    }
    // The codes cross over: 1 becomes 2 and 2 becomes 1, 3 becomes 4 and 4 becomes 3. Row {0, 0}
    // still expects is_signed 1, so that field follows the flag and not the sign code.
    struct SignCase { uint8_t sign; int32_t expect; } signs[] = {
        {0, 0}, {1, 2}, {2, 1}, {5, 1}, {3, 4}, {4, 3}};
    for (const SignCase &c : signs) {
        SCOPED_TRACE(c.sign);
        xd_item d = descriptor(1, 1, c.sign, XD_ITEM_SIGNED);
        xd_dm_item out;
        ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
        EXPECT_EQ(out.sign, c.expect);
        EXPECT_EQ(out.is_signed, 1);
    }
    xd_item d = descriptor(6, 2, 0, 0); // national usage keeps the national category
    xd_dm_item out;
    ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
    EXPECT_EQ(out.category, 21);
    EXPECT_EQ(out.is_signed, 0);
    d = descriptor(0, 3, 0, 0); // no category: national text
    ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
    EXPECT_EQ(out.category, 21);
    EXPECT_EQ(out.usage, 2);
    EXPECT_NE(xd_dm_item_from(nullptr, &out), 0);
    EXPECT_NE(xd_dm_item_from(&d, nullptr), 0);
}

TEST(DataMapItem, CopiesThePicture) {
    char text[16] = "ZZ9.99-\0\0\0\0\0\0\0\0";
    xd_item d = descriptor(4, 0, 0, 0);
    d.picture = text;
    d.picture_len = 7;
    xd_dm_item out;
    ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
    ASSERT_NE(out.picture, nullptr);
    // The copy has its own storage, which is why each successful translation in this test needs
    // its own free.
    EXPECT_NE(out.picture, text);
    EXPECT_STREQ(out.picture, "ZZ9.99-");
    free(out.picture);
    d.picture_len = 3; // only the counted bytes
    ASSERT_EQ(xd_dm_item_from(&d, &out), 0);
    EXPECT_STREQ(out.picture, "ZZ9");
    free(out.picture);
}

TEST(DataMapItem, TranslatedItemConverts) {
    char pic[] = "ZZ9.99-";
    xd_item d = descriptor(4, 0, 0, 0);
    d.picture = pic;
    d.picture_len = 7;
    xd_dm_item item;
    ASSERT_EQ(xd_dm_item_from(&d, &item), 0);
    int32_t h = DMInit(XD_DM_MODE_FILE, 0, 0, 0, 0);
    ASSERT_GT(h, 0);
    char data[8] = {};
    // The item takes seven bytes, one for each picture position. -3.5 gets a second decimal, its
    // unused Z positions turn into spaces and the sign lands on the trailing minus: two spaces,
    // then 3.50-.
    ASSERT_EQ(DMSetCblData(h, &item, data, XD_DM_OPT_TEXT, "-3.5", 4), 0);
    EXPECT_EQ(std::string(data, 7), "  3.50-");
    DMTerm(h);
    free(item.picture);
}

TEST(DataMapHandles, ConcurrentInitAndTermGiveDistinctHandles) {
    const int kThreads = 8, kRounds = 500;
    // Sized before the threads start, and each thread appends to its own inner vector alone, so no
    // lock is needed.
    std::vector<std::vector<int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int r = 0; r < kRounds; ++r) {
                int32_t a = DMInit(0, 0, 0, 0, 0);
                int32_t b = DMInit(1, 0, 0, ',', '.');
                seen[t].push_back(a);
                seen[t].push_back(b);
                if (a == b || a <= 0 || b <= 0) return;
                DMTerm(a);
                DMTerm(b);
            }
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(2 * kRounds));
        for (int32_t h : seen[t]) {
            EXPECT_GT(h, 0);
            // Each of the 8 threads holds at most two handles at a time, so 16 slots are enough. A
            // handle left open by an earlier test in the same process would take one of them.
            EXPECT_LE(h, 2 * kThreads); // slots are reused, the table stays small
        }
    }
}

// The XML PARSE handler's fixed descriptions with its buffer sizes.
class ParseHandlerUse : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rt_get_codeset(); }
    // Runs even after a failed ASSERT, so a changed code set cannot reach the next test.
    void TearDown() override { rt_set_codeset(saved_); }
    int32_t saved_ = XD_CODESET_UTF8;
};

TEST_F(ParseHandlerUse, NationalDocumentToUtf8AndBack) {
    int32_t h = DMInit(XD_DM_MODE_FILE, 0, 0, 0, 0);
    ASSERT_GT(h, 0);
    // <a>中€😀</a> in UTF-16LE
    const unsigned units[] = {'<', 'a', '>', 0x4E2D, 0x20AC, 0xD83D, 0xDE00, '<', '/', 'a', '>'};
    std::string doc;
    for (unsigned u : units) {
        doc.push_back(static_cast<char>(u & 0xFF));
        doc.push_back(static_cast<char>(u >> 8));
    }
    xd_dm_item item{static_cast<int32_t>(doc.size()), 21, 9, 0, 0, 0, 0, nullptr};
    std::vector<char> scratch(2 * doc.size(), 0);
    // Carries the buffer's capacity in and the number of bytes written, with the NUL, out.
    int32_t count = static_cast<int32_t>(scratch.size());
    ASSERT_EQ(DMGetCblData(h, &item, doc.data(), XD_DM_OPT_TEXT, scratch.data(), &count), 0);
    std::string utf8 = "<a>\xE4\xB8\xAD\xE2\x82\xAC\xF0\x9F\x98\x80</a>";
    // 3 + 3 + 3 + 4 + 4 = 17 bytes of UTF-8, and the NUL makes 18.
    EXPECT_EQ(count, static_cast<int32_t>(utf8.size()) + 1);
    EXPECT_EQ(std::string(scratch.data()), utf8);

    // Back: the text sits in a zero-filled buffer handed over whole.
    std::vector<char> back(scratch.size(), 0);
    memcpy(back.data(), utf8.data(), utf8.size());
    // Four bytes more than the document, room for two padding units; the '?' fill would show
    // through if they were not written.
    std::string dest(doc.size() + 4, '?');
    item.length = static_cast<int32_t>(dest.size());
    ASSERT_EQ(DMSetCblData(h, &item, &dest[0], XD_DM_OPT_TEXT, back.data(),
                           static_cast<int32_t>(back.size())),
              0);
    EXPECT_EQ(dest.substr(0, doc.size()), doc);
    EXPECT_EQ(dest.substr(doc.size()), std::string(" \0 \0", 4));
    DMTerm(h);
}

TEST_F(ParseHandlerUse, EbcdicContentExactLength) {
    rt_set_codeset(XD_CODESET_IBM1140);
    int32_t h = DMInit(XD_DM_MODE_PARSE, 0, 0, 0, 0);
    ASSERT_GT(h, 0);
    std::string content = "Pr\xC3\xA9is \xE2\x82\xAC"; // "Préis €": 7 characters
    xd_dm_item item{7, 19, 8, 0, 0, 0, 0, nullptr};
    std::string dest(7, '?');
    ASSERT_EQ(DMSetCblData(h, &item, &dest[0], XD_DM_OPT_TEXT, content.data(),
                           static_cast<int32_t>(content.size())),
              0);
    EXPECT_EQ(dest, "\xD7\x99\x51\x89\xA2\x40\x9F");
    DMTerm(h);
}

TEST_F(ParseHandlerUse, LargeDocumentConverts) {
    rt_set_codeset(XD_CODESET_IBM037);
    int32_t h = DMInit(XD_DM_MODE_PARSE, 0, 0, 0, 0);
    ASSERT_GT(h, 0);
    std::string doc(1 << 20, '\xC1'); // 1 MiB of 'A'
    xd_dm_item item{static_cast<int32_t>(doc.size()), 19, 8, 0, 0, 0, 0, nullptr};
    std::vector<char> out(2 * doc.size());
    int32_t count = static_cast<int32_t>(out.size());
    ASSERT_EQ(DMGetCblData(h, &item, doc.data(), XD_DM_OPT_TEXT, out.data(), &count), 0);
    // Each 0xC1 becomes one byte of UTF-8, so the count is 1048576 + 1, well past what 16 bits can
    // hold.
    EXPECT_EQ(count, static_cast<int32_t>(doc.size()) + 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[doc.size() - 1], 'A');
    DMTerm(h);
}

} // namespace
