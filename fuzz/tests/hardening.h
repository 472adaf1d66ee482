// What the hardening tests share: the programs under test, the inputs they
// damage, and checks of a run's outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/childrun.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace hardening {

inline const std::string blocksplit = BLOCKSPLIT_PATH;
inline const std::string woba2rbit = WOBA2RBIT_PATH;
inline const std::string woba2pbm = WOBA2PBM_PATH;
inline const std::string rbitprobe = RBITPROBE_PATH;

// A bitmap block with both streams: mask data and image data, odd rectangles.
inline std::string generatedbitmap() {
  hcfix::bmapinput in;
  in.id = 77;
  in.card = {0, 0, 24, 100};
  in.image = hcfix::structuredimage(100, 24, 5);
  in.imagerect = {3, 9, 22, 91};
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::structuredimage(100, 24, 6);
  in.maskrect = {1, 4, 23, 70};
  in.opts.seed = 5;
  return hcfix::buildbmap(in);
}

// A small stack of mixed blocks, every block name different.
inline std::string generatedstack() {
  hcfix::stackplan plan;
  plan.cardwidth = 64;
  plan.cardheight = 16;
  plan.backgrounds = {{2000, 0}};
  plan.cards = {{3000, 2000, 1}, {3001, 2000, 0}, {3002, 2000, 2}};
  for (std::int32_t id : {1, 2}) {
    hcfix::bmapinput in;
    in.id = id;
    in.card = {0, 0, 16, 64};
    in.image = hcfix::structuredimage(64, 16, std::uint32_t(id));
    in.imagerect = {0, 0, 16, 64};
    in.opts.seed = std::uint32_t(id);
    plan.bitmaps.push_back(hcfix::buildbmap(in));
  }
  return hcfix::buildstack(plan);
}

// The smallest bitmap block of the real stacks that has both a mask stream
// and an image stream and at least 512 bytes; "" when the stacks are absent.
inline std::string realbitmap() {
  std::string best;
  for (const std::string& path : hctest::realstacks()) {
    std::string stack = hctest::readall(path);
    for (const hcfix::blockplace& b : hcfix::blocksof(stack)) {
      if (b.type != "BMAP" || b.size < 512 || (!best.empty() && b.size >= best.size())) continue;
      std::string block = stack.substr(b.offset, b.size);
      if (std::int32_t(hcfix::get32(block, 56)) > 0 && std::int32_t(hcfix::get32(block, 60)) > 0)
        best = block;
    }
  }
  return best;
}

// No signal (a sanitizer report aborts), and every line of standard error
// in the shape "program: ...".
inline void expectclean(const hctest::childresult& r, const std::string& program) {
  EXPECT_FALSE(r.signaled) << "killed by signal " << r.status - 128 << "\n" << r.err;
  std::size_t at = 0;
  while (at < r.err.size()) {
    std::size_t end = r.err.find('\n', at);
    std::string line = r.err.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_EQ(line.rfind(program + ": ", 0), 0u) << "diagnostic line: " << line;
    if (end == std::string::npos) {
      ADD_FAILURE() << "standard error does not end with a line end: " << r.err;
      break;
    }
    at = end + 1;
  }
}

inline std::string basename(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace hardening
