// What the site's pages share: their head, the CSS of a font look, lengths
// in pixels, and a few small conversions.
#pragma once

#include <string>
#include <string_view>

#include "render/text.h"
#include "stack/stack.h"

namespace render {

// The page's head, its style sheet `rel` + "site.css".
std::string head(const std::string& title, const char* rel);
// CSS for the shape of a font look: face, size, weight, slant and spacing,
// all ours (the name table's stacks), never the stack's own names. No
// colour: the page's text lies transparent over the text drawn in the
// picture.
std::string lookcss(const textlook& look);
std::string px(int v);
// ASCII letters in lower case, other bytes as they are.
std::string lowered(std::string_view s);
const hcstack::background* backgroundof(const hcstack::stack& st, const hcstack::card& c);
// "bg-3", "cd-12": a part's key in the page.
std::string partkey(bool background, int id);
// Appends code point c as UTF-8.
void utf8(char32_t c, std::string& out);

}  // namespace render
