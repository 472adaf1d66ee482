#include "converters/stackout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/cli.h"
#include "base/files.h"
#include "base/io.h"
#include "base/text.h"
#include "converters/tool.h"
#include "resource/fork.h"
#include "resource/input.h"

namespace convert {

namespace {

}  // namespace

std::string stackhelp(const char* program, const char* what) {
  return std::string("Usage: ") + program +
         " [--encoding NAME] [--rsrc FILE] STACK [OUT]\n"
         "Writes " + what + " of the HyperCard stack STACK to OUT, or to standard\n"
         "output when OUT is absent or \"-\". STACK may be a bare data fork,\n"
         "MacBinary, AppleSingle or BinHex; its resource fork is found beside it.\n"
         "  --encoding NAME  the stack's text encoding, any name iconv knows\n"
         "                   (default MACINTOSH, that is MacRoman; Shift_JIS for\n"
         "                   Japanese stacks)\n"
         "  --rsrc FILE      the stack's resource fork, when it is not in the stack's\n"
         "                   wrapper nor beside it\n"
         "  --help           this text\n"
         "  --version        the program's version\n"
         "Exit status: 0 read without a problem; 1 the input could not be read or\n"
         "is not a stack, or problems were reported; 2 a bad command line.\n";
}

namespace {

// Output gathered into pieces of a megabyte or so, each written whole; after
// a failure nothing more is written and `error` holds errno's value.
// Standard output is written into as it is; a named output goes through
// base::replacefile, so it appears whole or not at all and a failure never
// costs the user the file that stood there (nor a device the name leads to).
class output {
 public:
  explicit output(base::replacefile* file) : file_(file) {}
  void add(std::string_view v) {
    if (error_) return;
    buffer_.append(v);
    if (buffer_.size() >= (1u << 20)) flush();
  }
  void flush() {
    if (!error_ && !buffer_.empty()) {
      error_ = file_ ? file_->write(buffer_.data(), buffer_.size())
                     : base::writeall(STDOUT_FILENO, buffer_.data(), buffer_.size());
    }
    buffer_.clear();
  }
  int error() const { return error_; }

 private:
  base::replacefile* file_;
  int error_ = 0;
  std::string buffer_;
};

// The form the stack came in, its resources, and what it needs from
// outside: the XCMDs and fonts its fork holds, and the icons its buttons use
// that the fork lacks.
hcstack::extras describe(const resource::opened& in, const hcstack::stack& s) {
  using nlohmann::ordered_json;
  hcstack::extras out;
  ordered_json source;
  source["wrapper"] = resource::wrappername(in.dataform);
  source["resource_fork"] = in.hasrsrc ? ordered_json{{"file", in.rsrcfile},
                                                      {"wrapper", resource::wrappername(in.rsrcform)}}
                                       : ordered_json(nullptr);
  out.source = source.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  resource::forkmap map = resource::readfork(base::bytes(in.rsrc));
  auto named = [](const resource::entry& e) {
    return ordered_json{{"type", base::macromantoutf8(e.type)},
                        {"id", e.id},
                        {"name", e.hasname ? ordered_json(base::macromantoutf8(e.name)) : nullptr}};
  };
  ordered_json list = ordered_json::array();
  for (const resource::entry& e : map.entries) {
    ordered_json j = named(e);
    j["size"] = e.data.size();
    list.push_back(std::move(j));
  }
  out.resources = list.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  std::vector<std::int16_t> icons;
  auto usedby = [&](const hcstack::layer& l) {
    for (const hcstack::part& p : l.parts)
      if (p.type == hcstack::parttype::button && p.style != int(hcstack::partstyle::popup) &&
          p.icon >= -32768 && p.icon <= 32767)
        icons.push_back(static_cast<std::int16_t>(p.icon));
  };
  for (const auto& b : s.backgrounds) usedby(b);
  for (const auto& c : s.cards) usedby(c);
  resource::dependencies d = resource::summarise(map, icons);
  ordered_json deps;
  deps["external_commands"] = ordered_json::array();
  for (const resource::entry* e : d.xcmds) deps["external_commands"].push_back(named(*e));
  deps["fonts"] = ordered_json::array();
  for (const resource::entry* e : d.fonts) deps["fonts"].push_back(named(*e));
  deps["missing_icons"] = d.missingicons;
  out.dependencies = deps.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return out;
}

}  // namespace

int stackexport(const char* program, const base::commandline& cl, stackrender render) {
  hcstack::options opts;
  if (!cl.encoding.empty()) {
    opts.encoding = cl.encoding;
    if (!base::knownencoding(opts.encoding)) {
      report(program, "--encoding", "iconv does not know the encoding \"" + opts.encoding + "\"");
      return 2;
    }
  }
  resource::openoptions lookup;
  lookup.rsrcpath = cl.rsrc;
  const std::vector<std::string>& args = cl.operands;
  const std::string& path = args[0];
  resource::opened in = resource::openstack(path, lookup);
  if (!in.failure.ok()) {
    report(program, path, in.failure.sentence);
    return 1;
  }
  // Writing the output over what is being rescued would destroy it: over
  // the stack, its resource fork, or another stack (a shell glob gives
  // `stack2json A.stak B.stak`).
  resource::registerinputs(path, lookup, in);
  const std::string outarg = args.size() > 1 ? args[1] : "-";
  if (auto status = refuseoutput(program, outarg)) return *status;
  bool damaged = false;
  for (const auto& p : in.problems) {
    report(program, p.object, "warning: " + p.sentence);
    damaged = true;
  }
  opts.keepraw = false;  // only the UTF-8 is written
  // The pages of a card or background the reader is done with go back to
  // the system at once: the converted text then takes the input's place,
  // and a text-heavy stack never needs its size twice over.
  const long page = ::sysconf(_SC_PAGESIZE);
  char* const base = in.data.data();
  opts.done = [&](std::size_t offset, std::size_t length) {
    if (page <= 0) return;
    const auto p = static_cast<std::uintptr_t>(page);
    const auto from = (reinterpret_cast<std::uintptr_t>(base + offset) + p - 1) / p * p;
    const auto to = reinterpret_cast<std::uintptr_t>(base + offset + length) / p * p;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  };
  hcstack::stack s = hcstack::read(base::bytes(in.data), opts);
  if (!s.isstack) {
    report(program, path, s.problems.empty() ? "not a stack" : s.problems.front().sentence);
    return 1;
  }
  std::string().swap(in.data);  // the stack's values hold copies of all they need
  const hcstack::extras more = describe(in, s);
  for (const hcstack::problem& p : s.problems) report(program, path, base::problemtext(p));
  const bool tostdout = outarg == "-";
  const std::string outname = tostdout ? "standard output" : args[1];
  base::replacefile file;
  if (!tostdout) {
    if (int error = file.open(args[1], base::outputkind::named)) {
      report(program, outname, "cannot write: " + base::errortext(error));
      return 1;
    }
  }
  output out(tostdout ? nullptr : &file);
  render(s, path, [&](std::string_view v) { out.add(v); }, more);
  out.flush();
  int error = out.error();
  if (!tostdout && !error) error = file.commit();
  if (error) {
    report(program, outname, "cannot write: " + base::errortext(error));
    return 1;
  }
  return s.problems.empty() && !damaged ? 0 : 1;
}

}  // namespace convert
