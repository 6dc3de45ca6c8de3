#pragma once
// A loopback geolocation endpoint for tests: answers "/iploc/" with a fixed
// status and body, and counts the requests it received.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace test_support {

class GeoServer {
 public:
  explicit GeoServer(std::string body) : GeoServer(200, std::move(body)) {}
  GeoServer(int status, std::string body) {
    server_.Get("/iploc/", [this, status, body](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.status = status;
      res.set_content(body, "application/json");
    });
    // One request per connection, so stopping does not wait out a kept-alive connection.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~GeoServer() {
    server_.stop();
    thread_.join();
  }
  GeoServer(const GeoServer&) = delete;
  GeoServer& operator=(const GeoServer&) = delete;
  /// Scheme and host of the endpoint ("http://127.0.0.1:port").
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<int> hits{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace test_support
