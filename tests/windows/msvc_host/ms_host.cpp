// The test host's Microsoft-mode entry: the module's objects are used as a host compiled by
// Microsoft's compiler uses them, through the header's natural spelling: `delete`, reservedF
// by value. On 32-bit every call into the module goes through the stack check.
#include "bridged_stream.h"

#if defined(_M_IX86)
#include "checked_module.h"
#endif

#if !defined(_MSC_VER)
#error "compile this file in Microsoft mode"
#endif

namespace {

QvModuleExports hostExports(const QvModuleExports* module)
{
#if defined(_M_IX86)
    return checkedExports(*module);
#else
    return *module;
#endif
}

// Every reserved operation answers 0, the record of reservedF both 0.
bool reservedAnswerZero(QvFileAnalyzer* analyzer, QvImageReader* reader)
{
    bool zero = analyzer->reservedA(1) == 0 && analyzer->reservedB() == 0 &&
                analyzer->reservedC(1, 2) == 0 && analyzer->reservedD(1, 2) == 0 &&
                analyzer->reservedE(1, 2) == 0 && analyzer->reservedF(1) == 0 &&
                analyzer->reservedG(1) == 0;
    zero = zero && reader->reservedA() == 0 && reader->reservedB() == 0 &&
           reader->reservedC(1, 2) == 0 && reader->reservedD(1, 2, 3) == 0 &&
           reader->reservedE(1) == 0;
    const QvPair pair = reader->reservedF();
    return zero && pair.first == 0 && pair.second == 0;
}

void checkReservedOperations(const QvModuleExports& exports, QvStream* stream)
{
    QvFileAnalyzer* analyzer = exports.newQvFileAnalyzer();
    if (analyzer == nullptr) return;  // the walk reports it
    QvImageReader* reader = analyzer->createReader(stream);
    if (reader != nullptr && !reservedAnswerZero(analyzer, reader))
        qvReportFault("a reserved operation answered other than 0");
    delete reader;
    delete analyzer;
}

}  // namespace

int32_t qvMsDescribe(const QvModuleExports* module, void* file, const QvInfoSink* sink)
{
    BridgedStream stream(file);
    const QvModuleExports exports = hostExports(module);
    checkReservedOperations(exports, &stream);
    return qvWalkInfo(&exports, &stream, sink);
}

void qvMsMisdeclaredCall(const QvModuleExports* module, void* file)
{
#if defined(_M_IX86)
    BridgedStream stream(file);
    QvFileAnalyzer* analyzer = module->newQvFileAnalyzer();
    if (analyzer == nullptr) return;
    QvImageReader* reader = analyzer->createReader(&stream);
    // reservedE declared without its argument: the call pushes nothing, the module pops 4 bytes.
    typedef uint32_t(__thiscall * ReservedEWithoutArgument)(void* self);
    const int RESERVED_E_SLOT = 14;
    uint8_t misdeclared[READER_SLOTS];
    for (unsigned i = 0; i < READER_SLOTS; ++i) misdeclared[i] = READER_ARGUMENT_BYTES[i];
    misdeclared[RESERVED_E_SLOT] = 0;
    void* checked = checkedReader(reader, misdeclared);
    if (checked != nullptr) {
        ReservedEWithoutArgument call;
        const void* const* table = *static_cast<const void* const* const*>(checked);
        __builtin_memcpy(&call, &table[RESERVED_E_SLOT], sizeof call);
        call(checked);
        delete static_cast<QvImageReader*>(checked);
    }
    delete analyzer;
#else
    (void)module;
    (void)file;
#endif
}
