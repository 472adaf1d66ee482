#include "blocksplit/stackblocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/bytes.h"
#include "base/diag.h"
#include "base/io.h"

std::int32_t lasc(const char* p) {
  return static_cast<std::int32_t>(base::load32(p));  // two's complement, defined since C++20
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
  // (to_chars, not snprintf: this runs for every block, and snprintf's
  // format parsing was a fifth of a listing's work.)
  char* end = std::to_chars(name + 6, name + blocknamesize - 1, lasc(header + 8)).ptr;
  *end = '\0';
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
  struct stat st{};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISREG(st.st_mode) && st.st_size >= 0) {
    sized_ = true;
    filesize_ = static_cast<std::uint64_t>(st.st_size);
  }
#ifdef F_SETPIPE_SZ
  // A pipe that holds a chunk lets each read take a chunk at once, instead
  // of waking for every 64 KiB. Only a wish: refused, the pipe stays as it is.
  if (known && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(chunksize));
#endif
}

void stackreader::readsome() {
  const std::size_t want = chunksize - end_;
  const std::size_t got = base::readfull(fd_, chunk_.get() + end_, want, error_);
  end_ += got;
  if (got < want && error_ == 0) eof_ = true;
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
  if (eof_ || error_ != 0) return 0;
  const std::size_t got = base::readfull(fd_, into, n, error_);
  if (got < n && error_ == 0) eof_ = true;
  return got;
}

stackreader::pages& stackreader::pages::operator=(pages&& o) noexcept {
  if (this != &o) {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = o.data_, size_ = o.size_;
    o.data_ = nullptr, o.size_ = 0;
  }
  return *this;
}

stackreader::pages::~pages() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

bool stackreader::pages::resize(std::size_t n) {
  void* p = data_ == nullptr ? ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : ::mremap(data_, size_, n, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char*>(p);
  size_ = n;
  return true;
}

bool stackreader::readlarge(std::size_t want, pages& into) {
  const std::size_t held = end_ - at_;  // less than a chunk, so less than want
  std::size_t cap;
  if (sized_) {
    const std::uint64_t left = filesize_ > offset_ ? filesize_ - offset_ : 0;
    cap = static_cast<std::size_t>(std::min<std::uint64_t>(want, std::max<std::uint64_t>(left, held)));
  } else {
    cap = std::min(want, std::max(held, chunksize));
  }
  if (!into.resize(cap)) return false;
  std::memcpy(into.data(), chunk_.get() + at_, held);
  at_ = end_ = 0;
  std::size_t got = held + readfull(into.data() + held, cap - held);
  // Full, yet the block says there is more: grow by what is held, never by
  // more than maxgrowth, for as long as bytes come.
  while (got == into.size() && got < want && !eof_ && error_ == 0) {
    if (!into.resize(std::min(want, got + std::min(got, maxgrowth)))) {
      error_ = ENOMEM;  // the block as far as it is held
      break;
    }
    got += readfull(into.data() + got, into.size() - got);
  }
  // Fewer bytes than foreseen: keep the block at exactly what arrived.
  if (got < into.size()) into.resize(got);
  return true;
}

std::unique_ptr<char[]> stackreader::owned(pages& from) {
  auto bytes = std::make_unique_for_overwrite<char[]>(from.size());  // may throw, `from` kept
  // From the end, a step at a time, each step's pages given back once
  // copied: the block is never held twice over.
  for (std::size_t left = from.size(); left > 0;) {
    const std::size_t step = std::min(left, std::size_t(1) << 20);
    left -= step;
    std::memcpy(bytes.get() + left, from.data() + left, step);
    if (left > 0) from.resize(left);
  }
  from = pages();
  return bytes;
}

int stackreader::fromchunk(stackblock& b, std::size_t want, bool own, std::size_t& got) {
  fill(want);
  got = std::min(end_ - at_, want);
  b.data = chunk_.get() + at_;
  at_ += got;
  if (!own) return 0;
  try {
    b.bytes = std::make_unique_for_overwrite<char[]>(got);
    std::memcpy(b.bytes.get(), b.data, got);
    b.data = b.bytes.get();
  } catch (const std::bad_alloc&) {
    got = 4;
    b.data = nullptr;
    return ENOMEM;  // not even the array for the block
  }
  return 0;
}

int stackreader::fromlarge(stackblock& b, std::size_t want, bool own, std::size_t& got) {
  pages block;
  if (!readlarge(want, block)) {
    got = 4;
    return ENOMEM;  // not even the first memory for the block
  }
  got = block.size();
  if (!own) {
    large_ = std::move(block);
    b.data = large_.data();
    return 0;
  }
  try {
    b.bytes = owned(block);
    b.data = b.bytes.get();
  } catch (const std::bad_alloc&) {
    got = 4;
    return ENOMEM;  // the block could not be had as an array of its own
  }
  return 0;
}

stackblock stackreader::read(bool own) {
  stackblock b;
  b.offset = offset_;
  large_ = pages();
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
  int error = want <= chunksize ? fromchunk(b, want, own, got) : fromlarge(b, want, own, got);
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

stackblock blockwalk::next() {
  stackblock b;
  b.offset = at_;
  if (done_) return b;
  const std::size_t left = size_ - at_;
  if (left < 4) {
    done_ = true;
    std::memcpy(b.header, data_ + at_, left);
    b.present = left;
    at_ = size_;
    return b;
  }
  std::memcpy(b.header, data_ + at_, 4);
  b.declared = lasc(b.header);
  if (b.declared < 12) {
    done_ = true;
    b.status = blockstatus::badsize;
    b.present = 4;
    return b;
  }
  const std::size_t got = std::min(left, static_cast<std::size_t>(b.declared));
  b.data = data_ + at_;
  b.present = got;
  std::memcpy(b.header, b.data, std::min<std::size_t>(got, 12));
  at_ += got;
  if (got < static_cast<std::size_t>(b.declared)) {
    done_ = true;
    b.status = blockstatus::cutshort;
  } else {
    b.status = blockstatus::whole;
  }
  return b;
}

base::problem blockproblem(const stackblock& b) {
  using base::problemkind;
  switch (b.status) {
    case blockstatus::whole:
      return {};
    case blockstatus::end:
      if (b.present == 0) return {};
      return base::problemat(problemkind::trailing, b.offset,
                             std::to_string(b.present) + " byte" + (b.present == 1 ? "" : "s") +
                                 " at offset " + std::to_string(b.offset) +
                                 " after the last block belong to no block");
    case blockstatus::badsize:
      return base::problemat(problemkind::malformed, b.offset,
                             "block size " + std::to_string(b.declared) + " at offset " +
                                 std::to_string(b.offset) +
                                 " is below 12; the stack cannot be read past it");
    case blockstatus::cutshort:
      return base::problemin(problemkind::cutshort,
                             base::showbytes(std::string_view(b.header + 4, 4)) + " #" +
                                 std::to_string(b.id()),
                             "cut short: " + std::to_string(b.declared) + " bytes declared, " +
                                 std::to_string(b.present) + " present",
                             b.offset);
    case blockstatus::readerror:
      return base::problemat(problemkind::readerror, b.offset + b.present,
                             "read error at offset " + std::to_string(b.offset + b.present) + ": " +
                                 std::strerror(b.error));
  }
  return {};
}
