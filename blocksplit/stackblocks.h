// Reading a HyperCard stack file block by block.
//
// On-disk layout. A stack file is a plain run of blocks from offset 0, each
// directly followed by the next; there is no index and no count. Every
// integer is big-endian.
//
//   offset  width  field
//   0       4      block size: the whole block's length, these 12 header
//                  bytes included; signed 32-bit, so a first byte >= 0x80
//                  reads as negative
//   4       4      block type: four bytes compared as they are ("BMAP")
//   8       4      block id: signed 32-bit
//   12      size-12 body, not interpreted here
//
// A block is well formed when its size is at least 12 and all of it lies in
// the file. Reading ends cleanly where fewer than 4 bytes are left (those 0
// to 3 bytes belong to no block). A size below 12 leaves no way to find the
// next block: the file is malformed from that offset on. A block that runs
// past the end of the file keeps just the bytes that are there; header bytes
// that never arrived count as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The four bytes at p as a big-endian two's-complement number; p needs no
// alignment.
std::int32_t lasc(const char* p);

// ASCII 'a'..'z' to upper case; every other byte unchanged (no locale).
char upper(char c);

// The block type code of four type bytes: lasc of them, first byte most
// significant. Types are the same exactly when their codes are equal.
std::int32_t typecode(const char* type);

// A block name is at most 17 characters ("BMAP #-2147483648") and its NUL.
constexpr std::size_t blocknamesize = 18;

// The block name from a 12-byte header: the type bytes, a blank, '#' and the
// id in decimal. A NUL among the type bytes ends the name there.
void blockname(const char* header, char (&name)[blocknamesize]);

// The name of the block file for a block name: '/' becomes '_' so that the
// file always lands in the output directory itself. Returns false, leaving
// `file` empty, when the name cannot be a file name at all ("", "." or "..",
// which NUL bytes or dots in the type bytes can give).
bool blockfilename(const char* name, char (&file)[blocknamesize]);

enum class blockstatus {
  whole,      // a well-formed block
  cutshort,   // the file ended inside the block: `present` < `declared`
  badsize,    // block size below 12 (negative included): nothing more to read
  readerror,  // reading failed; `error` holds errno (ENOMEM: memory for the
              // block could not be had). With `bytes` set, the block so far
              // is there as for cutshort
  end,        // clean end: `present` is the 0 to 3 bytes that were left
};

struct stackblock {
  blockstatus status = blockstatus::end;
  std::uint64_t offset = 0;    // where this block starts in the file
  std::int32_t declared = 0;   // block size as its first four bytes say
  std::size_t present = 0;     // bytes of the block held in `bytes`; without
                               // bytes, those read of the size (0 to 4)
  int error = 0;               // errno, for readerror
  // The first 12 bytes, zero past `present`: type and id are always there to
  // read, even for a block cut short inside its header.
  char header[12] = {};
  // Exactly `present` bytes, header included; none for badsize and end, nor
  // for a read error before the whole block size arrived.
  std::unique_ptr<char[]> bytes;

  std::int32_t type() const { return typecode(header + 4); }
  std::int32_t id() const { return lasc(header + 8); }
};

// Reads blocks from a file descriptor positioned at the start of a stack:
// a regular file, a pipe or a device, with read(2) alone, front to back,
// never seeking. Each block is one allocation of the bytes that are really
// there: a regular file's size bounds it up front, a pipe's block grows in
// bounded steps as its bytes arrive, so a small file that declares a huge
// block never costs more than a little beyond what it holds.
//
// After anything but `whole`, next() returns `end` with nothing read.
class stackreader {
 public:
  explicit stackreader(int fd);
  stackreader(const stackreader&) = delete;
  stackreader& operator=(const stackreader&) = delete;

  stackblock next();

 private:
  // Reads up to n bytes, retrying on EINTR. Returns the count, short only at
  // the end of input or on an error, which leaves errno in `error`.
  std::size_t readsome(char* into, std::size_t n, int& error);
  // The block of `want` bytes whose size field is `size`, as far as it
  // arrives; `got` counts the bytes read.
  std::unique_ptr<char[]> readrest(std::size_t want, const char* size, std::size_t& got,
                                   int& error);

  int fd_;
  std::uint64_t offset_ = 0;
  bool done_ = false;
  bool sized_ = false;          // a regular file: filesize_ is a good guess
  std::uint64_t filesize_ = 0;
};
