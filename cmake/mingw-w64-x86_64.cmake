# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELTRANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELTRANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRANE_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under Wine (tests/windows/wine.sh, with its prefix in the build folder).
