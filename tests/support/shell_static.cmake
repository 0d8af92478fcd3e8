# The module's sources as a static library, for the test and fuzz programs that link the shell
# and the core into themselves instead of loading qvtiff (their own operator new, their own
# instrumentation). Include it wherever such a program is defined.
if(NOT TARGET qvshell_static)
  file(GLOB QV_SHELL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/shell/*.cpp)
  add_library(qvshell_static STATIC ${QV_SHELL_SOURCES})
  target_link_libraries(qvshell_static PUBLIC tiffcore)
  target_include_directories(qvshell_static PUBLIC ${PROJECT_SOURCE_DIR})
endif()
