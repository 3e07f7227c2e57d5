// The node builders fail cleanly when memory runs out: the Nth allocation
// of a call fails for every N, and each time the result is 1, the output is
// NULL and everything the call allocated has been released.
//
// The test program's own malloc, calloc and free count calls and can make
// one fail; they forward to the C library. The sanitizer build has its own
// allocator, so the test is skipped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "cobxml.h"

#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
#define XD_COUNTING_ALLOCATOR 0
#else
#define XD_COUNTING_ALLOCATOR 1
#endif

#if XD_COUNTING_ALLOCATOR
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void __libc_free(void *);

namespace {
// Counting is on while armed; fail_at is the 1-based allocation that fails.
bool armed = false;
int fail_at = 0;
int allocations = 0; // successful allocations while armed
int releases = 0;    // frees of non-NULL pointers while armed

bool should_fail() {
    if (!armed)
        return false;
    return ++allocations == fail_at;
}
} // namespace

extern "C" void *malloc(size_t n) noexcept {
    if (should_fail()) {
        --allocations;
        return nullptr;
    }
    return __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size) noexcept {
    if (should_fail()) {
        --allocations;
        return nullptr;
    }
    return __libc_calloc(n, size);
}

extern "C" void free(void *p) noexcept {
    if (armed && p != nullptr)
        ++releases;
    __libc_free(p);
}
#endif

namespace {

struct Builder {
    const char *label;
    std::function<int32_t(xd_node *doc, xd_node **out)> build;
};

} // namespace

TEST(AllocationFailure, BuildersReleaseEverything) {
#if !XD_COUNTING_ALLOCATOR
    GTEST_SKIP() << "needs the counting allocator";
#else
    xd_node *doc = nullptr;
    ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    static char target[] = "target";
    static char data[] = "data";
    const Builder builders[] = {
        {"document", [](xd_node *, xd_node **out) { return qZt_xe_xml_dom_doc_node(out); }},
        {"element",
         [](xd_node *d, xd_node **out) {
             return qZt_xe_xml_dom_element_node(d, out, "name", "urn:ns");
         }},
        {"attribute",
         [](xd_node *d, xd_node **out) {
             return qZt_xe_xml_dom_attr_node(d, out, "name", "urn:ns", "value");
         }},
        {"text",
         [](xd_node *d, xd_node **out) { return qZt_xe_xml_dom_text_node(d, out, "abc", 3, 0); }},
        {"processing_instruction",
         [](xd_node *d, xd_node **out) { return qZt_xe_xml_dom_pi_node(d, out, target, data); }},
    };
    for (const Builder &b : builders) {
        SCOPED_TRACE(b.label);
        int succeeded_at = 0;
        for (int n = 1; n <= 10 && succeeded_at == 0; ++n) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
            xd_node *out = reinterpret_cast<xd_node *>(static_cast<uintptr_t>(0x10));
            allocations = releases = 0;
            fail_at = n;
            armed = true;
            int32_t rc = b.build(doc, &out);
            armed = false;
            if (rc == 0) {
                // n is past the builder's last allocation: it succeeded.
                succeeded_at = n;
                ASSERT_NE(out, nullptr);
                if (out->kind == XD_PI) {
                    out->name = nullptr; // the strings are static here
                    out->value = nullptr;
                }
                qZt_xe_xml_dom_free_node(out, 0);
                continue;
            }
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(releases, allocations) << "left allocated";
        }
        EXPECT_GT(succeeded_at, 1) << "the builder never allocated";
    }
    qZt_xe_xml_dom_free_node(doc, 1);
#endif
}
