#include "platform/internal/CurlLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The soname of the libcurl the build compiled against (libcurl4 in Debian).
constexpr const char* kCurlSoname = "libcurl.so.4";

struct Loaded {
  CurlLibrary library;
  std::string error;  // empty when `library` is usable
};

template <typename Fn>
bool Find(void* handle, const char* name, Fn& out, std::string& error) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!out && error.empty()) error = std::string(kCurlSoname) + " has no " + name + " (libcurl too old?)";
  return out != nullptr;
}

Loaded Load() {
  Loaded l;
  // Local: its symbols serve this table only, and never stand in for another library's.
  void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    l.error = "could not load libcurl (" + std::string(why ? why : kCurlSoname) + ")";
    return l;
  }
  CurlLibrary& c = l.library;
  std::string& e = l.error;
  Find(handle, "curl_global_init", c.global_init, e);
  Find(handle, "curl_multi_init", c.multi_init, e);
  Find(handle, "curl_multi_cleanup", c.multi_cleanup, e);
  Find(handle, "curl_multi_wakeup", c.multi_wakeup, e);
  Find(handle, "curl_multi_add_handle", c.multi_add_handle, e);
  Find(handle, "curl_multi_remove_handle", c.multi_remove_handle, e);
  Find(handle, "curl_multi_perform", c.multi_perform, e);
  Find(handle, "curl_multi_info_read", c.multi_info_read, e);
  Find(handle, "curl_multi_poll", c.multi_poll, e);
  Find(handle, "curl_easy_init", c.easy_init, e);
  Find(handle, "curl_easy_cleanup", c.easy_cleanup, e);
  Find(handle, "curl_easy_setopt", c.easy_setopt, e);
  Find(handle, "curl_easy_getinfo", c.easy_getinfo, e);
  Find(handle, "curl_easy_strerror", c.easy_strerror, e);
  // libcurl's global set-up is not thread-safe, so it runs once here (under the
  // static's guard) and is never torn down: other clients may still be alive at exit.
  if (e.empty() && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) e = "libcurl's set-up (curl_global_init) failed";
  return l;
}

}  // namespace

const CurlLibrary* LoadCurl(std::string* error) {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace platform
