// The allocation-failure harness over the library's allocation seam.
#include "support/alloc_failure.h"

#include <gtest/gtest.h>

#include "platform/alloc.h"

namespace xd_test {

namespace {

// More calls than any operation of the tests makes.
const long kMostCalls = 50000;

} // namespace

// An operation that makes 3 calls runs four times: calls 1 to 3 fail in turn, then run 4 has
// nothing to fail and its count, 3, is returned.
long each_allocation_failing(const FailureRun &run) {
    for (long n = 1; n <= kMostCalls; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation call " << n << " fails");
        run.prepare();
        xd_alloc_test_arm(n);
        run.operation();
        const bool failed = xd_alloc_test_injected();
        const long calls = xd_alloc_test_calls();
        // The outcome flag and call count are read before this, and check and release run after it
        // so that neither meets an injected failure.
        xd_alloc_test_stop_failing();
        run.check(failed);
        run.release();
        const long live = xd_alloc_test_live();
        xd_alloc_test_disarm();
        // Freeing a block from the uncounted prepare takes the count below zero: two such blocks
        // give -2.
        EXPECT_EQ(live, -run.released_from_prepare) << "blocks left allocated";
        if (testing::Test::HasFatalFailure())
            return 0;
        if (!failed)
            return calls;
    }
    ADD_FAILURE() << "the operation never ran without a failure";
    return 0;
}

long blocks_released(const std::function<void()> &release) {
    xd_alloc_test_arm(0);
    release();
    const long live = xd_alloc_test_live();
    xd_alloc_test_disarm();
    return -live;
}

} // namespace xd_test
