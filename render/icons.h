// Button icons from the stack's own resource fork.
//
// An ICON is 32 x 32 pixels, one bit, rows of 4 bytes, 1 black; it has no
// mask, so HyperCard painted only its black pixels over the button. The
// icon is centred across the button; down it, it is centred in what the
// name leaves when the name shows (the name then sits at the bottom).
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "render/draw.h"

namespace render {

// The type resource::buttonicons() gives.
using iconimage = std::array<std::uint8_t, 128>;
using iconset = std::map<int, iconimage>;

// The 32 x 32 square an icon takes in a button whose body is `body`, with
// `namedepth` pixels at the bottom kept for the name (0 when it does not
// show).
box iconbox(const box& body, int namedepth);

// Paints the black pixels of `icon` with its top left corner at (left, top).
void drawicon(pen& p, const iconimage& icon, int left, int top);

// The stand-in for an icon no fork holds, the same in every button style:
// the icon's 32 x 32 square as a dotted frame crossed by its dotted
// diagonals (every other pixel black), so the button keeps its look and the
// name stays where the icon would have put it.
void drawmissingicon(pen& p, int left, int top);

}  // namespace render
