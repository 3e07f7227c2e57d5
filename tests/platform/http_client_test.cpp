// HTTP client over plain HTTP against the test server on 127.0.0.1.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "support/http_server.h"

namespace {

// The client's settings are cleared for each test and put back after it.
class HttpClientTest : public ::testing::Test {
protected:
    // The variables are cleared before the context is made, because a context takes its settings
    // at creation. A failed ASSERT here leaves SetUp early, and gtest then skips the test body, so
    // no test runs without a server and an initialised library.
    void SetUp() override {
        ca_.unset();
        timeout_.unset();
        connect_timeout_.unset();
        ASSERT_TRUE(server_.start(options())) << server_.error();
        ASSERT_EQ(WbxInitialize(), 0);
        context_ = make_context();
    }

    // Called from SetUp, when the object is fully built, so an override in a derived fixture takes
    // effect before the server starts.
    virtual xd_test::HttpServerOptions options() { return xd_test::HttpServerOptions(); }

    // "{base}" becomes http://127.0.0.1:PORT and "{port}" the port.
    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> keys[] = {
            {"{base}", server_.url("")}, {"{port}", std::to_string(server_.port())}};
        for (const auto &key : keys) {
            // Searches from the start again after each replacement, so a key may occur more than
            // once: "{base}/goto?to={base}/hello" has both filled in. It ends because no
            // replacement contains the key it stands for.
            for (size_t at; (at = text.find(key.first)) != std::string::npos;)
                text.replace(at, key.first.size(), key.second);
        }
        return text;
    }

    // Members are destroyed in reverse order, so the server goes before the environment variables
    // are put back.
    xd_test::ScopedEnv ca_{"XD_HTTP_CA_BUNDLE"};
    xd_test::ScopedEnv timeout_{"XD_HTTP_TIMEOUT_MS"};
    xd_test::ScopedEnv connect_timeout_{"XD_HTTP_CONNECT_TIMEOUT_MS"};
    xd_test::HttpServer server_;
    // Tests assign this again after changing a setting and release nothing, since every creation
    // hands out the same shared pointer.
    void *context_ = nullptr;
};

// The bytes of the server's /big route.
std::string big_body(size_t n) {
    std::string body(n, '\0');
    // The values run 7, 38, 69 and so on, and repeat every 251 bytes. As 251 does not divide 4096,
    // a block lost or repeated at a buffer edge shifts the pattern and shows up. The first NUL is
    // at index 186 (186 * 31 + 7 = 5773 = 23 * 251), so longer bodies also catch code that treats
    // them as C strings.
    for (size_t i = 0; i < n; ++i)
        body[i] = static_cast<char>((i * 31 + 7) % 251);
    return body;
}

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    // sin_port stays 0 from the initialiser, which lets the kernel choose a free port; getsockname
    // then tells which one. listen is never called, so connections to the port are refused.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // Stays 0 if a call fails, which callers must check before using the result. A failed socket
    // call ends here too, as bind then refuses the descriptor -1.
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &size) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// Needs no server, so it does without the fixture. Repeated initialisation must succeed, and a
// second creation must return the first pointer, not a new object.
TEST(HttpContext, InitialisesOnceAndSharesOneContext) {
    EXPECT_EQ(WbxInitialize(), 0);
    EXPECT_EQ(WbxInitialize(), 0);
    void *first = nullptr;
    void *second = nullptr;
    EXPECT_EQ(WbxCreateContext(&first), 0);
    EXPECT_EQ(WbxCreateContext(&second), 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(WbxCreateContext(nullptr), 0);
}

struct GetCase {
    const char *name;
    // A template for expand, not a finished URL.
    const char *url;
    int32_t status;
    std::string body;
};

// An HTTP error is still a completed transfer: 404 and 500 give rc 0 along with their bodies. An
// empty body must come back as a non-NULL, NUL-terminated buffer of length 0, which
// expect_completed tells apart from no body. Five redirects are the most that are followed; the
// sixth is covered by GetFailuresGiveNoBody.
TEST_F(HttpClientTest, GetReportsStatusAndBodyAsTheyCame) {
    const GetCase cases[] = {
        {"ok", "{base}/hello", 200, "hello, world\n"},
        {"not found keeps its body", "{base}/missing", 404, "<error>not found</error>"},
        {"server error", "{base}/status/500", 500, "status 500"},
        {"empty body", "{base}/empty", 200, ""},
        {"body ended by close", "{base}/until-close", 200, "read until the server closes"},
        {"five redirects", "{base}/chain/5", 200, "end of chain"},
        {"redirect by absolute URL", "{base}/goto?to={base}/hello", 200, "hello, world\n"},
        {"redirect to a 404", "{base}/goto?to=/missing", 404, "<error>not found</error>"},
        {"host name", "http://localhost:{port}/hello", 200, "hello, world\n"},
        {"spaces and capitals", "  HTTP://127.0.0.1:{port}/hello  ", 200, "hello, world\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_completed(http_get(context_, expand(c.url)), c.status, c.body);
    }
}

TEST_F(HttpClientTest, GetReturnsLongAndBinaryBodiesWhole) {
    // Around the first buffer size, and one big enough to grow many times;
    // the pattern holds NUL bytes.
    const size_t sizes[] = {1, 4095, 4096, 4097, (size_t{1} << 22) + 3};
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        const Reply reply = http_get(context_, expand("{base}/big?n=") + std::to_string(n));
        EXPECT_EQ(reply.rc, 0);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.length, static_cast<int32_t>(n));
        EXPECT_TRUE(reply.terminated);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a mismatch, up
        // to 4 MiB of binary data each.
        EXPECT_TRUE(reply.body == big_body(n)) << "body differs";
    }
}

// Bodies around a bound, framed by Content-Length, by closing and by
// chunks. The stalled replies never end by themselves: a client that waited
// for the whole body would run into the time-out (28) instead of stopping
// at the bound (63), either from the Content-Length or from the bytes.
struct BoundCase {
    const char *name;
    const char *query; // after /big?
    // Inclusive: a body of exactly this many bytes is still delivered, so 0 allows only an empty
    // one.
    int32_t max_body;
    int32_t rc;        // 0: the whole body of n bytes
    // Read only when rc is 0; the failing cases leave it 0.
    size_t n;
};

TEST_F(HttpClientTest, BoundedTransfersStopWhenTheBodyPassesTheBound) {
    // Must come before the context is made, or the stalled cases would run under the default
    // time-out.
    timeout_.set("5000");
    context_ = make_context();
    // In the case with n=10 only ten bytes arrive, far below the bound of 5000, so just the
    // announced length can stop it. The stalled cases without a length send 300000 bytes and can
    // be stopped only by counting what arrives.
    const BoundCase cases[] = {
        {"at the bound, with length", "n=5000", 5000, 0, 5000},
        {"at the bound, ended by close", "n=5000&length=none", 5000, 0, 5000},
        {"at the bound, chunked", "n=5000&length=chunked", 5000, 0, 5000},
        {"one past, with length", "n=5001", 5000, CURLE_FILESIZE_EXCEEDED, 0},
        {"one past, ended by close", "n=5001&length=none", 5000, CURLE_FILESIZE_EXCEEDED, 0},
        {"one past, chunked", "n=5001&length=chunked", 5000, CURLE_FILESIZE_EXCEEDED, 0},
        {"length over the bound, body stalled", "n=10&length=1000000000&stall=1", 5000,
         CURLE_FILESIZE_EXCEEDED, 0},
        {"no length, stalled past the bound", "n=300000&length=none&stall=1", 5000,
         CURLE_FILESIZE_EXCEEDED, 0},
        {"chunked, stalled past the bound", "n=300000&length=chunked&stall=1", 5000,
         CURLE_FILESIZE_EXCEEDED, 0},
        {"bound 0, empty body", "n=0", 0, 0, 0},
        {"bound 0, empty body ended by close", "n=0&length=none", 0, 0, 0},
        {"bound 0, one byte", "n=1", 0, CURLE_FILESIZE_EXCEEDED, 0},
        {"bound 0, one byte ended by close", "n=1&length=none", 0, CURLE_FILESIZE_EXCEEDED, 0},
        {"largest bound", "n=70000&length=none", INT32_MAX, 0, 70000},
    };
    for (const bool post : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(post ? "POST " : "GET ") + c.name);
            const std::string url = expand("{base}/big?") + c.query;
            Reply reply;
            char *body = nullptr;
            reply.rc = post ? xd_http_post_bounded(context_, url.c_str(), "<a/>", 4, c.max_body,
                                                   &body, &reply.length, &reply.status)
                            : xd_http_get_bounded(context_, url.c_str(), c.max_body, &body,
                                                  &reply.length, &reply.status);
            // The body starts as NULL here, so NULL also serves as the sentinel: take_body then
            // frees whatever the call returned and copies it first.
            take_body(body, nullptr, reply);
            if (c.rc == 0) {
                expect_completed(reply, 200, big_body(c.n));
            } else {
                expect_failed(reply);
                EXPECT_EQ(reply.rc, c.rc);
            }
        }
    }
}

TEST_F(HttpClientTest, BoundedTransfersRefuseANegativeBound) {
    const std::string url = expand("{base}/hello");
    char sentinel = 'x';
    char *body = &sentinel;
    // Non-zero start values, so that the checks below prove the call itself cleared the outputs.
    int32_t length = 5, status = 5;
    EXPECT_EQ(xd_http_get_bounded(context_, url.c_str(), -1, &body, &length, &status), -1);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(status, 0);
    // The first call set this to NULL, so it is pointed at the sentinel again for the POST check
    // to mean anything.
    body = &sentinel;
    EXPECT_EQ(xd_http_post_bounded(context_, url.c_str(), "x", 1, INT32_MIN, &body, &length,
                                   &status),
              -1);
    EXPECT_EQ(body, nullptr);
}

struct FailCase {
    const char *name;
    const char *url;
    // The exact libcurl code, checked on top of the general rules in expect_failed.
    int32_t rc;
};

TEST_F(HttpClientTest, GetFailuresGiveNoBody) {
    // Bounds the test if a refused scheme were ever let through to a server
    // that does not speak it.
    timeout_.set("10000");
    context_ = make_context();
    // Schemes are refused both in the first URL and as redirect targets. An address without a
    // scheme fails too, where libcurl by itself would guess HTTP. In the truncated case some of
    // the body may have arrived, yet none of it may be handed out.
    const FailCase cases[] = {
        {"six redirects", "{base}/chain/6", CURLE_TOO_MANY_REDIRECTS},
        {"redirect to ftp", "{base}/goto?to=ftp://127.0.0.1:{port}/x", CURLE_UNSUPPORTED_PROTOCOL},
        {"redirect to dict", "{base}/goto?to=dict://127.0.0.1:{port}/x",
         CURLE_UNSUPPORTED_PROTOCOL},
        {"redirect to file", "{base}/goto?to=file://" XD_TEST_DATA_DIR "/http_client_test.cpp",
         CURLE_UNSUPPORTED_PROTOCOL},
        {"closed mid-body", "{base}/truncated", CURLE_PARTIAL_FILE},
        {"file URL", "file://" XD_TEST_DATA_DIR "/http_client_test.cpp",
         CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp URL", "ftp://127.0.0.1:{port}/", CURLE_UNSUPPORTED_PROTOCOL},
        {"no scheme", "127.0.0.1:{port}/hello", CURLE_UNSUPPORTED_PROTOCOL},
        {"empty URL", "", CURLE_UNSUPPORTED_PROTOCOL},
        {"only spaces", "   ", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = http_get(context_, expand(c.url));
        expect_failed(reply);
        EXPECT_EQ(reply.rc, c.rc);
    }
}

TEST_F(HttpClientTest, RefusedConnectionFails) {
    const int port = closed_port();
    // 0 is how closed_port reports failure.
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
    const Reply get = http_get(context_, url);
    expect_failed(get);
    EXPECT_EQ(get.rc, CURLE_COULDNT_CONNECT);
    const Reply post = http_post(context_, url, std::string("<a/>"));
    expect_failed(post);
    EXPECT_EQ(post.rc, CURLE_COULDNT_CONNECT);
}

TEST_F(HttpClientTest, TimeOutIsTakenWhenTheContextIsMade) {
    timeout_.set("1000");
    context_ = make_context();
    // Settings belong to the creation: dropping the variable afterwards
    // changes nothing until the next one.
    timeout_.unset();
    const Reply slow = http_get(context_, expand("{base}/slow"));
    expect_failed(slow);
    EXPECT_EQ(slow.rc, CURLE_OPERATION_TIMEDOUT);
    // The same context must remain usable after a transfer has timed out.
    const Reply post = http_post(context_, expand("{base}/status/200"), std::string("x"));
    EXPECT_EQ(post.rc, 0);

    context_ = make_context();
    expect_completed(http_get(context_, expand("{base}/hello")), 200, "hello, world\n");
}

TEST_F(HttpClientTest, UnusableTimeOutSettingsFallBackToDefaults) {
    // libcurl refuses negative time-outs; they must never reach it.
    const char *values[] = {"abc", "-5", "0", "1.5", " 7", "+3", "", "99999999999999999999999"};
    for (const char *value : values) {
        SCOPED_TRACE(value);
        timeout_.set(value);
        connect_timeout_.set(value);
        void *context = make_context();
        expect_completed(http_get(context, expand("{base}/hello")), 200, "hello, world\n");
    }
}

struct PostCase {
    const char *name;
    std::string data;
};

TEST_F(HttpClientTest, PostSendsExactBytesAsXml) {
    // The binary case passes its length of 7 explicitly; built from the literal alone, the string
    // would end at the first NUL and hold just "a".
    const PostCase cases[] = {
        {"document", "<?xml version=\"1.0\"?><order id=\"7\">two &amp; three</order>"},
        {"binary bytes", std::string("a\0b\xff\r\n\0", 7)},
        {"empty", ""},
        {"large", big_body((size_t{1} << 21) + 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The echo route answers with the content type it received, a newline and the posted
        // bytes, so one comparison covers both the header and the data.
        expect_completed(http_post(context_, expand("{base}/echo"), c.data), 200,
                         "text/xml\n" + c.data);
    }
}

TEST_F(HttpClientTest, PostWithoutDataSendsAnEmptyBody) {
    // NULL data is accepted only together with length 0; BadArgumentsFailCleanly checks that NULL
    // with length 4 is refused.
    expect_completed(http_post(context_, expand("{base}/echo"), nullptr, 0), 200, "text/xml\n");
}

TEST_F(HttpClientTest, PostReportsOtherStatusesAndDoesNotFollowRedirects) {
    expect_completed(http_post(context_, expand("{base}/status/404"), std::string("<a/>")), 404,
                     "status 404");
    // GET follows this same route to its target, while POST must return the 302 and its own body
    // as a completed transfer.
    expect_completed(http_post(context_, expand("{base}/goto?to=/echo"), std::string("<a/>")), 302,
                     "moved");
}

TEST_F(HttpClientTest, BadArgumentsFailCleanly) {
    const std::string url = expand("{base}/hello");
    int foreign = 0;
    // Only a non-NULL marker. It points at a local variable, so it must never be freed; the
    // failing calls have to replace it with NULL.
    char *body = reinterpret_cast<char *>(&foreign);
    int32_t length = 5;
    int32_t status = 5;

    struct ContextCase {
        const char *name;
        void *context;
    } contexts[] = {{"NULL context", nullptr}, {"foreign context", &foreign}};
    for (const auto &c : contexts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WbxHttpGet(c.context, url.c_str(), 0, &body, &length, &status), -1);
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(status, 0);
        // The GET above cleared it, so the marker is restored before the POST.
        body = reinterpret_cast<char *>(&foreign);
        EXPECT_EQ(WbxHttpPost(c.context, url.c_str(), 0, "x", 1, 0, &body, &length, &status), -1);
        EXPECT_EQ(body, nullptr);
    }

    // Each call leaves out one required pointer and keeps the rest valid, so a refusal can come
    // only from that argument.
    EXPECT_EQ(WbxHttpGet(context_, nullptr, 0, &body, &length, &status), -1);
    EXPECT_EQ(WbxHttpGet(context_, url.c_str(), 0, nullptr, &length, &status), -1);
    EXPECT_EQ(WbxHttpGet(context_, url.c_str(), 0, &body, nullptr, &status), -1);
    EXPECT_EQ(WbxHttpGet(context_, url.c_str(), 0, &body, &length, nullptr), -1);
    EXPECT_EQ(WbxHttpPost(context_, nullptr, 0, "x", 1, 0, &body, &length, &status), -1);
    EXPECT_EQ(WbxHttpPost(context_, url.c_str(), 0, "x", 1, 0, nullptr, &length, &status), -1);
    EXPECT_EQ(WbxHttpPost(context_, url.c_str(), 0, "x", 1, 0, &body, nullptr, &status), -1);
    EXPECT_EQ(WbxHttpPost(context_, url.c_str(), 0, "x", 1, 0, &body, &length, nullptr), -1);

    const Reply negative = http_post(context_, expand("{base}/echo"), "x", -1);
    expect_failed(negative);
    EXPECT_EQ(negative.rc, -1);
    const Reply missing = http_post(context_, expand("{base}/echo"), nullptr, 4);
    expect_failed(missing);
    EXPECT_EQ(missing.rc, -1);
}

TEST_F(HttpClientTest, ThreadsInitialiseCreateAndTransferTogether) {
    const std::string url = expand("{base}/hello");
    constexpr int kThreads = 8;
    // Sized before any thread starts, so the elements never move, and each thread writes only its
    // own one, which needs no lock. The value -99 marks a thread that never stored a result.
    std::vector<int32_t> results(kThreads, -99);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&results, &url, i] {
            void *context = nullptr;
            int32_t rc = WbxInitialize();
            if (rc == 0)
                rc = WbxCreateContext(&context);
            char *body = nullptr;
            int32_t length = 0;
            int32_t status = 0;
            if (rc == 0)
                rc = WbxHttpGet(context, url.c_str(), 0, &body, &length, &status);
            // The body is read only after a successful call; -98 tells a wrong answer apart from a
            // failed transfer.
            if (rc == 0 && (status != 200 || std::string(body, length) != "hello, world\n"))
                rc = -98;
            // Runs on every path, as freeing NULL does nothing.
            std::free(body);
            results[i] = rc;
        });
    }
    // All threads must be joined before the results are read, and before the vector and URL they
    // hold by reference go out of scope.
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[i], 0) << "thread " << i;
}

} // namespace
