// The few helpers of Microsoft's runtime that code compiled in Microsoft mode may call, for
// linking it with MinGW, which has none of them: 64-bit division on 32-bit x86, the stack
// probe of frames over 4 KiB, and operator new and delete (single and array, sized or not)
// under their Microsoft names.
// Compiled by MinGW's GCC.
#include <cstdint>
#include <cstdlib>

// A Microsoft name that jumps to a function of this file.
#define MS_NAME(symbol, target)                                                                    \
    __asm__(".globl \"" symbol "\"\n\"" symbol "\":\n    jmp " target "\n")

extern "C" {

// Microsoft's operator new throws on failure; code linked here is built without exceptions,
// so failure ends the program.
void* msOperatorNew(size_t size)
{
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) std::abort();
    return memory;
}
void msOperatorDelete(void* object) { std::free(object); }

#if defined(__i386__)
// 64-bit division and remainder: both operands on the stack, popped by the callee (stdcall),
// the result in edx:eax.
__attribute__((stdcall)) int64_t msAlldiv(int64_t a, int64_t b) { return a / b; }
__attribute__((stdcall)) int64_t msAllrem(int64_t a, int64_t b) { return a % b; }
__attribute__((stdcall)) uint64_t msAulldiv(uint64_t a, uint64_t b) { return a / b; }
__attribute__((stdcall)) uint64_t msAullrem(uint64_t a, uint64_t b) { return a % b; }
MS_NAME("__alldiv", "_msAlldiv@16");
MS_NAME("__allrem", "_msAllrem@16");
MS_NAME("__aulldiv", "_msAulldiv@16");
MS_NAME("__aullrem", "_msAullrem@16");
// _chkstk is libgcc's ___chkstk: eax bytes probed and taken from the stack.
MS_NAME("__chkstk", "___chkstk");
MS_NAME("??2@YAPAXI@Z", "_msOperatorNew");
MS_NAME("??3@YAXPAX@Z", "_msOperatorDelete");
MS_NAME("??3@YAXPAXI@Z", "_msOperatorDelete");
MS_NAME("??_U@YAPAXI@Z", "_msOperatorNew");
MS_NAME("??_V@YAXPAX@Z", "_msOperatorDelete");
MS_NAME("??_V@YAXPAXI@Z", "_msOperatorDelete");
#else
// __chkstk probes rax bytes and leaves the stack pointer alone, as libgcc's ___chkstk_ms.
MS_NAME("__chkstk", "___chkstk_ms");
MS_NAME("??2@YAPEAX_K@Z", "msOperatorNew");
MS_NAME("??3@YAXPEAX@Z", "msOperatorDelete");
MS_NAME("??3@YAXPEAX_K@Z", "msOperatorDelete");
MS_NAME("??_U@YAPEAX_K@Z", "msOperatorNew");
MS_NAME("??_V@YAXPEAX@Z", "msOperatorDelete");
MS_NAME("??_V@YAXPEAX_K@Z", "msOperatorDelete");
#endif

}  // extern "C"
