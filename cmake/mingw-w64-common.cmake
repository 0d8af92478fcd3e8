# What both Windows toolchains share: Debian's mingw-w64 for QV_MINGW_TRIPLET, posix thread
# model, self-contained binaries, programs run by QV_WINE_LOADER. The toolchain files set the
# two variables and include this file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The posix thread model: GoogleTest needs std::mutex, which the win32 model of this compiler
# lacks. Self-contained binaries: the compiler's runtime is linked in, so that the DLL and the
# programs import only from KERNEL32 and the C runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")  # the DLL as shipped: no symbols

# Windows programs run under wine here, with the loader of their width.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_WINE_LOADER})
