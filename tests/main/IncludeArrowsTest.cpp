// The folders include one way, as docs/architecture.md draws them: a file of a
// folder includes only its own folder and those below it. The check reads every
// source file's quoted includes, so an arrow that runs up fails here at once,
// naming the file and the include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each area by the folders it may include besides its own.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"platform", {}},
      {"game", {"platform"}},
      {"sdk", {"platform"}},
      {"app/config", {"game", "sdk", "platform"}},
      {"app/scenes", {"app/config", "game", "sdk", "platform"}},
      {"app/cli", {"app/scenes", "app/config", "game", "sdk", "platform"}},
      {"app/front", {"app/cli", "app/scenes", "app/config", "game", "sdk", "platform"}},
      {"lab", {"app/cli", "app/scenes", "app/config", "game", "sdk", "platform"}},
      {"main", {"lab", "app/cli", "app/scenes", "app/config", "game", "sdk", "platform"}},
      {"web", {"app/front", "app/cli", "app/scenes", "app/config", "game", "sdk", "platform"}},
  };
  return allowed;
}

// "app/cli/SimRunner.cpp" → "app/cli"; "game/machine/X.h" → "game"; "" when not an area.
std::string AreaOf(const std::string& path) {
  for (const std::string prefix : {"app/config/", "app/scenes/", "app/cli/", "app/front/"})
    if (path.rfind(prefix, 0) == 0) return prefix.substr(0, prefix.size() - 1);
  const std::string top = path.substr(0, path.find('/'));
  return Allowed().count(top) && top != path ? top : "";
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every include of a file of the tree that crosses an arrow the wrong way.
std::vector<std::string> UpwardIncludes(const fs::path& root) {
  std::vector<std::string> wrong;
  const std::regex include(R"re(#include "([^"]+)")re");
  for (const auto& [area, below] : Allowed()) {
    const fs::path folder = root / area;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp" && ext != ".c") continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (AreaOf(file) != area) continue;  // app/ files are checked under their role
      const std::string text = Read(entry.path());
      for (auto m = std::sregex_iterator(text.begin(), text.end(), include); m != std::sregex_iterator(); ++m) {
        const std::string target = (*m)[1];
        const std::string targetArea = AreaOf(target);
        if (targetArea.empty() || targetArea == area || !fs::exists(root / target)) continue;
        if (!below.count(targetArea)) wrong.push_back(file + " includes " + target);
      }
    }
  }
  return wrong;
}

TEST(IncludeArrows, EveryFolderIncludesOnlyItselfAndTheFoldersBelowIt) {
  const std::vector<std::string> wrong = UpwardIncludes(BORER_SOURCE_DIR);
  std::string list;
  for (const std::string& w : wrong) list += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << "includes that run up:" << list;
}

TEST(IncludeArrows, AnUpwardIncludeIsFound) {
  // A scratch tree with one arrow the right way and one the wrong way.
  const fs::path root = fs::temp_directory_path() / ("borer-arrows-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(root);
  fs::create_directories(root / "game/machine");
  fs::create_directories(root / "app/cli");
  fs::create_directories(root / "platform");
  std::ofstream(root / "platform/Scene.h") << "#pragma once\n";
  std::ofstream(root / "app/cli/SimRunner.h") << "#pragma once\n#include \"platform/Scene.h\"\n";
  std::ofstream(root / "game/machine/Drill.h") << "#pragma once\n#include \"platform/Scene.h\"\n#include \"app/cli/SimRunner.h\"\n";
  const std::vector<std::string> wrong = UpwardIncludes(root);
  fs::remove_all(root);
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0], "game/machine/Drill.h includes app/cli/SimRunner.h");
}

}  // namespace
