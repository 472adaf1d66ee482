/*
 * Builds stack images in memory as byte strings, block by block, and makes altered copies of them.
 * The block makers mostly start from a zeroed block of the final size and store big-endian fields
 * into it, using fieldat where the two layouts differ. buildstack joins the blocks in file order
 * with the STAK at offset 0, so it can go back and fill in STAK fields once later offsets and the
 * total size are known; the checksum has to come last. Lookups by type and id rest on the walk in
 * blocksof.
 */
#include "testing/stackbuilder.h"

#include <algorithm>
#include <set>

#include "base/bytes.h"
#include "testing/contentbuilder.h"

namespace hcfix {

namespace {

void grow(std::string& s, std::size_t size) {
  if (s.size() < size) s.resize(size, '\0');
}

std::size_t roundup32(std::size_t n) { return (n + 31) / 32 * 32; }

// A block of exactly `size` bytes (at least the header), body zero.
std::string emptyblock(const std::string& type, std::int32_t id, std::size_t size) {
  // makeblock adds the 12 header bytes back and still rounds up to 32, so callers pass multiples
  // of 32 to get the size they ask for: 64 gives a body of 52.
  return makeblock(type, id, std::string(std::max<std::size_t>(size, 12) - 12, '\0'));
}

std::int32_t idof(const std::string& block) { return std::int32_t(get32(block, 8)); }

}  // namespace

void put16(std::string& s, std::size_t at, std::uint16_t value) {
  grow(s, at + 2);
  s[at] = char(value >> 8);
  s[at + 1] = char(value & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t value) {
  grow(s, at + 4);
  for (int i = 0; i < 4; i++) s[at + std::size_t(i)] = char((value >> (24 - 8 * i)) & 0xFF);
}

std::uint16_t get16(const std::string& s, std::size_t at) { return base::bytes(s).u16(at); }

std::uint32_t get32(const std::string& s, std::size_t at) { return base::bytes(s).u32(at); }

std::string makeblock(const std::string& type, std::int32_t id, const std::string& body, bool pad32) {
  // The size word stays zero until the end because it must count the padding too: a 21-byte body
  // makes 33 bytes, padded and recorded as 64.
  std::string b(12, '\0');
  std::string t = type.substr(0, 4);
  t.resize(4, ' ');
  b.replace(4, 4, t);
  put32(b, 8, std::uint32_t(id));
  b += body;
  if (pad32) b.resize(roundup32(b.size()), '\0');
  put32(b, 0, std::uint32_t(b.size()));
  return b;
}

std::string fillerblock(const std::string& type, std::int32_t id, std::size_t bodysize, std::uint32_t seed) {
  std::string body(bodysize, '\0');
  // The + 1 gives seed 0 a nonzero start; the xorshift steps below would turn a zero state into
  // zeros for ever. The same seed gives the same bytes, so tests are repeatable.
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : body) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x & 0xFF);
  }
  return makeblock(type, id, body);
}

std::string stakblock(const stakinfo& info, layout l) {
  std::string b = emptyblock("STAK", -1, 2048);
  put32(b, 0x10, l == layout::v1 ? 8 : 10);  // the formats of final 1.x and 2.x
  put32(b, 0x18, 2048);
  put32(b, 0x24, std::uint32_t(info.backgrounds));
  put32(b, 0x28, std::uint32_t(info.firstbkgd));
  put32(b, 0x2C, std::uint32_t(info.cards));
  put32(b, 0x30, std::uint32_t(info.firstcard));
  put32(b, 0x34, std::uint32_t(info.listid));
  if (l == layout::v1) return b;
  put16(b, 0x1B8, std::uint16_t(info.cardheight));
  put16(b, 0x1BA, std::uint16_t(info.cardwidth));
  return b;
}

std::string listblock(std::int32_t id, const std::vector<pageentry>& pages, int cards, int entrysize,
                      int pagesize, layout l) {
  // The page table starts at 0x30 in both layouts, so only its length sets the block size: 10
  // pages need 48 + 60 = 108 bytes, rounded up to 128.
  std::string b = emptyblock("LIST", id, roundup32(0x30 + 6 * pages.size()));
  put32(b, fieldat(l, 0x10), std::uint32_t(pages.size()));
  put32(b, fieldat(l, 0x14), std::uint32_t(pagesize));
  put32(b, fieldat(l, 0x18), std::uint32_t(cards));
  put16(b, fieldat(l, 0x1C), std::uint16_t(entrysize));
  // These 1.x words follow the entry size, which fieldat has moved to 0x18. An entry size of 8
  // stores (8 - 4) / 4 = 1 at 0x1C.
  if (l == layout::v1) {
    put16(b, 0x1A, 1);
    put16(b, 0x1C, std::uint16_t(std::max(entrysize - 4, 0) / 4));
    put16(b, 0x1E, 4);
  } else {
    put32(b, 0x28, std::uint32_t(cards));
  }
  std::vector<std::pair<int, int>> refs;
  for (std::size_t i = 0; i < pages.size(); i++) {
    put32(b, 0x30 + 6 * i, std::uint32_t(pages[i].pageid));
    put16(b, 0x34 + 6 * i, std::uint16_t(pages[i].cards));
    refs.push_back({pages[i].pageid, pages[i].cards});
  }
  // The checksum is taken over the page ids and per-page counts, not over `cards`, so a
  // deliberately wrong total does not disturb it.
  if (l == layout::v2) put32(b, 0x24, listchecksum(refs));
  return b;
}

std::string pageblock(std::int32_t id, std::int32_t listid, const std::vector<std::int32_t>& cardids,
                      int entrysize, int pagesize, layout l) {
  // An entry is never narrower than the 4-byte card id it begins with.
  std::size_t step = std::size_t(std::max(entrysize, 4));
  // The block grows past pagesize when the entries need it: 300 cards of 8 bytes take 24 + 2400 =
  // 2424 bytes, so the block has 2432 rather than 2048.
  std::size_t need = 0x18 + step * cardids.size();
  std::string b = emptyblock("PAGE", id, roundup32(std::max(need, std::size_t(std::max(pagesize, 0)))));
  put32(b, fieldat(l, 0x10), std::uint32_t(listid));
  for (std::size_t i = 0; i < cardids.size(); i++) {
    std::size_t at = 0x18 + step * i;
    put32(b, at, std::uint32_t(cardids[i]));
    // The bytes after the id (flags and a search hash in real stacks).
    for (std::size_t k = 4; k < step; k++) b[at + k] = char(0x5A ^ (i + k));
  }
  if (l == layout::v2) put32(b, 0x14, pagechecksum({cardids.begin(), cardids.end()}));
  return b;
}

// The ring links to the neighbouring backgrounds stay zero here; buildstack stores them, since
// only it knows the neighbours.
std::string bkgdblock(std::int32_t id, std::int32_t bitmapid, int cards, layout l) {
  std::string b = emptyblock("BKGD", id, 64);
  put32(b, fieldat(l, 0x10), std::uint32_t(bitmapid));
  put32(b, fieldat(l, 0x18), std::uint32_t(cards));
  return b;
}

std::string cardblock(std::int32_t id, std::int32_t bitmapid, std::int32_t bkgdid, std::int32_t pageid,
                      layout l) {
  std::string b = emptyblock("CARD", id, 64);
  put32(b, fieldat(l, 0x10), std::uint32_t(bitmapid));
  // Offset 0x20 holds the page id in 2.x only; in 1.x the background id lands there, through
  // fieldat on the next line.
  if (l == layout::v2) put32(b, 0x20, std::uint32_t(pageid));
  put32(b, fieldat(l, 0x24), std::uint32_t(bkgdid));
  return b;
}

std::string tailblock(layout l) {
  if (l == layout::v2) return emptyblock("TAIL", -1, 32);
  // The leading byte is the string's length, 19. With the header that makes 12 + 1 + 19 = 32
  // bytes, so no padding is added.
  std::string body = "\x13That's all folks...";
  return makeblock("TAIL", -1, body);
}

std::string buildstack(const stackplan& plan) {
  std::string out;
  std::set<std::size_t> placed;
  // Appends the first unused bitmap with this id. Marking by index means a picture shared by
  // several layers is written once, after the first of them, while a second block with the same id
  // goes to the next layer that names it.
  auto bitmapfor = [&](std::int32_t id) {
    if (id == 0) return;
    for (std::size_t i = 0; i < plan.bitmaps.size(); i++) {
      if (!placed.count(i) && idof(plan.bitmaps[i]) == id) {
        out += plan.bitmaps[i];
        placed.insert(i);
        return;
      }
    }
  };

  // Stack order split into pages.
  std::size_t per = plan.cardsperpage > 0 ? std::size_t(plan.cardsperpage) : std::max<std::size_t>(plan.cards.size(), 1);
  // With 5 cards and cardsperpage 2 the pages hold 2, 2 and 1 cards, and the card at index 4 is on
  // page firstpageid + 2. No cards means no pages.
  std::vector<std::vector<std::int32_t>> pages;
  for (std::size_t i = 0; i < plan.cards.size(); i++) {
    if (i % per == 0) pages.emplace_back();
    pages.back().push_back(plan.cards[i].id);
  }
  // Takes the index in stack order, not the position in the file, so cards written in another
  // order still name the right page.
  auto pageof = [&](std::size_t cardindex) {
    return plan.withlist ? plan.firstpageid + std::int32_t(cardindex / per) : 0;
  };

  stakinfo info;
  info.cardwidth = plan.cardwidth;
  info.cardheight = plan.cardheight;
  info.backgrounds = int(plan.backgrounds.size());
  info.firstbkgd = plan.backgrounds.empty() ? 0 : plan.backgrounds[0].id;
  info.cards = int(plan.cards.size());
  info.firstcard = plan.cards.empty() ? 0 : plan.cards[0].id;
  info.listid = plan.withlist ? plan.listid : 0;
  // This must be the first block appended: the later stores into `out` use STAK offsets as
  // absolute offsets.
  out += stakblock(info, plan.layout);
  // A stack consistent in every way the content reader checks: no MAST
  // entries, a background ring, checksums, the tables and the FREE block
  // the STAK names, so that only what a test breaks is a problem.
  out += emptyblock("MAST", -1, 512);

  if (plan.withlist) {
    std::vector<pageentry> entries;
    for (std::size_t p = 0; p < pages.size(); p++)
      entries.push_back({plan.firstpageid + std::int32_t(p), int(pages[p].size())});
    out += listblock(plan.listid, entries, int(plan.cards.size()), plan.entrysize, 2048, plan.layout);
    for (std::size_t p = 0; p < pages.size(); p++)
      out += pageblock(plan.firstpageid + std::int32_t(p), plan.listid, pages[p], plan.entrysize, 2048,
                       plan.layout);
  }

  for (std::size_t k = 0; k < plan.backgrounds.size(); ++k) {
    const auto& bg = plan.backgrounds[k];
    int n = int(std::count_if(plan.cards.begin(), plan.cards.end(), [&](const auto& c) { return c.bkgd == bg.id; }));
    std::string b = bkgdblock(bg.id, bg.bitmap, n, plan.layout);
    const std::size_t count = plan.backgrounds.size();
    // Next and previous background, wrapping at the ends. Of three, the first links to the second
    // and the third; a single one links to itself. Adding count before subtracting 1 keeps the
    // unsigned index from wrapping at k = 0.
    put32(b, fieldat(plan.layout, 0x1C), std::uint32_t(plan.backgrounds[(k + 1) % count].id));
    put32(b, fieldat(plan.layout, 0x20), std::uint32_t(plan.backgrounds[(k + count - 1) % count].id));
    out += b;
    bitmapfor(bg.bitmap);
  }

  // Indexes out of range are dropped and repeated ones write the card again. A card left out of
  // fileorder has no CARD block, yet the STAK count and any LIST and PAGEs still include it.
  std::vector<std::size_t> order;
  if (plan.fileorder.empty()) {
    for (std::size_t i = 0; i < plan.cards.size(); i++) order.push_back(i);
  } else {
    for (int i : plan.fileorder)
      if (i >= 0 && std::size_t(i) < plan.cards.size()) order.push_back(std::size_t(i));
  }
  for (std::size_t i : order) {
    const auto& c = plan.cards[i];
    out += cardblock(c.id, c.bitmap, c.bkgd, pageof(i), plan.layout);
    bitmapfor(c.bitmap);
  }
  // Bitmaps that no written layer claimed still go into the file, in plan order.
  for (std::size_t i = 0; i < plan.bitmaps.size(); i++)
    if (!placed.count(i)) out += plan.bitmaps[i];

  if (plan.layout == layout::v2) {
    // The Macintosh's common fonts by their own numbers, and no styles.
    const std::pair<int, const char*> fonts[] = {{0, "Chicago"},   {2, "New York"}, {3, "Geneva"},
                                                 {4, "Monaco"},    {20, "Times"},   {21, "Helvetica"},
                                                 {22, "Courier"}};
    // The body starts at block offset 12, so these 12 bytes cover the header's zero word, the font
    // count at block offset 0x10 and one more zero word.
    std::string table(12, '\0');
    put32(table, 4, std::uint32_t(std::size(fonts)));
    for (const auto& [id, name] : fonts) {
      std::string entry(2, '\0');
      put16(entry, 0, std::uint16_t(id));
      entry += name;
      entry += '\0';
      // Entries are kept to an even length: Geneva takes 2 + 6 + 1 = 9 bytes and gets a pad byte,
      // Chicago takes 10 and gets none.
      if (entry.size() % 2) entry += '\0';
      table += entry;
    }
    out += makeblock("FTBL", 9001, table);
    out += emptyblock("STBL", 9002, 96);
    // The STAK names both tables by id, so these values must match the ids given to the two blocks
    // above.
    put32(out, 0x1B0, 9001);
    put32(out, 0x1B4, 9002);
  }
  put32(out, 0x38, 1);  // one FREE block of 96 bytes, in the STAK's table
  put32(out, 0x3C, 96);
  // Read before the FREE block is appended, the size of `out` is that block's offset.
  put32(out, 0x400, std::uint32_t(out.size()));
  put32(out, 0x404, 96);
  out += emptyblock("FREE", 0, 96);
  for (const auto& e : plan.extra) out += e;
  out += tailblock(plan.layout);
  // Nothing may be appended after this. The word lies in the range the checksum covers, so it has
  // to be stored before the checksum is computed.
  put32(out, 0x14, std::uint32_t(out.size()));  // the STAK's record of the file size
  // The words 0x000-0x5FF of the STAK sum to 0 with the one at 0x0C (1.x)
  // or 0x70 (2.x).
  fixstakchecksum(out);
  return out;
}

std::vector<blockplace> blocksof(const std::string& stack) {
  std::vector<blockplace> out;
  std::size_t at = 0;
  // `at` never passes the end, because each size accepted below fits in what remains, so the
  // subtraction cannot wrap. Fewer than 12 trailing bytes are ignored.
  while (stack.size() - at >= 12) {
    std::uint32_t size = get32(stack, at);
    if (size < 12 || size > stack.size() - at) break;
    out.push_back({at, size, stack.substr(at + 4, 4), std::int32_t(get32(stack, at + 8))});
    at += size;
  }
  return out;
}

// Sees only what blocksof reaches, so a block behind a malformed one counts as absent.
std::size_t findblock(const std::string& stack, const std::string& type, std::int32_t id) {
  for (const auto& b : blocksof(stack))
    if (b.type == type && b.id == id) return b.offset;
  return std::string::npos;
}

std::string getblock(const std::string& stack, const std::string& type, std::int32_t id) {
  std::size_t at = findblock(stack, type, id);
  if (at == std::string::npos) return {};
  // The stored size can be used as it is, since blocksof has already checked it against the end of
  // the stack.
  return stack.substr(at, get32(stack, at));
}

std::string cutshort(const std::string& stack, std::size_t length) {
  return stack.substr(0, std::min(length, stack.size()));
}

std::string withblocksize(const std::string& stack, std::size_t offset, std::uint32_t size) {
  std::string s = stack;
  // Without this test put32 would lengthen the copy; an offset with fewer than 4 bytes left
  // returns it unchanged.
  if (offset <= s.size() && s.size() - offset >= 4) put32(s, offset, size);
  return s;
}

std::string overwrite(const std::string& stack, std::size_t at, std::size_t count, unsigned char value) {
  std::string s = stack;
  // Replaces as many bytes as it removes, so the length holds: 20 bytes at 90 in a 100-byte stack
  // changes the last 10.
  if (at < s.size()) s.replace(at, std::min(count, s.size() - at), std::min(count, s.size() - at), char(value));
  return s;
}

std::string withoutblock(const std::string& stack, const std::string& type, std::int32_t id) {
  std::size_t at = findblock(stack, type, id);
  if (at == std::string::npos) return stack;
  std::string s = stack;
  // Later blocks move down, while the STAK keeps its old file size, counts, FREE offset and
  // checksum.
  s.erase(at, get32(stack, at));
  return s;
}

}  // namespace hcfix
