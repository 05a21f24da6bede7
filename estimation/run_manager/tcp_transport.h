// The TCP transport between the master and its slaves: one node table per process (on the
// master entry 0 listens and entries 1 and up are the slaves; on a slave entry 0 is the master),
// blocking sends and receives of item arrays, posted receives of a run's two result vectors,
// the acceptance of new slaves with the shared-key exchange, and the fatal stop.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "run_manager_state.h"

namespace kald {

// Opens the transport from the host:port text. A master listens and `node` is 0; a slave runs
// its speed test, connects, proves the shared key and gets its node number from the master.
void tcpopen_(std::int32_t maxnode, std::string_view hostport, std::int32_t& node);

// Accepts every pending slave connection and registers it in the per-node arrays (1-based);
// `highest` becomes the highest slave node number in use. Each node registered here is set to 1
// in `registered` when given.
void tcpnode_(KaldArray<std::int32_t>& live, KaldArray<double>& wall, KaldArray<float>& speed,
              KaldArray<NodeText>& text, std::int32_t& highest,
              KaldArray<std::int32_t>* registered = nullptr);

// The start-up header that every slave receives at acceptance.
void tcpcast_(std::string_view version, std::int32_t npar, std::int32_t nobs, std::int32_t reserved,
              std::int32_t svda);

// A slave's start-up header as it came with the node number: the version and the four integers
// in this machine's byte order.
void tcp_received_header(FixedText<8>& version, std::span<std::int32_t, 4> values);

void tcpsend_(std::int32_t node, const void* data, std::int32_t size, std::int32_t count);
void tcprecv_(std::int32_t node, void* data, std::int32_t size, std::int32_t count);
void tcppost_(std::int32_t node, std::int32_t tag, std::int32_t size, std::int32_t count);
// 1 both channels complete, 0 still expecting bytes, -1 connection lost.
void tcptest_(std::int32_t node, std::int32_t& status);
void tcpload_(std::int32_t node, std::int32_t tag, void* data, std::int32_t size,
              std::int32_t count);
void tcpclose_();

// Fatal stop in the star banner, the message prefixed by this node's description.
[[noreturn]] void fatal_(std::string_view message);
// Fatal stop with a finished message (it carries its own line break where it has one).
[[noreturn]] void fatal(std::string_view message);

void msleep_(std::int32_t milliseconds);
void setdir_(std::string_view path);

// This node's description: "MASTER" on the master, the handshake description on a slave.
std::string_view tcp_own_text();

// The port the master listens on (0 when it does not listen).
int tcp_listen_port();

// How long the master gives a new connection for the key exchange and the handshake, and a
// send for completion. Tests shorten it for its lifetime.
class scoped_tcp_time_limit {
 public:
  explicit scoped_tcp_time_limit(int milliseconds);
  ~scoped_tcp_time_limit();
  scoped_tcp_time_limit(const scoped_tcp_time_limit&) = delete;
  scoped_tcp_time_limit& operator=(const scoped_tcp_time_limit&) = delete;

 private:
  int previous_;
};

}  // namespace kald
