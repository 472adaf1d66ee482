// What a stack says about its cards: their size, their order, and which
// bitmap blocks make up each card's picture.
//
// Layouts read here (offsets from the block's first byte, big-endian):
//
//   STAK  0x10 format (32 bits): 1 to 8 HyperCard 1.x, else 2.x;
//         0x1B8 card height (16 bits), 0x1BA card width (16 bits); both 0 in
//         stacks first made by old versions
//   CARD  0x10 bitmap id (32 bits, 0: no picture), 0x24 background id
//         the card's name follows its part records and content entries,
//         whose byte counts are at 0x2C and 0x32 (0x28 and 0x2E in 1.x),
//         from 0x36 (0x32 in 1.x)
//   BKGD  0x10 bitmap id (32 bits, 0: no picture)
//   LIST  0x10 page count (32 bits), 0x18 card count (32 bits), 0x1C size of
//         one card entry (16 bits), 0x30 one 6-byte entry per page: PAGE id
//         (32 bits), cards in that page (16 bits)
//   PAGE  0x18 the card entries, `entry size` bytes each, each beginning with
//         the card's id (32 bits)
//
// A 1.x stack's blocks have a 12-byte header where 2.x has 16, so their
// fields sit 4 bytes earlier: CARD 0x0C bitmap, 0x20 background; BKGD 0x0C
// bitmap; LIST 0x0C page count, 0x14 card count, 0x18 entry size. The LIST
// page table (0x30), the PAGE entries (0x18) and the STAK format stay put.
// A 1.x STAK holds no card size: its cards are 512x342.
//
// The STAK comes first in a stack, so its format is known before the other
// blocks arrive; blocks before any STAK are read as 2.x.
//
// Every offset is checked against the block's real length and every id
// against the blocks present; a block that fails is set aside with a
// problem that says why, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "blocksplit/stackblocks.h"

namespace stackcards {

// Card size used when neither the stack nor a card's layers give one: the
// screen of the first Macintosh.
constexpr int defaultwidth = 512;
constexpr int defaultheight = 342;

// One problem met in the stack: which block (e.g. "CARD #3000 at 40960"; ""
// for the stack as a whole) and what is wrong.
struct problem {
  std::string what;
  std::string reason;
};

// A bitmap block kept whole for decoding later.
struct bitmapblock {
  std::int32_t id = 0;
  std::uint64_t offset = 0;
  std::size_t length = 0;
  std::unique_ptr<char[]> bytes;
};

struct card {
  std::int32_t id = 0;
  std::uint64_t offset = 0;
  bool readable = false;       // whole and long enough for its fields
  std::int32_t bitmap = 0;     // 0: no picture
  std::int32_t background = 0;
  std::int32_t missingbitmap = 0;      // a picture it names that is not in the stack
  std::int32_t missingbackground = 0;  // a background it names that is not there
  std::string name;  // as the stack holds it (Mac OS Roman); "" for none
};

struct background {
  std::int32_t id = 0;
  std::uint64_t offset = 0;
  bool readable = false;
  std::int32_t bitmap = 0;
  std::int32_t missingbitmap = 0;  // a picture it names that is not in the stack
};

// The card-related blocks of one stack, gathered block by block as a
// stackreader hands them over, then tied together by finish().
class stack {
 public:
  // maxside: the largest card width or height the caller can draw; a STAK
  // card size beyond it is set aside as a problem.
  explicit stack(int maxside) : maxside_(maxside) {}

  // Takes a block (its bytes are moved out for the types kept). Blocks of
  // other types are not kept.
  void add(stackblock& block);
  // Resolves the card order and checks every reference; call once, after the
  // last block.
  void finish();

  // Card size from STAK: both 0 when the stack gives none (or is damaged).
  int cardwidth() const { return cardwidth_; }
  int cardheight() const { return cardheight_; }
  bool havestak() const { return havestak_; }
  bool havecardsize() const { return cardwidth_ > 0 && cardheight_ > 0; }
  // The STAK format (0 without a STAK that holds one), and whether the stack
  // is in the 1.x layout: its bitmap blocks are to be decoded as 1.x too.
  std::uint32_t format() const { return format_; }
  bool v1layout() const { return v1_; }

  // Cards in the stack's order (the LIST/PAGE order, or file order when that
  // cannot be trusted), and whether the LIST/PAGE order was used.
  const std::vector<card>& cards() const { return cards_; }
  bool inlistorder() const { return listorder_; }
  const std::vector<background>& backgrounds() const { return backgrounds_; }
  // Bitmap blocks in file order.
  std::vector<bitmapblock>& bitmaps() { return bitmaps_; }
  const std::vector<bitmapblock>& bitmaps() const { return bitmaps_; }

  // Index into bitmaps() / backgrounds() for an id, or -1 when absent.
  long findbitmap(std::int32_t id) const;
  long findbackground(std::int32_t id) const;

  const std::vector<problem>& problems() const { return problems_; }

 private:
  struct rawblock {
    std::int32_t id = 0;
    std::uint64_t offset = 0;
    std::size_t length = 0;
    bool whole = false;
    std::unique_ptr<char[]> bytes;
  };

  void addproblem(std::string what, std::string reason);
  void readstak(const rawblock& b);
  bool cardorder(std::vector<std::size_t>& order);

  int maxside_;
  int cardwidth_ = 0;
  int cardheight_ = 0;
  bool havestak_ = false;
  std::uint32_t format_ = 0;
  bool v1_ = false;
  bool listorder_ = false;
  std::vector<card> cards_;  // file order until finish()
  std::vector<background> backgrounds_;
  std::vector<bitmapblock> bitmaps_;
  std::vector<rawblock> lists_;
  std::vector<rawblock> pages_;
  std::unordered_map<std::int32_t, std::size_t> bitmapindex_;
  std::unordered_map<std::int32_t, std::size_t> backgroundindex_;
  std::unordered_map<std::int32_t, std::size_t> pageindex_;
  std::unordered_set<std::int32_t> cardids_;
  std::vector<problem> problems_;
};

// "TYPE #id at OFFSET", the way problems name a block.
std::string blocklabel(const char* type, std::int32_t id, std::uint64_t offset);

}  // namespace stackcards
