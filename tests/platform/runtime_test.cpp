// Process lock, environment lookup and byte streams of the run-time stand-in.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/runtime.h"

namespace {

// Exercises the platform layer: a recursive process lock, environment lookup, file names, byte
// streams and the parsing of numbers. A file name is first turned into an object by
// rt_file_name_open, which rt_stream_open then takes together with a mode. The open stream is
// driven through the functions in s->ops, and errors show both in the return value and in
// s->state. The Streams fixture gives each test its own directory and joins the two opening steps
// in one helper.
TEST(RuntimeLock, IsRecursiveAndExcludesOtherThreads) {
    EXPECT_EQ(CBL_THREAD_LOCK(), 0);
    EXPECT_EQ(CBL_THREAD_LOCK(), 0);
    std::atomic<int> entered{0};
    std::thread t([&] {
        // The main thread already holds the lock twice when this thread starts, so the call blocks
        // until both holds are released.
        CBL_THREAD_LOCK();
        entered = 1;
        CBL_THREAD_UNLOCK();
    });
    EXPECT_EQ(CBL_THREAD_UNLOCK(), 0);
    EXPECT_EQ(entered.load(), 0); // still held once by this thread
    EXPECT_EQ(CBL_THREAD_UNLOCK(), 0);
    // Joining has to follow the second unlock; with the lock still held here, the other thread
    // could not finish and the join would never return.
    t.join();
    EXPECT_EQ(entered.load(), 1);
}

TEST(RuntimeEnv, LooksUpTheProcessEnvironment) {
    setenv("XD_RT_TEST_VALUE", "42", 1);
    ASSERT_NE(rt_env_lookup("XD_RT_TEST_VALUE"), nullptr);
    EXPECT_STREQ(rt_env_lookup("XD_RT_TEST_VALUE"), "42");
    unsetenv("XD_RT_TEST_VALUE");
    EXPECT_EQ(rt_env_lookup("XD_RT_TEST_VALUE"), nullptr);
    EXPECT_EQ(rt_env_lookup(nullptr), nullptr);
}

TEST(RuntimeName, CopiesWithoutTrailingSpaces) {
    // Only trailing spaces are dropped, so " lead.xml" keeps its first byte. "abc" fits a limit of
    // 3, while "abcd  " still has four bytes after trimming and is refused. The last row gives its
    // length explicitly, because a plain literal would end at the embedded NUL.
    struct Case { std::string name; int32_t limit; const char *expect; } cases[] = {
        {"out.xml   ", 1024, "out.xml"},
        {" lead.xml", 1024, " lead.xml"},
        {"abc", 3, "abc"},
        {"abcd  ", 3, nullptr}, // longer than the limit
        {"    ", 1024, nullptr},
        {"", 1024, nullptr},
        {std::string("a\0b", 3), 1024, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 9 proves that the call writes the word. It becomes 0 even for refused names,
        // so a refusal shows only in the null result.
        int32_t word = 9;
        void *obj = rt_file_name_open(c.name.data(), static_cast<int32_t>(c.name.size()), &word,
                                      c.limit);
        EXPECT_EQ(word, 0);
        if (c.expect == nullptr) {
            EXPECT_EQ(obj, nullptr);
        } else {
            ASSERT_NE(obj, nullptr);
            EXPECT_STREQ(static_cast<const char *>(obj), c.expect);
        }
        // Refused names reach this call with a null object, so the release function has to accept
        // null.
        rt_file_name_release(obj);
    }
    // The word pointer is null in these calls, so it has to be optional at least when the name is
    // refused.
    EXPECT_EQ(rt_file_name_open(nullptr, 3, nullptr, 1024), nullptr);
    EXPECT_EQ(rt_file_name_open("abc", -1, nullptr, 1024), nullptr);
}

// A temporary directory and helpers to open streams in it.
class Streams : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // array.
        char tmpl[] = "/tmp/xd_rt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // rmdir removes only empty directories. A test that creates anything other than "f" must
        // delete it itself, or the directory stays behind.
        std::remove(path("f").c_str());
        rmdir(dir_.c_str());
    }
    std::string path(const char *leaf) const { return dir_ + "/" + leaf; }

    // Pads the name with three spaces so that each open also depends on trimming. A null result
    // means that either the name or the stream was refused. The name object is released straight
    // after the open, so the stream must not need it later.
    static rt_stream *open(const std::string &name, int32_t mode) {
        std::string padded = name + "   ";
        int32_t word = 0;
        void *obj = rt_file_name_open(padded.data(), static_cast<int32_t>(padded.size()), &word,
                                      1024);
        if (obj == nullptr) return nullptr;
        rt_stream *s = rt_stream_open(obj, mode, &word);
        rt_file_name_release(obj);
        return s;
    }
    static std::string slurp(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static int32_t write(rt_stream *s, const std::string &t) {
        return s->ops->write(s, t.data(), static_cast<int32_t>(t.size()));
    }

    std::string dir_;
};

TEST_F(Streams, OutputThenInput) {
    rt_stream *s = open(path("f"), RT_STREAM_OUTPUT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(write(s, "<a>1</a>"), 8);
    EXPECT_EQ(s->ops->flush(s), 0);
    EXPECT_EQ(s->state, RT_STATE_OK);
    EXPECT_EQ(s->ops->close(s), 0);
    EXPECT_EQ(slurp(path("f")), "<a>1</a>");

    s = open(path("f"), RT_STREAM_INPUT);
    ASSERT_NE(s, nullptr);
    char buf[16];
    EXPECT_EQ(s->ops->read(s, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "<a>1<");
    // Five of the eight bytes are already read, so a request for 16 returns the remaining 3. A
    // short count is not an error, and the end of the file is reported as 0 with the state
    // unchanged.
    EXPECT_EQ(s->ops->read(s, buf, 16), 3);
    EXPECT_EQ(s->ops->read(s, buf, 16), 0); // end
    EXPECT_EQ(s->state, RT_STATE_OK);
    EXPECT_EQ(s->ops->seek(s, 0, 0, 0, 0), 0);
    EXPECT_EQ(s->ops->read(s, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "<a>");
    EXPECT_EQ(s->ops->close(s), 0);
}

TEST_F(Streams, OutputTruncatesAndUpdateKeeps) {
    { std::ofstream(path("f")) << "old content"; }
    rt_stream *s = open(path("f"), RT_STREAM_UPDATE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ops->seek(s, 0, 0, 0, 2), 0); // extend: to the end
    EXPECT_EQ(write(s, "+"), 1);
    s->ops->close(s);
    EXPECT_EQ(slurp(path("f")), "old content+");

    s = open(path("f"), RT_STREAM_UPDATE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ops->seek(s, 0, 0, 0, 0), 0); // rewrite the whole document
    // Writing does not shorten a file: without the truncation, "new" would replace only the first
    // 3 of the 12 old bytes.
    EXPECT_EQ(s->ops->truncate(s, 0, 0), 0);
    EXPECT_EQ(write(s, "new"), 3);
    s->ops->close(s);
    EXPECT_EQ(slurp(path("f")), "new");

    s = open(path("f"), RT_STREAM_OUTPUT);
    ASSERT_NE(s, nullptr);
    // Opening for output empties the file by itself, with no write needed.
    s->ops->close(s);
    EXPECT_EQ(slurp(path("f")), "");
}

TEST_F(Streams, OpenFailures) {
    EXPECT_EQ(open(path("missing"), RT_STREAM_INPUT), nullptr);
    EXPECT_EQ(open(path("no/such/dir"), RT_STREAM_OUTPUT), nullptr);
    EXPECT_EQ(open(path("f"), 2), nullptr); // unknown mode
    EXPECT_EQ(open(dir_, RT_STREAM_INPUT), nullptr); // a directory
    int32_t word = 0;
    EXPECT_EQ(rt_stream_open(nullptr, RT_STREAM_INPUT, &word), nullptr);
    // Unlike the name function, which sets the word to 0 on refusal, opening a stream reports its
    // failure here as well.
    EXPECT_NE(word, 0);
    // Update creates a missing file.
    rt_stream *s = open(path("f"), RT_STREAM_UPDATE);
    ASSERT_NE(s, nullptr);
    s->ops->close(s);
    EXPECT_EQ(access(path("f").c_str(), F_OK), 0);
}

TEST_F(Streams, WriteErrorSetsState31) {
    // On Linux each write to /dev/full fails for lack of space. The error must appear at the write
    // itself, not later at the flush.
    rt_stream *s = open("/dev/full", RT_STREAM_OUTPUT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(write(s, "x"), -1);
    EXPECT_EQ(s->state, RT_STATE_WRITE_ERROR);
    EXPECT_EQ(s->ops->flush(s), 0); // a device: nothing to store
    EXPECT_EQ(s->state, RT_STATE_WRITE_ERROR); // the error stays
    s->ops->close(s);
}

TEST_F(Streams, ReadAndSeekErrorsSetState18) {
    // This open also creates the empty file that the two input opens below need.
    rt_stream *s = open(path("f"), RT_STREAM_OUTPUT);
    ASSERT_NE(s, nullptr);
    char buf[4];
    EXPECT_EQ(s->ops->read(s, buf, 4), -1); // opened for output only
    EXPECT_EQ(s->state, RT_STATE_READ_ERROR);
    s->ops->close(s);

    s = open(path("f"), RT_STREAM_INPUT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ops->seek(s, 0, 0, 0, 7), -1); // unknown origin
    EXPECT_EQ(s->state, RT_STATE_READ_ERROR);
    s->ops->close(s);

    s = open(path("f"), RT_STREAM_INPUT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ops->seek(s, -5, -1, 0, 0), -1); // negative offset
    EXPECT_EQ(s->state, RT_STATE_READ_ERROR);
    EXPECT_EQ(s->ops->truncate(s, 0, 0), -1); // read-only descriptor
    // A later failure replaces the earlier read error, whereas a successful call, such as the
    // flush on /dev/full, leaves the state alone.
    EXPECT_EQ(s->state, RT_STATE_WRITE_ERROR);
    s->ops->close(s);
}

TEST_F(Streams, StandardStreamsAreNotClosed) {
    int32_t word = 0;
    // These names select standard input and output instead of a path. The second is passed with
    // length 5, so its trailing space must be dropped before it is recognised.
    void *ci = rt_file_name_open(":CI:", 4, &word, 1024);
    void *co = rt_file_name_open(":CO: ", 5, &word, 1024);
    rt_stream *in = rt_stream_open(ci, RT_STREAM_INPUT, &word);
    rt_stream *out = rt_stream_open(co, RT_STREAM_OUTPUT, &word);
    rt_file_name_release(ci);
    rt_file_name_release(co);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->fd, 0);
    EXPECT_EQ(out->fd, 1);
    EXPECT_EQ(in->owns_fd, 0);
    EXPECT_EQ(out->ops->flush(out), 0);
    EXPECT_EQ(in->ops->close(in), 0);
    EXPECT_EQ(out->ops->close(out), 0);
    // F_GETFD only queries the descriptor and gives -1 once it is closed. If close had shut it,
    // the test program would lose its own output.
    EXPECT_NE(fcntl(1, F_GETFD), -1); // standard output is still open
}

} // namespace

namespace {

// Every numeric setting reads its text by this one rule.
struct NumberCase {
    const char *text;
    uint64_t max;
    int accepted;
    uint64_t value; // when accepted
};

TEST(RuntimeNumber, OneRuleForEveryNumericSetting) {
    // Spaces and tabs around the digits are skipped, but a newline, a sign or any other character
    // refuses the whole text, and so does a value of zero. Large values are clamped, not refused:
    // 18446744073709551616 is one past the 64-bit maximum and gives UINT64_MAX instead of wrapping
    // to 0.
    const NumberCase cases[] = {
        {"5", 100, 1, 5},
        {" 5", 100, 1, 5},
        {"5 ", 100, 1, 5},
        {"\t5\t ", 100, 1, 5},
        {"0005", 100, 1, 5},
        {"100", 100, 1, 100},
        {"101", 100, 1, 100},                          // above the maximum: the maximum
        {"99999999999999999999999999", 100, 1, 100},   // past 64 bits as well
        {"18446744073709551615", UINT64_MAX, 1, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, 1, UINT64_MAX},
        {"+5", 100, 0, 0},
        {"-5", 100, 0, 0},
        {"0", 100, 0, 0},
        {"000", 100, 0, 0},
        {"", 100, 0, 0},
        {"  ", 100, 0, 0},
        {"5 5", 100, 0, 0},
        {"5x", 100, 0, 0},
        {"0x10", 100, 0, 0},
        {"5.0", 100, 0, 0},
        {"1e3", 100, 0, 0},
        {"5\n", 100, 0, 0},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // No row expects 77, so finding it afterwards proves that refused text left the output
        // untouched.
        uint64_t value = 77;
        EXPECT_EQ(c.accepted, rt_number_text(c.text, c.max, &value));
        EXPECT_EQ(c.accepted != 0 ? c.value : 77u, value);
    }
    uint64_t value = 77;
    EXPECT_EQ(0, rt_number_text(nullptr, 100, &value));
    EXPECT_EQ(77u, value);
}

TEST(RuntimeNumber, EnvironmentSettingOrFallback) {
    unsetenv("XD_RT_TEST_NUMBER");
    EXPECT_EQ(9u, rt_env_number("XD_RT_TEST_NUMBER", 9, 100));
    setenv("XD_RT_TEST_NUMBER", " 42 ", 1);
    EXPECT_EQ(42u, rt_env_number("XD_RT_TEST_NUMBER", 9, 100));
    setenv("XD_RT_TEST_NUMBER", "420", 1);
    EXPECT_EQ(100u, rt_env_number("XD_RT_TEST_NUMBER", 9, 100));
    setenv("XD_RT_TEST_NUMBER", "+42", 1);
    // Refused text counts as unset and gives the fallback 9, while 420 above was valid and only
    // clamped to 100.
    EXPECT_EQ(9u, rt_env_number("XD_RT_TEST_NUMBER", 9, 100));
    unsetenv("XD_RT_TEST_NUMBER");
}

} // namespace
