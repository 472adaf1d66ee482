// Chunks of text: char, word, item and line, read and written in place.
//
// Text is UTF-8 with LF line ends: a char is one code point, a line ends at
// LF, an item at the item delimiter (a comma unless set), a word is a run of
// characters other than space, tab and LF. Chunks are numbered from 1.
//
// Choices where HyperCard's documentation is silent, taken here:
// - A delimiter at the very end does not start another line or item:
//   "a,b," has 2 items, "" has 0, "," has 1 (an empty one).
// - Reading past the end, at 0 or below, gives empty; a range is clipped to
//   what is there (`char 2 to 99 of "abc"` is "bc").
// - Writing a line or an item past the end first adds the delimiters that
//   make it exist; a word or a char past the end is added after the text.
//   Nested chunks pad at every level they name.
// - Deleting a line or an item takes one delimiter with it (the one after
//   it, or the one before when it is the last); a word takes the blanks
//   after it (before, when last); a char just itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talk {

enum class chunkkind { character, word, item, line };

// A place in a text as byte offsets: [begin, end).
struct span {
  std::size_t begin = 0, end = 0;
};

// The number of chunks of the type in the text.
long chunkcount(std::string_view text, chunkkind type, char itemdelim = ',');

// Chunks first to last (1-based, inclusive) of the text. A chunk past the
// end gives an empty span at the end of the text; first below 1 counts as 1.
span chunkspan(std::string_view text, chunkkind type, long first, long last,
               char itemdelim = ',');

enum class putmode { into, before, after };

// The span a write of chunks first..last goes to, after adding to the text
// whatever delimiters it needs to exist (lines and items only).
span chunkplace(std::string& text, chunkkind type, long first, long last, char itemdelim = ',');

// put `what` into / before / after the chunks of `text`.
void putchunk(std::string& text, chunkkind type, long first, long last, putmode mode,
              std::string_view what, char itemdelim = ',');

// delete the chunks first..last of `text`.
void deletechunk(std::string& text, chunkkind type, long first, long last, char itemdelim = ',');

// Code points in UTF-8 text (bytes 0x80-0xBF following a lead byte are
// not counted).
long charcount(std::string_view text);

}  // namespace talk
