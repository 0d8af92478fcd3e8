// The files the fault-injection tests run sessions over, and the session options they use.
#ifndef TESTS_FAULTS_INPUTS_H
#define TESTS_FAULTS_INPUTS_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/host_drive.h"
#include "support/robust_fixtures.h"

namespace faults {

// The fixtures, the samples and the external corpus (when it is there), read once.
inline const std::vector<robust::Fixture>& inputs()
{
    static const std::vector<robust::Fixture> all =
        robust::sessionInputs({QV_SAMPLES_DIR, QV_CORPUS_DIR});
    return all;
}

inline std::vector<size_t> inputIndices()
{
    std::vector<size_t> indices(inputs().size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    return indices;
}

inline std::string inputName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = inputs()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A whole session, a few rows and blocks per image: every kind of call, and fast enough to
// repeat once per allocation and per stream call.
inline drive::Options sessionOptions(bool faulty)
{
    drive::Options options;
    options.fullSweep = false;
    options.sweepFrom = 250;  // around the tags of the reader's table below 0x4000 (254 to 338)
    options.sweepTo = 345;
    options.maxImages = 4;
    options.maxRows = 4;
    options.maxBlocks = 4;
    options.reopen = drive::Reopen::Light;  // the reopen shows the reader usable again
    options.faultsInjected = faulty;
    options.abortOnViolation = false;
    return options;
}

constexpr size_t LOG_CAPACITY = 1 << 14;

}  // namespace faults

#endif
