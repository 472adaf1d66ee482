// A bounded view of bytes that came from outside (a file, a block, a fork),
// and the only place where such bytes are turned into numbers.
//
// Every integer in the formats this suite reads is big-endian. Every read
// names an offset and checks that the bytes are all there first; one that
// runs past the end reads nothing and says so, so no caller ever does pointer
// arithmetic on input. Offsets are size_t and every sum is checked, so a huge
// or negative offset from a file cannot wrap around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

class bytes {
 public:
  constexpr bytes() = default;
  constexpr bytes(const void* data, std::size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}
  explicit bytes(std::string_view s) : bytes(s.data(), s.size()) {}

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when n bytes start at `at`.
  bool has(std::size_t at, std::size_t n) const { return at <= size_ && n <= size_ - at; }

  // Big-endian reads at `at`. False, with `out` untouched, when not all the
  // bytes are there.
  bool u8(std::size_t at, std::uint8_t& out) const;
  bool u16(std::size_t at, std::uint16_t& out) const;
  bool u24(std::size_t at, std::uint32_t& out) const;
  bool u32(std::size_t at, std::uint32_t& out) const;
  bool s16(std::size_t at, std::int16_t& out) const;
  bool s32(std::size_t at, std::int32_t& out) const;

  // The same reads giving 0 when the bytes are not there, for fields whose
  // presence the caller has already checked with has().
  std::uint8_t u8(std::size_t at) const;
  std::uint16_t u16(std::size_t at) const;
  std::uint32_t u32(std::size_t at) const;
  std::int16_t s16(std::size_t at) const;
  std::int32_t s32(std::size_t at) const;

  // The n bytes at `at`. False, `out` untouched, when not all are there.
  bool take(std::size_t at, std::size_t n, bytes& out) const;
  // From `at` to the end; empty when `at` is past the end.
  bytes from(std::size_t at) const;
  // The first n bytes, or all of them when there are fewer.
  bytes first(std::size_t n) const { return bytes(data_, n < size_ ? n : size_); }

  // A C string at `at`: the bytes up to the first NUL. True when the NUL is
  // there (`length` then excludes it); false when the bytes end first, with
  // `out` holding what is there up to the end.
  bool cstring(std::size_t at, std::string_view& out) const;
  // A Pascal string at `at`: a length byte, then that many bytes. False, `out`
  // untouched, when they are not all there.
  bool pstring(std::size_t at, std::string_view& out) const;

  std::string_view view() const {
    return {reinterpret_cast<const char*>(data_), size_};
  }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Reads one field after another from a view, remembering the first read
// that ran past the end: every read after it gives 0, ok() turns false and
// failedat() tells where the missing bytes were wanted. A record is read
// field by field and checked once.
class cursor {
 public:
  explicit cursor(bytes b, std::size_t at = 0) : b_(b), at_(at) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::int16_t s16();
  std::int32_t s32();
  // n bytes; an empty view (and a failure) when not all are there.
  bytes take(std::size_t n);
  void skip(std::size_t n);

  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  std::size_t left() const { return at_ <= b_.size() ? b_.size() - at_ : 0; }
  std::size_t failedat() const { return failedat_; }

 private:
  bool want(std::size_t n);

  bytes b_;
  std::size_t at_ = 0;
  bool ok_ = true;
  std::size_t failedat_ = 0;
};

// Big-endian reads of raw memory the caller has bounds-checked already (a
// fixed-size header array, say).
std::uint16_t load16(const void* p);
std::uint32_t load32(const void* p);

// Big-endian appends, for writers of the same formats.
void put16(std::string& out, std::uint16_t v);
void put32(std::string& out, std::uint32_t v);

}  // namespace base
