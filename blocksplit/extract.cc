/*
 * Walks a stack once and either passes block names to the listing callback or writes the selected
 * blocks to files. splitstack takes a view from the reader, handles it, reports its problems, then
 * hands it to `seen`, all before the next read invalidates the view. A bad name or failed write is
 * counted and the walk goes on; a block that is not whole ends it.
 */
#include "blocksplit/extract.h"

#include <cstdint>
#include <string_view>

#include "base/files.h"

namespace {

void report(const splitsink& sink, splitresult& result, const splitproblem& p) {
  ++result.problems;
  if (sink.problem) sink.problem(p);
}

}  // namespace

bool writeblockfile(const std::string& dir, const char* file, const char* bytes, std::size_t n,
                    int& error, const base::fileid& avoid) {
  error = base::writeinfolder(dir, file, std::string_view(bytes, n), avoid);
  return error == 0;
}

splitresult splitstack(int fd, const splitoptions& options, const splitsink& sink,
                       const std::function<void(stackblock&)>& seen) {
  splitresult result;
  // A stack named like one of its blocks ("STAK #-1", a block file split
  // again) would otherwise be replaced while it is being read.
  const base::fileid input = base::idof(fd);
  stackreader reader(fd);
  for (;;) {
    stackblock b = reader.nextview();
    splitproblem p;
    p.offset = b.offset;
    p.declared = b.declared;
    p.present = b.present;
    if (b.status != blockstatus::whole) p.what = blockproblem(b);  // a whole block has none
    if (b.status == blockstatus::end || b.status == blockstatus::badsize) {
      // A clean end has no problem to report; 1 to 3 stray bytes do.
      if (!p.what.ok()) {
        p.kind = b.status == blockstatus::end ? problemkind::leftover : problemkind::badsize;
        report(sink, result, p);
      }
      if (seen) seen(b);
      break;
    }

    char name[blocknamesize];
    blockname(b.header, name);
    p.name = name;
    // A read error can come without data, leaving nothing to list or write.
    if (b.data) {
      ++result.blocks;
      if (options.mode == splitmode::list) {
        if (sink.listed && !sink.listed(name)) {
          result.stopped = true;
          break;
        }
      } else if ((options.type == 0 || b.type() == options.type) &&
                 (options.id == 0 || b.id() == options.id)) {
        ++result.selected;
        char file[blocknamesize];
        int error = 0;
        if (!blockfilename(name, file)) {
          p.kind = problemkind::badname;
          report(sink, result, p);
        } else if (const std::string path = options.outdir + "/" + file;
                   !writeblockfile(options.outdir, file, b.data, b.present, error, input)) {
          p.kind = problemkind::writefailed;
          p.file = options.outdir == "." ? file : path.c_str();
          p.error = error;
          report(sink, result, p);
          // `path` dies with this if statement, and `p` may be reported again below.
          p.file = "";
        } else {
          ++result.written;
        }
      }
    }
    // The block is released here, before the next one is read.
    if (b.status == blockstatus::cutshort) {
      p.kind = problemkind::cutshort;
      report(sink, result, p);
    } else if (b.status == blockstatus::readerror) {
      p.kind = problemkind::readerror;
      p.error = b.error;
      // Points at the failure, not the block's start: offset 4096 with 512 bytes present gives
      // 4608.
      p.offset = b.offset + b.present;
      report(sink, result, p);
    }
    if (seen) seen(b);
    if (b.status != blockstatus::whole) break;
  }
  return result;
}

std::int32_t typefilter(const char* arg) {
  char type[4];
  // Reads four bytes unconditionally, so the caller checks the length first.
  for (int i = 0; i < 4; ++i) type[i] = upper(arg[i]);
  return typecode(type);
}

bool parseid(const char* arg, std::int32_t& id) {
  const char* p = arg;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Checking after each digit keeps `v` from overflowing. 2147483648 passes here because a minus
    // sign makes it valid; without one, the range check below refuses it.
    if (v > std::int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  id = static_cast<std::int32_t>(v);
  return true;
}
