// The interfaces' slot layout as a Microsoft-compiled host sees it: every operation is called
// through the object's table of operations by its slot number, as a plain function taking the
// object first (the member call convention of the target), never through the header's classes.
#include <cstring>

#include "module_fixture.h"

namespace {

#if defined(_WIN32) && defined(__i386__)
// On 32-bit x86 Windows a member function takes its object in ECX and pops its own stack
// arguments, so a default function pointer would pass the object in the wrong place. Elsewhere the
// object goes as an ordinary first argument and the macro is empty.
#define MEMBER_CALL __attribute__((thiscall))
#else
#define MEMBER_CALL
#endif

// Calls slot `slot` of object's table as Result(object, args...).
template <class Result, class... Args>
Result callSlot(void* object, size_t slot, Args... args)
{
    // The signature is built from the arguments as the caller wrote them, since nothing here
    // converts them to the operation's declared types. That is why the tests spell 7u and cast a
    // MemoryStream to QvStream*.
    typedef Result(MEMBER_CALL * Operation)(void*, Args...);
    void* const* table;
    // The object's first word points to its table. Copying that pointer, and then the slot, avoids
    // reading either through an unrelated type.
    std::memcpy(&table, object, sizeof table);
    Operation operation;
    std::memcpy(&operation, &table[slot], sizeof operation);
    return operation(object, args...);
}

// The analyzer's slots, 0 being the deleting destructor.
enum AnalyzerSlot {
    // Later enumerators count on from here, so their order is the layout: A_TYPE_NAME is 4 and
    // A_RESERVED_G is 13. Moving one shifts those after it.
    A_IDENTIFY = 1,
    A_CREATE_READER,
    A_RESERVED_A,
    A_TYPE_NAME,
    A_RESERVED_B,
    A_DESCRIPTION,
    A_EXTENSIONS,
    A_NOTICE,
    A_RESERVED_C,
    A_RESERVED_D,
    A_RESERVED_E,
    A_RESERVED_F,
    A_RESERVED_G
};
enum ReaderSlot {
    R_DESTROY = 0,
    R_OPEN,
    R_CLOSE,
    R_HOLD,
    R_RELEASE,
    R_RESERVED_A,
    R_RESERVED_B,
    R_STEP_PAGES,
    R_READ_ROW,
    R_READ_RAW_BLOCK,
    R_GET_INFO,
    R_RESERVED_C,
    R_RESERVED_D,
    R_SELECT_SUBFILE,
    R_RESERVED_E,
    R_RESERVED_F
};

using SlotLayout = ModuleTest;

TEST_F(SlotLayout, AnalyzerOperationsSitInTheirSlots)
{
    void* a = &analyzer();
    EXPECT_STREQ(callSlot<const char*>(a, A_TYPE_NAME), "TIFF");
    // The next three checks compare addresses, not text: the slot must give the very pointer the
    // direct call gives.
    EXPECT_EQ(callSlot<const char*>(a, A_DESCRIPTION), analyzer().description());
    EXPECT_EQ(callSlot<const char* const*>(a, A_EXTENSIONS), analyzer().extensions());
    EXPECT_EQ(callSlot<const char*>(a, A_NOTICE), analyzer().notice());
    EXPECT_NE(analyzer().notice(), nullptr);
    EXPECT_EQ(callSlot<uint32_t>(a, A_RESERVED_A, 7u), 0u);
    EXPECT_EQ(callSlot<uint32_t>(a, A_RESERVED_B), 0u);
    // The argument counts matter even for operations that just give 0: under thiscall the callee
    // pops its arguments, and a wrong count would leave the stack unbalanced.
    for (int slot : {A_RESERVED_C, A_RESERVED_D, A_RESERVED_E})
        EXPECT_EQ(callSlot<uint32_t>(a, slot, 1u, 2u), 0u) << "slot " << slot;
    for (int slot : {A_RESERVED_F, A_RESERVED_G})
        EXPECT_EQ(callSlot<uint32_t>(a, slot, 1u), 0u) << "slot " << slot;

    // A bare little-endian header whose directory offset, 8, is also the stream's end: enough to
    // be identified and to get a reader, which is not opened here.
    MemoryStream stream({'I', 'I', 42, 0, 8, 0, 0, 0});
    EXPECT_EQ(callSlot<int32_t>(a, A_IDENTIFY, static_cast<QvStream*>(&stream), "TIFF"), 2);
    auto* reader = callSlot<QvImageReader*>(a, A_CREATE_READER, static_cast<QvStream*>(&stream));
    ASSERT_NE(reader, nullptr);
    qvDestroy(reader);
}

TEST_F(SlotLayout, ReaderOperationsSitInTheirSlots)
{
    TiffBuilder b;
    addImage(b, 6, 2, 2);
    addImage(b.directory(), 3, 1, 1);
    ReaderOver r = makeReader(b.build());
    void* reader = r.reader.get();

    ASSERT_EQ(callSlot<int32_t>(reader, R_OPEN, 0), 1);
    Slot width;
    ASSERT_EQ(callSlot<int32_t>(reader, R_GET_INFO, uint32_t{tag::ImageWidth}, width.out()), 1);
    EXPECT_EQ(width.integer(), 6u);
    EXPECT_EQ(callSlot<int32_t>(reader, R_STEP_PAGES, 0), 1);

    ASSERT_EQ(callSlot<int32_t>(reader, R_HOLD), 1);
    std::vector<uint8_t> row(6);
    EXPECT_EQ(callSlot<int32_t>(reader, R_READ_ROW, 1u, static_cast<void*>(row.data())), 1);
    EXPECT_EQ(row, (std::vector<uint8_t>{6, 7, 8, 9, 10, 11}));
    std::vector<uint8_t> strip(12);
    EXPECT_EQ(callSlot<int32_t>(reader, R_READ_RAW_BLOCK, 0u, static_cast<void*>(strip.data())), 1);
    EXPECT_EQ(strip[11], 11);
    callSlot<void>(reader, R_RELEASE);

    const uint32_t reduced = 0;
    // Key 256 is ImageWidth. The current length goes from 2 to 1, which shows that the second
    // image, 3 by 1, was selected.
    EXPECT_EQ(callSlot<int32_t>(reader, R_SELECT_SUBFILE, 256u, &reduced), 1);
    EXPECT_EQ(r.currentLength(), 1u);

    EXPECT_EQ(callSlot<uint32_t>(reader, R_RESERVED_A), 0u);
    EXPECT_EQ(callSlot<uint32_t>(reader, R_RESERVED_B), 0u);
    EXPECT_EQ(callSlot<uint32_t>(reader, R_RESERVED_C, 1u, 2u), 0u);
    EXPECT_EQ(callSlot<uint32_t>(reader, R_RESERVED_D, 1u, 2u, 3u), 0u);
    EXPECT_EQ(callSlot<uint32_t>(reader, R_RESERVED_E, 1u), 0u);
    // The record comes back through the result pointer passed after the object.
    QvPair pair{7, 7};
    EXPECT_EQ(callSlot<QvPair*>(reader, R_RESERVED_F, &pair), &pair);
    // Both fields started as 7, so zeros show that the call wrote the record.
    EXPECT_EQ(pair.first, 0u);
    EXPECT_EQ(pair.second, 0u);

    r.stream->clearCalls();
    EXPECT_EQ(callSlot<int32_t>(reader, R_CLOSE), 1);
    ASSERT_EQ(r.stream->calls().size(), 1u);
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Close);
}

TEST_F(SlotLayout, SlotZeroClosesDestroysAndFreesAndReturnsTheObject)
{
    TiffBuilder b;
    addImage(b, 4, 3);
    ReaderOver r = openReader(b.build());
    // Slot zero frees the reader itself, so the smart pointer must give it up first or it would be
    // destroyed twice.
    QvImageReader* reader = r.reader.release();
    // The pointer comes back as a value only: the object is gone.
    EXPECT_EQ(callSlot<void*>(reader, R_DESTROY, 1u), static_cast<void*>(reader));
    ASSERT_EQ(r.stream->calls().size(), 1u) << r.stream->callLog();
    EXPECT_EQ(r.stream->calls()[0].kind, StreamCall::Close);

    QvFileAnalyzer* other = moduleUnderTest().module->newQvFileAnalyzer();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(callSlot<void*>(other, 0, 1u), static_cast<void*>(other));
}

}  // namespace
