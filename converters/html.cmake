# stack2html: a stack as a static website.
add_executable(stack2html stack2html.cc)
target_link_libraries(stack2html PRIVATE stack stackcontent render convert picturepng)
install(TARGETS stack2html RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
