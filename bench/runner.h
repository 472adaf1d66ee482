// Running programs for the benchmarks as a user's shell would, one at a time,
// and taking their wall time and peak memory from the kernel.
#pragma once

#include <string>
#include <vector>

namespace benchrun {

struct command {
  std::vector<std::string> argv;     // argv[0] looked up on PATH unless it has a '/'
  std::string out = "/dev/null";     // standard output (relative: in the working dir)
};

struct outcome {
  double seconds = 0;   // wall time, start of the process to its end
  double cpu = 0;       // user + system time
  long maxrsskb = 0;    // peak resident set (ru_maxrss from wait4)
  int status = -1;      // exit status; 128 + signal when killed
  std::string error;    // when it could not be started, or its first line on stderr
};

// Runs c with `cwd` as working directory, standard input /dev/null and
// standard error into `errfile`, and waits for it.
outcome run(const command& c, const std::string& cwd, const std::string& errfile);

// mkdir -p of one level; true when the directory is there afterwards.
bool makedir(const std::string& path);
// rm -rf, never following symbolic links.
void removetree(const std::string& path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> listdir(const std::string& path);
// A hard link, or a copy where linking is not possible.
bool placefile(const std::string& from, const std::string& to);
long filesize(const std::string& path);  // -1 when absent

// The median (the mean of the middle two for an even count); 0 when empty.
double median(std::vector<double> v);

}  // namespace benchrun
