// The allocation seam: the C library's allocator behind a counter that is
// read once per call while no test has armed it.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/alloc.h"

namespace xd_alloc_detail {
std::atomic<bool> armed{false};
std::atomic<bool> failed_once{false};
}

namespace {

using xd_alloc_detail::armed;
using xd_alloc_detail::failed_once;
std::atomic<long> calls{0};
std::atomic<long> fail_at{0};
std::atomic<long> live{0};
std::atomic<bool> injected{false};

// Failures on this thread; read only once some call has failed at all
// (failed_once), so that a parse's checks cost one shared load while memory
// suffices.
thread_local unsigned long failures = 0;

// True when this call is the one an armed test makes fail.
bool fails_now() {
    if (!armed.load(std::memory_order_relaxed))
        return false;
    long n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != fail_at.load(std::memory_order_relaxed))
        return false;
    injected.store(true, std::memory_order_relaxed);
    return true;
}

void *taken(void *p) {
    if (p == nullptr)
        xd_alloc_detail::count_failure();
    else if (armed.load(std::memory_order_relaxed))
        live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

} // namespace

void xd_alloc_detail::count_failure() {
    ++failures;
    if (!failed_once.load(std::memory_order_relaxed))
        failed_once.store(true, std::memory_order_relaxed);
}

void *xd_alloc_detail::malloc_counted(size_t n) {
    return taken(fails_now() ? nullptr : std::malloc(n));
}

void *xd_alloc_detail::calloc_counted(size_t n, size_t size) {
    return taken(fails_now() ? nullptr : std::calloc(n, size));
}

void *xd_realloc(void *p, size_t n) {
    if (p == nullptr)
        return xd_malloc(n);
    if (fails_now()) {
        xd_alloc_detail::count_failure();
        return nullptr;
    }
    void *q = std::realloc(p, n > 0 ? n : 1);
    if (q == nullptr)
        xd_alloc_detail::count_failure();
    return q;
}

char *xd_strdup(const char *s) { return xd_strndup(s, std::strlen(s)); }

char *xd_strndup(const char *s, size_t n) {
    size_t len = strnlen(s, n);
    char *out = static_cast<char *>(xd_malloc(len + 1));
    if (out != nullptr) {
        std::memcpy(out, s, len);
        out[len] = '\0';
    }
    return out;
}

void xd_alloc_detail::free_counted(void *p) {
    if (p != nullptr && armed.load(std::memory_order_relaxed))
        live.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

unsigned long xd_alloc_detail::thread_failures() { return failures; }

void xd_alloc_test_arm(long n) {
    calls.store(0, std::memory_order_relaxed);
    live.store(0, std::memory_order_relaxed);
    injected.store(false, std::memory_order_relaxed);
    fail_at.store(n, std::memory_order_relaxed);
    armed.store(true, std::memory_order_seq_cst);
}

void xd_alloc_test_disarm(void) { armed.store(false, std::memory_order_seq_cst); }

void xd_alloc_test_stop_failing(void) { fail_at.store(0, std::memory_order_relaxed); }

long xd_alloc_test_calls(void) { return calls.load(std::memory_order_relaxed); }

long xd_alloc_test_live(void) { return live.load(std::memory_order_relaxed); }

bool xd_alloc_test_injected(void) { return injected.load(std::memory_order_relaxed); }
