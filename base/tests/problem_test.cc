/*
 * Runs a table of base::problem values through problemtext() and checks the line that comes out:
 * the object, then the offset, then the sentence, with absent parts left out.
 */
#include "base/problem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::problemkind;

TEST(Problem, TextNamesWhatItConcernsThenSaysIt) {
  struct {
    const char* name;
    base::problem p;
    std::string want;
  } cases[] = {
      {"none is ok and says nothing", base::problem{}, ""},
      {"object and offset",
       base::problemin(problemkind::cutshort, "CARD #3004", "part 3 cut short", 40960),
       "CARD #3004 at 40960: part 3 cut short"},
      {"object alone", base::problemin(problemkind::malformed, "._Home", "resource map cut short"),
       "._Home: resource map cut short"},
      {"offset 0 is an offset", base::problemin(problemkind::trailing, "STAK #-1", "stray", 0),
       "STAK #-1 at 0: stray"},
      {"an offset alone is the sentence's to say",
       base::problemat(problemkind::malformed, 120, "block size 4 at offset 120"),
       "block size 4 at offset 120"},
      {"sentence alone", base::problemin(problemkind::unsupported, "", "not a stack"),
       "not a stack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::problemtext(c.p), c.want);
    // Ties the two answers together: a problem is ok() exactly when its text is empty, so a
    // failure that prints nothing is caught here.
    EXPECT_EQ(c.p.ok(), c.want.empty());
  }
}

}  // namespace
