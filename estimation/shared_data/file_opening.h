// The one way the estimation programs open their own files, and remove them.
#pragma once

#include <span>
#include <string_view>

namespace kald {

// Shared block `pperr`. A caller that wants a failed open tolerated sets `tolerate` (the
// second flag) around the call and tests `failed` (the first flag) afterwards.
struct PperrBlock {
  int failed = 0;
  int tolerate = 0;
};
PperrBlock& pperr();

// Opens `name` (or the name in `flenme` when `name` is blank) on `unit`: a unit of 0 or more is
// a text file, a negative unit a byte stream on the opposite unit. Mode 'w' replaces the file,
// 'a' appends to a text file (creating it), anything else reads an existing file. On failure
// `message` is reported with the name as its file item and the failure flag (or, when
// tolerated, pperr().failed) is set. Trailing blanks of `name` do not count.
void ffopen_(int& ifail, int unit, std::string_view mode, std::string_view name, int message,
             std::span<char> scratch);

// Removes `name` if it exists; message 125 and flag 1 when it cannot be removed.
void delfile1_(int& ifail, std::string_view name, std::span<char> scratch);

}  // namespace kald
