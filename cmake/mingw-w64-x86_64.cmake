# Cross-build the Windows exe on Linux with mingw-w64 (posix thread model, so
# std::thread and std::mutex work). Exes are linked statically so they run under
# Wine or on a bare Windows machine without libstdc++/libgcc/winpthread DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLIEDERWERK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIEDERWERK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIEDERWERK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIEDERWERK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GLIEDERWERK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test exes built here run on Linux under Wine (CTest and try_run).
find_program(GLIEDERWERK_WINE wine)
if(GLIEDERWERK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLIEDERWERK_WINE})
endif()
