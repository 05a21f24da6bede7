#include "sequential_records.h"

#include <algorithm>
#include <limits>

#include "binary_stream.h"

namespace kald {

namespace {

constexpr std::int64_t max_record_bytes = std::numeric_limits<std::int32_t>::max();

template <typename T>
int write_values(UnitTable& units, int unit, std::span<const T> values) {
  const std::int64_t bytes = static_cast<std::int64_t>(values.size()) * std::int64_t{sizeof(T)};
  if (bytes > max_record_bytes) return 1;
  const auto marker = static_cast<std::int32_t>(bytes);
  BinaryWriter out(units, unit);
  out.int32(marker);
  for (const T v : values) {
    if constexpr (sizeof(T) == 4) {
      out.int32(v);
    } else {
      out.real(v);
    }
  }
  out.int32(marker);
  return out.failed() ? 1 : 0;
}

template <typename T>
ReadStatus read_values(UnitTable& units, int unit, std::span<T> values) {
  BinaryReader in(units, unit);
  std::int32_t marker = 0;
  in.int32(marker);
  if (in.failed()) return in.status();
  const std::int64_t wanted = static_cast<std::int64_t>(values.size()) * std::int64_t{sizeof(T)};
  if (marker < 0 || marker < wanted) return ReadStatus::error;
  for (T& v : values) {
    if constexpr (sizeof(T) == 4) {
      in.int32(v);
    } else {
      in.real(v);
    }
  }
  if (in.failed()) return in.status();
  // Bytes of the record beyond what the caller takes.
  std::int64_t rest = marker - wanted;
  unsigned char skip[512];
  while (rest > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(rest, sizeof skip));
    const ReadStatus status = units.read_bytes(unit, skip, n);
    if (status != ReadStatus::ok) return status;
    rest -= static_cast<std::int64_t>(n);
  }
  std::int32_t closing = 0;
  in.int32(closing);
  if (in.failed()) return in.status();
  return closing == marker ? ReadStatus::ok : ReadStatus::error;
}

}  // namespace

int write_record(UnitTable& units, int unit, std::span<const std::int32_t> values) {
  return write_values(units, unit, values);
}

int write_record(UnitTable& units, int unit, std::span<const double> values) {
  return write_values(units, unit, values);
}

ReadStatus read_record(UnitTable& units, int unit, std::span<std::int32_t> values) {
  return read_values(units, unit, values);
}

ReadStatus read_record(UnitTable& units, int unit, std::span<double> values) {
  return read_values(units, unit, values);
}

int write_record(UnitTable& units, int unit, std::span<const unsigned char> bytes) {
  if (static_cast<std::int64_t>(bytes.size()) > max_record_bytes) return 1;
  const auto marker = static_cast<std::int32_t>(bytes.size());
  BinaryWriter out(units, unit);
  out.int32(marker);
  if (out.failed() || (!bytes.empty() && units.write_bytes(unit, bytes.data(), bytes.size()) != 0))
    return 1;
  out.int32(marker);
  return out.failed() ? 1 : 0;
}

ReadStatus read_record(UnitTable& units, int unit, std::vector<unsigned char>& bytes,
                       std::size_t max_bytes) {
  BinaryReader in(units, unit);
  std::int32_t marker = 0;
  in.int32(marker);
  if (in.failed()) return in.status();
  if (marker < 0 || static_cast<std::uint64_t>(marker) > max_bytes) return ReadStatus::error;
  bytes.assign(static_cast<std::size_t>(marker), 0);
  if (!bytes.empty()) {
    const ReadStatus status = units.read_bytes(unit, bytes.data(), bytes.size());
    if (status != ReadStatus::ok) return status;
  }
  std::int32_t closing = 0;
  in.int32(closing);
  if (in.failed()) return in.status();
  return closing == marker ? ReadStatus::ok : ReadStatus::error;
}

}  // namespace kald
