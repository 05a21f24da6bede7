// Reading numbers from fields of text and writing integers into text: the one number syntax of
// every file the estimation programs read. A field is read whole with fixed-width input rules:
// blanks anywhere are ignored and an all-blank field reads as 0. Integers are 32-bit; reals
// take an optional point and an exponent written with E or D, or as a bare sign (1.5-3). Flags
// are 0 for success and 1 for failure; no message is written here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kald {

// Reads columns first..last of `line` (a width of 1 to 99): kind 0 into `ivalue` with the
// integer syntax, kind 1 into `dvalue` with the real syntax; any other kind reads nothing.
void numrd_(int& ifail, int kind, int first, int last, std::int32_t& ivalue, double& dvalue,
            std::string_view line);

// The whole text (at most 999 characters) as an integer; an all-blank text fails.
void intread_(int& ifail, std::string_view text, std::int32_t& value);
// The whole text as an integer; an all-blank text reads as 0.
void intrd_(int& ifail, std::string_view text, std::int32_t& value);
// The whole text as a real; an all-blank text reads as 0.
void drealrd_(int& ifail, std::string_view text, double& value);

// The column pair c1:c2 of an instruction item: `n` is the column just before the numbers (on
// success the column of the colon), `m` the last column of the item.
void getnum_(int& ifail, std::string_view line, int& n, int m, std::int32_t& first,
             std::int32_t& second);

// The integer left-adjusted in `text`, blank-padded; asterisks when it does not fit.
void writint_(std::span<char> text, std::int32_t value);

}  // namespace kald
