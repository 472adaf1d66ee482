/*
 * Small stateless helpers that turn stack data into pieces of HTML, CSS and UTF-8; each returns a
 * new string, except utf8, which appends to the caller's, and backgroundof, which points into the
 * stack itself.
 */
#include "render/sitehtml.h"

#include <cctype>

#include "render/fonts.h"
#include "render/url.h"

namespace render {

std::string lowered(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
  // above 127 are where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The pointer is null when the card's background is not found, and otherwise holds only while the
// stack's backgrounds vector is left unchanged.
const hcstack::background* backgroundof(const hcstack::stack& st, const hcstack::card& c) {
  const long g = st.findbackground(c.background);
  return g < 0 ? nullptr : &st.backgrounds[static_cast<std::size_t>(g)];
}

std::string px(int v) { return std::to_string(v) + "px"; }

// A face that is heavy by itself gets bold even without the style bit. If condense and extend are
// both set, both declarations are written and the later one, 1px, wins in CSS.
std::string lookcss(const textlook& look) {
  const facechoice& face = findface(look.font);
  std::string s = "font-family:" + std::string(face.css) + ";font-size:" +
                  px(drawnsize(look.size)) + ";";
  const bool bold = (look.style & stylebold) != 0 || face.heavy;
  if (bold) s += "font-weight:bold;";
  if (look.style & styleitalic) s += "font-style:italic;";
  if (look.style & stylecondense) s += "letter-spacing:-1px;";
  if (look.style & styleextend) s += "letter-spacing:1px;";
  return s;
}

// The prefix keeps a background's part and a card's part with the same id apart.
std::string partkey(bool background, int id) {
  return std::string(background ? "bg" : "cd") + "-" + std::to_string(id);
}

// Expects a valid code point, as nothing is checked here. U+00E9 takes the two-byte branch: 0xC0 |
// 3 gives C3 and 0x80 | 0x29 gives A9.
void utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Only the title is escaped; rel goes into the attribute as given, so it must already be fit for a
// URL there. The body is left for the caller to write.
std::string head(const std::string& title, const char* rel) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         htmltext(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + rel + "site.css\">\n"
         "</head>\n";
}

}  // namespace render
