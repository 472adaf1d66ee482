// Seeded inputs for the benchmarks: large stacks of realistic blocks, one
// full-card bitmap block, and small whole stacks of cards with pictures.
// Made on the fly by the benchmark driver and by makestack, never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace benchgen {

struct stackfacts {
  std::uint64_t bytes = 0;    // length of the stack file
  std::size_t blocks = 0;     // blocks in it
  std::size_t bitmaps = 0;    // of them BMAP blocks
  std::uint32_t largest = 0;  // size of the largest block
};

struct stackrequest {
  std::uint64_t bytes = 0;    // aimed at; met to within the last block's padding
  std::size_t blocks = 0;     // exactly this many, STAK and TAIL included (at least 3)
  std::uint32_t largest = 0;  // one filler block of this size in the middle; 0: none
  std::uint32_t seed = 1;
};

// Writes a stack of STAK, then a seeded mix of BMAP blocks (real WOBA
// streams of card-sized pictures) and blocks of the other kinds a stack
// holds, then TAIL: a whole stack, in which no program finds a problem
// (its cards listed, its backgrounds in a ring, the FTBL, STBL, LIST and
// FREE blocks its STAK names; at least 6 blocks for that). Block sizes vary around bytes / blocks. Streams to the
// file, so a 200 MB stack needs little memory. Returns false with a reason
// in `error` when the request cannot be met or the file not written.
bool writestack(const std::string& path, const stackrequest& request, stackfacts& facts,
                std::string& error);

// The kind and length of one block of a stack.
struct blockshape {
  char type[4] = {};
  std::uint32_t size = 0;
};

// Every block of the stacks (*.stak) in `dir` but their STAK and TAIL
// blocks, in file order; empty when there are none. A stack is walked only
// as far as its blocks are well formed.
std::vector<blockshape> realshapes(const std::string& dir);

// Block kinds and sizes drawn from a fixed table of what the real stacks
// hold (10th percentile 64 bytes, median 480, 90th 3.6 KB, the largest
// 183 KB; CARD and BMAP blocks the most of them), for when no real stacks
// are at hand. Seeded, `count` of them.
std::vector<blockshape> tableshapes(std::size_t count, std::uint32_t seed);

// Writes a stack of STAK, then blocks drawn at random (seeded) from
// `shapes`, each with its own id, until the stack holds at least `bytes`,
// then TAIL; made whole as writestack's (a drawn block keeps its size but
// may become another kind for that), the rest seeded filler bytes. Streams to the file. False with a
// reason in `error` when `shapes` is empty or the file cannot be written.
bool writeshapedstack(const std::string& path, std::uint64_t bytes, const std::vector<blockshape>& shapes,
                      std::uint32_t seed, stackfacts& facts, std::string& error);

// One BMAP block of a width x height card: a structured picture over the
// whole card, with mask data.
std::string bitmapblock(int width, int height, std::int32_t id, std::uint32_t seed);

// A whole stack of `cards` cards over two backgrounds, each card and each
// background with its own picture (a few cards without), its card order
// differing from the file order.
std::string cardstack(int cards, std::uint32_t seed);

// A stack to play: `cards` cards on one background, each with a picture of
// its own, and two background buttons: "Next" (go next) at 20,300-120,324
// and "Dissolve" (visual effect dissolve, go next) at 140,300-240,324.
std::string playerstack(int cards, std::uint32_t seed);

}  // namespace benchgen
