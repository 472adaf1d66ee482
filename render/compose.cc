/*
 * Decodes bitmap blocks, settles the size of a card and draws its layers onto a one-bit canvas. In
 * composecard hidden pictures are dropped first, then the canvas is sized and cleared, and each
 * layer is laid over what is already there. Pictures are drawn straight into the canvas bits,
 * while buttons and fields go through a temporary picture that the drawer can work on.
 */
#include "render/compose.h"

#include "render/layers.h"

namespace render {

void decodebitmap(decoded& out, const char* block, std::size_t length, wobalayout layout) {
  const wobaresult r = woba_decode(out.pict, block, length, layout);
  // Damage and usability are separate: a block that failed part way can still have pixels to draw.
  // When both are wrong, the text tells of the damage.
  out.damaged = !r.ok();
  out.usable = out.pict.gwidth() > 0 && out.pict.gheight() > 0 && out.pict.gbitmap() != nullptr &&
               out.pict.gmask() != nullptr;
  if (!r.ok()) {
    out.why = base::problemtext(r.asproblem()) + " of the block";
  } else if (!out.usable) {
    out.why = "its picture has no pixels (" + std::to_string(out.pict.gwidth()) + "x" +
              std::to_string(out.pict.gheight()) + ")";
  }
}

wobalayout stacklayout(const hcstack::header& head) {
  return head.old_layout ? wobalayout::v1 : wobalayout::v2;
}

void cardsize(const hcstack::header& head, const picture* bg, const picture* cp, int& width,
              int& height) {
  const bool drawable = head.card_width > 0 && head.card_height > 0 &&
                        head.card_width <= woba_maxside && head.card_height <= woba_maxside;
  if (head.card_size_recorded && drawable) {
    width = head.card_width;
    height = head.card_height;
  } else if (cp) {
    width = cp->gwidth();
    height = cp->gheight();
  } else if (bg) {
    width = bg->gwidth();
    height = bg->gheight();
  } else {
    width = 512;
    height = 342;
  }
}

namespace {

// The parts of one layer drawn over what the canvas holds.
void drawparts(canvas& out, const hcstack::stack& st, const hcstack::card& c, bool background,
               carddrawer& drawer, std::vector<missingicon>& icons) {
  const hcstack::layer* l = &c;
  if (background) {
    const long g = st.findbackground(c.background);
    if (g < 0) return;
    l = &st.backgrounds[static_cast<std::size_t>(g)];
  }
  if (l->parts.empty()) return;
  const int size = out.rowbytes * out.height;
  picture p(out.width, out.height, 1, false);
  // The canvas is copied in first so that the parts are drawn over the layers below, and copied
  // back afterwards to keep the result.
  p.memcopyin(reinterpret_cast<const char*>(out.bits.data()), 0, size);
  if (background) {
    drawer.backgroundparts(p, c, icons);
  } else {
    drawer.cardparts(p, c, icons);
  }
  p.memcopyout(reinterpret_cast<char*>(out.bits.data()), 0, size);
}

}  // namespace

void composecard(canvas& out, const hcstack::stack& st, const hcstack::card* c,
                 const picture* bg, const picture* cp, carddrawer* drawer,
                 std::vector<missingicon>& icons) {
  if (c) {
    const long g = st.findbackground(c->background);
    if (g >= 0 && st.backgrounds[static_cast<std::size_t>(g)].hide_picture) bg = nullptr;
    if (c->hide_picture) cp = nullptr;
  }
  // Runs after hidden pictures are set to nullptr, so a hidden picture does not lend its size when
  // the header gives none.
  cardsize(st.head, bg, cp, out.width, out.height);
  // Rounds up to whole bytes: 512 pixels take 64, 513 take 65.
  out.rowbytes = (out.width + 7) / 8;
  out.bits.assign(static_cast<std::size_t>(out.rowbytes) * out.height, 0);
  if (bg) drawlayer(out.bits, out.width, out.height, out.rowbytes, *bg);
  if (c && drawer) drawparts(out, st, *c, true, *drawer, icons);
  if (cp) drawlayer(out.bits, out.width, out.height, out.rowbytes, *cp);
  if (c && drawer) drawparts(out, st, *c, false, *drawer, icons);
}

// The drawer is built from fonts_, so fonts_ must stay declared before drawer_ in the class.
painter::painter(const hcstack::stack& st, std::shared_ptr<const bitmapfaces> own,
                 const iconset* icons, std::shared_ptr<fontsetup> setup)
    : fonts_(std::move(setup)), drawer_(st, fonts_) {
  if (own) fonts_.usebitmaps(std::move(own));
  drawer_.useicons(icons);
}

}  // namespace render
