# The page build: the engine file hcplay.js, the stack reader, the card
# renderer and the HyperTalk engine compiled by emscripten into one
# JavaScript file with the WebAssembly inside (web/entry.cc's exports). It is
# configured by emcmake from web/CMakeLists.txt (see there) as a project of
# its own, so it has none of the native libraries: no libpng, FreeType,
# fontconfig, libavcodec, libsndfile or iconv (MacRoman is built in; other
# encodings are reported as not available).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2")

get_filename_component(top "${CMAKE_CURRENT_SOURCE_DIR}/.." ABSOLUTE)
add_compile_options(-Wall -Wextra)
if(HC_WERROR)
  add_compile_options(-Werror)
endif()
# em++ runs node, which finds acorn through NODE_PATH.
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${CMAKE_COMMAND} -E env NODE_PATH=${HC_NODE_PATH}")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${HC_NODE_PATH}")
add_compile_definitions(HC_WITHOUT_ICONV)
# The code throws and catches C++ exceptions.
add_compile_options(-fexceptions "SHELL:-include ${top}/web/pagecompat.h")
configure_file(${top}/base/version.h.in ${PROJECT_BINARY_DIR}/generated/base/version.h @ONLY)
# nlohmann-json is headers alone: the native build's copy, seen through a
# folder that holds nothing else of the native system's headers.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/json)
file(CREATE_LINK "${HC_JSON_INCLUDE}/nlohmann" ${PROJECT_BINARY_DIR}/json/nlohmann SYMBOLIC)
include_directories(${top} ${PROJECT_BINARY_DIR}/generated)
include_directories(SYSTEM ${PROJECT_BINARY_DIR}/json)

function(hc_page_library name folder)
  list(TRANSFORM ARGN PREPEND "${top}/${folder}/")
  add_library(${name} STATIC ${ARGN})
endfunction()
hc_page_library(pagebase base bytes.cc io.cc diag.cc problem.cc files.cc inputs.cc cli.cc
  macroman.cc text.cc)
hc_page_library(pageblocks blocksplit stackblocks.cc)
hc_page_library(pagepicture picture picture.cc)
hc_page_library(pagewoba woba bitstr.cc plane.cc woba.cc)
hc_page_library(pageresource resource wrapper.cc fork.cc icons.cc fonts.cc forkchain.cc input.cc
  finderdat.cc)
hc_page_library(pagestack stack read.cc)
hc_page_library(pagerender render facetable.cc fonts_none.cc draw.cc text.cc parts.cc icons.cc
  bitmapfont.cc strikes.cc card.cc layers.cc compose.cc)
# The front end and the run time apart, as in the native build: the engine's
# files see the engine's code (code.h) through a using-directive, whose names
# the syntax tree's (syntax.h) share, so the two cannot be one unity batch;
# compile.cc, which sees both, is compiled alone (talk/CMakeLists.txt).
hc_page_library(pagetalkparse talk lex.cc parse.cc syntax.cc print.cc audit.cc)
hc_page_library(pagetalk talk value.cc chunk.cc ops.cc datetime.cc compile.cc engine.cc exec.cc
  builtins.cc eval.cc functions.cc)
set_source_files_properties(${top}/talk/compile.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
hc_page_library(pageweb web ${hc_player_sources} ${hc_pagekit_sources})

add_executable(hcplay ${top}/web/entry.cc)
set_target_properties(hcplay PROPERTIES SUFFIX ".js")
target_link_libraries(hcplay PRIVATE pageweb pagetalk pagetalkparse pagerender pagestack pageresource pagewoba
  pagepicture pageblocks pagebase)
set(exports hc_open hc_problems hc_width hc_height hc_start hc_card hc_mouse hc_key hc_tick
  hc_blocked hc_resume hc_events hc_redraw hc_pixels hc_fields hc_settext hc_effect hc_notes
  hc_crawl malloc free)
list(TRANSFORM exports PREPEND "_")
list(JOIN exports "," exports)
target_link_options(hcplay PRIVATE -O2 -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=hcplay
  -sALLOW_MEMORY_GROWTH=1 -fexceptions -sENVIRONMENT=web,node
  "-sEXPORTED_FUNCTIONS=[${exports}]"
  "-sEXPORTED_RUNTIME_METHODS=[ccall,cwrap,UTF8ToString,stringToUTF8,lengthBytesUTF8,HEAPU8]")
