/*
 * Finds, counts, writes and deletes pieces of UTF-8 text by byte offset. The helpers scan from the
 * front and give positions; counting and span finding follow the same delimiter and blank rules,
 * so a chunk number up to the count has a span. A write first lets chunkplace pad the text, then
 * edits at the span it gives; a delete checks the count, takes the span and widens it over a
 * delimiter or blanks. Nothing is kept between calls, and a span holds only until the text
 * changes.
 */
#include "talk/chunk.h"

namespace talk {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool wordblank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

char delimiter(chunkkind type, char itemdelim) { return type == chunkkind::line ? '\n' : itemdelim; }

// Byte offset of code point `n` (0-based), or text.size() past the end.
std::size_t charoffset(std::string_view s, long n) {
  std::size_t i = 0;
  for (long k = 0; k < n && i < s.size(); ++k) {
    // Steps over one byte whatever it is, so a stray continuation byte at the front still moves i
    // on.
    ++i;
    while (i < s.size() && continuation(s[i])) ++i;
  }
  return i;
}

// The start of delimited chunk n (0-based), or npos when there are fewer.
// A delimiter at the very end starts nothing.
std::size_t delimstart(std::string_view s, char d, long n) {
  std::size_t i = 0;
  for (long k = 0; k < n; ++k) {
    std::size_t at = s.find(d, i);
    // In "a," the comma at 1 is the last byte, so chunk 1 does not exist.
    if (at == std::string_view::npos || at + 1 >= s.size()) return std::string_view::npos;
    i = at + 1;
  }
  if (n == 0 && s.empty()) return std::string_view::npos;
  return i;
}

std::size_t delimend(std::string_view s, char d, std::size_t start) {
  std::size_t at = s.find(d, start);
  return at == std::string_view::npos ? s.size() : at;
}

// Word n (0-based): its span, or begin == npos when there are fewer.
span wordat(std::string_view s, long n) {
  std::size_t i = 0;
  long k = 0;
  while (true) {
    while (i < s.size() && wordblank(s[i])) ++i;
    if (i >= s.size()) return {std::string_view::npos, std::string_view::npos};
    std::size_t b = i;
    while (i < s.size() && !wordblank(s[i])) ++i;
    if (k == n) return {b, i};
    ++k;
  }
}

}  // namespace

long charcount(std::string_view s) {
  long n = 0;
  for (char c : s)
    if (!continuation(c)) ++n;
  return n;
}

long chunkcount(std::string_view s, chunkkind type, char itemdelim) {
  switch (type) {
    case chunkkind::character:
      return charcount(s);
    case chunkkind::word: {
      long n = 0;
      bool in = false;
      for (char c : s) {
        bool b = wordblank(c);
        if (!b && !in) ++n;
        in = !b;
      }
      return n;
    }
    case chunkkind::item:
    case chunkkind::line: {
      if (s.empty()) return 0;
      char d = delimiter(type, itemdelim);
      long n = 1;
      // Leaves out the last byte: in "a,b," only the comma at 1 adds to the starting 1, which
      // gives 2.
      for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == d) ++n;
      return n;
    }
  }
  return 0;
}

span chunkspan(std::string_view s, chunkkind type, long first, long last, char itemdelim) {
  if (first < 1) first = 1;
  if (last < first) last = first;
  const span none{s.size(), s.size()};
  switch (type) {
    case chunkkind::character: {
      std::size_t b = charoffset(s, first - 1);
      // The count restarts at b, so the result is relative to b: for chars 2 to 3 of "abc", b is 1
      // and the end is 2 + 1 = 3.
      std::size_t e = charoffset(s.substr(b), last - first + 1) + b;
      return {b, e};
    }
    case chunkkind::word: {
      span a = wordat(s, first - 1);
      if (a.begin == std::string_view::npos) return none;
      if (last == first) return a;
      // The last word there is, when the range runs past the end.
      span z = a;
      std::size_t i = a.end;
      for (long k = first; k < last; ++k) {
        span next = wordat(s.substr(i), 0);
        if (next.begin == std::string_view::npos) break;
        // next is relative to s.substr(i), so i turns it back into offsets in s.
        z = {next.begin + i, next.end + i};
        i = z.end;
      }
      return {a.begin, z.end};
    }
    case chunkkind::item:
    case chunkkind::line: {
      char d = delimiter(type, itemdelim);
      std::size_t b = delimstart(s, d, first - 1);
      if (b == std::string_view::npos) return none;
      std::size_t e = delimend(s, d, b);
      // Stops at a delimiter in the last byte and leaves it out: items 1 to 9 of "a,b," span [0,
      // 3).
      for (long k = first; k < last && e < s.size() && e + 1 < s.size(); ++k)
        e = delimend(s, d, e + 1);
      return {b, e};
    }
  }
  return none;
}

span chunkplace(std::string& s, chunkkind type, long first, long last, char itemdelim) {
  if (first < 1) first = 1;
  if (type == chunkkind::item || type == chunkkind::line) {
    char d = delimiter(type, itemdelim);
    long have = chunkcount(s, type, itemdelim);
    // "a," has one item but the next one starts after the comma already.
    bool opentail = !s.empty() && s.back() == d;
    if (first > have) {
      // For item 5 of "a,b", 5 - 2 adds three commas and the place is the end, 6; "a,b," has one
      // already and gets two.
      long add = first - have - (opentail ? 1 : 0);
      if (s.empty()) add = first - 1;
      if (add > 0) s.append(std::size_t(add), d);
      return {s.size(), s.size()};
    }
  }
  return chunkspan(s, type, first, last, itemdelim);
}

void putchunk(std::string& s, chunkkind type, long first, long last, putmode mode,
              std::string_view what, char itemdelim) {
  span p = chunkplace(s, type, first, last, itemdelim);
  switch (mode) {
    case putmode::into:
      s.replace(p.begin, p.end - p.begin, what);
      break;
    case putmode::before:
      s.insert(p.begin, what);
      break;
    case putmode::after:
      s.insert(p.end, what);
      break;
  }
}

void deletechunk(std::string& s, chunkkind type, long first, long last, char itemdelim) {
  if (first < 1) first = 1;
  if (last < first) last = first;
  // Without this, item 5 of "a,b" would get the empty span at 3, and the step back below would
  // erase the b.
  if (first > chunkcount(s, type, itemdelim)) return;
  span p = chunkspan(s, type, first, last, itemdelim);
  std::size_t b = p.begin, e = p.end;
  switch (type) {
    case chunkkind::character:
      break;
    case chunkkind::word:
      // LF is not among the blanks taken, so deleting a word never joins two lines.
      if (e < s.size()) {
        while (e < s.size() && (s[e] == ' ' || s[e] == '\t')) ++e;
      } else {
        while (b > 0 && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
      }
      break;
    case chunkkind::item:
    case chunkkind::line:
      if (e < s.size()) {
        ++e;  // the delimiter after it
      } else if (b > 0) {
        --b;  // the last one: the delimiter before it
      }
      break;
  }
  s.erase(b, e - b);
}

}  // namespace talk
