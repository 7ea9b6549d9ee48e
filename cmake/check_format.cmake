# Fails when a C++ source of the project differs from what clang-format makes
# of it with the project's .clang-format. The tree is formatted with one
# clang-format major version (WANTED_MAJOR); with another one, or none, the
# check is skipped and says why.
#   cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -DWANTED_MAJOR=14 -P check_format.cmake
if(NOT CLANG_FORMAT OR NOT EXISTS "${CLANG_FORMAT}")
  message("clang-format check skipped: clang-format ${WANTED_MAJOR} is not installed")
  return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version_text)
if(NOT version_text MATCHES "version ([0-9]+)\\.")
  message("clang-format check skipped: cannot read the version of ${CLANG_FORMAT}: ${version_text}")
  return()
endif()
if(NOT CMAKE_MATCH_1 EQUAL WANTED_MAJOR)
  message("clang-format check skipped: ${CLANG_FORMAT} is version ${CMAKE_MATCH_1}; "
          "the tree is formatted with clang-format ${WANTED_MAJOR}")
  return()
endif()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
     ${SOURCE_DIR}/convert/*.cpp ${SOURCE_DIR}/convert/*.h
     ${SOURCE_DIR}/host/*.cpp ${SOURCE_DIR}/host/*.h
     ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
     ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/samples/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format: the files above need formatting (clang-format -i FILE)")
endif()
