#include "base/text.h"

// The page build has no iconv: MacRoman alone is known there.
#ifndef HC_WITHOUT_ICONV
#include <iconv.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>

namespace base {

namespace {

#ifndef HC_WITHOUT_ICONV
iconv_t opencd(const std::string& encoding) {
  return iconv_open("UTF-8", encoding.c_str());
}

bool valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD
#endif

// The length in UTF-8 of each MacRoman byte's character.
std::size_t utf8length(std::string_view macroman) {
  static const auto lengths = [] {
    std::array<unsigned char, 256> l{};
    for (unsigned b = 0; b < 256; ++b) {
      const char32_t c = macromanchar(static_cast<unsigned char>(b));
      l[b] = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return l;
  }();
  std::size_t n = 0;
  for (const char c : macroman) n += lengths[static_cast<unsigned char>(c)];
  return n;
}

void crtolf(std::string& s, std::size_t from) {
  std::replace(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(), '\r', '\n');
}

}  // namespace

bool knownencoding(const std::string& name) {
  if (ismacroman(name)) return true;
#ifdef HC_WITHOUT_ICONV
  return false;
#else
  if (name.empty()) return false;  // iconv reads "" as the locale's own
  iconv_t cd = opencd(name);
  if (!valid(cd)) return false;
  iconv_close(cd);
  return true;
#endif
}

textcodec::textcodec(const std::string& encoding) {
  macroman_ = ismacroman(encoding);
  if (macroman_ || encoding.empty()) return;
#ifndef HC_WITHOUT_ICONV
  iconv_t cd = opencd(encoding);
  if (valid(cd)) cd_ = cd;
#endif
}

textcodec::~textcodec() {
#ifndef HC_WITHOUT_ICONV
  if (cd_) iconv_close(static_cast<iconv_t>(cd_));
#endif
}

std::string textcodec::convert(std::string_view raw, std::size_t& unmapped,
                               const std::vector<std::size_t>& cuts,
                               std::vector<std::size_t>* chars,
                               const std::function<void(std::size_t)>& used) {
  unmapped = 0;
  if (!macroman_) {
    std::string out = throughiconv(raw, unmapped, cuts, chars, used);
    crtolf(out, 0);
    return out;
  }
  // One character a byte; the text is made in its final buffer, sized
  // exactly, a piece at a time.
  if (chars) {
    chars->clear();
    for (std::size_t cut : cuts) chars->push_back(std::min(cut, raw.size()));
  }
  if (raw.size() <= piece) {
    std::string out = macromantoutf8(raw);
    crtolf(out, 0);
    return out;
  }
  std::string out;
  out.reserve(utf8length(raw));
  for (std::size_t at = 0; at < raw.size(); at += piece) {
    const std::size_t from = out.size();
    out += macromantoutf8(raw.substr(at, piece));
    crtolf(out, from);
    if (used) used(std::min(raw.size(), at + piece));
  }
  return out;
}

// The one use of iconv for text.
std::string textcodec::throughiconv(std::string_view raw, std::size_t& unmapped,
                                    const std::vector<std::size_t>& cuts,
                                    std::vector<std::size_t>* chars,
                                    const std::function<void(std::size_t)>& used) {
  std::string out;
  // Room for the usual case (most characters one byte, some two), so that
  // the text is not left in a buffer twice its size by doubling growth.
  out.reserve(raw.size() + raw.size() / 8 + 16);
  if (chars) chars->clear();
#ifdef HC_WITHOUT_ICONV
  (void)raw, (void)unmapped, (void)cuts, (void)used;
  return out;
#else
  if (!cd_) return out;
  iconv_t cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  std::size_t counted = 0;   // bytes of out already counted as characters
  std::size_t nchars = 0;
  auto count = [&] {
    for (; counted < out.size(); ++counted)
      if ((static_cast<unsigned char>(out[counted]) & 0xC0) != 0x80) ++nchars;
  };

  // Converts raw[at, limit), appending to out; `at` advances past what was
  // consumed. A character cut by `limit` is left for the next call unless
  // `last`, when it becomes U+FFFD.
  char buffer[4096];
  std::size_t at = 0;
  std::size_t told = 0;  // what `used` was last told
  auto step = [&](std::size_t limit, bool last) {
    while (at < limit) {
      if (used && at - told >= piece) used(told = at);
      char* in = const_cast<char*>(raw.data() + at);
      std::size_t inleft = limit - at;
      char* o = buffer;
      std::size_t oleft = sizeof buffer;
      std::size_t r = iconv(cd, &in, &inleft, &o, &oleft);
      int e = errno;
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      at = limit - inleft;
      if (r != static_cast<std::size_t>(-1)) break;
      if (e == E2BIG) continue;
      if (e == EINVAL && !last) break;  // finished by the bytes after limit
      // EILSEQ (or a character cut short at the very end): one byte is lost.
      out += replacement;
      ++unmapped;
      ++at;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  };

  for (std::size_t cut : cuts) {
    if (cut > raw.size()) cut = raw.size();
    if (cut > at) step(cut, false);
    count();
    if (chars) chars->push_back(nchars);
  }
  step(raw.size(), true);
  // Stateful encodings may owe a closing sequence.
  char* o = buffer;
  std::size_t oleft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &o, &oleft);
  out.append(buffer, static_cast<std::size_t>(o - buffer));
  if (used && raw.size() > piece) used(raw.size());

  if (out.capacity() > out.size() + out.size() / 4 + 64) out.shrink_to_fit();
  return out;
#endif
}

}  // namespace base
