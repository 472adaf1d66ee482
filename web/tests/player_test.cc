#include "web/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "render/pictureindex.h"
#include "render/stackpictures.h"
#include "resource/forkchain.h"
#include "resource/input.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"
#include "web/tests/fixture.h"

namespace {

// Runs ticks until the player is idle (at most `limit` ticks).
web::tickstate settle(web::player& p, double& now, int limit = 50) {
  web::tickstate st = web::tickstate::idle;
  for (int i = 0; i < limit; ++i) {
    st = p.tick(now++, 1000);
    if (st != web::tickstate::running) break;
  }
  return st;
}

std::vector<std::string> messages(web::player& p) {
  std::vector<std::string> out;
  for (const web::hostevent& e : p.takeevents())
    if (e.kind == "message") out.push_back(e.detail);
  return out;
}

TEST(Player, OpensOrRefuses) {
  web::player p;
  EXPECT_EQ(p.open("not a stack at all", "", "x"), 2);
  EXPECT_FALSE(p.problems().empty());
  EXPECT_EQ(p.open(playertest::fixture(), "", "x"), 0) << ::testing::PrintToString(p.problems());
  EXPECT_EQ(p.width(), 512);
  EXPECT_EQ(p.height(), 342);
  EXPECT_EQ(p.pixels().size(), std::size_t(512 * 342 * 4));
}

// The topmost object under the mouse gets the click: the card's button over
// the background's, the card where nothing is, a locked field; a release
// elsewhere sends no mouseUp.
TEST(Player, ClicksGoToTheTopmostObject) {
  struct click {
    const char* name;
    int downx, downy, upx, upy;
    std::vector<std::string> want;
    int card;
  };
  const std::vector<click> cases = {
      {"card button over the background's", 20, 20, 20, 20, {"down b1"}, 1},
      {"nothing there: the card", 300, 300, 300, 300, {"down card id 3001", "up card id 3001"}, 0},
      {"released elsewhere: no mouseUp", 300, 300, 20, 20, {"down card id 3001"}, 0},
      {"a locked field", 20, 160, 20, 160, {"down card field id 4", "up card field id 4"}, 0},
      {"an unlocked field takes no click", 20, 120, 20, 120, {}, 0},
  };
  for (const click& c : cases) {
    SCOPED_TRACE(c.name);
    web::player p;
    ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
    double now = 0;
    p.start(0);
    settle(p, now);
    p.takeevents();
    p.mouse(1, c.downx, c.downy);
    settle(p, now);
    p.mouse(2, c.upx, c.upy);
    settle(p, now);
    EXPECT_EQ(messages(p), c.want);
    EXPECT_EQ(p.card(), c.card);
  }
}

// Moving the mouse from object to object sends mouseLeave to the one left
// and mouseEnter to the one entered; the card gets neither.
TEST(Player, EnterAndLeave) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  double now = 0;
  p.start(0);
  settle(p, now);
  p.takeevents();
  for (auto [x, y] : {std::pair{300, 300}, {20, 20}, {30, 25}, {20, 60}, {300, 300}}) p.mouse(0, x, y);
  settle(p, now);
  EXPECT_EQ(messages(p), (std::vector<std::string>{"enter b1", "leave b1", "enter b2", "leave b2"}));
}

// A dialog blocks the run until the host answers; the reply is `it`.
TEST(Player, AnswerBlocksUntilReplied) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  double now = 0;
  p.start(2);
  settle(p, now);
  p.takeevents();
  p.mouse(1, 20, 20);
  p.mouse(2, 20, 20);
  ASSERT_EQ(settle(p, now), web::tickstate::blocked);
  EXPECT_EQ(p.tick(now++, 1000), web::tickstate::blocked);
  const talk::blockinfo& b = p.blocked();
  EXPECT_EQ(b.k, talk::blockinfo::kind::answer);
  EXPECT_EQ(b.prompt, "Go on?");
  EXPECT_EQ(b.buttons, (std::vector<std::string>{"No", "Yes"}));
  p.resume("Yes", false);
  EXPECT_EQ(settle(p, now), web::tickstate::idle);
  EXPECT_EQ(messages(p), std::vector<std::string>{"Yes"});
}

// An endless loop: each tick runs its budget and returns; the page goes on
// answering, and the engine's own limit ends the run in an error event.
TEST(Player, EndlessLoopKeepsTheBudget) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  p.engine()->maxsteps = 20000;
  double now = 0;
  p.start(0);
  settle(p, now);
  p.mouse(1, 20, 60);
  p.mouse(2, 20, 60);
  const long before = p.engine()->steps();
  EXPECT_EQ(p.tick(now++, 500), web::tickstate::running);
  EXPECT_LE(p.engine()->steps() - before, 500);
  EXPECT_EQ(p.tick(now++, 500), web::tickstate::running);
  EXPECT_LE(p.engine()->steps() - before, 1000);
  web::tickstate st = web::tickstate::running;
  for (int i = 0; i < 100 && st == web::tickstate::running; ++i) st = p.tick(now++, 500);
  EXPECT_EQ(st, web::tickstate::error);
  bool error = false;
  for (const web::hostevent& e : p.takeevents()) error |= e.kind == "error";
  EXPECT_TRUE(error);
  EXPECT_EQ(settle(p, now), web::tickstate::idle);
}

// Keys: typed into the unlocked field clicked, backspace, return for a new
// line; enter leaves the field, and then the arrows go from card to card.
TEST(Player, KeysTypeAndMove) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  double now = 0;
  p.start(0);
  settle(p, now);
  p.mouse(1, 20, 120);
  p.mouse(2, 20, 120);
  for (const char* k : {"a", "b", "backspace", "\xC3\xA9", "return", "c"}) p.key(k, 0);
  settle(p, now);
  std::string text;
  for (const web::fieldview& f : p.fields())
    if (f.id == 3) text = f.text;
  EXPECT_EQ(text, "a\xC3\xA9\nc");
  p.key("enter", 0);
  p.key("right", 0);
  settle(p, now);
  EXPECT_EQ(p.card(), 1);
  p.key("left", 0);
  p.key("left", 0);
  settle(p, now);
  EXPECT_EQ(p.card(), 2);
}

// A sound plays beside the run, which goes on in the same tick; its event
// names the notes and the tempo when the command gives them.
TEST(Player, SoundsGoOnAtOnce) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  p.start(2);
  EXPECT_EQ(p.tick(0, 1000), web::tickstate::idle);
  std::vector<std::string> got;
  for (const web::hostevent& e : p.takeevents())
    if (e.kind == "sound" || e.kind == "message") got.push_back(e.kind + " " + e.detail);
  const std::vector<std::string> want = {
      "sound {\"name\":\"harpsichord\",\"notes\":\"c d e\",\"tempo\":200.0}",
      "sound boing",
      "sound {\"name\":\"flute\",\"notes\":\"c4q e\",\"tempo\":0.0}",
      "message after",
  };
  EXPECT_EQ(got, want);
}

// A go with a visual effect keeps the old image and plays the frames on the
// page's clock; the run goes on when the effect is over.
TEST(Player, VisualEffectBetweenCards) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  double now = 0;
  p.start(2);
  settle(p, now);
  const std::vector<std::uint8_t> third = p.pixels();
  p.start(1);
  settle(p, now);
  const std::vector<std::uint8_t> second = p.pixels();
  ASSERT_NE(second, third);
  p.mouse(1, 20, 20);
  p.mouse(2, 20, 20);
  ASSERT_EQ(p.tick(now, 1000), web::tickstate::blocked);
  EXPECT_EQ(p.blocked().k, talk::blockinfo::kind::effect);
  EXPECT_EQ(p.card(), 2);
  const double start = now + 1;
  EXPECT_TRUE(p.effect(start));
  EXPECT_EQ(p.pixels(), second);  // t = 0: the old card whole
  const double length = web::effectticks({web::effectkind::wipeleft});
  EXPECT_TRUE(p.effect(start + length / 2));
  EXPECT_TRUE(p.redraw());
  const std::vector<std::uint8_t> half = p.pixels();
  EXPECT_NE(half, second);
  EXPECT_NE(half, third);
  EXPECT_EQ(p.tick(start + length / 2, 1000), web::tickstate::blocked);
  EXPECT_FALSE(p.effect(start + length));
  EXPECT_EQ(p.tick(start + length, 1000), web::tickstate::idle);
  EXPECT_EQ(p.pixels(), third);
  EXPECT_EQ(p.blocked().k, talk::blockinfo::kind::none);
}

// The host's edit of a field is the field's text, and shows in its pixels.
TEST(Player, SettextRedraws) {
  web::player p;
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  double now = 0;
  p.start(0);
  settle(p, now);
  p.pixels();
  EXPECT_FALSE(p.redraw());
  p.settext(false, 3, "hello");
  p.settext(false, 4, "locked: not taken");
  EXPECT_TRUE(p.redraw());
  std::vector<web::fieldview> f = p.fields();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].text, "hello");
  EXPECT_EQ(f[1].text, "Locked words");
}

}  // namespace

namespace {

class silent : public render::picturereport {
 public:
  void problem(const std::string&, const std::string&) override {}
  void writefailed(const std::string&, int, const std::string&) override {}
  void progress(const char*, std::size_t, std::size_t) override {}
  void done() override {}
};

// The player draws a card pixel for pixel as stack2png does: the real
// stacks' first cards (their forks' icons and bitmap fonts included),
// against the PNGs render writes for them, read back by netpbm.
TEST(Player, DrawsAsStack2png) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real stacks";
  if (pngcheck::findprogram("pngtopam").empty()) GTEST_SKIP() << "no pngtopam";
  int compared = 0;
  for (const std::string& path : hctest::realstacks()) {
    SCOPED_TRACE(path);
    resource::opened in = resource::openstack(path);
    ASSERT_TRUE(in.failure.ok());
    const hcstack::stack content = hcstack::read(base::bytes(in.data));
    resource::forkchain chain;
    chain.own(base::bytes(in.rsrc), "");
    const render::iconset icons = chain.buttonicons();
    render::picturejob job;
    job.content = &content;
    job.icons = &icons;
    job.ownfonts = render::bitmapfaces::fromforks(chain.forks());
    hctest::tempdir out;
    job.folder = out.path();
    silent quiet;
    render::writepictures(job, quiet);

    web::player p;
    ASSERT_LT(p.open(in.data, in.rsrc, "x"), 2);
    for (int card = 0; card < 2 && card < int(content.cards.size()); ++card) {
      SCOPED_TRACE(card);
      p.start(card);
      const render::canvas& c = p.drawn();
      pngcheck::image png;
      std::string error;
      const std::string file = out.file(render::blockfile("CARD", content.cards[std::size_t(card)].id));
      ASSERT_TRUE(pngcheck::decode(file, png, error)) << error;
      ASSERT_EQ(png.width, c.width);
      ASSERT_EQ(png.height, c.height);
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const bool black = c.bits[std::size_t(y) * std::size_t(c.rowbytes) + std::size_t(x >> 3)] & (0x80 >> (x & 7));
          wrong += black != png.black(x, y);
        }
      EXPECT_EQ(wrong, 0);
      const std::vector<std::uint8_t>& rgba = p.pixels();
      ASSERT_EQ(rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
      EXPECT_EQ(rgba[3], 255);
      EXPECT_EQ(rgba[0], png.black(0, 0) ? 0 : 255);
      ++compared;
    }
  }
  EXPECT_GT(compared, 20);
}

}  // namespace
