// The raw bitmap file: exact bytes, round trips, refused headers, failed
// appends that leave the file as it was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture/tests/filefaults.h"
#include "testing/testhelp.h"

namespace {

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

std::string header(int width, int height, int depth, int maskdepth, int bitmaplen, int masklen,
                   uint32_t magic = 0x12AAB175) {
  return be32(magic) + be32(0) + be32(width) + be32(height) + be32(depth) + be32(maskdepth) +
         be32(bitmaplen) + be32(masklen);
}

std::string planes(int length, char seed) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(seed + i * 29);
  return s;
}

void fillplanes(picture& p) {
  for (int i = 0; i < p.bitmapsize(); ++i) p.memfill(static_cast<char>(i * 37 + 11), i, 1);
  for (int i = 0; i < p.masksize(); ++i) p.maskmemfill(static_cast<char>(i * 53 + 7), i, 1);
}

// Everything a reader may replace, for comparing a picture before and after.
std::string state(const picture& p) {
  std::ostringstream s;
  s << p.gwidth() << ' ' << p.gheight() << ' ' << p.gdepth() << ' ' << p.gmaskdepth() << ' '
    << p.growbytes() << ' ' << p.gmaskrowbytes() << ' ' << p.bitmapsize() << ' ' << p.masksize()
    << ' ';
  if (p.bitmapsize() > 0) s.write(p.gbitmap(), p.bitmapsize());
  s << '|';
  if (p.masksize() > 0) s.write(p.gmask(), p.masksize());
  return s.str();
}

bool rbitread(picture& p, const std::string& path) { return p.readfile(path.c_str()).ok(); }

// Bytes behind a pipe, read through /dev/fd: an input whose length cannot be
// known in advance. The bytes must fit in the pipe's buffer.
class pipeinput {
 public:
  explicit pipeinput(const std::string& bytes) {
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
    fd_ = fds[0];
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
  }
  ~pipeinput() { close(fd_); }
  pipeinput(const pipeinput&) = delete;
  pipeinput& operator=(const pipeinput&) = delete;
  std::string path() const { return "/dev/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
};

TEST(RawBitmapFile, ExactBytes) {
  hctest::tempdir dir;
  picture empty;
  ASSERT_TRUE(empty.writefile(dir.file("empty.rbit").c_str()));
  EXPECT_EQ(hctest::readall(dir.file("empty.rbit")), header(0, 0, 0, 1, 0, 0));

  picture p(13, 2, 1, false);
  ASSERT_TRUE(p.writefile(dir.file("p.rbit").c_str()));
  EXPECT_EQ(hctest::readall(dir.file("p.rbit")),
            header(13, 2, 1, 1, 4, 4) + std::string(4, '\x00') + std::string(4, '\xFF'));

  picture eight(5, 3, 8, true);
  fillplanes(eight);
  ASSERT_TRUE(eight.writefile(dir.file("eight.rbit").c_str()));
  EXPECT_EQ(hctest::readall(dir.file("eight.rbit")),
            header(5, 3, 8, 8, 15, 15) + std::string(eight.gbitmap(), 15) +
                std::string(eight.gmask(), 15));
}

TEST(RawBitmapFile, RoundTripsAtEveryDepth) {
  hctest::tempdir dir;
  for (int depth : {1, 2, 4, 8, 16, 24, 32}) {
    for (bool mask8bit : {false, true}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + (mask8bit ? " mask8" : " mask1"));
      picture p(13, 3, depth, mask8bit);
      fillplanes(p);
      // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) about a
      // literal + std::string temporary.
      std::string name = "d";
      name += std::to_string(depth);
      name += mask8bit ? "m8" : "m1";
      std::string path = dir.file(name);
      ASSERT_TRUE(p.writefile(path.c_str()));

      picture fromfile;
      ASSERT_TRUE(rbitread(fromfile, path));
      EXPECT_EQ(state(fromfile), state(p));

      std::stringstream stream;
      ASSERT_TRUE(p.bwrite(stream));
      EXPECT_EQ(stream.str(), hctest::readall(path));
      picture fromstream(2, 2, 1, false);
      ASSERT_TRUE(fromstream.bread(stream).ok());
      EXPECT_EQ(state(fromstream), state(p));
    }
  }
  // The empty picture comes back as well.
  picture empty;
  ASSERT_TRUE(empty.writefile(dir.file("empty").c_str()));
  picture q(3, 3, 8, true);
  ASSERT_TRUE(rbitread(q, dir.file("empty")));
  EXPECT_EQ(state(q), state(empty));
}

TEST(RawBitmapFile, AppendedRecordsReadInOrder) {
  hctest::tempdir dir;
  std::string path = dir.file("two.rbit");
  picture first(13, 2, 1, false), second(9, 4, 8, true);
  fillplanes(first);
  fillplanes(second);
  ASSERT_TRUE(first.writefile(path.c_str()));
  ASSERT_TRUE(second.writefile(path.c_str()));
  EXPECT_EQ(hctest::readall(path).size(), 40u + 32 + 36 + 36);

  picture p;
  ASSERT_TRUE(rbitread(p, path));
  EXPECT_EQ(state(p), state(first));

  // The stream is taken by reference: each bread moves it past its record.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(p.bread(in).ok());
  EXPECT_EQ(state(p), state(first));
  ASSERT_TRUE(p.bread(in).ok());
  EXPECT_EQ(state(p), state(second));
  EXPECT_FALSE(p.bread(in).ok());
  EXPECT_EQ(state(p), state(second));

  // bwrite after existing bytes, at the stream's position.
  std::stringstream stream;
  stream << "lead";
  ASSERT_TRUE(first.bwrite(stream));
  ASSERT_TRUE(second.bwrite(stream));
  stream.seekg(4);
  ASSERT_TRUE(p.bread(stream).ok());
  EXPECT_EQ(state(p), state(first));
  ASSERT_TRUE(p.bread(stream).ok());
  EXPECT_EQ(state(p), state(second));
}

TEST(RawBitmapFile, StoredLengthsAndMaskDepthAreTakenAsTheyStand) {
  hctest::tempdir dir;
  struct {
    const char* name;
    int width, height, depth, maskdepth, bitmaplen, masklen;
    int rowbytes, maskrowbytes;
  } cases[] = {
      {"longer planes", 13, 2, 1, 1, 9, 30, 2, 2},
      {"8-bit mask", 13, 2, 4, 8, 14, 26, 7, 13},
      {"mask depth 5 means 1 bit", 13, 2, 1, 5, 4, 4, 2, 2},
      {"no rows", 100, 0, 32, 8, 0, 0, 400, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = header(c.width, c.height, c.depth, c.maskdepth, c.bitmaplen, c.masklen) +
                        planes(c.bitmaplen, 'a') + planes(c.masklen, 'M');
    hctest::writeall(dir.file("f"), bytes);
    picture p(1, 1, 1, false);
    ASSERT_TRUE(rbitread(p, dir.file("f")));
    EXPECT_EQ(p.gwidth(), c.width);
    EXPECT_EQ(p.gheight(), c.height);
    EXPECT_EQ(p.gdepth(), c.depth);
    EXPECT_EQ(p.gmaskdepth(), c.maskdepth == 8 ? 8 : 1);
    EXPECT_EQ(p.growbytes(), c.rowbytes);
    EXPECT_EQ(p.gmaskrowbytes(), c.maskrowbytes);
    ASSERT_EQ(p.bitmapsize(), c.bitmaplen);
    ASSERT_EQ(p.masksize(), c.masklen);
    EXPECT_EQ(std::string(p.gbitmap() ? p.gbitmap() : "", c.bitmaplen), planes(c.bitmaplen, 'a'));
    EXPECT_EQ(std::string(p.gmask() ? p.gmask() : "", c.masklen), planes(c.masklen, 'M'));
  }
}

// Each refusal says its kind and where in the record: the field at fault,
// or where the input ends, alike from a file, a stream and a pipe.
TEST(RawBitmapFile, RefusedRecordsLeaveThePictureAsItWas) {
  using base::problemkind;
  const std::string good = header(13, 2, 1, 1, 4, 4) + planes(8, 'x');
  struct {
    const char* name;
    std::string bytes;
    problemkind kind;
    std::uint64_t offset;
  } cases[] = {
      {"empty file", "", problemkind::cutshort, 0},
      {"short header", good.substr(0, 31), problemkind::cutshort, 31},
      {"other bytes", std::string(40, 'Q'), problemkind::unsupported, 0},
      {"little-endian magic", header(13, 2, 1, 1, 4, 4, 0x75B1AA12) + planes(8, 'x'),
       problemkind::unsupported, 0},
      {"negative width", header(-13, 2, 1, 1, 4, 4) + planes(8, 'x'), problemkind::malformed, 8},
      {"negative height", header(13, -2, 1, 1, 4, 4) + planes(8, 'x'), problemkind::malformed, 12},
      {"negative depth", header(13, 2, -1, 1, 4, 4) + planes(8, 'x'), problemkind::malformed, 16},
      {"depth 3", header(13, 2, 3, 1, 10, 4) + planes(14, 'x'), problemkind::malformed, 16},
      {"depth 12", header(13, 2, 12, 1, 40, 4) + planes(44, 'x'), problemkind::malformed, 16},
      {"depth 0 with pixels", header(13, 2, 0, 1, 4, 4) + planes(8, 'x'), problemkind::malformed,
       16},
      {"negative bitmap length", header(0, 0, 1, 1, -1, 0) + planes(8, 'x'),
       problemkind::malformed, 24},
      {"negative mask length", header(0, 0, 1, 1, 0, -8) + planes(8, 'x'), problemkind::malformed,
       28},
      {"bitmap shorter than its rows", header(13, 2, 1, 1, 3, 4) + planes(7, 'x'),
       problemkind::malformed, 24},
      {"mask shorter than its rows", header(13, 2, 1, 8, 4, 25) + planes(29, 'x'),
       problemkind::malformed, 28},
      {"row bits beyond 32 bits", header(0x7FFFFFFF, 0, 8, 1, 0, 0), problemkind::toolarge, 8},
      {"mask row bits beyond 32 bits", header(0x10000000, 0, 1, 8, 0, 0), problemkind::toolarge,
       8},
      {"planes cut short by one byte", good.substr(0, good.size() - 1), problemkind::cutshort, 39},
      {"mask missing", good.substr(0, 36), problemkind::cutshort, 36},
      {"2 GB claimed, 32 bytes there", header(8, 1, 1, 1, 0x7FFFFFFF, 1), problemkind::cutshort,
       32},
      {"lengths adding up beyond 32 bits",
       header(8, 1, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF) + planes(100, 'x'), problemkind::cutshort, 132},
  };
  hctest::tempdir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture decoded(20, 3, 1, false);
    fillplanes(decoded);
    const std::string before = state(decoded);
    auto refused = [&](const base::problem& p) {
      EXPECT_EQ(p.kind, c.kind);
      EXPECT_EQ(p.offset, c.offset);
      EXPECT_FALSE(p.sentence.empty());
      EXPECT_EQ(state(decoded), before);
    };

    hctest::writeall(dir.file("bad"), c.bytes);
    refused(decoded.readfile(dir.file("bad").c_str()));
    std::istringstream stream(c.bytes);
    refused(decoded.bread(stream));
    pipeinput pipe(c.bytes);
    refused(decoded.readfile(pipe.path().c_str()));
  }

  picture decoded(20, 3, 1, false);
  fillplanes(decoded);
  const std::string before = state(decoded);
  EXPECT_EQ(decoded.readfile(dir.file("missing").c_str()).kind, base::problemkind::readerror);
  EXPECT_FALSE(rbitread(decoded, dir.path()));
  EXPECT_FALSE(decoded.readfile(nullptr).ok());
  EXPECT_EQ(state(decoded), before);

  // A good record through a pipe is read, so the refusals above are not
  // caused by the pipe.
  pipeinput pipe(good);
  ASSERT_TRUE(rbitread(decoded, pipe.path()));
  EXPECT_EQ(decoded.gwidth(), 13);
}

#ifndef HC_ASAN
// The largest array that anything in this program asked for since the last
// reset: the readers allocate their planes as arrays. (The address sanitizer
// brings allocation functions of its own, so there the test is skipped.)
std::atomic<size_t> largestarray{0};

void notearray(size_t n) {
  size_t seen = largestarray.load();
  while (n > seen && !largestarray.compare_exchange_weak(seen, n)) {
  }
}
#endif

// A header that claims 2 GB of planes must not make a reader allocate
// anything near it, whether or not the input's length can be known.
TEST(RawBitmapFile, LyingHeaderAllocatesOnlyWhatArrives) {
#ifdef HC_ASAN
  GTEST_SKIP() << "needs the program's own allocation functions";
#else
  hctest::tempdir dir;
  const std::string bytes = header(8, 1, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF) + planes(60000, 'z');
  hctest::writeall(dir.file("liar"), bytes);
  picture p;
  largestarray = 0;
  EXPECT_FALSE(p.readfile(dir.file("liar").c_str()).ok());
  std::istringstream stream(bytes);
  EXPECT_FALSE(p.bread(stream).ok());
  pipeinput pipe(bytes);
  EXPECT_FALSE(p.readfile(pipe.path().c_str()).ok());
  EXPECT_LT(largestarray.load(), size_t{1} << 20);
  EXPECT_EQ(p.bitmapsize(), 0);
#endif
}

TEST(RawBitmapFile, FailedAppendLeavesTheFileAsItWas) {
  hctest::tempdir dir;
  picture small(13, 2, 1, false);
  picture big(64, 64, 1, false);
  fillplanes(big);
  std::string path = dir.file("grow.rbit");
  ASSERT_TRUE(small.writefile(path.c_str()));
  const std::string before = hctest::readall(path);

  // The limit lets part of the record through before the write fails.
  EXPECT_EQ(picturetest::withfilesizelimit(100, [&] { return big.writefile(path.c_str()); }), 0);
  EXPECT_EQ(hctest::readall(path), before);
  // A file that the failing call created is not left behind half written.
  std::string fresh = dir.file("fresh.rbit");
  EXPECT_EQ(picturetest::withfilesizelimit(100, [&] { return big.writefile(fresh.c_str()); }), 0);
  EXPECT_FALSE(hctest::exists(fresh));
  // Under the limit, the same writer succeeds.
  EXPECT_EQ(picturetest::withfilesizelimit(100, [&] { return small.writefile(fresh.c_str()); }), 1);
  EXPECT_EQ(hctest::readall(fresh), before);

  // A full device, through a link of the test's own (a fault then harms the
  // link, not the machine's /dev/full).
  if (hctest::exists("/dev/full")) {
    const std::string full = dir.file("full");
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    EXPECT_FALSE(big.writefile(full.c_str()));
  }
  EXPECT_FALSE(big.writefile(dir.file("no/such/dir").c_str()));
  EXPECT_FALSE(big.writefile(dir.path().c_str()));
  EXPECT_FALSE(big.writefile(nullptr));

  std::ofstream closed;
  EXPECT_FALSE(big.bwrite(closed));
}

TEST(RawBitmapFile, UnwritableDirectory) {
  hctest::tempdir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  picture p(13, 2, 1, false);
  EXPECT_EQ(picturetest::unprivileged([&] { return p.writefile((locked + "/p.rbit").c_str()); }),
            0);
  EXPECT_TRUE(hctest::listdir(locked).empty());
}

}  // namespace

#ifndef HC_ASAN
void* operator new[](size_t n) {
  notearray(n);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  notearray(n);
  return std::malloc(n != 0 ? n : 1);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
