# The qvtiff kit as a CMake package: find_package(qvtiff CONFIG) with this folder on
# CMAKE_PREFIX_PATH (the kit's folder) or as qvtiff_DIR. The width, x86 or x64, follows
# CMAKE_SIZEOF_VOID_P. It gives two imported targets:
#
#   qvtiff::decode      qvdecode.dll, its import library qvdecode.lib and qv_decode.h: link it
#                       and call the decoders directly (copy the DLL beside your program)
#   qvtiff::interfaces  qv_interfaces.h, and in its property QVTIFF_MODULE_DLL the path of the
#                       module, qvtiff.dll, which a host loads by its file: copy it beside
#                       yourself, e.g.
#       get_target_property(module qvtiff::interfaces QVTIFF_MODULE_DLL)
#       add_custom_command(TARGET host POST_BUILD
#         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${module} $<TARGET_FILE_DIR:host>)
cmake_minimum_required(VERSION 3.19)

get_filename_component(_qvtiff_kit "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_qvtiff_width x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_qvtiff_width x86)
else()
  set(qvtiff_FOUND FALSE)
  set(qvtiff_NOT_FOUND_MESSAGE "qvtiff: no DLLs for a target with pointers of ${CMAKE_SIZEOF_VOID_P} bytes")
  return()
endif()

if(NOT TARGET qvtiff::decode)
  add_library(qvtiff::decode SHARED IMPORTED)
  set_target_properties(qvtiff::decode PROPERTIES
    IMPORTED_LOCATION "${_qvtiff_kit}/${_qvtiff_width}/qvdecode.dll"
    IMPORTED_IMPLIB "${_qvtiff_kit}/${_qvtiff_width}/qvdecode.lib"
    INTERFACE_INCLUDE_DIRECTORIES "${_qvtiff_kit}")
endif()
if(NOT TARGET qvtiff::interfaces)
  add_library(qvtiff::interfaces INTERFACE IMPORTED)
  set_target_properties(qvtiff::interfaces PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_qvtiff_kit}"
    QVTIFF_MODULE_DLL "${_qvtiff_kit}/${_qvtiff_width}/qvtiff.dll")
endif()
unset(_qvtiff_kit)
unset(_qvtiff_width)
