#pragma once
// A loopback geolocation endpoint for tests: answers "/iploc/" with a fixed
// status and body, and counts the requests it received.
#include <atomic>
#include <string>

#include "tests/support/LoopbackHttpServer.h"

namespace test_support {

class GeoServer {
 public:
  explicit GeoServer(std::string body) : GeoServer(200, std::move(body)) {}
  GeoServer(int status, std::string body)
      : server_([this, status, body](httplib::Server& s) {
          s.Get("/iploc/", [this, status, body](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = status;
            res.set_content(body, "application/json");
          });
        }) {}
  GeoServer(const GeoServer&) = delete;
  GeoServer& operator=(const GeoServer&) = delete;
  /// Scheme and host of the endpoint ("http://127.0.0.1:port").
  std::string url() const { return server_.url(); }
  // Before the server: it counts from the server's thread until the server has stopped.
  std::atomic<int> hits{0};

 private:
  LoopbackHttpServer server_;
};

}  // namespace test_support
