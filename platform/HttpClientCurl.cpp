#include "platform/HttpClient.h"

#include "platform/internal/CurlLibrary.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// How long past its deadline libcurl may take to end a transfer before we do.
constexpr std::chrono::milliseconds kDeadlineGrace{50};

}  // namespace

// ---- HttpClient ----------------------------------------------------------------

HttpClient::HttpClient(HttpSettings settings) : settings_(settings) {}

bool HttpClient::Start(std::string* why) {
  if (!startTried_) {
    // The first request loads libcurl and starts the worker; a client never asked stays empty.
    startTried_ = true;
    curl_ = LoadCurl(&startError_);
    if (curl_) multi_ = curl_->multi_init();
    if (curl_ && !multi_) startError_ = "libcurl could not make a transfer set (curl_multi_init)";
    if (multi_) worker_ = std::thread([this] { Run(); });
  }
  if (!multi_) *why = "The web client could not start: " + startError_;
  return multi_ != nullptr;
}

HttpClient::~HttpClient() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (multi_) curl_->multi_wakeup(static_cast<CURLM*>(multi_));
  if (worker_.joinable()) worker_.join();
  if (multi_) curl_->multi_cleanup(static_cast<CURLM*>(multi_));
  CancelPending();
}

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, HttpRequest::Callback onDone) {
  uint64_t id = 0;
  auto request = Track(url, std::move(onDone), &id);

  Job job{id, url, {}};
  std::string why;
  const bool refused = !IsWebUrl(url, &why) || !Start(&why);
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused) {
    // Refused at once, without a transfer; still handed over by Poll like any other result.
    job.result.networkError = true;
    job.result.error = why;
    finished_.push_back(std::move(job));
    return request;
  }
  queued_.push_back(std::move(job));
  ++sent_;
  curl_->multi_wakeup(static_cast<CURLM*>(multi_));
  return request;
}

void HttpClient::Poll() {
  std::deque<Job> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done.swap(finished_);
  }
  for (Job& job : done) HandOver(job.id, std::move(job.result));
}

// ---- the worker ---------------------------------------------------------------

// The worker thread's own state: libcurl's transfer set and the transfers
// running on it. Results go to the client's finished_ queue.
class HttpClient::Worker {
 public:
  Worker(HttpClient& client, CURLM* multi, const CurlLibrary& curl) : client_(client), multi_(multi), curl_(curl) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Transfers still running when the client stops are abandoned.
  ~Worker() {
    for (auto& [easy, t] : active_) {
      curl_.multi_remove_handle(multi_, easy);
      curl_.easy_cleanup(easy);
    }
  }

  /// Starts the requests queued since the last turn; false once the client stops.
  bool StartQueued() {
    std::deque<Job> incoming;
    {
      std::lock_guard<std::mutex> lock(client_.mutex_);
      if (client_.stopping_) return false;
      incoming.swap(client_.queued_);
    }
    for (Job& job : incoming) Start(job);
    return true;
  }

  /// Lets libcurl move every transfer on, and hands over the ones it ended.
  void Perform() {
    int running = 0;
    curl_.multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_.multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      auto it = active_.find(easy);
      Result r = Ended(easy, msg->data.result, *it->second);
      curl_.multi_remove_handle(multi_, easy);
      curl_.easy_cleanup(easy);
      uint64_t id = it->second->id;
      active_.erase(it);
      Finish(id, std::move(r));
    }
  }

  /// A transfer libcurl has not ended by its deadline (while it waits on a redirect's answer,
  /// its own timer is not always armed) is ended here, so the total timeout holds.
  void EndOverdue(std::chrono::steady_clock::time_point now) {
    for (auto it = active_.begin(); it != active_.end();) {
      if (now < it->second->deadline + kDeadlineGrace) {
        ++it;
        continue;
      }
      CURL* easy = it->first;
      const uint64_t id = it->second->id;
      const std::string url = it->second->url;
      curl_.multi_remove_handle(multi_, easy);
      curl_.easy_cleanup(easy);
      it = active_.erase(it);
      Finish(id, Result{true, false, 0,
                        "Timeout was reached: " + url + " took longer than " +
                            std::to_string(client_.settings_.totalTimeoutMs) + " ms",
                        {}});
    }
  }

  /// Sleeps until a socket is ready, a transfer's deadline or libcurl's own timeout is due, or
  /// Get/~HttpClient wakes us.
  void Wait(std::chrono::steady_clock::time_point now) {
    long waitMs = 1000;
    for (const auto& [easy, t] : active_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t->deadline - now).count() + 1;
      waitMs = std::clamp<long>(left, 1, waitMs);
    }
    curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(waitMs), nullptr);
  }

 private:
  // One running transfer. Lives at a fixed address because libcurl keeps
  // pointers to it (write target, error buffer).
  struct Transfer {
    uint64_t id = 0;
    std::string url;
    std::string body;
    std::size_t cap = 0;
    std::chrono::steady_clock::time_point deadline;  ///< start + the total timeout
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
  };

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->cap) {
      t->tooLarge = true;
      return 0;  // anything short of n aborts the transfer
    }
    t->body.append(data, n);
    return n;
  }

  void Finish(uint64_t id, Result result) {
    std::lock_guard<std::mutex> lock(client_.mutex_);
    client_.finished_.push_back(Job{id, {}, std::move(result)});
  }

  void Start(Job& job) {
    CURL* easy = curl_.easy_init();
    if (!easy) {
      Finish(job.id, Result{true, false, 0, "Cannot start a transfer for " + job.url, {}});
      return;
    }
    const HttpSettings& settings = client_.settings_;
    auto t = std::make_unique<Transfer>();
    t->id = job.id;
    t->url = std::move(job.url);
    t->cap = settings.maxBodyBytes;
    t->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.totalTimeoutMs);
    SetOptions(easy, *t);
    if (curl_.multi_add_handle(multi_, easy) != CURLM_OK) {
      curl_.easy_cleanup(easy);
      Finish(t->id, Result{true, false, 0, "Cannot start a transfer for " + t->url, {}});
      return;
    }
    active_.emplace(easy, std::move(t));
  }

  void SetOptions(CURL* easy, Transfer& t) const {
    const HttpSettings& settings = client_.settings_;
    curl_.easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM tricks in a threaded program
    curl_.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_.easy_setopt(easy, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    // Redirects are followed, but never off http and https.
    curl_.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
    // No User-Agent or other header of our own: the request carries only what libcurl sends by itself.
    curl_.easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_.easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_.easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
    // TLS peer and host verification stay at libcurl's defaults (on).
  }

  // The result of a transfer libcurl ended with `code`.
  Result Ended(CURL* easy, CURLcode code, Transfer& t) const {
    Result r;
    curl_.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.networkError = true;
      r.error = "The answer from " + t.url + " is larger than the limit of " +
                std::to_string(client_.settings_.maxBodyBytes) + " bytes";
    } else if (code != CURLE_OK) {
      r.networkError = true;
      r.error = std::string(curl_.easy_strerror(code)) + (t.errorText[0] ? ": " : "") + t.errorText;
    } else {
      r.httpError = r.status >= 400;
      if (r.httpError) r.error = "HTTP error " + std::to_string(r.status);
      r.body = std::move(t.body);
    }
    return r;
  }

  HttpClient& client_;
  CURLM* const multi_;
  const CurlLibrary& curl_;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active_;
};

void HttpClient::Run() {
  Worker worker(*this, static_cast<CURLM*>(multi_), *curl_);
  while (worker.StartQueued()) {
    worker.Perform();
    const auto now = std::chrono::steady_clock::now();
    worker.EndOverdue(now);
    worker.Wait(now);
  }
}

// ---- opening URLs -------------------------------------------------------------

namespace {

// Starts the desktop's handler for a URL already checked by the caller.
bool StartOpener(const std::string& url, std::string* error) {
  // The URL is one argument of xdg-open; no shell ever sees it.
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetError(error, "Cannot start xdg-open for " + url + ": " + std::strerror(rc));
    return false;
  }
  // Not awaited, but reaped when it ends so no zombie is left behind.
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until we exit; the URL was opened all the same.
  }
  return true;
}

}  // namespace

bool OpenUrl(const std::string& url, std::string* error) {
  if (!IsWebUrl(url, error)) return false;
  return StartOpener(url, error);
}

bool OpenLocalFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::is_regular_file(absolute, ec)) {
    SetError(error, "No such file: \"" + path + "\"");
    return false;
  }
  // Every byte outside the unreserved set is percent-encoded, so the URL
  // names exactly this file and holds no space or control character.
  std::string url = "file://";
  static const char* const kHex = "0123456789ABCDEF";
  for (unsigned char c : absolute.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return StartOpener(url, error);
}

bool HttpClient::HasFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !finished_.empty();
}

bool HttpClient::WaitForFinished(long timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!requests_.empty()) {
    if (HasFinished()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace platform
