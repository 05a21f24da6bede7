#include "number_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "number_io.h"

namespace kald {

namespace {

// A magnitude rounded to n significant digits: the digits and the decimal exponent of the first.
struct Rounded {
  std::string digits;
  int exponent = 0;
};

Rounded round_significant(double magnitude, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*E", n - 1, magnitude);
  Rounded r;
  const char* p = buffer;
  for (; *p != 'E'; ++p) {
    if (*p != '.') r.digits.push_back(*p);
  }
  r.exponent = std::atoi(p + 1);
  return r;
}

// The exponent that the value has when written with 16 significant digits.
int decimal_exponent(double v) { return round_significant(std::fabs(v), 16).exponent; }

// Fortran Fw.n: right-aligned, the zero before the point only when it fits, asterisks on overflow.
std::string fixed_text(double v, int w, int n) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", n, v);
  std::string t = buffer;
  if (n == 0) t.push_back('.');
  if (static_cast<int>(t.size()) > w) {
    if (t.rfind("0.", 0) == 0) {
      t.erase(0, 1);
    } else if (t.rfind("-0.", 0) == 0) {
      t.erase(1, 1);
    }
  }
  if (static_cast<int>(t.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

// The value rounded to n significant digits with k digits before the point (k = 0 gives "0."
// and n digits); `x` receives the exponent that goes with that mantissa.
std::string exponent_mantissa(double v, int k, int n, int& x) {
  Rounded r = round_significant(std::fabs(v), n);
  std::string digits = r.digits;
  if (static_cast<int>(digits.size()) < k)
    digits.append(static_cast<std::size_t>(k) - digits.size(), '0');
  std::string m = v < 0 ? "-" : "";
  if (k == 0) {
    m += "0." + digits;
    x = r.exponent + 1;
  } else {
    m += digits.substr(0, static_cast<std::size_t>(k)) + "." +
         digits.substr(static_cast<std::size_t>(k));
    x = r.exponent - (k - 1);
  }
  return m;
}

std::string compact_exponent(int x) { return "E" + std::to_string(x); }

// Exponent form without a point: an integer of m digits and a compact exponent.
int integer_exponent_form(double v, int e, int w, std::string& text) {
  const int d = e - (w - 3);
  int m;
  if (d >= 0 && d <= 9) {
    m = w - 2;
  } else if ((d >= 10 && d <= 99) || (d >= -9 && d <= -1)) {
    m = w - 3;
  } else if (d >= 100 || (d >= -99 && d <= -10)) {
    m = w - 4;
  } else {
    m = w - 5;
  }
  if (v < 0) --m;

  enum class Direction { none, up, down } direction = Direction::none;
  std::string remembered;
  bool retried = false;
  while (true) {
    if (m < 1) {
      if (retried) return 3;
      retried = true;
      ++m;
      continue;
    }
    int x = 0;
    std::string mantissa = exponent_mantissa(v, m, m, x);
    mantissa.pop_back();  // the integer has no point
    const std::string candidate = mantissa + compact_exponent(x);
    const int length = static_cast<int>(candidate.size());
    if (length < w) {
      if (direction == Direction::down) {
        text = candidate;
        return 0;
      }
      remembered = candidate;
      direction = Direction::up;
      ++m;
    } else if (length == w) {
      text = candidate;
      return 0;
    } else {
      if (direction == Direction::up) {
        text = remembered;
        return 0;
      }
      if (retried) return 3;
      direction = Direction::down;
      --m;
    }
  }
}

// Exponent form with a point, choosing the mantissa so that the exponent needs few digits.
int point_exponent_form(double v, int e, int w, std::string& text) {
  int n = v >= 0 ? w - 6 : w - 7;
  if (e >= 0) ++n;
  if (std::abs(e) <= 99) ++n;
  if (std::abs(e) <= 9) ++n;

  enum class Form { plain, shift9, shift99, leading_point } form = Form::plain;
  int k = 1;
  if (e >= 10 && e <= 99) {
    if (e - (n - 1) <= 9) {
      form = Form::shift9;
      k = e - 8;
      ++n;
    }
  } else if (e >= 100) {
    if (e - (n - 1) <= 99) {
      form = Form::shift99;
      k = e - 98;
      ++n;
    }
  } else if (e == -10 || e == -100) {
    form = Form::leading_point;
    ++n;
  }
  if (n < 1) return 3;

  int x = 0;
  if (form == Form::leading_point) {
    std::string mantissa = exponent_mantissa(v, 0, n, x);
    mantissa.erase(v < 0 ? 1 : 0, 1);
    text = mantissa + compact_exponent(x);
    return 0;
  }
  std::string mantissa = exponent_mantissa(v, k, n, x);
  const bool carried = (x == 10 && (e == 9 || form == Form::shift9)) ||
                       (x == 100 && (e == 99 || form == Form::shift99));
  if (carried) {
    if (form == Form::plain) {
      if (n == 1) return 3;
      ++k;
    } else {
      const int limit = form == Form::shift9 ? 9 : 99;
      if (e - (n - 2) <= limit) {
        ++k;
      } else {
        --n;
      }
    }
    mantissa = exponent_mantissa(v, k, n, x);
  }
  text = mantissa + compact_exponent(x);
  return 0;
}

// Fixed notation in w columns; returns 0 with the text, 3 for a field too narrow, -1 without a
// point, or 4 when the exponent form is to be tried instead.
constexpr int kTryExponent = 4;

int fixed_form(double v, int e, int s, int w, int nopnt, std::string& text) {
  if (nopnt == 1 && (e == w - 2 + s || e == w - 3 + s)) {
    const std::string t = fixed_text(v, w + 1, 0);
    if (t.find('*') == std::string::npos && t[0] != ' ') {
      text = t.substr(0, static_cast<std::size_t>(w));
      return 0;
    }
  }
  for (int n = e >= 0 ? w - e - 3 + s : w - 2 + s; n >= 0; --n) {
    const std::string t = fixed_text(v, w, n);
    if (t.find('*') != std::string::npos) continue;
    const std::size_t point = t.find('.');
    if (point == std::string::npos) return -1;
    const std::size_t first = t.find_first_not_of(' ');
    if (point == first || (point == first + 1 && t[first] == '-')) {
      // A magnitude below 1 without its leading zero must show a digit within three decimals,
      // or the exponent form does better.
      for (std::size_t c = point + 1; c <= point + 3; ++c) {
        if (c >= t.size()) return 3;
        if (t[c] != '0') {
          text = t.substr(first);
          return 0;
        }
      }
      return kTryExponent;
    }
    text = t.substr(first);
    return 0;
  }
  return kTryExponent;
}

}  // namespace

void wrtsig_(int& code, double v, std::span<char> word, int nw, int precis, double& tval,
             int nopnt) {
  std::fill(word.begin(), word.end(), ' ');
  const bool single = precis == 0;
  // An overflowed or undefined value has no decimal exponent: beyond either protocol's range.
  if (!std::isfinite(v)) {
    code = single ? 1 : 2;
    return;
  }
  v += 0.0;  // a negative zero is written as zero
  const int e = decimal_exponent(v);
  const int s = v >= 0 ? 1 : 0;
  const int p = nopnt == 1 ? 1 : 0;

  int w = std::min(nw, single ? 15 : 23);
  if (std::abs(e) > (single ? 38 : 275)) {
    code = single ? 1 : 2;
    return;
  }

  std::string text;
  int result = kTryExponent;
  char buffer[64];
  if (single && ((v >= 0 && w >= 13) || (v < 0 && w >= 14))) {
    std::snprintf(buffer, sizeof buffer, "%.7E", v);
    text = buffer;
    result = 0;
  } else if (!single && ((v >= 0 && w >= 22) || (v < 0 && w == 23))) {
    Rounded r = round_significant(std::fabs(v), 16);
    std::snprintf(buffer, sizeof buffer, "%s%c.%sE%c%03d", v < 0 ? "-" : "", r.digits[0],
                  r.digits.c_str() + 1, r.exponent < 0 ? '-' : '+', std::abs(r.exponent));
    text = buffer;
    result = 0;
  } else {
    const int limit = (single ? 13 : 22) + (s == 1 ? 0 : 1) - p;
    if (w < limit) {
      result = fixed_form(v, e, s, w, nopnt, text);
    } else {
      w = limit;
    }
    if (result == kTryExponent) {
      result = p == 1 ? integer_exponent_form(v, e, w, text) : point_exponent_form(v, e, w, text);
    }
  }
  if (result != 0) {
    code = result;
    return;
  }

  if (static_cast<int>(text.size()) > w) {
    code = -2;
    return;
  }
  std::copy_n(text.begin(), std::min(text.size(), word.size()), word.begin());
  int ifail = 0;
  drealrd_(ifail, std::string_view(word.data(), std::min<std::size_t>(w, word.size())), tval);
  if (ifail != 0) {
    code = -3;
    return;
  }
  code = 0;
}

}  // namespace kald
