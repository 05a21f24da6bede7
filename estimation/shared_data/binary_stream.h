// Byte streams of the estimation programs (Jacobian matrix files, restart data and the like):
// 4-byte signed integers and 8-byte IEEE doubles in little-endian order, names as blank-padded
// fields of fixed width, no record markers. Both sides keep the first failure, so that a caller
// can write or read a whole layout and test once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "unit_table.h"

namespace kald {

class BinaryWriter {
 public:
  BinaryWriter(UnitTable& units, int unit) : units_(units), unit_(unit) {}

  BinaryWriter& int32(std::int32_t value);
  BinaryWriter& real(double value);
  // `name` cut or blank-padded to `width` bytes.
  BinaryWriter& name(std::string_view name, std::size_t width);

  bool failed() const { return failed_; }

 private:
  BinaryWriter& bytes(const unsigned char* data, std::size_t size);
  UnitTable& units_;
  int unit_;
  bool failed_ = false;
};

class BinaryReader {
 public:
  BinaryReader(UnitTable& units, int unit) : units_(units), unit_(unit) {}

  BinaryReader& int32(std::int32_t& value);
  BinaryReader& real(double& value);
  // Fills `name` with the next name.size() bytes.
  BinaryReader& name(std::span<char> name);

  // ok until the first read that meets the end of the file or fails.
  ReadStatus status() const { return status_; }
  bool failed() const { return status_ != ReadStatus::ok; }

 private:
  bool bytes(unsigned char* data, std::size_t size);
  UnitTable& units_;
  int unit_;
  ReadStatus status_ = ReadStatus::ok;
};

}  // namespace kald
