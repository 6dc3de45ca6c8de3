#pragma once
// Web requests: HTTP GET through libcurl on a worker thread, with the result
// handed over on the main thread.
//
// HttpClient::Get queues a request and returns its HttpRequest at once. The
// transfer runs on the client's worker thread; the worker never touches the
// HttpRequest itself. The frame loop calls Poll() on the main thread, which
// fills in each finished request, marks it done and runs its callback:
// exactly once per request, and only inside Poll. So a request is never done
// before a Poll, even when it was refused without going to the network.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/Async.h"

namespace platform {

struct CurlLibrary;

// The first scene waits for the geolocation answer, so the defaults keep that
// wait short whatever the server does (refuses, stays silent, drips its answer,
// redirects for ever): the total timeout covers every redirect and the body.
struct HttpSettings {
  long connectTimeoutMs = 2000;  ///< giving up on a host that does not accept the connection
  long totalTimeoutMs = 3000;    ///< giving up on the whole transfer, so a silent server cannot hang us
  std::size_t maxBodyBytes = 1u << 20;  ///< a longer answer fails instead of filling memory
};

class HttpRequest : public AsyncOperation {
 public:
  using Callback = std::function<void(HttpRequest&)>;

  std::string url;
  bool networkError = false;  ///< no HTTP answer: bad URL, refused, timed out, TLS failure, body too large
  bool httpError = false;     ///< an answer with status 400 or more
  long status = 0;            ///< HTTP status, 0 when there was no answer
  std::string error;          ///< readable reason when either flag is set
  std::string body;           ///< the answer's body (also kept for HTTP errors)
  Callback onDone;            ///< run once on the main thread right after the request is marked done, then cleared

 private:
  friend class HttpClient;
  void Complete() { MarkDone(); }
};

class HttpClient {
 public:
  /// Starts the worker thread.
  explicit HttpClient(HttpSettings settings = {});
  /// Stops the worker (running transfers are abandoned at once). Requests not yet handed over are
  /// completed as cancelled network errors; their callbacks are not run, as their owners are going away.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Starts a GET of `url` (http:// or https:// only); `onDone` runs on the main thread from Poll.
  std::shared_ptr<HttpRequest> Get(const std::string& url, HttpRequest::Callback onDone = {});
  /// Main thread: hands every finished request over (fields, done flag, callback), in completion order.
  void Poll();
  /// Requests that went to the network (refused URLs do not count).
  int requestsSent() const { return sent_; }
  /// Requests started and not yet handed over by Poll.
  std::size_t pending() const { return requests_.size(); }
  /// True when some request has finished on the worker and waits for Poll.
  bool HasFinished();
  /// Blocks (up to `timeoutMs`) until some pending request has finished; false on timeout or
  /// when nothing is pending. The headless runner uses it so answers arrive between frames.
  bool WaitForFinished(long timeoutMs);
  const HttpSettings& settings() const { return settings_; }

 private:
  struct Result {
    bool networkError = false;
    bool httpError = false;
    long status = 0;
    std::string error;
    std::string body;
  };
  struct Job {
    uint64_t id;
    std::string url;
    Result result;
  };

  // The worker thread: its loop, and its state and steps (HttpClientCurl.cpp).
  void Run();
  class Worker;
  // The request bookkeeping both transports share (platform/HttpClient.cpp).
  /// Main thread: a new pending request for `url`, under the id it returns in `id`.
  std::shared_ptr<HttpRequest> Track(const std::string& url, HttpRequest::Callback onDone, uint64_t* id);
  /// Main thread: fills in the pending request `id`, marks it done and runs its callback once.
  void HandOver(uint64_t id, Result result);
  /// Completes every request not yet handed over as cancelled, without running callbacks.
  void CancelPending();
  /// Loads libcurl and starts the worker the first time it is called; false with `why`
  /// (the request's error) when either cannot be done.
  bool Start(std::string* why);

  HttpSettings settings_;
  // Main thread only.
  std::unordered_map<uint64_t, std::shared_ptr<HttpRequest>> requests_;
  uint64_t nextId_ = 1;
  int sent_ = 0;
  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::deque<Job> queued_;
  std::deque<Job> finished_;
  bool stopping_ = false;
  void* multi_ = nullptr;  // CURLM*, created before the worker starts, freed after it ends
  std::thread worker_;
  // Main thread only; set by the first request (Start), read by the worker after.
  const CurlLibrary* curl_ = nullptr;
  bool startTried_ = false;
  std::string startError_;
};

/// Opens an http:// or https:// URL with the desktop's handler (`xdg-open`, started without a shell, not awaited).
bool OpenUrl(const std::string& url, std::string* error);

/// Longest timeout a configuration may set, in milliseconds.
inline constexpr long kMaxWebTimeoutMs = 10000;

/// Opens a local file with the desktop's handler, as a file:// URL of its absolute path.
bool OpenLocalFile(const std::string& path, std::string* error);

/// True for an http:// or https:// URL with a host and no spaces or control characters.
bool IsWebUrl(const std::string& url, std::string* error = nullptr);

}  // namespace platform
