#pragma once

// Little-endian fields of the binary datasets, written byte by byte so that the files are the
// same on every host: no padding, no host byte order.

#include <cstdint>
#include <cstdio>

void write_le_int64(FILE* file, int64_t value);
void write_le_int16(FILE* file, int16_t value);
// An IEEE-754 double in its eight little-endian bytes.
void write_le_double(FILE* file, double value);
