// Buttons and fields drawn as HyperCard showed them, from plain values (the
// caller copies them out of whatever read the stack).
//
// Measures chosen to match HyperCard 2 on a black-and-white screen:
//   - frames are one pixel; shadow buttons and fields have a one-pixel
//     shadow below and right of the frame, inside the part's rectangle;
//   - roundRect buttons have corners of radius 8 and a one-pixel shadow,
//     standard buttons corners of radius 4, default buttons a standard
//     button inset by 4 with a three-pixel round frame around it;
//   - check boxes and radio buttons are 12 pixels square, 4 pixels from the
//     left, their name 4 pixels after; hilite checks them (a cross, a dot),
//     every other style shows hilite by inverting the part's shape;
//   - oval buttons show no frame (the oval is where hilite inverts);
//   - popup buttons show their name in the title width, then a framed box
//     with a shadow holding the selected menu line and a down arrow;
//   - disabled buttons have their name greyed with the stack's grey;
//   - field text is inset 1 pixel for the frame plus a margin of 3 (8 with
//     wide margins) left and right and 1 (4) at the top; show_lines draws
//     a dotted line one pixel under each baseline down the whole field;
//   - scrolling fields have a 16-pixel scroll bar inside their right edge:
//     two arrow boxes and a grey track, no thumb; the text shows its first
//     lines.
#pragma once

#include <string>
#include <vector>

#include "render/draw.h"
#include "render/fonts.h"
#include "render/icons.h"
#include "render/text.h"

namespace render {

enum class partstyle {
  transparent = 0, opaque, rectangle, roundrect, shadow, checkbox, radiobutton, scrolling,
  standard, defaultbutton, oval, popup,
};

struct buttonlook {
  box r;
  int style = 0;          // partstyle number; others draw as transparent
  std::string name;       // UTF-8
  bool show_name = true;
  bool hilite = false;
  bool enabled = true;
  int icon = 0;           // 0 none
  // The icon's image when the stack's resource fork has it; nullptr: not
  // available.
  const iconimage* iconbits = nullptr;
  int title_width = 0;    // popup
  std::vector<std::string> menu;  // popup lines
  int selected = 0;       // popup: 1-based selected line
  textlook look;
  int align = 1;          // 0 left, 1 centre, -1 right
};

struct fieldlook {
  box r;
  int style = 0;
  styledtext text;
  int align = 0;
  int line_height = 0;
  bool fixed_line_height = false;
  bool dont_wrap = false;
  bool show_lines = false;
  bool wide_margins = false;
};

// What a drawing left out, for the caller to report.
struct partnote {
  int icon = 0;  // an icon that was not available
};

// Draws a button; `grey` is the pattern a disabled name is greyed with.
// Its icon is drawn as icons.h places it, under hilite's inversion; a
// button whose icon is not available says so in the result.
partnote drawbutton(pen& p, fonts& f, const buttonlook& b, const pattern& grey = render::gray);
// Draws a field; `grey` is the scroll bar track's pattern. The text's
// layout is moved into `kept` when it is given.
void drawfield(pen& p, fonts& f, const fieldlook& fl, const pattern& grey = render::gray,
               layout* kept = nullptr);

// The rectangle inside a field's frame and margins where its text goes.
box fieldtextbox(const fieldlook& fl);
// The box its text is clipped to: inside the frame (and shadow), left of
// the scroll bar.
box fieldtextclip(const fieldlook& fl);
// The options a field lays its text out with.
layoutopts fieldlayout(const fieldlook& fl);

}  // namespace render
