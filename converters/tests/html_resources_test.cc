// stack2html with the stack's resource fork: its icons drawn into the cards'
// pictures and no longer listed as missing (the ones it lacks still are),
// and its sounds played by the buttons whose mouseUp only plays them, in a
// real browser (headless Chromium).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "render/site.h"
#include "testing/wrapwriters.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace htmlresourcestest {

const std::string stack2html = STACK2HTML_PATH;

hcfix::cpart button(int id, int left, int icon, const std::string& script) {
  hcfix::cpart b;
  b.id = id;
  b.type = 1;
  b.top = 20;
  b.left = left;
  b.bottom = 60;
  b.right = left + 50;
  b.icon = static_cast<std::int16_t>(icon);
  b.script = script;
  return b;
}

// One 240 x 160 card holding `parts`.
std::string buildstack(const std::vector<hcfix::cpart>& parts) {
  hcfix::contentplan plan;
  plan.cardwidth = 240;
  plan.cardheight = 160;
  plan.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  c.parts = parts;
  plan.cards = {c};
  plan.backgrounds = {bg};
  return hcfix::buildcontent(plan);
}

TEST(Stack2htmlIcons, DrawsTheForksIconsAndListsTheRest) {
  // Icon 128: a frame one pixel in from the square's edge.
  std::string icon(128, '\0');
  for (int y = 1; y < 31; ++y) {
    const bool edge = y == 1 || y == 30;
    icon[static_cast<std::size_t>(y * 4)] = edge ? '\x7F' : '\x40';
    icon[static_cast<std::size_t>(y * 4 + 1)] = edge ? '\xFF' : '\0';
    icon[static_cast<std::size_t>(y * 4 + 2)] = edge ? '\xFF' : '\0';
    icon[static_cast<std::size_t>(y * 4 + 3)] = edge ? '\xFE' : '\x02';
  }
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack({button(1, 20, 128, ""), button(2, 120, 999, "")}));
  hctest::writeall(dir.file("s.rsrc"), wrapfix::fork({{"ICON", 128, "", icon}}));
  const hctest::runresult r = hctest::run(stack2html, {"s.stak", "site"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string index = hctest::readall(dir.file("site/index.html"));
  EXPECT_NE(index.find("button 2: icon 999 not available"), std::string::npos);
  EXPECT_EQ(index.find("icon 128 not available"), std::string::npos);
  // The list comes after the cards, not before them.
  EXPECT_GT(index.find("<h2>Icons not drawn"), index.rfind("</figure>"));
  const std::string page = hctest::readall(dir.file("site/" + render::pagename(0, 1)));
  EXPECT_EQ(page.find("icon 128 not available"), std::string::npos);
  EXPECT_NE(page.find("icon 999 not available"), std::string::npos);

  pngcheck::image im;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(dir.file("site/" + render::drawnname(0, 1)), im, error)) << error;
  // The square at (29, 24), centred in the 50 x 40 button.
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool ink = (static_cast<unsigned char>(icon[static_cast<std::size_t>(y * 4 + x / 8)]) >>
                        (7 - x % 8)) & 1;
      wrong += im.black(29 + x, 24 + y) != ink;
    }
  }
  EXPECT_EQ(wrong, 0);
}

#ifdef HC_WITH_SOUND
// The DOM of a page of `dir` after its scripts ran in headless Chromium.
std::string browse(const hctest::tempdir& dir, const std::string& file) {
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + dir.file("profile"), "--dump-dom",
                                   "file://" + dir.file(file)};
  if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  const hctest::runresult r = hctest::run(pngcheck::findprogram("chromium"), args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The value of attribute `name` in the element that has id="`id`", "" when
// there is none.
std::string attribute(const std::string& dom, const std::string& id, const std::string& name) {
  const std::size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const std::size_t start = dom.rfind('<', at);
  const std::size_t end = dom.find('>', at);
  const std::string tag = dom.substr(start, end - start);
  const std::size_t v = tag.find(" " + name + "=\"");
  if (v == std::string::npos) return "";
  const std::size_t from = v + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

TEST(Stack2htmlSounds, PlainPlayButtonsPlayTheForksSound) {
  if (pngcheck::findprogram("chromium").empty()) GTEST_SKIP() << "chromium not installed";
  const std::string samples(2205, '\x80');
  hctest::tempdir dir;
  hctest::writeall(
      dir.file("s.stak"),
      buildstack({button(1, 10, 0, "on mouseUp\r  play \"Boing\"\rend mouseUp"),
                  button(2, 70, 0, "on mouseUp\r  play \"harpsichord\"\rend mouseUp"),
                  button(3, 130, 0, "on mouseUp\r  play \"boing\" tempo 200\rend mouseUp")}));
  hctest::writeall(
      dir.file("s.rsrc"),
      wrapfix::fork({{"snd ", 128, "boing", wrapfix::snd(1, wrapfix::standard(samples, 22050u << 16))}}));
  const hctest::runresult r = hctest::run(stack2html, {"s.stak", "site"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string dom = browse(dir, "site/" + render::pagename(0, 1));
  const std::string src = attribute(dom, "sound-cd-1", "src");
  ASSERT_FALSE(src.empty()) << dom;
  EXPECT_NE(dom.find("data-sound=\"sound-cd-1\""), std::string::npos);
  const std::string wav = hctest::readall(dir.file("site/" + src));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_NE(wav.find(samples), std::string::npos);  // 8-bit samples kept as they are
  // A sound the fork lacks, and a play with a tempo, leave their buttons
  // showing their scripts.
  for (const char* other : {"cd-2", "cd-3"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(dom.find(std::string("sound-") + other), std::string::npos);
    EXPECT_NE(dom.find(std::string("data-script=\"script-") + other + "\""), std::string::npos);
  }
}

// libavcodec is opened for a sound that needs it, never at the start: the
// dynamic loader's account of what it loaded, with an 8-bit sound and with
// a MACE 3:1 one (the site played both alike).
TEST(Stack2htmlDecoder, LoadedOnlyForACompressedSound) {
  const struct {
    const char* name;
    std::string header;
    bool loads;
  } cases[] = {
      {"8-bit", wrapfix::standard(std::string(2205, '\x80'), 22050u << 16), false},
      {"MACE 3:1", wrapfix::compressed(1, 40, std::string(4, '\0'), 3, std::string(80, '\x5A')), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"),
                     buildstack({button(1, 10, 0, "on mouseUp\r  play \"boing\"\rend mouseUp")}));
    hctest::writeall(dir.file("s.rsrc"),
                     wrapfix::fork({{"snd ", 128, "boing", wrapfix::snd(1, c.header)}}));
    const hctest::runresult r =
        hctest::run("/usr/bin/env", {"LD_DEBUG=libs", stack2html, "s.stak", "site"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(hctest::readall(dir.file("site/" + render::pagename(0, 1))).find("sound-cd-1"),
              std::string::npos);
    ASSERT_NE(r.err.find("calling init:"), std::string::npos) << "no account from LD_DEBUG";
    EXPECT_EQ(r.err.find("libavcodec.so") != std::string::npos, c.loads) << r.err;
  }
}

// The sounds are made beside the first cards' pictures, the pages drawn
// meanwhile waiting for them: with any number of threads every page plays
// the sounds written, and the files and what is said are the same.
TEST(Stack2htmlDecoder, PagesDrawnBeforeTheSoundsStillPlayThem) {
  hctest::tempdir dir;
  hcfix::contentplan plan;
  plan.cardwidth = 240;
  plan.cardheight = 160;
  plan.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  bg.parts = {button(1, 10, 0, "on mouseUp\r  play \"boing\"\rend mouseUp"),
              button(2, 70, 0, "on mouseUp\r  play \"ding\"\rend mouseUp"),
              button(3, 130, 0, "on mouseUp\r  play \"stuck\"\rend mouseUp")};
  plan.backgrounds = {bg};
  for (int i = 0; i < 60; ++i) {
    hcfix::ccard c;
    c.id = 3000 + i;
    c.background = 2000;
    plan.cards.push_back(c);
  }
  hctest::writeall(dir.file("s.stak"), hcfix::buildcontent(plan));
  const std::string mace = wrapfix::compressed(1, 4000, std::string(4, '\0'), 3, std::string(8000, '\x5A'));
  hctest::writeall(dir.file("s.rsrc"),
                   wrapfix::fork({{"snd ", 128, "boing", wrapfix::snd(1, mace)},
                                  {"snd ", 129, "ding", wrapfix::snd(1, wrapfix::standard("\x80\x90", 22050u << 16))},
                                  {"snd ", 130, "stuck", wrapfix::snd(1, mace)}}));
  std::vector<std::string> names;
  std::string said;
  for (const char* j : {"1", "6"}) {
    SCOPED_TRACE(j);
    const std::string out = std::string("site") + j;
    ASSERT_EQ(::mkdir(dir.file(out).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file(out + "/sound-snd__130.wav").c_str(), 0755), 0);
    const hctest::runresult r = hctest::run(stack2html, {"-j", j, "s.stak", out}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stack2html: " + out + "/sound-snd__130.wav: cannot write: Is a directory\n");
    for (std::size_t i = 0; i < plan.cards.size(); ++i) {
      const std::string page = hctest::readall(dir.file(out + "/" + render::pagename(i, plan.cards.size())));
      EXPECT_NE(page.find("src=\"sound-snd__128.wav\""), std::string::npos) << i;
      EXPECT_NE(page.find("src=\"sound-snd__129.wav\""), std::string::npos) << i;
      EXPECT_EQ(page.find("sound-snd__130.wav"), std::string::npos) << i;
    }
    if (names.empty()) {
      names = hctest::listdir(dir.file(out));
      continue;
    }
    EXPECT_EQ(hctest::listdir(dir.file(out)), names);
    for (const std::string& name : names) {
      if (name == "sound-snd__130.wav") continue;
      EXPECT_EQ(hctest::readall(dir.file(out + "/" + name)), hctest::readall(dir.file("site1/" + name)))
          << name;
    }
  }
}
#endif

}  // namespace htmlresourcestest
