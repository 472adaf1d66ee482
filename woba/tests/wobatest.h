// Small fixtures for the decoder's tests: byte strings written as hex-ish
// initialiser lists, hand-made bitmap blocks, and plane rows read back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "picture/picture.h"
#include "woba/plane.h"

namespace wobatest {

inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(char(b));
  return s;
}

inline void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}

inline void putrect(std::string& s, std::size_t at, const wobarect& r) {
  put16(s, at, unsigned(r.top));
  put16(s, at + 2, unsigned(r.left));
  put16(s, at + 4, unsigned(r.bottom));
  put16(s, at + 6, unsigned(r.right));
}

// A BMAP block with the two streams one after the other; the data sizes are
// the streams' lengths unless given, the block size is the block's length.
struct block {
  wobarect card{0, 0, 4, 32};
  wobarect maskrect;
  wobarect imagerect;
  std::string maskdata;
  std::string imagedata;
  bool setmasksize = false;
  std::int32_t masksize = 0;
  bool setimagesize = false;
  std::int32_t imagesize = 0;

  std::string build() const {
    std::string s(64, '\0');
    put32(s, 4, 0x424D4150);  // BMAP
    put32(s, 8, 1234);
    putrect(s, 24, card);
    putrect(s, 32, maskrect);
    putrect(s, 40, imagerect);
    put32(s, 56, std::uint32_t(setmasksize ? masksize : std::int32_t(maskdata.size())));
    put32(s, 60, std::uint32_t(setimagesize ? imagesize : std::int32_t(imagedata.size())));
    s += maskdata;
    s += imagedata;
    put32(s, 0, std::uint32_t(s.size()));
    return s;
  }
};

// Row y of a plane, `count` bytes from byte `first`.
inline std::string bitmaprow(const picture& p, int y, int first = 0, int count = -1) {
  if (count < 0) count = p.growbytes() - first;
  return std::string(p.gbitmap() + y * p.growbytes() + first, std::size_t(count));
}
inline std::string maskrow(const picture& p, int y, int first = 0, int count = -1) {
  if (count < 0) count = p.gmaskrowbytes() - first;
  return std::string(p.gmask() + y * p.gmaskrowbytes() + first, std::size_t(count));
}

// Hex for failure messages: "01 02 FF".
inline std::string hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace wobatest
