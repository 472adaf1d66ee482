// What the converter programs share: one shape for every diagnostic, and
// reading a whole input file into one buffer of its exact length.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace convert {

// Prints "program: what: reason" as one line on standard error.
void report(const char* program, const std::string& what, const std::string& reason);

// A whole input file.
struct input {
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;
};

// Files of this size or more are refused rather than read.
constexpr std::size_t maxinput = std::size_t(1) << 31;

// Reads the file at path whole (regular files, pipes and devices alike).
// On failure reports "program: path: reason" and returns false.
bool readinput(const char* program, const char* path, input& in);

// Checks that `in` holds a bitmap block (at least its 64-byte header, type
// BMAP). Otherwise reports "program: path: ..." saying what it is instead (its
// block type, or too short) and returns false.
bool checkbitmap(const char* program, const char* path, const input& in);

}  // namespace convert
