/*
 * Splits integers and doubles into bytes, lowest first, by shifting the value's bit pattern, so
 * host byte order plays no part.
 */
#include "binary_writer.h"

#include <bit>

namespace {

// count is at most 8, the size of the buffer: 0x0102 with count 2 is written as 02 01.
void write_le_bytes(FILE* file, uint64_t bits, int count) {
  unsigned char bytes[8];
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xffU);
  std::fwrite(bytes, 1, static_cast<std::size_t>(count), file);
}

}  // namespace

void write_le_int64(FILE* file, int64_t value) {
  write_le_bytes(file, static_cast<uint64_t>(value), 8);
}

void write_le_int16(FILE* file, int16_t value) {
  write_le_bytes(file, static_cast<uint16_t>(value), 2);
}

void write_le_double(FILE* file, double value) {
  static_assert(sizeof(double) == 8);
  write_le_bytes(file, std::bit_cast<uint64_t>(value), 8);
}
