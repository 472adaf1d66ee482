/*
 * Collects what is needed to draw the cards of a HyperCard stack from its blocks, handed over one
 * at a time. add() sorts a block by its type: bitmaps, cards and backgrounds go into vectors in
 * file order, while LIST and PAGE blocks are held back. The STAK block sets the layout that the
 * offsets in later blocks depend on, so it has to be added before the cards. finish() comes last:
 * it checks the ids that cards and backgrounds refer to, then puts the cards in the order
 * cardorder() works out from the LIST and its pages. Damage is recorded as a problem and leads to
 * a skipped block, a missing picture or file order.
 */
#include "stack/stackcards.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/bytes.h"
#include "base/diag.h"

namespace stackcards {

namespace {

// Card and background fields are read through base::bytes: every read
// checks the block's length first.
using view = base::bytes;

// Where a card's name begins: after its part records and content entries,
// whose byte counts the card gives (2.x layout: counts at 0x2C and 0x32, data
// from 0x36; 1.x: 0x28 and 0x2E, from 0x32). The name runs to its NUL.
std::string cardname(const view& v, bool oldlayout) {
  const std::size_t parts = oldlayout ? 0x28 : 0x2C;
  const std::size_t contents = oldlayout ? 0x2E : 0x32;
  const std::size_t data = oldlayout ? 0x32 : 0x36;
  std::uint32_t partbytes = 0;
  std::uint32_t contentbytes = 0;
  // An empty name is returned alike for counts that can't be read, a start past the end and a
  // string that cstring refuses; no problem is recorded for it.
  if (!v.u32(parts, partbytes) || !v.u32(contents, contentbytes)) return "";
  // Summed in 64 bits, because two 32-bit counts from the file could wrap and land inside the
  // block again. In the 2.x layout, 0x40 bytes of parts and 0x10 of contents put the name at 0x36
  // + 0x40 + 0x10 = 0x86.
  const std::uint64_t at = std::uint64_t(data) + partbytes + contentbytes;
  if (at > v.size()) return "";
  std::string_view name;
  if (!v.cstring(static_cast<std::size_t>(at), name)) return "";
  return std::string(name);
}

// The type is the four bytes after the 4-byte size. `type` must have at least four characters, as
// memcmp looks at exactly that many.
bool istype(const stackblock& b, const char* type) { return std::memcmp(b.header + 4, type, 4) == 0; }

}  // namespace

// Gives labels such as "CARD #3004 at 8192". add() builds the same form from the raw type bytes,
// so problems found early and late name a block alike.
std::string blocklabel(const char* type, std::int32_t id, std::uint64_t offset) {
  return base::showbytes(std::string_view(type, std::strlen(type))) + " #" + std::to_string(id) +
         " at " + std::to_string(offset);
}

void stack::addproblem(std::string what, std::string reason) {
  problems_.push_back({std::move(what), std::move(reason)});
}

// Takes over the bytes of BMAP, STAK, LIST and PAGE blocks by moving them out of `b`; CARD and
// BKGD blocks are only looked at, and their fields copied. Where an id occurs twice within a type,
// the first block wins, even if it is damaged.
void stack::add(stackblock& b) {
  switch (b.status) {
    case blockstatus::end:
      return;
    case blockstatus::badsize:
      addproblem("block at " + std::to_string(b.offset),
                 "block size " + std::to_string(b.declared) +
                     " is below 12; the rest of the file cannot be read");
      return;
    case blockstatus::readerror:
      addproblem("block at " + std::to_string(b.offset),
                 std::string("read failed: ") + std::strerror(b.error));
      // Type and id lie in the 12 header bytes, so with fewer there is nothing to label or sort.
      // With 12 or more the block goes on as one that is not whole.
      if (b.present < 12) return;
      break;
    case blockstatus::cutshort:
      break;
    case blockstatus::whole:
      break;
  }
  const bool whole = b.status == blockstatus::whole;
  // The type bytes as they are, shown escaped: a NUL or control byte among
  // them still gives a name a reader can see.
  const std::string label = base::showbytes(std::string_view(b.header + 4, 4)) + " #" +
                            std::to_string(b.id()) + " at " + std::to_string(b.offset);
  // A read error also makes `whole` false but was reported above, so only the cut is reported
  // here.
  if (b.status == blockstatus::cutshort) {
    addproblem(label, "cut short: the file ends after " + std::to_string(b.present) + " of its " +
                          std::to_string(b.declared) + " bytes");
  }
  const std::int32_t id = b.id();

  if (istype(b, "BMAP")) {
    if (bitmapindex_.count(id) != 0) {
      addproblem(label, "a second bitmap block with this id; skipped");
      return;
    }
    // The index holds the position the bitmap is about to get, so it must be set before the
    // push_back.
    bitmapindex_[id] = bitmaps_.size();
    // A bitmap cut short still holds the rows before the cut: keep it, the
    // decoder reports where it ends.
    bitmaps_.push_back({id, b.offset, b.present, std::move(b.bytes)});
    return;
  }
  if (istype(b, "CARD")) {
    if (!cardids_.insert(id).second) {
      addproblem(label, "a second card with this id; skipped");
      return;
    }
    card c;
    c.id = id;
    c.offset = b.offset;
    view v(b.bytes.get(), b.present);
    const std::size_t bitmapat = v1_ ? 0x0C : 0x10;
    const std::size_t backgroundat = v1_ ? 0x20 : 0x24;
    // The background id is the later of the two fields, so this one check covers the bitmap id as
    // well.
    if (whole && v.has(backgroundat, 4)) {
      c.readable = true;
      c.bitmap = v.s32(bitmapat);
      c.background = v.s32(backgroundat);
      // With no format number read, the layout is unknown, and the counts might be taken from the
      // wrong offsets.
      if (format_ != 0) c.name = cardname(v, v1_);
    } else if (whole) {
      addproblem(label, "too short for a card (" + std::to_string(b.present) +
                            " bytes); not drawn");
    }
    // An unreadable card is kept too: a PAGE may list its id, and cardorder() gives up on the
    // whole order when a listed card is absent.
    cards_.push_back(c);
    return;
  }
  if (istype(b, "BKGD")) {
    if (backgroundindex_.count(id) != 0) {
      addproblem(label, "a second background with this id; skipped");
      return;
    }
    background g;
    g.id = id;
    g.offset = b.offset;
    view v(b.bytes.get(), b.present);
    const std::size_t bitmapat = v1_ ? 0x0C : 0x10;
    if (whole && v.has(bitmapat, 4)) {
      g.readable = true;
      g.bitmap = v.s32(bitmapat);
    } else if (whole) {
      addproblem(label, "too short for a background (" + std::to_string(b.present) +
                            " bytes); its picture is not drawn");
    }
    // Indexed even when unreadable, so that cards on it are not reported as having no background.
    backgroundindex_[id] = backgrounds_.size();
    backgrounds_.push_back(g);
    return;
  }
  const bool isstak = istype(b, "STAK");
  const bool islist = istype(b, "LIST");
  const bool ispage = istype(b, "PAGE");
  // Blocks of other types are passed over, and their bytes stay with the caller.
  if (!isstak && !islist && !ispage) return;
  rawblock r;
  r.id = id;
  r.offset = b.offset;
  r.length = b.present;
  r.whole = whole;
  r.bytes = std::move(b.bytes);
  if (isstak) {
    if (havestak_) {
      addproblem(label, "a second STAK block; ignored");
      return;
    }
    havestak_ = true;
    readstak(r);
  } else if (islist) {
    // All LIST blocks are kept, whatever their ids; cardorder() uses the first and reports the
    // others.
    lists_.push_back(std::move(r));
  } else {
    if (pageindex_.count(id) != 0) {
      addproblem(label, "a second page with this id; skipped");
      return;
    }
    pageindex_[id] = pages_.size();
    pages_.push_back(std::move(r));
  }
}

void stack::readstak(const rawblock& b) {
  const std::string label = blocklabel("STAK", b.id, b.offset);
  view v(b.bytes.get(), b.length);
  // The format word sits at 0x10 in both layouts. A STAK cut short still
  // says which layout the blocks after it have, when it got that far.
  if (v.has(0x10, 4)) {
    // Read as unsigned, so a negative word becomes a large number and counts as 2.x, as does 0.
    format_ = static_cast<std::uint32_t>(v.s32(0x10));
    v1_ = format_ >= 1 && format_ <= 8;
  }
  if (v1_) {
    // No card size is recorded: every 1.x card is the first Macintosh's screen.
    if (defaultwidth <= maxside_ && defaultheight <= maxside_) {
      cardwidth_ = defaultwidth;
      cardheight_ = defaultheight;
    }
    return;
  }
  // The four bytes at 0x1B8 are the height and then the width. A STAK that is not whole is left
  // without a further problem, since add() has already reported it.
  if (!b.whole || !v.has(0x1B8, 4)) {
    if (b.whole) {
      addproblem(label, "too short to hold the card size (" + std::to_string(b.length) +
                            " bytes); each card takes its pictures' size");
    }
    return;
  }
  const int height = static_cast<int>(v.u16(0x1B8));
  const int width = static_cast<int>(v.u16(0x1BA));
  // Exactly one side being 0 is refused, such as 512x0. 0x0 passes this test and the next and is
  // stored as it stands.
  if ((width == 0) != (height == 0)) {
    addproblem(label, "card size " + std::to_string(width) + "x" + std::to_string(height) +
                          " cannot be drawn; each card takes its pictures' size");
    return;
  }
  // 16-bit values can exceed what the caller can draw.
  if (width > maxside_ || height > maxside_) {
    addproblem(label, "card size " + std::to_string(width) + "x" + std::to_string(height) +
                          " is larger than " + std::to_string(maxside_) + "x" +
                          std::to_string(maxside_) + "; each card takes its pictures' size");
    return;
  }
  cardwidth_ = width;
  cardheight_ = height;
}

// Returns a position in bitmaps_, or -1 for an unknown id.
long stack::findbitmap(std::int32_t id) const {
  auto it = bitmapindex_.find(id);
  return it == bitmapindex_.end() ? -1 : static_cast<long>(it->second);
}

long stack::findbackground(std::int32_t id) const {
  auto it = backgroundindex_.find(id);
  return it == backgroundindex_.end() ? -1 : static_cast<long>(it->second);
}

// To be called once, after the last add(). References can be checked only now, since a card may
// come before its bitmap or background in the file. The page and list blocks are dropped at the
// end, so a second call would report a missing LIST.
void stack::finish() {
  if (!havestak_) {
    addproblem("", "no STAK block; each card takes its pictures' size");
  }
  for (card& c : cards_) {
    if (!c.readable) continue;
    const std::string label = blocklabel("CARD", c.id, c.offset);
    // 0 means no picture and is not looked up. A missing id moves to missingbitmap and bitmap
    // becomes 0, so a nonzero bitmap in a readable card can be found after this.
    if (c.bitmap != 0 && findbitmap(c.bitmap) < 0) {
      addproblem(label, "its picture BMAP #" + std::to_string(c.bitmap) +
                            " is not in the stack; drawn without it");
      c.missingbitmap = c.bitmap;
      c.bitmap = 0;
    }
    long g = findbackground(c.background);
    // Unlike the bitmap, a background id of 0 gets no exemption: it is looked up and reported like
    // any other.
    if (g < 0) {
      addproblem(label, "its background BKGD #" + std::to_string(c.background) +
                            " is not in the stack; drawn without it");
      c.missingbackground = c.background;
      c.background = 0;
    }
  }
  for (background& g : backgrounds_) {
    if (g.readable && g.bitmap != 0 && findbitmap(g.bitmap) < 0) {
      addproblem(blocklabel("BKGD", g.id, g.offset),
                 "its picture BMAP #" + std::to_string(g.bitmap) + " is not in the stack");
      g.missingbitmap = g.bitmap;
      g.bitmap = 0;
    }
  }
  std::vector<std::size_t> order;
  // On false, `order` may be half filled; it is then ignored and cards_ stays in file order.
  if (cardorder(order)) {
    std::vector<card> sorted;
    sorted.reserve(cards_.size());
    for (std::size_t i : order) sorted.push_back(cards_[i]);
    // Only the cards move. The bitmap and background indexes hold positions in other vectors and
    // stay right.
    cards_ = std::move(sorted);
    listorder_ = true;
  }
  // The order is known now; the list and page blocks are not needed.
  lists_.clear();
  pages_.clear();
  pageindex_.clear();
}

// The LIST/PAGE order as indexes into cards_ (file order), or false after
// adding the problem that makes it untrustworthy.
bool stack::cardorder(std::vector<std::size_t>& order) {
  // Ends each problem that makes this function return false, to say what happens to the cards.
  const char* fallback = "; cards are in file order";
  if (lists_.empty()) {
    if (!cards_.empty()) addproblem("", std::string("no LIST block") + fallback);
    return false;
  }
  // The first LIST counts even if it is damaged and a later one is whole.
  const rawblock& list = lists_.front();
  const std::string label = blocklabel("LIST", list.id, list.offset);
  for (std::size_t i = 1; i < lists_.size(); ++i) {
    addproblem(blocklabel("LIST", lists_[i].id, lists_[i].offset),
               "a second LIST block; ignored");
  }
  if (!list.whole) {
    addproblem(label, std::string("damaged") + fallback);
    return false;
  }
  view v(list.bytes.get(), list.length);
  if (!v.has(0, 0x30)) {
    addproblem(label, "too short for its header (" + std::to_string(list.length) + " bytes)" +
                          fallback);
    return false;
  }
  // The 1.x header fields lie 4 bytes earlier, so the page count is at 0x0C instead of 0x10. The
  // page table starts at 0x30 in both layouts.
  const std::size_t shift = v1_ ? 4 : 0;
  const std::int32_t pages = v.s32(0x10 - shift);
  const std::int32_t total = v.s32(0x18 - shift);
  const unsigned entrysize = v.u16(0x1C - shift);
  // The product is formed in 64 bits and compared first, so that it cannot
  // wrap where size_t is 32 bits wide.
  if (pages < 0 || 6 * static_cast<std::uint64_t>(pages) > v.size() ||
      !v.has(0x30, 6 * static_cast<std::size_t>(pages))) {
    addproblem(label, "a table of " + std::to_string(pages) + " pages does not fit in its " +
                          std::to_string(list.length) + " bytes" + fallback);
    return false;
  }
  // An entry begins with the 4-byte card id. A smaller size would make neighbouring ids overlap,
  // and 0 would read the same id over and over.
  if (entrysize < 4) {
    addproblem(label, "card entry size " + std::to_string(entrysize) + " is below 4" + fallback);
    return false;
  }
  std::unordered_map<std::int32_t, std::size_t> cardat;
  for (std::size_t i = 0; i < cards_.size(); ++i) cardat[cards_[i].id] = i;
  std::unordered_set<std::int32_t> seen;
  order.clear();
  for (std::int32_t p = 0; p < pages; ++p) {
    // A table entry is 6 bytes, a 4-byte page id and a 2-byte card count; the third one (p = 2) is
    // at 0x30 + 12 = 0x3C.
    const std::size_t at = 0x30 + 6 * static_cast<std::size_t>(p);
    const std::int32_t pageid = v.s32(at);
    const unsigned count = v.u16(at + 4);
    auto found = pageindex_.find(pageid);
    if (found == pageindex_.end()) {
      addproblem(label, "its PAGE #" + std::to_string(pageid) + " is not in the stack" + fallback);
      return false;
    }
    const rawblock* page = &pages_[found->second];
    const std::string pagelabel = blocklabel("PAGE", page->id, page->offset);
    if (!page->whole) {
      addproblem(pagelabel, std::string("damaged") + fallback);
      return false;
    }
    view pv(page->bytes.get(), page->length);
    // Checked once for the whole page, so the reads in the loop below stay inside it. Ten entries
    // of 8 bytes need 80 bytes from 0x18 on.
    if (!pv.has(0x18, static_cast<std::uint64_t>(count) * entrysize)) {
      addproblem(pagelabel, std::to_string(count) + " card entries of " +
                                std::to_string(entrysize) + " bytes do not fit in its " +
                                std::to_string(page->length) + " bytes" + fallback);
      return false;
    }
    for (unsigned e = 0; e < count; ++e) {
      // Only the id is used; the rest of the entry is stepped over. With 8-byte entries, e = 2
      // reads at 0x18 + 16 = 0x28.
      const std::int32_t cardid = pv.s32(0x18 + static_cast<std::size_t>(e) * entrysize);
      auto it = cardat.find(cardid);
      if (it == cardat.end()) {
        addproblem(pagelabel, "it lists card #" + std::to_string(cardid) +
                                  ", which is not in the stack" + fallback);
        return false;
      }
      // A repeated id would put one card into the sorted vector twice. This also catches a LIST
      // that names the same non-empty page twice.
      if (!seen.insert(cardid).second) {
        addproblem(pagelabel, "card #" + std::to_string(cardid) + " is listed twice" + fallback);
        return false;
      }
      order.push_back(it->second);
    }
  }
  // Compared before the unlisted cards are appended, as the LIST's total is held against the page
  // entries alone.
  if (total < 0 || static_cast<std::size_t>(total) != order.size()) {
    addproblem(label, "it counts " + std::to_string(total) + " cards but its pages hold " +
                          std::to_string(order.size()) + fallback);
    return false;
  }
  // Cards that no page lists still get their pictures, after the others.
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // Unlisted cards keep their file order among themselves. With them, `order` holds each index
    // of cards_ exactly once, so finish() loses no card when it sorts.
    if (seen.count(cards_[i].id) == 0) {
      addproblem(blocklabel("CARD", cards_[i].id, cards_[i].offset),
                 "no PAGE lists this card; it is placed after the listed cards");
      order.push_back(i);
    }
  }
  return true;
}

}  // namespace stackcards
