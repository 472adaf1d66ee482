#include "base/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "base/diag.h"
#include "base/inputs.h"
#include "base/io.h"
#include "base/version.h"

namespace base {

namespace {

constexpr unsigned maxthreads = 1024;

// The number in "-j N": 1 to maxthreads; 0 when it is not one.
unsigned threadcount(std::string_view text) {
  if (text.empty()) return 0;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + unsigned(c - '0');
    if (n > maxthreads) return 0;
  }
  return n;
}

// An option that takes a value, given as "--name VALUE" or, where `joined`
// names the form, "--name=VALUE" or "-jVALUE".
struct valued {
  std::string_view name;
  std::string_view joined;  // the prefix of the joined form
  const char* needs;        // what the value is, for the message
};

}  // namespace

bool commandline::has(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<int> helporversion(int argc, const char* const* argv, std::string_view program,
                                 std::string_view usage, int out) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) return std::nullopt;
  const std::string_view arg = argv[1];
  std::string text;
  if (arg == "--help") {
    text = usage;
  } else if (arg == "--version") {
    text.append(program).append(" ").append(version).push_back('\n');
  } else {
    return std::nullopt;
  }
  if (int error = writeall(out, text.data(), text.size())) {
    diag(program, "standard output", std::strerror(error));
    return 1;
  }
  return 0;
}

std::optional<int> parse(const programinfo& p, int argc, const char* const* argv,
                         commandline& out) {
  out = commandline();
  const valued shared[] = {
      {"--rsrc", "", "needs a file"},
      {"--encoding", "--encoding=", "needs an encoding name"},
      {"-j", "-j", "needs a number of threads from 1 to 1024"},
      {"-o", "-o", "needs a file"},
      {"--resources", "", "needs a file"},
  };
  const unsigned bits[] = {rsrcoption, encodingoption, threadsoption, outputoption,
                           resourcesoption};
  bool options = !p.operandsonly;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (!options || a.size() < 2 || a[0] != '-') {
      out.operands.emplace_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    if (std::find(p.flags.begin(), p.flags.end(), a) != p.flags.end()) {
      out.flags.emplace_back(a);
      continue;
    }
    int which = -1;
    std::string value;
    for (int s = 0; s < 5 && which < 0; ++s) {
      if ((p.options & bits[s]) == 0) continue;
      const valued& v = shared[s];
      if (a == v.name) {
        if (k + 1 >= argc) {
          diag(p.name, v.name, v.needs);
          return 2;
        }
        value = argv[++k];
        which = s;
      } else if (!v.joined.empty() && a.size() >= v.joined.size() &&
                 a.compare(0, v.joined.size(), v.joined) == 0) {
        value = a.substr(v.joined.size());
        which = s;
      }
    }
    if (which < 0) {
      diag(p.name, std::string(a), "unknown option (see --help)");
      return 2;
    }
    if (which == 0) {
      // A fork the user named and that is not there is a command line that
      // cannot be run: said before any work.
      ownedfd fd(::open(value.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      if (!fd.valid()) {
        diag(p.name, "--rsrc " + value, std::strerror(errno));
        return 2;
      }
      out.rsrc = value;
    } else if (which == 1) {
      if (value.empty()) {
        diag(p.name, "--encoding", shared[1].needs);
        return 2;
      }
      out.encoding = value;
    } else if (which == 4) {
      if (value.empty()) {
        diag(p.name, "--resources", shared[4].needs);
        return 2;
      }
      out.resources.push_back(value);
    } else if (which == 3) {
      if (value.empty()) {
        diag(p.name, "-o", shared[3].needs);
        return 2;
      }
      out.output = value;
    } else {
      out.threads = threadcount(value);
      if (out.threads == 0) {
        diag(p.name, "-j " + value, "not a number of threads from 1 to 1024");
        return 2;
      }
    }
  }
  if (out.operands.empty()) {
    if (p.noargument != nullptr) {
      const std::string line = std::string(p.noargument) + "\n";
      writeall(STDOUT_FILENO, line.data(), line.size());
    }
    diag(p.name, "usage", p.usage);
    return 2;
  }
  if (p.maxoperands != 0 && out.operands.size() > p.maxoperands) {
    diag(p.name, "", "too many arguments (see --help)");
    return 2;
  }
  return std::nullopt;
}

int runmain(const programinfo& p, int argc, char** argv,
            const std::function<int(const commandline&)>& body) {
  std::signal(SIGXFSZ, SIG_IGN);
  // A standard descriptor the program was started without is held by
  // /dev/null, read only: writes to it still fail (EBADF) as they would,
  // and no file the program opens (the stack, a temporary file) can take
  // its number and receive what was meant for standard output.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
  commandline cl;
  std::string what;
  try {
    if (auto status = helporversion(argc, argv, p.name, p.help)) return *status;
    if (auto status = parse(p, argc, argv, cl)) return *status;
    what = cl.operands.front();
    return body(cl);
  } catch (const std::bad_alloc&) {
    diag(p.name, what, "not enough memory");
  } catch (const std::exception& e) {
    diag(p.name, what, e.what());
  }
  return 1;
}

std::optional<int> refuseinputs(std::string_view program, const std::string& out) {
  if (!out.empty() && out != "-" && inputs::reaches(out)) {
    diag(program, out, "is one of the files being read; it is not written over");
    return 2;
  }
  if (inputs::isinput(STDOUT_FILENO)) {
    diag(program, "standard output",
         "leads to one of the files being read; nothing is written");
    return 2;
  }
  return std::nullopt;
}

}  // namespace base
