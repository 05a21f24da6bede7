#pragma once

#include <cstdio>

// Writes `label`, a blank and fill characters up to column `width`, then the value formatted
// with `format` (one double), placed so that its decimal point follows `int_width` characters
// reserved for the integer part; then extra_lines + 1 line ends (a negative count acts as 0).
// A text without a point (not-a-number, infinity) ends where the point would stand.
void fprintline(FILE* stream, const char* label, double value, long width, const char* format,
                char fill, long int_width, long extra_lines);
