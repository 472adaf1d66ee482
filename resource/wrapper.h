// The forms a Macintosh file takes once it has left its Mac: one file holding
// both forks (MacBinary, AppleSingle, BinHex 4.0), a file holding only the
// resource fork and the Finder's information (AppleDouble), or the bare data
// fork. The form is told from the bytes alone, never from the file name.
//
// MacBinary (I, II and III): a 128-byte header, then the data fork padded
// with zeros to a multiple of 128, then the resource fork, padded the same
// way.
//   0 u8 zero | 1 P string, file name of 1-63 bytes | 65 type | 69 creator
//   74 u8 zero | 82 u8 zero | 83 u32 data fork length | 87 u32 resource fork
//   length | 99 u16 comment length | 102 'mBIN' (III) | 120 u16 length of a
//   second header (placed after this one, padded to 128) | 122 u8 version
//   (129 II, 130 III) | 123 u8 minimum version | 124 u16 CRC-16 (XMODEM) of
//   bytes 0-123.
// A file is MacBinary II/III only when that CRC matches; MacBinary I (no CRC)
// only when bytes 99-127 are all zero and the lengths fit the file. A bare
// stack starts with a block size whose second byte is never a name length of
// 1-63 with all the other rules holding by chance, and "STAK" at offset 4 is
// looked at before MacBinary I is guessed.
//
// AppleSingle (magic 0x00051600) and AppleDouble (0x00051607):
//   0 u32 magic | 4 u32 version (0x00010000 or 0x00020000) | 8 16 filler
//   bytes | 24 u16 entry count | 26 entries of 12 bytes: u32 id (1 data
//   fork, 2 resource fork, 3 real name), u32 offset, u32 length.
//
// BinHex 4.0: text; after the line "(This file must be converted with
// BinHex 4.0)", which any text without a NUL byte may come before (a mail's
// headers), a ':' starts 6-bit characters (line breaks ignored) up to the
// next ':'. The bytes they give are run-length coded (0x90 n: the previous
// byte n times in all; 0x90 0: a literal 0x90) and hold
//   u8 name length, name, u8 version, type, creator, u16 flags, u32 data
//   length, u32 resource length, u16 CRC of all that; the data fork, u16 CRC;
//   the resource fork, u16 CRC (CRC-16 XMODEM each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/problem.h"

namespace resource {

enum class wrapper {
  bare,         // the data fork as it is
  macbinary1,
  macbinary2,
  macbinary3,
  applesingle,
  appledouble,  // resource fork (and Finder information) only
  binhex,
  rawfork,      // a resource fork on its own (Resource Manager layout)
};

// "MacBinary II", "AppleDouble", ... as a message or a document shows it.
const char* wrappername(wrapper w);

// What came out of a file.
struct unwrapped {
  wrapper kind = wrapper::bare;
  std::string name;           // file name kept by the wrapper ("" if none)
  std::string data;           // the data fork
  std::string rsrc;           // the resource fork
  bool hasdata = false;       // the wrapper carries a data fork
  bool hasrsrc = false;       // the wrapper carries a resource fork
  // Damage found in the wrapper, one each ("resource fork cut short: 100 of
  // 2670 bytes", with its offset in the file when one is known); what could
  // be saved is still in data and rsrc.
  std::vector<base::problem> problems;
  // Set when the file is a form this suite does not open (an archive, a disk
  // image): a message naming the form and the tool that opens it. Nothing
  // else is filled in then.
  std::string refused;
};

// Decoded output beyond this many bytes is refused.
constexpr std::size_t maxdecoded = std::size_t(1) << 31;

// BinHex's run-length coding can make 95 bytes of one character of text; a
// file whose forks decode to more than binhexratio bytes per byte of the
// file (and binhexslack besides, for tiny files) is damage, refused on its
// header before anything is allocated, so memory stays in proportion to the
// file. Stacks give 0.8 to 2.8 bytes per byte of BinHex text.
constexpr std::size_t binhexratio = 8;
constexpr std::size_t binhexslack = 65536;

// Recognises the form of `file` and takes its forks out. Never fails: a file
// in no known form is a bare data fork.
unwrapped unwrap(base::bytes file);

// The archive or disk image that `file` is, as a message naming the tool to
// open it; "" when it is none of those.
std::string archiveform(base::bytes file);

// Does `fork` look like a resource fork (a 16-byte header whose data and map
// lie inside it)? Used for files found beside a data fork.
bool looksrawfork(base::bytes fork);

// Is a file of `total` bytes that starts with `head` (its first 4096 bytes,
// or all of them) in one of the forms unwrap() takes apart or refuses, as
// opposed to a bare data fork? Decided as unwrap() decides when `head` is the
// whole file. When it is only the start, a file that does not begin with a
// STAK block and holds no NUL byte may still be BinHex further in, and is
// said to be wrapped: unwrap() on the whole file then decides.
bool wrappedhead(base::bytes head, std::size_t total);
// wrappedhead() of the whole file, never held whole: `head` its start (the
// first 4096 bytes, or all of them), `more` the bytes after what it gave
// before, as read(2) gives them (0 at the end, -1 when they cannot be read:
// then it is said to be wrapped). Text is read on a piece at a time only
// while a BinHex line or its ':' may still come.
using piecereader = std::function<long(char* into, std::size_t size)>;
bool wrappedfile(base::bytes head, std::size_t total, const piecereader& more);
// Of those, is it a resource fork alone (AppleDouble, or a raw fork), which
// belongs to a data fork beside it and is never a stack of its own?
bool forkonlyhead(base::bytes head, std::size_t total);

// Can a file that starts with `head` (of any length beyond it) be neither a
// stack nor any form unwrap() knows? True when it has no STAK block first, no
// wrapper's or archive's header, and a NUL byte before any BinHex line
// (BinHex is text): /dev/zero is told on its first bytes. A start shorter
// than nostackhead is never refused.
constexpr std::size_t nostackhead = 2048;
bool nostack(base::bytes head);

// CRC-16 with polynomial 0x1021, starting at 0 (XMODEM), as MacBinary II and
// BinHex use it.
std::uint16_t crc16(base::bytes b, std::uint16_t crc = 0);

}  // namespace resource
