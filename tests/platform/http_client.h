// Helpers shared by the HTTP client tests: one call's results, copied out of
// the malloc'd body so that every test frees what it got.
#ifndef XD_TEST_HTTP_CLIENT_H
#define XD_TEST_HTTP_CLIENT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/http.h"

struct Reply {
    int32_t rc = 0;
    bool body_null = false;     // *body came back NULL
    bool body_untouched = false; // *body still held what the caller put there
    bool terminated = false;    // a NUL behind the body's length
    std::string body;
    int32_t length = 0;
    int32_t status = 0;
};

// Copies a returned body and frees it, as every caller must.
inline void take_body(char *body, char *sentinel, Reply &reply) {
    reply.body_null = body == nullptr;
    reply.body_untouched = body == sentinel;
    if (body != nullptr && body != sentinel) {
        if (reply.length >= 0) {
            reply.body.assign(body, static_cast<size_t>(reply.length));
            reply.terminated = body[reply.length] == '\0';
        }
        std::free(body);
    }
}

inline Reply http_get(void *context, const std::string &url) {
    Reply reply;
    char sentinel = 'x';
    char *body = &sentinel;
    reply.length = -7;
    reply.status = -7;
    reply.rc = WbxHttpGet(context, url.c_str(), 0, &body, &reply.length, &reply.status);
    take_body(body, &sentinel, reply);
    return reply;
}

inline Reply http_post(void *context, const std::string &url, const char *data, int32_t len) {
    Reply reply;
    char sentinel = 'x';
    char *body = &sentinel;
    reply.length = -7;
    reply.status = -7;
    reply.rc =
        WbxHttpPost(context, url.c_str(), 0, data, len, 0, &body, &reply.length, &reply.status);
    take_body(body, &sentinel, reply);
    return reply;
}

inline Reply http_post(void *context, const std::string &url, const std::string &data) {
    return http_post(context, url, data.data(), static_cast<int32_t>(data.size()));
}

// A completed transfer: rc 0, the status and the exact body, NUL-terminated.
inline void expect_completed(const Reply &reply, int32_t status, const std::string &body) {
    EXPECT_EQ(reply.rc, 0);
    EXPECT_EQ(reply.status, status);
    EXPECT_FALSE(reply.body_null);
    EXPECT_FALSE(reply.body_untouched);
    EXPECT_EQ(reply.length, static_cast<int32_t>(body.size()));
    EXPECT_TRUE(reply.terminated);
    EXPECT_EQ(reply.body, body);
}

// A failed transfer: non-zero, no body, length and status 0.
inline void expect_failed(const Reply &reply) {
    EXPECT_NE(reply.rc, 0);
    EXPECT_TRUE(reply.body_null);
    EXPECT_EQ(reply.length, 0);
    EXPECT_EQ(reply.status, 0);
}

inline void *make_context() {
    void *context = nullptr;
    EXPECT_EQ(WbxCreateContext(&context), 0);
    EXPECT_NE(context, nullptr);
    return context;
}

#endif
