#include "lab/TerminalProgress.h"

#include "app/cli/ProgressBar.h"

namespace borer::lab {

namespace {

// The program's progress bar: on a terminal only, with the time left.
class BarProgress : public Progress {
 public:
  void Update(double done, double total, std::string_view detail) override { bar_.Update(done, total, detail); }
  void Clear() override { bar_.Clear(); }

 private:
  ProgressBar bar_;
};

}  // namespace

std::unique_ptr<Progress> MakeTerminalProgress() { return std::make_unique<BarProgress>(); }

}  // namespace borer::lab
