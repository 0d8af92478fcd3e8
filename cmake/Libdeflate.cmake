# libdeflate's zlib decompressor for the decoders and its checksums (Adler-32, CRC-32) for the
# PNG writer, as the target qv_libdeflate.
#
# Native builds (release, bench): Debian's libdeflate-dev, its shared library. Otherwise the
# files of Debian's source package (1.14-1, the native version) that these need, compiled into a
# static library that replaces Debian's:
# - for Windows, where Debian ships no MinGW build of it, so that nothing linking the decoders
#   imports a libdeflate DLL;
# - with QV_LIBDEFLATE_FROM_SOURCE (the asan, tsan and fuzz presets), so that the sanitizers and
#   the fuzzers' coverage, which the presets' C flags carry, see libdeflate's code too.
# scripts/fetch-libdeflate-source.sh fetches the source into build/deps/ (never committed), once;
# configuring such a build runs it when the source is not there yet. The files are built with
# libdeflate's own flags rather than the project's warnings and -Werror, which are for the
# project's code.
option(QV_LIBDEFLATE_FROM_SOURCE
  "Compile libdeflate's decompressor from Debian's source package, with the build's C flags" OFF)
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(QV_LIBDEFLATE_FROM_SOURCE ON)
endif()

if(QV_LIBDEFLATE_FROM_SOURCE)
  set(fetch ${PROJECT_SOURCE_DIR}/scripts/fetch-libdeflate-source.sh)
  set(QV_LIBDEFLATE_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/libdeflate-1.14 CACHE PATH
      "libdeflate's source, unpacked from Debian's source package by ${fetch}")
  if(NOT EXISTS ${QV_LIBDEFLATE_SOURCE}/.fetched)
    message(STATUS "Fetching libdeflate's source: ${fetch}")
    execute_process(COMMAND ${fetch} RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS ${QV_LIBDEFLATE_SOURCE}/.fetched)
      message(FATAL_ERROR "libdeflate's source is not in ${QV_LIBDEFLATE_SOURCE}: ${fetch} failed")
    endif()
  endif()
  set(lib ${QV_LIBDEFLATE_SOURCE}/lib)
  add_library(qv_libdeflate STATIC
    ${lib}/zlib_decompress.c
    ${lib}/deflate_decompress.c
    ${lib}/adler32.c
    ${lib}/crc32.c
    ${lib}/utils.c
    ${lib}/x86/cpu_features.c)
  # libdeflate's own -fomit-frame-pointer only where no sanitizer walks the stack.
  set(options -O2 -w)
  if(WIN32)
    list(APPEND options -fomit-frame-pointer)
  endif()
  set_target_properties(qv_libdeflate PROPERTIES
    COMPILE_OPTIONS "${options}"
    C_STANDARD 99
    C_EXTENSIONS OFF
    C_VISIBILITY_PRESET hidden)
  target_compile_definitions(qv_libdeflate PRIVATE _ANSI_SOURCE)
  target_include_directories(qv_libdeflate PRIVATE ${QV_LIBDEFLATE_SOURCE})
  target_include_directories(qv_libdeflate SYSTEM INTERFACE ${QV_LIBDEFLATE_SOURCE})
else()
  find_path(QV_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
  find_library(QV_LIBDEFLATE_LIBRARY NAMES deflate REQUIRED)
  add_library(qv_libdeflate INTERFACE)
  target_include_directories(qv_libdeflate SYSTEM INTERFACE ${QV_LIBDEFLATE_INCLUDE})
  target_link_libraries(qv_libdeflate INTERFACE ${QV_LIBDEFLATE_LIBRARY})
endif()
