# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
# The posix flavour gives std::thread and friends; everything is linked statically so that the
# programs run without the compiler's DLLs, on Windows and under Wine alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VR52_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VR52_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VR52_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VR52_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VR52_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine when it is there; ctest and test discovery go through it.
find_program(VR52_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VR52_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VR52_WINE})
endif()
