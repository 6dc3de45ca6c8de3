#pragma once
// Where the program's assets (config.json and the files beside it) are found
// at run time, so an installed or moved program needs no path of the machine
// it was built on.
#include <optional>
#include <string>
#include <vector>

namespace borer {

/// The folders to try, in order. An explicit setting (`--assets DIR`, else the
/// BORER_ASSETS environment variable) is the only candidate when given, as
/// with other tools' explicit settings; otherwise the folders next to the
/// program: `<exe dir>/../share/borer` (an install) and `<exe dir>/assets`
/// (the build tree's copy).
std::vector<std::string> AssetFolderCandidates(const std::string& explicitDir);

/// The first candidate holding a config.json; nullopt with `error` naming
/// every folder tried.
std::optional<std::string> FindAssetsFolder(const std::string& explicitDir, std::string* error);

}  // namespace borer
