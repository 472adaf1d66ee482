// HyperCard's visual effects: the frames between the old card's image and
// the new one, as `visual effect dissolve slowly to black` asks for them.
//
// An effect goes from the old image to its target: the new card (`to card`,
// the default), black, white, gray (the 50% pattern), or the new card
// inverted (`to inverse`). t runs from 0 (the old image, whole) to 1 (the
// target, whole). Every frame is a function of t alone, so a frame can be
// drawn for any moment of the page's clock; dissolve reveals the pixels in
// one fixed pseudo-random order, the same on every run.
//
// The families:
//   dissolve, checkerboard, venetian blinds: the target shows through in
//     place, pixel by pixel, square by square, band by band;
//   wipe: an edge crosses the card in the direction named, the target
//     behind it; barn door open (from the middle out) and close (from the
//     sides in); iris open / close: a circle; zoom open / close (zoom out /
//     in): a rectangle, growing from the middle or shrinking to it;
//   scroll: the target slides in over the old image; reveal: the old image
//     slides away off the target; push: the target pushes the old one out;
//   shrink to top / bottom / center: the old image squeezed to nothing over
//     the target; stretch from top / bottom / center: the target stretched
//     from nothing over the old image;
//   plain (and cut): the target at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

enum class effectkind {
  plain, dissolve, checkerboard, venetianblinds,
  wipeleft, wiperight, wipeup, wipedown,
  scrollleft, scrollright, scrollup, scrolldown,
  revealleft, revealright, revealup, revealdown,
  pushleft, pushright, pushup, pushdown,
  zoomopen, zoomclose, irisopen, irisclose, barndooropen, barndoorclose,
  shrinktotop, shrinktobottom, shrinktocenter,
  stretchfromtop, stretchfrombottom, stretchfromcenter,
};
enum class effectspeed { veryslow, slow, normal, fast, veryfast };
enum class effecttarget { card, black, white, gray, inverse };

struct effect {
  effectkind kind = effectkind::plain;
  effectspeed speed = effectspeed::normal;
  effecttarget target = effecttarget::card;
  bool operator==(const effect&) const = default;
};

// Reads an effect as the `visual` command writes it, with or without the
// leading `visual [effect]` (`visual effect iris open fast`, `dissolve
// slowly to black`, `barn door close very slowly to gray`). Words are read
// without case. False, with the reason, for words that name no effect.
bool parseeffect(std::string_view text, effect& out, std::string& why);

// The words of an effect as parseeffect reads them (`iris open very fast to
// black`; speed and target left out when normal and card).
std::string effectname(const effect& e);

// How long the effect runs, in ticks (1/60 s).
double effectticks(const effect& e);

// An image: RGBA (4 bytes a pixel) or one bit a pixel held in a byte (1
// black, 0 white), rows from the top, no padding.
struct image {
  int width = 0;
  int height = 0;
  int channels = 4;  // 4 (RGBA) or 1 (one byte a pixel, 0 or 1)
  std::vector<std::uint8_t> px;
  bool valid() const {
    return width >= 0 && height >= 0 && (channels == 4 || channels == 1) &&
           px.size() == static_cast<std::size_t>(width) * height * channels;
  }
};

// The frame at t (clamped to [0, 1]) of `e` from `from` to `to`, the new
// card (both the card's size). `out` takes their size. False, with `out`
// untouched, when the images differ in size or channels or are not valid.
bool effectframe(const effect& e, const image& from, const image& to, double t, image& out);

}  // namespace web
