#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "control_file.h"
#include "number_io.h"

// Optional name=value variables of control-file lines. Each reader finds its variable on the
// line, reads and checks the value and removes the whole assignment, so that the positional
// items can then be counted as if it had never been there. Failures set the flag to 1 with the
// message (naming the current line of `file`) in `kalddata.errmsg`.

namespace kald {

enum class KeywordKind : std::int32_t { number = 1, file_name = 2 };

// General reader. `value` (numbers) is left alone when the name is absent, so the caller presets
// it; `file_name` (kind 2) is blanked first and receives the name with its case. The line is
// always given back in lower case.
void read_mrun_var_(std::int32_t& ifail, double& value, std::string_view name_lower,
                    std::string_view name_upper, const ControlFile& file, std::span<char> cline,
                    KeywordKind kind, std::span<char> file_name = {});

// HARDSTOPHOURS (kind 1) or SOFTSTOPHOURS (any other kind); `value` is -1.1e100 when absent.
// The line keeps its case.
void read_stophours_(std::int32_t& ifail, const ControlFile& file, std::int32_t kind, double& value,
                     std::span<char> cline);

// Every ABSPARMAX(n)=value of `kalddata.cline` (already in lower case) into `kalddata.absparmax`.
void get_absparmax_(std::int32_t& ifail, const ControlFile& file);

// ZEROSENVAL=value of `kalddata.cline` (lower case) into `kalddata.zerosenval` and
// `kalddata.izerosenval`.
void read_zerosenval(std::int32_t& ifail, const ControlFile& file);

// The field readers of the keyword variables: the number readers themselves, on the first
// `width` characters of `text`.
inline void intrd1_(int& ifail, std::string_view text, std::int32_t& value, std::size_t width) {
  intrd_(ifail, text.substr(0, width), value);
}
inline void drealrd1_(int& ifail, std::string_view text, double& value, std::size_t width) {
  drealrd_(ifail, text.substr(0, width), value);
}

// Nearest integer, halves away from zero; false when the value lies outside the 32-bit range.
bool round_to_int(double value, std::int32_t& result);

}  // namespace kald
