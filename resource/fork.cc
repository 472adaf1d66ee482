/*
 * Parses a resource fork into a forkmap and answers questions about it. readfork() calls
 * readmap(), which locates the areas with readheader(), walks the type list and hands each
 * reference to readentry(); damage is noted in problems, and reading goes on where the rest can
 * still be found. When the entries are complete, readfork() builds the index that forkmap::find()
 * uses. summarise() draws on such a map, while filestem() needs only a type and an id.
 */
#include "resource/fork.h"

#include <algorithm>
#include <utility>

namespace resource {

namespace {

// The do-while makes zero come out as "0x0" rather than a bare prefix.
std::string hex(std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[n & 15]);
    n >>= 4;
  } while (n);
  return "0x" + s;
}

std::string where(std::size_t at) { return " at offset " + std::to_string(at); }

// Packs a four-byte type above the 16-bit id: 'ICON' 1 becomes 0x49434F4E0001. Going through
// uint16_t keeps a negative id from spreading ones over the type bits, so -1 takes only 0xFFFF.
// Longer types would be shifted out at the top, which is why callers check for four bytes first.
std::uint64_t key(const std::string& type, std::int16_t id) {
  std::uint64_t k = 0;
  for (char c : type) k = k << 8 | static_cast<unsigned char>(c);
  return k << 16 | static_cast<std::uint16_t>(id);
}

// A problem at offset `at` of the fork; the sentence says the offset itself.
void note(forkmap& out, base::problemkind kind, std::uint64_t at, std::string sentence) {
  out.problems.push_back(base::problemat(kind, at, std::move(sentence)));
}

}  // namespace

// The index holds positions, not pointers, so it stays good when the map is copied or moved. When
// the entry count no longer matches, or the type is not four bytes long, the linear search answers
// instead, also with the first match. The returned pointer lasts only until entries is changed.
const entry* forkmap::find(const std::string& type, std::int16_t id) const {
  if (indexed == entries.size() && type.size() == 4) {
    auto at = index.find(key(type, id));
    return at == index.end() ? nullptr : &entries[at->second];
  }
  for (const entry& e : entries)
    if (e.id == id && e.type == type) return &e;
  return nullptr;
}

namespace {

// The parts of the fork readentry() needs, as the header and map place them.
struct mapparts {
  base::bytes data, map, types, names;
  std::size_t dataoff = 0, mapoff = 0, typeoff = 0, nameoff = 0;
};

// Finds the data area, the map and its type and name lists; false (with the
// problem noted) when the map cannot be read at all.
bool readheader(base::bytes fork, forkmap& out, mapparts& m) {
  std::uint32_t dataoff, mapoff, datalen, maplen;
  if (!fork.u32(0, dataoff) || !fork.u32(4, mapoff) || !fork.u32(8, datalen) ||
      !fork.u32(12, maplen)) {
    note(out, base::problemkind::cutshort, 0,
         "resource fork header cut short: " + std::to_string(fork.size()) + " bytes");
    return false;
  }
  m.dataoff = dataoff;
  m.mapoff = mapoff;
  // A data area that runs too far is not fatal: the view is widened to the rest of the fork and
  // readentry() checks each resource's length by itself. A bad map is fatal, since nothing can be
  // located without it.
  if (!fork.take(dataoff, datalen, m.data)) {
    note(out, base::problemkind::malformed, 0,
         "data area (" + std::to_string(datalen) + " bytes at " + std::to_string(dataoff) +
             ") runs past the end of the fork (" + std::to_string(fork.size()) + " bytes)");
    // Resources that do lie inside the fork are still read.
    m.data = fork.from(dataoff);
  }
  if (!fork.take(mapoff, maplen, m.map)) {
    note(out, base::problemkind::malformed, 4,
         "map (" + std::to_string(maplen) + " bytes at " + std::to_string(mapoff) +
             ") runs past the end of the fork (" + std::to_string(fork.size()) + " bytes)");
    return false;
  }
  std::uint16_t typeoff, nameoff;
  if (!m.map.u16(22, out.attributes) || !m.map.u16(24, typeoff) || !m.map.u16(26, nameoff)) {
    note(out, base::problemkind::cutshort, mapoff, "map cut short" + where(mapoff));
    return false;
  }
  m.typeoff = typeoff;
  m.nameoff = nameoff;
  // Both views start at their own list, so offsets read from the map can be used in them directly.
  m.types = m.map.from(typeoff);
  m.names = m.map.from(nameoff);
  return true;
}

// The reference at `ref` of the type list, its name and data found; false
// (with the problem noted) when its data lies outside the data area.
bool readentry(const mapparts& m, const std::string& type, std::size_t ref, forkmap& out,
               entry& e) {
  // ref counts from the type list; refat is the same place counted from the start of the fork, for
  // the problem reports.
  const std::size_t refat = m.mapoff + m.typeoff + ref;
  e.type = type;
  // These reads are not checked here: the caller must already know that 12 bytes lie at ref, as
  // readmap() does.
  e.id = m.types.s16(ref);
  std::uint16_t nameat = m.types.u16(ref + 2);
  e.attributes = m.types.u8(ref + 4);
  std::uint32_t dataat = 0;
  m.types.u24(ref + 5, dataat);
  std::string label = "'" + type + "' " + std::to_string(e.id);
  // A name that cannot be read is reported but does not cost the resource, which is kept with
  // hasname false.
  if (nameat != 0xFFFF) {
    std::string_view name;
    if (m.nameoff <= m.map.size() && m.names.pstring(nameat, name)) {
      e.hasname = true;
      e.name.assign(name);
    } else {
      note(out, base::problemkind::malformed, refat + 2,
           "name of " + label + " outside the map" + where(refat + 2));
    }
  }
  std::uint32_t length;
  // The data offset points at the length, not the bytes: with offset 0x100 the length is at 0x100
  // and the resource starts at 0x104.
  if (!m.data.u32(dataat, length)) {
    note(out, base::problemkind::malformed, refat + 5,
         "data of " + label + " at " + hex(dataat) + " outside the data area" +
             where(refat + 5));
    return false;
  }
  if (!m.data.take(std::size_t(dataat) + 4, length, e.data)) {
    note(out, base::problemkind::malformed, m.dataoff + dataat,
         "data of " + label + " (" + std::to_string(length) +
             " bytes) runs past the data area" + where(m.dataoff + dataat));
    return false;
  }
  return true;
}

forkmap readmap(base::bytes fork) {
  forkmap out;
  mapparts m;
  if (!readheader(fork, out, m)) return out;
  std::uint16_t ntypes;
  if (m.typeoff > m.map.size() || !m.types.u16(0, ntypes)) {
    note(out, base::problemkind::malformed, m.mapoff + 24,
         "type list offset " + std::to_string(m.typeoff) + " outside the map" +
             where(m.mapoff + 24));
    return out;
  }
  out.ok = true;
  // The count is stored less one, so 0 means one type and 0xFFFF, which is -1 in 16 bits, means
  // none.
  std::size_t typecount = ntypes == 0xFFFF ? 0 : std::size_t(ntypes) + 1;
  // No honest map lists more references than it has room for; a map whose
  // types share one list over and over is cut off there.
  std::size_t budget = m.map.size() / 12;
  // The read of ntypes succeeded, so the list has at least 2 bytes and the subtraction cannot
  // wrap. A list of 50 bytes has room for 6 types.
  if (std::size_t room = (m.types.size() - 2) / 8; typecount > room) {
    note(out, base::problemkind::cutshort, m.mapoff + m.typeoff,
         "type list cut short: room for " + std::to_string(room) + " of " +
             std::to_string(typecount) + " types" + where(m.mapoff + m.typeoff));
    typecount = room;
  }
  for (std::size_t t = 0; t < typecount; ++t) {
    std::size_t at = 2 + 8 * t;
    std::string type(m.types.from(at).first(4).view());
    std::size_t nrefs = std::size_t(m.types.u16(at + 4)) + 1;
    std::size_t refoff = m.types.u16(at + 6);
    for (std::size_t r = 0; r < nrefs; ++r) {
      // refoff counts from the start of the type list, not from this type's record.
      std::size_t ref = refoff + 12 * r;
      std::size_t refat = m.mapoff + m.typeoff + ref;
      if (!m.types.has(ref, 12)) {
        note(out, base::problemkind::cutshort, refat,
             "reference list of '" + type + "' cut short after " + std::to_string(r) + " of " +
                 std::to_string(nrefs) + " resources" + where(refat));
        // Ends this type's list only; the next type is still read.
        break;
      }
      if (budget == 0) {
        note(out, base::problemkind::toolarge, refat,
             "more references than the map can hold" + where(refat));
        // Ends the whole walk, unlike the break above; the entries read so far are kept and ok
        // stays true.
        return out;
      }
      // Spent before the read, so references that fail count against the budget as well.
      --budget;
      entry e;
      if (readentry(m, type, ref, out, e)) out.entries.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace

forkmap readfork(base::bytes fork) {
  forkmap out = readmap(fork);
  out.index.reserve(out.entries.size());
  // emplace() keeps the key already there, so when a type and id occur twice the first in map
  // order wins, just as in the linear search.
  for (std::size_t k = 0; k < out.entries.size(); ++k)
    if (out.entries[k].type.size() == 4) out.index.emplace(key(out.entries[k].type, out.entries[k].id), k);
  out.indexed = out.entries.size();
  return out;
}

// The xcmds and fonts pointers lead into map.entries, so the map must outlive the result and keep
// its entries unchanged.
dependencies summarise(const forkmap& map, const std::vector<std::int16_t>& iconsused) {
  dependencies d;
  for (const entry& e : map.entries) {
    if (e.type == "XCMD" || e.type == "XFCN" || e.type == "xcmd" || e.type == "xfcn")
      d.xcmds.push_back(&e);
    if (e.type == "FONT" || e.type == "NFNT" || e.type == "FOND") d.fonts.push_back(&e);
  }
  for (std::int16_t id : iconsused) {
    if (id == 0 || map.find("ICON", id)) continue;
    d.missingicons.push_back(id);
  }
  // std::unique() drops only neighbouring repeats, so the sort has to come first: 5, 3, 5 becomes
  // 3, 5, 5 and then 3, 5.
  std::sort(d.missingicons.begin(), d.missingicons.end());
  d.missingicons.erase(std::unique(d.missingicons.begin(), d.missingicons.end()),
                       d.missingicons.end());
  return d;
}

std::string filestem(const std::string& type, std::int16_t id) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : type) {
    unsigned char c = static_cast<unsigned char>(ch);
    // '_' and '%' are not in this list, so they are written as %5F and %25 and cannot be confused
    // with a space or with an escape.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#') {
      out += ch;
    } else if (c == ' ') {
      out += '_';
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "_" + std::to_string(id);
}

}  // namespace resource
