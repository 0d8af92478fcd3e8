// What a session with one injected fault must look like next to the same session without it.
//
// The fault (allocation or stream call number k) falls into one operation: the first whose
// counter range passes k. Before it the session is the fault-free one, record for record. The
// operation hit must report a failure, or give the fault-free result where the fault could not
// matter (a next-directory offset that cannot be read ends the chain, a text that cannot be
// copied is left empty, a rational that cannot be read counts as 1); a walk may end early.
// Afterwards every row or block read successfully holds the right bytes. Unless the operation
// hit reported the failure, every image examined is one the fault-free session examined, and a
// step that gives the page number it started from keeps that page's image current (the
// operation hit must keep it too). When the fault hit the first open of the reader, the reopen
// after close is exactly the fault-free one: the reader stays usable.
#ifndef TESTS_FAULTS_FAULT_CHECK_H
#define TESTS_FAULTS_FAULT_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/host_drive.h"

namespace faults {

inline const char* opName(drive::Op op)
{
    static const char* const names[] = {"moduleIdentify", "newQvFileAnalyzer",
                                        "analyzer texts", "identify",
                                        "createReader",   "open",
                                        "close",          "refusals",
                                        "page count",     "stepPages",
                                        "selectSubfile",  "getInfo",
                                        "examine",        "hold",
                                        "release",        "readRow",
                                        "readRawBlock"};
    return names[static_cast<int>(op)];
}

inline std::string show(const drive::Record& r)
{
    std::ostringstream out;
    out << opName(r.op) << "(" << r.arg << ") pass " << int{r.pass} << " -> " << r.result << " ["
        << std::hex << r.digest << "]";
    return out.str();
}

// The records from the one hit by the fault to record `to`, beside the fault-free ones.
inline std::string around(const std::vector<drive::Record>& f, const std::vector<drive::Record>& b,
                          size_t from, size_t to)
{
    std::ostringstream out;
    for (size_t i = from; i <= to && i < from + 40; ++i)
        out << "  " << i << ": " << (i < f.size() ? show(f[i]) : "-") << "  |  "
            << (i < b.size() ? show(b[i]) : "-") << "\n";
    return out.str();
}

// Whether the operation hit by the fault reported it acceptably.
inline bool cleanFailure(const drive::Record& f, const drive::Record& b)
{
    using drive::Op;
    const bool asWithout = f.result == b.result && f.digest == b.digest;
    switch (f.op) {
    case Op::NewAnalyzer:
    case Op::CreateReader:
    case Op::Open:
    case Op::Identify:
    case Op::Hold:
    case Op::ReadRow:
    case Op::ReadBlock: return f.result == 0 || asWithout;
    case Op::Close:
    case Op::Release: return true;  // the stream's close result is passed on; release gives nothing
    case Op::PageCount: return f.result == 1 && f.digest <= b.digest;
    case Op::StepPages: {
        // The walk stops early: somewhere from the page it started on to where it would go.
        const int64_t lo = std::min<int64_t>(f.pageBefore, b.result);
        const int64_t hi = std::max<int64_t>(f.pageBefore, b.result);
        return f.result == 0 || (f.result >= lo && f.result <= hi);
    }
    case Op::SelectSubfile: return f.result == 0 || f.result == 1;
    default: return false;  // these neither allocate nor touch the stream
    }
}

// The fault-free session's images and data, looked up by the faulty one.
struct Reference {
    std::map<uint64_t, uint64_t> images;  // image key -> digest of its other values
    std::map<std::tuple<uint64_t, int, uint32_t>, uint64_t> data;  // (image, op, number) -> bytes

    explicit Reference(const drive::Log& base)
    {
        for (const drive::Record& r : base.records) {
            if (r.op == drive::Op::Examine) images[r.digest] = r.detail;
            if ((r.op == drive::Op::ReadRow || r.op == drive::Op::ReadBlock) && r.result == 1)
                data[{r.image, static_cast<int>(r.op), r.arg}] = r.digest;
        }
    }
};

inline ::testing::AssertionResult checkFaultyRun(const drive::Log& base, const Reference& ref,
                                                 const drive::Log& faulty, uint64_t k)
{
    const auto& b = base.records;
    const auto& f = faulty.records;
    size_t j = 0;
    while (j < f.size() && f[j].countAfter <= k) ++j;
    if (j == f.size())
        return ::testing::AssertionFailure() << "fault " << k << " fell outside every operation";
    for (size_t i = 0; i < j; ++i)
        if (i >= b.size() || !f[i].sameAs(b[i]))
            return ::testing::AssertionFailure()
                   << "before fault " << k << ", record " << i << " differs: " << show(f[i]);
    if (j >= b.size() || f[j].op != b[j].op || f[j].arg != b[j].arg)
        return ::testing::AssertionFailure() << "fault " << k << ": the session took another way";
    if (!cleanFailure(f[j], b[j]) || f[j].imageChanged)
        return ::testing::AssertionFailure()
               << "fault " << k << " hit " << show(f[j]) << ", without it " << show(b[j]);

    // When the host was told of the failure, the reader may stand on a directory that the
    // fault-free session never showed (a walk cut short); otherwise it must not.
    const bool reported = f[j].result != b[j].result || f[j].digest != b[j].digest;
    for (size_t i = j + 1; i < f.size(); ++i) {
        const drive::Record& r = f[i];
        if (r.imageChanged && !reported)
            return ::testing::AssertionFailure()
                   << "after fault " << k << " in " << show(f[j])
                   << ", a step kept the page number but changed the image:\n"
                   << around(f, b, j, i);
        if (r.op == drive::Op::Examine) {
            const auto image = ref.images.find(r.digest);
            if (image == ref.images.end() && reported) continue;
            if (image == ref.images.end())
                return ::testing::AssertionFailure() << "after fault " << k << " in " << show(f[j])
                                                     << ", an image never seen without it:\n"
                                                     << around(f, b, j, i);
        }
        if ((r.op == drive::Op::ReadRow || r.op == drive::Op::ReadBlock) && r.result == 1) {
            const auto read = ref.data.find({r.image, static_cast<int>(r.op), r.arg});
            if (reported && ref.images.count(r.image) == 0) continue;  // an image not known
            if (read == ref.data.end() || read->second != r.digest)
                return ::testing::AssertionFailure()
                       << "after fault " << k << " in " << show(f[j])
                       << ", a successful read gave other bytes: " << show(r);
        }
    }

    // The reopen after a fault in the first pass is the fault-free reopen.
    bool readerMade = false;
    for (const auto& r : f)
        readerMade = readerMade || (r.op == drive::Op::CreateReader && r.result == 1);
    if (readerMade && f[j].pass == 0) {
        std::vector<const drive::Record*> fr, br;
        for (const auto& r : f)
            if (r.pass == 1) fr.push_back(&r);
        for (const auto& r : b)
            if (r.pass == 1) br.push_back(&r);
        if (fr.size() != br.size())
            return ::testing::AssertionFailure()
                   << "after fault " << k << " in " << show(f[j]) << ", the reopened reader did "
                   << fr.size() << " operations, not " << br.size();
        for (size_t i = 0; i < fr.size(); ++i)
            if (!fr[i]->sameAs(*br[i]))
                return ::testing::AssertionFailure()
                       << "after fault " << k << " in " << show(f[j])
                       << ", the reopened reader differs: " << show(*fr[i]) << " for "
                       << show(*br[i]);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace faults

#endif
