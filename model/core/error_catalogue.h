#pragma once

#include <cstdint>
#include <string>

struct err_struct;

// How an entry of the numbered message catalogue builds its text.
enum class catalogue_build {
  none,      // no entry: only the leading newline is issued
  fixed,     // the entry's text alone
  appended,  // pieces appended to the record's message stream, then the whole stream issued
  apart,     // code 4: the stream's text followed by the pieces, the stream left unchanged
};

enum class catalogue_class { none, error, warning, fatal, clears };

struct catalogue_entry {
  catalogue_build build = catalogue_build::none;
  catalogue_class kind = catalogue_class::none;
};

catalogue_entry catalogue_lookup(int64_t code);

// The pieces of the entry of `code` with the record's values and file texts put in (for the
// fixed entries the fixed text); empty for codes without an entry.
std::string catalogue_text(int64_t code, const err_struct& err);

// True when the record asks for a stop or holds a code that is not a warning. A warning stays
// pending through start-up (it is issued again at every check), so a reader that tests the code
// alone would take it for its own failure.
bool error_pending(const err_struct& err);
