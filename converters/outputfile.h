// The one output file of stack2json and stack2text (or standard output),
// written as it is made.
#pragma once

#include <string>
#include <string_view>

#include "base/files.h"

namespace convert {

// Output gathered into pieces of a megabyte or so, each written whole; after
// a failure nothing more is written and error() holds errno's value.
// Standard output is written into as it is; a named output goes through
// base::replacefile, so it appears whole or not at all and a failure never
// costs the user the file that stood there (nor a device the name leads to).
class outputfile {
 public:
  // nullptr: standard output.
  explicit outputfile(base::replacefile* file) : file_(file) {}
  void add(std::string_view v);
  void flush();
  int error() const { return error_; }

 private:
  base::replacefile* file_;
  int error_ = 0;
  std::string buffer_;
};

// Opens OUT for an outputfile ("-" is standard output, nothing to open);
// false once it has said why it cannot.
bool openoutput(const char* program, const std::string& outarg, base::replacefile& file);

}  // namespace convert
