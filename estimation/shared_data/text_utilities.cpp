#include "text_utilities.h"

#include <cstring>

namespace kald {

void linspl_(int& ifail, int n, std::span<int> left, std::span<int> right, std::string_view line) {
  ifail = 0;
  const int len = static_cast<int>(len_trim(line));
  if (len == 0) {
    ifail = 1;
    return;
  }
  if (n > static_cast<int>(left.size()) || n > static_cast<int>(right.size())) {
    ifail = 1;  // the caller's arrays cannot take that many words
    return;
  }
  int j = 0;  // 0-based position of the scan
  for (int k = 0; k < n; ++k) {
    while (j < len && is_word_separator(line[static_cast<std::size_t>(j)])) ++j;
    if (j >= len) {
      ifail = 1;
      return;
    }
    left[static_cast<std::size_t>(k)] = j + 1;
    while (j < len && !is_word_separator(line[static_cast<std::size_t>(j)])) ++j;
    right[static_cast<std::size_t>(k)] = j;
    if (j >= len && k < n - 1) {
      ifail = 1;
      return;
    }
  }
}

void spacesub_(std::span<char> line) {
  const std::size_t len = len_trim({line.data(), line.size()});
  bool quoted = false;
  for (std::size_t i = 0; i < len; ++i) {
    char& c = line[i];
    if (c == '\'' || c == '"') {
      c = ' ';
      quoted = !quoted;
    } else if (quoted && c == ' ') {
      c = substitute_char;
    }
  }
}

void remchar_(std::span<char> text, char c) {
  const std::size_t len = len_trim({text.data(), text.size()});
  for (std::size_t i = 0; i < len; ++i) {
    if (text[i] == c) text[i] = ' ';
  }
}

void lowcas_(std::span<char> text) {
  const std::size_t len = len_trim({text.data(), text.size()});
  for (std::size_t i = 0; i < len; ++i) text[i] = lower_char(text[i]);
}

void upcas_(std::span<char> text) {
  const std::size_t len = len_trim({text.data(), text.size()});
  for (std::size_t i = 0; i < len; ++i) text[i] = upper_char(text[i]);
}

void shiftl_(std::span<char> text) {
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
  if (first == 0 || first == text.size()) return;
  std::memmove(text.data(), text.data() + first, text.size() - first);
  std::memset(text.data() + text.size() - first, ' ', first);
}

namespace {

// Entry `hint` first, then forwards, then backwards: a caller that walks a list in file order
// finds the next name with one comparison.
template <typename EntryAt>
void lookup(int& ifail, int n, int& hint, EntryAt at, std::span<char> name) {
  ifail = 0;
  if (hint > n || hint < 1) hint = 1;
  lowcas_(name);
  if (n < 1) {
    ifail = 1;
    return;
  }
  const std::string_view sought(name.data(), name.size());
  if (text_equal(at(hint), sought)) return;
  for (int i = hint + 1; i <= n; ++i) {
    if (text_equal(at(i), sought)) {
      hint = i;
      return;
    }
  }
  for (int i = hint - 1; i >= 1; --i) {
    if (text_equal(at(i), sought)) {
      hint = i;
      return;
    }
  }
  ifail = 1;
}

}  // namespace

namespace detail {

void which1_lookup(int& ifail, int n, int& hint, const char* entries, std::size_t stride,
                   std::span<char> name) {
  if (entries == nullptr) n = 0;
  const auto at = [&](int i) {
    return std::string_view(entries + static_cast<std::size_t>(i - 1) * stride, stride);
  };
  lookup(ifail, n, hint, at, name);
}

}  // namespace detail

void which1_(int& ifail, int n, int& hint, std::span<const std::string_view> list,
             std::span<char> name) {
  if (n > static_cast<int>(list.size())) n = static_cast<int>(list.size());
  const auto at = [&](int i) { return list[static_cast<std::size_t>(i - 1)]; };
  lookup(ifail, n, hint, at, name);
}

void addquote_(std::string_view name, std::span<char> result) {
  const std::size_t n = len_trim(name);
  const std::size_t size = result.size();
  const bool has_blank = name.substr(0, n).find(' ') != std::string_view::npos;
  // memmove throughout: callers may quote a text in place.
  if (!has_blank) {
    const std::size_t kept = n < size ? n : size;
    std::memmove(result.data(), name.data(), kept);
    std::memset(result.data() + kept, ' ', size - kept);
    return;
  }
  if (size == 0) return;
  const std::size_t kept = n < size - 1 ? n : size - 1;
  std::memmove(result.data() + 1, name.data(), kept);
  result[0] = '"';
  std::size_t next = kept + 1;
  if (next < size) result[next++] = '"';
  std::memset(result.data() + next, ' ', size - next);
}

void getint_(int& ifail, std::string_view line, int& first, int& last, int len, char marker) {
  ifail = 0;
  if (len > static_cast<int>(line.size())) len = static_cast<int>(line.size());
  if (last >= len) {
    first = 0;
    return;
  }
  const auto at = [&](int column) { return line[static_cast<std::size_t>(column - 1)]; };
  int j = last < 0 ? 1 : last + 1;
  while (j <= len && (at(j) == ' ' || at(j) == '\t')) ++j;
  if (j > len) {
    first = 0;
    return;
  }
  first = j;
  if (at(j) == marker) {
    if (j == len) {
      ifail = 1;
      return;
    }
    for (int k = j + 1; k <= len; ++k) {
      if (at(k) == marker) {
        last = k;
        return;
      }
    }
    ifail = 1;
    return;
  }
  for (int k = j + 1; k <= len; ++k) {
    if (at(k) == ' ' || at(k) == '\t') {
      last = k - 1;
      return;
    }
  }
  last = len;
}

}  // namespace kald
