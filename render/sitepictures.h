// A site's card pictures (stack2html's): for each card in the stack's order
// its picture layers alone (a layer that hides its picture left out), and
// the card as it looked, parts drawn, which its page shows under the
// fields' text and the index as its thumbnail; both through composecard, the pixels stack2png gives
// the card, on several threads and written in the stack's order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/icons.h"
#include "render/stackpictures.h"
#include "stack/stack.h"

namespace render {

struct sitepicturejob {
  // The cards, their layers and parts, the bitmap blocks (the data they
  // were read from alive).
  const hcstack::stack* content = nullptr;
  const iconset* icons = nullptr;
  std::shared_ptr<const bitmapfaces> ownfonts;
  unsigned threads = 1;
  std::string folder;  // made already
};

struct sitepictures {
  std::vector<bool> layers, drawn;  // by card: its picturename(), drawnname() written
  std::vector<std::string> notes;   // the fonts' notes, sorted
  // By card: the text of each field drawn on it, where it was drawn (for
  // the page's text over the picture).
  std::vector<std::vector<drawnfield>> fields;
  std::vector<std::pair<int, int>> sizes;  // by card: the width and height it was drawn at
};

// A damaged picture is told once, as a problem of its block; a file not
// written, as writefailed.
sitepictures writesitepictures(const sitepicturejob& job, picturereport& report);

}  // namespace render
