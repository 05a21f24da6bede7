// The shared key of master and slaves: the file "kald.key" in the working directory, and the
// nonce exchange through which each side proves that it holds the same key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kald {

inline constexpr std::string_view shared_key_file = "kald.key";
inline constexpr std::string_view key_exchange_tag = "QKALDAU1";
inline constexpr std::size_t key_nonce_bytes = 32;
inline constexpr std::size_t key_proof_bytes = 32;

using KeyNonce = std::array<unsigned char, key_nonce_bytes>;
using KeyProof = std::array<unsigned char, key_proof_bytes>;

struct SharedKey {
  std::vector<unsigned char> bytes;
};

// What reading the key file gave: no file (keyless: loopback only), a key, or the message of a
// file that must not be used.
struct SharedKeyResult {
  std::optional<SharedKey> key;
  std::string error;  // not empty: the file exists but is refused
};

// Reads "kald.key" from the working directory. The open file must be a regular file of this
// user with no group or other permission, and hold 16 to 4096 bytes once one trailing line end
// is dropped.
SharedKeyResult read_shared_key();

// Fresh random bytes; false when the system has none to give.
bool random_nonce(KeyNonce& nonce);

// HMAC-SHA256 of the key over the side's label followed by both nonces.
KeyProof slave_proof(const SharedKey& key, const KeyNonce& master, const KeyNonce& slave);
KeyProof master_proof(const SharedKey& key, const KeyNonce& master, const KeyNonce& slave);

// Comparison in constant time.
bool proofs_equal(const KeyProof& a, const KeyProof& b);

}  // namespace kald
