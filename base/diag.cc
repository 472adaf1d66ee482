#include "base/diag.h"

#include <unistd.h>

#include "base/io.h"

namespace base {

namespace {

void hexbyte(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(hex[c >> 4]);
  out.push_back(hex[c & 15]);
}

}  // namespace

std::string showbytes(std::string_view s, bool quote) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c == '\\' || (quote && c == '"')) {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      hexbyte(out, c);
    }
  }
  return out;
}

std::string showcontrol(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      hexbyte(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void diag(std::string_view program, std::string_view what, std::string_view reason) {
  std::string line;
  line.reserve(program.size() + what.size() + reason.size() + 5);
  line.append(program).append(": ");
  // A path may hold any byte but NUL; a control byte in it would break the
  // line or reach the terminal raw.
  if (!what.empty()) line.append(showcontrol(what)).append(": ");
  // A reason may quote a name from the file (a resource, a font): the same
  // holds for it.
  line.append(showcontrol(reason)).push_back('\n');
  writeall(STDERR_FILENO, line.data(), line.size());
}

void diag(std::string_view program, std::string_view what, const problem& p) {
  diag(program, what, problemtext(p));
}

}  // namespace base
