/*
 * Gathers output in memory and passes it on about a megabyte at a time; callers must end with
 * flush(), or the last piece is lost.
 */
#include "converters/outputfile.h"

#include <unistd.h>

#include "base/diag.h"
#include "base/io.h"
#include "converters/tool.h"

namespace convert {

void outputfile::add(std::string_view v) {
  if (error_) return;
  buffer_.append(v);
  if (buffer_.size() >= (1u << 20)) flush();
}

void outputfile::flush() {
  if (!error_ && !buffer_.empty()) {
    error_ = file_ ? file_->write(buffer_.data(), buffer_.size())
                   : base::writeall(STDOUT_FILENO, buffer_.data(), buffer_.size());
  }
  // Emptied after a failed write too; error_ then makes add() drop whatever follows.
  buffer_.clear();
}

bool openoutput(const char* program, const std::string& outarg, base::replacefile& file) {
  if (outarg == "-") return true;
  if (int error = file.open(outarg, base::outputkind::named)) {
    report(program, outarg, "cannot write: " + base::errortext(error));
    return false;
  }
  return true;
}

}  // namespace convert
