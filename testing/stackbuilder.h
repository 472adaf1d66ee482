// Builds stack files for tests: single blocks, the blocks that tie cards,
// backgrounds and bitmaps together, whole stacks, and damaged copies.
//
// Block layout (all integers big-endian):
//   0 size (whole block), 4 type (four bytes), 8 id (signed), 12 body.
// Every block this builder makes is zero-padded to a multiple of 32 bytes,
// as the blocks of real stacks are.
//
//   STAK  0x14 file size, 0x24 background count, 0x28 first background id,
//         0x2C card count, 0x30 first card id, 0x34 LIST id, 0x1B8 card
//         height (16 bits), 0x1BA card width (16 bits); 2048 bytes.
//   LIST  0x10 page count, 0x14 page block size, 0x18 card count,
//         0x1C card entry size (16 bits), 0x30 one 6-byte entry per page
//         (page id, 32 bits; cards in that page, 16 bits).
//   PAGE  0x10 LIST id, 0x18 one card entry per card, `entry size` bytes
//         each, starting with the card id (32 bits).
//   BKGD  0x10 bitmap id (0: none), 0x18 card count.
//   CARD  0x10 bitmap id (0: none), 0x20 PAGE id, 0x24 background id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hcfix {

// Which HyperCard wrote the stack. 2.x blocks have a 16-byte header (size,
// type, id, a zero word) and the offsets given below; 1.x blocks have a
// 12-byte header with no zero word, so every field after it sits 4 bytes
// earlier, and a 1.x stack has no FTBL or STBL.
enum class layout { v2, v1 };

// Where a field at `offset` of a 2.x block sits in a block of layout `l`.
constexpr std::size_t fieldat(layout l, std::size_t offset) {
  return l == layout::v1 ? offset - 4 : offset;
}

// Big-endian stores into s at `at`; s grows with zeros when too short.
void put16(std::string& s, std::size_t at, std::uint16_t value);
void put32(std::string& s, std::size_t at, std::uint32_t value);
// Big-endian reads; 0 where s is too short.
std::uint16_t get16(const std::string& s, std::size_t at);
std::uint32_t get32(const std::string& s, std::size_t at);

// A block: header, then `body` (the bytes from offset 12 on); zero-padded to a
// multiple of 32 unless pad32 is false. `type` is its first four bytes
// (shorter is padded with blanks).
std::string makeblock(const std::string& type, std::int32_t id, const std::string& body,
                      bool pad32 = true);

// Blocks that say nothing but their kind: `bodysize` seeded filler bytes
// (zero-padded to a multiple of 32 like every block).
std::string fillerblock(const std::string& type, std::int32_t id, std::size_t bodysize,
                        std::uint32_t seed = 1);

struct stakinfo {
  int cardwidth = 512;   // 0 and 0 as stacks made by old versions have them
  int cardheight = 342;
  int backgrounds = 0;
  std::int32_t firstbkgd = 0;
  int cards = 0;
  std::int32_t firstcard = 0;
  std::int32_t listid = 0;
};
// id -1 as in real stacks. In 1.x: format 8 (2.x: 10), the fields up to
// 0x34 at the same offsets as in 2.x, no card size (512x342 is implied).
std::string stakblock(const stakinfo& info, layout l = layout::v2);

struct pageentry {
  std::int32_t pageid = 0;
  int cards = 0;
};
// LIST with the given pages; `cards` is written as the total card count (give
// a wrong one to test a reader's checks).
// In 1.x the header words sit 4 bytes earlier (0x0C page count ... 0x18
// entry size, 0x1A = 1) and there is no second card count; the page table
// stays at 0x30.
std::string listblock(std::int32_t id, const std::vector<pageentry>& pages, int cards,
                      int entrysize = 8, int pagesize = 2048, layout l = layout::v2);
// PAGE holding `cardids`, one entry of `entrysize` (>= 4) bytes each.
// 1.x: the LIST id at 0x0C; the entries stay at 0x18.
std::string pageblock(std::int32_t id, std::int32_t listid,
                      const std::vector<std::int32_t>& cardids, int entrysize = 8,
                      int pagesize = 2048, layout l = layout::v2);
// 1.x: bitmap id at 0x0C, card count at 0x14.
std::string bkgdblock(std::int32_t id, std::int32_t bitmapid, int cards = 0,
                      layout l = layout::v2);
// 1.x: bitmap id at 0x0C, background id at 0x20; a 1.x card names no page.
std::string cardblock(std::int32_t id, std::int32_t bitmapid, std::int32_t bkgdid,
                      std::int32_t pageid = 0, layout l = layout::v2);
// The last block: 2.x leaves it empty here; 1.x holds the P string
// "That's all folks..." at 0x0C.
std::string tailblock(layout l = layout::v2);

// A whole stack, in the order real stacks have their blocks:
//   STAK, MAST (filler), LIST, PAGEs, then for each background its BKGD and
//   its BMAP, then the cards in `fileorder` each followed by its BMAP, the
//   other bitmaps, FTBL (id 9001), STBL (9002), FREE (fillers), TAIL.
// A 1.x plan gives blocks of that layout, no FTBL or STBL, the card size
// 512x342 left unsaid, and the STAK checksum at 0x0C (the 384 words from
// offset 0 sum to 0). Its bitmaps must be built in the same layout.
struct stackplan {
  struct background {
    std::int32_t id = 0;
    std::int32_t bitmap = 0;  // 0: no picture
  };
  struct card {
    std::int32_t id = 0;
    std::int32_t bkgd = 0;
    std::int32_t bitmap = 0;  // 0: no picture
  };
  int cardwidth = 512;
  int cardheight = 342;
  std::vector<background> backgrounds;
  std::vector<card> cards;            // in the stack's order
  std::vector<int> fileorder;         // indexes into cards; empty: stack order
  std::vector<std::string> bitmaps;   // whole BMAP blocks (buildbmap); placed
                                      // after the layer whose id they carry
  int cardsperpage = 0;               // 0: every card in one page
  int entrysize = 8;
  bool withlist = true;               // false: no LIST and no PAGE blocks
  std::int32_t listid = 100;
  std::int32_t firstpageid = 200;     // pages get firstpageid, +1, ...
  std::vector<std::string> extra;     // more blocks, placed before TAIL
  hcfix::layout layout = hcfix::layout::v2;
};
std::string buildstack(const stackplan& plan);

// Blocks of a stack as laid out in the file.
struct blockplace {
  std::size_t offset = 0;
  std::uint32_t size = 0;  // the size field as stored
  std::string type;        // four bytes
  std::int32_t id = 0;
};
// Walks the stack by its size fields, stopping at the first block that is
// not well formed (size below 12 or past the end).
std::vector<blockplace> blocksof(const std::string& stack);
// Offset of the first block of that type and id; std::string::npos if none.
std::size_t findblock(const std::string& stack, const std::string& type, std::int32_t id);
// The block itself (a copy); empty if none.
std::string getblock(const std::string& stack, const std::string& type, std::int32_t id);

// Damage, for tests of readers.
// The first `length` bytes (all of it when longer).
std::string cutshort(const std::string& stack, std::size_t length);
// The stack with the size field of the block at `offset` replaced.
std::string withblocksize(const std::string& stack, std::size_t offset, std::uint32_t size);
// The stack with `count` bytes at `at` replaced by `value` (clipped to the end).
std::string overwrite(const std::string& stack, std::size_t at, std::size_t count,
                      unsigned char value);
// The stack without the first block of that type and id.
std::string withoutblock(const std::string& stack, const std::string& type, std::int32_t id);

}  // namespace hcfix
