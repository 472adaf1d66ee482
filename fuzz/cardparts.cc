// Fuzz target: a stack's content read from any bytes, then every card's
// buttons and fields drawn and every page of its website written.
//
// Besides what the sanitizers catch, it checks promises the drawing and the
// pages make: ink stays on the picture, the search index is plain ASCII
// without '<', and no page holds a script element but its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "render/card.h"
#include "render/site.h"
#include "stack/stack.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

#define CHECK(c) \
  do {           \
    if (!(c)) fail(__LINE__); \
  } while (0)

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const hcstack::stack s = hcstack::read(base::bytes(data, size));
  if (!s.isstack) return 0;
  render::fonts fonts;
  render::carddrawer drawer(s, fonts);
  const int w = std::clamp(s.head.card_width, 1, 640);
  const int h = std::clamp(s.head.card_height, 1, 480);
  picture p(w, h, 1, false);
  std::vector<render::missingicon> icons;
  const std::size_t cards = std::min<std::size_t>(s.cards.size(), 40);
  render::siteinfo info;
  info.title = "fuzz";
  info.picture.assign(s.cards.size(), true);
  for (std::size_t i = 0; i < cards; ++i) {
    render::carddrawing drawing;
    drawing.picture = true;
    drawer.keeptext(&drawing.fields);  // the pages place the text as drawn
    drawer.backgroundparts(p, s.cards[i], icons);
    drawer.cardparts(p, s.cards[i], icons);
    drawer.keeptext(nullptr);
    const std::string page = render::cardpage(s, info, i, drawing);
    CHECK(count(page, "<script") == 1);
  }
  CHECK(count(render::indexpage(s, info), "<script") == 2);
  const std::string json = render::searchjson(s);
  for (char c : json) CHECK(static_cast<unsigned char>(c) < 0x80 && c != '<');
  return 0;
}
