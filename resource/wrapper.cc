#include "resource/wrapper.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace resource {

namespace {

std::string count(std::size_t have, std::size_t want) {
  return std::to_string(have) + " of " + std::to_string(want) + " bytes";
}

void note(std::vector<base::problem>& problems, base::problemkind kind, std::string sentence,
          std::uint64_t at = base::problem::nooffset) {
  problems.push_back(base::problemat(kind, at, std::move(sentence)));
}

// Takes `want` bytes at `at` from `file` into `out`, or as many as there are,
// noting a cut in `problems` under `what`.
void takefork(base::bytes file, std::size_t at, std::size_t want, const char* what,
              std::string& out, std::vector<base::problem>& problems) {
  base::bytes part = file.from(at).first(want);
  out.assign(part.view());
  if (part.size() < want)
    note(problems, base::problemkind::cutshort,
         std::string(what) + " cut short: " + count(part.size(), want));
}

// ---- MacBinary ----

constexpr std::size_t mbheader = 128;

std::size_t pad128(std::size_t n) { return n > SIZE_MAX - 127 ? SIZE_MAX : (n + 127) / 128 * 128; }

bool allzero(base::bytes b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (b.u8(i) != 0) return false;
  return true;
}

// The header rules every MacBinary version shares.
bool macbinaryshape(base::bytes f) {
  if (!f.has(0, mbheader)) return false;
  std::uint8_t namelen = f.u8(1);
  if (f.u8(0) != 0 || f.u8(74) != 0 || f.u8(82) != 0) return false;
  if (namelen < 1 || namelen > 63) return false;
  // Lengths of 2 GiB and more were never written by a Mac.
  if (f.u32(83) > 0x7FFFFFFFu || f.u32(87) > 0x7FFFFFFFu) return false;
  return true;
}

// `total` is the whole file's size, of which f may be only the start.
wrapper macbinaryversion(base::bytes f, std::size_t total) {
  if (!macbinaryshape(f)) return wrapper::bare;
  if (crc16(f.first(124)) == f.u16(124)) {
    if (f.u32(102) == 0x6D42494Eu) return wrapper::macbinary3;  // 'mBIN'
    return wrapper::macbinary2;
  }
  // MacBinary I has no CRC; it is believed only when all the later fields
  // are zero and the data fork fits the file.
  if (!allzero(f, 99, 128)) return wrapper::bare;
  std::size_t datalen = f.u32(83);
  if (datalen > total - mbheader) return wrapper::bare;
  if (f.u32(83) == 0 && f.u32(87) == 0) return wrapper::bare;
  return wrapper::macbinary1;
}

void readmacbinary(base::bytes f, wrapper kind, unwrapped& out) {
  out.kind = kind;
  std::string_view name;
  f.pstring(1, name);
  out.name.assign(name);
  std::size_t datalen = f.u32(83);
  std::size_t rsrclen = f.u32(87);
  std::size_t at = mbheader;
  if (kind != wrapper::macbinary1) at += pad128(f.u16(120));
  out.hasdata = true;
  out.hasrsrc = rsrclen > 0;
  takefork(f, at, datalen, "data fork", out.data, out.problems);
  at = at + pad128(datalen);
  if (at < mbheader) at = SIZE_MAX;  // cannot happen with lengths below 2 GiB
  if (rsrclen > 0) takefork(f, at, rsrclen, "resource fork", out.rsrc, out.problems);
}

// ---- AppleSingle / AppleDouble ----

constexpr std::uint32_t singlemagic = 0x00051600u;
constexpr std::uint32_t doublemagic = 0x00051607u;

bool appleshape(base::bytes f) {
  std::uint32_t magic, version;
  if (!f.u32(0, magic) || !f.u32(4, version)) return false;
  if (magic != singlemagic && magic != doublemagic) return false;
  return version == 0x00010000u || version == 0x00020000u;
}

void readapple(base::bytes f, unwrapped& out) {
  out.kind = f.u32(0) == singlemagic ? wrapper::applesingle : wrapper::appledouble;
  std::uint16_t entries = 0;
  if (!f.u16(24, entries)) {
    note(out.problems, base::problemkind::cutshort, "header cut short");
    return;
  }
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t at = 26 + 12 * i;
    if (!f.has(at, 12)) {
      note(out.problems, base::problemkind::cutshort,
           "entry list cut short: " + std::to_string(i) + " of " + std::to_string(entries) +
               " entries");
      break;
    }
    std::uint32_t id = f.u32(at);
    std::size_t offset = f.u32(at + 4);
    std::size_t length = f.u32(at + 8);
    if (id == 1 || id == 2) {
      std::string& into = id == 1 ? out.data : out.rsrc;
      (id == 1 ? out.hasdata : out.hasrsrc) = true;
      if (offset > f.size()) {
        note(out.problems, base::problemkind::malformed,
             std::string(id == 1 ? "data fork" : "resource fork") +
                 " starts past the end of the file");
        continue;
      }
      takefork(f, offset, length, id == 1 ? "data fork" : "resource fork", into, out.problems);
    } else if (id == 3) {
      out.name.assign(f.from(offset).first(std::min<std::size_t>(length, 255)).view());
    }
  }
}

// ---- BinHex 4.0 ----

constexpr std::string_view binhexline = "(This file must be converted with BinHex";
constexpr std::string_view binhexchars =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

struct sixbit {
  std::array<signed char, 256> value{};
  sixbit() {
    value.fill(-1);
    for (std::size_t i = 0; i < binhexchars.size(); ++i)
      value[static_cast<unsigned char>(binhexchars[i])] = static_cast<signed char>(i);
  }
};
const sixbit sixbits;

// The decoder of the run-length coded byte stream, filled one byte at a time.
class unrun {
 public:
  explicit unrun(std::string& out, std::size_t limit) : out_(out), limit_(limit) {}
  // False once the output holds `limit` bytes.
  bool put(unsigned char c) {
    if (marker_) {
      marker_ = false;
      if (c == 0) return emit(0x90, 1);
      return havelast_ ? emit(last_, c - 1u) : true;
    }
    if (c == 0x90) {
      marker_ = true;
      return true;
    }
    return emit(c, 1);
  }
  bool full() const { return out_.size() >= limit_; }

 private:
  bool emit(unsigned char c, std::size_t n) {
    n = std::min(n, limit_ - out_.size());
    out_.append(n, static_cast<char>(c));
    last_ = c;
    havelast_ = true;
    return !full();
  }
  std::string& out_;
  std::size_t limit_;
  unsigned char last_ = 0;
  bool havelast_ = false;
  bool marker_ = false;
};

// The one BinHex finder: the ':' after the BinHex line, when no NUL byte
// comes before the line (BinHex is text, and so is what mail and news put
// before it; a binary file that happens to hold the line is no BinHex).
std::size_t binhexstart(base::bytes f) {
  std::string_view text = f.view();
  std::size_t line = text.find(binhexline);
  if (line == std::string_view::npos) return std::string_view::npos;
  if (text.substr(0, line).find('\0') != std::string_view::npos) return std::string_view::npos;
  return line;
}

std::size_t findbinhex(base::bytes f) {
  std::string_view text = f.view();
  std::size_t line = binhexstart(f);
  if (line == std::string_view::npos) return std::string_view::npos;
  std::size_t colon = text.find(':', line + binhexline.size());
  return colon;
}

// The run-length coded stream from the text after `colon` into `stream`, at
// most `limit` bytes and no more than its header declares; false (with the
// problem noted) when the header declares more than `limit`.
bool decodebinhex(base::bytes f, std::size_t colon, std::size_t limit, std::string& stream,
                  std::vector<base::problem>& problems) {
  unrun runs(stream, limit);
  std::string_view text = f.view();
  std::uint32_t bits = 0;
  int nbits = 0;
  bool closed = false;
  std::size_t want = SIZE_MAX;  // bytes of the whole stream, once the header is in
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') {
      closed = true;
      break;
    }
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    int v = sixbits.value[c];
    if (v < 0) {
      note(problems, base::problemkind::malformed,
           "character that is not BinHex at offset " + std::to_string(i), i);
      break;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    nbits += 6;
    if (nbits >= 8) {
      nbits -= 8;
      if (!runs.put(static_cast<unsigned char>(bits >> nbits))) break;
      bits &= (1u << nbits) - 1;
    }
    // The header gives the lengths as soon as it is in: forks larger than
    // the run-length coding can make of this file are damage, refused
    // before anything is allocated for them.
    if (want == SIZE_MAX && !stream.empty()) {
      std::size_t namelen = static_cast<unsigned char>(stream[0]);
      std::size_t hlen = 1 + namelen + 1 + 4 + 4 + 2 + 4 + 4;
      if (stream.size() >= hlen) {
        base::bytes h(stream.data(), stream.size());
        std::size_t d = h.u32(1 + namelen + 11);
        std::size_t r = h.u32(1 + namelen + 15);
        want = hlen + 2 + d + 2 + r + 2;
        if (want > limit) {
          note(problems, base::problemkind::toolarge,
               "its header declares forks of " + std::to_string(d + r) + " bytes, more than " +
                   std::to_string(binhexratio) + " times the file's " + std::to_string(f.size()) +
                   "; not decoded");
          return false;
        }
        stream.reserve(want);
      }
    }
    if (stream.size() >= want) break;
  }
  if (runs.full() && stream.size() < want) {
    note(problems, base::problemkind::toolarge,
         "decodes to more than " + std::to_string(limit) + " bytes (" +
             std::to_string(binhexratio) + " times the file's size)");
  } else if (!closed && stream.size() < want) {
    note(problems, base::problemkind::cutshort, "encoded text cut short");
  }
  return true;
}

// The CRC that follows a fork (`part`), read at `at` of the stream `s`.
void checkcrc(base::bytes s, std::size_t at, base::bytes part, const char* what,
              std::vector<base::problem>& problems) {
  std::uint16_t crc;
  if (!s.u16(at, crc)) {
    note(problems, base::problemkind::cutshort, std::string(what) + " CRC missing");
  } else if (crc != crc16(part)) {
    note(problems, base::problemkind::malformed, std::string(what) + " CRC does not match");
  }
}

void readbinhex(base::bytes f, std::size_t colon, unwrapped& out) {
  out.kind = wrapper::binhex;
  // The stream's bytes; the header says how many to keep, so decoding stops
  // there, and never goes past binhexratio times the file's own size.
  const std::size_t limit =
      std::min<std::size_t>(maxdecoded, f.size() > maxdecoded / binhexratio
                                            ? maxdecoded
                                            : f.size() * binhexratio + binhexslack);
  std::string stream;
  if (!decodebinhex(f, colon, limit, stream, out.problems)) return;

  base::bytes s(stream.data(), stream.size());
  std::uint8_t namelen = 0;
  if (!s.u8(0, namelen) || !s.has(0, 1 + namelen + 19)) {
    note(out.problems, base::problemkind::cutshort, "header cut short");
    return;
  }
  std::string_view name;
  s.pstring(0, name);
  out.name.assign(name);
  std::size_t h = 1 + namelen + 1;  // past the version byte
  std::size_t datalen = s.u32(h + 10);
  std::size_t rsrclen = s.u32(h + 14);
  std::size_t at = h + 18;
  if (crc16(s.first(at)) != s.u16(at))
    note(out.problems, base::problemkind::malformed, "header CRC does not match");
  at += 2;
  out.hasdata = true;
  out.hasrsrc = rsrclen > 0;
  const std::size_t dataat = at;
  base::bytes data = s.from(dataat).first(datalen);
  if (data.size() < datalen)
    note(out.problems, base::problemkind::cutshort,
         "data fork cut short: " + count(data.size(), datalen));
  if (data.size() == datalen) {
    at += datalen;
    checkcrc(s, at, data, "data fork", out.problems);
    at += 2;
    if (rsrclen > 0 || s.has(at, 2)) {
      takefork(s, at, rsrclen, "resource fork", out.rsrc, out.problems);
      if (out.rsrc.size() == rsrclen)
        checkcrc(s, at + rsrclen, base::bytes(out.rsrc), "resource fork", out.problems);
    }
  }
  // The data fork takes the stream's own buffer: the forks are never held
  // twice.
  const std::size_t keep = data.size();
  stream.erase(0, std::min(dataat, stream.size()));
  stream.resize(keep);
  out.data = std::move(stream);
}

bool startswith(base::bytes f, std::size_t at, std::string_view s) {
  base::bytes part;
  return f.take(at, s.size(), part) && part.view() == s;
}

}  // namespace

std::uint16_t crc16(base::bytes b, std::uint16_t crc) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (b.u8(i) << 8));
    for (int k = 0; k < 8; ++k)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

const char* wrappername(wrapper w) {
  switch (w) {
    case wrapper::bare: return "bare data fork";
    case wrapper::macbinary1: return "MacBinary I";
    case wrapper::macbinary2: return "MacBinary II";
    case wrapper::macbinary3: return "MacBinary III";
    case wrapper::applesingle: return "AppleSingle";
    case wrapper::appledouble: return "AppleDouble";
    case wrapper::binhex: return "BinHex 4.0";
    case wrapper::rawfork: return "resource fork";
  }
  return "unknown";
}

std::string archiveform(base::bytes f) {
  const std::string unar = ": not opened here; unpack it with unar (Debian package unar)";
  if ((startswith(f, 0, "SIT!") && startswith(f, 10, "rLau")) || startswith(f, 0, "StuffIt ") ||
      startswith(f, 0, "SITD"))
    return "StuffIt archive" + unar;
  if (startswith(f, 0, "StuffIt!") || startswith(f, 0, "StuffIt?"))
    return "StuffIt X archive" + unar;
  if (startswith(f, 0, "PK\x03\x04")) return "zip archive" + unar;
  // Compact Pro: 0x01, a volume number of 1, a cross-volume flag, then the
  // offset of the archive's directory, which lies inside the file.
  if (f.size() >= 8 && f.u8(0) == 0x01 && f.u8(1) == 0x01 && f.u32(4) >= 8 && f.u32(4) < f.size())
    return "Compact Pro archive" + unar;
  const std::string hfs =
      ": not opened here; copy the stack out with hcopy -m (Debian package hfsutils), "
      "which gives MacBinary";
  // HFS keeps its volume header ("BD", or "H+"/"HX" for HFS Plus) at 1024; a
  // Disk Copy 4.2 image puts 84 bytes before the volume.
  for (std::size_t base : {std::size_t(0), std::size_t(84)}) {
    if (startswith(f, base + 1024, "BD")) return "HFS disk image" + hfs;
    if (startswith(f, base + 1024, "H+") || startswith(f, base + 1024, "HX"))
      return "HFS Plus disk image: not opened here; mount it and copy the stack out with its "
             "resource fork (as MacBinary or AppleDouble, or the fork given with --rsrc)";
  }
  if (startswith(f, 0, "ER") && startswith(f, 512, "PM"))
    return "partitioned Macintosh disk image" + hfs;
  return "";
}

namespace {

bool forkheader(base::bytes f, std::size_t total) {
  std::uint32_t dataoff, mapoff, datalen, maplen;
  if (!f.u32(0, dataoff) || !f.u32(4, mapoff) || !f.u32(8, datalen) || !f.u32(12, maplen))
    return false;
  if (dataoff < 16 || maplen < 30) return false;
  return std::uint64_t(dataoff) + datalen <= total && std::uint64_t(mapoff) + maplen <= total;
}

}  // namespace

bool looksrawfork(base::bytes f) { return forkheader(f, f.size()); }

namespace {

// What a file's start and size tell of its form: 1 a wrapper's or an
// archive's, 0 none (a STAK block first), -1 not told there: only a BinHex
// line, which may come after any amount of text, can decide.
int headform(base::bytes head, std::size_t total) {
  const wrapper mb = macbinaryversion(head, total);
  if (mb == wrapper::macbinary2 || mb == wrapper::macbinary3 || appleshape(head)) return 1;
  if (startswith(head, 4, "STAK")) return 0;
  // A Compact Pro archive's directory may lie past the start, inside the file.
  std::uint32_t directory = 0;
  if (head.size() >= 8 && head.u8(0) == 0x01 && head.u8(1) == 0x01 && head.u32(4, directory) &&
      directory >= 8 && directory < total)
    return 1;
  if (mb == wrapper::macbinary1 || !archiveform(head).empty() || forkheader(head, total)) return 1;
  return -1;
}

}  // namespace

bool wrappedhead(base::bytes head, std::size_t total) {
  if (const int form = headform(head, total); form >= 0) return form == 1;
  // The BinHex line may come after any amount of text (a mail's headers):
  // unless a NUL byte rules out text, only the whole file can tell.
  if (head.size() < total && head.view().find('\0') == std::string_view::npos) return true;
  // (Its ':' may come after the start.)
  if (head.size() < total && binhexstart(head) != std::string_view::npos) return true;
  return findbinhex(head) != std::string_view::npos;
}

bool wrappedfile(base::bytes head, std::size_t total, const piecereader& more) {
  if (const int form = headform(head, total); form >= 0) return form == 1;
  // findbinhex() over the whole file, a piece at a time: the line with no
  // NUL byte before it, then a ':' after it. `text` holds the piece and,
  // before it, what a line cut by the piece's end needs of the one before.
  constexpr std::size_t piece = 65536;
  std::string text(head.view());
  bool online = false;  // the line was found; a ':' is looked for
  for (std::size_t done = head.size();;) {
    if (!online) {
      const std::size_t line = text.find(binhexline);
      if (text.find('\0') < line) return false;
      if (line != std::string::npos) {
        online = true;
        text.erase(0, line + binhexline.size());
      }
    }
    if (online && text.find(':') != std::string::npos) return true;
    if (done >= total) return false;
    if (online) {
      text.clear();
    } else if (text.size() >= binhexline.size()) {
      text.erase(0, text.size() - (binhexline.size() - 1));
    }
    const std::size_t at = text.size();
    text.resize(at + piece);
    const long got = more(text.data() + at, piece);
    if (got < 0) return true;  // cannot be told
    if (got == 0) return false;
    text.resize(at + std::size_t(got));
    done += std::size_t(got);
  }
}

bool nostack(base::bytes head) {
  // (A disk image's volume header sits past 1024 bytes.)
  if (head.size() < nostackhead || startswith(head, 4, "STAK")) return false;
  if (macbinaryshape(head) || appleshape(head) || !archiveform(head).empty()) return false;
  // A Compact Pro archive's directory may lie past the start.
  if (head.u8(0) == 0x01 && head.u8(1) == 0x01) return false;
  if (forkheader(head, SIZE_MAX)) return false;
  // BinHex is text: a NUL before its line rules it out.
  std::string_view text = head.view();
  std::size_t line = text.find(binhexline);
  return text.substr(0, line).find('\0') != std::string_view::npos;
}

bool forkonlyhead(base::bytes head, std::size_t total) {
  const wrapper mb = macbinaryversion(head, total);
  if (mb == wrapper::macbinary2 || mb == wrapper::macbinary3) return false;
  if (appleshape(head)) return head.u32(0) == doublemagic;
  if (startswith(head, 4, "STAK") || mb == wrapper::macbinary1 ||
      findbinhex(head) != std::string_view::npos || !archiveform(head).empty())
    return false;
  return forkheader(head, total);
}

unwrapped unwrap(base::bytes f) {
  unwrapped out;
  wrapper mb = macbinaryversion(f, f.size());
  if (mb == wrapper::macbinary2 || mb == wrapper::macbinary3) {
    readmacbinary(f, mb, out);
  } else if (appleshape(f)) {
    readapple(f, out);
  } else if (startswith(f, 4, "STAK")) {
    // A bare stack, even when its first bytes happen to pass for MacBinary I.
  } else if (mb == wrapper::macbinary1) {
    readmacbinary(f, mb, out);
  } else if (std::size_t colon = findbinhex(f); colon != std::string_view::npos) {
    readbinhex(f, colon, out);
  } else if (std::string form = archiveform(f); !form.empty()) {
    out.refused = form;
    return out;
  } else if (looksrawfork(f) && !startswith(f, 4, "STAK")) {
    out.kind = wrapper::rawfork;
    out.hasrsrc = true;
    out.rsrc.assign(f.view());
    return out;
  }
  if (out.kind == wrapper::bare) {
    out.hasdata = true;
    out.data.assign(f.view());
    return out;
  }
  // An archive inside a wrapper (a MacBinary StuffIt file) is still refused.
  if (std::string form = archiveform(base::bytes(out.data)); !form.empty()) {
    out.refused = std::string(wrappername(out.kind)) + " holding a " + form;
    out.data.clear();
    out.rsrc.clear();
  }
  return out;
}

}  // namespace resource
