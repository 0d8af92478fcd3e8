# Stack-checked calls into the module, 32-bit x86. A member call passes the object in ecx and
# its arguments on the stack, and the callee pops them; the thunks note where the stack pointer
# must stand once the callee returns, compare, report any difference and put the stack back
# where the caller expects it. One call at a time: the module never calls back into them.
    .intel_syntax noprefix

    .data
saved_return:   .long 0
saved_object:   .long 0
saved_slot:     .long 0
saved_first:    .long 0
expected_esp:   .long 0

    .text
# Thunk k: slot k of a checked object (checked_module.cpp's CheckedObject: thunks, module's
# object, argument bytes per slot).
    .irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
thunk\k:
    mov eax, \k
    jmp checked_member_call
    .endr

checked_member_call:
    pop edx                                 # the caller's return address
    mov dword ptr [saved_return], edx
    mov dword ptr [saved_object], ecx
    mov dword ptr [saved_slot], eax
    mov edx, dword ptr [esp]                # the first argument (the destructor's flags)
    mov dword ptr [saved_first], edx
    mov edx, dword ptr [ecx + 8]
    movzx edx, byte ptr [edx + eax]         # the bytes the caller pushed
    add edx, esp
    mov dword ptr [expected_esp], edx
    mov ecx, dword ptr [ecx + 4]            # the module's object
    mov edx, dword ptr [ecx]
    call dword ptr [edx + 4*eax]
    mov edx, esp
    sub edx, dword ptr [expected_esp]       # bytes popped beyond those pushed
    mov esp, dword ptr [expected_esp]
    push eax
    push edx
    push dword ptr [saved_first]
    push dword ptr [saved_slot]
    push dword ptr [saved_object]
    call _qvAfterCheckedCall                # (object, slot, first, delta, result) -> result
    add esp, 20
    mov ecx, dword ptr [saved_return]
    jmp ecx

# void* qvCheckedCdeclCall(void* function, int32_t argument): an export, which pops nothing.
    .globl _qvCheckedCdeclCall
_qvCheckedCdeclCall:
    push esi
    mov esi, esp
    push dword ptr [esi + 12]
    call dword ptr [esi + 8]
    add esp, 4
    cmp esp, esi
    je 1f
    mov ecx, esp
    sub ecx, esi
    mov esp, esi
    push eax
    push ecx
    call _qvCdeclStackFault
    add esp, 4
    pop eax
1:
    pop esi
    ret

    .section .rdata,"dr"
    .globl _qvStackThunks
_qvStackThunks:
    .irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
    .long thunk\k
    .endr
