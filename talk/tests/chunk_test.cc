/*
 * Pins down how characters, words, items and lines are counted, read, replaced and deleted, with
 * tables of cases run in a loop. Positions count from 1 and a range includes both its ends.
 * Reading turns a position into a span of the text, while writing and deleting change the string
 * itself. A case's name goes into SCOPED_TRACE, so a failure tells which row broke.
 */
#include "talk/chunk.h"

#include <gtest/gtest.h>

namespace talk {
namespace {

using ct = chunkkind;

// The span gives byte offsets with the end excluded, so an empty chunk and an absent one both read
// as an empty string. Its begin must not pass the end of s, or substr throws.
std::string read(std::string_view s, ct t, long a, long b, char d = ',') {
  span p = chunkspan(s, t, a, b, d);
  return std::string(s.substr(p.begin, p.end - p.begin));
}

TEST(ChunkTest, Counts) {
  // A comma or return ends a chunk instead of announcing another: "a,b," has 2 items and "," has
  // 1, the empty one before it. Characters are counted by code point, so the four bytes of the
  // UTF-8 case make 3.
  struct {
    const char* name;
    const char* text;
    ct type;
    long want;
  } cases[] = {
      {"chars ascii", "abc", ct::character, 3},
      {"chars utf-8", "a\xC3\xA9z", ct::character, 3},
      {"words with runs of blanks", "  one  two\tthree\nfour ", ct::word, 4},
      {"no words", "   ", ct::word, 0},
      {"items", "a,b,c", ct::item, 3},
      {"trailing comma starts nothing", "a,b,", ct::item, 2},
      {"lone comma", ",", ct::item, 1},
      {"empty has no items", "", ct::item, 0},
      {"lines", "a\nb\n\nd", ct::line, 4},
      {"trailing return", "a\n", ct::line, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chunkcount(c.text, c.type), c.want);
  }
}

TEST(ChunkTest, Reads) {
  // Reading never fails: a range is cut to what exists (char 2 to 99 of "abc" is "bc"), and a
  // chunk wholly past the end is empty. A range keeps the separators inside it but not the one
  // after it.
  struct {
    const char* name;
    const char* text;
    ct type;
    long first, last;
    const char* want;
  } cases[] = {
      {"char", "hello", ct::character, 2, 2, "e"},
      {"char range", "hello", ct::character, 2, 4, "ell"},
      {"char range clipped", "abc", ct::character, 2, 99, "bc"},
      {"char past end", "abc", ct::character, 9, 9, ""},
      {"char of utf-8", "a\xC3\xA9z", ct::character, 2, 2, "\xC3\xA9"},
      {"char zero reads the first", "abc", ct::character, 0, 0, "a"},
      {"word", "  one  two three", ct::word, 2, 2, "two"},
      {"word range keeps inner blanks", "one  two three", ct::word, 1, 2, "one  two"},
      {"word range past end", "one two", ct::word, 2, 9, "two"},
      {"word past end", "one", ct::word, 3, 3, ""},
      {"word across lines", "a\nb", ct::word, 2, 2, "b"},
      {"item", "a,b,c", ct::item, 2, 2, "b"},
      {"empty item", "a,,c", ct::item, 2, 2, ""},
      {"item range", "a,b,c,d", ct::item, 2, 3, "b,c"},
      {"line", "x\ny\nz", ct::line, 3, 3, "z"},
      {"line past end", "x\ny", ct::line, 5, 5, ""},
      {"line range past end", "x\ny\n", ct::line, 1, 9, "x\ny"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.text, c.type, c.first, c.last), c.want);
  }
  // With ';' as the delimiter a comma is plain text, so the first item of "a,b;c" is "a,b".
  EXPECT_EQ(read("a;b;c", ct::item, 3, 3, ';'), "c");
  EXPECT_EQ(read("a,b;c", ct::item, 1, 1, ';'), "a,b");
}

TEST(ChunkTest, Writes) {
  // Items and lines past the end are made by adding delimiters: item 3 of "x" needs two commas,
  // giving "x,,s". A trailing delimiter already counts towards that, so item 2 of "a," adds none.
  // Words and characters have no padding, and the new text just goes at the end.
  struct {
    const char* name;
    const char* text;
    ct type;
    long first, last;
    putmode mode;
    const char* what;
    const char* want;
  } cases[] = {
      {"into item", "a,b,c", ct::item, 2, 2, putmode::into, "X", "a,X,c"},
      {"before item stays inside", "a,b,c", ct::item, 2, 2, putmode::before, "X", "a,Xb,c"},
      {"after item", "a,b,c", ct::item, 2, 2, putmode::after, "X", "a,bX,c"},
      {"item past end pads", "x", ct::item, 3, 3, putmode::into, "s", "x,,s"},
      {"item into empty", "", ct::item, 3, 3, putmode::into, "s", ",,s"},
      {"item after a trailing comma", "a,", ct::item, 2, 2, putmode::into, "b", "a,b"},
      {"line past end pads", "x", ct::line, 3, 3, putmode::into, "s", "x\n\ns"},
      {"line after trailing return", "x\n", ct::line, 2, 2, putmode::into, "y", "x\ny"},
      {"word past end adds after", "one", ct::word, 3, 3, putmode::into, "w", "onew"},
      {"char past end adds after", "ab", ct::character, 5, 5, putmode::into, "c", "abc"},
      {"char range into", "hello", ct::character, 2, 4, putmode::into, "ipp", "hippo"},
      {"line range into", "a\nb\nc", ct::line, 1, 2, putmode::into, "z", "z\nc"},
      {"word into keeps blanks", "one  two", ct::word, 2, 2, putmode::into, "2", "one  2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.text;
    putchunk(s, c.type, c.first, c.last, c.mode, c.what);
    EXPECT_EQ(s, c.want);
  }
}

TEST(ChunkTest, Deletes) {
  // A deleted chunk takes one delimiter with it, the one after or, for the last chunk, the one
  // before, so no empty item is left behind. Past the end nothing is padded, unlike a write.
  struct {
    const char* name;
    const char* text;
    ct type;
    long first, last;
    const char* want;
  } cases[] = {
      {"middle item takes its comma", "a,b,c", ct::item, 2, 2, "a,c"},
      {"last item takes the comma before", "a,b,c", ct::item, 3, 3, "a,b"},
      {"only item", "a", ct::item, 1, 1, ""},
      {"first line", "x\ny\nz", ct::line, 1, 1, "y\nz"},
      {"line range", "x\ny\nz", ct::line, 1, 2, "z"},
      {"word takes blanks after", "one two three", ct::word, 2, 2, "one three"},
      {"last word takes blanks before", "one two", ct::word, 2, 2, "one"},
      {"char", "abc", ct::character, 2, 2, "ac"},
      {"past end changes nothing", "a,b", ct::item, 5, 5, "a,b"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.text;
    deletechunk(s, c.type, c.first, c.last);
    EXPECT_EQ(s, c.want);
  }
}

}  // namespace
}  // namespace talk
