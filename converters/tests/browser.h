// Headless Chromium for the tests of pages: found on PATH (a test without it
// is skipped, but fails where CI=true, so a CI machine never skips it
// silently), run with a fresh profile in a window of a fixed size, one pixel
// to a CSS pixel.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "render/url.h"
#include "testing/testhelp.h"

namespace browsertest {

// A file:// URL for an absolute path: each segment percent-encoded as the
// pages' own links are.
inline std::string fileurl(const std::string& path) {
  std::string url = "file://";
  std::size_t from = 0;
  for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
    url += render::urlpart(std::string_view(path).substr(from, slash - from)) + '/';
  return url + render::urlpart(std::string_view(path).substr(from));
}

// True under CI=true: a program the tests need must be there.
inline bool required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// web/browser/drive.js, which drives one Chromium through many pages
// (playwright-core), and why it cannot run here ("" when it can).
inline std::string drivejs() { return std::string(HC_SOURCE_DIR) + "/web/browser/drive.js"; }
inline std::string drivermissing() {
  if (pngcheck::findprogram("node").empty()) return "node is not installed";
  if (!hctest::exists(std::string(HC_SOURCE_DIR) + "/web/browser/node_modules/playwright-core/package.json")) {
    return "playwright-core is not installed (tools/install-deps runs npm ci in web/browser)";
  }
  return "";
}

class headless {
 public:
  headless() : chromium_(pngcheck::findprogram("chromium")), timeout_(pngcheck::findprogram("timeout")) {}
  bool found() const { return !chromium_.empty(); }

  // Runs Chromium on url with `extra` flags in a width x height window.
  hctest::runresult run(const std::vector<std::string>& extra, const std::string& url, int width,
                        int height) {
    std::vector<std::string> args = {"--headless", "--disable-gpu",
                                     "--window-size=" + std::to_string(width) + "," +
                                         std::to_string(height),
                                     "--force-device-scale-factor=1", "--hide-scrollbars",
                                     "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--no-first-run", "--user-data-dir=" + profile_.path()};
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    if (timeout_.empty()) return hctest::run(chromium_, args, profile_.path());
    args.insert(args.begin(), {"120", chromium_});
    return hctest::run(timeout_, args, profile_.path());
  }

 private:
  std::string chromium_, timeout_;
  hctest::tempdir profile_;
};

}  // namespace browsertest

// In a test's SetUp: skips it when Chromium is not installed, fails it then
// under CI=true.
#define HC_NEED_CHROMIUM(b)                                                  \
  do {                                                                       \
    if (!(b).found()) {                                                      \
      if (browsertest::required()) FAIL() << "chromium not installed (CI)"; \
      GTEST_SKIP() << "chromium not installed";                             \
    }                                                                        \
  } while (0)

// In a test's SetUp: skips it when drive.js cannot run, fails it then under
// CI=true.
#define HC_NEED_DRIVER()                                                  \
  do {                                                                    \
    const std::string why = browsertest::drivermissing();                 \
    if (!why.empty()) {                                                   \
      if (browsertest::required()) FAIL() << why << " (CI)";              \
      GTEST_SKIP() << why;                                                \
    }                                                                     \
  } while (0)
