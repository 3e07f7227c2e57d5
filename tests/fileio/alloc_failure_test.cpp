// Memory running out during open, read and read next: the Nth allocation
// the library makes fails, for every N, and each time the operation reports
// a status (nothing unwinds into the caller) and the block stays usable.
//
// The test program's own malloc and calloc count the calls made from the
// program itself (where the library is linked) and can make one fail; they
// forward to the C library. Calls from the shared libraries (Xerces-C, the
// C++ run-time library) are never failed: Xerces-C 3.2.4 itself crashes when
// its transcoding service gets no memory. The sanitizer build has its own
// allocator, so the test is skipped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fileio_support.h"

#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
#define XD_COUNTING_ALLOCATOR 0
#else
#define XD_COUNTING_ALLOCATOR 1
#endif

#if XD_COUNTING_ALLOCATOR
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);

extern "C" char __executable_start;
extern "C" char etext;

namespace {
bool armed = false;
int fail_at = 0;
int allocations = 0;

bool should_fail(const void *caller) {
    const char *c = static_cast<const char *>(caller);
    return armed && c >= &__executable_start && c < &etext && ++allocations == fail_at;
}
} // namespace

extern "C" void *malloc(size_t n) noexcept {
    return should_fail(__builtin_return_address(0)) ? nullptr : __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size) noexcept {
    return should_fail(__builtin_return_address(0)) ? nullptr : __libc_calloc(n, size);
}
#endif

namespace {

using fileio::File;
using xd_test::Block;

Block rows_block() {
    return Block({{.depth = 1, .level = 1, .name = "r"},
                  {.depth = 2, .name = "row", .occurs = 3},
                  {.depth = 3, .name = "id", .size = 2, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 3, .name = "v", .size = 3, .category = 2}});
}

const char kDoc[] = "<r><row id=\"a1\"><v>x</v></row><row id=\"b2\"><v>y</v></row></r><r/>";

// Runs the operation with the Nth allocation failing for N = 1, 2, ...
// until it runs without a failure; check sees each outcome.
void each_failure(const std::function<void()> &prepare, const std::function<int32_t()> &operation,
                  const std::function<void(int32_t, bool)> &check) {
#if XD_COUNTING_ALLOCATOR
    for (int n = 1; n < 100000; ++n) {
        SCOPED_TRACE(n);
        prepare();
        allocations = 0;
        fail_at = n;
        armed = true;
        int32_t status = operation();
        armed = false;
        bool failed = allocations >= n;
        check(status, failed);
        if (!failed)
            return;
    }
    ADD_FAILURE() << "the operation never ran without a failure";
#else
    (void)prepare;
    (void)operation;
    (void)check;
#endif
}

#define REQUIRE_COUNTING_ALLOCATOR()                                                           \
    if (!XD_COUNTING_ALLOCATOR)                                                                \
    GTEST_SKIP() << "the sanitizer build has its own allocator"

TEST(AllocationFailure, ReadDocument) {
    REQUIRE_COUNTING_ALLOCATOR();
    File f(rows_block());
    each_failure(
        [&] {
            f.close();
            ASSERT_EQ(f.open_memory(kDoc), 0);
        },
        [&] { return f.read(); },
        [&](int32_t status, bool failed) {
            if (!failed) {
                EXPECT_EQ(status, 1);
                EXPECT_EQ(f.pending(), "<r/>");
                return;
            }
            // A document read with an allocation that failed somewhere may
            // still be complete (the failure hit a copy that was not
            // needed); otherwise a status tells it.
            EXPECT_TRUE(status == 1 || status < 0) << status;
            if (status < 0) {
                EXPECT_EQ(f.info.doc, nullptr) << status << " " << f.root();
            }
        });
    // The block works after all of it.
    f.close();
    ASSERT_EQ(f.open_memory(kDoc), 0);
    EXPECT_EQ(f.read(), 1);
}

TEST(AllocationFailure, OpenAndReadNext) {
    REQUIRE_COUNTING_ALLOCATOR();
    File f(rows_block());
    each_failure([&] { f.close(); }, [&] { return f.open_memory(kDoc); },
                 [&](int32_t status, bool failed) {
                     EXPECT_TRUE(status == 0 || (failed && status < 0)) << status;
                 });
    ASSERT_EQ(f.read(), 1);
    f.info.op_item = f.block.find("row");
    xd_node *root = f.info.doc->current;
    each_failure(
        [&] {
            f.info.doc->current = root;
            f.info.doc->read_state = 0;
        },
        [&] { return f.call(XD_OP_READ_NEXT); },
        [&](int32_t status, bool failed) {
            EXPECT_TRUE(status == 0 || (failed && status == XD_STATUS_NOTHING_TO_READ)) << status;
        });
}

} // namespace
