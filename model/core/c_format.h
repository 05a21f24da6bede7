#pragma once

// The model's one printf-style writer. Layouts are C printf layouts; each value is passed to
// the conversion with its own type, so a 64-bit integer under "%d" or "%ld" prints in full and
// a value whose type does not fit its conversion is refused: at compile time for literal
// layouts, with std::invalid_argument for layouts read at run time (c_runtime).
//
// Accepted conversions: d i u o x X c (integers; x X also take pointers), f F e E g G a A
// (floating values or integers), s (char arrays, char pointers, std::string, string_view),
// p (pointers), "%%"; flags "-+ #0", width and precision as digits or "*" (an integer
// argument). Length modifiers (hh h l ll L q j z t) are accepted and never narrow a value.
// "%n" is refused. Message texts are written as they are, never through a layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace c_format_detail {

enum class arg_kind : unsigned char { sint, uint, real, text, pointer, unsupported };

template <class T>
consteval arg_kind kind_of() {
  using U = std::remove_cvref_t<T>;
  using D = std::decay_t<U>;
  if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*> ||
                std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    return arg_kind::text;
  } else if constexpr (std::is_same_v<U, bool>) {
    return arg_kind::sint;
  } else if constexpr (std::is_integral_v<U>) {
    return std::is_signed_v<U> ? arg_kind::sint : arg_kind::uint;
  } else if constexpr (std::is_floating_point_v<U>) {
    return arg_kind::real;
  } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<U>) {
    return arg_kind::pointer;
  } else {
    return arg_kind::unsupported;
  }
}

// One conversion of a layout, from its "%" to its letter.
struct conversion_spec {
  char flags[6] = {};
  int flag_count = 0;
  int width = -1;  // -1: none
  bool star_width = false;
  int precision = -1;  // -1: none
  bool star_precision = false;
  char letter = 0;
};

constexpr bool is_integer_kind(arg_kind k) { return k == arg_kind::sint || k == arg_kind::uint; }

constexpr bool accepts(char letter, arg_kind k) {
  switch (letter) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'c':
      return is_integer_kind(k);
    case 'x':
    case 'X':
      return is_integer_kind(k) || k == arg_kind::pointer;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return k == arg_kind::real || is_integer_kind(k);
    case 's':
      return k == arg_kind::text;
    case 'p':
      return k == arg_kind::pointer || k == arg_kind::text;
    default:
      return false;
  }
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at pos into value; at most nine, so the value fits an int.
constexpr const char* parse_number(std::string_view s, std::size_t& pos, int& value) {
  value = 0;
  int digits = 0;
  while (pos < s.size() && is_digit(s[pos])) {
    if (++digits > 9) return "width or precision too large";
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return nullptr;
}

// Parses the conversion whose "%" stands just before pos; on success pos is at its letter.
constexpr const char* parse_spec(std::string_view s, std::size_t& pos, conversion_spec& c) {
  c = conversion_spec{};
  while (pos < s.size() && std::string_view("-+ #0").find(s[pos]) != std::string_view::npos) {
    if (c.flag_count < 5) c.flags[c.flag_count++] = s[pos];
    ++pos;
  }
  if (pos < s.size() && s[pos] == '*') {
    c.star_width = true;
    ++pos;
  } else if (pos < s.size() && is_digit(s[pos])) {
    if (const char* problem = parse_number(s, pos, c.width)) return problem;
  }
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    if (pos < s.size() && s[pos] == '*') {
      c.star_precision = true;
      ++pos;
    } else if (const char* problem = parse_number(s, pos, c.precision)) {
      return problem;
    }
  }
  if (pos < s.size() && (s[pos] == 'h' || s[pos] == 'l')) {
    const char first = s[pos++];
    if (pos < s.size() && s[pos] == first) ++pos;
  } else if (pos < s.size() && std::string_view("Lqjzt").find(s[pos]) != std::string_view::npos) {
    ++pos;
  }
  if (pos >= s.size()) return "layout ends inside a conversion";
  if (s[pos] == 'n') return "the %n conversion is not allowed";
  if (std::string_view("diouxXcfFeEgGaAsp").find(s[pos]) == std::string_view::npos) {
    return "unknown conversion letter";
  }
  c.letter = s[pos];
  return nullptr;
}

// Null when the layout takes exactly the given argument kinds, else what is wrong.
constexpr const char* check_layout(std::string_view s, const arg_kind* kinds, std::size_t n) {
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < s.size(); ++pos) {
    if (s[pos] != '%') continue;
    ++pos;
    if (pos < s.size() && s[pos] == '%') continue;
    conversion_spec c;
    if (const char* problem = parse_spec(s, pos, c)) return problem;
    for (const bool star : {c.star_width, c.star_precision}) {
      if (!star) continue;
      if (next >= n) return "fewer arguments than conversions";
      if (!is_integer_kind(kinds[next++])) return "a '*' width or precision needs an integer";
    }
    if (next >= n) return "fewer arguments than conversions";
    if (!accepts(c.letter, kinds[next++])) return "an argument's type does not fit its conversion";
  }
  if (next != n) return "more arguments than conversions";
  return nullptr;
}

// Not constexpr: reaching it while checking a literal layout stops the compilation.
void layout_error(const char* problem);

struct c_arg {
  arg_kind kind = arg_kind::unsupported;
  long long sint = 0;
  unsigned long long uint = 0;
  double real = 0.0;
  const void* pointer = nullptr;
  const char* text = nullptr;
  std::size_t text_length = 0;
};

template <class T>
c_arg make_arg(const T& value) {
  using U = std::remove_cvref_t<T>;
  constexpr arg_kind kind = kind_of<T>();
  static_assert(kind != arg_kind::unsupported, "this type cannot be written through a layout");
  c_arg a;
  a.kind = kind;
  if constexpr (kind == arg_kind::text) {
    if constexpr (std::is_array_v<U>) {
      a.text = value;
      a.text_length = strnlen(value, std::extent_v<U>);
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
      a.text = value.data();
      a.text_length = value.size();
    } else {
      a.text = value != nullptr ? value : "(null)";
      a.text_length = std::strlen(a.text);
    }
    a.pointer = a.text;
  } else if constexpr (kind == arg_kind::sint) {
    a.sint = static_cast<long long>(value);
    a.uint = static_cast<unsigned long long>(a.sint);
    a.real = static_cast<double>(value);
  } else if constexpr (kind == arg_kind::uint) {
    a.uint = static_cast<unsigned long long>(value);
    a.sint = static_cast<long long>(a.uint);
    a.real = static_cast<double>(value);
  } else if constexpr (kind == arg_kind::real) {
    a.real = static_cast<double>(value);
  } else {
    a.pointer = static_cast<const void*>(value);
    a.uint = reinterpret_cast<std::uintptr_t>(a.pointer);
  }
  return a;
}

// Appends the layout with the arguments put in; the layout has been checked against them.
void render(std::string& out, std::string_view layout, const c_arg* args, std::size_t count);

}  // namespace c_format_detail

// A layout read at run time (for example from a parameter file): checked when it is used.
struct c_runtime_layout {
  std::string_view text;
};
inline c_runtime_layout c_runtime(std::string_view text) { return {text}; }

template <class... Args>
class basic_c_layout {
 public:
  template <class S>
  requires std::convertible_to<const S&, std::string_view>
  consteval basic_c_layout(const S& text) : text_(text) {
    constexpr std::array<c_format_detail::arg_kind, sizeof...(Args)> kinds{
        c_format_detail::kind_of<Args>()...};
    if (const char* problem = c_format_detail::check_layout(text_, kinds.data(), kinds.size())) {
      c_format_detail::layout_error(problem);
    }
  }
  basic_c_layout(c_runtime_layout runtime) : text_(runtime.text), runtime_(true) {}

  std::string_view text() const { return text_; }
  bool runtime() const { return runtime_; }

 private:
  std::string_view text_;
  bool runtime_ = false;
};

template <class... Args>
using c_layout = basic_c_layout<std::type_identity_t<Args>...>;

// True when a run-time layout takes exactly values of the types Args (as c_format would).
template <class... Args>
bool c_layout_accepts(std::string_view layout) {
  constexpr std::array<c_format_detail::arg_kind, sizeof...(Args)> kinds{
      c_format_detail::kind_of<Args>()...};
  return c_format_detail::check_layout(layout, kinds.data(), kinds.size()) == nullptr;
}

// Appends the formatted text to out.
template <class... Args>
void c_append(std::string& out, c_layout<Args...> layout, const Args&... args) {
  const std::array<c_format_detail::c_arg, sizeof...(Args)> packed{
      c_format_detail::make_arg(args)...};
  if (layout.runtime()) {
    constexpr std::array<c_format_detail::arg_kind, sizeof...(Args)> kinds{
        c_format_detail::kind_of<Args>()...};
    if (const char* problem =
            c_format_detail::check_layout(layout.text(), kinds.data(), kinds.size())) {
      throw std::invalid_argument(std::string(problem) + " in the layout \"" +
                                  std::string(layout.text()) + "\"");
    }
  }
  c_format_detail::render(out, layout.text(), packed.data(), packed.size());
}

template <class... Args>
std::string c_format(c_layout<Args...> layout, const Args&... args) {
  std::string out;
  c_append<Args...>(out, layout, args...);
  return out;
}

// Writes the formatted text to the stream and returns the number of bytes written; a null
// stream (a closed handle) writes nothing.
template <class... Args>
std::size_t c_fprintf(FILE* stream, c_layout<Args...> layout, const Args&... args) {
  if (stream == nullptr) return 0;
  const std::string text = c_format<Args...>(layout, args...);
  return std::fwrite(text.data(), 1, text.size(), stream);
}

template <class... Args>
std::size_t c_printf(c_layout<Args...> layout, const Args&... args) {
  return c_fprintf<Args...>(stdout, layout, args...);
}
