# woba2png and stack2png.
add_executable(woba2png woba2png.cc)
target_link_libraries(woba2png PRIVATE convert picturepng)
add_executable(stack2png stack2png.cc)
target_link_libraries(stack2png PRIVATE stack convert picturepng)
install(TARGETS woba2png stack2png RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(HC_TESTS)
  add_executable(png_tests
    tests/png_woba2png_test.cc
    tests/png_stack2png_test.cc
    tests/png_index_test.cc)
  target_link_libraries(png_tests PRIVATE convert pngreadback hcfixtures hctesthelp
    GTest::gtest_main)
  target_compile_definitions(png_tests PRIVATE
    WOBA2PNG_PATH="$<TARGET_FILE:woba2png>"
    STACK2PNG_PATH="$<TARGET_FILE:stack2png>"
    HC_SAMPLE_STACK="${PROJECT_SOURCE_DIR}/samples/sample.stak")
  add_dependencies(png_tests woba2png stack2png)
  gtest_discover_tests(png_tests DISCOVERY_TIMEOUT 60)
endif()
