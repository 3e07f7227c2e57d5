// The allocation seam's failure count: a parse's per-event memory check
// reads only the shared "some call has failed" flag until it is raised, so
// every call that returns NULL must raise it and move the count of its own
// thread (and of no other).
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/alloc.h"

namespace {

struct FailingCall {
    const char *what;
    // Makes the call and returns its result (freed by the caller).
    std::function<void *()> call;
};

TEST(AllocSeam, EveryFailedCallIsCountedOnItsThread) {
    void *grown = xd_malloc(8);
    ASSERT_NE(nullptr, grown);
    const FailingCall calls[] = {
        {"xd_malloc", [] { return xd_malloc(16); }},
        {"xd_calloc", [] { return xd_calloc(4, 4); }},
        {"xd_realloc of a block", [&] { return xd_realloc(grown, 64); }},
        {"xd_realloc of NULL", [] { return xd_realloc(nullptr, 16); }},
        {"xd_strndup", [] { return static_cast<void *>(xd_strndup("text", 4)); }},
    };
    for (const FailingCall &c : calls) {
        SCOPED_TRACE(c.what);
        const unsigned long before = xd_alloc_failures();
        xd_alloc_test_arm(1);
        void *p = c.call();
        xd_alloc_test_disarm();
        EXPECT_EQ(nullptr, p);
        xd_free(p);
        EXPECT_TRUE(xd_alloc_failed_ever());
        EXPECT_EQ(before + 1, xd_alloc_failures());
        // Another thread has its own count.
        unsigned long other = 1;
        std::thread([&other] { other = xd_alloc_failures(); }).join();
        EXPECT_EQ(0u, other);
    }
    xd_free(grown);
}

TEST(AllocSeam, SucceedingCallsLeaveTheCountAlone) {
    const unsigned long before = xd_alloc_failures();
    void *a = xd_malloc(16);
    void *b = xd_calloc(2, 8);
    void *c = xd_realloc(a, 128);
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, c);
    xd_free(b);
    xd_free(c);
    EXPECT_EQ(before, xd_alloc_failures());
}

} // namespace
