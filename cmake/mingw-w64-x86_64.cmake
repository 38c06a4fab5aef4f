# Cross-compiles the Windows console program (64-bit) with MinGW-w64.
# Debian: g++-mingw-w64-x86-64-posix; the posix thread model is the one
# whose C++ library has std::mutex and std::thread.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ARECON_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ARECON_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ARECON_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ARECON_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ARECON_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the build run under Wine when it is installed (Debian: wine64).
find_program(ARECON_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ARECON_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARECON_WINE64})
endif()
