// A site's card pictures (stack2html's): for each card in the stack's order
// its picture layers alone (a layer that hides its picture left out), and
// the card as it looked, parts drawn, which its page shows under the
// fields' text and the index as its thumbnail; both through composecard,
// the pixels stack2png gives the card, on several threads and written in
// the stack's order, each card handed on for its page as it is written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/icons.h"
#include "render/site.h"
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
  // Called on the calling thread for each card in the stack's order, once
  // its pictures are written (or said not to be): what its page needs. The
  // drawing is the card's alone and let go after the call.
  std::function<void(std::size_t card, const carddrawing&)> drawn;
};

struct sitepictures {
  std::vector<bool> layers, drawn;  // by card: its picturename(), drawnname() written
  std::vector<std::string> notes;   // the fonts' notes, sorted
};

// A damaged picture is told once, as a problem of its block; a file not
// written, as writefailed.
sitepictures writesitepictures(const sitepicturejob& job, picturereport& report);

}  // namespace render
