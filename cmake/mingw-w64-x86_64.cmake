# Cross-build for 64-bit Windows with mingw-w64 (posix thread model), tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLIEDERWERK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIEDERWERK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIEDERWERK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIEDERWERK_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 sysroot only; programs (code
# generators, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GLIEDERWERK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so every exe (the product and
# the test programs) runs on a bare Windows and under Wine without DLL paths.
# No link time in the PE header: the same sources give the same exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# CTest runs the Windows test programs through Wine.
find_program(GLIEDERWERK_WINE wine NO_CMAKE_FIND_ROOT_PATH)
if(GLIEDERWERK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLIEDERWERK_WINE})
endif()
