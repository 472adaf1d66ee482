// A stack's pictures as files in a folder, stack2png's work: every card as it
// looked (CARD #id.png, through composecard), every bitmap block as it is
// (BMAP #id.png, transparent where its mask is clear) and index.html. The
// work is done on several threads and taken back in the stack's order, so
// the files, what is told and the page are the same whatever their number.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "render/bitmapfont.h"
#include "render/fonts.h"
#include "render/icons.h"
#include "stack/stack.h"

namespace render {

// What the drawing tells, in the stack's order, on the calling thread.
class picturereport {
 public:
  virtual ~picturereport() = default;
  // Something wrong with the stack: `what` the block ("" the stack).
  virtual void problem(const std::string& what, const std::string& reason) = 0;
  // A file that could not be written (error as base/files.h gives it).
  virtual void writefailed(const std::string& path, int error, const std::string& reason) = 0;
  // `done` of `total` cards or bitmaps ("cards", "bitmaps") taken back;
  // done() once each run of them is over.
  virtual void progress(const char* what, std::size_t done, std::size_t total) = 0;
  virtual void done() = 0;
};

struct picturejob {
  // The cards, their pictures, parts and hidden pictures, the card size and
  // the bitmap blocks (the data they were read from alive).
  const hcstack::stack* content = nullptr;
  bool parts = true;                          // buttons and fields drawn
  const iconset* icons = nullptr;             // the stack's own icons (nullptr: none)
  std::shared_ptr<const bitmapfaces> ownfonts;  // the stack's own bitmap fonts
  // The fonts' set-up the threads share (nullptr: one read on first use).
  std::shared_ptr<fontsetup> fontstart;
  unsigned threads = 1;
  std::string folder;  // made already
  std::string title;   // of the index page, UTF-8
};

struct picturecounts {
  std::size_t cards = 0, cardswritten = 0;
  std::size_t bitmaps = 0, bitmapswritten = 0;
};

picturecounts writepictures(const picturejob& job, picturereport& report);

}  // namespace render
