# Cross-builds the 32-bit Windows program with Debian's mingw-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SWATCHLY_MINGW_TRIPLE i686-w64-mingw32)
# The posix thread model, so std::thread and std::mutex work; winpthread is linked in statically below.
set(CMAKE_C_COMPILER ${SWATCHLY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SWATCHLY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SWATCHLY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SWATCHLY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread linked in, so the program needs no DLL that Windows lacks.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

