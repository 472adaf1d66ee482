# Writes OUT, a C++ file that holds each file of FILES (NAME=PATH pairs,
# separated by ;) as `extern const char* const NAME` in namespace web: the
# player's page files inside the program that writes them into a site.
set(body "// Written by web/embed.cmake from the player's page files.\nnamespace web {\n")
foreach(pair IN LISTS FILES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  file(READ "${path}" text)
  string(FIND "${text}" ")hcweb\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the delimiter )hcweb\"")
  endif()
  string(APPEND body "extern const char* const ${name};\nconst char* const ${name} = R\"hcweb(${text})hcweb\";\n")
endforeach()
string(APPEND body "}  // namespace web\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
