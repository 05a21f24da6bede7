#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fixed_text.h"

// Numbered messages of the estimation programs. A routine that detects a failure calls `stperr_`
// with the message number, the kind of context it has and that context; the message lands in
// `kalddata.errmsg` (and, for the instruction-line kinds, `kalddata.errmsg_add`). Nothing is
// printed here: the caller sets its failure flag and returns.

namespace kald {

// Shared block: the file name for the next numbered message, blank until first set.
FixedText<200>& flenme();

// Item kinds (second argument): 0 none; 1 word; 2 line, file; 3 word, line, file; 4 line, file
// with the word as extra line; 5 the word as extra line; 6 file with the word as extra line;
// 7 word, file text (never replaced), flenme. A blank file text (and a blank word for kind 1) is
// replaced by `flenme`. `scratch` is the caller's work area (usually `kalddata.cline`); its
// content is lost.
void stperr_(std::int32_t jerr, std::int32_t kind, std::string_view word, std::int32_t line,
             std::string_view file, std::span<char> scratch);

// Builds `errmsg` from the table entry and up to three items; `extra`, when not blank, becomes
// `errmsg_add` between double quotes. Messages 10 and 26 move the run record, the unit `inst` and
// the restart-data file back up to ten lines.
void psterr_(std::int32_t jerr, std::int32_t nitems, std::span<const FixedText<200>> items,
             std::span<char> scratch, std::string_view extra);

}  // namespace kald
