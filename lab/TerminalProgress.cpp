#include "lab/TerminalProgress.h"

namespace borer::lab {

namespace {

// Draws nothing yet: the program's progress bar takes this place.
class QuietProgress : public Progress {
 public:
  void Update(double, double, std::string_view) override {}
  void Clear() override {}
};

}  // namespace

std::unique_ptr<Progress> MakeTerminalProgress() { return std::make_unique<QuietProgress>(); }

}  // namespace borer::lab
