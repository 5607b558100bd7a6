# Cross-building for 64-bit Windows with Debian's MinGW-w64 (POSIX threads):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Tests then run under Wine (found here), as CTest's emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RIMBOTA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RIMBOTA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIMBOTA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RIMBOTA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RIMBOTA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine package has /usr/bin/wine; wine64 alone has only the loader.
find_program(RIMBOTA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RIMBOTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RIMBOTA_WINE})
endif()
