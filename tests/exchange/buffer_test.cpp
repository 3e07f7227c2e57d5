// The output text buffer: growable and fixed forms, finishing into a stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "exchange/exchange.h"

namespace {

// For a memory file, file_name_len carries the size of the data item, which is why the size
// parameter ends up there.
xd_file_info block(uint32_t flags = 0, int32_t memory_size = 0) {
    xd_file_info f;
    // Zeroing leaves the stream null, so a buffer made from this block has nowhere to write unless
    // a test sets one.
    std::memset(&f, 0, sizeof f);
    f.flags = flags;
    f.file_name_len = memory_size;
    return f;
}

void append(xd_out_buffer *buf, const std::string &s) {
    xd_out_append(buf, s.data(), static_cast<int32_t>(s.size()));
}

TEST(GrowableBuffer, StartsWithOneBlockOfSpaces) {
    xd_file_info f = block();
    xd_out_buffer *buf = xd_out_create(&f);
    ASSERT_NE(buf, nullptr);
    // A negative capacity counts 4096-byte blocks, so -1 is one block; a fixed buffer has its byte
    // size here as a positive number.
    EXPECT_EQ(buf->capacity, -1);
    EXPECT_EQ(buf->length, 0);
    EXPECT_EQ(buf->stream, nullptr);
    ASSERT_GE(buf->room, 4096u);
    EXPECT_EQ(std::string(buf->data, 4096), std::string(4096, ' '));
    xd_out_finish(buf, 0);
}

// The blocks accounted are exactly those the text needs.
TEST(GrowableBuffer, AccountsTheBlocksNeeded) {
    struct Case {
        size_t first, second;
        int32_t capacity;
    };
    // 4000 + 96 fills one block exactly and stays at -1, while one byte more needs a second. 4000
    // + 10000 is 14000 bytes, more than three blocks (12288), so it gives -4.
    const Case cases[] = {{4000, 96, -1}, {4000, 97, -2}, {4000, 200, -2}, {4000, 10000, -4},
                          {0, 4096 * 3, -3}, {4096, 1, -2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        xd_file_info f = block();
        xd_out_buffer *buf = xd_out_create(&f);
        std::string a(c.first, 'a'), b(c.second, 'b');
        append(buf, a);
        append(buf, b);
        EXPECT_EQ(buf->capacity, c.capacity);
        EXPECT_EQ(buf->length, static_cast<int32_t>(c.first + c.second));
        EXPECT_EQ(std::string(buf->data, static_cast<size_t>(buf->length)), a + b);
        // The room allocated may exceed the blocks accounted, but must not fall below them.
        EXPECT_GE(buf->room, static_cast<size_t>(-buf->capacity) * 4096);
        xd_out_finish(buf, 0);
    }
}

// Appending in small pieces: the room at least doubles, so it stays
// within twice the text and a block.
TEST(GrowableBuffer, GrowsGeometrically) {
    xd_file_info f = block();
    xd_out_buffer *buf = xd_out_create(&f);
    std::string expected;
    size_t grows = 0, room = buf->room;
    for (int i = 0; i < 300000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        xd_out_append(buf, &c, 1);
        expected.push_back(c);
        // A change of room is the only sign of a reallocation visible from outside, so growth is
        // counted by it.
        if (buf->room != room) {
            ++grows;
            room = buf->room;
        }
    }
    EXPECT_EQ(std::string(buf->data, static_cast<size_t>(buf->length)), expected);
    EXPECT_EQ(buf->capacity, -74); // 300000 bytes in 4096-byte blocks
    EXPECT_LE(buf->room, 2 * expected.size() + 4096);
    // Seven doublings take 4096 to 524288, the first such size that holds 300000 bytes; six reach
    // only 262144.
    EXPECT_LE(grows, 7u);
    EXPECT_EQ(buf->failed, 0);
    xd_out_finish(buf, 0);
}

TEST(GrowableBuffer, NothingAppendedForEmptyOrNegativePieces) {
    xd_file_info f = block();
    xd_out_buffer *buf = xd_out_create(&f);
    xd_out_append(buf, "abc", 0);
    xd_out_append(buf, "abc", -1);
    // A null piece is ignored even with a positive length.
    xd_out_append(buf, nullptr, 3);
    EXPECT_EQ(buf->length, 0);
    xd_out_finish(buf, 0);
}

// A memory file's buffer is the size of its data item: what does not fit
// is dropped, and what is not written stays spaces.
TEST(FixedBuffer, HoldsTheDataItem) {
    struct Case {
        size_t text;
        std::string expected;
    };
    const std::string text(150, 'x');
    // 150 is appended as 75 + 75, and only 25 bytes of the second piece fit. 60 leaves 40 spaces,
    // and 100 fills the item exactly.
    const Case cases[] = {{150, std::string(100, 'x')},
                          {60, std::string(60, 'x') + std::string(40, ' ')},
                          {100, std::string(100, 'x')}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        xd_file_info f = block(XD_FILE_MEMORY, 100);
        xd_out_buffer *buf = xd_out_create(&f);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(buf->capacity, 100);
        // In two pieces, the second one crossing the end.
        append(buf, text.substr(0, c.text / 2));
        // Subtracting the half, rather than halving again, keeps the total right for an odd
        // length.
        append(buf, text.substr(0, c.text - c.text / 2));
        EXPECT_EQ(buf->length, static_cast<int32_t>(std::min<size_t>(c.text, 100)));
        EXPECT_EQ(std::string(buf->data, 100), c.expected);
        // Four more bytes raise the length from 60 to 64, while a full item stays at 100.
        append(buf, "more");
        EXPECT_EQ(buf->length, static_cast<int32_t>(std::min<size_t>(c.text + 4, 100)));
        xd_out_finish(buf, 0);
    }
}

// A zero-sized item still gets a buffer, one that drops whatever is appended. A negative size gets
// none, so there is nothing to finish.
TEST(FixedBuffer, EmptyAndNegativeItems) {
    xd_file_info empty = block(XD_FILE_MEMORY, 0);
    xd_out_buffer *buf = xd_out_create(&empty);
    ASSERT_NE(buf, nullptr);
    append(buf, "abc");
    EXPECT_EQ(buf->length, 0);
    xd_out_finish(buf, 0);
    xd_file_info negative = block(XD_FILE_MEMORY, -1);
    EXPECT_EQ(xd_out_create(&negative), nullptr);
}

TEST(LineEnd, FromTheExportedCharacters) {
    xd_file_info f = block();
    xd_out_buffer *buf = xd_out_create(&f);
    EXPECT_EQ(xd_out_at_line_end(&f, buf), 0);
    // The return value is the number of bytes added, here a carriage return and a line feed.
    EXPECT_EQ(xd_out_line_end(&f, buf), 2);
    EXPECT_EQ(std::string(buf->data, 2), "\r\n");
    EXPECT_EQ(xd_out_at_line_end(&f, buf), 1);
    // The text now ends in a line feed followed by a carriage return; the last two bytes are no
    // longer the pair, so this is not a line end.
    append(buf, "\r");
    EXPECT_EQ(xd_out_at_line_end(&f, buf), 0);
    xd_out_finish(buf, 0);

    // With line breaks turned off nothing is added, and the buffer counts as being at a line end
    // even while empty, unlike the empty buffer above.
    xd_file_info none = block(XD_FILE_NO_LINE_BREAKS);
    buf = xd_out_create(&none);
    EXPECT_EQ(xd_out_line_end(&none, buf), 0);
    EXPECT_EQ(buf->length, 0);
    EXPECT_EQ(xd_out_at_line_end(&none, buf), 1);
    xd_out_finish(buf, 0);
}

class FinishIntoStream : public testing::Test {
protected:
    FinishIntoStream() {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char dir[] = "/tmp/xd_buffer_XXXXXX";
        path_ = std::string(mkdtemp(dir)) + "/out.xml";
    }
    ~FinishIntoStream() override {
        // The file goes first, because rmdir removes only an empty directory.
        std::remove(path_.c_str());
        rmdir(path_.substr(0, path_.rfind('/')).c_str());
    }
    // The name handle is needed only for opening and is released here; the stream stays with the
    // caller, who closes it.
    rt_stream *open() {
        void *name = rt_file_name_open(path_.data(), static_cast<int32_t>(path_.size()), nullptr,
                                       1024);
        rt_stream *s = rt_stream_open(name, RT_STREAM_OUTPUT, nullptr);
        rt_file_name_release(name);
        return s;
    }
    std::string contents() const {
        // Binary mode, so the bytes are compared as written.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string path_;
};

// The text goes to the stream in one write unless the status refuses it.
TEST_F(FinishIntoStream, WritesUnlessRefused) {
    struct Case {
        int32_t status;
        std::string expected;
    };
    // A positive status such as 12 still lets the text out; -9 and -16 hold it back.
    const Case cases[] = {{12, "<r>text</r>"}, {0, "<r>text</r>"}, {-9, ""}, {-16, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The cases share one path, so each opening must begin with an empty file; otherwise text
        // from the earlier cases would show up where none is expected.
        rt_stream *s = open();
        ASSERT_NE(s, nullptr);
        xd_file_info f = block();
        f.stream = s;
        xd_out_buffer *buf = xd_out_create(&f);
        EXPECT_EQ(buf->stream, s);
        append(buf, "<r>text</r>");
        xd_out_finish(buf, c.status);
        // Read while the stream is still open, so finishing must have delivered the bytes already
        // rather than leaving them to the close.
        EXPECT_EQ(contents(), c.expected);
        EXPECT_EQ(s->state, RT_STATE_OK);
        // Finishing the buffer leaves the stream open, in a refused case too, so the test closes
        // it.
        s->ops->close(s);
    }
}

} // namespace
