# Objects compiled as Microsoft's compiler compiles a host: clang in Microsoft mode for
# `target` (i686-pc-windows-msvc or x86_64-pc-windows-msvc), freestanding, no RTTI, no
# exceptions, no Windows SDK. Includes resolve from the repository's root, from shell/ and from
# decode/ (where a host that copied qv_interfaces.h and qv_decode.h finds them beside its own
# files). They link with MinGW code;
# tests/windows/msvc_runtime.cpp supplies the runtime helpers they may call.
find_program(QV_CLANG clang REQUIRED)

# Sets out_var to the objects of sources (C++ or .S) under the build folder's msvc_mode/<target>.
function(qv_microsoft_mode_objects out_var target)
  set(objects)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc_mode/${target}/${name}.obj)
    if(source MATCHES "\\.S$")
      set(language_flags)
    else()
      set(language_flags -std=c++17 -ffreestanding -fno-rtti -fno-exceptions -Wall -Wextra -Werror)
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${QV_CLANG} --target=${target} ${language_flags} -O2 -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/shell -I${PROJECT_SOURCE_DIR}/decode
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Microsoft mode (${target}): ${name}")
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
