// MacRoman by Apple's table, with no iconv (see text.h).
#include <algorithm>
#include <array>
#include <cctype>

#include "base/text.h"

namespace base {

namespace {

// The characters of 0x80 to 0xFF, from Apple's mapping of Mac OS Roman.
constexpr char16_t high[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// Each high byte's UTF-8: its length, then up to 3 bytes.
struct encoded {
  unsigned char length;
  char bytes[3];
};

constexpr std::array<encoded, 128> encodehigh() {
  std::array<encoded, 128> out{};
  for (std::size_t i = 0; i < 128; ++i) {
    const char16_t c = high[i];
    if (c < 0x800) {
      out[i] = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
    } else {
      out[i] = {3,
                {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))}};
    }
  }
  return out;
}

constexpr std::array<encoded, 128> utf8high = encodehigh();

}  // namespace

char32_t macromanchar(unsigned char byte) { return byte < 0x80 ? byte : high[byte - 0x80]; }

std::string macromantoutf8(std::string_view in) {
  // Sized exactly first: a text of most of a stack is never left in a
  // buffer grown past its size, nor copied while it grows.
  std::size_t size = 0;
  for (const char c : in) {
    const auto b = static_cast<unsigned char>(c);
    size += b < 0x80 ? 1 : utf8high[b - 0x80].length;
  }
  std::string out;
  out.reserve(size);
  for (const char c : in) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      const encoded& e = utf8high[b - 0x80];
      out.append(e.bytes, e.length);
    }
  }
  return out;
}

bool ismacroman(std::string_view encoding) {
  static constexpr std::string_view names[] = {"MACINTOSH", "MAC",       "CSMACINTOSH",
                                               "MACROMAN",  "MAC-ROMAN", "X-MAC-ROMAN"};
  return std::any_of(std::begin(names), std::end(names), [&](std::string_view n) {
    return n.size() == encoding.size() &&
           std::equal(n.begin(), n.end(), encoding.begin(), [](char a, char b) {
             return a == std::toupper(static_cast<unsigned char>(b));
           });
  });
}

}  // namespace base
