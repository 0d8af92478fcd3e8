# Test data kept outside the project: corpus/ (images from other projects' test sets, with
# reference pictures) and reference/ (the fax code table the decoder's tables are checked
# against), found beside the clone by default. Every test that reads it carries the label
# "external", and is left out (disabled) when it is not there; the project's own fixtures
# cover the same codings and layouts.
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/../shared/corpus)
  get_filename_component(qv_external_default ${PROJECT_SOURCE_DIR}/../shared ABSOLUTE)
else()
  set(qv_external_default "")
endif()
set(QV_EXTERNAL_DATA "${qv_external_default}" CACHE PATH
    "The folder of the external test data (corpus/ and reference/); empty: none")
if(QV_EXTERNAL_DATA AND IS_DIRECTORY ${QV_EXTERNAL_DATA}/corpus/go-image)
  set(QV_EXTERNAL_FOUND TRUE)
  set(QV_EXTERNAL_CORPUS ${QV_EXTERNAL_DATA}/corpus)
  set(QV_EXTERNAL_REFERENCE ${QV_EXTERNAL_DATA}/reference)
  message(STATUS "External test data: ${QV_EXTERNAL_DATA}")
else()
  set(QV_EXTERNAL_FOUND FALSE)
  # Paths that hold nothing, for the sources that name them.
  set(QV_EXTERNAL_CORPUS ${CMAKE_BINARY_DIR}/no-external-data)
  set(QV_EXTERNAL_REFERENCE ${CMAKE_BINARY_DIR}/no-external-data)
  message(STATUS "External test data: not found; the tests that read it are left out")
endif()
set(QV_EXTERNAL_GO_IMAGE ${QV_EXTERNAL_CORPUS}/go-image)
set(QV_EXTERNAL_TEST_PROPERTIES LABELS external)
if(NOT QV_EXTERNAL_FOUND)
  list(APPEND QV_EXTERNAL_TEST_PROPERTIES DISABLED TRUE)
endif()
