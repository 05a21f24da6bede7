/*
 * Reads the key both sides share and does the cryptographic work of the exchange that proves
 * possession of it. read_shared_key opens the file once and makes its checks on the open
 * descriptor, so the file examined is the file read. Both proof functions go through one helper
 * and differ only in the label they pass. Nothing here keeps state: the caller holds the key and
 * the nonces of its connection.
 */
#include "shared_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kald {

namespace {

constexpr std::size_t min_key_bytes = 16;
constexpr std::size_t max_key_bytes = 4096;

const std::string refused_owner_message =
    "Key file kald.key must belong to this user and allow no access to group or others "
    "(chmod 600).";
const std::string unreadable_message = "Cannot read key file kald.key.";
const std::string size_message = "Key file kald.key must hold between 16 and 4096 bytes.";

// The label comes first and differs per side, so a slave's proof never equals a master's for the
// same nonces. Both callers pass the master nonce before the slave nonce; swapping them on one
// side would make honest proofs disagree.
KeyProof proof(const SharedKey& key, std::string_view label, const KeyNonce& master,
               const KeyNonce& slave) {
  std::vector<unsigned char> message(label.begin(), label.end());
  message.insert(message.end(), master.begin(), master.end());
  message.insert(message.end(), slave.begin(), slave.end());
  KeyProof result{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()), message.data(),
       message.size(), result.data(), &length);
  return result;
}

}  // namespace

SharedKeyResult read_shared_key() {
  SharedKeyResult result;
  const std::string name(shared_key_file);
  // O_NONBLOCK keeps the open from hanging when the name is a FIFO without a writer; the
  // regular-file check below then turns it away.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a missing target counts as an unreadable
    // key file and does not lead to keyless running.
    if (::lstat(name.c_str(), &st) != 0) return result;  // no key file
    result.error = unreadable_message;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.error = unreadable_message;
    return result;
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    result.error = refused_owner_message;
    return result;
  }
  // One byte beyond the largest key (and its line end) tells a file that is too long.
  std::vector<unsigned char> bytes(max_key_bytes + 3);
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      ::close(fd);
      result.error = unreadable_message;
      return result;
    }
    // The request always has room left, so n is 0 only at the end of the file. A full buffer of
    // 4099 bytes also ends the loop, and the size check then refuses it: 4098 or 4099 bytes remain
    // after the line end is dropped.
    if (n == 0 || got + static_cast<std::size_t>(n) == bytes.size()) {
      got += static_cast<std::size_t>(n);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  if (bytes.size() < min_key_bytes || bytes.size() > max_key_bytes) {
    result.error = size_message;
    return result;
  }
  result.key = SharedKey{std::move(bytes)};
  return result;
}

bool random_nonce(KeyNonce& nonce) {
  return RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) == 1;
}

KeyProof slave_proof(const SharedKey& key, const KeyNonce& master, const KeyNonce& slave) {
  return proof(key, "qorkald slave", master, slave);
}

KeyProof master_proof(const SharedKey& key, const KeyNonce& master, const KeyNonce& slave) {
  return proof(key, "qorkald master", master, slave);
}

bool proofs_equal(const KeyProof& a, const KeyProof& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kald
