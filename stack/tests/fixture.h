// A stack with something of every kind the content reader reads, in either
// layout, built by the project's own content builder.
#pragma once

#include "testing/contentbuilder.h"

namespace stacktest {

// Two backgrounds (the ring starts with 2000), three cards over two pages
// (the second card on the second background), buttons and fields with
// flags, plain and (2.x) styled text, fonts, styles, a PRNT with a report
// template, two FREE blocks and slack after a script.
inline hcfix::contentplan sampleplan(int format) {
  const bool old = format <= 8;
  hcfix::contentplan p;
  p.format = format;
  p.cardwidth = 640;
  p.cardheight = 480;
  p.script = "on openStack\r  beep\rend openStack";
  p.fonts = {{0, "Chicago"}, {3, "Geneva"}, {200, "Mishawaka"}};
  p.styles = {{5, -1, 0x0100, -1}, {7, 200, -1, 18}};
  p.cardsperpage = 2;
  p.entrysize = 16;
  p.printid = 3100;  // 1.x: a PRNT laid out otherwise, not decoded
  p.prst = 3200;
  p.reports = {{3300, "Names"}};
  p.freeblocks = 2;

  hcfix::clayer b1;
  b1.id = 2000;
  b1.bitmap = 5000;
  b1.name = "Main";
  b1.script = "on openCard\rend openCard";
  hcfix::cpart title;  // a non-shared field: its text is on each card
  title.id = 1;
  title.name = "Title";
  title.font = 0;
  title.flags1 = 0x04 | 0x01;  // variable line height, lockText
  title.flags2 = 0x40;         // showLines
  title.style = 7;             // scrolling
  hcfix::cpart note;           // a shared-text field: its text is here
  note.id = 2;
  note.name = "Note";
  note.flags1 = 0x08;
  note.style = 1;
  note.align = 1;
  hcfix::cpart go;             // a button with an icon and a family
  go.id = 3;
  go.type = 1;
  go.name = "Go";
  go.script = "on mouseUp\r  go next\rend mouseUp";
  go.style = 3;
  go.flags2 = 0x80 | 0x20 | 0x02;  // showName, autoHilite, family 2
  go.icon = 1000;
  go.align = -1;
  go.top = -5;                     // partly off the card, as on real stacks
  b1.parts = {title, note, go};
  b1.texts = {{2, "Shared\rtext \xDB", false, {}}};
  b1.slack = std::string("\x12\x34stale", 7);
  hcfix::clayer b2;
  b2.id = 2100;
  b2.name = "Other";
  p.backgrounds = {b1, b2};

  hcfix::ccard c1;
  c1.id = 3000;
  c1.background = 2000;
  c1.name = "Index";
  c1.bitmap = 5100;
  c1.script = "on closeCard\rend closeCard";
  hcfix::cpart body;
  body.id = 1;
  body.name = "Body";
  body.font = 3;
  body.size = 10;
  body.textstyle = 2;  // italic
  body.flags1 = 0x80;  // hidden
  c1.parts = {body};
  c1.texts = {{1, "First card", false, {}}, {-1, "Bold and big", false, {}}};
  if (!old) {
    c1.texts[1].styled = true;
    c1.texts[1].runs = {{0, 5}, {9, 7}};
  }
  hcfix::ccard c2;
  c2.id = 3001;
  c2.background = 2100;
  c2.marked = true;
  c2.flags = 0x4000;
  hcfix::ccard c3;
  c3.id = 3002;
  c3.background = 2000;
  c3.name = "Last";
  c3.texts = {{1, "Third", false, {}}};
  p.cards = {c1, c2, c3};
  return p;
}

}  // namespace stacktest
