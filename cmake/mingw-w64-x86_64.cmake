# The Windows x86-64 programs, cross-built on Linux with mingw-w64's
# posix-threads compilers (Debian: g++-mingw-w64-x86-64-posix).
#
# Every built .exe that CTest starts goes through tests/windows/run_exe.sh:
# wine under `unshare -r` (a user namespace, where setting the clock fails),
# with a private prefix and the clock faked, so that no test can set this
# machine's clock.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HOURS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HOURS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HOURS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HOURS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HOURS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: the programs need no DLL but
# the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The prefix template lives in the build folder, made once by the first run.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run_exe.sh;--state;${CMAKE_BINARY_DIR}/wine")
