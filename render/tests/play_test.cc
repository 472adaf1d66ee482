// Which button scripts only play a sound: literal forms only, never run.
#include <gtest/gtest.h>

#include <string>

#include "render/site.h"

namespace {

// A script counts when its mouseUp handler holds a single play of one literal name, quoted or
// bare. A tempo, notes, an operator or a second statement turns it down, and so does the word
// stop; other handlers around it do not matter.
TEST(PlainPlay, LiteralFormsOnly) {
  struct {
    const char* name;
    const char* script;
    const char* want;  // "" not a plain play
  } cases[] = {
      {"quoted", "on mouseUp\n  play \"Boing\"\nend mouseUp", "Boing"},
      {"bare word", "on mouseUp\nplay boing\nend mouseUp", "boing"},
      {"any case", "ON MOUSEUP\n  PLAY \"Harp Sound\" -- a comment\nEND mouseup", "Harp Sound"},
      {"among handlers", "on mouseDown\n  beep\nend mouseDown\non mouseUp\nplay \"x\"\nend mouseUp",
       "x"},
      {"tempo", "on mouseUp\nplay \"boing\" tempo 200\nend mouseUp", ""},
      {"notes", "on mouseUp\nplay \"harpsichord\" \"c d e\"\nend mouseUp", ""},
      {"expression", "on mouseUp\nplay \"a\" & \"b\"\nend mouseUp", ""},
      {"stop", "on mouseUp\nplay stop\nend mouseUp", ""},
      {"empty name", "on mouseUp\nplay \"\"\nend mouseUp", ""},
      {"more statements", "on mouseUp\nplay \"x\"\ngo next\nend mouseUp", ""},
      {"other handler", "on mouseDown\nplay \"x\"\nend mouseDown", ""},
      {"not closed", "on mouseUp\nplay \"x\"\n", ""},
      {"open quote", "on mouseUp\nplay \"x\nend mouseUp", ""},
      {"a go", "on mouseUp\ngo next\nend mouseUp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name comes back without its quotes or the comment after it, but with its capitals, as in
    // "Harp Sound". An empty name gives the same "" as a script that is no plain play.
    EXPECT_EQ(render::plainplay(c.script), c.want);
  }
}

}  // namespace
