#include "converters/stackout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/io.h"
#include "converters/tool.h"
#include "stack/text.h"

namespace convert {

namespace {

constexpr const char* version = "0.1";

void usage(const char* program, const char* what, FILE* to) {
  std::fprintf(to,
               "usage: %s [--encoding NAME] STACK [OUT]\n"
               "Writes %s of the HyperCard stack STACK (its data fork) to OUT, or to\n"
               "standard output when OUT is absent or \"-\".\n"
               "  --encoding NAME  the stack's text encoding, any name iconv knows\n"
               "                   (default MACINTOSH, that is MacRoman; Shift_JIS for\n"
               "                   Japanese stacks)\n"
               "  --help           this text\n"
               "  --version        the program's version\n"
               "Exit status: 0 read without a problem; 1 the input could not be read or\n"
               "is not a stack, or problems were reported; 2 a bad command line.\n",
               program, what);
}

// Writes all of `text` to the file at path (created or emptied), removing
// a file it could not finish. False, with errno's value in `error`, on failure.
bool writefile(const std::string& path, const std::string& text, int& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  error = base::writeall(fd, text.data(), text.size());
  if (::close(fd) != 0 && !error) error = errno;
  if (error) ::unlink(path.c_str());
  return !error;
}

}  // namespace

int stackexport(const char* program, const char* what, int argc, char** argv,
                stackrender render) {
  hcstack::options opts;
  std::vector<std::string> args;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--help") {
      usage(program, what, stdout);
      return 0;
    } else if (options && a == "--version") {
      std::printf("%s %s\n", program, version);
      return 0;
    } else if (options && (a == "--encoding" || a.rfind("--encoding=", 0) == 0)) {
      if (a == "--encoding") {
        if (k + 1 >= argc) {
          report(program, "--encoding", "needs an encoding name");
          return 2;
        }
        opts.encoding = argv[++k];
      } else {
        opts.encoding = a.substr(11);
      }
      if (!hcstack::knownencoding(opts.encoding)) {
        report(program, "--encoding", "iconv does not know the encoding \"" + opts.encoding + "\"");
        return 2;
      }
    } else if (options && a.size() > 1 && a[0] == '-') {
      report(program, a, "unknown option (see --help)");
      return 2;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty() || args.size() > 2) {
    report(program, "", args.empty() ? "no stack given (see --help)"
                                     : "too many arguments (see --help)");
    return 2;
  }
  const std::string& path = args[0];
  input in;
  if (!readinput(program, path.c_str(), in)) return 1;
  hcstack::stack s = hcstack::read(base::bytes(in.bytes.get(), in.length), opts);
  if (!s.isstack) {
    report(program, path, s.problems.empty() ? "not a stack" : s.problems.front().message);
    return 1;
  }
  in.bytes.reset();  // the stack's values hold copies of all they need
  std::string out = render(s, path);
  for (const hcstack::problem& p : s.problems)
    report(program, path,
           (p.block.empty() ? std::string() : p.block + " ") + "at " + std::to_string(p.offset) +
               ": " + p.message);
  int error = 0;
  if (args.size() < 2 || args[1] == "-") {
    error = base::writeall(1, out.data(), out.size());
    if (error) {
      report(program, "standard output", std::string("cannot write: ") + std::strerror(error));
      return 1;
    }
  } else if (!writefile(args[1], out, error)) {
    report(program, args[1], std::string("cannot write: ") + std::strerror(error));
    return 1;
  }
  return s.problems.empty() ? 0 : 1;
}

}  // namespace convert
