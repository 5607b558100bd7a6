# Per-target compiler settings shared by every Rimbota target.
function(rimbota_target_settings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(RIMBOTA_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    # The C++-only ones apply to C++ sources only (the C floors of bench/ get the rest).
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
                                             $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
                                             $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
    if(RIMBOTA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# rimbota_export_folder(<target> <folder>...): the target and those that link
# it may include "<folder>/..." and no other part of the source tree. Each
# folder is reached through a link of its own in the build tree, so that an
# include the link graph does not allow fails to build.
function(rimbota_export_folder target)
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  foreach(folder ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/include/${folder})
    if(NOT EXISTS ${root}/${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC COPY_ON_ERROR)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()

# rimbota_static_runtime(<tool>): the C++ runtime linked in. Loading the
# shared libstdc++ costs a short-lived tool about as much again as its own
# work; what of it the tool does not use is left out (a smaller program,
# fewer symbols for the loader to bind at start). Not under the sanitizers,
# whose runtime must see the allocation functions.
function(rimbota_static_runtime target)
  if(NOT RIMBOTA_SANITIZE AND NOT RIMBOTA_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()
