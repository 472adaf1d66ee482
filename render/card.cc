/*
 * Turns a stack's part records into drawing values and draws them, one layer at a time, through a
 * shared pen. Both public drawing calls end in layerparts, which picks each field's text for the
 * card shown, reports icons that were not drawn and, if asked, keeps the field layouts. Icons and
 * the text sink have to be set before the drawing calls they are meant to affect.
 */
#include "render/card.h"

namespace render {

pattern stackgrey(const hcstack::stack& st) {
  for (const auto& p : st.head.patterns) {
    pattern q;
    for (std::size_t i = 0; i < 8; ++i) q[i] = p[i];
    if (q == gray) return q;
    pattern shifted;
    // The same grey one row down the pattern, its last row wrapping to gray[0], also counts as a
    // match; the palette's first match wins.
    for (std::size_t i = 0; i < 8; ++i) shifted[i] = gray[(i + 1) & 7];
    if (q == shifted) return q;
  }
  return gray;
}

namespace {

box boxof(const hcstack::rect& r) { return {r.top, r.left, r.bottom, r.right}; }

textlook lookof(const hcstack::part& p) {
  return {p.text_font_name, p.text_size, p.text_style};
}

// Menu lines of a popup: its text, one line each.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      // A final line end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "",
      // "b", and empty text gives nothing.
      if (at < text.size()) out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

}  // namespace

buttonlook buttonof(const hcstack::part& p) {
  buttonlook b;
  b.r = boxof(p.r);
  b.style = p.style;
  b.name = p.name;
  b.show_name = p.show_name;
  b.hilite = p.hilite;
  b.enabled = p.enabled;
  b.title_width = p.title_width;
  b.look = lookof(p);
  b.align = p.text_align;
  if (p.style == static_cast<int>(partstyle::popup)) {
    // A popup's icon word is its selected line, not an icon.
    b.selected = p.icon;
    // selected is passed on without a range check, so a reader has to test it against the menu, as
    // cardpage.cc does, counting from 1.
    if (p.text) b.menu = lines(p.text->text);
  } else {
    b.icon = p.icon;
  }
  return b;
}

fieldlook fieldof(const hcstack::part& p, const hcstack::content* text) {
  fieldlook fl;
  fl.r = boxof(p.r);
  fl.style = p.style;
  fl.align = p.text_align;
  fl.line_height = p.line_height;
  fl.fixed_line_height = p.fixed_line_height;
  fl.dont_wrap = p.dont_wrap;
  fl.show_lines = p.show_lines;
  fl.wide_margins = p.wide_margins;
  fl.text.base = lookof(p);
  // With no content the field still gets its box, style and base look, and is drawn with empty
  // text.
  if (text) {
    fl.text.text = text->text;
    for (const hcstack::run& r : text->runs) {
      fl.text.runs.push_back({r.start, {r.font, r.size, r.style}});
    }
  }
  return fl;
}

const hcstack::content* showntext(const hcstack::part& p, bool background,
                                  const hcstack::card& c) {
  if (!background || p.type == hcstack::parttype::button || p.shared_text) {
    return p.text ? &*p.text : nullptr;
  }
  for (const hcstack::bgtext& t : c.background_text) {
    // A stale entry is passed over and the search goes on. The pointer returned leads into the
    // part or the card, so it must not outlive them.
    if (t.part == p.id && !t.stale) return &t.text;
  }
  return nullptr;
}

// Both references are kept, so the stack and fonts must outlive the drawer; the grey is worked out
// once, here.
carddrawer::carddrawer(const hcstack::stack& st, fonts& f)
    : st_(st), f_(f), grey_(stackgrey(st)) {}

void carddrawer::backgroundparts(picture& p, const hcstack::card& c,
                                 std::vector<missingicon>& icons) {
  const long g = st_.findbackground(c.background);
  // A card whose background is not found draws no background parts, and that is no error.
  if (g < 0) return;
  layerparts(p, st_.backgrounds[static_cast<std::size_t>(g)], true, c, icons);
}

void carddrawer::cardparts(picture& p, const hcstack::card& c, std::vector<missingicon>& icons) {
  layerparts(p, c, false, c, icons);
}

void carddrawer::layerparts(picture& p, const hcstack::layer& l, bool background,
                            const hcstack::card& c, std::vector<missingicon>& icons) {
  pen all(p, {0, 0, p.gheight(), p.gwidth()});
  for (const hcstack::part& part : l.parts) {
    if (!part.visible) continue;
    if (part.text_font_name.empty()) {
      f_.note("Font id " + std::to_string(part.text_font) +
              " is in no font table: drawn in the fallback face.");
    }
    if (part.type == hcstack::parttype::button) {
      buttonlook b = buttonof(part);
      if (icons_ && b.icon != 0) {
        const auto found = icons_->find(b.icon);
        // Points into the caller's icon set, without a copy.
        if (found != icons_->end()) b.iconbits = &found->second;
      }
      partnote n = drawbutton(all, f_, b, grey_);
      // For a card's own button the card id and layer id are the same; for a background's they
      // differ.
      if (n.icon != 0) icons.push_back({c.id, background, l.id, part.id, n.icon});
    } else {
      const fieldlook fl = fieldof(part, showntext(part, background, c));
      if (!kept_) {
        drawfield(all, f_, fl, grey_);
        continue;
      }
      drawnfield d;
      d.background = background;
      d.part = part.id;
      // Origin and clip come from the same fieldlook that is drawn, so they agree with the layout
      // drawfield fills in. cardpage.cc relies on this: origin top 20, line top 12 and clip top 22
      // put a line at 10 inside the clip box.
      const box tb = fieldtextbox(fl);
      d.left = tb.left;
      d.top = tb.top;
      d.clip = fieldtextclip(fl);
      drawfield(all, f_, fl, grey_, &d.text);
      kept_->push_back(std::move(d));
    }
  }
}

}  // namespace render
