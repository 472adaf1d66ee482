/*
 * Builds the test stack in memory: a plan with one background, three cards and a picture is filled
 * in and handed to buildcontent, which returns the bytes. Tests find their targets by these part
 * ids, names and rectangles, so a change here has to be followed there.
 */
#include "web/tests/fixture.h"

#include "testing/contentbuilder.h"
#include "testing/woba_encoder.h"

namespace playertest {

namespace {

// The rectangle runs top, left, bottom, right, unlike the x, y order of mouse(). The name comes
// from the id: button 2 is "b2", which is what the scripts report as the target.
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

}  // namespace

std::string fixture() {
  hcfix::contentplan plan;
  plan.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2001;
  bg.parts.push_back(button(
      1, "on mouseUp\ranswer \"Go on?\" with \"No\" or \"Yes\"\rput it\rend mouseUp", 10, 10, 40, 100));
  plan.backgrounds.push_back(bg);
  // The cards exist before any is filled in, so the reference to the first one taken below stays
  // valid: nothing is added to plan.cards after it.
  for (int i = 0; i < 3; ++i) {
    hcfix::ccard c;
    c.id = 3001 + i;
    c.background = 2001;
    plan.cards.push_back(c);
  }
  plan.cards[1].parts.push_back(
      button(1, "on mouseUp\rvisual effect wipe left\rgo next\rend mouseUp", 10, 10, 40, 500));
  plan.cards[2].script =
      "on openCard\rplay \"harpsichord\" tempo 200 \"c d e\"\rplay \"boing\"\rplay \"flute\" c4q e\r"
      "put \"after\"\rend openCard";
  hcfix::ccard& c = plan.cards[0];
  // A picture on card 1 too.
  hcfix::bmapinput in;
  in.id = 11;
  in.card = {0, 0, 342, 512};
  in.image = hcfix::structuredimage(512, 342, 7);
  // Top, left, bottom, right, as for the card: the 512 by 342 image is limited to rows 200 to 341
  // and columns 224 to 511, clear of the buttons and fields.
  in.imagerect = {200, 224, 342, 512};
  plan.pictures.push_back(hcfix::buildbmap(in));
  c.bitmap = 11;
  c.parts.push_back(button(1, "on mouseUp\rgo next\rend mouseUp", 10, 10, 40, 100));
  c.parts.push_back(button(2, "on mouseUp\rrepeat forever\rend repeat\rend mouseUp", 50, 10, 80, 100));
  c.parts.push_back(field(3, false, 100, 10, 140, 200));
  c.parts.push_back(field(4, true, 150, 10, 190, 200));
  // The part id is negated to mean a part of the card, so the text belongs to field 4, the locked
  // one.
  c.texts.push_back({-4, "Locked words", false, {}});
  // These handlers sit on the card, so they also get what its parts do not handle: pressing b1
  // puts "down b1", but its own mouseUp handler keeps "up b1" from appearing.
  c.script =
      "on mouseDown\rput \"down \" & the short name of the target\rend mouseDown\r"
      "on mouseEnter\rput \"enter \" & the short name of the target\rend mouseEnter\r"
      "on mouseLeave\rput \"leave \" & the short name of the target\rend mouseLeave\r"
      "on mouseUp\rput \"up \" & the short name of the target\rend mouseUp";
  return hcfix::buildcontent(plan);
}


}  // namespace playertest
