# 32-bit Windows with Debian's mingw-w64: the DLL that 32-bit host processes load.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_TRIPLET i686-w64-mingw32)
set(QV_WINE_LOADER wine)  # Debian's wine starts its 32-bit loader
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
