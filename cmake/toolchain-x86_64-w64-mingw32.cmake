# 64-bit Windows with Debian's mingw-w64: the DLL that 64-bit host processes load.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLET x86_64-w64-mingw32)
set(QV_WINE_LOADER /usr/lib/wine/wine64)  # wine's 64-bit loader, not on PATH in Debian
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
