#include "resource/macroman.h"

#include <iconv.h>

#include <cerrno>

namespace resource {

std::string utf8(std::string_view in) {
  bool ascii = true;
  for (char c : in) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(in);
  iconv_t cd = ::iconv_open("UTF-8", "MACINTOSH");
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without the converter, bytes above 0x7F become U+FFFD.
    for (char c : in) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
    return out;
  }
  out.resize(in.size() * 4 + 4);
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char* dst = out.data();
  std::size_t room = out.size();
  while (left > 0) {
    if (::iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG || room < 3) break;
      // A byte the converter lacks (0xF0, the Apple logo, in some tables).
      *dst++ = '\xEF', *dst++ = '\xBF', *dst++ = '\xBD';
      room -= 3;
      ++src;
      --left;
    }
  }
  out.resize(out.size() - room);
  ::iconv_close(cd);
  return out;
}

}  // namespace resource
