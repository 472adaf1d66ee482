/*
 * Builds HyperCard stack files and single bitmap blocks for the benchmarks, repeatable from a
 * seed. writestack and writeshapedstack differ only in how they draw a plan of block kinds and
 * sizes. Both hand it to writeplan, which has makewhole give the blocks their parts, works out the
 * STAK header from the finished plan, and then writes each block as blockof makes it. Planning
 * must be complete before the first byte goes out, because the header holds totals, ids and
 * offsets of blocks that come after it. cardstack, playerstack and bitmapblock skip the plan and
 * return bytes from the hcfix builders.
 */
#include "bench/genstack.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "base/bytes.h"
#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/woba_encoder.h"

namespace benchgen {

namespace {

// Seeded and the same on every machine, unlike std:: distributions.
class rng {
 public:
  // The shifts in next() would map a state of 0 to 0 for good, so a seed that scrambles to 0
  // starts from 1 instead.
  explicit rng(std::uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {
    if (x_ == 0) x_ = 1;
  }
  // Xorshift with shifts 13, 17 and 5: a nonzero state never becomes zero.
  std::uint32_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  // 0 .. n-1 (n > 0)
  std::uint64_t below(std::uint64_t n) {
    // Two steps make one 64-bit value, so n may exceed 32 bits. Each call moves the state on by
    // two, so adding or removing a draw changes everything drawn after it.
    std::uint64_t v = (std::uint64_t(next()) << 32) | next();
    return v % n;
  }

 private:
  std::uint32_t x_;
};

// 33 becomes 64, while 0 and 32 stay as they are.
constexpr std::uint64_t roundup32(std::uint64_t n) { return (n + 31) / 32 * 32; }

// A card-sized picture of one of the kinds stacks hold: the whole card, a
// part of it, or a small spot; with or without a mask.
std::string poolbitmap(std::int32_t id, std::uint32_t seed) {
  // The draws come in a fixed order: card size, image place, mask kind, encoder mode. Reordering
  // them gives different bitmaps for the same seed.
  rng r(seed);
  const bool big = r.below(2) == 0;
  const int w = big ? 640 : 512;
  const int h = big ? 480 : 342;
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, h, w};
  in.image = hcfix::structuredimage(w, h, seed);
  switch (r.below(3)) {
    case 0:
      in.imagerect = {0, 0, h, w};
      break;
    case 1: {
      // top stays below h / 2, so top + h / 2 stays inside the card: with h = 342, top is at most
      // 170 and the bottom at most 341.
      int top = int(r.below(std::uint64_t(h / 2)));
      int left = int(r.below(std::uint64_t(w / 2)));
      in.imagerect = {top, left, top + h / 2, left + w / 2};
      break;
    }
    default: {
      // Leaving out the spot's own 64 by 96 from the range keeps its far edges on the card.
      int top = int(r.below(std::uint64_t(h - 64)));
      int left = int(r.below(std::uint64_t(w - 96)));
      in.imagerect = {top, left, top + 64, left + 96};
      break;
    }
  }
  switch (r.below(3)) {
    case 0:
      in.mask = hcfix::maskkind::none;
      break;
    case 1:
      in.mask = hcfix::maskkind::rectangle;
      in.maskrect = in.imagerect;
      break;
    default:
      in.mask = hcfix::maskkind::data;
      // The mask image is as large as the card but set only inside the image's rectangle.
      in.maskimage = hcfix::bitimage(w, h);
      in.maskimage.fill(in.imagerect);
      in.maskrect = in.imagerect;
      break;
  }
  const auto& modes = hcfix::allwobamodes();
  in.opts.seed = seed;
  in.opts.mode = modes[r.below(modes.size())];
  return hcfix::buildbmap(in);
}

// The id sits at byte 8, after the size and the type. Changing it in place lets one encoded bitmap
// serve for many blocks.
void setid(std::string& block, std::int32_t id) { hcfix::put32(block, 8, std::uint32_t(id)); }

// A stack file written block by block, counting what it holds. After a
// failed write the rest is still counted but close() reports the failure.
class stackfile {
 public:
  // Keeps a reference, so `facts` must outlive this object.
  explicit stackfile(stackfacts& facts) : facts_(facts) {}
  bool open(const std::string& path, std::string& error) {
    out_.reset(std::fopen(path.c_str(), "wb"));
    if (!out_) error = std::strerror(errno);
    return out_ != nullptr;
  }
  // Needs a successful open() first, and a block long enough to hold its type at bytes 4 to 7.
  void emit(const std::string& block) {
    if (std::fwrite(block.data(), 1, block.size(), out_.get()) != block.size()) failed_ = true;
    facts_.bytes += block.size();
    facts_.blocks += 1;
    facts_.largest = std::max<std::uint32_t>(facts_.largest, std::uint32_t(block.size()));
    if (block.compare(4, 4, "BMAP") == 0) facts_.bitmaps += 1;
  }
  bool failed() const { return failed_; }
  bool close(std::string& error) {
    // Buffered bytes may meet a full disk only here, so a flush that fails counts as a failed
    // write.
    if (std::fflush(out_.get()) != 0) failed_ = true;
    // release() gives up ownership before fclose, so the destructor does not close the same FILE
    // again.
    if (std::fclose(out_.release()) != 0) failed_ = true;
    if (failed_) error = std::strerror(errno != 0 ? errno : EIO);
    return !failed_;
  }

 private:
  stackfacts& facts_;
  // Closes the file by itself when the object goes away without close().
  std::unique_ptr<FILE, int (*)(FILE*)> out_{nullptr, &std::fclose};
  bool failed_ = false;
};


// One block of a stack to be written: drawn as a kind and a size, then
// given what makes the stack whole (its cards listed, its backgrounds in a
// ring, the tables and the LIST the STAK names, its FREE blocks in the
// STAK's table), so that the content check of every program finds nothing
// wrong with it.
enum class role { filler, pool, card, bkgd, page, list, ftbl, stbl, free, mast };

// `type` has four characters and no terminator, so it is compared and copied with a length of 4.
// `size` counts the whole block, header included.
struct planned {
  char type[4] = {};
  std::uint64_t size = 0;
  std::int32_t id = 0;
  std::uint32_t seed = 0;
  std::size_t pool = 0;  // role::pool: the bitmap of the pool
  // filler also means "not yet given a part": claim() takes only such blocks.
  role r = role::filler;
  std::int32_t bkgd = 0, page = 0;  // card: its background and page
  std::vector<std::int32_t> cards;  // page: the cards it lists
};

bool is(const planned& p, const char* type) { return std::memcmp(p.type, type, 4) == 0; }

// Drawn blocks are numbered from 1000 up, so this id does not meet theirs.
constexpr std::int32_t listid = 100;
// Bytes a PAGE spends on each card, after its first 0x18 bytes. A page of 64 bytes lists (64 - 24)
// / 8 = 5 cards.
constexpr std::size_t entrysize = 8;

// The smallest block of at least `least` bytes of kind `type`, or failing
// that of a kind nothing else needs, or failing that any block not yet
// given a part, made one of `type`; nullptr when there is none.
planned* claim(std::vector<planned>& plan, const char* type, std::uint64_t least) {
  // Only the type is changed here. The caller has to set `r` at once, or the next claim could pick
  // the same block. Among blocks of equal size the first in the plan wins.
  planned* best = nullptr;
  for (int pass = 0; pass < 3 && !best; ++pass)
    for (planned& p : plan) {
      if (p.r != role::filler || p.size < least) continue;
      // The three passes go from the least loss to the greatest: cards, backgrounds, pages and
      // bitmaps are given up only when nothing else is large enough.
      const bool fits = pass == 0   ? is(p, type)
                        : pass == 1 ? !is(p, "CARD") && !is(p, "BKGD") && !is(p, "PAGE") && !is(p, "BMAP")
                                    : true;
      if (fits && (!best || p.size < best->size)) best = &p;
    }
  if (best) std::memcpy(best->type, type, 4);
  return best;
}

// Gives every block its part; false when the blocks cannot make a stack.
bool makewhole(std::vector<planned>& plan) {
  // The steps depend on their order. The tables are claimed first, then backgrounds are settled
  // because cards need the id of one, then cards fill pages, and only then is the number of pages
  // known that sets the size of the LIST.
  std::size_t frees = 0;
  for (planned& p : plan) {
    // FREE blocks past the 64th become CARD and can still be given the part of a card below.
    if (is(p, "FREE") && frees < 64) p.r = role::free, ++frees;  // the STAK's table holds 64
    else if (is(p, "FREE")) std::memcpy(p.type, "CARD", 4);
    else if (is(p, "MAST")) p.r = role::mast;
  }
  planned* ftbl = claim(plan, "FTBL", 32);
  if (ftbl) ftbl->r = role::ftbl;
  planned* stbl = claim(plan, "STBL", 32);
  if (stbl) stbl->r = role::stbl;
  if (!ftbl || !stbl) return false;
  bool cards = false;
  for (planned& p : plan) {
    if (is(p, "CARD") && p.r == role::filler && p.size >= 64) cards = true;
    // Those under 64 bytes stay filler and end as PRST.
    if (is(p, "BKGD") && p.r == role::filler && p.size >= 64) p.r = role::bkgd;
  }
  // 0 stands for none, as no drawn block has that id.
  std::int32_t firstbkgd = 0;
  for (const planned& p : plan)
    if (p.r == role::bkgd) {
      firstbkgd = p.id;
      break;
    }
  if (cards && firstbkgd == 0) {
    // Reached only when no BKGD of 64 bytes or more is left, so this turns a block of another kind
    // into one.
    planned* b = claim(plan, "BKGD", 64);
    if (!b) return false;
    b->r = role::bkgd;
    firstbkgd = b->id;
  }
  // The cards in file order fill the pages in file order.
  std::vector<planned*> pages;
  // A page of 0x18 bytes or less has no room for an entry.
  for (planned& p : plan)
    if (is(p, "PAGE") && p.r == role::filler && p.size > 0x18) pages.push_back(&p);
  std::size_t next = 0;
  for (planned& p : plan) {
    if (!is(p, "CARD") || p.r != role::filler || p.size < 64) continue;
    while (next < pages.size() && (pages[next]->size - 0x18) / entrysize <= pages[next]->cards.size()) ++next;
    if (next == pages.size() || pages[next]->cards.size() >= 0xFFFF) break;  // the rest stay filler
    p.r = role::card;
    // Every card goes on the first background; any others are in the ring but hold no cards.
    p.bkgd = firstbkgd;
    p.page = pages[next]->id;
    // A page gets its part with its first card, so a block with role::page never has an empty
    // list. writeplan relies on this when it takes the first card of the first page.
    pages[next]->r = role::page;
    pages[next]->cards.push_back(p.id);
  }
  std::size_t used = 0;
  for (planned* p : pages) used += p->r == role::page;
  // Six bytes for each used page after 0x30: three pages need 48 + 18 = 66, rounded up to 96.
  planned* list = claim(plan, "LIST", roundup32(0x30 + 6 * used));
  if (!list) return false;
  list->r = role::list;
  // Replaces the drawn id, since the STAK and the pages refer to the list by this one.
  list->id = listid;
  // Whatever is still a CARD, BKGD or MAST by name is one in fact.
  for (planned& p : plan)
    if (p.r == role::filler && (is(p, "CARD") || is(p, "BKGD"))) std::memcpy(p.type, "PRST", 4);
  return true;
}

// The bytes of a planned block, exactly p.size of them.
std::string blockof(const planned& p, const std::vector<std::string>& pool,
                    const std::vector<std::int32_t>& ring, const std::vector<const planned*>& pages,
                    std::size_t cards) {
  // Expects a plan that makewhole has accepted, with `ring` and `pages` gathered from it in file
  // order.
  std::string b;
  switch (p.r) {
    case role::pool:
      // The planned size was taken from this same bitmap, so it needs no padding and returns
      // early.
      b = pool[p.pool];
      setid(b, p.id);
      return b;
    case role::filler:
      // The 12 bytes taken off are the block's header, so p.size must be at least 12.
      b = hcfix::fillerblock(std::string(p.type, 4), p.id, p.size - 12, p.seed);
      break;
    case role::card:
      b = hcfix::cardblock(p.id, 0, p.bkgd, p.page);
      break;
    case role::bkgd: {
      const std::size_t k = std::size_t(std::find(ring.begin(), ring.end(), p.id) - ring.begin());
      // The first in the ring carries the whole card count because makewhole puts every card
      // there.
      b = hcfix::bkgdblock(p.id, 0, k == 0 ? int(cards) : 0);
      // Next and previous neighbours, wrapping at the ends: in a ring of three, the first points
      // to the second and the third. A lone background points to itself both ways.
      hcfix::put32(b, 0x1C, std::uint32_t(ring[(k + 1) % ring.size()]));
      hcfix::put32(b, 0x20, std::uint32_t(ring[(k + ring.size() - 1) % ring.size()]));
      break;
    }
    case role::page:
      b = hcfix::pageblock(p.id, listid, p.cards, int(entrysize), int(p.size));
      break;
    case role::list: {
      std::vector<hcfix::pageentry> entries;
      for (const planned* q : pages) entries.push_back({q->id, int(q->cards.size())});
      b = hcfix::listblock(listid, entries, int(cards), int(entrysize), 2048);
      break;
    }
    case role::ftbl:
    case role::stbl:
    case role::free:
    case role::mast:
      b = hcfix::makeblock(std::string(p.type, 4), p.id, "", false);
      break;
  }
  // Pads with zeros up to the planned size, then stores that size. It would also cut a longer
  // block short, which is why makewhole asks for minimum sizes.
  b.resize(p.size, '\0');
  hcfix::put32(b, 0, std::uint32_t(p.size));
  return b;
}

// Writes STAK, the planned blocks and TAIL.
bool writeplan(const std::string& path, std::vector<planned>& plan, const std::vector<std::string>& pool,
               stackfacts& facts, std::string& error) {
  facts = {};
  if (!makewhole(plan)) {
    error = "too few blocks or bytes to make a whole stack of";
    return false;
  }
  // The offsets below start at 2048, so the STAK block must be exactly that long.
  const std::uint64_t stak = 2048, tail = 32;
  std::uint64_t total = stak + tail;
  for (const planned& p : plan) total += p.size;
  hcfix::stakinfo info;
  std::vector<std::int32_t> ring;
  std::vector<const planned*> pages;
  std::size_t cards = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;  // FREE: offset, size
  std::uint64_t at = stak;
  std::uint32_t frees = 0, freebytes = 0;
  for (const planned& p : plan) {
    if (p.r == role::bkgd) ring.push_back(p.id);
    if (p.r == role::page) pages.push_back(&p), cards += p.cards.size();
    if (p.r == role::free) {
      // `at` is where this block will start in the file. If a 64-byte block comes first, a FREE
      // after it is listed at 2048 + 64 = 2112. Any change to the order or size of blocks after
      // this loop would make the table wrong.
      table.push_back({std::uint32_t(at), std::uint32_t(p.size)});
      ++frees, freebytes += std::uint32_t(p.size);
    }
    at += p.size;
  }
  info.backgrounds = int(ring.size());
  info.firstbkgd = ring.empty() ? 0 : ring.front();
  info.cards = int(cards);
  info.firstcard = pages.empty() ? 0 : pages.front()->cards.front();
  info.listid = listid;
  std::string head = hcfix::stakblock(info);
  for (std::size_t k = 0; k < table.size(); ++k) {
    // Entries of 8 bytes, offset then size. The 64 that makewhole allows end at 0x600, within the
    // block.
    hcfix::put32(head, 0x400 + 8 * k, table[k].first);
    hcfix::put32(head, 0x404 + 8 * k, table[k].second);
  }
  hcfix::put32(head, 0x14, std::uint32_t(total));
  hcfix::put32(head, 0x38, frees);
  hcfix::put32(head, 0x3C, freebytes);
  for (const planned& p : plan) {
    if (p.r == role::ftbl) hcfix::put32(head, 0x1B0, std::uint32_t(p.id));
    if (p.r == role::stbl) hcfix::put32(head, 0x1B4, std::uint32_t(p.id));
  }
  // Has to follow the last change to `head`, or the checksum would not match it.
  hcfix::fixstakchecksum(head);

  stackfile file(facts);
  if (!file.open(path, error)) return false;
  file.emit(head);
  for (const planned& p : plan) {
    // Saves making blocks that cannot be written; close() still reports the failure.
    if (file.failed()) break;
    file.emit(blockof(p, pool, ring, pages, cards));
  }
  file.emit(hcfix::makeblock("TAIL", -1, std::string(tail - 12, '\0')));
  return file.close(error);
}

}  // namespace

bool writestack(const std::string& path, const stackrequest& request, stackfacts& facts,
                std::string& error) {
  facts = {};
  const std::uint64_t stak = 2048, tail = 32;
  const std::uint64_t largest = roundup32(request.largest);
  // STAK, TAIL and at least one other, plus the large one if asked for. This keeps `others` above
  // 0, though makewhole may still refuse so small a plan.
  if (request.blocks < 3 + (largest > 0 ? 1 : 0)) {
    error = "too few blocks";
    return false;
  }
  const std::uint64_t others = request.blocks - 2 - (largest > 0 ? 1 : 0);
  // 0x7FFFFFE0 is the greatest multiple of 32 that fits a signed 32-bit size. The second test
  // gives every other block at least 32 bytes.
  if (largest > 0x7FFFFFE0u ||
      request.bytes < stak + tail + largest + 32 * others) {
    error = "too few bytes for that many blocks";
    return false;
  }

  rng r(request.seed);
  std::vector<std::string> pool;
  // Encoded once and used again under new ids, so the number of bitmaps in the file adds no
  // encoding work.
  for (std::uint32_t i = 0; i < 24; ++i) pool.push_back(poolbitmap(0, request.seed * 131 + i));
  static const char* const kinds[] = {"CARD", "CARD", "CARD", "BKGD", "PAGE",
                                      "FREE", "STBL", "FTBL", "PRNT", "PRFT"};

  std::vector<planned> plan;
  auto add = [&](const char* type, std::uint64_t size, std::int32_t id) {
    planned p;
    std::memcpy(p.type, type, 4);
    p.size = size;
    p.id = id;
    p.seed = r.next();
    plan.push_back(std::move(p));
  };
  std::uint64_t left = request.bytes - stak - tail - largest;  // for the others
  std::uint64_t n = others;
  // The large block goes in halfway through the others.
  const std::uint64_t bigat = others / 2;
  std::int32_t id = 1000;
  for (std::uint64_t i = 0; i < others; ++i) {
    if (largest > 0 && i == bigat) add("FREE", largest, id++);
    const std::uint64_t avg = left / n;
    // With 320 bytes left for 4 blocks, this one may take at most 320 - 96 = 224. Keeping to it
    // means `left` never drops below 32 for each block to come, so the subtraction cannot wrap.
    const std::uint64_t most = left - 32 * (n - 1);  // leaves 32 for each still to come
    std::uint64_t size = 0;
    if (n > 1 && r.below(10) < 4) {
      const std::size_t pick = r.below(pool.size());
      // A bitmap too large for the space left is dropped, and the size of 0 sends the block on to
      // the ordinary draw.
      if (pool[pick].size() <= 2 * avg && pool[pick].size() <= most) {
        add("BMAP", pool[pick].size(), id);
        plan.back().r = role::pool;
        plan.back().pool = pick;
        size = pool[pick].size();
      }
    }
    if (size == 0) {
      if (n == 1) {
        // The last block takes all that remains, so rounding can make the file up to 31 bytes
        // longer than requested.
        size = std::max<std::uint64_t>(32, roundup32(left));
      } else {
        // Drawing up to twice the average keeps the mean near it: an average of 80 gives sizes
        // from 32 to 160 in steps of 32.
        std::uint64_t top = std::max<std::uint64_t>(32, 2 * avg);
        size = std::min(most, 32 + r.below(top) / 32 * 32);
        size = std::max<std::uint64_t>(32, size / 32 * 32);
      }
      add(kinds[r.below(std::size(kinds))], size, id);
    }
    ++id;
    // The last block may be rounded up past `left`; the minimum stops the unsigned value from
    // wrapping.
    left -= std::min<std::uint64_t>(left, size);
    --n;
  }
  return writeplan(path, plan, pool, facts, error);
}

std::vector<blockshape> realshapes(const std::string& dir) {
  std::vector<blockshape> shapes;
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, which writeshapedstack refuses.
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".stak") == 0) names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());  // the same shapes, whatever the directory order
  for (const auto& n : names) {
    std::ifstream in(dir + "/" + n, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string stack = text.str();
    const base::bytes b(stack);
    std::size_t at = 0;
    // Walks from block to block by the size at the start of each. A size under 12 or one that runs
    // past the end stops the walk, and the blocks found before it are kept.
    for (std::int32_t size = 0; b.s32(at, size) && size >= 12 && b.has(at, std::size_t(size));
         at += std::size_t(size)) {
      blockshape s;
      std::memcpy(s.type, stack.data() + at + 4, 4);
      s.size = std::uint32_t(size);
      // writeplan writes its own STAK and TAIL.
      if (std::memcmp(s.type, "STAK", 4) != 0 && std::memcmp(s.type, "TAIL", 4) != 0) shapes.push_back(s);
    }
  }
  return shapes;
}

std::vector<blockshape> tableshapes(std::size_t count, std::uint32_t seed) {
  // Block sizes at these fractions of all blocks of the real stacks
  // (STAK and TAIL left out); between two points the size goes
  // geometrically.
  static const struct {
    double at;
    double size;
  } sizes[] = {{0, 32},     {0.1, 64},    {0.2, 64},     {0.3, 128},     {0.4, 256},
               {0.5, 480},  {0.6, 992},   {0.7, 1600},   {0.8, 2272},    {0.9, 3616},
               {0.95, 6080}, {0.99, 15648}, {0.999, 157728}, {1, 187072}};
  // How many blocks of each kind the real stacks hold.
  static const struct {
    const char* type;
    std::uint32_t count;
  } kinds[] = {{"CARD", 995}, {"BMAP", 928}, {"FREE", 117}, {"BKGD", 28}, {"PAGE", 24},
               {"MAST", 21},  {"LIST", 21},  {"STBL", 21},  {"FTBL", 21}, {"PRNT", 6},
               {"PRST", 4},   {"PRFT", 1}};
  std::uint32_t total = 0;
  for (const auto& k : kinds) total += k.count;
  rng r(seed);
  std::vector<blockshape> shapes(count);
  for (auto& s : shapes) {
    // Takes a kind in proportion to its count by using up the counts in turn: a pick of 1000
    // passes the 995 of CARD, leaves 5, and lands in BMAP.
    std::uint64_t pick = r.below(total);
    for (const auto& k : kinds) {
      if (pick < k.count) {
        std::memcpy(s.type, k.type, 4);
        break;
      }
      pick -= k.count;
    }
    // Stays below 1, so the search always ends on an interval that holds it.
    const double u = double(r.below(1000000)) / 1e6;
    std::size_t i = 1;
    while (i + 1 < std::size(sizes) && u >= sizes[i].at) ++i;
    const double t = (u - sizes[i - 1].at) / (sizes[i].at - sizes[i - 1].at);
    // For u = 0.45, halfway from 256 to 480, this gives 256 * sqrt(1.875), about 351, which rounds
    // to 352 below.
    const double size = sizes[i - 1].size * std::pow(sizes[i].size / sizes[i - 1].size, t);
    s.size = std::max<std::uint32_t>(32, std::uint32_t(std::lround(size / 32)) * 32);
  }
  return shapes;
}

// Each shape needs a size of at least 12: blockof takes off that much for the header, and a size
// of 0 would never bring the loop nearer its end.
bool writeshapedstack(const std::string& path, std::uint64_t bytes, const std::vector<blockshape>& shapes,
                      std::uint32_t seed, stackfacts& facts, std::string& error) {
  facts = {};
  if (shapes.empty()) {
    error = "no block shapes to draw from";
    return false;
  }
  rng r(seed);
  std::vector<planned> plan;
  const std::uint64_t stak = 2048, tail = 32;
  std::uint64_t total = stak;
  // Stops at the first block that reaches `bytes`, so the file can be longer than asked by less
  // than that block's size.
  for (std::int32_t id = 1000; total + tail < bytes; ++id) {
    const blockshape& s = shapes[r.below(shapes.size())];
    planned p;
    std::memcpy(p.type, s.type, 4);
    p.size = s.size;
    p.id = id;
    p.seed = r.next();
    total += s.size;
    plan.push_back(std::move(p));
  }
  // The pool can be empty because no block here gets role::pool; a drawn BMAP is written as
  // filler.
  return writeplan(path, plan, {}, facts, error);
}

std::string bitmapblock(int width, int height, std::int32_t id, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, height, width};
  in.image = hcfix::structuredimage(width, height, seed);
  in.imagerect = in.card;
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::bitimage(width, height);
  // Two overlapping rectangles. For 512 by 342 the first runs from row 42 to 300 and column 64 to
  // 448, the second covers the top left 85 rows and 128 columns.
  in.maskimage.fill({height / 8, width / 8, height - height / 8, width - width / 8});
  in.maskimage.fill({0, 0, height / 4, width / 4});
  in.maskrect = in.card;
  in.opts.seed = seed;
  return hcfix::buildbmap(in);
}

std::string cardstack(int cards, std::uint32_t seed) {
  rng r(seed);
  hcfix::stackplan layout;
  const int w = layout.cardwidth, h = layout.cardheight;
  // Draws from the shared `r` when the picture is not whole, so the order of the calls decides
  // where each one lies.
  auto picture = [&](std::int32_t id, bool whole, int k) {
    hcfix::bmapinput in;
    in.id = id;
    in.card = {0, 0, h, w};
    in.image = hcfix::structuredimage(w, h, seed * 977 + std::uint32_t(id));
    if (whole) {
      in.imagerect = in.card;
    } else {
      int top = int(r.below(std::uint64_t(h / 2))), left = int(r.below(std::uint64_t(w / 2)));
      // Starts in the first half and spans a third, so it ends before the card's edge.
      in.imagerect = {top, left, top + h / 3, left + w / 3};
    }
    in.mask = k % 3 == 0 ? hcfix::maskkind::none
                         : k % 3 == 1 ? hcfix::maskkind::rectangle : hcfix::maskkind::data;
    in.maskrect = in.imagerect;
    if (in.mask == hcfix::maskkind::data) {
      in.maskimage = hcfix::bitimage(w, h);
      in.maskimage.fill(in.imagerect);
    }
    in.opts.seed = seed + std::uint32_t(id);
    return hcfix::buildbmap(in);
  };
  for (int b = 0; b < 2; ++b) {
    layout.backgrounds.push_back({2000 + b, 5000 + b});
    layout.bitmaps.push_back(picture(5000 + b, true, 0));
  }
  for (int i = 0; i < cards; ++i) {
    // Cards 3, 10, 17 and so on have no picture of their own, shown by a bitmap id of 0.
    std::int32_t bitmap = i % 7 == 3 ? 0 : 6000 + i;
    // The first half of the cards is on background 2000 and the rest on 2001: of five cards, 0 to
    // 2 and then 3 and 4.
    layout.cards.push_back({3000 + i, 2000 + (i * 2 >= cards ? 1 : 0), bitmap});
    if (bitmap != 0) layout.bitmaps.push_back(picture(bitmap, i % 5 == 0, i));
  }
  layout.cardsperpage = 16;
  for (int i = 0; i < cards; ++i) layout.fileorder.push_back(i);
  // A Fisher-Yates shuffle: each place from the last down swaps with one at or before it, so every
  // card stays in the order exactly once.
  for (int i = cards - 1; i > 0; --i) std::swap(layout.fileorder[std::size_t(i)],
                                                layout.fileorder[r.below(std::uint64_t(i) + 1)]);
  return hcfix::buildstack(layout);
}

std::string playerstack(int cards, std::uint32_t seed) {
  hcfix::contentplan plan;
  hcfix::clayer bg;
  bg.id = 2000;
  // Each button is 100 wide and 24 high, so with lefts of 20 and 140 the two stand 20 apart.
  auto button = [](int id, const char* name, int left, const char* script) {
    hcfix::cpart p;
    p.id = id;
    p.type = 1;
    p.style = 3;
    p.flags2 = 0x80;
    p.name = name;
    p.script = script;
    p.left = left;
    p.right = left + 100;
    p.top = 300;
    p.bottom = 324;
    return p;
  };
  bg.parts = {button(1, "Next", 20, "on mouseUp\r  go next\rend mouseUp"),
              button(2, "Dissolve", 140, "on mouseUp\r  visual effect dissolve\r  go next\rend mouseUp")};
  plan.backgrounds = {bg};
  for (int i = 0; i < cards; ++i) {
    hcfix::ccard c;
    c.id = 3000 + i;
    c.background = 2000;
    // Must equal the id given to bitmapblock below, which is how the card finds its picture.
    c.bitmap = 6000 + i;
    plan.pictures.push_back(bitmapblock(plan.cardwidth, plan.cardheight, c.bitmap, seed + std::uint32_t(i)));
    plan.cards.push_back(c);
  }
  return hcfix::buildcontent(plan);
}

}  // namespace benchgen
