// The player in a real browser: stack2html --play's site opened in headless
// Chromium, driven by web/browser/drive.js (playwright-core). It loads with no
// console message, a click runs the button's handler, hostile scripts and
// texts leave the page usable and make no element of their own, and on each
// stack, in one browser, the crawl in the page is stackrun's and every card
// is first drawn as stack2png draws it, pixel for pixel. Skipped, saying why, where node, playwright-core,
// chromium or the engine file is missing, except in CI (CI=true), where that
// fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "picture/tests/png_readback.h"
#include "stack/stack.h"
#include "web/enginefile.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace {

using json = nlohmann::json;

const std::string stack2html = STACK2HTML_PATH;
const std::string stack2png = STACK2PNG_PATH;
const std::string stackrun = STACKRUN_PATH;
const std::string drivejs = std::string(HC_SOURCE_DIR) + "/web/browser/drive.js";

// Why the browser cannot be driven here; "" when it can.
std::string missing() {
  if (!hctest::haveprogram("node")) return "node is not installed";
  if (!hctest::haveprogram("chromium")) return "chromium is not installed";
  if (web::enginefilefrom(stack2html).empty()) return "the engine file hcplay.js is not built (no emscripten)";
  if (!hctest::exists(std::string(HC_SOURCE_DIR) + "/web/browser/node_modules/playwright-core/package.json")) {
    return "playwright-core is not installed (tools/install-deps runs npm ci in web/browser)";
  }
  return "";
}

#define NEED_BROWSER()                                                          \
  do {                                                                          \
    const std::string why = missing();                                          \
    if (!why.empty()) {                                                         \
      const char* ci = std::getenv("CI");                                       \
      if (ci != nullptr && std::string(ci) == "true") FAIL() << why;            \
      GTEST_SKIP() << why;                                                      \
    }                                                                           \
  } while (0)

// The player's site of `stack` in dir/site; its play.html.
std::string playsite(const hctest::tempdir& dir, const std::string& stack) {
  const hctest::runresult r = hctest::run(stack2html, {"--play", stack, dir.file("site")}, dir.path());
  EXPECT_NE(r.status, 2) << r.err;
  EXPECT_TRUE(hctest::exists(dir.file("site/play.html"))) << r.err;
  return dir.file("site/play.html");
}

// Runs the steps in the page; the driver's answer.
json drive(const hctest::tempdir& dir, const std::string& html, const json& steps) {
  hctest::writeall(dir.file("steps.json"), steps.dump());
  const hctest::runresult r =
      hctest::run(pngcheck::findprogram("node"), {drivejs, html, dir.file("steps.json")}, dir.path());
  json answer = json::parse(r.out, nullptr, false);
  EXPECT_FALSE(answer.is_discarded()) << r.out << r.err;
  if (answer.is_discarded()) answer = json::object();
  EXPECT_EQ(r.status, 0) << answer.value("failure", "") << r.err;
  if (!answer.contains("results")) answer["results"] = json::array();
  return answer;
}

// No console message, no uncaught error, no native dialog, nothing fetched
// from outside the site.
void expectclean(const json& a) {
  for (const auto& m : a.value("console", json::array())) ADD_FAILURE() << "console: " << m;
  for (const auto& m : a.value("errors", json::array())) ADD_FAILURE() << "error: " << m;
  for (const auto& m : a.value("dialogs", json::array())) ADD_FAILURE() << "dialog: " << m;
  for (const auto& m : a.value("outside", json::array())) ADD_FAILURE() << "fetched: " << m;
}

hcfix::cpart part(int id, int type, const std::string& name, int left, int top,
                  const std::string& script = "") {
  hcfix::cpart p;
  p.id = id;
  p.type = type;
  p.name = name;
  p.script = script;
  p.left = left;
  p.right = left + 110;
  p.top = top;
  p.bottom = top + 24;
  p.style = type == 1 ? 3 : 2;  // round-rect buttons, rectangle fields
  if (type == 1) p.flags2 = 0x80;  // the name shown
  return p;
}

const char* const evil = "<script>alert(1)</script><img src=x onerror=alert(2)>";

// Three cards on one background: a status field (locked) and buttons that
// write into it, go to the next card, loop forever, rewrite Home's script,
// and show hostile text in a dialog and in the field; an unlocked field on
// the first card.
std::string fixture() {
  hcfix::contentplan p;
  p.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::cpart status = part(1, 2, "Status", 20, 20);
  status.right = 400;
  status.flags1 = 0x01;  // lockText
  bg.parts = {status,
              part(2, 1, "Hello", 20, 60, "on mouseUp\r  put \"clicked\" into bg field \"Status\"\rend mouseUp"),
              part(3, 1, "Next", 140, 60, "on mouseUp\r  go next\rend mouseUp"),
              part(4, 1, "Loop", 260, 60, "on mouseUp\r  repeat forever\r    add 1 to n\r  end repeat\rend mouseUp"),
              part(5, 1, "Home", 20, 100,
                   "on mouseUp\r  set the script of stack \"Home\" to \"on openCard\" & return & \"answer 1\"\rend mouseUp"),
              part(6, 1, "Evil", 140, 100,
                   std::string("on mouseUp\r  put \"") + evil + "\" into bg field \"Status\"\r  answer \"" + evil +
                       "\"\rend mouseUp")};
  for (int k = 0; k < 3; ++k) {
    hcfix::ccard c;
    c.id = 3000 + k;
    c.background = 2000;
    c.texts = {{1, "card " + std::to_string(k + 1), false, {}}};
    if (k == 0) {
      hcfix::cpart notes = part(7, 2, "Notes", 20, 150);
      notes.right = 300;
      notes.bottom = 250;
      c.parts = {notes};
      c.texts.push_back({-7, "typed here", false, {}});
    }
    if (k == 1) {
      // A scrolling field the card scrolls as it opens.
      hcfix::cpart list = part(8, 2, "List", 20, 150);
      list.style = 7;
      list.right = 300;
      list.bottom = 250;
      c.parts = {list};
      std::string lines;
      for (int n = 1; n <= 30; ++n) lines += "line " + std::to_string(n) + "\r";
      c.texts.push_back({-8, lines, false, {}});
      c.script = "on openCard\r  set the scroll of card field \"List\" to 32\rend openCard";
    }
    p.cards.push_back(c);
  }
  p.backgrounds = {bg};
  return hcfix::buildcontent(p);
}

// The text of a field of the current card, from hc_fields.
std::string fieldtext(int id) {
  return "JSON.parse(hcPlayer.call('fields')).filter(f => f.id === " + std::to_string(id) +
         ").map(f => f.text).join('')";
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    NEED_BROWSER();
    hctest::writeall(dir.file("f.stak"), fixture());
    html = playsite(dir, dir.file("f.stak"));
  }
  hctest::tempdir dir;
  std::string html;
};

TEST_F(Player, LoadsCleanAndClicksRunTheHandlers) {
  const json a = drive(dir, html, json::array({
      {{"open", 0}},
      {{"click", {70, 72}}},  // Hello
      {{"eval", fieldtext(1)}},
      {{"eval", "hcPlayer.call('card')"}},
      {{"click", {190, 72}}},  // Next
      {{"eval", "hcPlayer.call('card')"}},
      {{"eval", "location.hash"}},
      {{"open", 2}},
      {{"eval", "hcPlayer.call('card')"}}}));
  expectclean(a);
  const json& r = a["results"];
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0]["state"], "ready");
  EXPECT_EQ(r[2], "clicked");
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[5], 1);
  EXPECT_EQ(r[6], "#card=1");
  EXPECT_EQ(r[8], 2);  // play.html#card=2 opens the third card
}

TEST_F(Player, AnUnlockedFieldIsEditedInPlace) {
  const json a = drive(dir, html, json::array({
      {{"open", 0}},
      {{"click", {100, 200}}},
      {{"eval", "document.activeElement.id + ' ' + document.getElementById('hc-editor').value"}},
      {{"key", "End"}},
      {{"type", " and <b>more</b>"}},
      {{"key", "Escape"}},
      {{"settle", 500}},
      {{"eval", fieldtext(7)}}}));
  expectclean(a);
  const json& r = a["results"];
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[2], "hc-editor typed here");
  EXPECT_EQ(r[7], "typed here and <b>more</b>");
}

// A scrolling field is edited scrolled as its scripts set it: the text area
// over it starts 32 card pixels down, at the page's scale.
TEST_F(Player, AScrolledFieldIsEditedScrolled) {
  const std::string scrolled =
      "Math.round(document.getElementById('hc-editor').scrollTop * hcPlayer.call('width') / "
      "document.getElementById('hc-card').getBoundingClientRect().width)";
  const json a = drive(dir, html, json::array({
      {{"open", 1}},
      {{"eval", "JSON.parse(hcPlayer.call('fields')).filter(f => f.id === 8).map(f => f.scroll)[0]"}},
      {{"click", {100, 200}}},
      {{"eval", "document.activeElement.id"}},
      {{"eval", scrolled}}}));
  expectclean(a);
  const json& r = a["results"];
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1], 32);
  EXPECT_EQ(r[3], "hc-editor");
  EXPECT_EQ(r[4], 32);
}

TEST_F(Player, HostileScriptsLeaveThePageUsableAndInjectNothing) {
  // The page's elements but the note bar's lines.
  const std::string count = "document.querySelectorAll('*:not(#hc-notes *)').length";
  const json a = drive(dir, html, json::array({
      {{"open", 0}},
      {{"eval", count}},
      {{"click", {310, 72}}, {"ms", 300}},  // Loop: never settles
      {{"until", "!document.getElementById('hc-stop').disabled"}},  // Stop offered
      {{"eval", "hcPlayer.state.running > 0"}},
      {{"eval", "document.getElementById('hc-stop').click(), 1"}},
      {{"settle", 3000}},
      {{"click", {190, 72}}},  // Next still goes
      {{"eval", "hcPlayer.call('card')"}},
      {{"click", {70, 112}}},  // Home's script set
      {{"click", {190, 112}}},  // Evil: a dialog and a field
      {{"eval", "document.querySelector('.hc-dialog-prompt').textContent"}},
      {{"eval", "document.querySelectorAll('script').length + ' ' + document.querySelectorAll('img').length"}},
      {{"key", "Enter"}},
      {{"eval", fieldtext(1)}},
      {{"eval", count}},
      {{"eval", "document.getElementById('hc-notes').textContent"}}}));
  expectclean(a);
  const json& r = a["results"];
  ASSERT_EQ(r.size(), 17u);
  EXPECT_EQ(r[4], true);
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[11], evil);
  EXPECT_EQ(r[12], "3 0");  // the page's own three scripts, no image
  EXPECT_EQ(r[14], evil);
  EXPECT_EQ(r[15], r[1]);  // the dialog went; no element left of its own
  // Said in the note bar: the stop, and Home, which is not here.
  const std::string notes = r[16];
  EXPECT_NE(notes.find("Script stopped."), std::string::npos) << notes;
  EXPECT_NE(notes.find("Home"), std::string::npos) << notes;
}

// The stacks the page tests run on, one test each: the fixture ("") and every
// real stack.
std::vector<std::string> pagestacks() {
  std::vector<std::string> all = {""};
  for (const std::string& s : hctest::realstacks()) all.push_back(s);
  return all;
}

class PlayerStacks : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    NEED_BROWSER();
    stack = GetParam();
    if (stack.empty()) {
      stack = scratch.file("f.stak");
      hctest::writeall(stack, fixture());
    }
  }
  hctest::tempdir scratch;
  std::string stack;
};

std::string stackname(const testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "fixture";
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

std::string name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The first line where two texts differ, both ways, for a short failure.
std::string firstdifference(const std::string& got, const std::string& want) {
  std::size_t at = 0, line = 1;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  const std::size_t from = got.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t start = from == std::string::npos ? 0 : from + 1;
  auto lineof = [&](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
  return "line " + std::to_string(line) + ":\n  page:   " + lineof(got) + "\n  native: " + lineof(want);
}

// The crawl, as hc_crawl gives it, against stackrun --crawl's.
void expectcrawl(const json& got, const std::string& stack, const std::string& native) {
  const std::string text = got.is_string() ? got.get<std::string>() : "";
  EXPECT_TRUE(text == native) << name(stack) << ", " << firstdifference(text, native);
}

// Each card as the page first drew it (dir/card-N.png), against stack2png's
// (dir/png): the same render/ path, so the same pixels.
void expectcards(const hctest::tempdir& dir, const std::string& stack, const hcstack::stack& st) {
  std::string wrongcards;  // "card N: P pixels", the first few
  std::size_t wrongcount = 0;
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    const std::string wantfile = dir.file("png/CARD #" + std::to_string(st.cards[i].id) + ".png");
    const std::string gotfile = dir.file("card-" + std::to_string(i) + ".png");
    pngcheck::image want, got;
    std::string error;
    ASSERT_TRUE(pngcheck::decode(wantfile, want, error)) << wantfile << ": " << error;
    ASSERT_TRUE(pngcheck::decode(gotfile, got, error)) << "card " << i << ": " << error;
    ASSERT_TRUE(got.width == want.width && got.height == want.height)
        << "card " << i << ": " << got.width << "x" << got.height << " drawn, " << want.width << "x" << want.height
        << " wanted";
    // Every pixel: its colour, and opaque as stack2png's.
    const long wrong = pngcheck::differentpixels(got, want);
    if (wrong != 0 && ++wrongcount <= 4) {
      wrongcards += " card " + std::to_string(i) + ": " + std::to_string(wrong) + " pixels;";
    }
  }
  EXPECT_EQ(wrongcount, 0u) << name(stack) << " cards drawn otherwise:" << wrongcards << "...";
}

// One browser for both, the crawl first on the page as it opened: the crawl
// in the page is stackrun's, and each card as the page first draws it when
// opened at that card is stack2png's. The stack is opened afresh for every
// card, so neither the crawl nor a part an earlier card's openCard hid or
// renamed (Eudora_Q_and_A hides a button, BlahBlob renames one) is carried
// over: each card is drawn as stored.
TEST_P(PlayerStacks, CrawlsAsStackrunAndFirstDrawsEveryCardAsStack2png) {
  hctest::tempdir dir;
  const hctest::runresult native =
      hctest::run(stackrun, {"--crawl", "--json", "--steps", "100000", stack}, dir.path());
  const hctest::runresult png = hctest::run(stack2png, {stack, dir.file("png")}, dir.path());
  ASSERT_NE(png.status, 2) << png.err;
  const json a = drive(dir, playsite(dir, stack),
                       json::array({{{"open", 0}}, {{"crawl", 100000}}, {{"cards", dir.path()}}}));
  expectclean(a);
  ASSERT_EQ(a["results"].size(), 3u) << a.dump();
  expectcrawl(a["results"][1], stack, native.out);
  const std::string bytes = hctest::readall(stack);
  const hcstack::stack st = hcstack::read(base::bytes(bytes));
  ASSERT_EQ(a["results"][2], st.cards.size());
  expectcards(dir, stack, st);
}

INSTANTIATE_TEST_SUITE_P(Stacks, PlayerStacks, testing::ValuesIn(pagestacks()), stackname);

}  // namespace
