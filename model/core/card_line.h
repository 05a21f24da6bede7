// Classifier of the lines of the small card files: the first word, lower-cased, is looked up
// in a keyword table and removed, so the line then starts with the card's values.
#pragma once

#include <cstdint>
#include <span>

struct card_keyword {
  const char* word;  // lower case
  int64_t code;
};

// The code of the line's first word (compared exactly after lower-casing), or `unknown` for
// another word or a blank line. Leading white space and the word are removed from `line`.
int64_t classify_card_line(char* line, std::span<const card_keyword> keywords, int64_t unknown);

// True when the first word of `line`, lower-cased, begins with `header` (lower case), compared
// over the header's own length.
bool line_starts_with_header(const char* line, const char* header);

// True when the first word of `line`, lower-cased, is a leading part of `keyword` (lower case),
// compared over the word's own length; a line without a word passes.
bool first_word_leads_keyword(const char* line, const char* keyword);
