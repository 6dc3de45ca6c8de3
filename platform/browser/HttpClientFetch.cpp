// The web client in the browser: the same HttpClient (see platform/HttpClient.h),
// with each GET made by the browser's fetch instead of libcurl. The browser
// runs the transfer and calls back on the main thread between frames; the
// answer waits in the finished list until Poll hands it over, exactly as the
// desktop's worker leaves it, so a request is never done before a Poll.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/HttpClient.h"

namespace platform {

namespace {

// What a transfer's callbacks need. When the client goes first the browser
// still calls back; the answer is dropped then.
struct Transfer {
  HttpClient* client = nullptr;
  uint64_t id = 0;
  std::string url;
  std::size_t cap = 0;
};

struct Answer {
  uint64_t id = 0;
  bool networkError = false;
  bool httpError = false;
  long status = 0;
  std::string error;
  std::string body;
};

// Answers not yet handed over, per client, in the order they came; and the
// transfers still running. Main thread only: the browser calls back there.
std::unordered_map<const HttpClient*, std::deque<Answer>>& Answers() {
  static std::unordered_map<const HttpClient*, std::deque<Answer>> answers;
  return answers;
}
std::vector<Transfer*>& Running() {
  static std::vector<Transfer*> list;
  return list;
}

void OnFetchDone(emscripten_fetch_t* fetch) {
  auto* t = static_cast<Transfer*>(fetch->userData);
  Answer a;
  a.id = t->id;
  a.status = fetch->status;
  if (fetch->data && fetch->numBytes > 0) a.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
  emscripten_fetch_close(fetch);
  if (a.status == 0) {
    a.networkError = true;
    a.error = "No answer from " + t->url + " (refused, unreachable, blocked or timed out)";
  } else if (a.body.size() > t->cap) {
    a.networkError = true;
    a.error = "The answer of " + t->url + " is larger than " + std::to_string(t->cap) + " bytes";
    a.body.clear();
  } else if (a.status >= 400) {
    a.httpError = true;
    a.error = "HTTP " + std::to_string(a.status) + " from " + t->url;
  }
  auto& running = Running();
  running.erase(std::remove(running.begin(), running.end(), t), running.end());
  if (t->client) Answers()[t->client].push_back(std::move(a));
  delete t;
}

}  // namespace

HttpClient::HttpClient(HttpSettings settings) : settings_(settings) {}

HttpClient::~HttpClient() {
  // Transfers still running finish in the browser with nobody to tell.
  for (Transfer* t : Running())
    if (t->client == this) t->client = nullptr;
  Answers().erase(this);
  CancelPending();
}

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, HttpRequest::Callback onDone) {
  uint64_t id = 0;
  auto request = Track(url, std::move(onDone), &id);

  std::string why;
  if (!IsWebUrl(url, &why)) {
    // Refused at once, without a transfer; still handed over by Poll like any other result.
    Answers()[this].push_back({id, true, false, 0, why, ""});
    return request;
  }
  auto* t = new Transfer{this, id, url, settings_.maxBodyBytes};
  Running().push_back(t);
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(settings_.totalTimeoutMs);
  attr.onsuccess = OnFetchDone;
  attr.onerror = OnFetchDone;
  attr.userData = t;
  ++sent_;
  emscripten_fetch(&attr, url.c_str());
  return request;
}

void HttpClient::Poll() {
  auto found = Answers().find(this);
  if (found == Answers().end()) return;
  std::deque<Answer> done;
  done.swap(found->second);
  for (Answer& a : done)
    HandOver(a.id, {a.networkError, a.httpError, a.status, std::move(a.error), std::move(a.body)});
}

bool HttpClient::HasFinished() {
  auto found = Answers().find(this);
  return found != Answers().end() && !found->second.empty();
}

bool HttpClient::WaitForFinished(long) {
  // The browser delivers answers only between frames: nothing can arrive
  // while we wait here, so this never blocks.
  return HasFinished();
}

bool OpenUrl(const std::string& url, std::string* error) {
  if (!IsWebUrl(url, error)) return false;
  // A new tab, with no way back to this page (noopener).
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
  return true;
}


}  // namespace platform
