// The Windows and C runtime declarations example_host.cpp uses, as <windows.h> and <stdio.h>
// declare them, for building it without a Windows SDK. With the SDK, those headers are used.
#ifndef KIT_WINDOWS_H
#define KIT_WINDOWS_H

extern "C" {

typedef void* HANDLE;
typedef struct HINSTANCE__* HMODULE;
// Windows keeps long at 32 bits in 64-bit programs too, so DWORD and LONG have the same width in
// both builds.
typedef unsigned long DWORD;
typedef long LONG;
typedef int BOOL;
typedef __INTPTR_TYPE__(__stdcall* FARPROC)();

// A failed CreateFileW returns this value and not null, so a handle has to be compared with it
// before use.
#define INVALID_HANDLE_VALUE ((HANDLE)(__INTPTR_TYPE__)-1)
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define CREATE_ALWAYS 2
#define FILE_SHARE_READ 0x00000001UL
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080UL
#define FILE_BEGIN 0
#define FILE_CURRENT 1

// In 32-bit x86 code the called function pops its own arguments, so a declaration without this
// would unbalance the stack; 64-bit code ignores it.
#define WINAPI __stdcall
#define KIT_IMPORT __declspec(dllimport)

KIT_IMPORT HANDLE WINAPI CreateFileW(const wchar_t* name, DWORD access, DWORD share, void* security,
                                     DWORD creation, DWORD flags, HANDLE templateFile);
KIT_IMPORT BOOL WINAPI ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done,
                                void* overlapped);
KIT_IMPORT BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done,
                                 void* overlapped);
// With high null, distance is a signed 32-bit move; with high given, distance is the low half of a
// 64-bit one, which lets FileStream reach offsets past 2 GB.
KIT_IMPORT DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
KIT_IMPORT DWORD WINAPI GetFileSize(HANDLE file, DWORD* high);
KIT_IMPORT BOOL WINAPI CloseHandle(HANDLE object);
KIT_IMPORT HMODULE WINAPI LoadLibraryW(const wchar_t* name);
KIT_IMPORT FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
KIT_IMPORT BOOL WINAPI FreeLibrary(HMODULE module);

int __cdecl printf(const char* format, ...);
int __cdecl sprintf(char* buffer, const char* format, ...);

}  // extern "C"

#endif
