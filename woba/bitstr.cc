#include "woba/bitstr.h"

#include <cstring>

void xornstr(char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) a[i] = char(a[i] ^ b[i]);
}

void xorstr(char* a, const char* b) {
  int la = int(std::strlen(a));
  int lb = int(std::strlen(b));
  xornstr(a, b, __min(la, lb));
}

namespace {

// The 16.16 fixed-point carry shift, exact for counts 1 to 16: the carry holds
// the bits that fall out of one byte and feeds them into the next.
void carryshift(char* s, int n, int count) {
  int d = 1;
  for (int i = 0; i < count; ++i) d *= 2;
  int carry = 0;
  for (int i = 0; i < n; ++i) {
    carry += int(static_cast<unsigned char>(s[i])) * 65536 / d;
    s[i] = char((carry / 65536) & 0xFF);
    carry = (carry - (carry / 65536) * 65536) * 256;
  }
}

}  // namespace

void shiftnstr(char* s, int n, int count) {
  if (count <= 0 || n <= 0) return;
  if (count <= 16) {
    carryshift(s, n, count);
    return;
  }
  // Wider shifts: whole bytes first, then the remaining bits, so the result
  // stays the logical right shift that counts up to 16 give.
  int bytes = count / 8;
  if (bytes >= n) {
    std::memset(s, 0, std::size_t(n));
    return;
  }
  std::memmove(s + bytes, s, std::size_t(n - bytes));
  std::memset(s, 0, std::size_t(bytes));
  if (count % 8 != 0) carryshift(s, n, count % 8);
}

void shiftstr(char* s, int count) { shiftnstr(s, int(std::strlen(s)), count); }

int __min(int a, int b) { return b < a ? b : a; }
