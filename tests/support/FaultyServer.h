#pragma once
// A loopback HTTP endpoint that misbehaves on purpose, written on raw sockets
// so it can do what a well-behaved server library will not: accept and never
// answer, drip an answer one byte at a time, redirect for ever, or stream an
// endless body. It also keeps the request head of the first connection, as
// the server saw it, and the time that connection was accepted.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"

namespace test_support {

class FaultyServer {
 public:
  enum class Fault {
    Refused,      ///< nothing listens on the port
    Silent,       ///< the connection is accepted, the request read, nothing ever answered
    DripHeaders,  ///< the status line and headers come one byte per `dripInterval`
    DripBody,     ///< headers at once, then a long body one byte per `dripInterval`
    EndlessRedirect,  ///< every answer is a redirect to the same path again
    SlowRedirects,    ///< redirects to the same path, each after a pause of `dripInterval`
    HugeBody,     ///< 200 with a body of `hugeBytes`, sent as fast as the client reads
    Law,          ///< a plain {"law":"GDPR"} answer (for the request's headers)
  };

  explicit FaultyServer(Fault fault, std::chrono::milliseconds dripInterval = std::chrono::milliseconds(1000))
      : fault_(fault), drip_(dripInterval) {
    const LoopbackSocket s = BindLoopbackSocket();
    fd_ = s.fd;
    port_ = s.port;
    if (fault_ == Fault::Refused) {
      ::close(fd_);  // the port was free a moment ago and nobody listens on it now
      fd_ = -1;
      return;
    }
    ::listen(fd_, 16);
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~FaultyServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : connections_) t.join();
    if (fd_ >= 0) ::close(fd_);
  }
  FaultyServer(const FaultyServer&) = delete;
  FaultyServer& operator=(const FaultyServer&) = delete;

  /// Scheme and host of the endpoint ("http://127.0.0.1:port").
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// Connections accepted so far.
  int connections() const { return accepted_; }
  /// When the first connection was accepted, if one was.
  std::optional<std::chrono::steady_clock::time_point> firstAccepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
  }
  /// The head (request line and header lines, up to the blank line) of the first request.
  std::string firstRequestHead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_;
  }
  /// The header lines of the first request, without the request line, in the order sent.
  std::vector<std::string> firstRequestHeaders() const {
    std::vector<std::string> lines;
    const std::string head = firstRequestHead();
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
      start += 2;
      std::size_t end = head.find("\r\n", start);
      if (end == std::string::npos || end == start) break;
      lines.push_back(head.substr(start, end - start));
      start = end;
    }
    return lines;
  }

  std::size_t hugeBytes = 256u << 20;

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!first_) first_ = std::chrono::steady_clock::now();
      }
      ++accepted_;
      connections_.emplace_back([this, c] {
        Serve(c);
        ::close(c);
      });
    }
  }

  // False once the server stops or the client has gone.
  bool Send(int c, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
      pollfd p{c, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return !stop_;
  }

  // Waits `d`, waking early when the server stops; false then.
  bool Pause(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !stop_;
  }

  bool Drip(int c, const std::string& bytes) {
    for (char ch : bytes) {
      if (!Send(c, std::string(1, ch)) || !Pause(drip_)) return false;
    }
    return true;
  }

  void Serve(int c) {
    std::string head;
    if (!ReadHead(c, &head)) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (head_.empty()) head_ = head.substr(0, head.find("\r\n\r\n") + 4);
    }
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /iploc/\r\nContent-Length: 0\r\n\r\n";
    switch (fault_) {
      case Fault::Refused:
        return;
      case Fault::Silent:
        while (Pause(std::chrono::milliseconds(50))) {
        }
        return;
      case Fault::DripHeaders:
        Drip(c, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\n\r\n{\"law\":\"GDPR\"}");
        return;
      case Fault::DripBody:
        if (Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n"))
          Drip(c, "{\"law\":\"GDPR\",\"pad\":\"" + std::string(40, 'x') + "\"}");
        return;
      case Fault::EndlessRedirect:
        // Keep-alive: the client may ask again on this same connection.
        while (Send(c, redirect) && ReadHead(c)) {
        }
        return;
      case Fault::SlowRedirects:
        while (Pause(drip_) && Send(c, redirect) && ReadHead(c)) {
        }
        return;
      case Fault::HugeBody: {
        // No length given: the body ends when the connection does, so only the client's own cap stops it.
        if (!Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                     "{\"law\":\"GDPR\",\"pad\":\""))
          return;
        const std::string chunk(64u << 10, 'x');
        for (std::size_t sent = 0; sent < hugeBytes && Send(c, chunk); sent += chunk.size()) {
        }
        return;
      }
      case Fault::Law:
        Send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\nConnection: close\r\n\r\n"
                "{\"law\":\"GDPR\"}");
        return;
    }
  }

  // Reads a request head (up to its blank line) into `out`, when given.
  bool ReadHead(int c, std::string* out = nullptr) {
    std::string head;
    char buf[4096];
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      head.append(buf, static_cast<std::size_t>(n));
    }
    if (out) *out = std::move(head);
    return !stop_;
  }

  Fault fault_;
  std::chrono::milliseconds drip_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> first_;
  std::string head_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // joined by the destructor (acceptor_ is the only writer)
};

}  // namespace test_support
