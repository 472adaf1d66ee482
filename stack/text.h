// Text from a stack: bytes in a Macintosh encoding (MacRoman unless told
// otherwise) to UTF-8 through iconv, CR line ends to LF.
//
// glibc's MACINTOSH table is the default. It is Apple's current table: 0xDB
// becomes U+20AC (the euro sign), not the currency sign U+00A4 of tables
// before 1998. Stacks written before then meant the currency sign by that
// byte; the euro sign is kept because it is what iconv gives for the name
// "MACINTOSH" and it round-trips back to 0xDB unchanged.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hcstack {

// Does iconv know this encoding (as a source to convert to UTF-8)?
bool knownencoding(const std::string& name);

// One conversion from an encoding to UTF-8. Not copyable (it owns an iconv
// descriptor).
class textcodec {
 public:
  // ok() is false when iconv does not know `encoding`.
  explicit textcodec(const std::string& encoding);
  ~textcodec();
  textcodec(const textcodec&) = delete;
  textcodec& operator=(const textcodec&) = delete;
  bool ok() const { return cd_ != nullptr; }

  // Converts `raw` to UTF-8 with CR turned into LF. Bytes the encoding
  // cannot map (and a character cut short at the end) become U+FFFD, and
  // `unmapped` counts them. `cuts` are byte offsets into raw (ascending);
  // `chars` gets, for each, the number of characters converted before it
  // (a cut inside a multi-byte character counts that character after it).
  std::string convert(std::string_view raw, std::size_t& unmapped,
                      const std::vector<std::size_t>& cuts = {},
                      std::vector<std::size_t>* chars = nullptr);

 private:
  void* cd_ = nullptr;
  bool applelogo_ = false;  // U+E01E from this table means 0xF0: give U+F8FF
};

}  // namespace hcstack
