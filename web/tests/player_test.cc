#include "web/player.h"

#include <gtest/gtest.h>

#include <optional>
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

void click(web::player& p, int x, int y) {
  p.mouse(1, x, y);
  p.mouse(2, x, y);
}

// The field of the current card with that id (background fields first), or
// nullopt.
std::optional<web::fieldview> fieldof(web::player& p, int id) {
  for (const web::fieldview& f : p.fields())
    if (f.id == id) return f;
  return std::nullopt;
}

// A player on a stack (the fixture's by default), started on `card` and run
// until idle, its events so far taken.
class Player : public ::testing::Test {
 protected:
  void begin(int card, const std::string& stack = playertest::fixture()) {
    ASSERT_EQ(p.open(stack, "", "x"), 0) << ::testing::PrintToString(p.problems());
    p.start(card);
    settle();
    p.takeevents();
  }
  web::tickstate settle() { return ::settle(p, now); }
  web::player p;
  double now = 0;
};

TEST_F(Player, OpensOrRefuses) {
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
TEST_F(Player, ClicksGoToTheTopmostObject) {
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
    begin(0);
    p.mouse(1, c.downx, c.downy);
    settle();
    p.mouse(2, c.upx, c.upy);
    settle();
    EXPECT_EQ(messages(p), c.want);
    EXPECT_EQ(p.card(), c.card);
  }
}

// Moving the mouse from object to object sends mouseLeave to the one left
// and mouseEnter to the one entered; the card gets neither.
TEST_F(Player, EnterAndLeave) {
  begin(0);
  for (auto [x, y] : {std::pair{300, 300}, {20, 20}, {30, 25}, {20, 60}, {300, 300}}) p.mouse(0, x, y);
  settle();
  EXPECT_EQ(messages(p), (std::vector<std::string>{"enter b1", "leave b1", "enter b2", "leave b2"}));
}

// A dialog blocks the run until the host answers; the reply is `it`.
TEST_F(Player, AnswerBlocksUntilReplied) {
  begin(2);
  click(p, 20, 20);
  ASSERT_EQ(settle(), web::tickstate::blocked);
  EXPECT_EQ(p.tick(now++, 1000), web::tickstate::blocked);
  const talk::blockinfo& b = p.blocked();
  EXPECT_EQ(b.k, talk::blockinfo::kind::answer);
  EXPECT_EQ(b.prompt, "Go on?");
  EXPECT_EQ(b.buttons, (std::vector<std::string>{"No", "Yes"}));
  p.resume("Yes", false);
  EXPECT_EQ(settle(), web::tickstate::idle);
  EXPECT_EQ(messages(p), std::vector<std::string>{"Yes"});
}

// An endless loop: each tick runs its budget and returns; the page goes on
// answering, and the engine's own limit ends the run in an error event.
TEST_F(Player, EndlessLoopKeepsTheBudget) {
  begin(0);
  p.engine()->maxsteps = 20000;
  click(p, 20, 60);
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
  EXPECT_EQ(settle(), web::tickstate::idle);
}

// Keys: typed into the unlocked field clicked, backspace, return for a new
// line; enter leaves the field, and then the arrows go from card to card.
TEST_F(Player, KeysTypeAndMove) {
  begin(0);
  click(p, 20, 120);
  for (const char* k : {"a", "b", "backspace", "\xC3\xA9", "return", "c"}) p.key(k, 0);
  settle();
  ASSERT_TRUE(fieldof(p, 3));
  EXPECT_EQ(fieldof(p, 3)->text, "a\xC3\xA9\nc");
  p.key("enter", 0);
  p.key("right", 0);
  settle();
  EXPECT_EQ(p.card(), 1);
  p.key("left", 0);
  p.key("left", 0);
  settle();
  EXPECT_EQ(p.card(), 2);
}

// A stack opened after another starts afresh: none of the first one's
// events, messages, mouse or effect carries over, and none of the second
// one's is lost.
TEST_F(Player, OpensAgainAfresh) {
  auto played = [&] {
    std::vector<std::string> got;
    for (const web::hostevent& e : p.takeevents()) got.push_back(e.kind + " " + e.detail);
    return got;
  };
  begin(1);
  p.mouse(0, 20, 20);
  p.mouse(1, 20, 20);
  p.start(2);
  settle();
  const std::vector<std::string> first = played();
  ASSERT_FALSE(first.empty());
  click(p, 20, 20);  // the answer dialog of card 3's background button
  ASSERT_EQ(settle(), web::tickstate::blocked);
  ASSERT_EQ(p.open(playertest::fixture(), "", "x"), 0);
  EXPECT_EQ(p.blocked().k, talk::blockinfo::kind::none);
  p.start(2);
  settle();
  EXPECT_EQ(played(), first);
  p.mouse(2, 20, 20);  // a release with no press on this stack sends nothing
  p.mouse(0, 300, 300);
  settle();
  EXPECT_EQ(messages(p), std::vector<std::string>{});
}

// A sound plays beside the run, which goes on in the same tick; its event
// names the notes and the tempo when the command gives them.
TEST_F(Player, SoundsGoOnAtOnce) {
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
TEST_F(Player, VisualEffectBetweenCards) {
  begin(2);
  const std::vector<std::uint8_t> third = p.pixels();
  p.start(1);
  settle();
  const std::vector<std::uint8_t> second = p.pixels();
  ASSERT_NE(second, third);
  click(p, 20, 20);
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
TEST_F(Player, SettextRedraws) {
  begin(0);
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

// A card with a scrolling field and an opaque one, on a background with a
// scrolling field.
std::string scrollstack() {
  hcfix::contentplan plan;
  plan.fonts = {{3, "Geneva"}};
  auto field = [](int id, std::uint8_t style, int top) {
    hcfix::cpart f;
    f.id = id;
    f.type = 2;
    f.style = style;
    f.top = top, f.left = 10, f.bottom = top + 60, f.right = 200;
    return f;
  };
  hcfix::clayer bg;
  bg.id = 2001;
  bg.parts = {field(5, 7, 200)};
  plan.backgrounds = {bg};
  hcfix::ccard c;
  c.id = 3001;
  c.background = 2001;
  c.parts = {field(1, 7, 10), field(2, 1, 100)};
  c.texts = {{-1, "one\rtwo\rthree\rfour\rfive\rsix", false, {}}};
  plan.cards = {c};
  return hcfix::buildcontent(plan);
}

// A scrolling field's scroll is the one its scripts set last (the file keeps
// none: 0), in whole pixels from 0 to 32767; a field that does not scroll
// has none.
TEST_F(Player, FieldsGiveTheScrollTheScriptsSet) {
  struct want {
    const char* name;
    std::string statements;
    int card, bg, opaque;
  };
  const std::vector<want> cases = {
      {"none set", "", 0, 0, 0},
      {"a card field", "set the scroll of card field 1 to 48", 48, 0, 0},
      {"the last one set", "set the scroll of card field 1 to 48\rset the scroll of card field 1 to 20.7", 20, 0, 0},
      {"a background field", "set the scroll of bkgnd field 1 to 16", 0, 16, 0},
      {"above the top", "set the scroll of card field 1 to -5", 0, 0, 0},
      {"past the largest", "set the scroll of card field 1 to 100000", 32767, 0, 0},
      {"not a number", "set the scroll of card field 1 to \"far\"", 0, 0, 0},
      {"a field that does not scroll", "set the scroll of card field 2 to 30", 0, 0, 0},
  };
  for (const want& c : cases) {
    SCOPED_TRACE(c.name);
    begin(0, scrollstack());
    if (!c.statements.empty()) {
      ASSERT_TRUE(p.engine()->domessage(c.statements));
      EXPECT_EQ(settle(), web::tickstate::idle);
    }
    ASSERT_TRUE(fieldof(p, 1) && fieldof(p, 2) && fieldof(p, 5));
    EXPECT_EQ(fieldof(p, 1)->scroll, c.card);
    EXPECT_EQ(fieldof(p, 5)->scroll, c.bg);
    EXPECT_EQ(fieldof(p, 2)->scroll, c.opaque);
  }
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
// against the PNGs render writes for them, read back by libpng.
TEST_F(Player, DrawsAsStack2png) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real stacks";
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
