#include "blocksplit/stackblocks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

std::int32_t lasc(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  std::uint32_t v = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                    (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
  return static_cast<std::int32_t>(v);  // two's complement, defined since C++20
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::int32_t typecode(const char* type) { return lasc(type); }

void blockname(const char* header, char (&name)[blocknamesize]) {
  std::size_t n = 0;
  while (n < 4 && header[4 + n] != '\0') {
    name[n] = header[4 + n];
    ++n;
  }
  if (n < 4) {
    name[n] = '\0';
    return;
  }
  name[4] = ' ';
  name[5] = '#';
  // 12 bytes hold "-2147483648" and its NUL, so the number is never cut.
  std::snprintf(name + 6, 12, "%d", static_cast<int>(lasc(header + 8)));
}

bool blockfilename(const char* name, char (&file)[blocknamesize]) {
  std::size_t n = 0;
  for (; n + 1 < blocknamesize && name[n] != '\0'; ++n) file[n] = name[n] == '/' ? '_' : name[n];
  file[n] = '\0';
  if (n == 0 || std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) {
    file[0] = '\0';
    return false;
  }
  return true;
}

stackreader::stackreader(int fd) : fd_(fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    sized_ = true;
    filesize_ = static_cast<std::uint64_t>(st.st_size);
  }
}

void stackreader::readsome() {
  for (;;) {
    ssize_t r = ::read(fd_, chunk_.get() + end_, chunksize - end_);
    if (r > 0) {
      end_ += static_cast<std::size_t>(r);
    } else if (r == 0) {
      eof_ = true;
    } else if (errno == EINTR) {
      continue;
    } else {
      error_ = errno;
    }
    return;
  }
}

void stackreader::fill(std::size_t n) {
  while (end_ - at_ < n && !eof_ && error_ == 0) {
    // The bytes of the block begun move to the front, so that each read
    // has nearly the whole chunk to fill.
    if (at_ > 0) {
      std::memmove(chunk_.get(), chunk_.get() + at_, end_ - at_);
      end_ -= at_;
      at_ = 0;
    }
    readsome();
  }
}

std::size_t stackreader::readfull(char* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n && !eof_ && error_ == 0) {
    ssize_t r = ::read(fd_, into + got, n - got);
    if (r > 0) got += static_cast<std::size_t>(r);
    else if (r == 0) eof_ = true;
    else if (errno != EINTR) error_ = errno;
  }
  return got;
}

std::unique_ptr<char[]> stackreader::readlarge(std::size_t want, std::size_t& got) {
  const std::size_t held = end_ - at_;  // less than a chunk, so less than want
  std::size_t cap;
  if (sized_) {
    const std::uint64_t left = filesize_ > offset_ ? filesize_ - offset_ : 0;
    cap = static_cast<std::size_t>(std::min<std::uint64_t>(want, std::max<std::uint64_t>(left, held)));
  } else {
    cap = std::min(want, std::max(held, chunksize));
  }
  auto buf = std::make_unique_for_overwrite<char[]>(cap);  // may throw: nothing is taken yet
  std::memcpy(buf.get(), chunk_.get() + at_, held);
  at_ = end_ = 0;
  got = held + readfull(buf.get() + held, cap - held);
  if (got < cap) {
    // Fewer bytes than foreseen: keep the block at exactly what arrived
    // (or, should even that allocation fail, in the larger array).
    try {
      auto exact = std::make_unique_for_overwrite<char[]>(got);
      std::memcpy(exact.get(), buf.get(), got);
      buf = std::move(exact);
    } catch (const std::bad_alloc&) {
    }
    return buf;
  }
  if (cap == want) return buf;

  // Full, yet the block says there is more: gather what comes in pieces,
  // each allocated only as far as the bytes before it arrived, then join
  // them once.
  struct piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };
  std::vector<piece> pieces;
  std::size_t total = got;
  while (total < want && !eof_ && error_ == 0) {
    const std::size_t n = std::min(want - total, piecesize);
    piece p;
    try {
      p.bytes = std::make_unique_for_overwrite<char[]>(n);
    } catch (const std::bad_alloc&) {
      error_ = ENOMEM;  // the block as far as it is held
      break;
    }
    p.size = readfull(p.bytes.get(), n);
    if (p.size == 0) break;
    total += p.size;
    pieces.push_back(std::move(p));
  }
  if (pieces.empty()) return buf;
  std::unique_ptr<char[]> joined;
  try {
    joined = std::make_unique_for_overwrite<char[]>(total);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;  // the block as far as the first array holds it
    return buf;
  }
  // Last piece first, each released once copied: the memory freed comes
  // off the top, so the pieces and the whole are never held twice over.
  std::size_t at = total;
  while (!pieces.empty()) {
    at -= pieces.back().size;
    std::memcpy(joined.get() + at, pieces.back().bytes.get(), pieces.back().size);
    pieces.pop_back();
  }
  std::memcpy(joined.get(), buf.get(), got);
  got = total;
  return joined;
}

stackblock stackreader::read(bool own) {
  stackblock b;
  b.offset = offset_;
  large_.reset();
  if (done_) return b;
  if (!chunk_) {
    try {
      chunk_ = std::make_unique_for_overwrite<char[]>(chunksize);
    } catch (const std::bad_alloc&) {
      done_ = true;
      b.status = blockstatus::readerror;
      b.error = ENOMEM;
      return b;
    }
  }

  fill(4);
  std::size_t got = std::min<std::size_t>(end_ - at_, 4);
  std::memcpy(b.header, chunk_.get() + at_, got);
  b.present = got;
  if (got < 4) {
    done_ = true;
    if (error_ != 0) {
      b.status = blockstatus::readerror;
      b.error = error_;
    }
    offset_ += got;
    return b;
  }
  b.declared = lasc(b.header);
  if (b.declared < 12) {
    done_ = true;
    b.status = blockstatus::badsize;
    offset_ += 4;
    return b;
  }

  const auto want = static_cast<std::size_t>(b.declared);
  int error = 0;
  if (want <= chunksize) {
    fill(want);
    got = std::min(end_ - at_, want);
    b.data = chunk_.get() + at_;
    at_ += got;
    if (own) {
      try {
        b.bytes = std::make_unique_for_overwrite<char[]>(got);
        std::memcpy(b.bytes.get(), b.data, got);
        b.data = b.bytes.get();
      } catch (const std::bad_alloc&) {
        error = ENOMEM;  // not even the array for the block
        got = 4;
        b.data = nullptr;
      }
    }
  } else {
    try {
      b.bytes = readlarge(want, got);
      b.data = b.bytes.get();
    } catch (const std::bad_alloc&) {
      error = ENOMEM;  // not even the first array for the block
      got = 4;
    }
    if (!own) large_ = std::move(b.bytes);
  }
  if (error == 0 && got < want) error = error_;
  b.present = got;
  offset_ += got;
  if (b.data) std::memcpy(b.header, b.data, std::min<std::size_t>(got, 12));
  if (error != 0) {
    b.status = blockstatus::readerror;
    b.error = error;
    done_ = true;
  } else if (got < want) {
    b.status = blockstatus::cutshort;
    done_ = true;
  } else {
    b.status = blockstatus::whole;
  }
  return b;
}
