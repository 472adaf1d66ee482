#include "render/parts.h"

#include <algorithm>

namespace render {

namespace {

constexpr int markside = 12;   // check box and radio button
constexpr int barwidth = 16;   // scroll bar

// The body of a part with a one-pixel shadow: the rectangle less its last
// row and column, where the shadow goes.
box shadowbody(const box& r) { return {r.top, r.left, r.bottom - 1, r.right - 1}; }

// A framed white shape with a one-pixel shadow below and to the right.
void shadowed(pen& p, const shape& body) {
  shape under = body;
  under.r = body.r.moved(1, 1);
  p.frame(under);
  p.fill(body, white);
  p.frame(body);
}

// One line of text in `tb`, centred vertically (or sitting on the bottom
// when `bottom`), aligned as asked.
void drawlabel(pen& p, fonts& f, const std::string& text, const textlook& look, int align,
               const box& tb, bool bottom) {
  styledtext t;
  t.text = text;
  // A name is one line: line ends in it draw as spaces.
  std::replace(t.text.begin(), t.text.end(), '\n', ' ');
  std::replace(t.text.begin(), t.text.end(), '\r', ' ');
  t.base = look;
  layoutopts o;
  o.width = tb.width();
  o.align = align;
  o.wrap = false;
  o.fit = true;
  layout l = laytext(f, t, o);
  if (l.lines.empty()) return;
  const int h = l.lines.front().height;
  const int top = bottom ? tb.bottom - h : tb.top + (tb.height() - h) / 2;
  pen inside = p.narrowed(tb);
  drawtext(inside, f, l, tb.left, top);
}

// The height of the line a name takes, 0 when it draws nothing.
int labeldepth(fonts& f, const std::string& text, const textlook& look, int width) {
  styledtext t;
  t.text = text;
  t.base = look;
  layoutopts o;
  o.width = width;
  o.wrap = false;
  o.fit = true;
  const layout l = laytext(f, t, o);
  return l.lines.empty() ? 0 : l.lines.front().height;
}

// Clears the pixels of `r` where the pattern is white: QuickDraw's grey text.
void greyout(pen& p, const box& r, const pattern& grey) {
  const box a = intersect(r, p.clip());
  for (int y = a.top; y < a.bottom; ++y) {
    for (int x = a.left; x < a.right; ++x) {
      if (((grey[static_cast<unsigned>(y) & 7] >> (7 - (static_cast<unsigned>(x) & 7))) & 1) == 0) {
        p.plot(x, y, false);
      }
    }
  }
}

// A solid triangle pointing down (or up), `w` pixels wide at its base,
// centred on cx, its base row at y.
void triangle(pen& p, int cx, int y, int w, bool down) {
  for (int row = 0; row * 2 < w; ++row) {
    const int half = w / 2 - row;
    p.hline(cx - half, cx + half + 1, down ? y + row : y - row);
  }
}

}  // namespace

namespace {

bool marked(partstyle style) {
  return style == partstyle::checkbox || style == partstyle::radiobutton;
}

// A check box's or radio button's mark at the left; the name goes right of it.
box drawmark(pen& p, const buttonlook& b, partstyle style) {
  const box& r = b.r;
  const int top = r.top + (r.height() - markside) / 2;
  const box mark{top, r.left + 4, top + markside, r.left + 4 + markside};
  const shape s{style == partstyle::checkbox ? shape::rect : shape::oval, mark};
  p.fill(s, white);
  p.frame(s);
  if (b.hilite) {
    if (style == partstyle::checkbox) {
      for (int i = 1; i < markside - 1; ++i) {
        p.plot(mark.left + i, mark.top + i, true);
        p.plot(mark.right - 1 - i, mark.top + i, true);
      }
    } else {
      p.fill(shape{shape::oval, mark.inset(3)}, black);
    }
  }
  return {r.top, mark.right + 4, r.bottom, r.right};
}

// A popup: its title, then the menu box with the selected line and the
// triangle; hilited, the box inverted.
void drawpopup(pen& p, fonts& f, const buttonlook& b) {
  const box& r = b.r;
  const int tw = std::clamp(b.title_width, 0, r.width());
  if (b.show_name && tw > 0) {
    drawlabel(p, f, b.name, b.look, 0, {r.top, r.left + 2, r.bottom, r.left + tw}, false);
  }
  const shape menu{shape::rect, shadowbody({r.top, r.left + tw, r.bottom, r.right})};
  if (menu.r.empty()) return;
  shadowed(p, menu);
  std::string line;
  if (b.selected >= 1 && static_cast<std::size_t>(b.selected) <= b.menu.size()) {
    line = b.menu[static_cast<std::size_t>(b.selected) - 1];
  }
  const box arrowbox{menu.r.top, menu.r.right - 18, menu.r.bottom, menu.r.right};
  drawlabel(p, f, line, b.look, 0, {menu.r.top, menu.r.left + 5, menu.r.bottom, arrowbox.left},
            false);
  triangle(p, arrowbox.left + 8, menu.r.top + (menu.r.height() - 6) / 2, 11, true);
  if (b.hilite) p.invert(menu.r.inset(1));
}

// What a button's style drew: the shape a hilite inverts, the box its name
// goes in, and whether the name is still to be drawn.
struct buttonbody {
  shape hilited;
  box text;
  bool named;
};

buttonbody drawbody(pen& p, fonts& f, const buttonlook& b, partstyle style) {
  const box& r = b.r;
  buttonbody body{shape{shape::rect, r}, r, b.show_name};
  switch (style) {
    case partstyle::opaque:
      p.fill(r, white);
      break;
    case partstyle::rectangle:
      p.fill(r, white);
      p.frame(r);
      break;
    case partstyle::shadow:
      body.hilited.r = shadowbody(r);
      shadowed(p, body.hilited);
      body.text = body.hilited.r;
      break;
    case partstyle::roundrect:
      body.hilited = shape{shape::round, shadowbody(r), 8, 8};
      shadowed(p, body.hilited);
      body.text = body.hilited.r;
      break;
    case partstyle::standard:
      body.hilited = shape{shape::round, r, 4, 4};
      p.fill(body.hilited, white);
      p.frame(body.hilited);
      break;
    case partstyle::defaultbutton:
      p.frame(shape{shape::round, r, 8, 8}, 3);
      body.hilited = shape{shape::round, r.inset(4), 4, 4};
      p.fill(body.hilited, white);
      p.frame(body.hilited);
      body.text = body.hilited.r;
      break;
    case partstyle::oval:
      body.hilited = shape{shape::oval, r};
      break;
    case partstyle::checkbox:
    case partstyle::radiobutton:
      body.text = drawmark(p, b, style);
      break;
    case partstyle::popup:
      drawpopup(p, f, b);
      body.named = false;
      break;
    case partstyle::transparent:
    case partstyle::scrolling:
    default:
      break;
  }
  return body;
}

// The icon, centred in the part's rectangle, shadow and all; the name's
// line is kept at the bottom of the body inside the frame, where it is
// drawn. An icon no fork holds takes the same square as a stand-in.
void drawbuttonicon(pen& p, fonts& f, const buttonlook& b, partstyle style,
                    const buttonbody& body, partnote& note) {
  const box& r = b.r;
  const box inner = marked(style) ? r : body.text.inset(1);
  const int depth = body.named && !b.name.empty()
                        ? labeldepth(f, b.name, b.look, inner.width()) + (r.bottom - inner.bottom)
                        : 0;
  const box at = iconbox(r, depth);
  if (b.iconbits) {
    drawicon(p, *b.iconbits, at.left, at.top);
  } else {
    drawmissingicon(p, at.left, at.top);
    note.icon = b.icon;
  }
}

}  // namespace

partnote drawbutton(pen& outer, fonts& f, const buttonlook& b, const pattern& grey) {
  partnote note;
  if (b.r.empty()) return note;
  pen p = outer.narrowed(b.r);
  const auto style = static_cast<partstyle>(b.style);
  const buttonbody body = drawbody(p, f, b, style);
  if (b.icon != 0 && style != partstyle::popup) drawbuttonicon(p, f, b, style, body, note);
  if (body.named) {
    const bool mark = marked(style);
    const box inner = mark ? body.text : body.text.inset(1);
    drawlabel(p, f, b.name, b.look, mark ? 0 : b.align, inner, b.icon != 0);
    if (!b.enabled) greyout(p, inner, grey);
  }
  if (b.hilite && !marked(style) && style != partstyle::popup) p.invert(body.hilited);
  return note;
}

box fieldtextbox(const fieldlook& fl) {
  box inner = fl.r.inset(1);
  const auto style = static_cast<partstyle>(fl.style);
  if (style == partstyle::shadow) {
    inner.right -= 1;
    inner.bottom -= 1;
  }
  if (style == partstyle::scrolling) inner.right = fl.r.right - barwidth;
  const int side = fl.wide_margins ? 8 : 3;
  const int top = fl.wide_margins ? 4 : 1;
  return {inner.top + top, inner.left + side, inner.bottom, inner.right - side};
}

layoutopts fieldlayout(const fieldlook& fl) {
  layoutopts o;
  o.width = std::max(0, fieldtextbox(fl).width());
  o.align = fl.align;
  o.lineheight = fl.fixed_line_height ? fl.line_height : 0;
  o.wrap = !fl.dont_wrap;
  o.fit = true;
  return o;
}

box fieldtextclip(const fieldlook& fl) {
  const box& r = fl.r;
  switch (static_cast<partstyle>(fl.style)) {
    case partstyle::scrolling: return {r.top + 1, r.left + 1, r.bottom - 1, r.right - barwidth};
    case partstyle::shadow: return shadowbody(r).inset(1);
    default: return r.inset(1);
  }
}

void drawfield(pen& outer, fonts& f, const fieldlook& fl, const pattern& grey, layout* kept) {
  const box& r = fl.r;
  if (r.empty()) return;
  pen p = outer.narrowed(r);
  const auto style = static_cast<partstyle>(fl.style);
  switch (style) {
    case partstyle::opaque:
      p.fill(r, white);
      break;
    case partstyle::rectangle:
      p.fill(r, white);
      p.frame(r);
      break;
    case partstyle::shadow:
      shadowed(p, shape{shape::rect, shadowbody(r)});
      break;
    case partstyle::scrolling: {
      p.fill(r, white);
      p.frame(r);
      const box bar{r.top, r.right - barwidth, r.bottom, r.right};
      p.frame(bar);
      const box up{bar.top, bar.left, bar.top + barwidth, bar.right};
      const box down{bar.bottom - barwidth, bar.left, bar.bottom, bar.right};
      p.frame(up);
      p.frame(down);
      const box track{up.bottom, bar.left + 1, down.top, bar.right - 1};
      if (!track.empty()) p.fill(track, grey);
      triangle(p, bar.left + 8, up.top + 10, 9, false);
      triangle(p, bar.left + 8, down.top + 5, 9, true);
      break;
    }
    default:
      break;
  }
  const box tb = fieldtextbox(fl);
  // Text may run into the margins' ends (italics, wide glyphs) but never
  // past the frame.
  const box inner = fieldtextclip(fl);
  pen text = p.narrowed(inner);
  layout l = laytext(f, fl.text, fieldlayout(fl));
  if (fl.show_lines) {
    int y = tb.top;
    int step = 0;
    for (const textline& line : l.lines) {
      text.hline(tb.left, tb.right, y + line.ascent + 1, true);
      y += line.height;
      step = line.height;
    }
    if (fl.fixed_line_height && fl.line_height > 0) step = fl.line_height;
    if (step <= 0) step = f.measure(fl.text.base.font, fl.text.base.size).height();
    const int ascent = l.lines.empty() ? f.measure(fl.text.base.font, fl.text.base.size).ascent
                                       : l.lines.back().ascent;
    if (step > 0) {
      for (; y < inner.bottom; y += step) text.hline(tb.left, tb.right, y + ascent + 1, true);
    }
  }
  drawtext(text, f, l, tb.left, tb.top);
  if (kept) *kept = std::move(l);
}

}  // namespace render
