#pragma once

#include <cstdint>

class gFILE;

// Standard line buffer of every reader: daGetLine_noreplace reads at most kLineLength - 1
// characters, so callers provide kLineLength bytes.
constexpr int64_t kLineLength = 25000;
// A token holds at most kTokenLength - 1 characters; longer tokens are cut.
constexpr int64_t kTokenLength = 1024;

// Line readers without parameter replacement: false at end of file; the trailing newline is
// removed. A line longer than the buffer comes back in pieces, one per call.
bool daGetLine_noreplace(char* buffer, gFILE& file);
bool daGetDataLine_noreplace(char* buffer, gFILE& file, int64_t size);

void daRemoveEoln(char* text);
// Deletes count characters at start in place; -1 (nothing changed) when start lies beyond the
// terminator, else 0.
int64_t daInDelete(char* text, int64_t start, int64_t count);
void daRemoveQuote(char* text);
void daMakeLowercase(char* text);

// Token readers: take the next token off the front of `line` in place. Separators are blank,
// tab, comma and newline. `out` of daReadString and daReadDelimitedString must hold
// kTokenLength bytes.
bool daReadString(char* line, char* out);
bool daReadDelimitedString(char* line, char* out);
bool daReadFloat(char* line, double& value);
bool daReadDouble(char* line, double& value);
bool daReadInt(char* line, int64_t& value);
bool daReadLong(char* line, int64_t& value);

// Word boundaries here are the terminator, tab, newline and blank (a comma is not one).
bool IsWhitespace(char c);
char* PointerToXthWord(int64_t x, char* text);
const char* PointerToXthWord(int64_t x, const char* text);

// True when the first tokens of text and keyword are equal, without regard to case unless
// case_sensitive is true.
bool cmp(const char* text, const char* keyword, bool case_sensitive);
bool cmp(const char* a, const char* b);
