# Helpers shared by every folder of the suite.
#
# Each source folder is one static library made of the folder's *.cpp files; a file
# named *_main.cpp holds a program's main() and stays out of the library, as do the
# *_mpi.cpp files of the MPI program.

set(SUITE_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation
# ("literal" + string), which its later releases no longer do; the warning says
# nothing about this code there, so it is left to the compilers that get it right.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SUITE_WARNINGS -Wno-restrict)
endif()

# Test files compiled together in one unity translation unit (see suite_tests).
set(SUITE_TEST_BATCH 16 CACHE STRING "Test files compiled as one translation unit")
# Test files per process in the sanitizer build (see suite_tests).
set(SUITE_FILES_PER_SHARD 2 CACHE STRING "Test files per process in the sanitizer build")

# suite_library(<target> [DEPS <targets>...])
function(suite_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  # Sources named *_mpi.cpp hold the MPI calls and go into the MPI program only.
  list(FILTER sources EXCLUDE REGEX "_mpi\\.cpp$")
  if(NOT sources)
    return()  # a folder gets its library once its first source file arrives
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# suite_program(<target> <main source> [DEPS <targets>...])
function(suite_program target main_source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} "${main_source}")
  target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()

# suite_tests(<target> [LONG_TEST] [FOLDERS <sub-folders>...] [DEPS <targets>...]
#             [PROGRAMS <programs>...]):
# every *_test.cpp of the folder, and of each named sub-folder, in one GoogleTest program; the
# sub-folders' tests share the folder's fixtures and data. Tests find the source tree through
# SUITE_SOURCE_DIR and SUITE_TEST_DIR (the folder), and each named program through <PROGRAM>_BIN
# (veska -> VESKA_BIN). LONG_TEST: the program holds one of the slowest single tests, so its
# processes start first in the sanitizer build.
function(suite_tests target)
  cmake_parse_arguments(ARG "LONG_TEST" "" "FOLDERS;DEPS;PROGRAMS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
    list(APPEND sources ${folder_sources})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  if(ARG_FOLDERS)
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  # What the tests check runs in the libraries, built as users build them; the test code itself
  # is compiled without optimisation and over one precompiled header, which makes the test
  # programs build about three times faster.
  target_compile_options(${target} PRIVATE -O0)
  if(SUITE_SANITIZE)
    # The checked code is the libraries' and the programs'. The test code keeps AddressSanitizer
    # for its own memory use, but guarding each of its many string literals would only make
    # every test start slower, and the undefined-behaviour checks of its GoogleTest expansions
    # would make it build half as fast again.
    target_compile_options(${target} PRIVATE --param=asan-globals=0 -fno-sanitize=undefined)
  endif()
  # The test files of a program are compiled in batches, one translation unit each, so the
  # GoogleTest and standard-library code they all instantiate is compiled once a batch. A name
  # in an anonymous namespace is then shared with the batch's other files: a constant or helper
  # two files need lives in a fixture header, and the compiler names any duplicate.
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${SUITE_TEST_BATCH})
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstdint>
                            <cstdio> <cstring> <filesystem> <fstream> <functional> <memory>
                            <sstream> <string> <vector>)
  target_compile_definitions(${target} PRIVATE
    SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SUITE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(program ${ARG_PROGRAMS})
    string(TOUPPER "${program}" upper)
    target_compile_definitions(${target} PRIVATE ${upper}_BIN="$<TARGET_FILE:${program}>")
    add_dependencies(${target} ${program})
  endforeach()
  # Many test programs run at once, each with a full team: threads that spin while they wait
  # would take the cores the other programs need, so the tests run with sleeping waiters, and
  # the programs they start inherit them.
  if(SUITE_SANITIZE)
    # A sanitized program takes about 0.15 s to start, five times a plain one, so here a program
    # runs its tests in one process per SUITE_FILES_PER_SHARD test files (GoogleTest's own
    # sharding) instead of one process per test; the larger programs start first.
    list(LENGTH sources files)
    math(EXPR shards "(${files} + ${SUITE_FILES_PER_SHARD} - 1) / ${SUITE_FILES_PER_SHARD}")
    set(cost ${shards})
    if(ARG_LONG_TEST)
      math(EXPR cost "${cost} + 1000")
    endif()
    foreach(shard RANGE 1 ${shards})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${target}.shard${shard} COMMAND ${target})
      set_tests_properties(${target}.shard${shard} PROPERTIES COST ${cost} ENVIRONMENT
        "OMP_WAIT_POLICY=passive;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "OMP_WAIT_POLICY=passive")
  endif()
endfunction()
