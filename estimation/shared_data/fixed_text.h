// Fixed-length texts of the estimation programs: a field of N bytes padded with blanks on the
// right. Files and messages depend on the declared lengths (names of 12 and 20 characters, file
// names of 200, the input line of 2000), so a text never grows and never shrinks.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kald {

// Position of the last character that is not a blank (code 32 only; a tab counts); 0 when the
// text is all blank.
constexpr std::size_t len_trim(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

constexpr std::string_view trim_right(std::string_view text) {
  return text.substr(0, len_trim(text));
}

// Blanks removed from both ends.
constexpr std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : trim_right(text.substr(first));
}

constexpr bool is_blank(std::string_view text) { return len_trim(text) == 0; }

// Comparison of blank-padded texts: the shorter one counts as padded with blanks, so trailing
// blanks never matter. Bytes compare as unsigned.
constexpr int text_compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

constexpr bool text_equal(std::string_view a, std::string_view b) {
  return text_compare(a, b) == 0;
}

// Copies `source` into `target`, cut to the target's length or padded with blanks.
constexpr void assign_text(std::span<char> target, std::string_view source) {
  const std::size_t n = std::min(target.size(), source.size());
  std::copy_n(source.data(), n, target.data());
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(n), target.end(), ' ');
}

// Letters A-Z and a-z only; every other byte stays.
constexpr char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

template <std::size_t N>
class FixedText {
  static_assert(N > 0, "a fixed text holds at least one character");

 public:
  static constexpr std::size_t declared_length = N;

  constexpr FixedText() { chars_.fill(' '); }
  constexpr FixedText(std::string_view text) { assign(text); }  // NOLINT: implicit on purpose
  constexpr FixedText(const char* text) : FixedText(std::string_view(text)) {}
  constexpr FixedText(const std::string& text) : FixedText(std::string_view(text)) {}
  template <std::size_t M>
  constexpr FixedText(const FixedText<M>& other) : FixedText(other.view()) {}

  constexpr FixedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  constexpr FixedText& operator=(const char* text) { return *this = std::string_view(text); }
  constexpr FixedText& operator=(const std::string& text) { return *this = std::string_view(text); }
  template <std::size_t M>
  constexpr FixedText& operator=(const FixedText<M>& other) {
    return *this = other.view();
  }

  // Cut to N characters or padded with blanks.
  constexpr void assign(std::string_view text) { assign_text(chars_, text); }
  constexpr void clear() { chars_.fill(' '); }

  static constexpr std::size_t size() { return N; }
  constexpr char* data() { return chars_.data(); }
  constexpr const char* data() const { return chars_.data(); }
  constexpr char* begin() { return chars_.data(); }
  constexpr char* end() { return chars_.data() + N; }
  constexpr const char* begin() const { return chars_.data(); }
  constexpr const char* end() const { return chars_.data() + N; }

  // 0-based access; `column` is the 1-based form the documents use.
  constexpr char& operator[](std::size_t i) { return chars_[i]; }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& column(std::size_t c) { return chars_[c - 1]; }
  constexpr char column(std::size_t c) const { return chars_[c - 1]; }

  // The whole field, trailing blanks included.
  constexpr std::string_view view() const { return {chars_.data(), N}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  // Routines that work in place take std::span<char>; a FixedText lvalue converts to it as a
  // contiguous range.
  constexpr std::span<char> span() { return {chars_.data(), N}; }

  constexpr std::size_t len_trim() const { return kald::len_trim(view()); }
  constexpr std::string_view trimmed() const { return view().substr(0, len_trim()); }
  std::string str() const { return std::string(trimmed()); }
  constexpr bool blank() const { return len_trim() == 0; }

  // Columns first..last (1-based, inclusive), clipped to the field.
  constexpr std::string_view columns(std::size_t first, std::size_t last) const {
    if (first < 1) first = 1;
    if (last > N) last = N;
    if (first > last) return {};
    return view().substr(first - 1, last - first + 1);
  }

  // Case changes within the trimmed length.
  constexpr void to_lower() {
    const std::size_t n = len_trim();
    for (std::size_t i = 0; i < n; ++i) chars_[i] = lower_char(chars_[i]);
  }
  constexpr void to_upper() {
    const std::size_t n = len_trim();
    for (std::size_t i = 0; i < n; ++i) chars_[i] = upper_char(chars_[i]);
  }

  friend constexpr bool operator==(const FixedText& a, std::string_view b) {
    return text_equal(a.view(), b);
  }
  template <std::size_t M>
  friend constexpr bool operator==(const FixedText& a, const FixedText<M>& b) {
    return text_equal(a.view(), b.view());
  }
  template <std::size_t M>
  friend constexpr std::strong_ordering operator<=>(const FixedText& a, const FixedText<M>& b) {
    return text_compare(a.view(), b.view()) <=> 0;
  }

 private:
  std::array<char, N> chars_{};
};

}  // namespace kald
