// Byte strings read as one string of bits: byte 0 first, the most significant
// bit of each byte first (the pixel order of a one-bit row).
#pragma once

// a[i] ^= b[i] for i in 0 .. n-1; nothing when n <= 0. a and b may be the same.
void xornstr(char* a, const char* b, int n);
// xornstr over the shorter of the two NUL-terminated strings.
void xorstr(char* a, const char* b);
// Shifts the first n bytes right by count bits, zero bits entering at the left
// of byte 0 and bits past the end of byte n-1 dropped. count <= 0 changes
// nothing; counts above 16 are taken as the same logical right shift.
void shiftnstr(char* s, int n, int count);
// shiftnstr over the NUL-terminated string's length.
void shiftstr(char* s, int count);
int __min(int a, int b);
