// The seed writers' one way to write a file of a corpus.
#pragma once

#include <string>

#include "base/diag.h"
#include "base/files.h"

namespace seedfix {

// Writes `bytes` to dir/name whole (or leaves what was there); on failure,
// `program: path: cannot write: reason` on standard error, and false.
inline bool save(const char* program, const std::string& dir, const std::string& name,
                 const std::string& bytes) {
  const std::string path = dir + "/" + name;
  const int error = base::replacewith(path, base::outputkind::named, bytes);
  if (error != 0) base::diag(program, path, "cannot write: " + base::errortext(error));
  return error == 0;
}

}  // namespace seedfix
