# woba2png and stack2png, and the PNG writer they share.
find_package(PNG REQUIRED)

add_library(pngwrite STATIC png.cc)
target_include_directories(pngwrite PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pngwrite PUBLIC picture PRIVATE PNG::PNG)

# Card sizes, card order and layers read from a stack's blocks.
add_library(stackcards STATIC stackcards.cc)
target_include_directories(stackcards PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(stackcards PUBLIC stackblocks)

add_executable(woba2png woba2png.cc)
target_link_libraries(woba2png PRIVATE convert pngwrite)
add_executable(stack2png stack2png.cc)
target_link_libraries(stack2png PRIVATE stackcards convert pngwrite)
install(TARGETS woba2png stack2png RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(HC_TESTS)
  add_executable(png_tests
    tests/png_write_test.cc
    tests/png_woba2png_test.cc
    tests/png_stack2png_test.cc
    tests/png_index_test.cc
    tests/png_readback.cc)
  target_link_libraries(png_tests PRIVATE stackcards pngwrite convert hcfixtures hctesthelp
    GTest::gtest_main)
  target_compile_definitions(png_tests PRIVATE
    WOBA2PNG_PATH="$<TARGET_FILE:woba2png>"
    STACK2PNG_PATH="$<TARGET_FILE:stack2png>"
    HC_SAMPLE_STACK="${PROJECT_SOURCE_DIR}/samples/sample.stak")
  add_dependencies(png_tests woba2png stack2png)
  gtest_discover_tests(png_tests DISCOVERY_TIMEOUT 60)
endif()
