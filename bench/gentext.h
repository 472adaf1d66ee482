// A text-heavy stack for the content benchmarks: cards whose fields hold
// long seeded texts (MacRoman, CR line ends, a few styled entries), so that
// nearly all of the file is text to convert.
#pragma once

#include <cstdint>
#include <string>

namespace benchgen {

// About `bytes` bytes (at least one card's worth), the same for the same seed.
std::string textstack(std::uint64_t bytes, std::uint32_t seed);

// One card whose script is about `bytes` bytes of text: the whole stack is
// one script to convert and write.
std::string scriptstack(std::uint64_t bytes, std::uint32_t seed);

}  // namespace benchgen
