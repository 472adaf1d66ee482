#include "bench/genseries.h"

#include <vector>

#include "testing/contentbuilder.h"
#include "testing/stackbuilder.h"
#include "testing/woba_encoder.h"
#include "testing/wrapwriters.h"

namespace benchgen {

namespace {

// One picture's block, its id set to `id` (the bytes are otherwise the same
// for every background, so making 100,000 costs little).
std::string picture(const std::string& block, std::int32_t id) {
  std::string b = block;
  hcfix::put32(b, 8, static_cast<std::uint32_t>(id));
  return b;
}

std::string icon(int k) {
  std::string bits(128, '\0');
  for (int y = 0; y < 32; ++y) bits[static_cast<std::size_t>(y * 4 + (k + y) % 4)] = '\xFF';
  return bits;
}

hcfix::ccard card(int k, int background) {
  hcfix::ccard c;
  c.id = 3000 + k;
  c.background = background;
  c.name = "Card " + std::to_string(k + 1);
  return c;
}

// One background per card, each with its own picture.
void backgrounds(hcfix::contentplan& p, int count, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.card = {0, 0, p.cardheight, p.cardwidth};
  in.image = hcfix::structuredimage(p.cardwidth, p.cardheight, seed);
  in.imagerect = {40, 64, 72, 128};
  in.opts.seed = seed;
  const std::string block = hcfix::buildbmap(in);
  for (int k = 0; k < count; ++k) {
    hcfix::clayer b;
    b.id = 2000 + k;
    b.bitmap = 500000 + k;
    p.backgrounds.push_back(b);
    p.pictures.push_back(picture(block, b.bitmap));
    p.cards.push_back(card(k, b.id));
  }
}

// A ring of cards, each with a button that goes to the next.
void links(hcfix::contentplan& p, const hcfix::clayer& bg, int count) {
  p.backgrounds = {bg};
  for (int k = 0; k < count; ++k) {
    hcfix::ccard c = card(k, bg.id);
    hcfix::cpart go;
    go.type = 1;
    go.name = "Next";
    go.script = "on mouseUp\r  go card \"Card " + std::to_string((k + 1) % count + 1) + "\"\rend mouseUp";
    c.parts = {go};
    p.cards.push_back(std::move(c));
  }
}

// Cards that look up fonts, styles and icons in tables of up to 20,000.
void lookups(hcfix::contentplan& p, hcfix::clayer bg, int count, std::string& fork) {
  const int table = std::min(count, 20000);
  std::vector<wrapfix::res> icons;
  for (int k = 0; k < table; ++k) {
    p.fonts.push_back({100 + k, "Font " + std::to_string(k)});
    p.styles.push_back({1 + k, static_cast<std::int16_t>(100 + k), -1, 12});
    icons.push_back({"ICON", 1 + k, "", icon(k)});
  }
  hcfix::cpart field;
  field.id = 1;
  field.name = "Body";
  hcfix::cpart button;
  button.id = 2;
  button.type = 1;
  button.name = "Icon";
  button.style = 1;
  bg.parts = {field, button};
  p.backgrounds = {bg};
  for (int k = 0; k < count; ++k) {
    hcfix::ccard c = card(k, bg.id);
    hcfix::cpart own = button;
    own.id = 3;
    own.icon = static_cast<std::int16_t>(1 + k % table);
    c.parts = {own};
    const auto style = static_cast<std::uint16_t>(1 + (k * 7919) % table);
    c.texts = {{1, "Styled text of card " + std::to_string(k + 1), true, {{0, style}, {7, 1}}}};
    p.cards.push_back(std::move(c));
  }
  fork = wrapfix::fork(icons);
}

}  // namespace

std::string seriesstack(const std::string& kind, int count, std::uint32_t seed, std::string& fork) {
  fork.clear();
  hcfix::contentplan p;
  p.cardsperpage = 200;
  p.fonts = {{0, "Chicago"}, {3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  if (kind == "backgrounds") {
    backgrounds(p, count, seed);
  } else if (kind == "links") {
    links(p, bg, count);
  } else if (kind == "lookups") {
    lookups(p, bg, count, fork);
  } else if (kind == "resources") {
    // One card, and a fork of `count` icons that all share one id.
    p.backgrounds = {bg};
    p.cards = {card(0, bg.id)};
    std::vector<wrapfix::res> same;
    for (int k = 0; k < count; ++k) same.push_back({"ICON", 128, "", icon(k)});
    fork = wrapfix::fork(same);
  } else {
    return "";
  }
  return hcfix::buildcontent(p);
}

}  // namespace benchgen
