#include "render/parts.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/tests/ink.h"

namespace {

using render::box;
using render::partstyle;

constexpr box where{20, 30, 60, 150};

render::buttonlook button(partstyle style, bool hilite = false) {
  render::buttonlook b;
  b.r = where;
  b.style = static_cast<int>(style);
  b.name = "Button";
  b.hilite = hilite;
  b.look = {"Chicago", 12, 0};
  return b;
}

class Parts : public ::testing::Test {
 protected:
  render::fonts f;
  using pict = std::unique_ptr<picture>;
  pict draw(const render::buttonlook& b) {
    auto p = std::make_unique<picture>(200, 100, 1, false);
    render::pen pen(*p, {0, 0, 100, 200});
    last = render::drawbutton(pen, f, b);
    return p;
  }
  pict draw(const render::fieldlook& fl) {
    auto p = std::make_unique<picture>(200, 100, 1, false);
    render::pen pen(*p, {0, 0, 100, 200});
    render::drawfield(pen, f, fl);
    return p;
  }
  render::partnote last;
};

TEST_F(Parts, EveryButtonStyleDrawsInsideItsRect) {
  struct {
    const char* name;
    partstyle style;
    bool framed;  // ink on the rectangle's left edge, mid height
  } cases[] = {
      {"transparent", partstyle::transparent, false},
      {"opaque", partstyle::opaque, false},
      {"rectangle", partstyle::rectangle, true},
      {"roundRect", partstyle::roundrect, true},
      {"shadow", partstyle::shadow, true},
      {"checkBox", partstyle::checkbox, false},
      {"radioButton", partstyle::radiobutton, false},
      {"standard", partstyle::standard, true},
      {"default", partstyle::defaultbutton, true},
      {"oval", partstyle::oval, false},
      {"popup", partstyle::popup, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    render::buttonlook b = button(c.style);
    b.menu = {"First", "Second"};
    b.selected = 2;
    b.title_width = 40;
    pict p = draw(b);
    EXPECT_GT(inktest::all(p), 30);  // the name at least
    EXPECT_EQ(inktest::outside(p, where), 0);
    EXPECT_EQ(p->getpixel(where.left, (where.top + where.bottom) / 2) != 0, c.framed);
    // Hilite shows, and differently from the plain button.
    pict h = draw(button(c.style, true));
    EXPECT_FALSE(inktest::same(p, h));
    EXPECT_EQ(inktest::outside(h, where), 0);
  }
}

TEST_F(Parts, ButtonDetails) {
  // Without show_name only the frame is drawn.
  render::buttonlook b = button(partstyle::rectangle);
  b.show_name = false;
  pict frameonly = draw(b);
  EXPECT_EQ(inktest::all(frameonly), 2 * where.width() + 2 * where.height() - 4);
  // The shadow is below and right of the frame.
  pict s = draw(button(partstyle::shadow));
  EXPECT_TRUE(s->getpixel(where.right - 1, where.top + 5));
  EXPECT_FALSE(s->getpixel(where.right - 1, where.top));
  // A check box's name comes after its box; hilite puts a cross in the box.
  pict cb = draw(button(partstyle::checkbox));
  pict cbh = draw(button(partstyle::checkbox, true));
  const int mid = (where.top + where.bottom) / 2;
  const box mark{mid - 6, where.left + 4, mid + 6, where.left + 16};
  EXPECT_GT(inktest::count(cbh, mark.inset(2)), inktest::count(cb, mark.inset(2)));
  EXPECT_GE(inktest::leftmost(cb), where.left + 4);
  // Disabled names are greyed: fewer black pixels.
  render::buttonlook off = button(partstyle::transparent);
  off.enabled = false;
  EXPECT_LT(inktest::all(draw(off)), inktest::all(draw(button(partstyle::transparent))));
  // A button with an icon says that it was not drawn.
  render::buttonlook icon = button(partstyle::transparent);
  icon.icon = 1234;
  draw(icon);
  EXPECT_EQ(last.icon, 1234);
  draw(button(partstyle::transparent));
  EXPECT_EQ(last.icon, 0);
  // A rect off the picture draws nothing and breaks nothing.
  render::buttonlook far = button(partstyle::rectangle);
  far.r = {-32768, -32768, -30000, 32767};
  EXPECT_EQ(inktest::all(draw(far)), 0);
}

TEST_F(Parts, AMissingIconIsOneCrossedSquareInEveryStyle) {
  // Alone in a transparent button: a dotted 32 x 32 frame and its two
  // dotted diagonals where the icon would be, nothing else.
  render::buttonlook bare = button(partstyle::transparent);
  bare.show_name = false;
  bare.icon = 1011;
  pict alone = draw(bare);
  const box at = render::iconbox(where, 0);
  EXPECT_EQ(inktest::count(alone, at), 94);
  EXPECT_EQ(inktest::outside(alone, at), 0);
  EXPECT_TRUE(alone->getpixel(at.left, at.top));
  EXPECT_FALSE(alone->getpixel(at.left + 1, at.top));
  EXPECT_TRUE(alone->getpixel(at.left + 16, at.top + 16));
  // The stand-in is drawn as an icon of that pattern would be, in every
  // style, so the name sits below it where HyperCard put it.
  render::iconimage same{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (alone->getpixel(at.left + x, at.top + y)) {
        same[static_cast<std::size_t>(y * 4 + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  for (partstyle style : {partstyle::transparent, partstyle::opaque, partstyle::rectangle,
                          partstyle::roundrect, partstyle::shadow, partstyle::checkbox,
                          partstyle::radiobutton, partstyle::standard, partstyle::defaultbutton,
                          partstyle::oval}) {
    for (bool named : {false, true}) {
      for (bool hilite : {false, true}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(style)) + (named ? " named" : "") +
                     (hilite ? " hilite" : ""));
        render::buttonlook b = button(style, hilite);
        b.show_name = named;
        b.icon = 1011;
        pict missing = draw(b);
        EXPECT_EQ(last.icon, 1011);
        b.iconbits = &same;
        EXPECT_TRUE(inktest::same(missing, draw(b)));
        EXPECT_EQ(last.icon, 0);
      }
    }
  }
}

render::fieldlook field(partstyle style, const std::string& text) {
  render::fieldlook fl;
  fl.r = where;
  fl.style = static_cast<int>(style);
  fl.text.text = text;
  fl.text.base = {"Geneva", 12, 0};
  return fl;
}

TEST_F(Parts, EveryFieldStyleDrawsInsideItsRect) {
  const std::string text = "Fields hold text that wraps at the field's width, line after line.";
  struct {
    const char* name;
    partstyle style;
    bool framed;
    bool scrollbar;
  } cases[] = {
      {"transparent", partstyle::transparent, false, false},
      {"opaque", partstyle::opaque, false, false},
      {"rectangle", partstyle::rectangle, true, false},
      {"shadow", partstyle::shadow, true, false},
      {"scrolling", partstyle::scrolling, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pict p = draw(field(c.style, text));
    EXPECT_EQ(inktest::outside(p, where), 0);
    EXPECT_GT(inktest::count(p, render::fieldtextbox(field(c.style, text))), 50);
    EXPECT_EQ(p->getpixel(where.left, where.top + 20) != 0, c.framed);
    const box bar{where.top + 17, where.right - 15, where.bottom - 17, where.right - 1};
    EXPECT_EQ(inktest::count(p, bar) > bar.width() * bar.height() / 3, c.scrollbar);
  }
}

TEST_F(Parts, FieldTextOptions) {
  const std::string text = "Some words to lay out in the field";
  // Opaque fields whiten what is under them; transparent ones do not.
  {
    picture p(200, 100, 1, false);
    render::pen pen(p, {0, 0, 100, 200});
    pen.fill(box{0, 0, 100, 200}, render::black);
    render::drawfield(pen, f, field(partstyle::opaque, ""));
    EXPECT_EQ(inktest::count(p, where), 0);
    render::drawfield(pen, f, field(partstyle::transparent, ""));
    EXPECT_EQ(inktest::count(p, where), 0);
  }
  // Wide margins move the text right.
  render::fieldlook wide = field(partstyle::rectangle, text);
  wide.wide_margins = true;
  render::fieldlook narrow = field(partstyle::transparent, text);
  render::fieldlook widet = narrow;
  widet.wide_margins = true;
  EXPECT_GT(inktest::leftmost(draw(widet)), inktest::leftmost(draw(narrow)));
  // dont_wrap keeps one line, so the text's ink is in fewer rows.
  render::fieldlook nowrap = narrow;
  nowrap.dont_wrap = true;
  EXPECT_EQ(render::laytext(f, nowrap.text, render::fieldlayout(nowrap)).lines.size(), 1u);
  EXPECT_GT(render::laytext(f, narrow.text, render::fieldlayout(narrow)).lines.size(), 1u);
  // Show lines rules the whole field, text or not.
  render::fieldlook lines = field(partstyle::transparent, "");
  lines.show_lines = true;
  pict ruled = draw(lines);
  EXPECT_GE(inktest::all(ruled), 2 * 50);  // two rows of dots at least
  EXPECT_EQ(inktest::outside(ruled, where), 0);
  // A fixed line height spreads lines apart.
  render::fieldlook tall = field(partstyle::transparent, "a\nb");
  tall.fixed_line_height = true;
  tall.line_height = 25;
  pict t = draw(tall);
  EXPECT_GT(inktest::count(t, {where.top + 26, where.left, where.top + 40, where.right}), 0);
  EXPECT_EQ(inktest::count(t, {where.top + 16, where.left, where.top + 24, where.right}), 0);
  // Right-aligned text ends at the right margin.
  render::fieldlook right = field(partstyle::transparent, "end");
  right.align = -1;
  EXPECT_GT(inktest::rightmost(draw(right)), where.right - 10);
}

}  // namespace
