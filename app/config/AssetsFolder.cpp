#include "app/config/AssetsFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>


namespace borer {

namespace fs = std::filesystem;

namespace {

// The folder of the running program; empty where the system cannot say.
fs::path ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace

std::vector<std::string> AssetFolderCandidates(const std::string& explicitDir) {
  if (!explicitDir.empty()) return {explicitDir};
  if (const char* env = std::getenv("BORER_ASSETS"); env && *env) return {env};
  std::vector<std::string> out;
  if (fs::path here = ProgramFolder(); !here.empty()) {
    out.push_back((here.parent_path() / "share" / "borer").string());
    // Installed as Debian's games are: /usr/games/borer, /usr/share/games/borer.
    out.push_back((here.parent_path() / "share" / "games" / "borer").string());
    out.push_back((here / "assets").string());
  }
#ifdef BORER_ASSETS_DIR
  // A build whose file system is laid out at build time (the browser's).
  out.push_back(BORER_ASSETS_DIR);
#endif
  return out;
}

std::optional<std::string> FindAssetsFolder(const std::string& explicitDir, std::string* error) {
  const std::vector<std::string> tried = AssetFolderCandidates(explicitDir);
  for (const std::string& dir : tried) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(dir) / "config.json", ec)) return dir;
  }
  std::string list;
  for (const std::string& dir : tried) list += (list.empty() ? "" : ", ") + dir;
  if (error) *error = "no config.json in the assets folders tried (" + (list.empty() ? std::string("none") : list) +
                      "); give one with --assets DIR or BORER_ASSETS";
  return std::nullopt;
}

}  // namespace borer
