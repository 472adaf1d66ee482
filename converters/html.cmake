# stack2html: a stack as a static website (needs the pages' library, and so
# nlohmann-json).
add_executable(stack2html stack2html.cc)
target_link_libraries(stack2html PRIVATE stack stackcontent rendersite convert picturepng)
install(TARGETS stack2html RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(HC_TESTS)
  add_executable(html_tests tests/html_test.cc)
  target_link_libraries(html_tests PRIVATE pngreadback rendersite stackcontent hcfixtures
    hctesthelp GTest::gtest_main)
  target_compile_definitions(html_tests PRIVATE STACK2HTML_PATH="$<TARGET_FILE:stack2html>")
  add_dependencies(html_tests stack2html)
  gtest_discover_tests(html_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
