/*
 * Matches the first word of a text line for three callers that share one idea of a separator:
 * space, tab, newline or carriage return. The classifier edits the line in place, while the two
 * tests only read it.
 */
#include "card_line.h"

#include <cctype>
#include <cstring>

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int64_t classify_card_line(char* line, std::span<const card_keyword> keywords, int64_t unknown) {
  size_t start = 0;
  while (line[start] != '\0' && is_separator(line[start])) ++start;
  size_t end = start;
  while (line[end] != '\0' && !is_separator(line[end])) ++end;
  const size_t length = end - start;
  int64_t code = unknown;
  for (const card_keyword& k : keywords) {
    if (std::strlen(k.word) != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(line[start + i])) == k.word[i];
    }
    if (same) {
      code = k.code;
      break;
    }
  }
  // The two ranges overlap, hence memmove, and the + 1 carries the terminator along. The
  // separators after the word stay: "DX  10" becomes "  10". An unknown word is removed too.
  std::memmove(line, line + end, std::strlen(line + end) + 1);
  return code;
}

bool line_starts_with_header(const char* line, const char* header) {
  while (*line != '\0' && is_separator(*line)) ++line;
  for (size_t i = 0; header[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != header[i]) return false;
  }
  return true;
}

bool first_word_leads_keyword(const char* line, const char* keyword) {
  while (*line != '\0' && is_separator(*line)) ++line;
  // If the word is longer than the keyword, the keyword's terminator differs from the letter and
  // ends the loop in time.
  for (size_t i = 0; line[i] != '\0' && !is_separator(line[i]); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != keyword[i]) return false;
  }
  return true;
}
