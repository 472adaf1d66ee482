# How the tests are compiled, applied once every folder is read to each
# target whose code is test code (it links GoogleTest or hctesthelp), so a
# test program added in any folder gets it without a line of its own:
#
# - GoogleTest's header is compiled once, by hctestpch, and every test target
#   reuses it (CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns that off);
# - the tests' own code is compiled with HC_TEST_FLAGS (default -O0): the
#   libraries and programs under test keep the flags of the build type, so a
#   Release build still tests optimised programs, and the test bodies, which
#   the optimiser gains little on, compile in half the time.
set(HC_TEST_FLAGS "-O0" CACHE STRING
    "Compile options for the tests' own code (after those of the build type)")

function(hc_test_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    hc_test_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(hc_configure_test_targets)
  hc_test_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR t STREQUAL "hctestpch")
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(NOT libs MATCHES "(^|;)(GTest::[a-z_]+|hctesthelp)(;|$)")
      continue()
    endif()
    target_compile_options(${t} PRIVATE ${HC_TEST_FLAGS})
    target_precompile_headers(${t} REUSE_FROM hctestpch)
  endforeach()
endfunction()

# The owner of the shared header: only the definitions every test target
# has, since a definition that differs from the header's makes clang++
# refuse it.
add_library(hctestpch OBJECT ${CMAKE_CURRENT_LIST_DIR}/testpch.cc)
target_link_libraries(hctestpch PRIVATE GTest::gtest)
target_compile_options(hctestpch PRIVATE ${HC_TEST_FLAGS})
target_precompile_headers(hctestpch PRIVATE <gtest/gtest.h>)

# The tests that look at pages in headless Chromium compare what a browser
# shows with what the programs draw: a sanitizer adds nothing to that, so
# make check runs them in its Release build alone (HC_BROWSER_TESTS=OFF in
# the sanitizer build, which still runs the programs over every real stack).
option(HC_BROWSER_TESTS "Run the tests that drive headless Chromium" ON)

# gtest_discover_tests for a test program some of whose suites drive
# headless Chromium, named by BROWSER (a parameterised one with its
# prefix: Stacks/RealCardPage): those suites are left out where
# HC_BROWSER_TESTS is OFF.
function(hc_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "BROWSER;PROPERTIES")
  set(options "")
  if(DEFINED arg_DISCOVERY_TIMEOUT)
    list(APPEND options DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  if(arg_BROWSER AND NOT HC_BROWSER_TESTS)
    list(TRANSFORM arg_BROWSER APPEND ".*")
    list(JOIN arg_BROWSER ":" browser)
    list(APPEND options TEST_FILTER "-${browser}")
  endif()
  if(arg_PROPERTIES)
    list(APPEND options PROPERTIES ${arg_PROPERTIES})
  endif()
  gtest_discover_tests(${target} ${options} ${arg_UNPARSED_ARGUMENTS})
endfunction()
