/*
 * Turns big-endian bytes into integers, strings and smaller views, and appends integers in the
 * same order. The bytes reads that fill an out parameter check the range before touching data_,
 * and the forms that return a value are built on them. A cursor read goes through want(), which
 * checks the range and notes the first failure; at_ advances only on success. No later read clears
 * a failure.
 */
#include "base/bytes.h"

#include <cstring>

namespace base {

// Checks no bounds: two bytes must be readable at p. Going byte by byte, it needs no alignment and
// ignores the host's byte order: 0x12, 0x34 gives 0x1234.
std::uint16_t load16(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t load32(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  // Each byte is widened first, since a byte of 0x80 or more shifted by 24 would not fit a signed
  // int.
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         std::uint32_t(b[3]);
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v >> 16));
  put16(out, static_cast<std::uint16_t>(v));
}

bool bytes::u8(std::size_t at, std::uint8_t& out) const {
  if (!has(at, 1)) return false;
  out = data_[at];
  return true;
}

bool bytes::u16(std::size_t at, std::uint16_t& out) const {
  if (!has(at, 2)) return false;
  out = load16(data_ + at);
  return true;
}

bool bytes::u24(std::size_t at, std::uint32_t& out) const {
  if (!has(at, 3)) return false;
  out = (std::uint32_t(data_[at]) << 16) | (std::uint32_t(data_[at + 1]) << 8) | data_[at + 2];
  return true;
}

bool bytes::u32(std::size_t at, std::uint32_t& out) const {
  if (!has(at, 4)) return false;
  out = load32(data_ + at);
  return true;
}

bool bytes::s16(std::size_t at, std::int16_t& out) const {
  std::uint16_t v;
  if (!u16(at, v)) return false;
  out = static_cast<std::int16_t>(v);  // two's complement since C++20
  return true;
}

bool bytes::s32(std::size_t at, std::int32_t& out) const {
  std::uint32_t v;
  if (!u32(at, v)) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

namespace {

// A checked read that gives 0 when the bytes are not there.
template <typename T>
T orzero(const bytes& b, bool (bytes::*read)(std::size_t, T&) const, std::size_t at) {
  // A failed read leaves v alone, so this 0 is what the caller gets.
  T v = 0;
  (b.*read)(at, v);
  return v;
}

}  // namespace

// Naming T picks the overload with an out parameter from the two called u8.
std::uint8_t bytes::u8(std::size_t at) const { return orzero<std::uint8_t>(*this, &bytes::u8, at); }
std::uint16_t bytes::u16(std::size_t at) const {
  return orzero<std::uint16_t>(*this, &bytes::u16, at);
}
std::uint32_t bytes::u32(std::size_t at) const {
  return orzero<std::uint32_t>(*this, &bytes::u32, at);
}
std::int16_t bytes::s16(std::size_t at) const { return orzero<std::int16_t>(*this, &bytes::s16, at); }
std::int32_t bytes::s32(std::size_t at) const { return orzero<std::int32_t>(*this, &bytes::s32, at); }

bool bytes::take(std::size_t at, std::size_t n, bytes& out) const {
  if (!has(at, n)) return false;
  // The new view shares the memory and does not keep it alive.
  out = bytes(data_ + at, n);
  return true;
}

bytes bytes::from(std::size_t at) const {
  // Tested first so that size_ - at cannot wrap.
  if (at >= size_) return {};
  return bytes(data_ + at, size_ - at);
}

bool bytes::cstring(std::size_t at, std::string_view& out) const {
  if (at >= size_) {
    out = {};
    return false;
  }
  const void* nul = std::memchr(data_ + at, 0, size_ - at);
  // Counted from data_, not from at: with at 2 and the NUL at 5, the length is 3.
  std::size_t end = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - data_)
                        : size_;
  out = std::string_view(reinterpret_cast<const char*>(data_ + at), end - at);
  return nul != nullptr;
}

bool bytes::pstring(std::size_t at, std::string_view& out) const {
  std::uint8_t n;
  // Once u8() succeeds, at is below size_, so at + 1 cannot wrap. A length byte of 0 gives an
  // empty string and true.
  if (!u8(at, n) || !has(at + 1, n)) return false;
  out = std::string_view(reinterpret_cast<const char*>(data_ + at + 1), n);
  return true;
}

bool cursor::want(std::size_t n) {
  if (ok_ && b_.has(at_, n)) return true;
  if (ok_) {
    // Only the first failure gets here, so later ones cannot overwrite failedat_.
    ok_ = false;
    failedat_ = at_;
  }
  return false;
}

std::uint8_t cursor::u8() {
  if (!want(1)) return 0;
  return b_.u8(at_++);
}

std::uint16_t cursor::u16() {
  if (!want(2)) return 0;
  std::uint16_t v = b_.u16(at_);
  at_ += 2;
  return v;
}

std::uint32_t cursor::u32() {
  if (!want(4)) return 0;
  std::uint32_t v = b_.u32(at_);
  at_ += 4;
  return v;
}

std::int16_t cursor::s16() { return static_cast<std::int16_t>(u16()); }
std::int32_t cursor::s32() { return static_cast<std::int32_t>(u32()); }

bytes cursor::take(std::size_t n) {
  if (!want(n)) return {};
  bytes out(b_.data() + at_, n);
  at_ += n;
  return out;
}

void cursor::skip(std::size_t n) {
  // A skip past the end moves nothing and marks the cursor failed.
  if (want(n)) at_ += n;
}

}  // namespace base
