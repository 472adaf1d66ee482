// stack2png on generated stacks with known layers, on damaged copies of
// them, and on the real stacks: cards composed as HyperCard drew them, every
// bitmap as woba2png would write it, and the index in the stack's order.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/tests/png_readback.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"
#include "woba/woba.h"

namespace pngstack2pngtest {

const std::string stack2png = STACK2PNG_PATH;

hcfix::bmapinput layer(std::int32_t id, int w, int h, hcfix::maskkind mask, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, h, w};
  in.image = hcfix::randomimage(w, h, seed);
  in.imagerect = {0, 0, h, w};
  in.mask = mask;
  in.maskimage = hcfix::randomimage(w, h, seed + 100, 0.5);
  in.maskrect = {0, 0, h, w};
  in.opts.seed = seed;
  return in;
}

// The card as HyperCard paints it: white, then each layer through its mask.
hcfix::bitimage compose(int w, int h, const std::vector<const hcfix::bmapinput*>& layers) {
  hcfix::bitimage canvas(w, h);
  for (const hcfix::bmapinput* l : layers) {
    hcfix::bitimage bits = hcfix::expectedbitmap(*l);
    hcfix::bitimage mask = hcfix::expectedmask(*l);
    for (int y = 0; y < std::min(h, bits.gheight()); ++y) {
      for (int x = 0; x < std::min(w, bits.gwidth()); ++x) {
        if (mask.get(x, y)) canvas.set(x, y, bits.get(x, y));
      }
    }
  }
  return canvas;
}

void expectcard(const std::string& path, const hcfix::bitimage& want) {
  pngcheck::header h = pngcheck::readheader(path);
  ASSERT_TRUE(h.ok) << path;
  EXPECT_EQ(h.colourtype, 0);
  EXPECT_EQ(h.bitdepth, 1);
  pngcheck::image img;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(path, img, error)) << error;
  ASSERT_EQ(img.width, want.gwidth());
  ASSERT_EQ(img.height, want.gheight());
  int wrong = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (!img.opaque(x, y) || img.black(x, y) != want.get(x, y)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << path;
}

// Card ids in the order the index page shows them.
std::vector<std::int32_t> indexorder(const std::string& html) {
  std::vector<std::int32_t> ids;
  const std::string key = " &middot; card id ";
  for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    ids.push_back(std::stoi(html.substr(at + key.size(), 12)));
  }
  return ids;
}

struct layered {
  hcfix::stackplan plan;
  std::map<std::int32_t, hcfix::bmapinput> bitmaps;
};

// Eight cards of 64x40 covering every way two layers meet.
layered layeredstack() {
  layered s;
  s.plan.cardwidth = 64;
  s.plan.cardheight = 40;
  auto add = [&](const hcfix::bmapinput& in) {
    s.bitmaps[in.id] = in;
    s.plan.bitmaps.push_back(hcfix::buildbmap(in));
  };
  add(layer(1, 64, 40, hcfix::maskkind::data, 1));
  s.plan.backgrounds = {{1000, 1}, {1001, 0}};
  add(layer(11, 64, 40, hcfix::maskkind::data, 11));  // mask partly set
  add(layer(12, 64, 40, hcfix::maskkind::none, 12));  // mask is the bitmap
  hcfix::bmapinput rect = layer(13, 64, 40, hcfix::maskkind::rectangle, 13);
  rect.maskrect = {5, 8, 30, 48};
  add(rect);
  hcfix::bmapinput clear = layer(14, 64, 40, hcfix::maskkind::data, 14);
  clear.maskimage = hcfix::bitimage(64, 40);  // mask clear everywhere
  add(clear);
  add(layer(15, 30, 20, hcfix::maskkind::data, 15));  // smaller than the card
  add(layer(16, 83, 51, hcfix::maskkind::data, 16));  // larger: cut to the card
  s.plan.cards = {{3000, 1000, 11}, {3001, 1000, 0},  {3002, 1001, 12}, {3003, 1001, 0},
                  {3004, 1000, 13}, {3005, 1000, 14}, {-5, 1000, 15},   {3006, 1001, 16}};
  s.plan.fileorder = {7, 6, 5, 4, 3, 2, 1, 0};
  s.plan.cardsperpage = 3;
  return s;
}

TEST(Stack2png, ComposesEveryCardFromItsLayers) {
  layered s = layeredstack();
  hctest::tempdir dir;
  const std::string name = "a<b>&\"c'#1 x.stak";
  hctest::writeall(dir.file(name), hcfix::buildstack(s.plan));
  hctest::runresult r = hctest::run(stack2png, {name}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string out = name + ".pictures";
  EXPECT_EQ(r.out, "8 cards and 7 bitmaps written to " + out + "\n");

  const hcfix::bmapinput* bg = &s.bitmaps[1];
  struct want {
    std::int32_t card;
    std::vector<const hcfix::bmapinput*> layers;
  };
  const want wants[] = {
      {3000, {bg, &s.bitmaps[11]}}, {3001, {bg}}, {3002, {&s.bitmaps[12]}}, {3003, {}},
      {3004, {bg, &s.bitmaps[13]}}, {3005, {bg, &s.bitmaps[14]}}, {-5, {bg, &s.bitmaps[15]}},
      {3006, {&s.bitmaps[16]}},
  };
  for (const want& w : wants) {
    SCOPED_TRACE(w.card);
    expectcard(dir.file(out + "/CARD #" + std::to_string(w.card) + ".png"),
               compose(64, 40, w.layers));
  }
  for (const auto& [id, in] : s.bitmaps) {
    SCOPED_TRACE(id);
    EXPECT_EQ(pngcheck::wrongpixels(dir.file(out + "/BMAP #" + std::to_string(id) + ".png"),
                                    hcfix::expectedbitmap(in), hcfix::expectedmask(in)),
              0);
  }

  const std::string html = hctest::readall(dir.file(out + "/index.html"));
  EXPECT_EQ(indexorder(html),
            (std::vector<std::int32_t>{3000, 3001, 3002, 3003, 3004, 3005, -5, 3006}));
  EXPECT_NE(html.find("<title>a&lt;b&gt;&amp;&quot;c&#39;#1 x.stak</title>"), std::string::npos);
  EXPECT_EQ(html.find(name), std::string::npos);
  EXPECT_NE(html.find("64 &times; 40"), std::string::npos);
  EXPECT_NE(html.find("href=\"CARD%20%23-5.png\""), std::string::npos);
  EXPECT_NE(html.find("src=\"CARD%20%233000.png\""), std::string::npos);
  EXPECT_NE(html.find("Buttons, fields and their text are drawn"), std::string::npos);
  // The background's picture is the only bitmap no card refers to.
  EXPECT_NE(html.find("BMAP #1 &middot; picture of background BKGD #1000"), std::string::npos);
  EXPECT_EQ(html.find("src=\"BMAP%20%2311.png\""), std::string::npos);
  EXPECT_NE(html.find("src=\"BMAP%20%231.png\""), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(Stack2png, OldStacksTakeTheSizeOfTheirPictures) {
  hcfix::stackplan plan;
  plan.cardwidth = 0;
  plan.cardheight = 0;
  plan.bitmaps = {hcfix::buildbmap(layer(1, 96, 50, hcfix::maskkind::data, 1)),
                  hcfix::buildbmap(layer(2, 40, 24, hcfix::maskkind::data, 2))};
  plan.backgrounds = {{10, 1}, {11, 0}};
  plan.cards = {{20, 10, 2}, {21, 10, 0}, {22, 11, 0}};
  hctest::tempdir dir;
  hctest::writeall(dir.file("old"), hcfix::buildstack(plan));
  hctest::runresult r = hctest::run(stack2png, {"old", "pics"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  struct size { std::int32_t card; int w, h; };
  for (const size& s : {size{20, 40, 24}, size{21, 96, 50}, size{22, 512, 342}}) {
    SCOPED_TRACE(s.card);
    pngcheck::header h = pngcheck::readheader(dir.file("pics/CARD #" + std::to_string(s.card) + ".png"));
    EXPECT_EQ(h.width, s.w);
    EXPECT_EQ(h.height, s.h);
  }
}

// A stack small enough to damage case by case: cards 3000..3003 in stack
// order, stored in the file in another order, on two pages.
hcfix::stackplan smallstack() {
  hcfix::stackplan plan;
  plan.cardwidth = 32;
  plan.cardheight = 16;
  plan.bitmaps = {hcfix::buildbmap(layer(1, 32, 16, hcfix::maskkind::data, 1)),
                  hcfix::buildbmap(layer(11, 32, 16, hcfix::maskkind::data, 11)),
                  hcfix::buildbmap(layer(12, 32, 16, hcfix::maskkind::none, 12))};
  plan.backgrounds = {{1000, 1}};
  plan.cards = {{3000, 1000, 11}, {3001, 1000, 0}, {3002, 1000, 12}, {3003, 1000, 0}};
  plan.fileorder = {2, 0, 3, 1};
  plan.cardsperpage = 2;
  return plan;
}

std::string patch32(std::string stack, const std::string& type, std::int32_t id, std::size_t at,
                    std::uint32_t value) {
  std::size_t block = hcfix::findblock(stack, type, id);
  EXPECT_NE(block, std::string::npos) << type << " #" << id;
  if (block != std::string::npos) hcfix::put32(stack, block + at, value);
  return stack;
}

std::string patch16(std::string stack, const std::string& type, std::int32_t id, std::size_t at,
                    std::uint16_t value) {
  std::size_t block = hcfix::findblock(stack, type, id);
  EXPECT_NE(block, std::string::npos) << type << " #" << id;
  if (block != std::string::npos) hcfix::put16(stack, block + at, value);
  return stack;
}

TEST(Stack2png, DamagedStacksWriteWhatTheyCanAndSaySo) {
  const hcfix::stackplan plan = smallstack();
  const std::string good = hcfix::buildstack(plan);
  hcfix::stackplan nolist = plan;
  nolist.withlist = false;
  hcfix::stackplan twice = plan;
  twice.extra = {hcfix::cardblock(3000, 0, 1000)};
  hcfix::stackplan shortcard = plan;
  shortcard.extra = {hcfix::makeblock("CARD", 3009, std::string(8, '\0'))};
  const std::vector<std::int32_t> listorder = {3000, 3001, 3002, 3003};
  const std::vector<std::int32_t> fileorder = {3002, 3000, 3003, 3001};
  const std::size_t lastcard = hcfix::findblock(good, "CARD", 3001);

  struct testcase {
    const char* name;
    std::string stack;
    int status;
    std::string err;  // a part of standard error
    std::vector<std::int32_t> order;
    std::string summary;
  };
  const testcase cases[] = {
      {"intact", good, 0, "", listorder, "4 cards and 3 bitmaps"},
      // The stack's order as the stack model reads it: a page or entry that
      // cannot be used is skipped, the rest kept, the cards no page lists
      // placed after the others in file order.
      {"no LIST", hcfix::buildstack(nolist), 1,
       "stack2png: s.stak: STAK #-1 at 52: LIST #0 is not there; cards are taken in file order",
       fileorder, "4 cards and 3 bitmaps"},
      {"PAGE missing", hcfix::withoutblock(good, "PAGE", 201), 1,
       "PAGE #201 is not there; its cards are skipped", listorder, "4 cards"},
      {"LIST card count wrong", patch32(good, "LIST", 100, 0x18, 5), 1,
       "says 5 cards; its pages count 4", listorder, "4 cards"},
      {"LIST page table too long", patch32(good, "LIST", 100, 0x10, 0x7FFFFFFF), 1,
       "2147483647 pages claimed; the block holds 2", listorder, "4 cards"},
      {"LIST page count negative", patch32(good, "LIST", 100, 0x10, 0xFFFFFFFF), 1,
       "4294967295 pages claimed; the block holds 2", listorder, "4 cards"},
      {"LIST entry size 0", patch16(good, "LIST", 100, 0x1C, 0), 1,
       "page entry size 0 is too small; cards are taken in file order", fileorder, "4 cards"},
      {"PAGE too many entries", patch32(good, "LIST", 100, 0x30 + 4, 0xFFFF0000), 1,
       "65535 cards claimed for PAGE #200; it holds 253", listorder, "4 cards"},
      {"PAGE lists an unknown card", patch32(good, "PAGE", 200, 0x18, 9999), 1,
       "lists CARD #9999, which is not there; skipped", {3001, 3002, 3003, 3000}, "4 cards"},
      {"a card's bitmap missing", hcfix::withoutblock(good, "BMAP", 11), 1,
       "picture BMAP #11 is not there", listorder, "4 cards and 2 bitmaps"},
      {"a background missing", hcfix::withoutblock(good, "BKGD", 1000), 1,
       "background #1000 is not there", listorder, "4 cards and 3 bitmaps"},
      {"a bitmap refused", patch16(good, "BMAP", 11, 24, 100), 1, "BMAP #11 at ", listorder,
       "4 cards and 2 of 3 bitmaps"},
      {"the file cut short", hcfix::cutshort(good, lastcard + 30), 1,
       "CARD #3001 at " + std::to_string(lastcard) + ": cut short: 64 bytes declared, 30 present",
       listorder, "3 of 4 cards"},
      {"a block size below 12", hcfix::withblocksize(good, lastcard, 5), 1,
       "block size 5 at offset " + std::to_string(lastcard) +
           " is below 12; the stack cannot be read past it",
       {3000, 3002, 3003}, "3 cards and 3 bitmaps"},
      {"a card id twice", hcfix::buildstack(twice), 1,
       "a second block of this type and id; only the first is read", listorder,
       "4 cards and 3 bitmaps"},
      // What a card too short holds is read as far as it goes: a card
      // without a picture or background.
      {"a card too short", hcfix::buildstack(shortcard), 1, "too short for its part and text counts",
       {3000, 3001, 3002, 3003, 3009}, "5 cards"},
      {"a block without a type, cut short",
       hcfix::cutshort(good + hcfix::makeblock(std::string(4, '\0'), 5, std::string(40, 'x')),
                       good.size() + 20),
       1, ": \\x00\\x00\\x00\\x00 #5 at " + std::to_string(good.size()) + ": cut short",
       listorder, "4 cards and 3 bitmaps"},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), c.stack);
    hctest::runresult r = hctest::run(stack2png, {"s.stak", "out"}, dir.path());
    EXPECT_EQ(r.status, c.status);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Every diagnostic is one line of its own.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1, ++lines) {
      // ... and names the stack first, so a loop over many stacks shows which
      // one is damaged.
      EXPECT_EQ(r.err.compare(at, 19, "stack2png: s.stak: "), 0) << r.err;
      if (r.err.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(r.out.compare(0, c.summary.size(), c.summary), 0) << r.out;
    EXPECT_EQ(indexorder(hctest::readall(dir.file("out/index.html"))), c.order);
    for (const std::string& f : hctest::listdir(dir.file("out"))) {
      EXPECT_EQ(f.find(".png."), std::string::npos) << "left behind: " << f;
    }
  }
}

TEST(Stack2png, RefusesWhatItCannotRun) {
  struct testcase {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // written as "in" when not empty
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> files;
  };
  const std::string good = hcfix::buildstack(smallstack());
  const testcase cases[] = {
      {"no argument", {}, "", 2, "", "stack2png: usage: ", {}},
      {"missing stack", {"nothere"}, "", 1, "", "stack2png: nothere: ", {}},
      {"a directory", {"."}, "", 1, "", "stack2png: .: ", {}},
      {"not a stack", {"in"}, std::string(5000, 'x'), 1, "", "stack2png: in: not a stack: the first block is",
       {"in"}},
      {"no thread count", {"-j"}, "", 2, "", "stack2png: -j: needs a number of threads", {}},
      {"no threads", {"-j", "0", "in"}, good, 2, "", "stack2png: -j 0: not a number", {"in"}},
      {"too many threads", {"-j2000", "in"}, good, 2, "", "stack2png: -j 2000: not a number", {"in"}},
      {"thread count not a number", {"-j", "x4", "in"}, good, 2, "", "stack2png: -j x4: ", {"in"}},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    if (!c.input.empty()) hctest::writeall(dir.file("in"), c.input);
    hctest::runresult r = hctest::run(stack2png, c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(hctest::listdir(dir.path()), c.files);
  }
}

// Runs stack2png with its standard error on a pseudo-terminal, as on a
// user's screen; returns what the terminal showed, and the exit status.
std::string runonterminal(const std::vector<std::string>& args, const std::string& cwd,
                          int& status) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return "";
  }
  std::string slave = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    int null = ::open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(null, 1);
    ::dup2(fd, 2);
    std::vector<char*> argv = {const_cast<char*>(stack2png.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(stack2png.c_str(), argv.data());
    ::_exit(127);
  }
  std::string shown;
  char buf[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has closed the terminal
    shown.append(buf, static_cast<std::size_t>(n));
  }
  ::waitpid(pid, &status, 0);
  ::close(master);
  return shown;
}

TEST(Stack2png, ProgressLineOnlyOnATerminal) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), hcfix::buildstack(smallstack()));
  int status = -1;
  std::string shown = runonterminal({"s.stak", "out"}, dir.path(), status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(shown.find("\rcards 1/4"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rcards 4/4"), std::string::npos) << shown;
  // Updated in place and wiped at the end: no line is ever ended.
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
  // Through a pipe nothing at all (the damage cases check stderr too).
  hctest::runresult r = hctest::run(stack2png, {"s.stak", "out"}, dir.path());
  EXPECT_EQ(r.err, "");
}

// What an archive may ship in a ready-made output folder: a link out of it
// at the page's name, a link to a device at a picture's name, a FIFO at a
// card's name. Nothing is written through a link (each is replaced by the
// file), the FIFO is reported and left alone, and nothing waits on it.
TEST(Stack2png, NothingWrittenThroughWhatIsPlantedInItsFolder) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), hcfix::buildstack(smallstack()));
  hctest::writeall(dir.file("outside"), "keep");
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../outside", dir.file("out/index.html").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.file("out/BMAP #11.png").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("out/CARD #3001.png").c_str(), 0644), 0);
  hctest::runresult r = hctest::run(stack2png, {"s.stak", "out"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "stack2png: s.stak: out/CARD #3001.png: cannot write: not a regular file (a "
                   "FIFO, device or socket); left alone\n");
  EXPECT_EQ(hctest::readall(dir.file("outside")), "keep");
  struct stat st;
  for (const char* name : {"out/index.html", "out/BMAP #11.png"}) {
    ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  ASSERT_EQ(::lstat(dir.file("out/CARD #3001.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(r.out, "3 of 4 cards and 3 bitmaps written to out\n");

  // The folder named after the stack is not followed when it is a link; one
  // the user names is.
  ASSERT_EQ(::symlink("out", dir.file("s.stak.pictures").c_str()), 0);
  r = hctest::run(stack2png, {"s.stak"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("stack2png: s.stak: s.stak.pictures: is a symbolic link", 0), 0u) << r.err;
  EXPECT_EQ(hctest::run(stack2png, {"s.stak", "s.stak.pictures"}, dir.path()).status, 1);
  EXPECT_TRUE(hctest::exists(dir.file("out/CARD #3000.png")));
}

TEST(Stack2png, SummaryThatCannotBeWritten) {
  if (!hctest::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), hcfix::buildstack(smallstack()));
  hctest::runresult r = hctest::run(
      "/bin/sh", {"-c", "exec \"$0\" s.stak out >/dev/full", stack2png}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "stack2png: standard output: No space left on device\n");
}

// The stack with the image data of bitmap `id` overwritten part of the way
// in, so that it decodes only that far.
std::string damagedrows(const std::string& stack, std::int32_t id) {
  const std::size_t block = hcfix::findblock(stack, "BMAP", id);
  const std::size_t image = block + 64 + hcfix::get32(stack, block + 56);
  return hcfix::overwrite(stack, image + 8, 64, 0xFF);
}

// A bitmap that many cards share is decoded and reported once, whether it is
// refused outright or damaged part of the way.
TEST(Stack2png, SharedDamagedBitmapReportedOnce) {
  hcfix::stackplan plan = smallstack();
  plan.cards.clear();
  for (std::int32_t i = 0; i < 40; ++i) plan.cards.push_back({4000 + i, 1000, i % 3 == 2 ? 0 : 11});
  plan.fileorder.clear();
  const std::string good = hcfix::buildstack(plan);
  struct testcase {
    const char* name;
    std::string stack;
    const char* note;  // what each card using it says on the index page
  };
  const testcase cases[] = {
      {"refused", patch16(good, "BMAP", 11, 24, 100), "its picture BMAP #11 could not be drawn: "},
      {"damaged", damagedrows(good, 11),
       "its picture is damaged: drawn as far as it could be read"},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), c.stack);
    hctest::runresult r = hctest::run(stack2png, {"s.stak", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    std::size_t reports = 0;
    for (std::size_t at = r.err.find("BMAP #11 at "); at != std::string::npos;
         at = r.err.find("BMAP #11 at ", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, 1u) << r.err;
    const std::string html = hctest::readall(dir.file("out/index.html"));
    std::size_t notes = 0;
    for (std::size_t at = html.find(c.note); at != std::string::npos;
         at = html.find(c.note, at + 1)) {
      ++notes;
    }
    EXPECT_EQ(notes, 27u) << html;
  }
}

// Everything a run leaves: each file of its folder with its bytes, and what
// it said and returned.
std::map<std::string, std::string> runresults(const std::string& stack, const std::string& threads) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), stack);
  hctest::runresult r = hctest::run(stack2png, {"-j", threads, "s.stak", "out"}, dir.path());
  std::map<std::string, std::string> got;
  for (const std::string& n : hctest::listdir(dir.file("out"))) got[n] = hctest::readall(dir.file("out/" + n));
  got["(status)"] = std::to_string(r.status);
  got["(stdout)"] = r.out;
  got["(stderr)"] = r.err;
  return got;
}

// Cards are decoded and encoded on as many threads as asked; every file,
// message and the page are the same byte for byte whatever their number,
// damaged bitmaps, shared ones and many cards per background included.
TEST(Stack2png, SameOutputWhateverTheThreads) {
  hcfix::stackplan many = layeredstack().plan;
  for (std::int32_t i = 0; i < 60; ++i) {
    many.cards.push_back({5000 + i, i % 4 == 0 ? 0 : 1000 + i % 2, std::int32_t(11 + i % 6)});
  }
  many.fileorder.clear();
  const std::string good = hcfix::buildstack(many);
  const struct {
    const char* name;
    std::string stack;
  } cases[] = {
      {"whole", good},
      {"damaged and refused bitmaps", patch16(damagedrows(good, 12), "BMAP", 13, 42, 100)},
      {"background picture refused", patch16(good, "BMAP", 1, 24, 100)},
      {"cut short", good.substr(0, good.size() * 19 / 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto one = runresults(c.stack, "1");
    EXPECT_GT(one.size(), 10u);
    EXPECT_EQ(runresults(c.stack, "8"), one);
    EXPECT_EQ(runresults(c.stack, "3"), one);
  }
}

// A bitmap that cannot be decoded at all is refused even when the card
// before it had a picture: nothing of that picture is taken for it.
TEST(Stack2png, RefusedBitmapAfterAGoodOne) {
  // BMAP #13's rectangle turned inside out; card 3000 (BMAP #11) comes
  // before card 3004 in their background.
  const std::string stack = patch16(hcfix::buildstack(layeredstack().plan), "BMAP", 13, 42, 100);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), stack);
    hctest::runresult r = hctest::run(stack2png, {"-j", threads, "s.stak", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("BMAP #13 at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("picture rectangle with right left of left"), std::string::npos) << r.err;
    EXPECT_FALSE(hctest::exists(dir.file("out/BMAP #13.png")));
    EXPECT_NE(hctest::readall(dir.file("out/index.html")).find("its picture BMAP #13 could not be drawn"),
              std::string::npos);
  }
}

// The index page says for every card what is missing or damaged, lists the
// bitmaps that could not be drawn with the reason, loads its images lazily
// in a grid that follows the window's width, and shows card names.
TEST(Stack2png, IndexSaysWhatEachCardLacks) {
  const std::string good = hcfix::buildstack(smallstack());
  std::string named = good;
  const std::string name = "Caf\x8e<&";  // Mac OS Roman; the card block holds 7 bytes and a NUL
  named.replace(hcfix::findblock(good, "CARD", 3001) + 0x36, name.size() + 1,
                name + std::string(1, '\0'));
  struct testcase {
    const char* name;
    std::string stack;
    std::vector<std::string> want;  // parts of the page
  };
  const testcase cases[] = {
      {"a picture missing", hcfix::withoutblock(good, "BMAP", 12),
       {"card id 3002<br>its picture BMAP #12 is not in the stack"}},
      {"a background missing", hcfix::withoutblock(good, "BKGD", 1000),
       {"card id 3000<br>its background BKGD #1000 is not in the stack",
        "card id 3003<br>its background BKGD #1000 is not in the stack"}},
      {"a background's picture missing", hcfix::withoutblock(good, "BMAP", 1),
       {"card id 3001<br>its background&#39;s picture BMAP #1 is not in the stack"}},
      {"a picture refused", patch16(good, "BMAP", 11, 24, 100),
       {"card id 3000<br>its picture BMAP #11 could not be drawn: ",
        "<h2>Bitmaps that could not be drawn</h2>\n<ul class=\"refused\">\n<li>BMAP #11: "}},
      {"a card name", named,
       {"card id 3001 &middot; <q>Caf\xc3\xa9&lt;&amp;</q>", "auto-fill"}},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), c.stack);
    hctest::run(stack2png, {"s.stak", "out"}, dir.path());
    const std::string html = hctest::readall(dir.file("out/index.html"));
    for (const std::string& w : c.want) EXPECT_NE(html.find(w), std::string::npos) << w << "\n" << html;
    // Every image waits until it is near the window.
    std::size_t images = 0, lazy = 0;
    for (std::size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1)) {
      ++images;
      lazy += html.compare(at, 20, "<img loading=\"lazy\" ") == 0 ? 1 : 0;
    }
    EXPECT_GT(images, 0u);
    EXPECT_EQ(lazy, images);
  }
}

// The real stacks: every card a picture of its card's size, every bitmap
// exactly as the decoder gives it, the index in LIST/PAGE order.
class RealStack : public testing::TestWithParam<std::string> {};

std::uint16_t be16(const std::string& s, std::size_t at) { return hcfix::get16(s, at); }
std::int32_t be32(const std::string& s, std::size_t at) {
  return static_cast<std::int32_t>(hcfix::get32(s, at));
}

TEST_P(RealStack, EveryCardAndBitmapWritten) {
  const std::string path = GetParam();
  const std::string stack = hctest::readall(path);
  std::map<std::int32_t, std::string> pages, cards, bitmaps, bkgds;
  std::vector<std::int32_t> fileorder;
  std::string stak, list;
  for (const hcfix::blockplace& b : hcfix::blocksof(stack)) {
    std::string bytes = stack.substr(b.offset, b.size);
    if (b.type == "STAK") stak = bytes;
    if (b.type == "LIST") list = bytes;
    if (b.type == "PAGE") pages[b.id] = bytes;
    if (b.type == "CARD") {
      cards[b.id] = bytes;
      fileorder.push_back(b.id);
    }
    if (b.type == "BMAP") bitmaps[b.id] = bytes;
    if (b.type == "BKGD") bkgds[b.id] = bytes;
  }
  std::vector<std::int32_t> order;
  const std::uint16_t entry = be16(list, 0x1C);
  for (std::int32_t p = 0; p < be32(list, 0x10); ++p) {
    const std::string& page = pages[be32(list, 0x30 + 6 * p)];
    for (int e = 0; e < be16(list, 0x30 + 6 * p + 4); ++e) {
      order.push_back(be32(page, 0x18 + e * entry));
    }
  }
  ASSERT_EQ(order.size(), cards.size());

  hctest::tempdir dir;
  hctest::runresult r = hctest::run(stack2png, {path, dir.file("out")}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(indexorder(hctest::readall(dir.file("out/index.html"))), order);

  auto bitmapsize = [&](std::int32_t id, int& w, int& h) {
    if (id == 0 || bitmaps.count(id) == 0) return false;
    const std::string& b = bitmaps[id];
    w = be16(b, 30) - be16(b, 26);
    h = be16(b, 28) - be16(b, 24);
    return true;
  };
  for (const auto& [id, card] : cards) {
    SCOPED_TRACE("CARD #" + std::to_string(id));
    int w = be16(stak, 0x1BA), h = be16(stak, 0x1B8);
    if (w == 0 && h == 0 && !bitmapsize(be32(card, 0x10), w, h) &&
        !bitmapsize(be32(bkgds[be32(card, 0x24)], 0x10), w, h)) {
      w = 512;
      h = 342;
    }
    pngcheck::header head = pngcheck::readheader(dir.file("out/CARD #" + std::to_string(id) + ".png"));
    ASSERT_TRUE(head.ok);
    EXPECT_EQ(head.width, w);
    EXPECT_EQ(head.height, h);
  }
  for (const auto& [id, block] : bitmaps) {
    SCOPED_TRACE("BMAP #" + std::to_string(id));
    picture want;
    ASSERT_TRUE(woba_decode(want, block.data(), block.size()).ok());
    const int w = want.gwidth(), h = want.gheight();
    EXPECT_EQ(pngcheck::wrongpixels(
                  dir.file("out/BMAP #" + std::to_string(id) + ".png"),
                  hcfix::bitimage::fromrows(want.gbitmap(), want.growbytes(), w, h),
                  hcfix::bitimage::fromrows(want.gmask(), want.gmaskrowbytes(), w, h)),
              0);
  }
}

TEST_P(RealStack, SameOutputWhateverTheThreads) {
  const std::string stack = hctest::readall(GetParam());
  const auto one = runresults(stack, "1");
  EXPECT_EQ(one.at("(status)"), "0");
  EXPECT_EQ(runresults(stack, "8"), one);
}

std::string testname(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stacks, RealStack, testing::ValuesIn(hctest::realstacks()), testname);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealStack);

// The stack tests above are made from the folder's list, so a named folder
// without stacks would make none of them, and pass; this one fails instead.
TEST(RealStacks, Present) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real-stack folder named (HC_STACKS)";
  EXPECT_FALSE(hctest::realstacks().empty());
}

}  // namespace pngstack2pngtest
