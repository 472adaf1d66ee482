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
// the file. Reading ends where fewer than 4 bytes are left: cleanly when
// none are, and 1 to 3 bytes there belong to no block. A size below 12 leaves no way to find the
// next block: the file is malformed from that offset on. A block that runs
// past the end of the file keeps just the bytes that are there; header bytes
// that never arrived count as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/problem.h"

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
  end,        // the end: `present` is the 0 to 3 bytes that were left
};

struct stackblock {
  blockstatus status = blockstatus::end;
  std::uint64_t offset = 0;    // where this block starts in the file
  std::int32_t declared = 0;   // block size as its first four bytes say
  std::size_t present = 0;     // bytes of the block held in `data`; without
                               // data, those read of the size (0 to 4)
  int error = 0;               // errno, for readerror
  // The first 12 bytes, zero past `present`: type and id are always there to
  // read, even for a block cut short inside its header.
  char header[12] = {};
  // Exactly `present` bytes, header included; none for badsize and end, nor
  // for a read error before the whole block size arrived. From next() they
  // are in `bytes`, the block's own; from nextview() in the reader, until
  // its next call.
  const char* data = nullptr;
  std::unique_ptr<char[]> bytes;

  std::int32_t type() const { return typecode(header + 4); }
  std::int32_t id() const { return lasc(header + 8); }
};

// Reads blocks from a file descriptor positioned at the start of a stack:
// a regular file, a pipe or a device, with read(2) alone, front to back,
// never seeking. The stack is read in chunks of `chunksize` bytes, and a
// block that fits in a chunk is taken out of it (completed from the next
// read when it spans two); so the reader reads ahead, and the descriptor's
// position after it says nothing. A larger block gets memory of its own for
// the bytes that are really there: a regular file's size bounds it up front,
// a pipe's block grows in bounded steps (`maxgrowth` at most) as its bytes
// arrive, remapped rather than copied, so a small file that declares a huge
// block never costs more than a little beyond what it holds, and a huge
// block that does arrive costs itself and a step. At most one block and one
// chunk are held.
//
// After anything but `whole`, next() returns `end` with nothing read. A
// read error met while reading ahead is told with the block it falls in.
class stackreader {
 public:
  static constexpr std::size_t chunksize = std::size_t(256) << 10;
  static constexpr std::size_t maxgrowth = std::size_t(16) << 20;

  explicit stackreader(int fd);
  stackreader(const stackreader&) = delete;
  stackreader& operator=(const stackreader&) = delete;

  // The next block, its bytes its own.
  stackblock next() { return read(true); }
  // The same without a copy: `data` points into the reader and stays valid
  // until the next call.
  stackblock nextview() { return read(false); }

 private:
  stackblock read(bool own);
  // Fills the free end of the chunk as far as input goes; the end of input
  // or an error is kept in eof_ or error_.
  void readsome();
  // Until the chunk holds n bytes (at most chunksize) from at_, or input
  // ends or fails.
  void fill(std::size_t n);
  // Up to n bytes straight into `into`; short at the end or on an error.
  std::size_t readfull(char* into, std::size_t n);
  // Pages of memory of their own, grown and shrunk in place or moved by
  // the kernel, never copied.
  class pages {
   public:
    pages() = default;
    pages(const pages&) = delete;
    pages& operator=(const pages&) = delete;
    pages(pages&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr, o.size_ = 0; }
    pages& operator=(pages&& o) noexcept;
    ~pages();
    // To n bytes (n > 0), the first of them kept; false when the memory
    // cannot be had, nothing changed.
    bool resize(std::size_t n);
    char* data() const { return data_; }
    std::size_t size() const { return size_; }

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
  };

  // A block larger than a chunk, of `want` bytes, whatever of it the chunk
  // holds first, as far as it arrives (ENOMEM in error_ when memory for
  // more ran out). False, nothing taken, without memory for its start.
  bool readlarge(std::size_t want, pages& into);
  // The same block as an array of its own, the pages let go as it is filled.
  static std::unique_ptr<char[]> owned(pages& from);
  // A block of `want` bytes from the chunk (at most chunksize), or one
  // larger; `got` the bytes of it there, an errno when memory for it could
  // not be had.
  int fromchunk(stackblock& b, std::size_t want, bool own, std::size_t& got);
  int fromlarge(stackblock& b, std::size_t want, bool own, std::size_t& got);

  int fd_;
  std::uint64_t offset_ = 0;    // of the next block in the input
  bool done_ = false;
  bool sized_ = false;          // a regular file: filesize_ is a good guess
  std::uint64_t filesize_ = 0;
  std::unique_ptr<char[]> chunk_;
  std::size_t at_ = 0;          // the next block's first byte in chunk_
  std::size_t end_ = 0;         // past the last byte read into chunk_
  bool eof_ = false;
  int error_ = 0;               // errno of a read that failed after end_
  pages large_;                 // the last large block nextview() gave
};

// The same walk over a stack already in memory: the same blocks with the
// same statuses as stackreader gives for those bytes, `data` pointing into
// them (nothing is copied, `bytes` stays empty). Never a read error.
class blockwalk {
 public:
  blockwalk(const char* data, std::size_t size) : data_(data), size_(size) {}
  stackblock next();

 private:
  const char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool done_ = false;
};

// What is wrong with the stack at this block, in the one wording of every
// program (base::problemtext of it):
//   BMAP #12 at 4096: cut short: 9000 bytes declared, 512 present
//   block size 3 at offset 8192 is below 12; the stack cannot be read past it
//   read error at offset 8192: Input/output error
//   3 bytes at offset 8192 after the last block belong to no block
// A problem of kind none for a whole block and a clean end (nothing left
// over).
base::problem blockproblem(const stackblock& b);
