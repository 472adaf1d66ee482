#include "base/cli.h"

#include <cstring>
#include <string>

#include "base/diag.h"
#include "base/io.h"
#include "base/version.h"

namespace base {

std::optional<int> helporversion(int argc, const char* const* argv, std::string_view program,
                                 std::string_view usage, int out) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return std::nullopt;
  const std::string_view arg = argv[1];
  std::string text;
  if (arg == "--help") {
    text = usage;
  } else if (arg == "--version") {
    text.append(program).append(" ").append(version).push_back('\n');
  } else {
    return std::nullopt;
  }
  if (int error = writeall(out, text.data(), text.size())) {
    diag(program, "standard output", std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace base
