/*
 * Carries the bytes between one master and its slaves over TCP. A process opens one end with
 * tcpopen_; the master then admits waiting slaves in tcpnode_, after the key exchange, if there is
 * a key, and a handshake that carries the header stored by tcpcast_. Traffic runs through tcpsend_
 * and tcprecv_, or without blocking through tcppost_, tcptest_ and tcpload_. All calls share one
 * Transport object. Byte order is the slave's business alone: it detects a difference from the
 * greeting and converts whatever it sends and receives.
 */
#include "tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dates_and_waiting.h"
#include "event_stamp.h"
#include "program_stop.h"
#include "shared_key.h"
#include "wire_protocol.h"

namespace kald {

namespace {

constexpr int listen_backlog = 256;
constexpr int connect_attempts = 3600;
constexpr std::int64_t largest_transfer = 2147483647;  // bytes of one send or receive
constexpr std::size_t description_bytes = 256;
// Eight bytes of version text and four 4-byte integers.
constexpr std::size_t header_bytes = 24;
// The greeting is a 2-byte probe, the 4-byte node number and the header, 30 bytes in all. Both
// sides rely on this layout.
constexpr std::size_t hello_bytes = 2 + 4 + header_bytes;
// The initial duration of a slave that will not serve this master (-1 reads the same in either
// byte order); its reason travels where the description goes.
constexpr std::int32_t slave_departure = -1;

// One connection with two posted receive channels. A sock of -1 marks a slot that is free or whose
// connection is lost. For each channel, pos counts the bytes already received and left those still
// expected, so left 0 means complete or never posted.
struct TcpNode {
  int sock = -1;
  std::vector<unsigned char> buf[2];  // the vector's size is the channel's capacity
  std::size_t pos[2] = {0, 0};
  std::size_t left[2] = {0, 0};
  bool dropped = false;  // closed by a failed send: further sends are skipped
};

// On the master, slot 0 is the listening socket and slaves use slots from 1; on a slave, slot 0 is
// the connection to the master. The field num is one more than the highest slot in use, and a max
// above 1 is how tcpsend_ recognises a master. The field dim holds the master's greeting header,
// and rev is 1 only on a slave whose byte order differs from the master's.
struct Transport {
  std::vector<TcpNode> node;
  std::int32_t max = 0;
  std::int32_t num = 0;
  std::int32_t rev = 0;
  unsigned char dim[header_bytes] = {};
  NodeText text;
  NodeText dir;
  // A slave's copy of the start-up header: read and checked with its node number, handed to the
  // run loop later.
  FixedText<8> received_version;
  std::int32_t received_counts[4] = {0, 0, 0, 0};
  std::optional<SharedKey> key;
  int listen_port = 0;
  std::int32_t node_number = 0;  // a slave's, from the master
};

// The transport of this process.
Transport& transport() {
  static Transport t;
  return t;
}

// Limits a whole handshake and a whole master send, not each system call. scoped_tcp_time_limit
// changes it for a scope.
int time_limit_ms = 5000;

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
};

std::string number(std::int64_t value) { return std::to_string(value); }

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, which makes poll return at once; a negative timeout would make it
  // wait without limit.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Outcome of a transfer with a deadline.
enum class Transfer { done, closed, timed_out };

// Waits for `events` on `fd` until the deadline (none: without limit).
Transfer wait_for(int fd, short events, const std::optional<Clock::time_point>& deadline) {
  // The remaining time is computed anew on every pass, so interruptions by signals do not lengthen
  // the wait. An error or hang-up on the socket also counts as done, and the caller's next send or
  // recv reports it.
  for (;;) {
    pollfd p{fd, events, 0};
    const int timeout = deadline ? milliseconds_left(*deadline) : -1;
    const int r = ::poll(&p, 1, timeout);
    if (r > 0) return Transfer::done;
    if (r == 0) return Transfer::timed_out;
    if (errno != EINTR) return Transfer::closed;
  }
}

// Sends every byte, completing partial sends.
Transfer send_all(int fd, const void* data, std::size_t size,
                  const std::optional<Clock::time_point>& deadline) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // MSG_DONTWAIT makes this call return at once even on a blocking socket, so all waiting
    // happens in wait_for, under the deadline. MSG_NOSIGNAL turns a broken connection into an
    // error return where a SIGPIPE would come.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Transfer w = wait_for(fd, POLLOUT, deadline);
      if (w != Transfer::done) return w;
      continue;
    }
    return Transfer::closed;
  }
  return Transfer::done;
}

// Receives exactly `size` bytes.
Transfer recv_all(int fd, void* data, std::size_t size,
                  const std::optional<Clock::time_point>& deadline) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    // At least one byte was asked for, so 0 can only mean that the peer closed. Bytes of the item
    // received before that stay in the caller's buffer, but the transfer counts as failed.
    if (n == 0) return Transfer::closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const Transfer w = wait_for(fd, POLLIN, deadline);
      if (w != Transfer::done) return w;
      continue;
    }
    return Transfer::closed;
  }
  return Transfer::done;
}

void reverse(unsigned char* item, std::size_t size) { std::reverse(item, item + size); }

// Used for the listening socket: a connection that vanishes between poll and accept must not leave
// the master blocked in accept.
void setnonblock(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    fatal("Cannot make socket non-blocking\n");
  }
}

bool setkeepalive(int fd) {
  const int on = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
}

// Commands and results are small messages sent in parts; none may wait for the peer's ACK.
void setnodelay(int fd) {
  const int on = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool is_loopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

std::string address_text(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  }
  return text;
}

// Parses the host:port text: -1 no text, -2 malformed, -3 not resolvable, 1 no host (master),
// 0 a host (slave). A master without the shared key listens on the loopback address only.
struct ParsedHostPort {
  int result = -1;
  std::string host;
  std::string port;
  int family = AF_INET;
};

// The lookup would take a service name, and a number past 65535 modulo 65536; port 0 would
// leave a master on a port no slave can learn and a slave with nothing to reach.
bool is_port_number(std::string_view port) {
  if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned value = 0;
  // A number too large for unsigned gives an error and is refused like one above 65535. Leading
  // zeros pass: "0080" is port 80.
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return error == std::errc() && value >= 1 && value <= 65535;
}

// Examples: ":4004" gives a master (1), "node1:4004" a slave (0), and "[::1]:4004" a slave with
// host ::1 over IPv6. Without brackets the first colon splits the text, so "::1:4004" leaves the
// port ":1:4004" and is malformed. "[]:4004" is a master on IPv6.
ParsedHostPort parse_hostport(std::string_view text) {
  ParsedHostPort parsed;
  if (text.empty()) return parsed;
  text = text.substr(0, std::min<std::size_t>(text.size(), 65535));
  // From here until the port has passed its check, each early return reports malformed text.
  parsed.result = -2;
  if (text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return parsed;
    parsed.host = std::string(text.substr(1, close - 1));
    parsed.port = std::string(text.substr(close + 2));
    parsed.family = AF_INET6;
  } else {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return parsed;
    parsed.host = std::string(text.substr(0, colon));
    parsed.port = std::string(text.substr(colon + 1));
  }
  if (!is_port_number(parsed.port)) return parsed;
  parsed.result = parsed.host.empty() ? 1 : 0;
  return parsed;
}

bool resolve(const ParsedHostPort& parsed, bool keyed, Address& address) {
  addrinfo hints{};
  hints.ai_family = parsed.family;
  hints.ai_socktype = SOCK_STREAM;
  std::string host = parsed.host;
  // Only a master has an empty host. With a key, the null host and AI_PASSIVE give the wildcard
  // address, so other machines can reach it; without one, the loopback address is filled in. The
  // first address found is the one used, with no attempt at the others.
  if (host.empty()) {
    if (keyed) {
      hints.ai_flags = AI_PASSIVE;
    } else {
      host = parsed.family == AF_INET6 ? "::1" : "127.0.0.1";
    }
  }
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), parsed.port.c_str(), &hints, &list) !=
          0 ||
      list == nullptr) {
    return false;
  }
  std::memcpy(&address.storage, list->ai_addr, list->ai_addrlen);
  address.length = list->ai_addrlen;
  address.family = list->ai_family;
  ::freeaddrinfo(list);
  return true;
}

void open_tcp(Transport& t, const Address& address) {
  const int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fatal("Cannot open socket\n");
  setnonblock(fd);
  // The master closes its slaves' connections first, and their ends on this port wait out TCP's
  // closing time; without this a master started again on the port within that time could not
  // bind. Two masters still cannot listen on one port.
  const int reuse = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    fatal("Cannot bind socket to TCP port\n");
  }
  // The port is read back from the bound socket below, and tcp_listen_port hands it out.
  if (::listen(fd, listen_backlog) != 0) fatal("Cannot listen to TCP " + number(fd) + " port");
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    t.listen_port = bound.ss_family == AF_INET6
                        ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
                        : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  }
  t.node[0].sock = fd;
}

// A fresh socket for each attempt: a socket whose connect failed is not reusable everywhere.
int connect_tcp(const Address& address) {
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid()));
  // A slave may be started before its master: it tries up to 3600 times, with a random pause of at
  // most 2047 ms after each failure, and returns -1 when the last has failed. The random lengths
  // keep many slaves started together from retrying in step. Failing to create a socket ends the
  // process at once.
  for (int attempt = 0; attempt < connect_attempts; ++attempt) {
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fatal("Cannot open socket for connect\n");
    if (!setkeepalive(fd)) fatal("Cannot make socket TCP keepalive\n");
    setnodelay(fd);
    const int pause = (std::rand() + 1024) & 2047;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
      return fd;
    }
    ::close(fd);
    msleep_(pause);
  }
  return -1;
}

void release_channels(TcpNode& n) {
  for (int tag = 0; tag < 2; ++tag) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<unsigned char>().swap(n.buf[tag]);
    n.pos[tag] = 0;
    n.left[tag] = 0;
  }
}

// Can be called again on a slot already closed. It leaves `dropped` unchanged, so that tcpsend_
// alone decides whether later sends to the slot are skipped or fatal.
void lose(TcpNode& n) {
  if (n.sock >= 0) ::close(n.sock);
  n.sock = -1;
  release_channels(n);
}

// An event of a connection that did not become a slave, on the screen and in the record.
void announce(const std::string& event) {
  std::cout.flush();
  std::cerr << record_event_stamp() << ":- " << event << '\n';
  std::cerr.flush();
  record_event(event);
}

void refuse(int fd, const sockaddr_storage& peer, std::string_view reason) {
  ::close(fd);
  announce("connection from " + address_text(peer) + " refused: " + std::string(reason) + ".");
}

// A slave that turned this master away under node number k, with the reason it gave: no retry
// of the same slave can mend it, so the user has to learn it here.
void report_departure(int fd, const sockaddr_storage& peer, std::int32_t k,
                      std::string_view reason) {
  ::close(fd);
  std::string event =
      "slave on node " + number(k) + " at " + address_text(peer) + " left: " + std::string(reason);
  if (!event.ends_with('.')) event += '.';
  announce(event);
}

// The slave's answer to a greeting it will not take: the departure mark, the reason and a
// speed of 0. The master gives it the handshake's time limit.
void turn_master_away(int fd, std::string_view reason) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
  // The buffer starts as zeros and at most 255 characters are copied, so the reason always ends in
  // a NUL.
  char text[description_bytes] = {};
  std::copy_n(reason.data(), std::min(reason.size(), description_bytes - 1), text);
  // Zero, like the departure mark, has the same bytes in either order, so this answer needs no
  // conversion even when the byte orders differ.
  const float speed = 0.0f;
  if (send_all(fd, &slave_departure, 4, deadline) == Transfer::done &&
      send_all(fd, text, description_bytes, deadline) == Transfer::done) {
    (void)send_all(fd, &speed, 4, deadline);
  }
}

// The slave's side of the key exchange; stops when the master does not prove the key.
void slave_key_exchange(int fd, const SharedKey& key) {
  char tag[key_exchange_tag.size()];
  const Transfer got = recv_all(fd, tag, sizeof tag, std::nullopt);
  if (got != Transfer::done || std::string_view(tag, sizeof tag) != key_exchange_tag) {
    const std::string_view message =
        "The master does not ask for a key; put the same key file kald.key into the master's "
        "working directory.";
    // A keyless master greets at once; it waits for the answer, so it can be told why.
    std::int16_t probe = 0;
    std::memcpy(&probe, tag, 2);
    // The probe is 1 from a master of the same byte order and 256 (0x0100) from one of the other.
    // Either shows that the bytes read as a tag are the start of a keyless greeting.
    if (got == Transfer::done && (probe == 1 || probe == 256)) {
      // The 8 bytes taken as a tag belong to the 30-byte greeting, so 22 remain. They are read
      // before answering because closing a socket with unread data can reset the connection, and
      // the master might then lose the reason.
      char rest[hello_bytes - sizeof tag];
      const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
      (void)recv_all(fd, rest, sizeof rest, deadline);
      turn_master_away(fd, message);
    }
    fatal(std::string(message) + "\n");
  }
  KeyNonce master_nonce{};
  if (recv_all(fd, master_nonce.data(), master_nonce.size(), std::nullopt) != Transfer::done) {
    fatal("The master refused this slave's key.\n");
  }
  KeyNonce slave_nonce{};
  if (!random_nonce(slave_nonce)) fatal("Cannot obtain random bytes for the key exchange.\n");
  // The slave proves the key first; the master sends its own proof only after this one has passed.
  // The slave's fresh nonce goes into both proofs, so a master proof recorded from an earlier
  // connection does not fit this one.
  const KeyProof mine = slave_proof(key, master_nonce, slave_nonce);
  unsigned char answer[key_nonce_bytes + key_proof_bytes];
  std::memcpy(answer, slave_nonce.data(), key_nonce_bytes);
  std::memcpy(answer + key_nonce_bytes, mine.data(), key_proof_bytes);
  (void)send_all(fd, answer, sizeof answer, std::nullopt);
  // The result of the send above is not examined: if it failed, this receive fails as well and
  // reports the refusal.
  KeyProof theirs{};
  if (recv_all(fd, theirs.data(), theirs.size(), std::nullopt) != Transfer::done) {
    fatal("The master refused this slave's key.\n");
  }
  if (!proofs_equal(theirs, master_proof(key, master_nonce, slave_nonce))) {
    fatal("The master did not prove that it holds the shared key.\n");
  }
}

// The master's side of the key exchange; the reason of a refusal, or empty.
std::string_view master_key_exchange(int fd, const SharedKey& key, Clock::time_point deadline) {
  // All steps share one deadline, so a peer that answers slowly at each step still cannot hold the
  // master beyond the limit. A missing random nonce ends the process, while every fault of the
  // peer only returns a reason.
  KeyNonce master_nonce{};
  if (!random_nonce(master_nonce)) fatal("Cannot obtain random bytes for the key exchange.\n");
  unsigned char offer[key_exchange_tag.size() + key_nonce_bytes];
  std::memcpy(offer, key_exchange_tag.data(), key_exchange_tag.size());
  std::memcpy(offer + key_exchange_tag.size(), master_nonce.data(), key_nonce_bytes);
  Transfer r = send_all(fd, offer, sizeof offer, deadline);
  if (r == Transfer::timed_out) return "no handshake within 5 seconds";
  if (r != Transfer::done) return "key check failed";
  KeyNonce slave_nonce{};
  KeyProof theirs{};
  r = recv_all(fd, slave_nonce.data(), slave_nonce.size(), deadline);
  if (r == Transfer::done) r = recv_all(fd, theirs.data(), theirs.size(), deadline);
  if (r == Transfer::timed_out) return "no handshake within 5 seconds";
  // The comparison is reached only when both receives succeeded, so an incomplete proof is never
  // compared.
  if (r != Transfer::done || !proofs_equal(theirs, slave_proof(key, master_nonce, slave_nonce))) {
    return "key check failed";
  }
  const KeyProof mine = master_proof(key, master_nonce, slave_nonce);
  r = send_all(fd, mine.data(), mine.size(), deadline);
  if (r == Transfer::timed_out) return "no handshake within 5 seconds";
  if (r != Transfer::done) return "key check failed";
  return {};
}

// The handshake of a new slave under node number k; the reason of a refusal, or empty.
struct Greeting {
  std::int32_t duration = 0;
  char description[description_bytes] = {};
  float speed = 0.0f;
  bool departed = false;  // the slave turned this master away; `description` holds its reason
};

std::string_view master_handshake(const Transport& t, int fd, std::int32_t k,
                                  Clock::time_point deadline, Greeting& g) {
  unsigned char hello[2 + 4 + header_bytes];
  // Sent in the master's own byte order, as are the node number and the integers of the header.
  // The slave reads the 1 as 1 or as 256 and learns from it whether to reverse.
  const std::int16_t probe = 1;
  std::memcpy(hello, &probe, 2);
  std::memcpy(hello + 2, &k, 4);
  // tcpcast_ has to run before slaves are admitted: until then the header is all zeros.
  std::memcpy(hello + 6, t.dim, header_bytes);
  Transfer r = send_all(fd, hello, sizeof hello, deadline);
  if (r == Transfer::done) r = recv_all(fd, &g.duration, 4, deadline);
  if (r == Transfer::done) r = recv_all(fd, g.description, description_bytes, deadline);
  if (r == Transfer::done) r = recv_all(fd, &g.speed, 4, deadline);
  if (r == Transfer::timed_out) return "no handshake within 5 seconds";
  if (r != Transfer::done) return "invalid handshake data";
  // The mark counts only together with a reason. A duration of -1 with an empty description falls
  // through to the next check and is invalid data.
  if (g.duration == slave_departure && g.description[0] != '\0') {
    g.departed = true;
    return {};
  }
  // An admitted slave has to send duration 0, and its speed must be a finite number not below 0.
  // This keeps NaN and infinities out of the speed table that node choices are based on.
  if (g.duration != 0 || !std::isfinite(g.speed) || g.speed < 0.0f) {
    return "invalid handshake data";
  }
  return {};
}

// The description as the master keeps it: up to the first NUL, control bytes shown as "?",
// padded with blanks.
NodeText description_text(const char* bytes) {
  NodeText text;
  for (std::size_t i = 0; i < description_bytes && bytes[i] != '\0'; ++i) {
    // Converted to unsigned first: bytes from 128 up, as in UTF-8 text, would be negative in a
    // signed char and would all turn into "?".
    const auto c = static_cast<unsigned char>(bytes[i]);
    text[i] = c < 32 || c == 127 ? '?' : bytes[i];
  }
  return text;
}

std::int64_t checked_bytes(std::int32_t size, std::int32_t count) {
  // Widened before multiplying: 1024 × 4000000 is 4096000000, which does not fit 32 bits. The
  // callers compare this product with their limit before using it as a size.
  return static_cast<std::int64_t>(size) * static_cast<std::int64_t>(count);
}

void read_slave_description(Transport& t) {
  char cwd[4096];
  t.dir = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string_view(cwd) : std::string_view();
  utsname names{};
  if (::uname(&names) != 0) fatal("UNAME error\n");
  char text[description_bytes];
  std::snprintf(text, sizeof text, "%-32s %-8s %s %s", names.nodename, names.machine, names.sysname,
                std::string(t.dir.trimmed()).c_str());
  t.text = std::string_view(text);
}

void open_slave(Transport& t, const Address& address) {
  double x = 1.0;
  double y = 1.0;
  float start = 0.0f;
  float speed = 0.0f;
  // The speed is measured before connecting. The master's handshake limit runs from the moment it
  // accepts, and a measurement made then would use up part of it.
  speed_test_(x, y, start, speed);
  std::cout.flush();
  if (!t.key && !is_loopback(address.storage)) {
    fatal("No key file kald.key: a slave connects only to a master on this machine.\n");
  }
  const int fd = connect_tcp(address);
  if (fd < 0) fatal("Cannot connect to master\n");
  // A max of 1 marks this process as a slave for tcpsend_, whose sends then have no deadline.
  t.max = t.num = 1;
  t.node.assign(1, TcpNode{});
  t.node[0].sock = fd;
  if (t.key) slave_key_exchange(fd, *t.key);

  unsigned char probe[2];
  if (recv_all(fd, probe, 2, std::nullopt) != Transfer::done) fatal("TCPRECV error MI\n");
  std::int16_t value = 0;
  std::memcpy(&value, probe, 2);
  // Neither form of the probe means that the bytes are not a greeting. A slave without a key most
  // likely reads the start of the key exchange tag here, hence the advice about the key file.
  if (value != 1 && value != 256) {
    if (!t.key) {
      fatal(
          "The master asks for a key; put the same key file kald.key into this slave's working "
          "directory.\n");
    }
    fatal("Invalid handshake data from master.\n");
  }
  // From here on rev governs every conversion of this process, the node number just below
  // included.
  t.rev = value == 1 ? 0 : 1;
  std::int32_t node = 0;
  if (recv_all(fd, &node, 4, std::nullopt) != Transfer::done) fatal("TCPRECV error NN\n");
  if (t.rev) reverse(reinterpret_cast<unsigned char*>(&node), 4);
  if (node < 1 || node > 8191) fatal("Invalid handshake data from master.\n");
  t.node_number = node;

  // The header comes with the node number; a slave of the other build says so before the
  // master counts it as a slave.
  unsigned char header[header_bytes];
  if (recv_all(fd, header, header_bytes, std::nullopt) != Transfer::done) {
    fatal("TCPRECV error BUF\n");
  }
  t.received_version = std::string_view(reinterpret_cast<const char*>(header), 8);
  // The version is text and keeps its byte order. The four integers lie at offsets 8, 12, 16 and
  // 20 and are reversed one by one, so received_counts holds them in this machine's order.
  for (std::size_t i = 0; i < 4; ++i) {
    unsigned char* item = header + 8 + 4 * i;
    if (t.rev) reverse(item, 4);
    std::memcpy(&t.received_counts[i], item, 4);
  }

  read_slave_description(t);
  const FixedText<8> own(own_wire_version());
  // Checked before the handshake is answered. The master gets the reason in place of a description
  // and gives back the node number, so this slave never enters its tables.
  if (t.received_version != own) {
    const std::string message =
        "QorKALD versions differ.  Expected " + own.str() + " but got " + t.received_version.str();
    turn_master_away(fd, message);
    fatal_(message);
  }
  std::int32_t duration = 0;
  char description[description_bytes] = {};
  std::copy_n(t.text.data(), std::min(t.text.len_trim(), description_bytes - 1), description);
  // Speed is the only value of the answer that needs converting: duration is 0 and the description
  // is text. The master takes the float as it comes.
  if (t.rev) reverse(reinterpret_cast<unsigned char*>(&speed), 4);
  if (send_all(fd, &duration, 4, std::nullopt) != Transfer::done ||
      send_all(fd, description, description_bytes, std::nullopt) != Transfer::done ||
      send_all(fd, &speed, 4, std::nullopt) != Transfer::done) {
    fatal("TCPSEND error\n");
  }
}

}  // namespace

void tcpopen_(std::int32_t maxnode, std::string_view hostport, std::int32_t& node) {
  Transport& t = transport();
  // Opening again replaces the former transport; its sockets are closed first so that none is
  // leaked.
  if (!t.node.empty()) tcpclose_();
  // Ignored for the whole process, so that writing to a closed connection gives an error code and
  // does not kill the program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string text(hostport);
  const ParsedHostPort parsed = parse_hostport(hostport);
  if (parsed.result < 0) fatal("Invalid host:port " + text + "\n");
  SharedKeyResult key = read_shared_key();
  if (!key.error.empty()) fatal(key.error + "\n");
  t.key = std::move(key.key);
  Address address;
  if (!resolve(parsed, t.key.has_value(), address)) fatal("Cannot resolve " + text + "\n");
  t.rev = 0;
  if (parsed.result == 1) {
    t.max = maxnode;
    t.num = 1;
    // At least one slot exists even for a maxnode of 0 or less, because open_tcp puts the
    // listening socket into slot 0.
    t.node.assign(static_cast<std::size_t>(std::max(maxnode, 1)), TcpNode{});
    open_tcp(t, address);
    node = 0;
    t.text = "MASTER";
    if (!t.key) {
      std::cout.flush();
      std::cerr << " No key file kald.key: only slaves on this machine can connect. To admit "
                   "other machines, put the same kald.key (mode 600) beside the master and every "
                   "slave.\n";
      std::cerr.flush();
    }
    return;
  }
  open_slave(t, address);
  node = t.node_number;
}

void tcpnode_(KaldArray<std::int32_t>& live, KaldArray<double>& wall, KaldArray<float>& speed,
              KaldArray<NodeText>& text, std::int32_t& highest,
              KaldArray<std::int32_t>* registered) {
  Transport& t = transport();
  // Set before the early return too, so the caller gets a value in any case; with nothing open,
  // num is 0 and highest is -1.
  highest = t.num - 1;
  if (t.node.empty() || t.node[0].sock < 0) return;
  const int listener = t.node[0].sock;
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    // A timeout of 0: the loop takes the connections already waiting and ends when there are none.
    // The call can still last up to one time limit for each peer that connects and then stays
    // silent.
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      // These errors mean that the connection has gone or the call was interrupted. The loop ends,
      // and the next call to tcpnode_ looks again.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) {
        break;
      }
      fatal("Cannot accept TCP " + number(listener) + " socket\n");
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
    setnodelay(fd);
    if (!t.key && !is_loopback(peer)) {
      refuse(fd, peer, "not a loopback address");
      continue;
    }
    // Done before a node number is chosen, so a peer without the right key does not touch the node
    // table.
    if (t.key) {
      const std::string_view reason = master_key_exchange(fd, *t.key, deadline);
      if (!reason.empty()) {
        refuse(fd, peer, reason);
        continue;
      }
    }
    // Takes the lowest free slot. With num 4 and slot 2 closed, the new slave becomes node 2 and
    // num stays 4; with slots 1 to 3 busy it becomes node 4 and num grows to 5. Node numbers are
    // thus reused after a loss.
    std::int32_t k = 1;
    while (k < t.num && t.node[static_cast<std::size_t>(k)].sock != -1) ++k;
    const bool appended = k == t.num;
    if (appended) ++t.num;
    if (t.num >= t.max) fatal("Too many connections\n");
    Greeting greeting;
    const std::string_view reason = master_handshake(t, fd, k, deadline, greeting);
    if (!reason.empty() || greeting.departed) {
      // An appended slot is given back, so highest does not count a slave that was never admitted.
      // A reused slot still has sock -1 and needs nothing.
      if (appended) --t.num;
      if (greeting.departed) {
        report_departure(fd, peer, k, description_text(greeting.description).trimmed());
      } else {
        refuse(fd, peer, reason);
      }
      continue;
    }
    TcpNode& n = t.node[static_cast<std::size_t>(k)];
    // Clears what the slot's previous slave left behind: buffers, unfinished receives and above
    // all `dropped`, which would make every send to the new slave vanish.
    n = TcpNode{};
    n.sock = fd;
    // The tables may be shorter than the node number, so each is written only where it has an
    // element. -1 marks a node that has just registered; qorrun's callers read it from here, since
    // the handshake itself is not reported otherwise.
    if (live.contains(k)) live(k) = -1;
    if (wall.contains(k)) wall(k) = static_cast<double>(greeting.duration);
    if (speed.contains(k)) speed(k) = greeting.speed;
    if (text.contains(k)) text(k) = description_text(greeting.description);
    if (registered != nullptr && registered->contains(k)) (*registered)(k) = 1;
  }
  highest = t.num - 1;
}

void tcpcast_(std::string_view version, std::int32_t npar, std::int32_t nobs, std::int32_t reserved,
              std::int32_t svda) {
  Transport& t = transport();
  const FixedText<8> v(version);
  // Only stores the header; the handshake of each later slave sends it. Slaves already connected
  // do not see a change. The order npar, nobs, reserved, svda is the one tcp_received_header
  // returns on the slave.
  std::memcpy(t.dim, v.data(), 8);
  const std::int32_t values[4] = {npar, nobs, reserved, svda};
  std::memcpy(t.dim + 8, values, sizeof values);
}

void tcpsend_(std::int32_t node, const void* data, std::int32_t size, std::int32_t count) {
  Transport& t = transport();
  if (node < 0 || node >= t.num) fatal("TCPSEND invalid node " + number(node) + "\n");
  TcpNode& n = t.node[static_cast<std::size_t>(node)];
  // Checked before the closed-socket test: the remaining parts of a message whose first part
  // failed are skipped silently, where that test would end the master.
  if (n.dropped) return;
  if (n.sock == -1) fatal("TCPSEND closed socket " + number(node) + "\n");
  // An item may have at most 1024 bytes because that is the size of the scratch buffer used for
  // reversing.
  if (size < 0 || size > 1024) fatal("TCPSEND invalid size " + number(size) + "\n");
  if (count < 0 || checked_bytes(size, count) > largest_transfer) {
    fatal("TCPSEND invalid count " + number(count) + "\n");
  }
  const bool master = t.max > 1;
  // One deadline covers the whole call, including all items of a reversed array. A slave has only
  // its master to serve and waits without limit.
  const std::optional<Clock::time_point> deadline =
      master ? std::optional(Clock::now() + std::chrono::milliseconds(time_limit_ms))
             : std::nullopt;
  Transfer r = Transfer::done;
  if (t.rev && size > 1) {
    const auto* p = static_cast<const unsigned char*>(data);
    unsigned char scratch[1024];
    // The caller's data is const, so each item is reversed in a copy. Items of one byte skip this
    // branch, since they have no byte order. The loop stops at the first failed item.
    for (std::int32_t i = 0; i < count && r == Transfer::done; ++i) {
      std::memcpy(scratch, p + static_cast<std::size_t>(i) * static_cast<std::size_t>(size),
                  static_cast<std::size_t>(size));
      reverse(scratch, static_cast<std::size_t>(size));
      r = send_all(n.sock, scratch, static_cast<std::size_t>(size), deadline);
    }
  } else {
    r = send_all(n.sock, data, static_cast<std::size_t>(checked_bytes(size, count)), deadline);
  }
  // A master cannot wait on one slave: the connection goes, and the next poll reports it lost.
  if (r != Transfer::done && master && node > 0) {
    // Closing makes tcptest_ give -1 for this node, and `dropped` lets further sends pass as
    // no-ops until a new slave takes the slot.
    lose(n);
    n.dropped = true;
  }
}

void tcprecv_(std::int32_t node, void* data, std::int32_t size, std::int32_t count) {
  Transport& t = transport();
  if (node < 0 || node >= t.num) fatal("TCPRECV invalid node " + number(node) + "\n");
  TcpNode& n = t.node[static_cast<std::size_t>(node)];
  if (n.sock == -1) fatal("TCPRECV closed socket " + number(node) + "\n");
  if (size < 0) fatal("TCPRECV invalid size " + number(size) + "\n");
  if (count < 0 || checked_bytes(size, count) > largest_transfer) {
    fatal("TCPRECV invalid count " + number(count) + "\n");
  }
  const auto bytes = static_cast<std::size_t>(checked_bytes(size, count));
  // Blocks until everything has arrived; a connection closed before that ends the process. A
  // caller that must survive a lost peer uses tcppost_ and tcptest_.
  if (recv_all(n.sock, data, bytes, std::nullopt) != Transfer::done) {
    fatal("TCPRECV error BUF\n");
  }
  if (t.rev && size > 1) {
    auto* p = static_cast<unsigned char*>(data);
    // Each item is reversed by itself, in place. For two 4-byte integers, bytes 0 to 3 and bytes 4
    // to 7 are turned separately, so the order of the items stays.
    for (std::int32_t i = 0; i < count; ++i) {
      reverse(p + static_cast<std::size_t>(i) * static_cast<std::size_t>(size),
              static_cast<std::size_t>(size));
    }
  }
}

// Prepares a channel to receive size × count bytes without reading any; tcptest_ does the reading.
// Both channels draw on one byte stream, channel 0 first, so they have to be posted to match the
// order in which the peer sends.
void tcppost_(std::int32_t node, std::int32_t tag, std::int32_t size, std::int32_t count) {
  Transport& t = transport();
  if (node < 0 || node >= t.num) fatal("TCPPOST invalid node " + number(node) + "\n");
  TcpNode& n = t.node[static_cast<std::size_t>(node)];
  if (n.sock == -1) fatal("TCPPOST closed socket " + number(node) + "\n");
  if (tag != 0 && tag != 1) fatal("TCPPOST invalid tag " + number(tag) + "\n");
  if (size < 0) fatal("TCPPOST invalid size " + number(size) + "\n");
  if (count < 0 || checked_bytes(size, count) > largest_transfer) {
    fatal("TCPPOST invalid count " + number(count) + "\n");
  }
  const auto bytes = static_cast<std::size_t>(checked_bytes(size, count));
  // The buffer only grows, so repeated posts of the same size do not allocate again.
  if (bytes > n.buf[tag].size()) {
    try {
      n.buf[tag].resize(bytes);
    } catch (const std::exception&) {
      fatal("TCPPOST realloc error tag " + number(tag) + " size " + number(size) + "\n");
    }
  }
  // Posting starts the channel over: progress of an unfinished receive is forgotten, and the bytes
  // still to come for it would be taken as the new message.
  n.pos[tag] = 0;
  n.left[tag] = bytes;
}

// Moves the posted receives of a node forward as far as data is at hand, without waiting. The
// status is -1 for a lost connection, 1 when both channels are complete and 0 otherwise. A node
// with nothing posted is complete as well and gives 1, and a closed peer is noticed only while
// something is outstanding.
void tcptest_(std::int32_t node, std::int32_t& status) {
  Transport& t = transport();
  if (node < 0 || node >= t.num) fatal("TCPTEST invalid node " + number(node) + "\n");
  TcpNode& n = t.node[static_cast<std::size_t>(node)];
  for (int tag = 0; tag < 2; ++tag) {
    if (n.sock == -1) break;
    if (n.left[tag] == 0) continue;
    pollfd p{n.sock, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0) break;
    if (ready < 0 && errno == EINTR) break;
    // Stays -1 when poll itself failed, so that case is handled below like a closed connection.
    ssize_t got = -1;
    if (ready > 0) {
      got = ::recv(n.sock, n.buf[tag].data() + n.pos[tag], n.left[tag], MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    }
    if (got <= 0) {
      lose(n);
      break;
    }
    n.pos[tag] += static_cast<std::size_t>(got);
    n.left[tag] -= static_cast<std::size_t>(got);
    // The bytes of channel 1 follow those of channel 0 in the stream, so channel 1 must wait. If
    // channel 0 expects 8 bytes and 5 have come, pos is 5, left is 3 and the status is 0; the next
    // call goes on from there.
    if (n.left[tag] > 0) break;
  }
  if (n.sock == -1) {
    status = -1;
  } else {
    status = n.left[0] == 0 && n.left[1] == 0 ? 1 : 0;
  }
}

void tcpload_(std::int32_t node, std::int32_t tag, void* data, std::int32_t size,
              std::int32_t count) {
  Transport& t = transport();
  if (node < 0 || node >= t.num) fatal("TCPLOAD invalid node " + number(node) + "\n");
  TcpNode& n = t.node[static_cast<std::size_t>(node)];
  if (n.sock == -1) fatal("TCPLOAD closed socket " + number(node) + "\n");
  if (tag != 0 && tag != 1) fatal("TCPLOAD invalid tag " + number(tag) + "\n");
  if (size < 0) fatal("TCPLOAD invalid size " + number(size) + "\n");
  // This compares with the capacity of the buffer, not with what has arrived. Load only after
  // tcptest_ has given status 1, or the copy may contain old bytes.
  if (count < 0 || checked_bytes(size, count) > static_cast<std::int64_t>(n.buf[tag].size())) {
    fatal("TCPLOAD invalid count " + number(count) + "\n");
  }
  const auto bytes = static_cast<std::size_t>(checked_bytes(size, count));
  // Copied without byte reversal. The data stays in the channel until the next post, so it can be
  // loaded more than once.
  if (bytes > 0) std::memcpy(data, n.buf[tag].data(), bytes);
}

void tcpclose_() {
  Transport& t = transport();
  // Starts at slot 0, so the listening socket of a master or the master connection of a slave is
  // closed too. The header in dim is kept: one set by tcpcast_ still applies after opening again.
  for (std::int32_t i = 0; i < t.num && static_cast<std::size_t>(i) < t.node.size(); ++i) {
    if (t.node[static_cast<std::size_t>(i)].sock != -1) {
      ::close(t.node[static_cast<std::size_t>(i)].sock);
    }
  }
  std::vector<TcpNode>().swap(t.node);
  t.max = 0;
  t.num = 0;
  t.rev = 0;
  t.listen_port = 0;
}

void fatal(std::string_view message) {
  std::cout.flush();
  std::fflush(stdout);
  // The message is put together first and written in one piece, after standard output has been
  // flushed, so the banner follows the output that led to it.
  std::string banner = "\n " + std::string(30, '*') + " QORKALD Error " + std::string(33, '*') +
                       "\n\n " + std::string(message) + "\n " + std::string(78, '*') + "\n";
  std::cerr << banner;
  std::cerr.flush();
  end_process(1);
}

void fatal_(std::string_view message) {
  // Puts this process's own text in front: "MASTER" on the master, the machine description on a
  // slave.
  fatal(std::string(transport().text.trimmed()) + ": " + std::string(message) + "\n");
}

void msleep_(std::int32_t milliseconds) {
  // Values below 0 or above one hour (3600000 ms) return at once without waiting. A signal can
  // also end the wait early, so callers should not count on the full time.
  if (milliseconds < 0 || milliseconds > 3600000) return;
  ::poll(nullptr, 0, milliseconds);
}

void setdir_(std::string_view path) {
  const std::string p(path);
  // An existing directory is simply entered. Otherwise only the last part of the path is created;
  // a missing parent makes mkdir fail and ends the process.
  if (::chdir(p.c_str()) == 0) return;
  if (::mkdir(p.c_str(), 0777) != 0) fatal("Cannot create directory " + p + "\n");
  if (::chdir(p.c_str()) != 0) fatal("Cannot change directory to " + p + "\n");
}

void tcp_received_header(FixedText<8>& version, std::span<std::int32_t, 4> values) {
  // Gives what open_slave stored during the handshake, already in this machine's byte order. On a
  // process that never was a slave the counts are 0.
  const Transport& t = transport();
  version = t.received_version;
  std::copy_n(t.received_counts, 4, values.begin());
}

std::string_view tcp_own_text() { return transport().text.trimmed(); }

int tcp_listen_port() { return transport().listen_port; }

// Remembers the limit in force and restores it at the end of the scope. Nested objects therefore
// have to end in reverse order, as local variables do.
scoped_tcp_time_limit::scoped_tcp_time_limit(int milliseconds) : previous_(time_limit_ms) {
  time_limit_ms = milliseconds;
}

scoped_tcp_time_limit::~scoped_tcp_time_limit() { time_limit_ms = previous_; }

}  // namespace kald
