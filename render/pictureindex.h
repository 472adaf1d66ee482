// The index page of a stack's pictures (stack2png's): the stack's facts, every
// card's picture in the stack's order with its notes, the bitmaps no card
// shows (backgrounds' pictures among them), and those that could not be drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/card.h"

namespace render {

// "BMAP #12", as the index names a block, and its PNG's name "BMAP #12.png".
std::string blocktitle(const char* type, std::int32_t id);
std::string blockfile(const char* type, std::int32_t id);

// What became of one card's picture: CARD #id.png.
struct indexcard {
  std::int32_t id = 0;
  std::string name;  // UTF-8; "" for none
  bool written = false;
  int width = 0;
  int height = 0;
  std::string note;  // why it is missing or incomplete
};

// What became of one bitmap block: BMAP #id.png.
struct indexbitmap {
  std::int32_t id = 0;
  bool usedbycard = false;
  std::vector<std::int32_t> backgrounds;  // BKGDs whose picture it is
  bool written = false;
  bool damaged = false;
  int width = 0;
  int height = 0;
  std::string refused;     // why nothing of it could be drawn
  std::string notwritten;  // why its PNG could not be written
};

struct indexfacts {
  std::string title;  // UTF-8
  int cardwidth = 0;  // 0, 0: the stack gives no card size
  int cardheight = 0;
  bool inlistorder = true;  // false: the cards are in the file's order
  bool partsdrawn = false;  // buttons and fields drawn over the pictures
  bool contentproblems = false;
  std::vector<std::string> fontnotes;
  std::vector<missingicon> icons;  // in any order: listed in the cards' order
};

std::string pictureindex(const indexfacts& facts, const std::vector<indexcard>& cards,
                         const std::vector<indexbitmap>& bitmaps);

}  // namespace render
