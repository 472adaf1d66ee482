// makestack: seeded inputs for benchmarks and trials, written on demand.
//   makestack stack OUT BYTES BLOCKS [LARGEST [SEED]]  a stack of about BYTES
//       bytes (suffix k or M) in exactly BLOCKS blocks; LARGEST: one block of
//       that size among them
//   makestack shaped OUT BYTES [SEED [STACKS]]        a stack of at least BYTES
//       bytes of blocks shaped like those of the real stacks in the folder
//       STACKS (kind and size drawn from theirs), or, without it, like a
//       fixed table of them
//   makestack bitmap OUT WIDTH HEIGHT [SEED]           one BMAP block file
//   makestack cards OUT CARDS [SEED]                   a stack of cards with pictures
//   makestack text OUT BYTES [SEED]                    a text-heavy stack of about BYTES
//   makestack script OUT BYTES [SEED]                  one card with a script of BYTES
//   makestack series OUT KIND COUNT [SEED]             a size-series stack (bench/genseries.h),
//       its resource fork, if it has one, in OUT.rsrc
//   makestack player OUT CARDS [SEED]                  a stack to play: pictures, a Next
//       button and a Dissolve button (benchgen::playerstack)
// Prints what it wrote on one line.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/genseries.h"
#include "bench/genstack.h"
#include "bench/gentext.h"

namespace {

int usage() {
  std::fputs(
      "Usage: makestack stack OUT BYTES BLOCKS [LARGEST [SEED]]\n"
      "       makestack shaped OUT BYTES [SEED [STACKS]]\n"
      "       makestack bitmap OUT WIDTH HEIGHT [SEED]\n"
      "       makestack cards OUT CARDS [SEED]\n"
      "       makestack text OUT BYTES [SEED]\n"
      "       makestack script OUT BYTES [SEED]\n"
      "       makestack series OUT KIND COUNT [SEED]\n"
      "       makestack player OUT CARDS [SEED]\n",
      stderr);
  return 2;
}

// A count with an optional k (1024) or M (1048576) suffix; false when it is
// not one or exceeds `most`.
bool count(const char* arg, std::uint64_t most, std::uint64_t& value) {
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(arg, &end, 10);
  if (errno != 0 || end == arg || *arg == '-') return false;
  std::uint64_t scale = 1;
  if (*end == 'k') scale = 1024, ++end;
  else if (*end == 'M') scale = 1024 * 1024, ++end;
  if (*end != '\0' || v > most / scale) return false;
  value = v * scale;
  return true;
}

bool writeall(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

int fail(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "makestack: %s: %s\n", what.c_str(), reason.c_str());
  return 1;
}

int ioerror(const std::string& out) { return fail(out, std::strerror(errno != 0 ? errno : EIO)); }

// One maker per kind, given the whole command line (its operands from
// argv[3], their count already checked); usage() when they do not read.

int makeblocks(int argc, char** argv) {
  const std::string out = argv[2];
  benchgen::stackrequest req;
  std::uint64_t blocks = 0, largest = 0, seed = 1;
  if (!count(argv[3], std::uint64_t(1) << 40, req.bytes) ||
      !count(argv[4], 100000000, blocks) ||
      (argc >= 6 && !count(argv[5], 0x7FFFFFE0u, largest)) ||
      (argc >= 7 && !count(argv[6], UINT32_MAX, seed)))
    return usage();
  req.blocks = std::size_t(blocks);
  req.largest = std::uint32_t(largest);
  req.seed = std::uint32_t(seed);
  benchgen::stackfacts facts;
  std::string error;
  if (!benchgen::writestack(out, req, facts, error)) return fail(out, error);
  std::printf("%s: %" PRIu64 " bytes, %zu blocks, %zu bitmaps, largest block %" PRIu32 "\n",
              out.c_str(), facts.bytes, facts.blocks, facts.bitmaps, facts.largest);
  return 0;
}

int makeshaped(int argc, char** argv) {
  const std::string out = argv[2];
  std::uint64_t bytes = 0, seed = 1;
  if (!count(argv[3], std::uint64_t(1) << 40, bytes) ||
      (argc >= 5 && !count(argv[4], UINT32_MAX, seed)))
    return usage();
  std::vector<benchgen::blockshape> shapes;
  if (argc >= 6) {
    shapes = benchgen::realshapes(argv[5]);
    if (shapes.empty()) return fail(argv[5], "no stack with blocks in it");
  } else {
    shapes = benchgen::tableshapes(100000, std::uint32_t(seed));
  }
  benchgen::stackfacts facts;
  std::string error;
  if (!benchgen::writeshapedstack(out, bytes, shapes, std::uint32_t(seed), facts, error))
    return fail(out, error);
  std::printf("%s: %" PRIu64 " bytes, %zu blocks, %zu bitmaps, largest block %" PRIu32
              ", shaped like %s\n",
              out.c_str(), facts.bytes, facts.blocks, facts.bitmaps, facts.largest,
              argc >= 6 ? "the real stacks" : "the fixed table");
  return 0;
}

int makebitmap(int argc, char** argv) {
  const std::string out = argv[2];
  std::uint64_t w = 0, h = 0, seed = 1;
  if (!count(argv[3], 32767, w) || !count(argv[4], 32767, h) || w == 0 || h == 0 ||
      (argc >= 6 && !count(argv[5], UINT32_MAX, seed)))
    return usage();
  std::string block = benchgen::bitmapblock(int(w), int(h), 1, std::uint32_t(seed));
  if (!writeall(out, block)) return ioerror(out);
  std::printf("%s: BMAP %" PRIu64 "x%" PRIu64 ", %zu bytes\n", out.c_str(), w, h, block.size());
  return 0;
}

// cards and player.
int makecards(int argc, char** argv) {
  const std::string kind = argv[1], out = argv[2];
  std::uint64_t cards = 0, seed = 1;
  if (!count(argv[3], 10000, cards) || (kind == "player" && cards == 0) ||
      (argc >= 5 && !count(argv[4], UINT32_MAX, seed)))
    return usage();
  std::string stack = kind == "cards" ? benchgen::cardstack(int(cards), std::uint32_t(seed))
                                      : benchgen::playerstack(int(cards), std::uint32_t(seed));
  if (!writeall(out, stack)) return ioerror(out);
  std::printf("%s: %" PRIu64 " cards, %zu bytes\n", out.c_str(), cards, stack.size());
  return 0;
}

// text and script.
int maketext(int argc, char** argv) {
  const std::string kind = argv[1], out = argv[2];
  std::uint64_t bytes = 0, seed = 1;
  if (!count(argv[3], std::uint64_t(1) << 31, bytes) ||
      (argc >= 5 && !count(argv[4], UINT32_MAX, seed)))
    return usage();
  std::string stack = kind == "text" ? benchgen::textstack(bytes, std::uint32_t(seed))
                                     : benchgen::scriptstack(bytes, std::uint32_t(seed));
  if (!writeall(out, stack)) return ioerror(out);
  std::printf("%s: %s, %zu bytes\n", out.c_str(), kind == "text" ? "text-heavy" : "one script",
              stack.size());
  return 0;
}

int makeseries(int argc, char** argv) {
  const std::string out = argv[2];
  std::uint64_t n = 0, seed = 1;
  if (!count(argv[4], 1000000, n) || n == 0 || (argc >= 6 && !count(argv[5], UINT32_MAX, seed)))
    return usage();
  std::string fork;
  const std::string stack = benchgen::seriesstack(argv[3], int(n), std::uint32_t(seed), fork);
  if (stack.empty()) return usage();
  if (!writeall(out, stack) || (!fork.empty() && !writeall(out + ".rsrc", fork)))
    return ioerror(out);
  std::printf("%s: %s, %" PRIu64 ", %zu bytes, fork %zu bytes\n", out.c_str(), argv[3], n,
              stack.size(), fork.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string kind = argv[1];
  // kind, the least and most arguments (with the program's name), maker.
  struct maker {
    const char* kind;
    int least, most;
    int (*make)(int, char**);
  };
  static const maker makers[] = {
      {"stack", 5, 7, makeblocks}, {"shaped", 4, 6, makeshaped}, {"bitmap", 5, 6, makebitmap},
      {"cards", 4, 5, makecards},  {"player", 4, 5, makecards},  {"text", 4, 5, maketext},
      {"script", 4, 5, maketext},  {"series", 5, 6, makeseries},
  };
  for (const maker& m : makers)
    if (kind == m.kind && argc >= m.least && argc <= m.most) return m.make(argc, argv);
  return usage();
}
