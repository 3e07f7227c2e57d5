// Allocation failures in turn: an operation runs once for each allocation
// call it makes, with that call failing (the library's allocation seam,
// platform/alloc.h), in every build. Each run also checks that what the
// operation took from the heap has been given back once it is released.
//
//   xd_test::each_allocation_failing({
//       .prepare = [&] { ... },            // not counted, nothing fails
//       .operation = [&] { status = ...; },// the nth call fails
//       .check = [&](bool failed) { ... },  // the outcome of that run
//       .release = [&] { ... },             // counted, nothing fails
//   });
#ifndef XD_TEST_ALLOC_FAILURE_H
#define XD_TEST_ALLOC_FAILURE_H

#include <functional>

namespace xd_test {

struct FailureRun {
    std::function<void()> prepare = [] {};
    std::function<void()> operation;
    // failed: the operation reached the failing call.
    std::function<void(bool failed)> check = [](bool) {};
    std::function<void()> release = [] {};
    // Blocks that operation and release together give back, less those they
    // take: what release frees of what prepare made (blocks_released).
    long released_from_prepare = 0;
};

// Runs the operation with call 1, 2, ... failing until a run makes no call
// that fails; returns the number of calls of that run (0 when no run got
// there within the bound, which is a test failure).
long each_allocation_failing(const FailureRun &run);

// Blocks that release gives back (counted once, nothing failing).
long blocks_released(const std::function<void()> &release);

} // namespace xd_test

#endif
