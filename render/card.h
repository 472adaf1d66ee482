// A card's buttons and fields drawn from the stack's content, in
// HyperCard's order: the background's parts after the background picture,
// the card's after the card picture, each layer's parts in record order
// (back to front). Hidden parts are not drawn.
//
// A background field shows this card's text for it unless it is sharedText;
// fonts come from the part and the style runs of its text; a part whose font
// id is in no font table is drawn in the fallback face with a note.
#pragma once

#include <string>
#include <vector>

#include "picture/picture.h"
#include "render/fonts.h"
#include "render/parts.h"
#include "stack/stack.h"

namespace render {

// A button whose icon could not be drawn.
struct missingicon {
  int card = 0;        // card id
  bool background = false;
  int layer = 0;       // id of the card or background that holds the button
  int part = 0;        // part id
  int icon = 0;
};

// A field's text as it was drawn on a card: the renderer's own layout, its
// origin on the card and the box that clips it (inside the frame and the
// scroll bar).
struct drawnfield {
  bool background = false;
  int part = 0;  // part id
  int left = 0, top = 0;
  box clip;
  layout text;
};

// The stack's own 50% grey when its pattern palette holds one (greys of
// disabled names and scroll bar tracks), else QuickDraw's.
pattern stackgrey(const hcstack::stack& st);

// The drawing values of a part, with `text` the content it shows (nullptr:
// none).
buttonlook buttonof(const hcstack::part& p);
fieldlook fieldof(const hcstack::part& p, const hcstack::content* text);

// The text a part shows on a card: its own, or for a non-shared background
// field the card's entry for it; nullptr when there is none.
const hcstack::content* showntext(const hcstack::part& p, bool background,
                                  const hcstack::card& c);

class carddrawer {
 public:
  carddrawer(const hcstack::stack& st, fonts& f);

  // The stack's own icons for its buttons; kept by pointer (nullptr: none),
  // so they must outlive the drawing.
  void useicons(const iconset* icons) { icons_ = icons; }
  // Keeps the text of every field drawn from now on in `out` (nullptr:
  // keeps none).
  void keeptext(std::vector<drawnfield>* out) { kept_ = out; }

  // Draws the visible parts of card c's background as c shows them.
  // Icons that could not be drawn are added to `icons`.
  void backgroundparts(picture& p, const hcstack::card& c, std::vector<missingicon>& icons);
  // Draws card c's own visible parts.
  void cardparts(picture& p, const hcstack::card& c, std::vector<missingicon>& icons);

 private:
  void layerparts(picture& p, const hcstack::layer& l, bool background, const hcstack::card& c,
                  std::vector<missingicon>& icons);
  const hcstack::stack& st_;
  fonts& f_;
  pattern grey_;
  const iconset* icons_ = nullptr;
  std::vector<drawnfield>* kept_ = nullptr;
};

}  // namespace render
