// Which URLs the web client and the URL opener accept (see platform/web.h);
// shared by the desktop's libcurl client and the browser's fetch client.
#include <cctype>
#include <cstring>

#include "platform/web.h"

namespace platform {

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool IsWebUrl(const std::string& url, std::string* error) {
  std::size_t schemeEnd;
  if (StartsWithNoCase(url, "http://")) schemeEnd = 7;
  else if (StartsWithNoCase(url, "https://")) schemeEnd = 8;
  else {
    SetError(error, "Only http:// and https:// URLs are allowed: \"" + url + "\"");
    return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) {
      SetError(error, "URL contains a space or a control character: \"" + url + "\"");
      return false;
    }
  }
  std::size_t hostEnd = url.find_first_of("/?#", schemeEnd);
  if ((hostEnd == std::string::npos ? url.size() : hostEnd) == schemeEnd) {
    SetError(error, "URL has no host: \"" + url + "\"");
    return false;
  }
  return true;
}

}  // namespace platform
