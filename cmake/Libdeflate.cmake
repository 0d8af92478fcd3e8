# libdeflate's zlib decompressor for the decoders, as the target qv_libdeflate.
#
# Natively: Debian's libdeflate-dev. For Windows, where Debian ships no MinGW build of it: the
# files of Debian's source package (1.14-1, the native version) that the decompressor needs,
# which scripts/fetch-libdeflate-source.sh fetches into build/deps/, compiled into a static
# library so that nothing linking the decoders imports a libdeflate DLL. They are built with libdeflate's own
# flags rather than the project's warnings and -Werror, which are for the project's code.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(QV_LIBDEFLATE_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/libdeflate-1.14 CACHE PATH
      "libdeflate's source, unpacked from Debian's source package by scripts/fetch-libdeflate-source.sh")
  if(NOT EXISTS ${QV_LIBDEFLATE_SOURCE}/.fetched)
    message(FATAL_ERROR "libdeflate's source is not in ${QV_LIBDEFLATE_SOURCE}: run scripts/fetch-libdeflate-source.sh")
  endif()
  set(lib ${QV_LIBDEFLATE_SOURCE}/lib)
  add_library(qv_libdeflate STATIC
    ${lib}/zlib_decompress.c
    ${lib}/deflate_decompress.c
    ${lib}/adler32.c
    ${lib}/utils.c
    ${lib}/x86/cpu_features.c)
  set_target_properties(qv_libdeflate PROPERTIES
    COMPILE_OPTIONS "-O2;-fomit-frame-pointer;-w"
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
