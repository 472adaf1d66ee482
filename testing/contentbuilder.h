// Builds whole stacks with content, in either layout, for tests of the
// content reader: STAK (checksum right), MAST, LIST and PAGEs (checksums
// right), FTBL and STBL (2.x), the backgrounds in a ring, the cards, their
// part records and text entries (plain or styled), BMAP fillers for the
// pictures they name, PRNT, FREE and TAIL.
//
// The 2.x layout has 16-byte block headers (size, type, id, a zero word);
// the 1.x layout (format 8 and below) 12-byte ones, so the fields of CARD,
// BKGD, LIST and PAGE sit 4 bytes earlier, 1.x text entries are a part id
// and a C string, and there is no FTBL or STBL. Every block is zero-padded
// to a multiple of 32 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hcfix {

struct cpart {
  int id = 1;
  int type = 2;                  // 1 button, 2 field
  std::string name, script;      // raw bytes
  int top = 10, left = 20, bottom = 40, right = 200;
  std::uint8_t flags1 = 0;       // 0x05: bit 7 hidden, 5 dontWrap, 4 dontSearch, 3 sharedText,
                                 // 2 not fixedLineHeight, 1 autoTab, 0 disabled / lockText
  std::uint8_t flags2 = 0;       // 0x0E: 7 showName / autoSelect, 6 hilite / showLines,
                                 // 5 autoHilite / wideMargins, 4 not sharedHilite /
                                 // multipleLines, 0-3 family
  std::uint8_t style = 0;
  std::uint16_t titlewidth = 0;
  std::int16_t icon = 0;
  std::int16_t align = 0;
  std::int16_t font = 3;
  std::uint16_t size = 12;
  std::uint8_t textstyle = 0;
  std::uint16_t lineheight = 16;
};

struct ctext {
  std::int16_t part = 1;         // > 0 background part, < 0 card part -id
  std::string text;              // raw bytes
  bool styled = false;           // 2.x only
  std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;  // (offset, STBL id)
};

struct clayer {
  int id = 0;
  int bitmap = 0;                // a BMAP filler is added for it
  std::uint16_t flags = 0;
  std::vector<cpart> parts;
  std::vector<ctext> texts;
  std::string name, script;
  std::string slack;             // stale bytes after the script
};

struct ccard : clayer {
  int background = 0;
  bool marked = false;
};

struct cstyle {
  int id = 1;
  std::int16_t font = -1, style = -1, size = -1;  // style: bits in the high byte
};

struct contentplan {
  int format = 10;               // 8 and below: the 1.x layout
  int cardwidth = 512, cardheight = 342;
  std::uint16_t flags = 0x1000;
  std::uint16_t userlevel = 5;
  std::uint32_t versions[4] = {0x02418000, 0x02418000, 0x02418000, 0x02418000};
  std::string script;
  std::vector<clayer> backgrounds;  // ring order
  std::vector<ccard> cards;         // stack order
  std::vector<std::pair<int, std::string>> fonts;  // FTBL
  std::vector<cstyle> styles;                      // STBL
  int cardsperpage = 0;          // 0: all in one page
  int entrysize = 8;
  int printid = 0;               // a PRNT block with this id (0: none)
  int prst = 0;
  std::vector<std::pair<int, std::string>> reports;  // PRNT report templates
  int freeblocks = 0;            // FREE blocks before the TAIL
  std::vector<std::string> pictures;  // whole BMAP blocks, each used in place of
                                      // the filler for the id it carries
};

std::string buildcontent(const contentplan& plan);

// The same stack-order value a reader must find for a 2.x LIST or PAGE.
std::uint32_t listchecksum(const std::vector<std::pair<int, int>>& pages);
std::uint32_t pagechecksum(const std::vector<int>& cardids);

// Sets the STAK checksum word (0x70, or 0x0C in 1.x) so that the header's
// 384 words sum to 0 again after a change.
void fixstakchecksum(std::string& stack);

}  // namespace hcfix
