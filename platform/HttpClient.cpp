// What the desktop's libcurl client and the browser's fetch client share
// (see platform/HttpClient.h): which URLs they and the URL opener accept, and the
// bookkeeping of requests from Get to their hand-over on the main thread.
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/HttpClient.h"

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

std::shared_ptr<HttpRequest> HttpClient::Track(const std::string& url, HttpRequest::Callback onDone, uint64_t* id) {
  auto request = std::make_shared<HttpRequest>();
  request->url = url;
  request->onDone = std::move(onDone);
  *id = nextId_++;
  requests_.emplace(*id, request);
  return request;
}

void HttpClient::HandOver(uint64_t id, Result result) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return;
  std::shared_ptr<HttpRequest> request = std::move(it->second);
  requests_.erase(it);
  request->networkError = result.networkError;
  request->httpError = result.httpError;
  request->status = result.status;
  request->error = std::move(result.error);
  request->body = std::move(result.body);
  request->Complete();
  // Taken out before the call: it runs once, and a callback that captured
  // its own request no longer keeps it alive afterwards.
  if (HttpRequest::Callback callback = std::exchange(request->onDone, nullptr)) callback(*request);
}

void HttpClient::CancelPending() {
  for (auto& [id, request] : requests_) {
    request->networkError = true;
    request->error = "Request cancelled: the web client was shut down (" + request->url + ")";
    request->onDone = nullptr;
    request->Complete();
  }
}

}  // namespace platform
