/*
 * Turns Fortran-style edit layouts such as (1X,2I5) and a list of values into lines of text.
 * `LayoutReader` parses a layout once into a flat item list, in which a group is a pair of open
 * and close items. `EditLayout::format` walks that list, taking values as it goes, and `Writer`
 * places each field in the current record. When values remain at the end of the list, the walk
 * starts a new line and returns to the reversion point. Bad layouts and values of the wrong kind
 * throw, while `edit_internal` and `edit_write` report a poor fit or a failed write as 1.
 */
#include "edit_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kald {
namespace {

using Code = EditItem::Code;

[[noreturn]] void bad_layout(std::string_view layout, std::string_view why) {
  throw std::invalid_argument("edit layout " + std::string(layout) + ": " + std::string(why));
}

char upper(char c) { return upper_char(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------------
// Reading a layout

class LayoutReader {
 public:
  // Parsing works on the stripped copy `s_`. `layout_` only views the caller's text for error
  // messages, so that text must outlive the reader.
  explicit LayoutReader(std::string_view layout) : layout_(layout) {
    // Blanks between items mean nothing; inside quotes they are text.
    char quote = 0;
    for (char c : layout) {
      if (quote != 0) {
        // A doubled quote closes the text here and reopens it at the next character, so blanks on
        // both sides of it are kept.
        if (c == quote) quote = 0;
        s_ += c;
      } else if (c == '\'' || c == '"') {
        quote = c;
        s_ += c;
      } else if (c != ' ' && c != '\t') {
        s_ += c;
      }
    }
  }

  // Nesting is handled with the stack `open_` of item indices instead of recursion. The items are
  // moved out at the end, so a reader serves for one call.
  std::vector<EditItem> read(std::size_t& reversion) {
    if (s_.empty() || s_.front() != '(') bad_layout(layout_, "must begin with '('");
    p_ = 1;
    reversion = 0;
    while (true) {
      if (p_ >= s_.size()) bad_layout(layout_, "missing ')'");
      const char c = s_[p_];
      // Commas are skipped wherever they stand between items, so they are optional.
      if (c == ',') {
        ++p_;
      } else if (c == ')') {
        ++p_;
        // With no group open, this is the parenthesis that closes the whole layout, which has no
        // item of its own.
        if (open_.empty()) break;
        const std::size_t start = open_.back();
        open_.pop_back();
        EditItem close;
        close.code = Code::close;
        close.partner = static_cast<int>(start);
        items_[start].partner = static_cast<int>(items_.size());
        // An empty stack means a group of the outermost level has just closed, and the last such
        // group wins. In (I5,2(F8.2)) the items are I5, open, F8.2 and close, so the reversion
        // point is 1. It names the open item, so the group's count applies again.
        if (open_.empty()) reversion = start;
        items_.push_back(close);
      } else if (c == '(') {
        ++p_;
        open_.push_back(items_.size());
        push(Code::open, 1);
      } else if (c == '\'' || c == '"') {
        read_quoted(c);
      } else if (c == '/') {
        ++p_;
        push(Code::slash, 1);
      } else if (is_digit(c) || c == '-' || c == '+') {
        read_counted();
      } else {
        read_code(1);
      }
    }
    if (p_ != s_.size()) bad_layout(layout_, "text after the closing ')'");
    return std::move(items_);
  }

 private:
  void push(Code code, int repeat) {
    EditItem item;
    item.code = code;
    item.repeat = repeat;
    items_.push_back(item);
  }

  int read_number() {
    bool negative = false;
    if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+')) negative = s_[p_++] == '-';
    if (p_ >= s_.size() || !is_digit(s_[p_])) bad_layout(layout_, "number expected");
    long n = 0;
    while (p_ < s_.size() && is_digit(s_[p_])) {
      n = n * 10 + (s_[p_++] - '0');
      // Checking after every digit stops a long number before it can overflow.
      if (n > 1000000) bad_layout(layout_, "number too large");
    }
    return static_cast<int>(negative ? -n : n);
  }

  void read_quoted(char quote) {
    ++p_;
    EditItem item;
    item.code = Code::text;
    while (true) {
      if (p_ >= s_.size()) bad_layout(layout_, "unclosed quote");
      if (s_[p_] == quote) {
        // Two quotes in a row stand for one in the text, so 'it''s' becomes it's.
        if (p_ + 1 < s_.size() && s_[p_ + 1] == quote) {
          item.text += quote;
          p_ += 2;
          continue;
        }
        ++p_;
        break;
      }
      item.text += s_[p_++];
    }
    items_.push_back(std::move(item));
  }

  // A number before P, X, '(', '/' or a value code.
  void read_counted() {
    // The sign is noted before the number is read because only P accepts one; a signed or zero
    // count is refused for everything else.
    const bool signed_number = s_[p_] == '-' || s_[p_] == '+';
    const int n = read_number();
    if (p_ >= s_.size()) bad_layout(layout_, "code expected after a count");
    const char c = upper(s_[p_]);
    if (c == 'P') {
      ++p_;
      // A scale item carries its factor in `repeat`, where it is not a count.
      push(Code::scale, n);
      return;
    }
    if (signed_number || n < 1) bad_layout(layout_, "count must be positive");
    if (c == 'X') {
      ++p_;
      push(Code::blanks, n);
    } else if (c == '(') {
      ++p_;
      open_.push_back(items_.size());
      push(Code::open, n);
    } else if (c == '/') {
      ++p_;
      push(Code::slash, n);
    } else {
      read_code(n);
    }
  }

  void read_code(int repeat) {
    const char c = upper(s_[p_++]);
    EditItem item;
    item.repeat = repeat;
    switch (c) {
      case 'X':
        item.code = Code::blanks;
        item.repeat = 1;
        items_.push_back(item);
        return;
      case 'T':
        // TL and TR are refused here, as a digit must follow the T.
        if (p_ < s_.size() && !is_digit(s_[p_])) bad_layout(layout_, "only Tc is supported");
        item.code = Code::tab;
        // A tab item keeps its target column in `repeat`.
        item.repeat = read_number();
        if (item.repeat < 1) bad_layout(layout_, "tab column must be positive");
        items_.push_back(item);
        return;
      case 'A':
        item.code = Code::a;
        // A bare A is legal and keeps the item's default width; the other value codes must state
        // one.
        if (p_ < s_.size() && is_digit(s_[p_])) item.width = positive_width();
        items_.push_back(item);
        return;
      case 'I':
        item.code = Code::i;
        item.width = positive_width();
        break;
      case 'L':
        item.code = Code::l;
        item.width = positive_width();
        break;
      case 'F':
      case 'E':
      case 'G':
        item.code = c == 'F' ? Code::f : (c == 'E' ? Code::e : Code::g);
        item.width = positive_width();
        if (p_ >= s_.size() || s_[p_] != '.') bad_layout(layout_, "w.d expected");
        ++p_;
        item.decimals = read_number();
        break;
      default:
        bad_layout(layout_, std::string("unknown code '") + c + "'");
    }
    // Forms such as I5.3 are rejected rather than having their last part ignored.
    if (p_ < s_.size() && s_[p_] == '.') bad_layout(layout_, "unsupported .m or .d");
    items_.push_back(item);
  }

  int positive_width() {
    if (p_ >= s_.size() || !is_digit(s_[p_])) bad_layout(layout_, "width expected");
    const int w = read_number();
    if (w < 1) bad_layout(layout_, "width must be positive");
    return w;
  }

  std::string_view layout_;
  std::string s_;
  std::size_t p_ = 0;
  std::vector<EditItem> items_;
  std::vector<std::size_t> open_;  // groups not yet closed
};

// ---------------------------------------------------------------------------------------------
// Numbers

std::string repeat_char(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// A field too narrow for its text is filled with asterisks, so 12345 in width 3 gives ***, never a
// cut number.
std::string right_justify(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return repeat_char(w, '*');
  return repeat_char(w - static_cast<int>(s.size()), ' ') + s;
}

// Infinities and NaN as the runtime writes them, right-justified.
std::string non_finite(double x, int w) {
  // The long spelling is used only where it fits, and a field too narrow even for the short one
  // becomes asterisks.
  if (std::isnan(x)) return w >= 3 ? right_justify("NaN", w) : repeat_char(w, '*');
  if (x > 0) return right_justify(w >= 8 ? "Infinity" : "Inf", w);
  return right_justify(w >= 9 ? "-Infinity" : "-Inf", w);
}

// |x| rounded to `significant` digits: the digits and the decimal exponent of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;  // value = d.ddd x 10^exponent
};

Decimal round_significant(double magnitude, int significant) {
  // The 16 extra characters hold the point and the exponent part.
  std::string buffer(static_cast<std::size_t>(significant) + 16, '\0');
  // One digit stands before the point, hence a precision of `significant` - 1. 1234.56 to 3 digits
  // gives 1.23e+03, so the digits are 123 and the exponent 3. A carry is already included:
  // 0.099996 to 4 digits gives 1000 and -1.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific, significant - 1);
  Decimal d;
  const char* p = buffer.data();
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (is_digit(*p)) d.digits += *p;
  }
  // The exponent: 'e', a sign, then digits.
  int exponent = 0;
  for (const char* q = p + 2; q < result.ptr; ++q) exponent = exponent * 10 + (*q - '0');
  d.exponent = magnitude == 0.0 ? 0 : (p[1] == '-' ? -exponent : exponent);
  return d;
}

// Fixed form with `decimals` digits after the point; the zero before the point is dropped when
// the field is one column short.
std::string fixed_field(double x, int w, int decimals) {
  if (!std::isfinite(x)) return non_finite(x, w);
  // Room for the 309 digits of the largest double before the point.
  std::string body(static_cast<std::size_t>(decimals) + 320, '\0');
  const auto result = std::to_chars(body.data(), body.data() + body.size(), std::fabs(x),
                                    std::chars_format::fixed, decimals);
  body.resize(static_cast<std::size_t>(result.ptr - body.data()));
  if (decimals == 0) body += '.';  // the point is always written
  // The sign follows the unrounded value, so -0.001 with two decimals is written -0.00.
  const std::string sign = x < 0 ? "-" : "";
  // The zero goes only when the field would overflow: 0.25 with F3.2 becomes .25 and fits.
  if (static_cast<int>(sign.size() + body.size()) > w && body.size() > 1 && body[0] == '0' &&
      body[1] == '.') {
    body.erase(0, 1);
  }
  return right_justify(sign + body, w);
}

// Exponent form with scale factor k (0: 0.ddd, 1: d.ddd).
std::string exponent_field(double x, int w, int d, int k) {
  if (!std::isfinite(x)) return non_finite(x, w);
  // These limits leave at least one digit when k is 0 or less, and ensure that the k digits before
  // the point exist when it is positive.
  if (k <= -d || k > d + 1) throw std::invalid_argument("scale factor does not suit Ew.d");
  // For k of 0 or less, -k zeros and d + k digits fill the d decimals; for positive k there are k
  // digits before the point and d + 1 - k after it.
  const int significant = k <= 0 ? d + k : d + 1;
  if (significant < 1) throw std::invalid_argument("Ew.d needs at least one digit");
  const Decimal r = round_significant(std::fabs(x), significant);
  // Moving the point changes the exponent to match. For 250 with d = 3, k = 0 gives 0.250E+03 and
  // k = 1 gives 2.500E+02.
  const int exponent = x == 0.0 ? 0 : r.exponent + 1 - k;
  std::string mantissa;
  if (k <= 0) {
    mantissa = "0." + repeat_char(-k, '0') + r.digits;
  } else {
    mantissa = r.digits.substr(0, static_cast<std::size_t>(k)) + "." +
               r.digits.substr(static_cast<std::size_t>(k));
  }
  const int magnitude = std::abs(exponent);
  if (magnitude > 999) return repeat_char(w, '*');
  char tail[8];
  // A three-digit exponent drops the letter E, so the tail takes four columns either way; more
  // than three digits fill the field with asterisks.
  if (magnitude <= 99) {
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', magnitude);
  } else {
    std::snprintf(tail, sizeof tail, "%c%03d", exponent < 0 ? '-' : '+', magnitude);
  }
  const std::string sign = x < 0 ? "-" : "";
  if (static_cast<int>(sign.size() + mantissa.size() + std::strlen(tail)) > w &&
      mantissa.rfind("0.", 0) == 0) {
    mantissa.erase(0, 1);
  }
  return right_justify(sign + mantissa + tail, w);
}

// General form: fixed with d significant digits and four trailing blanks when the rounded
// magnitude lies in [0.1, 10^d), else the exponent form.
std::string general_field(double x, int w, int d, int k) {
  if (!std::isfinite(x)) return non_finite(x, w);
  if (d < 1) throw std::invalid_argument("Gw.d needs d of at least 1");
  int decimals = d - 1;  // zero is written as 0. and d-1 zeros
  if (x != 0.0) {
    // The choice uses the rounded value: with d = 3, 999.7 rounds to 1.00 x 10^3 and goes to the
    // exponent form, although it is below 1000.
    const Decimal r = round_significant(std::fabs(x), d);
    if (r.exponent < -1 || r.exponent > d - 1) return exponent_field(x, w, d, k);
    // Digits before the point are taken off the d significant ones. 12.345 with G10.3 has exponent
    // 1, so it gets one decimal: 12.3 in six columns, then four blanks. The scale factor has no
    // effect in this form.
    decimals = d - (r.exponent + 1);
  }
  // Four columns belong to the trailing blanks, so a narrower field has no room for a number.
  if (w < 5) return repeat_char(w, '*');
  const std::string fixed = fixed_field(x, w - 4, decimals);
  // The inner field overflowed; the asterisks must cover the blanks as well.
  if (fixed.find('*') != std::string::npos) return repeat_char(w, '*');
  return fixed + "    ";
}

// ---------------------------------------------------------------------------------------------
// Writing

class Writer {
 public:
  // Both arguments are kept by reference and must outlive the writer.
  Writer(const std::string& layout, std::vector<std::string>& lines)
      : layout_(layout), lines_(lines) {}

  // Skips and tabs only move `pos_`; the gap is filled with blanks when something is next written,
  // so blanks at the end of a line are not produced. After a tab back, text is overwritten:
  // abcdef, T3, then XY gives abXYef.
  void put(std::string_view s) {
    if (pos_ > record_.size()) record_.append(pos_ - record_.size(), ' ');
    // Only the part that lies over existing text replaces it, and the rest of `s` extends the
    // record.
    const std::size_t overlap = std::min(s.size(), record_.size() - pos_);
    record_.replace(pos_, overlap, s);
    pos_ += s.size();
  }
  void skip(int n) { pos_ += static_cast<std::size_t>(n); }
  void tab(int column) { pos_ = static_cast<std::size_t>(column - 1); }
  void end_line() {
    lines_.push_back(std::move(record_));
    // A moved-from string has unspecified contents, so it is cleared before the next record.
    record_.clear();
    pos_ = 0;
  }

  void value(const EditItem& item, const EditValue& v, int scale) {
    switch (item.code) {
      case Code::a: {
        expect(v, EditValue::Kind::text, "A");
        const std::string_view t = v.text();
        // The width is negative only when the layout gave none, and then the text is written at
        // its own length.
        if (item.width < 0) {
          put(t);
        } else if (static_cast<int>(t.size()) >= item.width) {
          // A narrow field keeps the leftmost characters, unlike numbers, which turn into
          // asterisks; a wide one pads on the left.
          put(t.substr(0, static_cast<std::size_t>(item.width)));
        } else {
          put(repeat_char(item.width - static_cast<int>(t.size()), ' '));
          put(t);
        }
        return;
      }
      case Code::i:
        expect(v, EditValue::Kind::integer, "I");
        put(right_justify(std::to_string(v.integer()), item.width));
        return;
      case Code::l:
        expect(v, EditValue::Kind::logical, "L");
        put(right_justify(v.logical() ? "T" : "F", item.width));
        return;
      case Code::f:
        expect(v, EditValue::Kind::real, "F");
        put(fixed_field(v.real(), item.width, item.decimals));
        return;
      case Code::e:
        expect(v, EditValue::Kind::real, "E");
        put(exponent_field(v.real(), item.width, item.decimals, scale));
        return;
      case Code::g:
        expect(v, EditValue::Kind::real, "G");
        put(general_field(v.real(), item.width, item.decimals, scale));
        return;
      default:
        return;
    }
  }

 private:
  // The kind must match exactly: an integer given to F, for example, is an error and is not
  // converted.
  void expect(const EditValue& v, EditValue::Kind kind, std::string_view code) const {
    if (v.kind() != kind) bad_layout(layout_, "value of the wrong kind for " + std::string(code));
  }

  const std::string& layout_;
  std::vector<std::string>& lines_;
  std::string record_;
  std::size_t pos_ = 0;
};

bool takes_value(Code code) {
  return code == Code::a || code == Code::i || code == Code::l || code == Code::f ||
         code == Code::e || code == Code::g;
}

}  // namespace

EditLayout::EditLayout(std::string_view layout) : text_(layout) {
  LayoutReader reader(layout);
  items_ = reader.read(reversion_);
  bool any_value = false;
  for (const EditItem& item : items_) any_value = any_value || takes_value(item.code);
  // Placing the reversion point behind the last item makes `format` reject surplus values when no
  // code could ever take them.
  if (!any_value) reversion_ = items_.size();  // nothing to repeat for
}

// Appends to `lines` without clearing it. An error found during the walk can therefore leave the
// lines already finished in the caller's vector.
void EditLayout::format(EditValues values, std::vector<std::string>& lines) const {
  Writer out(text_, lines);
  std::size_t next = 0;  // next value
  int scale = 0;
  struct Group {
    std::size_t open;
    int left;
  };
  std::vector<Group> groups;
  std::size_t i = 0;
  // Each pass must take at least one value before it may revert. Without this, (I5,2(1X)) with two
  // values would repeat its group forever; with it, the second pass throws.
  bool used_since_start = false;
  while (true) {
    if (i >= items_.size()) {
      if (next >= values.size()) break;
      if (!used_since_start || reversion_ >= items_.size()) {
        bad_layout(text_, "more values than the layout can take");
      }
      out.end_line();
      groups.clear();
      i = reversion_;
      used_since_start = false;
      continue;
    }
    const EditItem& item = items_[i];
    switch (item.code) {
      case Code::text:
        out.put(item.text);
        break;
      case Code::blanks:
        out.skip(item.repeat);
        break;
      case Code::tab:
        out.tab(item.repeat);
        break;
      case Code::slash:
        for (int r = 0; r < item.repeat; ++r) out.end_line();
        break;
      case Code::scale:
        // The factor stays in force for later items, through groups and reversion, until another P
        // changes it.
        scale = item.repeat;
        break;
      case Code::open:
        groups.push_back({i, item.repeat});
        break;
      case Code::close:
        // The innermost group is on top of the stack. While passes are left the walk jumps to the
        // item after the open one, so the count is not set again.
        if (!groups.empty() && --groups.back().left > 0) {
          i = groups.back().open + 1;
          continue;
        }
        if (!groups.empty()) groups.pop_back();
        break;
      default:
        for (int r = 0; r < item.repeat; ++r) {
          // The first code without a value ends the output, but text before it has been written:
          // (I3,' a',I3) with the single value 1 gives the 1, then a, and stops. An empty value
          // list thus still prints leading text.
          if (next >= values.size()) {
            out.end_line();
            return;
          }
          out.value(item, values[next++], scale);
          used_since_start = true;
        }
        break;
    }
    ++i;
  }
  // The last record is closed even when empty, so a layout without items yields one empty line.
  out.end_line();
}

std::vector<std::string> EditLayout::format(EditValues values) const {
  std::vector<std::string> lines;
  format(values, lines);
  return lines;
}

std::vector<std::string> edit_lines(std::string_view layout, EditValues values) {
  return EditLayout(layout).format(values);
}

std::vector<std::string> edit_lines(std::string_view layout,
                                    std::initializer_list<EditValue> values) {
  return edit_lines(layout, EditValues(values.begin(), values.size()));
}

std::string edit_text(std::string_view layout, EditValues values) {
  std::string joined;
  const std::vector<std::string> lines = edit_lines(layout, values);
  // Line breaks go between lines only, so the result has none at its end.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined += '\n';
    joined += lines[k];
  }
  return joined;
}

std::string edit_text(std::string_view layout, std::initializer_list<EditValue> values) {
  return edit_text(layout, EditValues(values.begin(), values.size()));
}

int edit_internal(std::span<char> target, std::string_view layout, EditValues values) {
  const std::vector<std::string> lines = edit_lines(layout, values);
  // The target stands for a single record, so a layout that yields several lines, or one longer
  // than the target, assigns an empty text and returns 1. Layout errors still throw.
  if (lines.size() != 1 || lines.front().size() > target.size()) {
    assign_text(target, {});
    return 1;
  }
  assign_text(target, lines.front());
  return 0;
}

int edit_internal(std::span<char> target, std::string_view layout,
                  std::initializer_list<EditValue> values) {
  return edit_internal(target, layout, EditValues(values.begin(), values.size()));
}

std::string list_directed_line(std::span<const std::string_view> items) {
  // No items give an empty line, without the leading blank that other lines start with.
  if (items.empty()) return {};
  std::string line = " ";
  for (std::string_view item : items) line += item;
  return line;
}

std::string list_directed_line(std::initializer_list<std::string_view> items) {
  return list_directed_line(std::span<const std::string_view>(items.begin(), items.size()));
}

int edit_write(std::FILE* stream, std::string_view layout, EditValues values, LineEnd last) {
  // All lines are formatted before the first is written, so a layout error throws with nothing
  // sent to the stream. A failed write, by contrast, can leave earlier lines behind.
  const std::vector<std::string> lines = edit_lines(layout, values);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (std::fwrite(lines[k].data(), 1, lines[k].size(), stream) != lines[k].size()) return 1;
    // Inner lines end with a newline in every case; `last` decides only about the final one.
    if ((k + 1 < lines.size() || last == LineEnd::end) && std::fputc('\n', stream) == EOF) {
      return 1;
    }
  }
  // Flushing brings errors of buffered output to light here, while the caller can still be told.
  return std::fflush(stream) == 0 ? 0 : 1;
}

int edit_write(std::FILE* stream, std::string_view layout, std::initializer_list<EditValue> values,
               LineEnd last) {
  return edit_write(stream, layout, EditValues(values.begin(), values.size()), last);
}

}  // namespace kald
