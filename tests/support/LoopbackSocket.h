#pragma once
// A TCP socket bound to a port the system chose on loopback, not yet
// listening: the start of every raw-socket endpoint the network tests use.
// Without SO_REUSEADDR: while it is bound, no other socket can take its port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

struct LoopbackSocket {
  int fd = -1;    ///< -1 when the socket could not be made or bound
  int port = 0;
};

inline LoopbackSocket BindLoopbackSocket() {
  LoopbackSocket s;
  s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return s;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(s.fd);
    s.fd = -1;
    return s;
  }
  s.port = ntohs(addr.sin_port);
  return s;
}

}  // namespace test_support
