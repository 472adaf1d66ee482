// Text from old Macintosh files as UTF-8. MacRoman, the encoding of almost
// every stack and of all names in resource forks, is converted by Apple's
// own table, built in (no iconv: the table of the C library may differ, and
// a build without iconv has it too); any other encoding a stack may be
// written in (Shift_JIS, MacJapanese, ...) goes through iconv.
//
// Apple's table, as published for Mac OS Roman: 0x00-0x7F are ASCII; 0xC6 is
// U+2206 INCREMENT (where some tables give U+0394), 0xDB the euro sign
// U+20AC (the currency sign U+00A4 before Mac OS 8.5, which stacks written
// before 1998 meant by it; the euro sign round-trips back to 0xDB), and 0xF0
// the Apple logo at U+F8FF in the private use area, where the stack's own
// bitmap fonts file that glyph too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The character of a MacRoman byte.
char32_t macromanchar(unsigned char byte);

// MacRoman bytes as UTF-8, byte for byte (control bytes stay as they are,
// CR included). Every byte has a character, so this never fails.
std::string macromantoutf8(std::string_view macroman);

// Does the name denote MacRoman (MACINTOSH, MAC, MacRoman, x-mac-roman, any
// case)?
bool ismacroman(std::string_view encoding);

// Is this an encoding text can be read in: MacRoman, or a source iconv knows
// for converting to UTF-8?
bool knownencoding(const std::string& name);

// One conversion from an encoding to UTF-8. Not copyable (it may own an
// iconv descriptor).
class textcodec {
 public:
  // ok() is false when the encoding is not known (see knownencoding).
  explicit textcodec(const std::string& encoding);
  ~textcodec();
  textcodec(const textcodec&) = delete;
  textcodec& operator=(const textcodec&) = delete;
  bool ok() const { return macroman_ || cd_ != nullptr; }

  // Converts `raw` to UTF-8 with CR turned into LF. Bytes the encoding
  // cannot map (and a character cut short at the end) become U+FFFD, and
  // `unmapped` counts them (never any for MacRoman). `cuts` are byte offsets
  // into raw (ascending); `chars` gets, for each, the number of characters
  // converted before it (a cut inside a multi-byte character counts that
  // character after it).
  //
  // A long text is converted a piece at a time (`piece` bytes of raw), and
  // after each `used`, when given, is told how many of raw's first bytes are
  // converted and will not be read again: a caller that owns them may give
  // their memory back while the rest is converted.
  static constexpr std::size_t piece = std::size_t(1) << 20;
  std::string convert(std::string_view raw, std::size_t& unmapped,
                      const std::vector<std::size_t>& cuts = {},
                      std::vector<std::size_t>* chars = nullptr,
                      const std::function<void(std::size_t)>& used = {});

 private:
  std::string throughiconv(std::string_view raw, std::size_t& unmapped,
                           const std::vector<std::size_t>& cuts, std::vector<std::size_t>* chars,
                           const std::function<void(std::size_t)>& used);

  bool macroman_ = false;
  void* cd_ = nullptr;
};

}  // namespace base
