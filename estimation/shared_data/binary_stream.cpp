/*
 * Moves integers, doubles and fixed-width text between memory and a unit, with numbers as
 * little-endian bytes whatever the machine's own order. Everything passes through bytes(), where
 * the first failure sticks: later calls leave the unit alone, so calls can be chained and the
 * outcome checked once at the end.
 */
#include "binary_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kald {

namespace {

template <typename U>
void to_little_endian(U value, unsigned char* out) {
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
  for (std::size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

template <typename U>
U from_little_endian(const unsigned char* in) {
  U value = 0;
  // Widening to U must precede the shift; a byte promoted to int could not be shifted by 32 or
  // more.
  for (std::size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(in[i]) << (8 * i);
  return value;
}

}  // namespace

BinaryWriter& BinaryWriter::bytes(const unsigned char* data, std::size_t size) {
  if (!failed_ && units_.write_bytes(unit_, data, size) != 0) failed_ = true;
  return *this;
}

BinaryWriter& BinaryWriter::int32(std::int32_t value) {
  unsigned char b[4];
  to_little_endian(static_cast<std::uint32_t>(value), b);
  return bytes(b, sizeof b);
}

BinaryWriter& BinaryWriter::real(double value) {
  unsigned char b[8];
  to_little_endian(std::bit_cast<std::uint64_t>(value), b);
  return bytes(b, sizeof b);
}

BinaryWriter& BinaryWriter::name(std::string_view name, std::size_t width) {
  unsigned char field[256];
  // A longer name is cut at the width, a shorter one blank-padded: 4 characters in width 300 give
  // chunks of 256 and 44, the second all blanks.
  while (width > 0) {
    const std::size_t n = std::min(width, sizeof field);
    std::memset(field, ' ', n);
    const std::size_t used = std::min(n, name.size());
    std::memcpy(field, name.data(), used);
    name.remove_prefix(used);
    bytes(field, n);
    width -= n;
  }
  return *this;
}

bool BinaryReader::bytes(unsigned char* data, std::size_t size) {
  if (status_ == ReadStatus::ok) status_ = units_.read_bytes(unit_, data, size);
  return status_ == ReadStatus::ok;
}

BinaryReader& BinaryReader::int32(std::int32_t& value) {
  unsigned char b[4];
  // After a failure the caller's value stays unchanged.
  if (bytes(b, sizeof b)) value = static_cast<std::int32_t>(from_little_endian<std::uint32_t>(b));
  return *this;
}

BinaryReader& BinaryReader::real(double& value) {
  unsigned char b[8];
  if (bytes(b, sizeof b)) value = std::bit_cast<double>(from_little_endian<std::uint64_t>(b));
  return *this;
}

BinaryReader& BinaryReader::name(std::span<char> name) {
  if (status_ == ReadStatus::ok && !name.empty())
    bytes(reinterpret_cast<unsigned char*>(name.data()), name.size());
  return *this;
}

}  // namespace kald
