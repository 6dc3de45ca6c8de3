#pragma once
// A well-behaved HTTP server (cpp-httplib) on a free loopback port, serving
// from its own thread. The caller's routes are set before it listens: the
// library does not allow adding them to a running server.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace test_support {

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    // One request per connection, so stopping does not wait out a kept-alive connection.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackHttpServer() {
    server_.stop();
    thread_.join();
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  /// Scheme and host of the server ("http://127.0.0.1:port"), without a path.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace test_support
