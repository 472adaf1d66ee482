// lasc, upper, block names, the stack reader and the block loop.
#include "blocksplit/stackblocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "blocksplit/extract.h"
#include "blocksplit/tests/blockbytes.h"
#include "testing/testhelp.h"

using blocktest::be32;
using blocktest::block;
using blocktest::filler;
using blocktest::header;

namespace {

// Takes ints so that values above 0x7f need no cast at the call. Each is appended as one char, so
// a zero counts towards the length instead of ending the string.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

TEST(Lasc, ReadsBigEndianSignedAtAnyAlignment) {
  struct {
    std::string in;
    std::int32_t want;
  } cases[] = {
      {bytes({0, 0, 1, 0}), 256},
      {bytes({0xff, 0xff, 0xff, 0xff}), -1},
      {bytes({0x80, 0, 0, 0}), INT32_MIN},
      {bytes({0x7f, 0xff, 0xff, 0xff}), INT32_MAX},
      {"BMAP", 1112359248},
      {bytes({0x12, 0x34, 0x56, 0x78}), 0x12345678},
  };
  for (const auto& c : cases) {
    for (int shift = 0; shift < 4; ++shift) {
      SCOPED_TRACE(testing::Message() << c.want << " at +" << shift);
      // Shifts of 0 to 3 put the number at each address modulo 4, wherever the string's own buffer
      // begins, so a read that relied on alignment would be exercised.
      std::string buf = std::string(shift, 'x') + c.in;
      EXPECT_EQ(lasc(buf.data() + shift), c.want);
    }
  }
  // The same number as the 1112359248 above, in hex: 'B' 0x42, 'M' 0x4D, 'A' 0x41, 'P' 0x50, first
  // letter highest.
  EXPECT_EQ(typecode("BMAP"), 0x424D4150);
}

TEST(Upper, AsciiLettersOnly) {
  struct {
    // 96 and 123 are the neighbours of 'a' and 'z', where a range check that is off by one would
    // show. 233 and 255 are negative where char is signed.
    int in, want;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {96, 96},   {123, 123},
               {'A', 'A'}, {'7', '7'}, {233, 233}, {0, 0},     {255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Goes back through unsigned char because a signed char holding 233 would compare as -23.
    EXPECT_EQ(static_cast<unsigned char>(upper(static_cast<char>(c.in))), c.want);
  }
}

TEST(BlockName, FromHeader) {
  struct {
    const char* name;
    std::string header;
    // The longest name is 4 type bytes, " #" and the 11 characters of -2147483648: 17, and 18 with
    // the closing NUL, which blocknamesize must hold. A NUL in the type ends the C string there,
    // so "AB\0C" gives "AB" and the id is not seen.
    std::string want;
  } cases[] = {
      {"id 0", header(12, "BMAP", 0), "BMAP #0"},
      {"id -1", header(12, "BMAP", -1), "BMAP #-1"},
      {"longest", header(12, "BMAP", INT32_MIN), "BMAP #-2147483648"},
      {"largest", header(12, "BMAP", INT32_MAX), "BMAP #2147483647"},
      {"lower case kept", header(12, "bmap", 5), "bmap #5"},
      {"NUL inside type", header(12, std::string("AB\0C", 4), 9), "AB"},
      {"NUL first", header(12, std::string("\0BCD", 4), 9), ""},
      {"slash kept", header(12, "A/BC", 1), "A/BC #1"},
      {"high bytes kept", header(12, "\xe9\xff\x80\x01", 2), "\xe9\xff\x80\x01 #2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char name[blocknamesize];
    // Filled with 'x' so that a terminator blockname() failed to write cannot be hidden by a zero
    // that happened to be there.
    std::memset(name, 'x', sizeof name);
    blockname(c.header.data(), name);
    EXPECT_EQ(std::string(name), c.want);
  }
}

TEST(BlockName, FileName) {
  struct {
    std::string name;
    bool ok;
    // Only "/" is replaced, since it would split the path. The empty name, "." and ".." are
    // refused because they cannot name a new file, but "... #0" and ".. #3" are ordinary names.
    std::string want;
  } cases[] = {
      {"BMAP #1", true, "BMAP #1"},   {"A/BC #1", true, "A_BC #1"}, {"////", true, "____"},
      {"..", false, ""},              {".", false, ""},             {"", false, ""},
      {"... #0", true, "... #0"},     {".. #3", true, ".. #3"},     {"/", true, "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char file[blocknamesize];
    EXPECT_EQ(blockfilename(c.name.c_str(), file), c.ok);
    // Checked for refused names too: the buffer must then hold an empty string, not be left unset.
    EXPECT_EQ(std::string(file), c.want);
  }
}

TEST(Arguments, IdReadLikeAtoiWithinRange) {
  struct {
    const char* in;
    bool ok;
    // As with atoi, white space and a sign may lead, reading stops at the first non-digit, and no
    // digits at all give 0. Unlike atoi, a value outside 32 bits is refused; leading zeros do not
    // count as overflow.
    std::int32_t want;
  } cases[] = {
      {"0", true, 0},
      {"abc", true, 0},
      {"", true, 0},
      {"-3", true, -3},
      {"+12", true, 12},
      {" \t\n7x9", true, 7},
      {"- 5", true, 0},
      {"0000000000000000000042", true, 42},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::int32_t id = 0;
    EXPECT_EQ(parseid(c.in, id), c.ok);
    // After a refusal the value of id is left open, so it is not compared.
    if (c.ok) {
      EXPECT_EQ(id, c.want);
    }
  }
}

TEST(Arguments, TypeFilterUpperCasesTheArgumentOnly) {
  EXPECT_EQ(typefilter("bmap"), typecode("BMAP"));
  EXPECT_EQ(typefilter("bMaP"), typecode("BMAP"));
  EXPECT_EQ(typefilter("bm\xe9p"), typecode("BM\xe9P"));
  // 0xC9 is the capital of 0xE9 in Latin-1, which an upper-casing that followed such a locale
  // would give. Only a to z may change.
  EXPECT_NE(typefilter("bm\xe9p"), typecode("BM\xc9P"));
}

// What the reader makes of one input, summed up.
struct readout {
  std::vector<stackblock> blocks;  // everything next() gave, `end` included
};

readout readall(int fd) {
  readout r;
  stackreader reader(fd);
  // The guard ends the loop even if next() never reports an end, so a faulty reader cannot hang
  // the test.
  for (int guard = 0; guard < 100000; ++guard) {
    r.blocks.push_back(reader.next());
    if (r.blocks.back().status == blockstatus::end) break;
    if (r.blocks.back().status != blockstatus::whole) {
      // Nothing further once the stack has gone wrong.
      stackblock after = reader.next();
      // This extra result is checked but not stored, so r.blocks.back() remains the block that
      // went wrong and callers can examine it.
      EXPECT_EQ(after.status, blockstatus::end);
      EXPECT_FALSE(after.bytes);
      break;
    }
  }
  return r;
}

readout readfile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_GE(fd, 0) << path;
  readout r = readall(fd);
  ::close(fd);
  return r;
}

// Feeds `input` through a pipe, `piece` bytes per write.
readout readpipe(const std::string& input, std::size_t piece = 65536) {
  ::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the test
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  // Writes from its own thread because a pipe holds a limited amount: writing a large input before
  // reading any of it would block for good. Closing the write end afterwards lets the reader see
  // the end of the input.
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size();) {
      ssize_t w = ::write(p[1], input.data() + at, std::min(piece, input.size() - at));
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    ::close(p[1]);
  });
  readout r = readall(p[0]);
  writer.join();
  ::close(p[0]);
  return r;
}

// Takes `present` bytes of each block, not the declared size, so a cut block adds only what
// arrived. Entries without bytes add nothing, so left-over bytes reported with `end` are missing
// here.
std::string joined(const readout& r) {
  std::string s;
  for (const auto& b : r.blocks)
    if (b.bytes) s.append(b.bytes.get(), b.present);
  return s;
}

// Blocks of 52, 112 and 12 bytes, headers included, at offsets 0, 52 and 164: 176 bytes in all.
const std::string kstack = block("STAK", -1, filler(40, 1)) + block("BMAP", 7, filler(100, 2)) +
                           block("TAIL", 0);

// Every prefix of a stack, from a file and from a pipe: blocks come back
// whole up to the cut, the cut one holds exactly the bytes there, 0 to 3
// left-over bytes end cleanly, and nothing is lost or invented.
TEST(StackReader, EveryPrefix) {
  hctest::tempdir dir;
  const std::string path = dir.file("stack");
  // Runs from the empty input up to and including the whole stack.
  for (std::size_t len = 0; len <= kstack.size(); ++len) {
    SCOPED_TRACE(len);
    const std::string input = kstack.substr(0, len);
    hctest::writeall(path, input);
    for (int viapipe = 0; viapipe < 2; ++viapipe) {
      // Pieces of 7 bytes are shorter than a 12-byte header, so a header can reach the reader over
      // several reads.
      readout r = viapipe ? readpipe(input, 7) : readfile(path);
      ASSERT_FALSE(r.blocks.empty());
      const stackblock& last = r.blocks.back();
      std::size_t consumed = 0;
      for (const auto& b : r.blocks) {
        // Each entry, `end` included, must begin where the one before it stopped, so no byte is
        // skipped or reported twice.
        EXPECT_EQ(b.offset, consumed);
        consumed += b.present;
        if (b.bytes) {
          EXPECT_EQ(std::string(b.bytes.get(), b.present), input.substr(b.offset, b.present));
          std::string head = input.substr(b.offset, std::min<std::size_t>(12, b.present));
          // A block cut inside its header has its missing header bytes as zeros. With len 60 the
          // second block has 8 bytes, so the last 4 of its 12 must be NUL.
          head.resize(12, '\0');
          EXPECT_EQ(std::string(b.header, 12), head);
        }
      }
      EXPECT_EQ(consumed, len);
      EXPECT_NE(last.status, blockstatus::readerror);
      // The size field takes 4 bytes. With len 54 two bytes follow the first block, too few to
      // read a size, so the stack ends with present 2; with len 56 the size 112 can be read and
      // the block is cut short with present 4.
      if (last.status == blockstatus::end) {
        EXPECT_LT(last.present, 4u);
        EXPECT_EQ(joined(r), input.substr(0, len - last.present));
      } else {
        EXPECT_EQ(last.status, blockstatus::cutshort);
        EXPECT_LT(last.present, static_cast<std::size_t>(last.declared));
        EXPECT_EQ(joined(r), input);
      }
    }
  }
}

TEST(StackReader, SizesBelowTwelveStopTheStack) {
  hctest::tempdir dir;
  const std::string good = block("STAK", 1, "abcd");
  // 11 is the largest size that cannot hold the 12-byte header. The last two are negative once
  // read as signed: -1 and INT32_MIN.
  for (std::uint32_t size : {0u, 4u, 11u, 0xffffffffu, 0x80000000u}) {
    SCOPED_TRACE(size);
    hctest::writeall(dir.file("s"), good + header(size, "BMAP", 2) + block("TAIL", 3));
    readout r = readfile(dir.file("s"));
    // The TAIL block is not reached, since a bad size does not tell where the next block begins.
    ASSERT_EQ(r.blocks.size(), 2u);
    EXPECT_EQ(r.blocks[0].status, blockstatus::whole);
    EXPECT_EQ(r.blocks[1].status, blockstatus::badsize);
    EXPECT_EQ(r.blocks[1].offset, good.size());
    EXPECT_EQ(r.blocks[1].declared, static_cast<std::int32_t>(size));
    EXPECT_FALSE(r.blocks[1].bytes);
  }
}

// A few bytes that claim a block of 2 GB: the block holds what is there,
// however it comes in.
TEST(StackReader, HugeClaimKeepsOnlyWhatIsThere) {
  const std::string input = header(0x7fffffff, "BMAP", 1) + "12345678";
  hctest::tempdir dir;
  hctest::writeall(dir.file("s"), input);
  for (int viapipe = 0; viapipe < 2; ++viapipe) {
    SCOPED_TRACE(viapipe ? "pipe" : "file");
    readout r = viapipe ? readpipe(input) : readfile(dir.file("s"));
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].status, blockstatus::cutshort);
    EXPECT_EQ(r.blocks[0].declared, 0x7fffffff);
    // 12 header bytes and 8 of body. `declared` keeps the claim, while `present` says how far
    // `bytes` may be read.
    EXPECT_EQ(r.blocks[0].present, 20u);
    EXPECT_EQ(std::string(r.blocks[0].bytes.get(), 20), input);
  }
}

// Blocks larger than what a pipe's block starts with, arriving in odd
// pieces, whole and cut short.
TEST(StackReader, LargeBlocksThroughAPipe) {
  const std::string big = block("BMAP", 1, filler(300000, 3));
  const std::string stack = block("STAK", 0, "x") + big + block("TAIL", 2);
  readout r = readpipe(stack, 4093);
  // Three blocks and the `end` entry.
  ASSERT_EQ(r.blocks.size(), 4u);
  EXPECT_EQ(r.blocks[1].status, blockstatus::whole);
  EXPECT_EQ(r.blocks[1].present, big.size());
  EXPECT_EQ(joined(r), stack);

  // 13 bytes are the whole STAK block, which leaves 200001 of the BMAP block's 300012.
  const std::string cut = stack.substr(0, 13 + 200001);
  readout c = readpipe(cut, 4093);
  ASSERT_EQ(c.blocks.size(), 2u);
  EXPECT_EQ(c.blocks[1].status, blockstatus::cutshort);
  EXPECT_EQ(c.blocks[1].present, 200001u);
  EXPECT_EQ(joined(c), cut);
}

// Blocks lying every way across the edge of the reader's chunk: a header
// split at each of its bytes, a body split, a block ending right at the
// edge, and blocks just larger than a chunk that begin inside one. From a
// file and from a pipe in odd pieces, whole and through the view, and cut
// at every length around the edge.
TEST(StackReader, BlocksAcrossTheChunkEdge) {
  constexpr std::size_t edge = stackreader::chunksize;
  hctest::tempdir dir;
  for (std::size_t lead = edge - 40; lead <= edge + 16; ++lead) {
    SCOPED_TRACE("first block " + std::to_string(lead));
    // The blocks take lead, 40, edge + lead % 3, edge + 6 and 12 bytes. With lead = edge - 40 the
    // CARD block ends right at the edge; from edge - 11 to edge - 1 its header is split there;
    // with lead = edge it begins there.
    const std::string input = block("STAK", 1, filler(lead - 12, 1)) + block("CARD", 2, filler(28, 2)) +
                              block("BMAP", 3, filler(edge - 12 + lead % 3, 3)) +
                              block("BMAP", 4, filler(edge - 6, 4)) + block("TAIL", 5);
    hctest::writeall(dir.file("s"), input);
    for (int viapipe = 0; viapipe < 2; ++viapipe) {
      SCOPED_TRACE(viapipe ? "pipe" : "file");
      readout r = viapipe ? readpipe(input, 4093) : readfile(dir.file("s"));
      ASSERT_EQ(r.blocks.size(), 6u);
      for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.blocks[i].status, blockstatus::whole) << i;
      EXPECT_EQ(r.blocks[1].offset, lead);
      EXPECT_EQ(r.blocks[2].id(), 3);
      EXPECT_EQ(joined(r), input);
    }
    // The view gives the same bytes, each valid until the next call.
    int fd = ::open(dir.file("s").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    stackreader reader(fd);
    std::string viewed;
    // The bytes are appended before nextview() is called again, as the loop's step would make
    // b.data stale.
    for (stackblock b = reader.nextview(); b.status == blockstatus::whole; b = reader.nextview()) {
      EXPECT_FALSE(b.bytes);
      viewed.append(b.data, b.present);
    }
    ::close(fd);
    // The loop also stops at a bad or cut block, so only equality with the whole input shows that
    // it ran to the end.
    EXPECT_EQ(viewed, input);
  }

  // Cut at every length around the edge, inside a header and inside a body.
  const std::string stack = block("STAK", 1, filler(edge - 12 - 6, 1)) + block("CARD", 2, filler(40, 2)) +
                            block("BMAP", 3, filler(edge, 3));
  // CARD begins at edge - 6, so edge - 8 cuts the STAK body and edge - 6 falls between blocks.
  // edge - 5 and edge - 3 leave 1 and 3 bytes, which end cleanly; edge - 2 leaves 4, enough for a
  // size, and is cut short. The last three lengths cut the BMAP block.
  for (std::size_t len : {edge - 8, edge - 6, edge - 5, edge - 3, edge - 2, edge, edge + 1, edge + 5, edge + 40,
                          2 * edge - 1, 2 * edge + 3, stack.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(len));
    const std::string input = stack.substr(0, len);
    hctest::writeall(dir.file("s"), input);
    for (int viapipe = 0; viapipe < 2; ++viapipe) {
      SCOPED_TRACE(viapipe ? "pipe" : "file");
      readout r = viapipe ? readpipe(input, 1021) : readfile(dir.file("s"));
      const stackblock& last = r.blocks.back();
      std::size_t consumed = 0;
      for (const auto& b : r.blocks) consumed += b.present;
      EXPECT_EQ(consumed, len);
      if (last.status == blockstatus::end) {
        EXPECT_LT(last.present, 4u);
        EXPECT_EQ(joined(r), input.substr(0, len - last.present));
      } else {
        EXPECT_EQ(last.status, blockstatus::cutshort);
        EXPECT_EQ(last.offset + last.present, len);
        EXPECT_EQ(joined(r), input);
      }
    }
  }
}

// A block far larger than a chunk through a pipe comes whole, and one cut
// short keeps exactly what arrived, across the steps its memory grows in.
TEST(StackReader, BlockOfManyPiecesThroughAPipe) {
  const std::size_t size = (std::size_t(3) << 20) + 12345;
  const std::string stack = block("STAK", 0, "x") + block("BMAP", 1, filler(size, 5)) + block("TAIL", 2);
  readout r = readpipe(stack, 65536);
  ASSERT_EQ(r.blocks.size(), 4u);
  EXPECT_EQ(r.blocks[1].status, blockstatus::whole);
  EXPECT_EQ(r.blocks[1].present, size + 12);
  EXPECT_EQ(joined(r), stack);
  // Less the 13 bytes of STAK, the first cut leaves exactly one chunk's worth of the BMAP block,
  // the second 6 bytes less than 2 MB.
  for (std::size_t cut : {stackreader::chunksize + 13, (std::size_t(2) << 20) + 7}) {
    SCOPED_TRACE(cut);
    readout c = readpipe(stack.substr(0, cut), 65536);
    ASSERT_EQ(c.blocks.size(), 2u);
    EXPECT_EQ(c.blocks[1].status, blockstatus::cutshort);
    EXPECT_EQ(c.blocks[1].present, cut - 13);
    EXPECT_EQ(joined(c), stack.substr(0, cut));
  }
}

TEST(StackReader, ReadErrorIsNotTheEnd) {
  // A directory opens but cannot be read.
  hctest::tempdir dir;
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  readout r = readall(fd);
  ::close(fd);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].status, blockstatus::readerror);
  // The errno of the failed read is handed on; without it a caller could not tell an unreadable
  // input from an empty one.
  EXPECT_EQ(r.blocks[0].error, EISDIR);
}

TEST(StackReader, RealStacksComeBackWhole) {
  const auto stacks = hctest::realstacks();
  if (stacks.empty()) GTEST_SKIP() << "no real stacks here";
  for (const auto& path : stacks) {
    SCOPED_TRACE(path);
    const std::string stack = hctest::readall(path);
    readout r = readfile(path);
    ASSERT_FALSE(r.blocks.empty());
    EXPECT_EQ(r.blocks.back().status, blockstatus::end);
    EXPECT_EQ(r.blocks.back().present, 0u);
    // Stops before the last entry, which is `end` and has no bytes for lasc() to read.
    for (std::size_t i = 0; i + 1 < r.blocks.size(); ++i) {
      const stackblock& b = r.blocks[i];
      EXPECT_EQ(b.status, blockstatus::whole);
      EXPECT_EQ(b.present, static_cast<std::size_t>(lasc(b.bytes.get())));
    }
    EXPECT_EQ(std::string(r.blocks.front().header + 4, 4), "STAK");
    EXPECT_EQ(std::string(r.blocks[r.blocks.size() - 2].header + 4, 4), "TAIL");
    EXPECT_EQ(joined(r), stack);
  }
}

}  // namespace

namespace {

// The loop as other programs call it: into a directory of their choosing,
// problems handed back as values, a listing that can ask to stop.
TEST(SplitStack, IntoAnotherDirectory) {
  hctest::tempdir in, out;
  // The blocks begin at 0, 13, 25 and 39. The last claims 40 bytes but has 15: its header and
  // "cut".
  const std::string stack = block("BMAP", 1, "a") + block("CARD", 2) + block("BMAP", 3, "bc") +
                            header(40, "BMAP", 4) + "cut";
  hctest::writeall(in.file("s"), stack);
  // A directory already has the name the third block needs, so writing it fails with EISDIR
  // whatever the user's permissions.
  ASSERT_EQ(::mkdir(out.file("BMAP #3").c_str(), 0755), 0);

  std::vector<splitproblem> problems;
  std::vector<std::string> files;  // copied: the names live only during the call
  splitsink sink;
  sink.problem = [&](const splitproblem& p) {
    problems.push_back(p);
    files.push_back(p.file);
  };
  splitoptions options;
  options.type = typefilter("bmap");
  options.outdir = out.path();
  int fd = ::open(in.file("s").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  splitresult result = splitstack(fd, options, sink);
  ::close(fd);

  // Counts blocks read, so the CARD block that the filter passes over is included, and so is the
  // cut one. Two are written: BMAP #1 and what there is of BMAP #4. A failed write does not stop
  // the loop.
  EXPECT_EQ(result.blocks, 4u);
  EXPECT_EQ(result.written, 2u);
  EXPECT_FALSE(result.ok());
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].kind, problemkind::writefailed);
  EXPECT_EQ(problems[0].error, EISDIR);
  EXPECT_EQ(files[0], out.file("BMAP #3"));
  EXPECT_EQ(problems[1].kind, problemkind::cutshort);
  EXPECT_EQ(problems[1].offset, 13u + 12u + 14u);
  EXPECT_EQ(problems[1].declared, 40);
  EXPECT_EQ(problems[1].present, 15u);
  EXPECT_EQ(hctest::listdir(out.path()),
            (std::vector<std::string>{"BMAP #1", "BMAP #3", "BMAP #4"}));
  EXPECT_EQ(hctest::readall(out.file("BMAP #4")), header(40, "BMAP", 4) + "cut");
  EXPECT_TRUE(hctest::listdir(in.path()) == std::vector<std::string>{"s"});

  std::vector<std::string> listed;
  sink.listed = [&](const char* name) {
    listed.push_back(name);
    // Returns false at the second name, which asks the loop to stop there.
    return listed.size() < 2;
  };
  options.mode = splitmode::list;
  fd = ::open(in.file("s").c_str(), O_RDONLY);
  result = splitstack(fd, options, sink);
  ::close(fd);
  EXPECT_TRUE(result.stopped);
  // CARD #2 is listed although options.type still asks for BMAP: the filter does not apply to a
  // listing. The name at which the sink said stop has already been received.
  EXPECT_EQ(listed, (std::vector<std::string>{"BMAP #1", "CARD #2"}));
}

}  // namespace
