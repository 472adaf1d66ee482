#include "blocksplit/stackblocks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/bytes.h"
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

namespace {

// A pipe's block grows by its own size each step, never by more than this,
// so that it costs at most this much beyond the bytes that arrived.
constexpr std::size_t maxgrowth = std::size_t(16) << 20;
// What a pipe's block starts with before anything is known of its length.
constexpr std::size_t firstpipechunk = std::size_t(64) << 10;

}  // namespace

stackreader::stackreader(int fd) : fd_(fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    sized_ = true;
    filesize_ = static_cast<std::uint64_t>(st.st_size);
  }
}

std::size_t stackreader::readsome(char* into, std::size_t n, int& error) {
  return base::readfull(fd_, into, n, error);
}

std::unique_ptr<char[]> stackreader::readrest(std::size_t want, const char* size,
                                              std::size_t& got, int& error) {
  std::size_t cap;
  if (sized_) {
    std::uint64_t left = filesize_ > offset_ + 4 ? filesize_ - offset_ - 4 : 0;
    cap = static_cast<std::size_t>(std::min<std::uint64_t>(want, 4 + left));
  } else {
    cap = std::min(want, 4 + firstpipechunk);
  }
  auto buf = std::make_unique_for_overwrite<char[]>(cap);
  std::memcpy(buf.get(), size, 4);
  got = 4;
  for (;;) {
    got += readsome(buf.get() + got, cap - got, error);
    if (error != 0 || got < cap || cap == want) break;
    // Full, yet the block says there is more: learn whether more really
    // comes before allocating for it.
    char probe[4096];
    std::size_t n = readsome(probe, std::min(sizeof probe, want - got), error);
    if (n == 0) break;
    std::size_t grown = std::min(want, cap + std::max(n, std::min(cap, maxgrowth)));
    std::unique_ptr<char[]> bigger;
    try {
      bigger = std::make_unique_for_overwrite<char[]>(grown);
    } catch (const std::bad_alloc&) {
      error = ENOMEM;  // the block as far as it is held
      break;
    }
    std::memcpy(bigger.get(), buf.get(), got);
    std::memcpy(bigger.get() + got, probe, n);
    got += n;
    buf = std::move(bigger);
    cap = grown;
    if (error != 0) break;
  }
  if (got < cap) {
    // Fewer bytes than foreseen: keep the block at exactly what arrived
    // (or, should even that allocation fail, in the larger array).
    try {
      auto exact = std::make_unique_for_overwrite<char[]>(got);
      std::memcpy(exact.get(), buf.get(), got);
      buf = std::move(exact);
    } catch (const std::bad_alloc&) {
    }
  }
  return buf;
}

stackblock stackreader::next() {
  stackblock b;
  b.offset = offset_;
  if (done_) return b;

  char size[4];
  int error = 0;
  std::size_t got = readsome(size, 4, error);
  std::memcpy(b.header, size, got);
  b.present = got;
  if (got < 4) {
    done_ = true;
    if (error != 0) {
      b.status = blockstatus::readerror;
      b.error = error;
    }
    offset_ += got;
    return b;
  }
  b.declared = lasc(size);
  if (b.declared < 12) {
    done_ = true;
    b.status = blockstatus::badsize;
    offset_ += 4;
    return b;
  }

  try {
    b.bytes = readrest(static_cast<std::size_t>(b.declared), size, got, error);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;  // not even the first array for the block
    got = 4;
  }
  b.present = got;
  offset_ += got;
  if (b.bytes) std::memcpy(b.header, b.bytes.get(), std::min<std::size_t>(got, 12));
  if (error != 0) {
    b.status = blockstatus::readerror;
    b.error = error;
    done_ = true;
  } else if (got < static_cast<std::size_t>(b.declared)) {
    b.status = blockstatus::cutshort;
    done_ = true;
  } else {
    b.status = blockstatus::whole;
  }
  return b;
}
