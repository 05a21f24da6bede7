// A raw peer of the run manager for tests: plain loopback sockets that play a fake master
// (handshake, run commands, results) or a fake slave (chosen speed, delay, failure value, key
// and byte order), byte by byte as the wire carries them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shared_key.h"

namespace kald::testing {

class raw_socket {
 public:
  raw_socket() = default;
  explicit raw_socket(int fd) : fd_(fd) {}
  raw_socket(raw_socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  raw_socket& operator=(raw_socket&& o) noexcept {
    if (this != &o) {
      close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~raw_socket() { close(); }

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool send_bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
      const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool send_text(const std::string& bytes) { return send_bytes(bytes.data(), bytes.size()); }

  // Exactly `size` bytes within `timeout_ms`.
  bool recv_bytes(void* data, std::size_t size, int timeout_ms = 10000) {
    auto* p = static_cast<unsigned char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (size > 0) {
      if (!readable_by(deadline)) return false;
      const ssize_t n = ::recv(fd_, p, size, 0);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  std::string recv_text(std::size_t size, int timeout_ms = 10000) {
    std::string bytes(size, '\0');
    if (!recv_bytes(bytes.data(), size, timeout_ms)) return {};
    return bytes;
  }

  // True when the peer closes the connection within `timeout_ms` (bytes before are dropped).
  bool closed_within(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (!readable_by(deadline)) return false;
      char scratch[256];
      const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
      if (n <= 0) return true;
    }
  }

 private:
  // Something to read, or the peer's close, before `deadline`.
  bool readable_by(std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd pf{fd_, POLLIN, 0};
    return ::poll(&pf, 1, static_cast<int>(left)) > 0;
  }

  int fd_ = -1;
};

// A loopback listening socket on `port`, or on a port the system chose.
class raw_listener {
 public:
  explicit raw_listener(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~raw_listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  raw_listener(const raw_listener&) = delete;
  raw_listener& operator=(const raw_listener&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  raw_socket accept(int timeout_ms = 20000) {
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, timeout_ms) <= 0) return raw_socket();
    return raw_socket(::accept(fd_, nullptr, nullptr));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port that was free a moment ago, for a program started next to bind. It is taken
// below the kernel's range of ephemeral ports, so that no outgoing connection of a test running
// in parallel can take it first; each process starts at its own place in that range, so that
// parallel tests try different ports.
inline int free_loopback_port() {
  constexpr int kFirst = 20000;
  constexpr int kLast = 32000;
  static int next = kFirst + static_cast<int>(::getpid() % 1000) * 12;
  for (int tries = 0; tries < kLast - kFirst; ++tries) {
    const int port = next;
    next = next + 1 > kLast ? kFirst : next + 1;
    // Bound as the program binds it, without SO_REUSEADDR: a port still in TIME_WAIT is skipped.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool unused = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (unused) return port;
  }
  raw_listener l;
  return l.port();
}

// The host:port word of a master on a free loopback port.
inline std::string master_hostport() { return ":" + std::to_string(free_loopback_port()); }

// Connects to 127.0.0.1:port, retrying until `timeout_ms` passes.
inline raw_socket raw_connect(int port, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return raw_socket(fd);
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return raw_socket();
}

// Numbers as a peer of the given byte order writes and reads them; text is never reversed.
struct byte_order {
  bool reversed = false;

  template <typename T>
  std::string bytes(T value) const {
    std::string out(sizeof(T), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    if (reversed) std::reverse(out.begin(), out.end());
    return out;
  }
  template <typename T>
  T value(const std::string& bytes, std::size_t at = 0) const {
    std::string item = bytes.substr(at, sizeof(T));
    if (reversed) std::reverse(item.begin(), item.end());
    T v{};
    std::memcpy(&v, item.data(), sizeof(T));
    return v;
  }
};

inline SharedKey test_key(const std::string& text) {
  return SharedKey{std::vector<unsigned char>(text.begin(), text.end())};
}

// The text padded with NULs (or cut) to n bytes.
inline std::string nul_padded(const std::string& text, std::size_t n) {
  std::string out = text.substr(0, n);
  out.resize(n, '\0');
  return out;
}

struct fake_master_options {
  std::string version = "17.0";
  std::int32_t npar = 2;
  std::int32_t nobs = 3;
  std::int32_t svda = 0;
  std::int32_t node = 1;
  byte_order order;
  std::optional<std::string> key;
};

struct slave_greeting {
  std::int32_t duration = -1;
  std::string description;  // the 256 bytes as sent
  float speed = -1.0f;
};

// The master's side of a new connection: key exchange when a key is given, probe, node
// number and header, then the slave's answer. False when the slave did not complete it.
inline bool fake_master_handshake(raw_socket& s, const fake_master_options& o, slave_greeting& g) {
  if (o.key) {
    const SharedKey key = test_key(*o.key);
    KeyNonce nm{};
    random_nonce(nm);
    std::string offer(key_exchange_tag);
    offer.append(reinterpret_cast<const char*>(nm.data()), nm.size());
    if (!s.send_text(offer)) return false;
    KeyNonce ns{};
    KeyProof proof{};
    if (!s.recv_bytes(ns.data(), ns.size()) || !s.recv_bytes(proof.data(), proof.size())) {
      return false;
    }
    if (!proofs_equal(proof, slave_proof(key, nm, ns))) return false;
    const KeyProof mine = master_proof(key, nm, ns);
    if (!s.send_bytes(mine.data(), mine.size())) return false;
  }
  std::string hello = o.order.bytes<std::int16_t>(1) + o.order.bytes<std::int32_t>(o.node);
  std::string version = o.version;
  version.resize(8, ' ');
  hello += version + o.order.bytes<std::int32_t>(o.npar) + o.order.bytes<std::int32_t>(o.nobs) +
           o.order.bytes<std::int32_t>(0) + o.order.bytes<std::int32_t>(o.svda);
  if (!s.send_text(hello)) return false;
  const std::string answer = s.recv_text(4 + 256 + 4);
  if (answer.empty()) return false;
  g.duration = o.order.value<std::int32_t>(answer, 0);
  g.description = answer.substr(4, 256);
  g.speed = o.order.value<float>(answer, 260);
  return true;
}

// A run command: the command, the parameter values and the four run integers.
inline std::string run_command_bytes(const byte_order& order, std::int32_t command,
                                     const std::vector<double>& par,
                                     const std::array<std::int32_t, 4>& run) {
  std::string out = order.bytes<std::int32_t>(command);
  for (double v : par) out += order.bytes<double>(v);
  for (std::int32_t v : run) out += order.bytes<std::int32_t>(v);
  return out;
}

// A result: npar then nobs doubles.
inline bool recv_result(raw_socket& s, const byte_order& order, std::size_t npar, std::size_t nobs,
                        std::vector<double>& par, std::vector<double>& obs,
                        int timeout_ms = 20000) {
  const std::string bytes = s.recv_text(8 * (npar + nobs), timeout_ms);
  if (bytes.empty() && npar + nobs > 0) return false;
  par.clear();
  obs.clear();
  for (std::size_t i = 0; i < npar; ++i) par.push_back(order.value<double>(bytes, 8 * i));
  for (std::size_t i = 0; i < nobs; ++i) {
    obs.push_back(order.value<double>(bytes, 8 * (npar + i)));
  }
  return true;
}

struct fake_slave_options {
  float speed = 0.5f;
  std::int32_t duration = 0;
  std::string description = "test client";  // NUL-padded to 256 bytes
  int delay_ms = 0;                         // before each result
  std::optional<double> failure;            // every observation value, in place of the model's
  byte_order order;
  std::optional<std::string> key;
};

// A slave without a model: it answers each run with the parameter values and, unless a failure
// value is set, observation i = i * (sum of the parameters).
class fake_slave {
 public:
  fake_slave(int port, fake_slave_options o)
      : options_(std::move(o)), delay_ms_(options_.delay_ms) {
    socket_ = raw_connect(port);
  }
  ~fake_slave() { stop(); }

  // Key exchange (when a key is set), probe, node number and answer; the header bytes are kept.
  bool handshake() {
    if (!socket_.open()) return false;
    if (options_.key) {
      const SharedKey key = test_key(*options_.key);
      const std::string tag = socket_.recv_text(key_exchange_tag.size());
      if (tag != key_exchange_tag) return false;
      KeyNonce nm{};
      if (!socket_.recv_bytes(nm.data(), nm.size())) return false;
      KeyNonce ns{};
      random_nonce(ns);
      const KeyProof proof = slave_proof(key, nm, ns);
      if (!socket_.send_bytes(ns.data(), ns.size()) ||
          !socket_.send_bytes(proof.data(), proof.size())) {
        return false;
      }
      KeyProof theirs{};
      if (!socket_.recv_bytes(theirs.data(), theirs.size())) return false;
      if (!proofs_equal(theirs, master_proof(key, nm, ns))) return false;
    }
    const std::string hello = socket_.recv_text(2 + 4 + 24);
    if (hello.empty()) return false;
    node_ = options_.order.value<std::int32_t>(hello, 2);
    header_ = hello.substr(6);
    npar_ = options_.order.value<std::int32_t>(header_, 8);
    nobs_ = options_.order.value<std::int32_t>(header_, 12);
    const std::string answer = options_.order.bytes<std::int32_t>(options_.duration) +
                               nul_padded(options_.description, 256) +
                               options_.order.bytes<float>(options_.speed);
    return socket_.send_text(answer);
  }

  // In a thread: the handshake, then (with `serve_runs`) run commands until the stop command or
  // the connection's end.
  void start(bool serve_runs = true) {
    worker_ = std::thread([this, serve_runs] {
      handshake_ok_ = handshake();
      if (!handshake_ok_ || !serve_runs) return;
      for (;;) {
        const std::string c = socket_.recv_text(4, 60000);
        if (c.empty()) break;
        const std::int32_t command = options_.order.value<std::int32_t>(c);
        if (command <= 0) {
          stopped_ = true;
          break;
        }
        const std::string body = socket_.recv_text(8 * static_cast<std::size_t>(npar_) + 16, 60000);
        if (body.empty()) break;
        std::string reply;
        double sum = 0.0;
        for (std::int32_t i = 0; i < npar_; ++i) {
          const double v = options_.order.value<double>(body, 8 * static_cast<std::size_t>(i));
          sum += v;
          reply += options_.order.bytes<double>(v);
        }
        for (std::int32_t i = 1; i <= nobs_; ++i) {
          reply += options_.order.bytes<double>(options_.failure ? *options_.failure : i * sum);
        }
        if (delay_ms_ > 0) {
          // Waits on the socket, so that dropping the connection ends the wait.
          pollfd pf{socket_.fd(), POLLIN, 0};
          if (::poll(&pf, 1, delay_ms_) != 0) break;
        }
        if (!socket_.send_text(reply)) break;
        ++runs_;
      }
    });
  }

  // Drops the connection.
  void stop() {
    if (worker_.joinable()) {
      ::shutdown(socket_.fd(), SHUT_RDWR);
      worker_.join();
    }
    socket_.close();
  }
  void join() {
    if (worker_.joinable()) worker_.join();
  }

  // The delay before each later result.
  void set_delay(int milliseconds) { delay_ms_ = milliseconds; }
  bool handshake_ok() const { return handshake_ok_; }
  int node() const { return node_; }
  const std::string& header() const { return header_; }
  int runs() const { return runs_; }
  bool stopped() const { return stopped_; }
  raw_socket& socket() { return socket_; }

 private:
  fake_slave_options options_;
  raw_socket socket_;
  std::thread worker_;
  int node_ = -1;
  std::int32_t npar_ = 0;
  std::int32_t nobs_ = 0;
  std::string header_;
  std::atomic<int> runs_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> handshake_ok_{false};
  std::atomic<int> delay_ms_{0};
};

}  // namespace kald::testing
