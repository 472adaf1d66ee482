// stack2res on the real stacks: every resource listed, icons that read back
// pixel-exact, sounds whose WAV files carry the header's samples and rate.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "resource/fork.h"
#include "resource/icons.h"
#include "base/text.h"
#include "resource/sound.h"
#include "testing/wrapwriters.h"
#include "testing/testhelp.h"

namespace {

// Runs stack2res as a separate program and checks what it leaves behind. The Export tests share
// one set of results: the suite set-up exports each real stack that has a .rsrc file beside it
// into a folder of its own, and reads the same fork again with readfork, so that a test can hold a
// written file against the resource it came from. Those tests are skipped when there are no
// stacks. The Stack2res tests build small inputs in their own scratch folders instead, and look at
// the exit status, the messages, the files written and the treatment of links and a FIFO.
struct exported {
  std::string stack, rsrc, dir;
  resource::forkmap map;
  nlohmann::json index;
};

// Runs stack2res on every real stack that has a fork, once for all tests.
class Export : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch = new hctest::tempdir;
    all = new std::vector<exported>;
    for (const std::string& stak : hctest::realstacks()) {
      // Five characters are cut and .rsrc put in their place, so a/Home.stak looks for
      // a/Home.rsrc. A stack without that file is passed over and adds nothing to the totals
      // checked below.
      std::string rsrc = stak.substr(0, stak.size() - 5) + ".rsrc";
      if (!hctest::exists(rsrc)) continue;
      exported e;
      e.stack = stak;
      e.rsrc = hctest::readall(rsrc);
      e.dir = scratch->file(stak.substr(stak.rfind('/') + 1) + ".resources");
      // A bad exit status is recorded without stopping the set-up. The index is still read below,
      // and parse throws if it is not valid JSON.
      hctest::runresult r = hctest::run(STACK2RES_PATH, {stak, e.dir}, scratch->path());
      EXPECT_EQ(r.status, 0) << r.err;
      e.map = resource::readfork(base::bytes(e.rsrc));
      e.index = nlohmann::json::parse(hctest::readall(e.dir + "/index.json"));
      all->push_back(std::move(e));
    }
  }
  static void TearDownTestSuite() {
    delete all;
    delete scratch;
  }
  void SetUp() override {
    // Skipping here keeps the test body from running. ColourIconsUseTheSystemPalettes relies on
    // that, as it takes all->front() without a check of its own.
    if (all->empty()) GTEST_SKIP() << "real stacks not found";
  }
  static hctest::tempdir* scratch;
  static std::vector<exported>* all;
};
hctest::tempdir* Export::scratch = nullptr;
std::vector<exported>* Export::all = nullptr;

TEST_F(Export, IndexListsEveryResourceAndItsFile) {
  std::size_t total = 0;
  for (const exported& e : *all) {
    SCOPED_TRACE(e.stack);
    const nlohmann::json& list = e.index["resources"];
    // ASSERT, because the loop below uses one counter for both lists. The order is fixed too: item
    // i of the index must describe entry i of the fork's map.
    ASSERT_EQ(list.size(), e.map.entries.size());
    EXPECT_EQ(e.index["source"]["wrapper"], "bare data fork");
    EXPECT_EQ(e.index["source"]["resource_fork"]["wrapper"], "resource fork");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const resource::entry& r = e.map.entries[i];
      EXPECT_EQ(list[i]["type"], r.type);
      EXPECT_EQ(list[i]["id"], r.id);
      EXPECT_EQ(list[i]["size"], r.data.size());
      if (r.hasname) {
        EXPECT_EQ(list[i]["name"], base::macromantoutf8(r.name));
      } else {
        // A resource without a name must give JSON null, which keeps it apart from one whose name
        // is an empty string.
        EXPECT_TRUE(list[i]["name"].is_null());
      }
      std::string file = list[i]["file"];
      // The part before the first dot is compared alone, since the extension depends on how the
      // resource was written: ICON_1.png for a converted icon, ICON_3.bin for one kept as it is.
      EXPECT_EQ(file.substr(0, file.find('.')), resource::filestem(r.type, r.id));
      EXPECT_TRUE(hctest::exists(e.dir + "/" + file)) << file;
      ++total;
    }
    // Every resource has a file, and there is nothing else but the index.
    EXPECT_EQ(hctest::listdir(e.dir).size(), list.size() + 1);
  }
  // The sum is 125. Like the 12 icons and 67 sounds in later tests it holds for the full set of
  // real stacks, so a change to that set means new figures here.
  EXPECT_EQ(total, 6u * 3 + 56 + 9 + 4 + 28 + 4 + 6);
  // Names are Mac Roman in the fork, UTF-8 in the index.
  bool umlaut = false;
  // The letter is the single byte 0x9F in Mac Roman and the two bytes C3 BC in UTF-8, so a name
  // copied without conversion would not match. One match in the whole set is enough.
  for (const exported& e : *all)
    for (const auto& item : e.index["resources"]) umlaut = umlaut || item["name"] == "dast\u00fcr";
  EXPECT_TRUE(umlaut);
}

TEST_F(Export, IconsReadBackPixelExact) {
  int icons = 0;
  for (const exported& e : *all) {
    for (const resource::entry& r : e.map.entries) {
      if (r.type != "ICON" && r.type != "ICN#") continue;
      SCOPED_TRACE(e.stack + " " + r.type + " " + std::to_string(r.id));
      pngcheck::image png;
      std::string error;
      ASSERT_TRUE(pngcheck::decode(e.dir + "/" + resource::filestem(r.type, r.id) + ".png", png,
                                   error))
          << error;
      ASSERT_EQ(png.width, 32);
      ASSERT_EQ(png.height, 32);
      // Misses are counted and checked once per icon, so a bad icon gives one failure instead of
      // one for each of its pixels.
      int wrong = 0;
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          // A row is 4 bytes with the leftmost pixel in the top bit: x = 10, y = 3 is byte 3 * 4 +
          // 1 = 13, shifted right by 7 - 2 = 5.
          bool black = (r.data.u8(y * 4 + x / 8) >> (7 - x % 8)) & 1;
          // An ICN# holds its mask as a second 128-byte bitmap after the icon. An ICON has none,
          // so its black pixels serve as the mask and its white ones must come out transparent.
          bool mask = r.type == "ICON" ? black : (r.data.u8(128 + y * 4 + x / 8) >> (7 - x % 8)) & 1;
          if (png.opaque(x, y) != mask) ++wrong;
          // Colour is compared under the mask alone; what a transparent pixel holds is left open.
          // The white check that follows catches a grey, which would pass as "not black".
          if (mask && png.black(x, y) != black) ++wrong;
          if (mask && !black && !png.white(x, y)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
      // Adds 1 for an ICON and 0 for an ICN#, so the total below leaves out the ICN# resources
      // although they are compared as well.
      icons += r.type == "ICON";
    }
  }
  EXPECT_EQ(icons, 12);
}

TEST_F(Export, ColourIconsUseTheSystemPalettes) {
  const exported& e = all->front();
  for (const char* type : {"icl4", "icl8"}) {
    SCOPED_TRACE(type);
    const resource::entry* r = e.map.find(type, -16455);
    // The mask comes from the ICN# of the same id, as the colour data read below holds palette
    // indexes only.
    const resource::entry* mask = e.map.find("ICN#", -16455);
    ASSERT_TRUE(r && mask);
    pngcheck::image png;
    std::string error;
    ASSERT_TRUE(pngcheck::decode(e.dir + "/" + resource::filestem(type, -16455) + ".png", png, error));
    int depth = type[3] == '4' ? 4 : 8, wrong = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Finds the byte for either depth. For icl4, x = 5, y = 1 is pixel 37, and 37 * 4 / 8 =
        // 18; x is odd, so the next line takes the low four bits. For icl8 the byte number is the
        // pixel number.
        unsigned v = r->data.u8(std::size_t(y * 32 + x) * depth / 8);
        if (depth == 4) v = x % 2 ? v & 15 : v >> 4;
        std::uint32_t rgb = depth == 4 ? resource::systemcolour4(v) : resource::systemcolour8(v);
        bool opaque = (mask->data.u8(128 + y * 4 + x / 8) >> (7 - x % 8)) & 1;
        if (png.opaque(x, y) != opaque) ++wrong;
        if (opaque && (png.sample(x, y, 0) != rgb >> 16 || png.sample(x, y, 1) != ((rgb >> 8) & 255) ||
                       png.sample(x, y, 2) != (rgb & 255)))
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // Fixed points of the palettes: white first, black last.
  EXPECT_EQ(resource::systemcolour4(0), 0xFFFFFFu);
  EXPECT_EQ(resource::systemcolour4(15), 0u);
  EXPECT_EQ(resource::systemcolour8(0), 0xFFFFFFu);
  // The first 215 entries are a colour cube with six steps a channel from FF down to 00, red
  // changing slowest: 35 = 0 * 36 + 5 * 6 + 5 is full red without green or blue. Entry 215 starts
  // the ramps after the cube, and 254 is the last grey before black.
  EXPECT_EQ(resource::systemcolour8(35), 0xFF0000u);
  EXPECT_EQ(resource::systemcolour8(215), 0xEE0000u);
  EXPECT_EQ(resource::systemcolour8(254), 0x111111u);
  EXPECT_EQ(resource::systemcolour8(255), 0u);
}

TEST_F(Export, SoundsKeepTheirSamplesAndRate) {
  std::map<std::string, int> codecs;
  for (const exported& e : *all) {
    for (const resource::entry& r : e.map.entries) {
      if (r.type != "snd ") continue;
      SCOPED_TRACE(e.stack + " snd " + std::to_string(r.id));
      resource::sound s;
      std::string reason;
      ASSERT_TRUE(resource::readsound(r.data, s, reason)) << reason;
      EXPECT_FALSE(s.cut);
      ++codecs[resource::codecname(s.codec)];
      std::string wav = e.dir + "/" + resource::filestem(r.type, r.id) + ".wav";
      SF_INFO info{};
      SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
      // For a compressed sound the header's frames are packets, so the WAV is held against
      // samplecount: 100 packets of MACE 3:1 make 600 samples.
      EXPECT_EQ(std::uint64_t(info.frames), s.samplecount());
      EXPECT_EQ(info.channels, 1);
      // The rate is 16.16 fixed point: 0x56EE is 22254 and 0x8BA3 / 65536 about 0.55, which rounds
      // to 22255. The other sounds in these stacks must come out at 22050.
      EXPECT_EQ(info.samplerate, (s.rate == 0x56EE8BA3u ? 22255 : 22050));
      std::vector<short> got(std::size_t(info.frames));
      EXPECT_EQ(sf_readf_short(f, got.data(), info.frames), info.frames);
      sf_close(f);
      if (s.codec == resource::soundcodec::pcm8) {
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        int differ = 0;
        // libsndfile widens 8-bit samples to 16 bits, so 0x80 must read as 0, 0xFF as 127 * 256 =
        // 32512 and 0x00 as -32768.
        for (std::size_t i = 0; i < got.size(); ++i)
          differ += got[i] != (int(s.samples.u8(i)) - 128) * 256;
        EXPECT_EQ(differ, 0);
      } else {
        // Decoded sound, not silence.
        int loud = 0;
        for (short v : got) loud += v > 2048 || v < -2048;
        // More than one sample in a hundred must pass 2048 either way, a sixteenth of full scale.
        // With 1000 samples that takes at least 11.
        EXPECT_GT(loud, int(got.size() / 100));
      }
    }
  }
  // As the notes on the forks say: uncompressed and both MACE ratios.
  EXPECT_EQ(codecs["8-bit"] + codecs["MACE 3:1"] + codecs["MACE 6:1"], 67);
  // The sum above could be met by one codec alone, so each must also occur. A codec not met reads
  // as 0, since operator[] makes the missing entry.
  EXPECT_GT(codecs["8-bit"], 0);
  EXPECT_GT(codecs["MACE 3:1"], 0);
  EXPECT_GT(codecs["MACE 6:1"], 0);
}

}  // namespace

namespace {

// The program's answers to inputs that are not a good stack with a fork.
TEST(Stack2res, CommandLineAndInputs) {
  hctest::tempdir t;
  std::string data(600, '\0');
  data.replace(4, 4, "STAK");
  // Whole resources stand beside two flawed ones. ICON 3 has 100 bytes, not 128. The snd with id 6
  // keeps 43 bytes: 20 before the sound header (2 + 2 + 6 + 2 + 8 for one synth and one command),
  // the 22-byte header, and 1 sample of the 3 it promises.
  const std::string fork = wrapfix::fork({{"ICON", 1, "one", std::string(128, '\x0F')},
                                          {"snd ", 2, "", wrapfix::snd(1, wrapfix::standard("\x80\x81", 0x56220000u))},
                                          {"ICON", 3, "", std::string(100, 'x')},
                                          {"STR ", 4, "", "\x05hello"},
                                          {"PICT", 5, "", "pict"},
                                          {"snd ", 6, "", wrapfix::snd(1, wrapfix::standard("\x80\x81\x82", 0x56220000u)).substr(0, 20 + 22 + 1)}});
  hctest::writeall(t.file("bare"), data);
  hctest::writeall(t.file("mb"), wrapfix::macbinary("s", data, fork, 2));
  // MacBinary pads each fork to a multiple of 128, so the 600-byte data fork fills 640 after the
  // 128-byte header. The cut leaves the stack whole and 300 bytes of the resource fork.
  hctest::writeall(t.file("cut"), wrapfix::macbinary("s", data, fork, 2).substr(0, 128 + 640 + 300));
  // The length 14 has to be given, as the literal holds zero bytes and would otherwise end at the
  // first of them.
  hctest::writeall(t.file("sit"), std::string("SIT!\0\0\0\0\0\0rLau", 14) + std::string(50, '\0'));
  const struct {
    const char* name;
    std::vector<std::string> args;
    // 2 is for a bad command line. 1 covers an input that is refused and also an export that ended
    // with a warning, so files may have been written all the same.
    int status;
    const char* err;  // a line standard error must hold ("" for none at all)
    std::vector<std::string> files;  // in the output folder, when one is made
  } cases[] = {
      {"no argument", {}, 2, "stack2res: usage: stack2res [options] [-o OUT] STACK...", {}},
      {"unknown option", {"-x", "bare"}, 2, "stack2res: -x: unknown option (see --help)", {}},
      {"--rsrc without a file", {"bare", "--rsrc"}, 2, "stack2res: --rsrc: needs a file", {}},
      {"no fork", {"bare"}, 1, "stack2res: bare: no resource fork (none in the file, none beside it)", {}},
      {"archive", {"sit", "o"}, 1, "stack2res: sit: StuffIt archive: not opened here", {}},
      {"missing", {"none"}, 1, "stack2res: none: No such file or directory", {}},
      {"MacBinary with a short ICON", {"mb", "o1"}, 1,
       "stack2res: o1/ICON_3.bin: warning: 'ICON' of 100 bytes, not 128; kept as it is",
       {"ICON_1.png", "ICON_3.bin", "PICT_5.pict", "STR__4.bin", "index.json", "snd__2.wav", "snd__6.wav"}},
      {"a sound cut short", {"mb", "o4"}, 1, "stack2res: o4/snd__6.wav: warning: samples cut short; the WAV holds those there are", {}},
      {"fork named with --rsrc", {"--rsrc", "mb", "bare", "o2"}, 1, "", {"ICON_1.png", "ICON_3.bin", "PICT_5.pict", "STR__4.bin", "index.json", "snd__2.wav", "snd__6.wav"}},
      {"fork cut short", {"cut", "o3"}, 1, "stack2res: cut: warning: resource fork cut short", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run in one folder and name their files relative to it. Each export goes to its own
    // folder, o1 to o4, and o1 and o2 are read again after the loop.
    hctest::runresult r = hctest::run(STACK2RES_PATH, c.args, t.path());
    EXPECT_EQ(r.status, c.status);
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // A case that lists files must give the output folder as its last argument. The names stand in
    // byte order, capitals before small letters, and must match exactly.
    if (!c.files.empty()) {
      EXPECT_EQ(hctest::listdir(t.file(c.args.back())), c.files);
    }
  }
  // A PICT file starts with 512 bytes that the resource lacks, so they are added as zeros; the
  // data after them is unchanged.
  EXPECT_EQ(hctest::readall(t.file("o1/PICT_5.pict")), std::string(512, '\0') + "pict");
  EXPECT_EQ(hctest::readall(t.file("o1/STR__4.bin")), "\x05hello");
  nlohmann::json index = nlohmann::json::parse(hctest::readall(t.file("o2/index.json")));
  EXPECT_EQ(index["source"]["wrapper"], "bare data fork");
  // The stack came from one file and its fork from another, so the index must describe the wrapper
  // of each separately.
  EXPECT_EQ(index["source"]["resource_fork"]["wrapper"], "MacBinary II");
  EXPECT_EQ(index["source"]["resource_fork"]["file"], "mb");
}

// Nothing is written through a symbolic link standing in the folder.
TEST(Stack2res, WritesNoFileThroughALink) {
  hctest::tempdir t;
  std::string data(600, '\0');
  data.replace(4, 4, "STAK");
  hctest::writeall(t.file("s"), wrapfix::macbinary("s", data, wrapfix::fork({{"XCMD", 7, "x", "code"}}), 2));
  ::mkdir(t.file("o").c_str(), 0777);
  hctest::writeall(t.file("target"), "keep");
  ASSERT_EQ(::symlink(t.file("target").c_str(), t.file("o/XCMD_7.bin").c_str()), 0);
  hctest::runresult r = hctest::run(STACK2RES_PATH, {"s", "o"}, t.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hctest::readall(t.file("target")), "keep");
  // Reading "code" here, with "keep" still in the target, shows that the name no longer leads to
  // the target.
  EXPECT_EQ(hctest::readall(t.file("o/XCMD_7.bin")), "code");
  // A FIFO at a name is left alone and reported; the other files are written.
  ASSERT_EQ(::unlink(t.file("o/XCMD_7.bin").c_str()), 0);
  // The old file had to be unlinked first, since mkfifo fails on a name that exists. Opening a
  // FIFO for writing normally waits for a reader, so a plain open would hang the run.
  ASSERT_EQ(::mkfifo(t.file("o/XCMD_7.bin").c_str(), 0666), 0);
  r = hctest::run(STACK2RES_PATH, {"s", "o"}, t.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stack2res: o/XCMD_7.bin: cannot write: not a regular file"), std::string::npos)
      << r.err;
  EXPECT_TRUE(hctest::exists(t.file("o/index.json")));
  // A folder the user names may be a link; the one named after the stack may not.
  ASSERT_EQ(::symlink(t.file("o").c_str(), t.file("linked").c_str()), 0);
  // With no folder argument the output goes to the stack's name plus .resources, so this link
  // stands where the last run wants its folder.
  ASSERT_EQ(::symlink(t.file("o").c_str(), t.file("s.resources").c_str()), 0);
  EXPECT_EQ(hctest::run(STACK2RES_PATH, {"s", "linked"}, t.path()).status, 1);  // the FIFO again
  r = hctest::run(STACK2RES_PATH, {"s"}, t.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stack2res: s.resources: is a symbolic link"), std::string::npos) << r.err;
}

}  // namespace
