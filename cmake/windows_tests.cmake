# What every test of the Windows build shares: GoogleTest, and under Wine (the
# toolchain's emulator) the build tree's base Wine prefix that
# tests/e2e/wine_env.sh makes and sets up (locale, fonts, virtual desktop):
# the fixture "wineprefix" makes it before the first test that needs it. Each
# test then runs in a copy of its own (wine_env.sh makes it, with its own
# wineserver and, for the end-to-end tests, its own X display), so the tests
# run side by side (ctest -j).
#   gliederwerk_windows_test(NAME TARGET [ARGS...])
#     the test exe TARGET with ARGS; under Wine, in a copy of that prefix, without a display.
# Included from the top level, so that no test folder depends on another.

if(NOT TARGET GTest::gtest)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    # Debian's googletest sources, built with the cross toolchain.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its own CMake names the targets GTest::gtest and GTest::gtest_main.
  else()
    find_package(GTest QUIET)
  endif()
endif()
if(NOT TARGET GTest::gtest)
  message(WARNING "GoogleTest not found: the Windows build's unit tests are not built")
endif()

set(GLIEDERWERK_WINE_ENV_SH ${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/wine_env.sh)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(GLIEDERWERK_BASH bash NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_test(NAME wineprefix.setup
           COMMAND ${GLIEDERWERK_BASH} ${GLIEDERWERK_WINE_ENV_SH} --no-display ${CMAKE_BINARY_DIR}
                   -- true)
  set_tests_properties(wineprefix.setup PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 600)
endif()

function(gliederwerk_windows_test name target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${name}
             COMMAND ${GLIEDERWERK_BASH} ${GLIEDERWERK_WINE_ENV_SH} --no-display ${CMAKE_BINARY_DIR}
                     -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix)
  else()
    add_test(NAME ${name} COMMAND ${target} ${ARGN})
  endif()
endfunction()
