// The one edit-code formatter of the estimation programs. Every record line, results file and
// message layout is stated as an edit-code layout such as "(1X,A12,2X,1PG14.7,2X,I8)"; this
// formatter turns the layout and its values into lines.
//
// Codes (either case; blanks between items mean nothing; commas may be left out where the items
// stay distinct): 'text' or "text" (a doubled quote stands for one), nX, Tc, /, A, Aw, Iw, Fw.d,
// Ew.d, Gw.d, Lw, kP (1P before E and G: one digit before the point in exponent form), r before
// a value code or a group (r(...)). Values are used in order; the layout is left at the first
// value code that finds no value, or at its end. More values than the layout takes start a new
// line at the last top-level group (or at the start when there is none). X and T only move the
// position: their blanks appear when something is written after them.
//
// Numbers are rounded from their exact binary value to nearest; an exact decimal tie goes the
// way printf rounds it (to even). A field that cannot hold its value is filled with asterisks.
//
// A layout that cannot be read, or a value of the wrong kind for its code, is a programming
// error and throws std::invalid_argument; failures to write a file are reported by flags.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.h"

namespace kald {

// One value of a write. A text value refers to the caller's characters: keep them alive until
// the write returns. A FixedText is written at its full declared length; pass .trimmed() where a
// layout wants the trimmed text.
class EditValue {
 public:
  enum class Kind { integer, real, text, logical };

  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) EditValue(T v)
      : kind_(Kind::integer), integer_(static_cast<std::int64_t>(v)) {}  // NOLINT
  EditValue(double v) : kind_(Kind::real), real_(v) {}                   // NOLINT
  EditValue(bool v) : kind_(Kind::logical), logical_(v) {}               // NOLINT
  EditValue(std::string_view v) : kind_(Kind::text), text_(v) {}         // NOLINT
  EditValue(const char* v) : EditValue(std::string_view(v)) {}           // NOLINT
  EditValue(const std::string& v) : EditValue(std::string_view(v)) {}    // NOLINT
  template <std::size_t N>
  EditValue(const FixedText<N>& v) : EditValue(v.view()) {}  // NOLINT

  Kind kind() const { return kind_; }
  std::int64_t integer() const { return integer_; }
  double real() const { return real_; }
  bool logical() const { return logical_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  std::int64_t integer_ = 0;
  double real_ = 0.0;
  bool logical_ = false;
  std::string_view text_;
};

using EditValues = std::span<const EditValue>;

// One item of a read layout.
struct EditItem {
  enum class Code { text, blanks, tab, slash, scale, a, i, f, e, g, l, open, close };
  Code code = Code::text;
  int repeat = 1;    // r of rX..., r(...), r/; n of nX; c of Tc; k of kP
  int width = -1;    // w; -1 for A without a width
  int decimals = 0;  // d
  int partner = 0;   // index of the matching close (for open) or open (for close)
  std::string text;  // quoted text
};

// A layout read once, for writers that use the same layout many times.
class EditLayout {
 public:
  explicit EditLayout(std::string_view layout);

  // Appends the lines of one write to `lines`: a layout always yields at least one line, and
  // "(/,/)" yields three empty ones.
  void format(EditValues values, std::vector<std::string>& lines) const;
  std::vector<std::string> format(EditValues values) const;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<EditItem> items_;
  std::size_t reversion_ = 0;  // item where a layout starts again when values remain
};

// The lines that `layout` writes for `values`.
std::vector<std::string> edit_lines(std::string_view layout, EditValues values);
std::vector<std::string> edit_lines(std::string_view layout,
                                    std::initializer_list<EditValue> values = {});

// The lines of one write joined by '\n' (no '\n' after the last one): handy for single-line
// layouts and for tests.
std::string edit_text(std::string_view layout, std::initializer_list<EditValue> values = {});
std::string edit_text(std::string_view layout, EditValues values);

// Internal write: the single line of the write placed at the start of `target`, the rest blank.
// Returns 1 (leaving `target` blank) when the write yields more than one line or a line longer
// than `target`, else 0.
[[nodiscard]] int edit_internal(std::span<char> target, std::string_view layout, EditValues values);
[[nodiscard]] int edit_internal(std::span<char> target, std::string_view layout,
                                std::initializer_list<EditValue> values);

// A list-directed text line: one blank, then the items one after another; no items give an
// empty line.
std::string list_directed_line(std::initializer_list<std::string_view> items);
std::string list_directed_line(std::span<const std::string_view> items);

// How a write leaves its last line: ended, or open for the next write to continue it.
enum class LineEnd { end, open };

// Writes the lines of a layout to a stream (the screen): 0, or 1 when the stream fails.
[[nodiscard]] int edit_write(std::FILE* stream, std::string_view layout, EditValues values,
                             LineEnd last = LineEnd::end);
[[nodiscard]] int edit_write(std::FILE* stream, std::string_view layout,
                             std::initializer_list<EditValue> values = {},
                             LineEnd last = LineEnd::end);

}  // namespace kald
