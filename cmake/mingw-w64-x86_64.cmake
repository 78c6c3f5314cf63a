# Cross-building the 64-bit Windows program on Debian with mingw-w64 (POSIX threads model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TVL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TVL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time (libgcc, libstdc++, winpthreads) goes into each program, so that a
# program needs nothing but the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
