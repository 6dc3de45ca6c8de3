#pragma once
// A TCP port on loopback for network failure tests. Listening, it accepts
// connections into its backlog but never reads nor answers (a silent server);
// otherwise it stays bound without listening, so connecting is refused and no
// other test can take the port meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LoopbackSocket.h"

namespace test_support {

class SilentPort {
 public:
  explicit SilentPort(bool listening) {
    const LoopbackSocket s = BindLoopbackSocket();
    fd_ = s.fd;
    port_ = s.port;
    EXPECT_GE(fd_, 0) << "no loopback port could be bound";
    if (listening && fd_ >= 0) {
      EXPECT_EQ(::listen(fd_, 8), 0);
    }
  }
  ~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:PORT", without a path.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace test_support
