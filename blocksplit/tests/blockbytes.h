// Stack blocks built from bytes, for the tests of this folder.
#pragma once

#include <cstdint>
#include <string>

namespace blocktest {

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A whole block: size, the four type bytes, id, then `body`.
inline std::string block(const std::string& type, std::int32_t id, const std::string& body = "") {
  return be32(static_cast<std::uint32_t>(12 + body.size())) + type.substr(0, 4) +
         be32(static_cast<std::uint32_t>(id)) + body;
}

// A block whose size field says `size`, whatever follows.
inline std::string header(std::uint32_t size, const std::string& type, std::int32_t id) {
  return be32(size) + type.substr(0, 4) + be32(static_cast<std::uint32_t>(id));
}

// Body bytes that differ from block to block.
inline std::string filler(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + 7) & 0xff);
  return s;
}

}  // namespace blocktest
