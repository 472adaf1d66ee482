// Every bitmap block of the real stacks kept beside the project.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "testing/testhelp.h"
#include "base/bytes.h"
#include "woba/plane.h"
#include "woba/woba.h"

namespace {

std::int32_t be32(const std::string& s, std::size_t at) { return base::bytes(s).s32(at); }
int be16(const std::string& s, std::size_t at) { return base::bytes(s).u16(at); }

struct bmapblock {
  std::size_t offset;
  std::string bytes;
};

// The BMAP blocks of a stack, found by walking its block sizes.
std::vector<bmapblock> bitmapblocks(const std::string& stack) {
  std::vector<bmapblock> out;
  std::size_t at = 0;
  while (stack.size() - at >= 12) {
    std::int32_t size = be32(stack, at);
    if (size < 12 || std::size_t(size) > stack.size() - at) break;
    if (stack.compare(at + 4, 4, "BMAP") == 0) out.push_back({at, stack.substr(at, std::size_t(size))});
    at += std::size_t(size);
  }
  return out;
}

// Each plane that was decoded ended at its rectangle's bottom with no more
// than HyperCard's 0 to 3 padding bytes left.
TEST(RealStacksTest, EveryBitmapDecodesWhole) {
  std::vector<std::string> stacks = hctest::realstacks();
  if (stacks.empty()) GTEST_SKIP() << "no real stacks beside the project";
  int blocks = 0, masks = 0;
  for (const auto& path : stacks) {
    std::string stack = hctest::readall(path);
    for (const auto& b : bitmapblocks(stack)) {
      SCOPED_TRACE(testing::Message() << path << " BMAP at " << b.offset);
      ++blocks;
      // Read on its own, every real block is placed in the 2.x layout its
      // stack's format gives it.
      EXPECT_EQ(woba_blocklayout(b.bytes.data(), b.bytes.size()), wobalayout::v2);
      picture pict;
      wobadetail d = woba_decodedetail(pict, b.bytes.data(), b.bytes.size());
      EXPECT_TRUE(d.result.ok()) << wobaproblemtext(d.result.problem) << " at " << d.result.offset;
      EXPECT_EQ(pict.gwidth(), be16(b.bytes, 30) - be16(b.bytes, 26));
      EXPECT_EQ(pict.gheight(), be16(b.bytes, 28) - be16(b.bytes, 24));
      if (d.maskplane) {
        ++masks;
        EXPECT_EQ(d.mask.row, be16(b.bytes, 36));
        EXPECT_GE(d.mask.left, 0);
        EXPECT_LE(d.mask.left, 3);
      }
      if (d.imageplane) {
        EXPECT_EQ(d.image.row, be16(b.bytes, 44));
        EXPECT_GE(d.image.left, 0);
        EXPECT_LE(d.image.left, 3);
      }
    }
  }
  EXPECT_GT(blocks, 0);
  RecordProperty("bitmaps", blocks);
  RecordProperty("maskstreams", masks);
}

}  // namespace
