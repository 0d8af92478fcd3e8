// Allocation failure injection: a whole host session over each input while allocation k of
// the session fails, for k = 0, 1, 2, ... until a session makes fewer than k + 1 allocations.
// Each must end with the failure results the interfaces promise (see fault_check.h), without a
// crash, and with every allocation released again.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

#include "counting_new.h"
#include "fault_check.h"
#include "host/session/buffer_stream.h"
#include "inputs.h"
#include "support/module_exports.h"

namespace {

uint64_t allocationsMade() { return counting_new::made(); }

struct SessionRun {
    drive::Result result;
    bool failed;
    uint64_t allocations;
    int64_t leaked;
};

SessionRun runSession(const robust::Fixture& input, uint64_t failAt, drive::Log& log)
{
    const drive::Options options = faults::sessionOptions(failAt != counting_new::NEVER);
    BufferStream stream(input.bytes.data(), input.bytes.size());
    const int64_t before = counting_new::live();
    counting_new::arm(failAt);
    const drive::Result result =
        drive::runSession(linkedModule(), stream, input.bytes.size(), options, &log);
    counting_new::disarm();
    return SessionRun{result, counting_new::failed(), counting_new::made(),
                      counting_new::live() - before};
}

class AllocationFaults : public ::testing::TestWithParam<size_t> {};

TEST_P(AllocationFaults, EachAllocationOfASessionFailsCleanly)
{
    const robust::Fixture& input = faults::inputs()[GetParam()];
    drive::Log base(faults::LOG_CAPACITY, allocationsMade);
    const SessionRun clean = runSession(input, counting_new::NEVER, base);
    ASSERT_EQ(clean.result.violations, 0u) << clean.result.firstViolation;
    ASSERT_FALSE(base.overflow);
    ASSERT_EQ(clean.leaked, 0);
    ASSERT_TRUE(clean.result.reader);
    ASSERT_GE(clean.allocations, 2u);  // at least the analyzer and the reader
    const faults::Reference reference(base);

    uint64_t k = 0;
    for (;; ++k) {
        drive::Log log(faults::LOG_CAPACITY, allocationsMade);
        const SessionRun run = runSession(input, k, log);
        if (!run.failed) break;
        ASSERT_FALSE(log.overflow);
        ASSERT_EQ(run.leaked, 0) << "allocation " << k << " failed";
        ASSERT_EQ(run.result.violations, 0u)
            << "allocation " << k << " failed: " << run.result.firstViolation;
        ASSERT_TRUE(faults::checkFaultyRun(base, reference, log, k));
    }
    // Allocations do not depend on the order of failures: the run without one made as many.
    EXPECT_EQ(k, clean.allocations);
    std::cout << "[ faults   ] " << input.name << ": " << k << " allocation failures injected\n";
}

INSTANTIATE_TEST_SUITE_P(Inputs, AllocationFaults, ::testing::ValuesIn(faults::inputIndices()),
                         faults::inputName);

}  // namespace
