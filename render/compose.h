// A card composed as HyperCard drew it, the one way every program draws one:
// white, the background's picture, the background's buttons and fields, the
// card's picture, the card's buttons and fields. A layer that hides its
// picture is drawn without it; without a drawer the pictures alone are
// drawn (the same rule for what is hidden).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/fonts.h"
#include "render/icons.h"
#include "stack/stack.h"
#include "woba/woba.h"

namespace render {

// A bitmap block's picture, decoded once in the stack's own layout.
struct decoded {
  picture pict;
  bool damaged = false;  // drawn as far as it could be read
  bool usable = false;   // it has pixels to draw
  std::string why;       // what was wrong ("" when nothing), for a diagnostic
};
// Decodes `length` bytes of a BMAP block; never reads past them.
void decodebitmap(decoded& out, const char* block, std::size_t length, wobalayout layout);

// The layout of a stack's bitmap blocks: its format decides, not the sizes a
// block declares.
wobalayout stacklayout(const hcstack::header& head);

// One bit per pixel, 1 for black, rows `rowbytes` apart.
struct canvas {
  int width = 0;
  int height = 0;
  int rowbytes = 0;
  std::vector<unsigned char> bits;
};

// The size a card is drawn at: the stack's card size when it records one that
// can be drawn, else the card picture's, else the background picture's, else
// 512 x 342. bg and cp may be nullptr.
void cardsize(const hcstack::header& head, const picture* bg, const picture* cp, int& width,
              int& height);

// Composes card `c` of `st` on `out` at its size (cardsize). bg and cp are the
// decoded pictures of its background and of the card (nullptr: none to
// draw); `drawer` nullptr draws the pictures alone. `c` nullptr (a card the
// stack's content does not hold): its pictures, nothing hidden, no parts.
// Icons that could not be drawn are added to `icons`.
void composecard(canvas& out, const hcstack::stack& st, const hcstack::card* c,
                 const picture* bg, const picture* cp, carddrawer* drawer,
                 std::vector<missingicon>& icons);

}  // namespace render

namespace render {

// What one thread draws cards with: fonts of its own (so its glyph cache is
// never shared; `setup` the font set-up shared by the run's threads) over
// the stack's own bitmap faces, and a drawer over the stack's content and
// icons, which must outlive it.
class painter {
 public:
  painter(const hcstack::stack& st, std::shared_ptr<const bitmapfaces> own, const iconset* icons,
          std::shared_ptr<fontsetup> setup = nullptr);
  carddrawer& drawer() { return drawer_; }
  // The fonts it draws text with (to give them recorded strikes).
  fonts& textfonts() { return fonts_; }
  // What could not be drawn as asked (fonts::notes).
  std::vector<std::string> notes() const { return fonts_.notes(); }

 private:
  fonts fonts_;
  carddrawer drawer_;
};

}  // namespace render
