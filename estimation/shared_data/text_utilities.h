// Routines on lines of text used by every reader and writer of the estimation programs. They
// work in place on fixed-length texts (any std::span<char>: a FixedText, a std::string) and
// never allocate. Columns are 1-based; flags are 0 for success and 1 for failure.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "fixed_text.h"

namespace kald {

// Stands for a blank inside quoted text while a line is split into words.
inline constexpr char substitute_char = static_cast<char>(211);

// The separators between the words of a line.
constexpr bool is_word_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Columns of the first n words of `line` (separators: blank, tab, comma): word k (1..n) spans
// columns left[k-1]..right[k-1]. Fails on a blank line or fewer than n words. `left` and `right`
// hold at least n elements.
void linspl_(int& ifail, int n, std::span<int> left, std::span<int> right, std::string_view line);

// Quoted stretches (either quote opens, either closes) lose their quotes, and their blanks become
// `substitute_char`, so that linspl_ keeps a quoted file name as one word.
void spacesub_(std::span<char> line);

// Every occurrence of `c` within the trimmed length becomes a blank.
void remchar_(std::span<char> text, char c);

void lowcas_(std::span<char> text);
void upcas_(std::span<char> text);

// Leading blanks and tabs removed; the freed columns at the end become blanks.
void shiftl_(std::span<char> text);

// Looks `name` up among the n entries of `list` (list[0] is entry 1: pass `array.data()` of a
// 1-based array), starting at entry `hint` and then forwards and backwards; on success `hint` is
// the 1-based index. `name` is turned to lower case in place. Fails (hint unchanged) when the
// name is not there.
template <std::size_t N>
void which1_(int& ifail, int n, int& hint, const FixedText<N>* list, std::span<char> name);
void which1_(int& ifail, int n, int& hint, std::span<const std::string_view> list,
             std::span<char> name);

// `name` (trailing blanks ignored) copied into `result`, in double quotes when it holds a blank;
// cut to the length of `result`.
void addquote_(std::string_view name, std::span<char> result);

// Next item of an instruction line after column `last` (0 before the first): its columns
// first..last, first 0 when there are no more. `len` is the trimmed length of the line. An item
// that starts with `marker` runs to the next `marker`; fails when that one is missing.
void getint_(int& ifail, std::string_view line, int& first, int& last, int len, char marker);

// Columns first..last (1-based, inclusive) of `line`, clipped to it.
constexpr std::string_view text_columns(std::string_view line, int first, int last) {
  if (first < 1) first = 1;
  if (last > static_cast<int>(line.size())) last = static_cast<int>(line.size());
  if (first > last) return {};
  return line.substr(static_cast<std::size_t>(first - 1),
                     static_cast<std::size_t>(last - first + 1));
}

// which1_ over names of one length, written once for every length.
namespace detail {
void which1_lookup(int& ifail, int n, int& hint, const char* entries, std::size_t stride,
                   std::span<char> name);
}

template <std::size_t N>
void which1_(int& ifail, int n, int& hint, const FixedText<N>* list, std::span<char> name) {
  static_assert(sizeof(FixedText<N>) == N, "names are stored back to back");
  detail::which1_lookup(ifail, n, hint, n > 0 ? list->data() : nullptr, N, name);
}

}  // namespace kald
