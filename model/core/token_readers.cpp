/*
 * Reads lines from a stream and takes them apart token by token, in place. A line reader fills the
 * caller's buffer, then each token reader skips leading separators, copies or converts the token
 * and shifts the rest of the line to the front, so repeated calls walk through it. The position is
 * kept only in the text itself, which is why callers pass a writable buffer. Comparing by first
 * token uses the same string reader on local copies.
 */
#include "token_readers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "g_file.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }

// The characters that the number conversions skip as white space but that are no separators.
bool is_number_blank(char c) { return c == '\r' || c == '\v' || c == '\f'; }

std::size_t skip_separators(const char* line, std::size_t p) {
  while (is_separator(line[p])) ++p;
  return p;
}

// The ranges overlap, hence memmove; the extra byte carries the terminator along.
void consume_front(char* line, std::size_t count) {
  std::memmove(line, line + count, std::strlen(line + count) + 1);
}

// Copies at most size - 1 characters and terminates.
void copy_cut(char* out, const char* text, std::size_t size) {
  const std::size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The next unquoted token of a number reader: its length in the line, its text (cut) in tok.
// False when the line holds no token or the token is only number blanks; nothing is consumed.
bool take_number_token(const char* line, std::size_t& start, std::size_t& end, char* tok) {
  start = skip_separators(line, 0);
  if (line[start] == '\0') return false;
  end = start;
  std::size_t n = 0;
  bool only_blanks = true;
  while (line[end] != '\0' && !is_separator(line[end])) {
    if (!is_number_blank(line[end])) only_blanks = false;
    // Beyond the buffer the characters are dropped but end still advances, so the caller consumes
    // the whole token and no tail is read as the next number.
    if (n < static_cast<std::size_t>(kTokenLength) - 1) tok[n++] = line[end];
    ++end;
  }
  tok[n] = '\0';
  return !only_blanks;
}

}  // namespace

bool daGetDataLine_noreplace(char* buffer, gFILE& file, int64_t size) {
  if (size < 1) return false;
  buffer[0] = '\0';
  FILE* stream = file;
  if (stream == nullptr || size < 2) return false;
  // fgets takes an int, so larger sizes are clamped before the cast.
  const int limit = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
  if (std::fgets(buffer, limit, stream) == nullptr) {
    buffer[0] = '\0';
    return false;
  }
  daRemoveEoln(buffer);
  return true;
}

bool daGetLine_noreplace(char* buffer, gFILE& file) {
  return daGetDataLine_noreplace(buffer, file, kLineLength);
}

void daRemoveEoln(char* text) {
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
}

// Deleting 2 characters at 1 turns "abcdef" into "adef"; a count reaching past the end just cuts
// the text at start.
int64_t daInDelete(char* text, int64_t start, int64_t count) {
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  if (start < 0 || start > length) return -1;
  if (count <= 0) return 0;
  // Comparing with length - start avoids adding start and count, which could overflow for a huge
  // count.
  if (count >= length - start) {
    text[start] = '\0';
    return 0;
  }
  std::memmove(text + start, text + start + count,
               static_cast<std::size_t>(length - start - count + 1));
  return 0;
}

void daRemoveQuote(char* text) {
  if (text == nullptr || text[0] == '\0') return;
  if (text[0] == '"') consume_front(text, 1);
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '"') text[n - 1] = '\0';
}

void daMakeLowercase(char* text) {
  for (; *text != '\0'; ++text) {
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
  }
}

// Takes a quoted or a bare token: from `"a b", 3` it yields a b and leaves 3. Separators inside
// quotes are kept, and a missing closing quote makes the token run to the end of the line.
bool daReadString(char* line, char* out) {
  out[0] = '\0';
  std::size_t p = skip_separators(line, 0);
  if (line[p] == '\0') return false;
  bool quoted = false;
  if (line[p] == '"') {
    line[p++] = ' ';
    quoted = true;
  }
  std::size_t n = 0;
  while (line[p] != '\0') {
    if (quoted && line[p] == '"') {
      line[p++] = ' ';
      break;
    }
    if (!quoted && is_separator(line[p])) break;
    // Over-long tokens are read whole and kept cut to the token buffer.
    if (n < static_cast<std::size_t>(kTokenLength) - 1) out[n++] = line[p];
    ++p;
  }
  out[n] = '\0';
  if (n == 0) return false;
  consume_front(line, skip_separators(line, p));
  return true;
}

// The first character after the separators is dropped as the opening delimiter whatever it is, and
// the text runs to the next double quote or the end. An empty quoted text succeeds here, unlike in
// daReadString.
bool daReadDelimitedString(char* line, char* out) {
  out[0] = '\0';
  std::size_t p = skip_separators(line, 0);
  if (line[p] == '\0') return false;
  line[p++] = ' ';
  std::size_t n = 0;
  while (line[p] != '\0') {
    if (line[p] == '"') {
      line[p++] = ' ';
      break;
    }
    if (n < static_cast<std::size_t>(kTokenLength) - 1) out[n++] = line[p];
    ++p;
  }
  out[n] = '\0';
  consume_front(line, skip_separators(line, p));
  return true;
}

bool daReadDouble(char* line, double& value) {
  value = 0.0;
  char tok[kTokenLength];
  std::size_t start = 0;
  std::size_t end = 0;
  if (!take_number_token(line, start, end, tok)) return false;
  // Text that does not start with a number converts to 0 and is still consumed with a true result;
  // false means only that no token was there.
  value = std::strtod(tok, nullptr);
  consume_front(line, skip_separators(line, end));
  return true;
}

bool daReadFloat(char* line, double& value) { return daReadDouble(line, value); }

bool daReadLong(char* line, int64_t& value) {
  value = 0;
  char tok[kTokenLength];
  std::size_t start = 0;
  std::size_t end = 0;
  if (!take_number_token(line, start, end, tok)) return false;
  // Conversion stops at the first character that is no digit, so "3.7" gives 3 while the whole
  // token is consumed.
  value = std::strtol(tok, nullptr, 10);
  consume_front(line, skip_separators(line, end));
  return true;
}

bool daReadInt(char* line, int64_t& value) { return daReadLong(line, value); }

bool IsWhitespace(char c) { return c == '\0' || c == '\t' || c == '\n' || c == ' '; }

// Words count from 1. With fewer than x words the result is the last character of the text, or the
// terminator when it is empty, never null.
const char* PointerToXthWord(int64_t x, const char* text) {
  const std::size_t length = std::strlen(text);
  int64_t words = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const bool starts_word = !IsWhitespace(text[i]) && (i == 0 || IsWhitespace(text[i - 1]));
    if (starts_word && ++words >= x) return text + i;
  }
  return length > 0 ? text + length - 1 : text;
}

char* PointerToXthWord(int64_t x, char* text) {
  return const_cast<char*>(PointerToXthWord(x, static_cast<const char*>(text)));
}

bool cmp(const char* text, const char* keyword, bool case_sensitive) {
  // Local scratch rather than shared buffers: texts beyond 1023 characters are cut.
  char a[kTokenLength];
  char b[kTokenLength];
  char token_a[kTokenLength];
  char token_b[kTokenLength];
  copy_cut(a, text != nullptr ? text : "", sizeof a);
  copy_cut(b, keyword != nullptr ? keyword : "", sizeof b);
  // The results can be ignored because a failed read leaves the token empty; two texts without a
  // token therefore compare equal.
  daReadString(a, token_a);
  daReadString(b, token_b);
  if (!case_sensitive) {
    daMakeLowercase(token_a);
    daMakeLowercase(token_b);
  }
  return std::strcmp(token_a, token_b) == 0;
}

bool cmp(const char* a, const char* b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}
