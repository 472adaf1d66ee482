// The block listing on its way out: names gathered and written in large
// pieces, since a stack of a hundred thousand blocks would otherwise cost a
// hundred thousand writes.
#pragma once

#include <cstddef>
#include <string>

class listing {
 public:
  static constexpr std::size_t piecesize = std::size_t(64) << 10;

  explicit listing(int fd) : fd_(fd) {}
  listing(const listing&) = delete;
  listing& operator=(const listing&) = delete;

  // Adds a name and its newline, writing once a piece is full. False once a
  // write has failed: nothing more is written.
  bool add(const char* name);
  // Writes what is gathered. False once a write has failed.
  bool flush();
  // errno of the failed write; 0 while none has failed.
  int error() const { return error_; }

 private:
  int fd_;
  std::string pending_;
  int error_ = 0;
};
