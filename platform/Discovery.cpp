#include "platform/Discovery.h"

#include <cstdio>

namespace platform::discovery_detail {

void ReportDuplicate(std::string_view fullName) {
  // Runs during static initialisation, before any log sink exists.
  std::fprintf(stderr, "type discovery: two types are registered as %.*s\n", static_cast<int>(fullName.size()),
               fullName.data());
}

}  // namespace platform::discovery_detail
