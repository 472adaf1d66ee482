# stack2json and stack2text: a stack's content as JSON and as plain text.
add_library(stackout STATIC stackout.cc stackdescribe.cc outputfile.cc)
target_include_directories(stackout PUBLIC ${PROJECT_SOURCE_DIR})
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(stackout PUBLIC convert convertstacks convertcalls stackexport stackcollection resource PRIVATE nlohmann_json::nlohmann_json)

add_executable(stack2json stack2json.cc)
target_link_libraries(stack2json PRIVATE stackout)
add_executable(stack2text stack2text.cc)
target_link_libraries(stack2text PRIVATE stackout)
install(TARGETS stack2json stack2text RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(HC_TESTS)
  add_executable(stackout_tests tests/stackout_test.cc tests/collect_test.cc)
  target_link_libraries(stackout_tests PRIVATE hcfixtures wrapwriters hctesthelp
    nlohmann_json::nlohmann_json util GTest::gtest_main)
  target_compile_definitions(stackout_tests PRIVATE
    STACK2JSON_PATH="$<TARGET_FILE:stack2json>"
    STACK2TEXT_PATH="$<TARGET_FILE:stack2text>")
  add_dependencies(stackout_tests stack2json stack2text)
  gtest_discover_tests(stackout_tests DISCOVERY_TIMEOUT 60)
endif()
