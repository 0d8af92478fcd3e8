#include "checked_module.h"

// What a thunk reaches through ecx: the layout is stack_thunks.S's.
struct CheckedObject {
    const void* const* thunks;
    void* module;                  // the module's own object
    const uint8_t* argumentBytes;  // per slot
    const char* interfaceName;
    bool inUse;
};

namespace {

// The bytes a caller pushes for an operation declared as Operation under the 32-bit member
// call convention: each argument in whole 4-byte words, and the hidden result pointer of a
// record returned by value.
template <class T>
constexpr uint8_t words()
{
    return (sizeof(T) + 3) / 4 * 4;
}
template <class Operation>
struct Pushed;
template <class Result, class Class, class... Arguments>
struct Pushed<Result (Class::*)(Arguments...)> {
    static constexpr uint8_t bytes = (0 + ... + words<Arguments>()) + (__is_class(Result) ? 4 : 0);
};
#define PUSHED(Class, operation) Pushed<decltype(&Class::operation)>::bytes

const uint8_t DESTRUCTOR_BYTES = 4;  // slot 0: the flags of the deleting destructor

const uint8_t ANALYZER_ARGUMENT_BYTES[] = {
    DESTRUCTOR_BYTES,
    PUSHED(QvFileAnalyzer, identify),
    PUSHED(QvFileAnalyzer, createReader),
    PUSHED(QvFileAnalyzer, reservedA),
    PUSHED(QvFileAnalyzer, typeName),
    PUSHED(QvFileAnalyzer, reservedB),
    PUSHED(QvFileAnalyzer, description),
    PUSHED(QvFileAnalyzer, extensions),
    PUSHED(QvFileAnalyzer, notice),
    PUSHED(QvFileAnalyzer, reservedC),
    PUSHED(QvFileAnalyzer, reservedD),
    PUSHED(QvFileAnalyzer, reservedE),
    PUSHED(QvFileAnalyzer, reservedF),
    PUSHED(QvFileAnalyzer, reservedG),
};
const uint32_t CREATE_READER_SLOT = 2;

// Stand-ins come from a fixed pool: the test host holds an analyzer and a reader or two.
CheckedObject pool[8];
QvModuleExports moduleExports;

}  // namespace

extern "C" {
extern const void* const qvStackThunks[];  // thunk k calls slot k of the module's object
void* qvCheckedCdeclCall(void* function, int32_t argument);
uintptr_t qvAfterCheckedCall(CheckedObject* object, uint32_t slot, uintptr_t firstArgument,
                             int32_t stackDelta, uintptr_t result);
void qvCdeclStackFault(int32_t stackDelta);
}

namespace {

void* standIn(void* module, const uint8_t* argumentBytes, const char* interfaceName)
{
    if (module == nullptr) return nullptr;
    for (CheckedObject& object : pool) {
        if (object.inUse) continue;
        object = CheckedObject{qvStackThunks, module, argumentBytes, interfaceName, true};
        return &object;
    }
    qvReportFault("the test host ran out of checked stand-ins");
    return nullptr;
}

const char* checkedIdentify(int index)
{
    return static_cast<const char*>(
        qvCheckedCdeclCall(reinterpret_cast<void*>(moduleExports.moduleIdentify), index));
}

QvFileAnalyzer* checkedNewAnalyzer()
{
    void* analyzer =
        qvCheckedCdeclCall(reinterpret_cast<void*>(moduleExports.newQvFileAnalyzer), 0);
    return static_cast<QvFileAnalyzer*>(
        standIn(analyzer, ANALYZER_ARGUMENT_BYTES, "QvFileAnalyzer"));
}

}  // namespace

const uint8_t READER_ARGUMENT_BYTES[READER_SLOTS] = {
    DESTRUCTOR_BYTES,
    PUSHED(QvImageReader, open),
    PUSHED(QvImageReader, close),
    PUSHED(QvImageReader, hold),
    PUSHED(QvImageReader, release),
    PUSHED(QvImageReader, reservedA),
    PUSHED(QvImageReader, reservedB),
    PUSHED(QvImageReader, stepPages),
    PUSHED(QvImageReader, readRow),
    PUSHED(QvImageReader, readRawBlock),
    PUSHED(QvImageReader, getInfo),
    PUSHED(QvImageReader, reservedC),
    PUSHED(QvImageReader, reservedD),
    PUSHED(QvImageReader, selectSubfile),
    PUSHED(QvImageReader, reservedE),
    PUSHED(QvImageReader, reservedF),
};

QvModuleExports checkedExports(const QvModuleExports& module)
{
    moduleExports = module;
    return QvModuleExports{checkedIdentify, checkedNewAnalyzer};
}

void* checkedReader(QvImageReader* reader, const uint8_t* argumentBytes)
{
    return standIn(reader, argumentBytes, "QvImageReader");
}

// After every checked member call: reports a moved stack, frees a stand-in whose object was
// freed, and hands out the reader that createReader made behind a stand-in of its own.
uintptr_t qvAfterCheckedCall(CheckedObject* object, uint32_t slot, uintptr_t firstArgument,
                             int32_t stackDelta, uintptr_t result)
{
    if (stackDelta != 0) qvReportStackFault(object->interfaceName, int32_t(slot), stackDelta);
    if (slot == 0) {
        if (firstArgument & 1) object->inUse = false;
        return reinterpret_cast<uintptr_t>(object);  // `this` as the caller knows it
    }
    if (object->argumentBytes == ANALYZER_ARGUMENT_BYTES && slot == CREATE_READER_SLOT)
        return reinterpret_cast<uintptr_t>(
            checkedReader(reinterpret_cast<QvImageReader*>(result), READER_ARGUMENT_BYTES));
    return result;
}

void qvCdeclStackFault(int32_t stackDelta) { qvReportStackFault("export", -1, stackDelta); }
