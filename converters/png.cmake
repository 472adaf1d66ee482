# woba2png and stack2png.
add_executable(woba2png woba2png.cc)
target_link_libraries(woba2png PRIVATE convert picturepng)
add_executable(stack2png stack2png.cc)
target_link_libraries(stack2png PRIVATE stackcontent render convert convertstacks picturepng resource)
install(TARGETS woba2png stack2png RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(HC_TESTS)
  set(pngtests tests/png_woba2png_test.cc tests/png_stack2png_test.cc tests/png_index_test.cc
    tests/png_icons_test.cc tests/png_fonts_test.cc tests/png_resources_test.cc)
  # The parts tests look for the ink of text, so they need faces to draw with.
  if(HC_WITH_FONTS)
    list(APPEND pngtests tests/png_parts_test.cc)
  endif()
  add_executable(png_tests ${pngtests})
  target_link_libraries(png_tests PRIVATE convert pngreadback render stackcontent hcfixtures
    wrapwriters fontswriter resource hctesthelp GTest::gtest_main)
  target_compile_definitions(png_tests PRIVATE
    WOBA2PNG_PATH="$<TARGET_FILE:woba2png>"
    STACK2PNG_PATH="$<TARGET_FILE:stack2png>"
    HC_SAMPLE_STACK="${PROJECT_SOURCE_DIR}/samples/sample.stak")
  add_dependencies(png_tests woba2png stack2png)
  hc_discover_tests(png_tests DISCOVERY_TIMEOUT 60 BROWSER Browser)
endif()
