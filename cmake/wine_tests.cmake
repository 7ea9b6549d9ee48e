# The Windows build's tests run under Wine on a Linux build host, all in the
# one Wine prefix of the build tree that tests/e2e/wine_env.sh makes and sets
# up (locale, fonts, virtual desktop): the fixture "wineprefix" makes it
# before the first test that needs it, and waits at the end until no Wine
# process of it is left. Tests that use it hold the resource lock
# "wineprefix": the end of an end-to-end test ends every Wine process of the
# prefix.
#
# gliederwerk_windows_test(NAME TARGET [ARGS...]): the test exe TARGET with
# ARGS; under Wine, in that prefix, without a display.
set(GLIEDERWERK_WINE_ENV_SH ${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/wine_env.sh)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(GLIEDERWERK_BASH bash NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_test(NAME wineprefix.setup
           COMMAND ${GLIEDERWERK_BASH} ${GLIEDERWERK_WINE_ENV_SH} --no-display ${CMAKE_BINARY_DIR}
                   -- true)
  set_tests_properties(wineprefix.setup PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 300
                       RESOURCE_LOCK wineprefix)
  add_test(NAME wineprefix.cleanup
           COMMAND ${GLIEDERWERK_BASH} ${GLIEDERWERK_WINE_ENV_SH} --no-display ${CMAKE_BINARY_DIR}
                   -- wineserver -w)
  set_tests_properties(wineprefix.cleanup PROPERTIES FIXTURES_CLEANUP wineprefix)
endif()

function(gliederwerk_windows_test name target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${name}
             COMMAND ${GLIEDERWERK_BASH} ${GLIEDERWERK_WINE_ENV_SH} --no-display ${CMAKE_BINARY_DIR}
                     -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix RESOURCE_LOCK wineprefix)
  else()
    add_test(NAME ${name} COMMAND ${target} ${ARGN})
  endif()
endfunction()
