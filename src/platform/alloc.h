// The library's one allocation seam. Every record and string the library
// takes from the heap comes from these calls, and goes back through
// xd_free; blocks stay ordinary malloc blocks, so whoever receives one
// (compiled code, a C caller) may release it with free.
//
// A test can make the Nth call fail (xd_alloc_test_arm) in every build, the
// sanitizer build included, and count the blocks taken and given back
// meanwhile. None of this is exported from the shared library.
#ifndef XD_PLATFORM_ALLOC_H
#define XD_PLATFORM_ALLOC_H

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace xd_alloc_detail {
// Set while a test counts calls: every call then takes the counted path.
extern std::atomic<bool> armed;
void *malloc_counted(size_t n);
void *calloc_counted(size_t n, size_t size);
void free_counted(void *p);
// Notes a NULL result (xd_alloc_failures).
void count_failure();
// Set by the first NULL result on any thread and never cleared: until then
// every thread's count is 0.
extern std::atomic<bool> failed_once;
// This thread's count of NULL results.
unsigned long thread_failures();
} // namespace xd_alloc_detail

// malloc, calloc and free as they are while no test counts: one relaxed
// load beside the C library's call, inline, since every record and text of
// the library passes here.
inline void *xd_malloc(size_t n) {
    if (xd_alloc_detail::armed.load(std::memory_order_relaxed))
        return xd_alloc_detail::malloc_counted(n);
    void *p = std::malloc(n);
    if (p == nullptr)
        xd_alloc_detail::count_failure();
    return p;
}
inline void *xd_calloc(size_t n, size_t size) {
    if (xd_alloc_detail::armed.load(std::memory_order_relaxed))
        return xd_alloc_detail::calloc_counted(n, size);
    void *p = std::calloc(n, size);
    if (p == nullptr)
        xd_alloc_detail::count_failure();
    return p;
}
inline void xd_free(void *p) {
    if (xd_alloc_detail::armed.load(std::memory_order_relaxed))
        xd_alloc_detail::free_counted(p);
    else
        std::free(p);
}
// A NULL block is a new one; a size of 0 is taken as 1 (a block is never
// freed here, so the result tells the whole story).
void *xd_realloc(void *p, size_t n);
char *xd_strdup(const char *s);
char *xd_strndup(const char *s, size_t n);

// True once any allocation call of any thread has returned NULL. While it
// is false, xd_alloc_failures() is 0 on every thread and no memory manager
// over the seam has failed: one shared load answers the per-event checks.
inline bool xd_alloc_failed_ever() {
    return xd_alloc_detail::failed_once.load(std::memory_order_relaxed);
}

// Allocation calls that returned NULL on this thread since it started (a
// real shortage or a test's failure). A parse notes the count when it starts
// and fails when it has changed: whatever ran out, the result misses part.
// The thread's own count is read only once some call has failed at all.
inline unsigned long xd_alloc_failures(void) {
    return xd_alloc_failed_ever() ? xd_alloc_detail::thread_failures() : 0;
}

// Test hook. Arming starts counting the calls; the fail_at-th call from then
// on returns NULL (0: none fails). Disarming stops counting.
void xd_alloc_test_arm(long fail_at);
void xd_alloc_test_disarm(void);
// Counting goes on, and no further call fails.
void xd_alloc_test_stop_failing(void);
// Calls made since arming, blocks taken minus blocks given back since
// arming, and whether the failing call was reached.
long xd_alloc_test_calls(void);
long xd_alloc_test_live(void);
bool xd_alloc_test_injected(void);

#endif
