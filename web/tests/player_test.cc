#include "web/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/contentbuilder.h"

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

hcfix::cpart button(int id, const std::string& script, int top, int left, int bottom, int right) {
  hcfix::cpart b;
  b.id = id;
  b.type = 1;
  b.name = "b" + std::to_string(id);
  b.script = script;
  b.top = top, b.left = left, b.bottom = bottom, b.right = right;
  b.style = 2;  // rectangle
  return b;
}

hcfix::cpart field(int id, bool locked, int top, int left, int bottom, int right) {
  hcfix::cpart f;
  f.id = id;
  f.type = 2;
  f.flags1 = locked ? 1 : 0;
  f.top = top, f.left = left, f.bottom = bottom, f.right = right;
  f.style = 1;  // opaque
  return f;
}

// Two backgrounds' worth of parts on three cards: card 1 has a "go next"
// button over a background button at the same place, a button that loops
// for ever, an unlocked field and a locked one; the card script records
// the mouse messages it gets.
std::string fixture() {
  hcfix::contentplan plan;
  plan.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2001;
  bg.parts.push_back(button(1, "on mouseUp\rput \"background\" into msg\rend mouseUp", 10, 10, 40, 100));
  plan.backgrounds.push_back(bg);
  for (int i = 0; i < 3; ++i) {
    hcfix::ccard c;
    c.id = 3001 + i;
    c.background = 2001;
    plan.cards.push_back(c);
  }
  hcfix::ccard& c = plan.cards[0];
  c.parts.push_back(button(1, "on mouseUp\rgo next\rend mouseUp", 10, 10, 40, 100));
  c.parts.push_back(button(2, "on mouseUp\rrepeat forever\rend repeat\rend mouseUp", 50, 10, 80, 100));
  c.parts.push_back(field(3, false, 100, 10, 140, 200));
  c.parts.push_back(field(4, true, 150, 10, 190, 200));
  c.script =
      "on mouseDown\rput \"down \" & the short name of the target\rend mouseDown\r"
      "on mouseUp\rput \"up \" & the short name of the target\rend mouseUp";
  return hcfix::buildcontent(plan);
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
  EXPECT_EQ(p.open(fixture(), "", "x"), 0) << ::testing::PrintToString(p.problems());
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
    ASSERT_EQ(p.open(fixture(), "", "x"), 0);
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

// An endless loop: each tick runs its budget and returns; the page goes on
// answering, and the engine's own limit ends the run in an error event.
TEST(Player, EndlessLoopKeepsTheBudget) {
  web::player p;
  ASSERT_EQ(p.open(fixture(), "", "x"), 0);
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
  ASSERT_EQ(p.open(fixture(), "", "x"), 0);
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

// The host's edit of a field is the field's text, and shows in its pixels.
TEST(Player, SettextRedraws) {
  web::player p;
  ASSERT_EQ(p.open(fixture(), "", "x"), 0);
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
  EXPECT_EQ(f[1].text, "");
}

}  // namespace
