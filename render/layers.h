// A card's picture layers composed as HyperCard painted them: white, then
// each layer through its mask (where the mask is set the layer's pixel wins).
#pragma once

#include <vector>

#include "picture/picture.h"

namespace render {

// Draws `layer` (1 bit deep, 1-bit mask) onto one-bit rows `rowbytes` apart
// (1 = black) of a w x h canvas, from the top left corner, clipped to both.
void drawlayer(std::vector<unsigned char>& canvas, int w, int h, int rowbytes,
               const picture& layer);

}  // namespace render
