# What every unit test of the Windows build shares: GoogleTest, and under Wine
# (the toolchain's emulator) a Wine prefix of the build tree's own.
#   gliederwerk_windows_test(NAME)   runs the test NAME in that prefix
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

if(CMAKE_CROSSCOMPILING_EMULATOR)
  # Made by the first test run on a fresh machine (wineboot --init takes some
  # 15 s), so the tests never touch the user's ~/.wine.
  set(GLIEDERWERK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the tests")
  set(GLIEDERWERK_WINE_ENVIRONMENT "WINEPREFIX=${GLIEDERWERK_WINEPREFIX};WINEDEBUG=-all")
  add_test(NAME wineprefix.setup
           COMMAND ${CMAKE_COMMAND} -DPREFIX=${GLIEDERWERK_WINEPREFIX}
                   -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake)
  set_tests_properties(wineprefix.setup PROPERTIES FIXTURES_SETUP wineprefix)
  # Waits for wineserver, so no Wine process outlives the test run.
  add_test(NAME wineprefix.cleanup COMMAND wineserver -w)
  set_tests_properties(wineprefix.cleanup PROPERTIES FIXTURES_CLEANUP wineprefix
                       ENVIRONMENT "${GLIEDERWERK_WINE_ENVIRONMENT}")
endif()

function(gliederwerk_windows_test name)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix
                         ENVIRONMENT "${GLIEDERWERK_WINE_ENVIRONMENT}")
  endif()
endfunction()
