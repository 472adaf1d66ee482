// Stacks for the size-series benchmarks: the same shape at 1,000, 10,000 and
// 100,000 cards (or resources), for the cases whose work per card must not
// grow with the count.
#pragma once

#include <cstdint>
#include <string>

namespace benchgen {

// `kind`:
//   backgrounds  every card on a background of its own, each with a picture
//   links        cards named "Card N", each with a button that goes to the next by name
//   lookups      styled field texts whose runs name one of thousands of STBL styles
//                and FTBL fonts, buttons with one of thousands of icons (in `fork`)
//   resources    one card, and a fork of `count` ICON resources all with the same id
// `fork` gets the resource fork to read beside it ("" for none). Empty for
// an unknown kind.
std::string seriesstack(const std::string& kind, int count, std::uint32_t seed, std::string& fork);

}  // namespace benchgen
