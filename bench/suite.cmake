# The whole-suite benchmarks that `make bench` runs through tools/bench:
# input generator, the minimal splitter that blocksplit is held against, and
# the driver that times everything side by side and prints the table.
add_library(benchgen STATIC ${CMAKE_CURRENT_LIST_DIR}/genstack.cc ${CMAKE_CURRENT_LIST_DIR}/gentext.cc
                            ${CMAKE_CURRENT_LIST_DIR}/genseries.cc)
target_include_directories(benchgen PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(benchgen PUBLIC hcfixtures wrapwriters base)

add_executable(makestack ${CMAKE_CURRENT_LIST_DIR}/makestack.cc)
target_link_libraries(makestack PRIVATE benchgen)

add_executable(minsplit ${CMAKE_CURRENT_LIST_DIR}/minsplit.cc)

add_executable(benchdriver ${CMAKE_CURRENT_LIST_DIR}/benchdriver.cc
                           ${CMAKE_CURRENT_LIST_DIR}/runner.cc
                           ${CMAKE_CURRENT_LIST_DIR}/minijson.cc)
target_include_directories(benchdriver PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(benchdriver PRIVATE base)
# The player's rows drive web/browser/drive.js of the source tree.
target_compile_definitions(benchdriver PRIVATE HC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

if(HC_TESTS)
  add_executable(bench_tests ${CMAKE_CURRENT_LIST_DIR}/tests/suite_test.cc
                             ${CMAKE_CURRENT_LIST_DIR}/runner.cc
                             ${CMAKE_CURRENT_LIST_DIR}/minijson.cc)
  target_link_libraries(bench_tests PRIVATE benchgen hctesthelp GTest::gtest_main)
  target_compile_definitions(bench_tests PRIVATE
    MINSPLIT_PATH="$<TARGET_FILE:minsplit>"
    BLOCKSPLIT_PATH="$<TARGET_FILE:blocksplit>")
  add_dependencies(bench_tests minsplit blocksplit)
  gtest_discover_tests(bench_tests DISCOVERY_TIMEOUT 60)
endif()
