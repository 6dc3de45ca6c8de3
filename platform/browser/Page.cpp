// The frame loop on the browser's animation frames and what the page and
// the program tell each other (see platform/Browser.h).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/Browser.h"

namespace platform::browser {

namespace {

struct Loop {
  std::function<void(double)> frame;
  double last = 0;
};

void OnAnimationFrame(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  const double now = emscripten_get_now() / 1000.0;
  const double seconds = loop->last > 0 ? now - loop->last : 1.0 / 60.0;
  loop->last = now;
  loop->frame(seconds);
}

std::string TakeString(char* text) {
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

}  // namespace

void RunAnimationFrames(std::function<void(double seconds)> frame) {
  // Lives as long as the page: the browser calls it until the tab closes.
  auto* loop = new Loop{std::move(frame), 0};
  // 0 frames per second: the browser's own animation frames. The caller
  // returns to the browser, which then calls the loop.
  emscripten_set_main_loop_arg(OnAnimationFrame, loop, 0, 0);
}

int ViewportWidth() { return EM_ASM_INT({ return Math.round(window.innerWidth); }); }
int ViewportHeight() { return EM_ASM_INT({ return Math.round(window.innerHeight); }); }

SafeArea SafeAreaInsets() {
  // The page's #safe-area element is padded by env(safe-area-inset-*); a
  // local page may give the insets itself (?insets=top,right,bottom,left)
  // for browsers that cannot emulate a notch.
  float edges[4] = {0, 0, 0, 0};
  // clang-format off
  // (Array literals in parentheses: the macro would split them at their commas.)
  EM_ASM({
    var out = ([0, 0, 0, 0]);
    var given = null;
    var host = location.hostname;
    if (host === "localhost" || host === "127.0.0.1")
      given = new URLSearchParams(location.search).get("insets");
    if (given) {
      given.split(",").forEach(function(v, i) { if (i < 4) out[i] = Math.max(0, Number(v) || 0); });
    } else {
      var probe = document.getElementById("safe-area");
      if (probe) {
        var st = getComputedStyle(probe);
        out = ([parseFloat(st.paddingTop) || 0, parseFloat(st.paddingRight) || 0,
                parseFloat(st.paddingBottom) || 0, parseFloat(st.paddingLeft) || 0]);
      }
    }
    for (var i = 0; i < 4; ++i) HEAPF32[($0 >> 2) + i] = out[i];
  }, edges);
  // clang-format on
  return SafeArea{edges[3], edges[0], edges[1], edges[2]};
}

std::optional<std::string> LocalPageParameter(const std::string& name) {
  // clang-format off
  char* value = reinterpret_cast<char*>(static_cast<intptr_t>(EM_ASM_INT({
    var host = location.hostname;
    if (host !== "localhost" && host !== "127.0.0.1" && host !== "[::1]" && host !== "::1") return 0;
    var v = new URLSearchParams(location.search).get(UTF8ToString($0));
    return v === null ? 0 : allocateUTF8(v);
  }, name.c_str())));
  // clang-format on
  if (!value) return std::nullopt;
  return TakeString(value);
}

void ReportStarted() {
  EM_ASM({ if (Module.onGameStarted) Module.onGameStarted(); });
}

void ReportFailure(const std::string& message) {
  EM_ASM({ if (Module.onGameFailed) Module.onGameFailed(UTF8ToString($0)); }, message.c_str());
}

}  // namespace platform::browser
