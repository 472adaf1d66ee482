# Run by CTest before the tests of every folder are read. GoogleTest's lists
# of test names are kept from the last run until a test program changes; the
# real-stack tests are named after the stacks in the folder, so the lists go
# and are made afresh each run: a stack added to the folder is tested without
# a rebuild.
cmake_policy(PUSH)
cmake_policy(SET CMP0009 NEW)  # links in the build folder are not followed
file(GLOB_RECURSE hc_testlists "${CMAKE_CURRENT_LIST_DIR}/*_tests.cmake")
list(FILTER hc_testlists INCLUDE REGEX "\\][_]tests\\.cmake$")
if(hc_testlists)
  file(REMOVE ${hc_testlists})
endif()
cmake_policy(POP)
