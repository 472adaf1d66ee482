// The search index: every card's name and text, as JSON and as a script.
#include <nlohmann/json.hpp>

#include "render/site.h"
#include "render/sitehtml.h"

namespace render {

namespace {

std::string cardtext(const hcstack::stack& st, const hcstack::card& c) {
  std::string text;
  auto add = [&](const hcstack::layer& l, bool background) {
    // Hidden fields too (a script may show them), and the buttons' names.
    for (const hcstack::part& p : l.parts) {
      if (p.type == hcstack::parttype::button) {
        if (p.name.empty()) continue;
        if (!text.empty()) text += '\n';
        text += p.name;
        continue;
      }
      const hcstack::content* t = showntext(p, background, c);
      if (!t || t->text.empty()) continue;
      if (!text.empty()) text += '\n';
      text += t->text;
    }
  };
  const hcstack::background* bg = backgroundof(st, c);
  if (bg) add(*bg, true);
  add(c, false);
  return text;
}

}  // namespace

void searchjson(const hcstack::stack& st, const pagesink& out) {
  // One card's entry at a time, never the whole index: '<' only occurs
  // inside strings, escaped there, so the text never closes a script.
  out("[");
  std::string piece;
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    const hcstack::card& c = st.cards[i];
    std::string dumped;
    {
      const nlohmann::json entry = {{"page", pagename(i, st.cards.size())},
                                    {"number", i + 1},
                                    {"name", c.name},
                                    {"text", cardtext(st, c)}};
      dumped = entry.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
    piece.clear();
    if (i) piece += ',';
    for (char ch : dumped) {
      if (ch == '<') {
        piece += "\\u003c";
      } else {
        piece += ch;
      }
    }
    out(piece);
  }
  out("]\n");
}

std::string searchjson(const hcstack::stack& st) {
  std::string index;
  searchjson(st, [&](std::string_view piece) { index += piece; });
  return index;
}

std::string searchscript(const hcstack::stack& st) {
  return std::string(searchprefix) + searchjson(st) + searchsuffix;
}

}  // namespace render
