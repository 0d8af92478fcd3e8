// Stream fault injection: a whole host session over each input while stream call k fails, for
// every k the session makes, in both ways the stream can fail (refused, or a short read and a
// seek that lands elsewhere). Each must report clean failures (fault_check.h), the reader must
// work again after close and open, and the stream must only be used inside its holds.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

#include "fault_check.h"
#include "faulty_stream.h"
#include "inputs.h"
#include "support/module_exports.h"

namespace {

const FaultyStream* current = nullptr;
uint64_t streamCalls() { return current != nullptr ? current->calls() : 0; }

struct SessionRun {
    drive::Result result;
    bool hit;
    uint64_t calls;
    const char* bracket;
    int depth;
    bool open;
};

SessionRun runSession(const robust::Fixture& input, uint64_t failAt, FaultyStream::Fault fault,
                      drive::Log& log)
{
    FaultyStream stream(input.bytes, failAt, fault);
    current = &stream;
    const drive::Result result =
        drive::runSession(linkedModule(), stream, input.bytes.size(),
                          faults::sessionOptions(failAt != UINT64_MAX), &log);
    current = nullptr;
    return SessionRun{result,
                      stream.faultHit(),
                      stream.calls(),
                      stream.bracketViolation(),
                      stream.holdDepth(),
                      stream.isOpen()};
}

class StreamFaults : public ::testing::TestWithParam<size_t> {};

TEST_P(StreamFaults, EachStreamCallFailsCleanly)
{
    const robust::Fixture& input = faults::inputs()[GetParam()];
    drive::Log base(faults::LOG_CAPACITY, streamCalls);
    const SessionRun clean = runSession(input, UINT64_MAX, FaultyStream::Fault::Refuse, base);
    ASSERT_EQ(clean.result.violations, 0u) << clean.result.firstViolation;
    ASSERT_EQ(clean.bracket, nullptr) << clean.bracket;
    ASSERT_FALSE(base.overflow);
    const faults::Reference reference(base);

    uint64_t injected = 0;
    for (FaultyStream::Fault fault :
         {FaultyStream::Fault::Refuse, FaultyStream::Fault::Elsewhere}) {
        for (uint64_t k = 0;; ++k) {
            drive::Log log(faults::LOG_CAPACITY, streamCalls);
            const SessionRun run = runSession(input, k, fault, log);
            if (!run.hit) {
                EXPECT_EQ(k, clean.calls);
                break;
            }
            ++injected;
            const char* how = fault == FaultyStream::Fault::Refuse ? "refused" : "elsewhere";
            ASSERT_FALSE(log.overflow);
            ASSERT_EQ(run.result.violations, 0u)
                << "call " << k << " " << how << ": " << run.result.firstViolation;
            ASSERT_EQ(run.bracket, nullptr) << "call " << k << " " << how << ": " << run.bracket;
            ASSERT_EQ(run.depth, 0) << "call " << k << " " << how << ": a hold left unreleased";
            ASSERT_FALSE(run.open) << "call " << k << " " << how << ": the stream left open";
            ASSERT_TRUE(faults::checkFaultyRun(base, reference, log, k)) << how;
        }
    }
    std::cout << "[ faults   ] " << input.name << ": " << injected << " stream faults injected\n";
}

INSTANTIATE_TEST_SUITE_P(Inputs, StreamFaults, ::testing::ValuesIn(faults::inputIndices()),
                         faults::inputName);

}  // namespace
