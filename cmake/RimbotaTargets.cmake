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
