/*
 * Builds Macintosh file wrappers and sound resources as byte strings in memory. A resource fork
 * made by fork can be given to macbinary, applesingle, appledouble or binhex as the rsrc argument,
 * and the result of standard or compressed can serve as the header argument of snd, whose output
 * can in turn be the bytes of a resource. The writers keep no state between calls. Offsets are
 * taken from the sizes of the strings built so far, so the order of the appends decides the
 * layout.
 */
#include "testing/wrapwriters.h"

#include <algorithm>
#include <map>

#include "base/bytes.h"
#include "resource/wrapper.h"

namespace wrapfix {

namespace {

// Zero-fills up to the next multiple of `to`; a string already at a multiple, empty included,
// stays as it is. With 128, 130 bytes grow to 256.
void pad(std::string& s, std::size_t to) {
  if (s.size() % to) s.append(to - s.size() % to, '\0');
}

void put8(std::string& s, unsigned v) { s.push_back(static_cast<char>(v)); }

}  // namespace

std::string macbinary(const std::string& name, const std::string& data, const std::string& rsrc,
                      int version) {
  std::string h(128, '\0');
  // The name must fit in bytes 2 to 64, so at most 63 bytes, because the type and creator start at
  // 65.
  h[1] = static_cast<char>(name.size());
  h.replace(2, name.size(), name);
  h.replace(65, 8, "STAKWILD");
  std::string lens;
  base::put32(lens, static_cast<std::uint32_t>(data.size()));
  base::put32(lens, static_cast<std::uint32_t>(rsrc.size()));
  h.replace(83, 8, lens);
  if (version >= 2) {
    if (version == 3) h.replace(102, 4, "mBIN");
    h[122] = static_cast<char>(version == 3 ? 130 : 129);
    h[123] = static_cast<char>(129);
    // The checksum covers bytes 0 to 123, so it has to come after every other header field is in
    // place.
    std::string crc;
    base::put16(crc, resource::crc16(base::bytes(h.data(), 124)));
    h.replace(124, 2, crc);
  }
  std::string out = h + data;
  pad(out, 128);
  out += rsrc;
  pad(out, 128);
  return out;
}

namespace {

// A null `data` leaves out entry 1 altogether, while an empty string still gets an entry of length
// 0. An empty name gets no entry.
std::string apple(std::uint32_t magic, const std::string& name, const std::string* data,
                  const std::string& rsrc) {
  struct part {
    std::uint32_t id;
    const std::string* bytes;
  };
  std::vector<part> parts;
  if (!name.empty()) parts.push_back({3, &name});
  if (data) parts.push_back({1, data});
  parts.push_back({2, &rsrc});
  std::string out;
  base::put32(out, magic);
  base::put32(out, 0x00020000u);
  out.append(16, '\0');
  base::put16(out, static_cast<std::uint16_t>(parts.size()));
  // The first part starts after the 26 fixed bytes and 12 bytes per entry. With three parts that
  // is 62; a 2-byte name then puts the data at 64.
  std::uint32_t at = static_cast<std::uint32_t>(26 + 12 * parts.size());
  for (const part& p : parts) {
    base::put32(out, p.id);
    base::put32(out, at);
    base::put32(out, static_cast<std::uint32_t>(p.bytes->size()));
    at += static_cast<std::uint32_t>(p.bytes->size());
  }
  for (const part& p : parts) out += *p.bytes;
  return out;
}

}  // namespace

std::string applesingle(const std::string& name, const std::string& data, const std::string& rsrc) {
  return apple(0x00051600u, name, &data, rsrc);
}

std::string appledouble(const std::string& rsrc) { return apple(0x00051607u, "", nullptr, rsrc); }

std::string binhex(const std::string& name, const std::string& data, const std::string& rsrc) {
  std::string plain;
  put8(plain, static_cast<unsigned>(name.size()));
  plain += name;
  put8(plain, 0);
  plain += "STAKWILD";
  base::put16(plain, 0);
  base::put32(plain, static_cast<std::uint32_t>(data.size()));
  base::put32(plain, static_cast<std::uint32_t>(rsrc.size()));
  // At this point `plain` holds only the header, so this checksum covers exactly that; the data
  // and the resource fork each get their own.
  base::put16(plain, resource::crc16(base::bytes(plain)));
  plain += data;
  base::put16(plain, resource::crc16(base::bytes(data)));
  plain += rsrc;
  base::put16(plain, resource::crc16(base::bytes(rsrc)));

  // Runs of 3 to 255 equal bytes become byte 0x90 count; 0x90 itself 0x90 0.
  std::string coded;
  // Each pass consumes n bytes. Five 'A's become 'A' 0x90 5, the count including the first byte;
  // 300 equal bytes split into runs of 255 and 45.
  for (std::size_t i = 0; i < plain.size();) {
    unsigned char c = static_cast<unsigned char>(plain[i]);
    std::size_t n = 1;
    while (i + n < plain.size() && n < 255 && plain[i + n] == plain[i]) ++n;
    if (c == 0x90) {
      // The explicit length keeps the zero byte, which would otherwise end the literal. A run of
      // 0x90 is escaped one byte at a time, hence n = 1.
      coded += std::string("\x90\x00", 2);
      n = 1;
    } else if (n >= 3) {
      put8(coded, c);
      put8(coded, 0x90);
      put8(coded, static_cast<unsigned>(n));
    } else {
      put8(coded, c);
      n = 1;
    }
    i += n;
  }
  static const char chars[] =
      "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  std::string text = "(This file must be converted with BinHex 4.0)\r:";
  // Starts at 1 because the opening colon already takes up a column of the first 64-character
  // line.
  std::size_t col = 1;
  auto emit = [&](unsigned v) {
    text.push_back(chars[v & 63]);
    if (++col == 64) {
      text += "\r";
      col = 0;
    }
  };
  std::size_t i = 0;
  for (; i + 3 <= coded.size(); i += 3) {
    unsigned v = (unsigned char)coded[i] << 16 | (unsigned char)coded[i + 1] << 8 |
                 (unsigned char)coded[i + 2];
    emit(v >> 18);
    emit(v >> 12);
    emit(v >> 6);
    emit(v);
  }
  // One leftover byte gives two characters and two give three, with the missing low bits zero.
  if (i < coded.size()) {
    unsigned v = (unsigned char)coded[i] << 16;
    if (i + 1 < coded.size()) v |= (unsigned char)coded[i + 1] << 8;
    emit(v >> 18);
    emit(v >> 12);
    if (i + 1 < coded.size()) emit(v >> 6);
  }
  text += ":\r";
  return text;
}

// Types keep the order of their first appearance in `order`; the map only groups the resources.
// Each type must be exactly 4 bytes, as the offsets count 8 bytes per type entry.
std::string fork(const std::vector<res>& resources) {
  std::map<std::string, std::vector<const res*>> bytype;
  std::vector<std::string> order;
  for (const res& r : resources) {
    if (!bytype.count(r.type)) order.push_back(r.type);
    bytype[r.type].push_back(&r);
  }
  std::string data, names, types, refs;
  base::put16(types, static_cast<std::uint16_t>(order.size() - 1));
  // Reference lists are located from the start of the type list: 2 count bytes plus 8 per type.
  // With two types the first list is at 18, and if it holds two 12-byte references the second is
  // at 42.
  std::size_t reflist = 2 + 8 * order.size();
  for (const std::string& t : order) {
    types += t;
    base::put16(types, static_cast<std::uint16_t>(bytype[t].size() - 1));
    base::put16(types, static_cast<std::uint16_t>(reflist + refs.size()));
    for (const res* r : bytype[t]) {
      base::put16(refs, static_cast<std::uint16_t>(r->id));
      if (r->name.empty()) {
        // 0xFFFF marks a resource without a name; otherwise this is the offset into the name list.
        base::put16(refs, 0xFFFF);
      } else {
        base::put16(refs, static_cast<std::uint16_t>(names.size()));
        put8(names, static_cast<unsigned>(r->name.size()));
        names += r->name;
      }
      // Offset of the resource's length prefix within the data area, taken before the append and
      // stored in three bytes.
      std::uint32_t at = static_cast<std::uint32_t>(data.size());
      put8(refs, 0);
      put8(refs, at >> 16);
      put8(refs, at >> 8);
      put8(refs, at);
      base::put32(refs, 0);
      base::put32(data, static_cast<std::uint32_t>(r->bytes.size()));
      data += r->bytes;
    }
  }
  std::string map(28, '\0');
  map[25] = 28;
  std::uint16_t nameoff = static_cast<std::uint16_t>(28 + types.size() + refs.size());
  map[26] = static_cast<char>(nameoff >> 8);
  map[27] = static_cast<char>(nameoff);
  map += types + refs + names;
  std::string header;
  base::put32(header, 256);
  base::put32(header, static_cast<std::uint32_t>(256 + data.size()));
  base::put32(header, static_cast<std::uint32_t>(data.size()));
  base::put32(header, static_cast<std::uint32_t>(map.size()));
  // The map begins with a copy of the 16-byte fork header, which can only be filled in once the
  // map's size is final. Replacing 16 bytes with 16 leaves that size unchanged.
  map.replace(0, 16, header);
  std::string out = header;
  out.resize(256, '\0');
  return out + data + map;
}

namespace {
void put16(std::string& s, unsigned v) { base::put16(s, std::uint16_t(v)); }
}  // namespace

std::string snd(int format, const std::string& header) {
  std::string r;
  put16(r, format);
  if (format == 1) {
    put16(r, 1), put16(r, 5), base::put32(r, 0x80);
  } else {
    put16(r, 0);
  }
  put16(r, 1);
  put16(r, 0x8051), put16(r, 0);
  // The size is read before these 4 bytes are added, so the offset points just past itself, where
  // `header` begins: 20 for format 1, 14 otherwise.
  base::put32(r, std::uint32_t(r.size() + 4));
  return r + header;
}

// A 22-byte header followed by the samples.
std::string standard(const std::string& samples, std::uint32_t rate) {
  std::string h;
  base::put32(h, 0), base::put32(h, std::uint32_t(samples.size())), base::put32(h, rate);
  base::put32(h, 0), base::put32(h, 0);
  h += std::string("\x00\x3C", 2);
  return h + samples;
}

// A 64-byte header followed by the samples, provided `format` is 4 bytes. The second field holds
// the channel count where standard puts the sample count; the frame count comes after the first 22
// bytes.
std::string compressed(int channels, std::uint32_t frames, const std::string& format, int id,
                       const std::string& samples) {
  std::string h;
  base::put32(h, 0), base::put32(h, std::uint32_t(channels)), base::put32(h, 0x56220000u);
  base::put32(h, 0), base::put32(h, 0);
  h += std::string("\xFE\x3C", 2);
  base::put32(h, frames);
  h.append(10, '\0');  // 80-bit rate
  base::put32(h, 0);
  h += format;
  h.append(12, '\0');
  put16(h, unsigned(id));
  put16(h, 0), put16(h, 0), put16(h, 16);
  return h + samples;
}

// One 92-byte record per entry. Every replace puts in as many bytes as it takes out, so the later
// offsets stay valid.
std::string finderdat(const std::vector<finderentry>& entries) {
  std::string out;
  for (const finderentry& e : entries) {
    std::string r(92, '\0');
    r[0] = char(e.macname.size());
    r.replace(1, std::min<std::size_t>(e.macname.size(), 31), e.macname, 0, 31);
    r.replace(0x20, 4, (e.type + "    ").substr(0, 4));
    r.replace(0x24, 4, (e.creator + "    ").substr(0, 4));
    // Splits at the first dot: "READ.ME" is stored as "READ" padded to 8 and "ME" padded to 3.
    // Without a dot the whole string is the name and the extension is blanks; longer pieces are
    // cut.
    const std::size_t dot = e.shortname.find('.');
    const std::string name = e.shortname.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : e.shortname.substr(dot + 1);
    r.replace(0x50, 8, (name + "        ").substr(0, 8));
    r.replace(0x58, 3, (ext + "   ").substr(0, 3));
    r[0x5B] = 1;
    out += r;
  }
  return out;
}

}  // namespace wrapfix
