# The player's site writer (library `playsite`, native): the page's files
# built into it from web/host.js, web/player.css and web/play.html, the
# forks in base64 through OpenSSL's encoder. Without OpenSSL or nlohmann-json
# stack2html has no --play.
find_package(OpenSSL QUIET COMPONENTS Crypto)
find_package(nlohmann_json 3 QUIET)
if(OpenSSL_FOUND AND nlohmann_json_FOUND)
  set(hc_pagefiles
    hostjs=${CMAKE_CURRENT_SOURCE_DIR}/host.js
    playercss=${CMAKE_CURRENT_SOURCE_DIR}/player.css
    playtemplate=${CMAKE_CURRENT_SOURCE_DIR}/play.html)
  set(hc_pagedeps ${CMAKE_CURRENT_SOURCE_DIR}/host.js ${CMAKE_CURRENT_SOURCE_DIR}/player.css
    ${CMAKE_CURRENT_SOURCE_DIR}/play.html)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pagefiles.cc
    COMMAND ${CMAKE_COMMAND} "-DFILES=${hc_pagefiles}" -DOUT=${CMAKE_CURRENT_BINARY_DIR}/pagefiles.cc
            -P ${CMAKE_CURRENT_SOURCE_DIR}/embed.cmake
    DEPENDS ${hc_pagedeps} ${CMAKE_CURRENT_SOURCE_DIR}/embed.cmake
    COMMENT "Building the player's page files into playsite" VERBATIM)
  add_library(playsite STATIC playsite.cc ${CMAKE_CURRENT_BINARY_DIR}/pagefiles.cc)
  target_include_directories(playsite PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(playsite PUBLIC base render resource webenginefile
    PRIVATE OpenSSL::Crypto nlohmann_json::nlohmann_json)
  if(TARGET resourcesound)
    target_link_libraries(playsite PRIVATE resourcesound)
    target_compile_definitions(playsite PRIVATE HC_WITH_SOUND)
  endif()
else()
  message(STATUS "OpenSSL or nlohmann-json not found: stack2html has no --play (Debian: libssl-dev)")
endif()

# The player in headless Chromium (web/browser): needs the engine file, the
# programs it compares with, node and playwright-core (found when the tests
# run, and said when missing). A build told to leave the engine file out
# (HC_PAGE=OFF) or the browser tests (HC_BROWSER_TESTS=OFF: the sanitizer
# build) has none of them. They start first: the run of every real stack's
# every card takes minutes, and begun last it would hold up the whole run.
if(HC_TESTS AND HC_PAGE AND HC_BROWSER_TESTS AND TARGET playsite AND TARGET talkrun)
  add_executable(player_tests browser/player_test.cc)
  target_link_libraries(player_tests PRIVATE pngreadback stackcontent webenginefile hcfixtures hctesthelp
    nlohmann_json::nlohmann_json GTest::gtest_main)
  target_compile_definitions(player_tests PRIVATE
    STACK2HTML_PATH="$<TARGET_FILE:stack2html>"
    STACK2PNG_PATH="$<TARGET_FILE:stack2png>"
    STACKRUN_PATH="$<TARGET_FILE:stackrun>")
  add_dependencies(player_tests stack2html stack2png stackrun)
  if(TARGET hcplay)
    add_dependencies(player_tests hcplay)
  endif()
  gtest_discover_tests(player_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 COST 1000)
endif()
