# Shared by the two Windows toolchain files, which set TELQUORIN_MINGW_PREFIX first. The posix
# thread flavour of Debian's mingw-w64 compilers, so std::thread and std::mutex exist;
# everything is linked statically, so the program needs no DLL beyond those that come with
# Windows.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TELQUORIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELQUORIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TELQUORIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TELQUORIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
