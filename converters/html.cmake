# stack2html: a stack as a static website (needs the pages' library, and so
# nlohmann-json).
add_executable(stack2html stack2html.cc toolsite.cc toolsitefiles.cc)
target_link_libraries(stack2html PRIVATE stackcontent stackexport rendersite convert convertstacks convertcalls picturepng resource)
# Sounds play in the pages when the sound library is built.
if(TARGET resourcesound)
  target_link_libraries(stack2html PRIVATE resourcesound)
  target_compile_definitions(stack2html PRIVATE HC_WITH_SOUND)
endif()
install(TARGETS stack2html RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(HC_TESTS)
  add_executable(html_tests tests/html_test.cc tests/html_resources_test.cc tests/html_cardpage_test.cc
    tests/html_pictures_test.cc tests/outputs.cc)
  target_link_libraries(html_tests PRIVATE pngreadback rendersite stackcontent convert hcfixtures
    wrapwriters hctesthelp nlohmann_json::nlohmann_json GTest::gtest_main)
  target_compile_definitions(html_tests PRIVATE STACK2HTML_PATH="$<TARGET_FILE:stack2html>"
    STACK2PNG_PATH="$<TARGET_FILE:stack2png>")
  if(TARGET resourcesound)
    target_compile_definitions(html_tests PRIVATE HC_WITH_SOUND)
  endif()
  add_dependencies(html_tests stack2html stack2png)
  hc_discover_tests(html_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    BROWSER Stack2html Stack2htmlSounds CardPage Stacks/RealCardPage)
endif()
# --play: the player in the site (converters/playout.cc over web/playsite.h).
target_sources(stack2html PRIVATE playout.cc)
if(TARGET playsite)
  target_link_libraries(stack2html PRIVATE playsite)
  target_compile_definitions(stack2html PRIVATE HC_WITH_PLAYER)
endif()
