// Appending a record to a file so that it either lands whole or not at all.
#pragma once

#include <cstddef>

namespace picturefile {

struct part {
  const char* data;
  size_t length;
};

// Appends the parts, in order, to the file at path (created when missing) in
// one write. True when every byte was written and the file closed cleanly.
// On any failure a regular file is cut back to the length it had before the
// call, and a file that this call created is removed, so records already in
// the file are never damaged by a later failure.
bool append(const char* path, const part* parts, int count);

}  // namespace picturefile
