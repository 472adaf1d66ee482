/*
 * Names gather in `pending_` until a piece is full; the caller must flush the rest after the last
 * name.
 */
#include "blocksplit/listing.h"

#include "base/io.h"

bool listing::add(const char* name) {
  if (error_ != 0) return false;
  pending_ += name;
  pending_ += '\n';
  return pending_.size() < piecesize || flush();
}

bool listing::flush() {
  if (error_ != 0) return false;
  error_ = base::writeall(fd_, pending_.data(), pending_.size());
  pending_.clear();
  return error_ == 0;
}
