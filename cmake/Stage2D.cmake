# Helpers shared by every subsystem, so that adding a source or a test file never
# means editing a CMakeLists that other work also touches.

# stage2d_library(NAME [DEPS lib...] [PRIVATE_DEPS lib...])
# A static library from every .cpp/.c below the calling folder.
function(stage2d_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A folder without C or C++ sources (headers only): an interface library, so
    # the libraries above name it in their links as any other.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# intercept_tls_get_addr=0: with the GL driver kept loaded (tests/support/GLDriverResidency.cpp)
# the leak checker's exit-time scan of dynamic thread-local blocks meets an entry that is no
# block and crashes ("Tracer caught signal 11"), depending on the memory layout; without the
# interception those blocks are not scanned (a leak they alone would hide is reported instead).
set(STAGE2D_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    "ALSOFT_DRIVERS=null"
    # No on-disk shader cache: no writer thread winding down at exit while the leak
    # checker stops the threads, and suites run side by side share no cache folder
    # outside the build.
    "MESA_SHADER_CACHE_DISABLE=true"
    # The desktop toolkit's settings stay in memory: no session bus, no
    # accessibility bus, nothing written to the user's settings.
    "GSETTINGS_BACKEND=memory"
    "NO_AT_BRIDGE=1"
    "STAGE2D_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "STAGE2D_BINARY_DIR=${PROJECT_BINARY_DIR}")
# FONTCONFIG_FILE: the tests' own font configuration.
include(TestFonts)

# A test program reuses the one precompiled gtest.h of stage2d_gtest_pch
# (tests/CMakeLists.txt).
# A precompiled header is used only where the flags it was made with match:
# -pthread comes with some libraries' flags (GLFW, Pango), so every test
# program compiles with it.
function(stage2d_use_gtest_pch target)
  target_compile_options(${target} PRIVATE -pthread)
  if(NOT target STREQUAL "stage2d_gtest_pch")
    target_precompile_headers(${target} REUSE_FROM stage2d_gtest_pch)
  endif()
endfunction()

# stage2d_test_suite(NAME [LIBS lib...] [X_INPUT_TESTS regex] [NO_LEAK_CHECK] [REPLAY test variable]
#                    [ON_REQUEST pattern])
# One GoogleTest executable from every .cpp below the calling folder (the
# *_test.cpp files and their fixtures), linked with tests/support. The test command runs ctest inside one
# xvfb-run, so suites that need a GL context find a display. NO_LEAK_CHECK turns
# the leak checker off (every other sanitizer check stays on) for suites whose
# scripts tie objects into reference cycles on purpose. ON_REQUEST names tests
# (a gtest filter pattern) that CTest does not list: the suite's own
# CMakeLists adds them when asked for, with the environment it finds in
# NAME_ENVIRONMENT.
function(stage2d_test_suite name)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "X_INPUT_TESTS;ON_REQUEST" "LIBS;REPLAY" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} stage2d_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  stage2d_use_gtest_pch(${name})
  # Two kinds of test are not run by CTest on their own: a test of a suite
  # named "...Child" runs only in a child process its parent test starts (with
  # the child's own environment), and the REPLAY test runs only when its
  # environment variable names what to replay (below). Listed, both would be
  # skipped on every run.
  set(not_listed "*Child.*")
  if(ARG_REPLAY)
    list(GET ARG_REPLAY 0 replay_test)
    string(APPEND not_listed ":${replay_test}")
  endif()
  if(ARG_ON_REQUEST)
    string(APPEND not_listed ":${ARG_ON_REQUEST}")
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${name}."
      TEST_LIST ${name}_TESTS
      TEST_FILTER "-${not_listed}"
      PROPERTIES TIMEOUT 300)
  # The environment is set by a script of its own, read after the discovered
  # tests: handed to gtest_discover_tests, a list loses its separators on the
  # way and only its first entry would be set.
  set(environment "${STAGE2D_TEST_ENVIRONMENT}")
  if(ARG_NO_LEAK_CHECK)
    list(TRANSFORM environment REPLACE "detect_leaks=1" "detect_leaks=0")
  endif()
  set(${name}_ENVIRONMENT "${environment}" PARENT_SCOPE)
  set(environment_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${environment_script}"
       "set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n")
  # Tests that move the one X pointer or type into the focused window (xdotool) run
  # alone: another test's click moves the pointer, and any window another test shows
  # takes the keyboard focus, so their input would land elsewhere.
  if(ARG_X_INPUT_TESTS)
    file(APPEND "${environment_script}"
         "foreach(test IN LISTS ${name}_TESTS)\n"
         "  if(test MATCHES [==[${ARG_X_INPUT_TESTS}]==])\n"
         "    set_tests_properties(\"\${test}\" PROPERTIES RUN_SERIAL TRUE)\n"
         "  endif()\n"
         "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_script}")
  # REPLAY TEST VARIABLE: TEST joins CTest's list only when VARIABLE is set
  # where ctest runs, with the suite's environment.
  if(ARG_REPLAY)
    list(GET ARG_REPLAY 1 replay_variable)
    set(replay_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_replay.cmake")
    set(replay_name "${name}.${replay_test}")
    string(CONCAT replay_content
           "if(DEFINED ENV{${replay_variable}})\n"
           "  add_test([==[${replay_name}]==] [==[$<TARGET_FILE:${name}>]==] [==[--gtest_filter=${replay_test}]==])\n"
           "  set_tests_properties([==[${replay_name}]==] PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT 300)\n"
           "endif()\n")
    file(GENERATE OUTPUT "${replay_script}" CONTENT "${replay_content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${replay_script}")
  endif()
endfunction()
