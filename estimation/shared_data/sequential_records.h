// Sequential unformatted records on a stream unit: each record's data is framed, before and
// after, by its length in bytes as a 4-byte integer; numbers in the machine's byte order. The
// run results restart file and the driver's restart files are written this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "unit_table.h"

namespace kald {

// One record of the values; 0, or 1 when a write fails or the record would exceed the 2^31-1
// bytes its markers can state.
[[nodiscard]] int write_record(UnitTable& units, int unit, std::span<const std::int32_t> values);
[[nodiscard]] int write_record(UnitTable& units, int unit, std::span<const double> values);

// Reads the next record into `values`. A record that holds more than `values` takes has its
// remaining bytes skipped; one that holds less, or whose closing marker differs from its
// opening one, is an error. A file that ends inside a record reports `end`.
[[nodiscard]] ReadStatus read_record(UnitTable& units, int unit, std::span<std::int32_t> values);
[[nodiscard]] ReadStatus read_record(UnitTable& units, int unit, std::span<double> values);

// Records of mixed content, as bytes already in the file's order. The reader takes the whole
// record, whatever its length up to `max_bytes` (a longer one is an error, so that a damaged
// marker never sizes memory).
[[nodiscard]] int write_record(UnitTable& units, int unit, std::span<const unsigned char> bytes);
[[nodiscard]] ReadStatus read_record(UnitTable& units, int unit, std::vector<unsigned char>& bytes,
                                     std::size_t max_bytes);

}  // namespace kald
