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
  unsigned bit;             // the programinfo option that offers it
};

enum : int { rsrc, encoding, threads, output, resources, nvalued };

constexpr valued shared[nvalued] = {
    {"--rsrc", "", "needs a file", rsrcoption},
    {"--encoding", "--encoding=", "needs an encoding name", encodingoption},
    {"-j", "-j", "needs a number of threads from 1 to 1024", threadsoption},
    {"-o", "-o", "needs a file", outputoption},
    {"--resources", "", "needs a file", resourcesoption},
};

// Which of the valued options argv[k] is (nvalued when none the program
// offers), its value into `value`; k moves past a value given apart. A
// value missing at the end is said, status 2.
std::optional<int> matchoption(const programinfo& p, int argc, const char* const* argv, int& k,
                               int& which, std::string& value) {
  const std::string_view a = argv[k];
  for (which = 0; which < nvalued; ++which) {
    const valued& v = shared[which];
    if ((p.options & v.bit) == 0) continue;
    if (a == v.name) {
      if (k + 1 >= argc) {
        diag(p.name, v.name, v.needs);
        return 2;
      }
      value = argv[++k];
      return std::nullopt;
    }
    if (!v.joined.empty() && a.size() >= v.joined.size() &&
        a.compare(0, v.joined.size(), v.joined) == 0) {
      value = a.substr(v.joined.size());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The value of option `which`, checked and kept; status 2 when it cannot be.
std::optional<int> takevalue(const programinfo& p, int which, const std::string& value,
                             commandline& out) {
  if (which == rsrc) {
    // A fork the user named and that is not there is a command line that
    // cannot be run: said before any work.
    ownedfd fd(::open(value.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
      diag(p.name, "--rsrc " + value, std::strerror(errno));
      return 2;
    }
    out.rsrc = value;
    return std::nullopt;
  }
  if (which == threads) {
    out.threads = threadcount(value);
    if (out.threads == 0) {
      diag(p.name, "-j " + value, "not a number of threads from 1 to 1024");
      return 2;
    }
    return std::nullopt;
  }
  if (value.empty()) {
    diag(p.name, std::string(shared[which].name), shared[which].needs);
    return 2;
  }
  if (which == encoding) out.encoding = value;
  if (which == resources) out.resources.push_back(value);
  if (which == output) out.output = value;
  return std::nullopt;
}

// With the options read: the operands there must be, and no more.
std::optional<int> checkoperands(const programinfo& p, const commandline& out) {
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
    int which = nvalued;
    std::string value;
    if (auto status = matchoption(p, argc, argv, k, which, value)) return status;
    if (which == nvalued) {
      diag(p.name, std::string(a), "unknown option (see --help)");
      return 2;
    }
    if (auto status = takevalue(p, which, value, out)) return status;
  }
  return checkoperands(p, out);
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
