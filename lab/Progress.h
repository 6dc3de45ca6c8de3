#pragma once
// Where a long command reports how far it has got.
#include <string_view>

namespace borer::lab {

class Progress {
 public:
  virtual ~Progress() = default;
  /// `done` of `total` units are done; `detail` says more.
  virtual void Update(double done, double total, std::string_view detail) = 0;
  /// Takes the report off the screen before the command prints.
  virtual void Clear() = 0;
};

}  // namespace borer::lab
