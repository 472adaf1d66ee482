#include "web/enginefile.h"

#include <filesystem>
#include <system_error>

namespace web {

std::string enginefilefrom(const std::string& exe) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(exe).parent_path();
  // Installed, then the build tree: programs in converters/ or blocksplit/,
  // tests in their folders, the engine file in web/page/.
  for (const fs::path& p : {dir / ".." / HC_ENGINE_INSTALLED, dir / ".." / "web" / "page" / "hcplay.js",
                            dir / "page" / "hcplay.js"}) {
    std::error_code e;
    if (fs::is_regular_file(p, e)) return p.lexically_normal().string();
  }
  return {};
}

std::string enginefile() {
  std::error_code e;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", e);
  return e ? std::string() : enginefilefrom(self.string());
}

}  // namespace web
