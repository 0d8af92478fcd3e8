# qv_version_resource(TARGET DESCRIPTION): a VERSIONINFO resource in the Windows DLL of TARGET,
# from the project's version (FileVersion and ProductVersion), DESCRIPTION (FileDescription),
# the DLL's file name (OriginalFilename), ProductName qvtiff, the authors (CompanyName) and the
# copyright of LICENSE (LegalCopyright). Nothing elsewhere.
set(QV_AUTHORS "the qvtiff authors")
set(QV_COPYRIGHT "Copyright (c) 2027 ${QV_AUTHORS}")
function(qv_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(QV_RC_DESCRIPTION ${description})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(QV_RC_FILENAME ${name}.dll)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
