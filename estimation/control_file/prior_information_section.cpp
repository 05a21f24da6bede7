/*
 * Reads the prior information items into rows `nobs` + 1 to `nobs` + `nprior` of `kalddata` and
 * turns their parameter terms into Jacobian elements. `prrrd_` takes one of two paths, a
 * word-by-word state machine or records of a fixed item count, and both store through
 * `store_element`, which picks the full or the compressed matrix. Parameter names, `itrans`, the
 * observation groups and the row arrays must be in place beforehand, because items are checked
 * against them. A failure leaves its message in `kalddata.errmsg` and travels up as false to
 * `prrrd_`, which then leaves the flag at 1.
 */
#include "prior_information_section.h"

#include <string>
#include <string_view>
#include <vector>

#include "build_variant.h"
#include "compressed_jacobian.h"
#include "kalddata.h"
#include "number_io.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// Only a word standing alone counts: "-" is an operator, "-2.5" is a number.
bool is_operator(std::string_view word) {
  return word == "*" || word == "+" || word == "-" || word == "=";
}

bool read_number(std::string_view word, double& value) {
  return !is_operator(word) && read_real_item(word, value);
}

// The words of a line, split at blanks and tabs only.
std::vector<std::string_view> line_words(std::string_view line) {
  // The views point into `line`, here `kalddata.cline`, so they hold only until the next line is
  // read. A comma stays part of its word, unlike in `LineItems`.
  std::vector<std::string_view> words;
  const std::size_t n = len_trim(line);
  std::size_t i = 0;
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string line_and_file(const ControlFile& file) {
  return std::to_string(file.line_number()) + " of file " + file.quoted_name();
}

bool reading_error(const ControlFile& file) {
  return refuse_with("Error reading prior information from line " + line_and_file(file));
}

// The next line of the section into `cline`; `comments` passes over blank and comment lines.
bool next_prior_line(ControlFile& file, bool comments) {
  KaldData& d = kalddata;
  for (;;) {
    const ReadStatus status = file.read_line(d.cline.span());
    if (status == ReadStatus::end) return prior_information_ended(file);
    if (status == ReadStatus::error) {
      return refuse_with("Error reading line " + std::to_string(file.line_number() + 1) +
                         " of KALD control file " + file.quoted_name() + ".");
    }
    // Without `comments` even a blank line is returned; `RecordReader` copes because such a line
    // adds no items.
    if (!comments) return true;
    // The MPI build passes over blank lines only.
    if (is_mpi_build() ? len_trim(d.cline.view()) != 0 : !skipline_(d.cline.span())) return true;
  }
}

// The column of `ipar` among the adjustable parameters.
int adjustable_column(int ipar) {
  // Fixed and tied parameters have no column. With `itrans` 0, 2, 1 the third parameter gets
  // column 2. The caller must have checked that `ipar` itself is adjustable, otherwise the result
  // is the column of an earlier parameter, or 0.
  int column = 0;
  for (int i = 1; i <= ipar; ++i) {
    if (kalddata.itrans(i) == 0 || kalddata.itrans(i) == 1) ++column;
  }
  return column;
}

// Element (row, column) of the Jacobian, in the full array or the compressed store.
bool store_element(int row, int column, double value) {
  KaldData& d = kalddata;
  if (d.maxcompdim <= 1) {
    if (!d.x.contains(row, column)) return refuse_with(allocation_failure_message);
    d.x(row, column) = value;
    return true;
  }
  std::int32_t bad = 0;
  store_value_(bad, d.ncompdim, d.xc, d.ixc, value, row, column);
  if (bad != 0) {
    return refuse_with("MAXCOMPDIM must be set larger for greater compressed storage capacity.");
  }
  // The position left in `ifound_c` is carried into `istart_c` for the next store; `prrrd_` sets
  // it to 0 before the first item.
  d.istart_c = d.ifound_c;
  return true;
}

// Zeroes the row in the full array, since later only the elements named in the file are written.
// The compressed store is left alone, and a row outside the array is passed over here and refused
// by `store_element`.
void clear_row(int row) {
  KaldData& d = kalddata;
  if (d.maxcompdim > 1 || !d.x.allocated() || row > d.x.rows()) return;
  for (int k = 1; k <= d.x.cols(); ++k) d.x(row, k) = 0.0;
}

// `hint` goes in as the starting guess and comes back as the group index, so `group` is meaningful
// only when the result is true.
bool find_group(std::string_view word, int& group) {
  Text12 name(word);
  name.to_lower();
  int hint = 1;
  int bad = 0;
  which1_(bad, kalddata.nobsgp, hint, kalddata.obgnme.data(), name.span());
  group = hint;
  return bad == 0;
}

bool unknown_group(std::string_view word, const ControlFile& file) {
  Text12 name(word);
  name.to_lower();
  return refuse_with("Unrecognised observation group (\"" + name.str() + "\") on line " +
                     line_and_file(file));
}

// A parameter reference of a term: its column among the adjustable parameters.
bool parameter_column(std::string_view word, const ControlFile& file, int& column) {
  KaldData& d = kalddata;
  std::string lower(word.substr(0, 4));
  for (char& c : lower) c = lower_char(c);
  // For "Log(ro1)" the lower-cased first four characters match, and dropping them and the last
  // character leaves "ro1".
  const bool logged = lower == "log(";
  const std::string_view name_part = logged ? word.substr(4, word.size() - 5) : word;
  Text12 name(name_part);
  name.to_lower();
  int ipar = 0;
  for (int i = 1; i <= d.npar; ++i) {
    if (d.apar(i) == name) {
      ipar = i;
      break;
    }
  }
  if (ipar == 0) {
    return refuse_with("Incorrect parameter name or improper syntax in prior information: line " +
                       line_and_file(file));
  }
  const std::string quoted = "\"" + d.apar(ipar).str() + "\"";
  const std::string at = " on line " + line_and_file(file);
  // The reference has to agree with the transformation: code 0 is cited by its bare name, code 1
  // as log(name), and other codes have no column. This must be settled before `adjustable_column`
  // is called.
  const std::int32_t code = d.itrans(ipar);
  if (code != 0 && code != 1) {
    return refuse_with("Parameter cited in prior information is fixed or tied: parameter " +
                       quoted + at);
  }
  if (code == 1 && !logged) {
    return refuse_with(
        "Log transformed parameter referenced as untransformed in prior information: parameter " +
        quoted + at);
  }
  if (code == 0 && logged) {
    return refuse_with(
        "Untransformed parameter referenced as log-transformed in prior information: parameter " +
        quoted + at);
  }
  column = adjustable_column(ipar);
  return true;
}

// What the next word must be. In "pi1 2.0 * log(ro1) - 1.5 * h2 = 3.1 1.0 grp" the states run
// label, factor, star, parameter, operation, then back to factor for the second term; "=" leads on
// to value, weight and group.
enum class Expect { label, factor, star, parameter, operation, value, weight, group, done };

bool read_free_item(int row, ControlFile& file) {
  KaldData& d = kalddata;
  clear_row(row);
  // -1 stands for no group and remains if the item ends at its weight.
  d.nobgnm(row) = -1;
  Expect expect = Expect::label;
  double factor = 0.0;
  double sign = 1.0;
  while (expect != Expect::done) {
    // `expect`, `factor` and `sign` outlive the line, so an item may be broken between words.
    // Words after the finished item are dropped, because the next item starts by reading a new
    // line.
    if (!next_prior_line(file, true)) return false;
    const std::vector<std::string_view> words = line_words(d.cline.view());
    for (std::size_t w = 0; w < words.size() && expect != Expect::done; ++w) {
      const std::string_view word = words[w];
      // A word starting with "&" is skipped in every state, so it never counts as part of the
      // item.
      if (word.front() == '&') continue;
      switch (expect) {
        case Expect::label: {
          Text20 label(word);
          label.to_lower();
          d.aobs(row) = label;
          expect = Expect::factor;
          break;
        }
        case Expect::factor:
          if (!read_number(word, factor)) return reading_error(file);
          // The operator before the term is folded into its factor: "- 1.5" stores -1.5 and "-
          // -1.5" stores 1.5. The sign then returns to plus.
          factor *= sign;
          sign = 1.0;
          expect = Expect::star;
          break;
        case Expect::star:
          if (word != "*") return reading_error(file);
          expect = Expect::parameter;
          break;
        case Expect::parameter: {
          if (is_operator(word)) return reading_error(file);
          int column = 0;
          if (!parameter_column(word, file, column)) return false;
          // A zero factor needs no store: the full row is already cleared, and the compressed
          // store is spared an entry. The parameter name is still checked.
          if (factor != 0.0 && !store_element(row, column, factor)) return false;
          expect = Expect::operation;
          break;
        }
        case Expect::operation:
          if (word == "+" || word == "-") {
            sign = word == "-" ? -1.0 : 1.0;
            expect = Expect::factor;
          } else if (word == "=") {
            expect = Expect::value;
          } else {
            return reading_error(file);
          }
          break;
        case Expect::value:
          if (!read_number(word, d.oval(row))) return reading_error(file);
          expect = Expect::weight;
          break;
        case Expect::weight:
          if (!read_number(word, d.owght(row))) return reading_error(file);
          // A weight that is the last word on its line ends the item without a group. Any word
          // after it, even a lone "&", makes a group compulsory, and after "&" it may come from
          // the next line.
          expect = w + 1 == words.size() ? Expect::done : Expect::group;
          break;
        case Expect::group: {
          int group = 0;
          if (!find_group(word, group)) return unknown_group(word, file);
          d.nobgnm(row) = group;
          expect = Expect::done;
          break;
        }
        case Expect::done:
          break;
      }
    }
  }
  return true;
}

// Free-format records of the tabulated form: items separated by blanks or commas, a record
// continuing over lines until it has its items, each record starting on a new line.
class RecordReader {
 public:
  explicit RecordReader(ControlFile& file) : file_(file) {}

  // Items beyond `count` on the last line are dropped, since each call starts with a fresh line.
  // Runs of separators count as one, so "a,,b" gives two items.
  bool read(std::size_t count, std::vector<std::string>& items) {
    items.clear();
    while (items.size() < count) {
      if (!next_prior_line(file_, false)) return false;
      const std::string_view line = kalddata.cline.view();
      const std::size_t n = len_trim(line);
      std::size_t i = 0;
      while (i < n && items.size() < count) {
        while (i < n && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string item;
        // Quotes keep blanks and commas inside one item, and an empty pair of quotes still counts
        // as an item. Without a closing quote the item runs to the end of the line.
        if (line[i] == '\'' || line[i] == '"') {
          const char quote = line[i++];
          while (i < n && line[i] != quote) item.push_back(line[i++]);
          ++i;
        } else {
          while (i < n && line[i] != ' ' && line[i] != ',' && line[i] != '\t') {
            item.push_back(line[i++]);
          }
        }
        items.push_back(item);
      }
    }
    return true;
  }

  bool error() const {
    return refuse_with("Error reading compressed prior information on or near line " +
                       line_and_file(file_));
  }

 private:
  ControlFile& file_;
};

bool read_tabulated(ControlFile& file) {
  KaldData& d = kalddata;
  RecordReader records(file);
  std::vector<std::string> items;
  for (int i = 1; i <= d.nprior; ++i) {
    const int row = d.nobs + i;
    // Label, value, weight and group; unlike the free form, the group is required here.
    if (!records.read(4, items)) return false;
    Text20 label(items[0]);
    label.to_lower();
    d.aobs(row) = label;
    if (!read_real_item(items[1], d.oval(row)) || !read_real_item(items[2], d.owght(row))) {
      return records.error();
    }
    int group = 0;
    if (!find_group(items[3], group)) return unknown_group(items[3], file);
    d.nobgnm(row) = group;
  }
  // The element records name only some columns, so the full rows must be zero before the first one
  // is stored.
  for (int i = 1; i <= d.nprior; ++i) clear_row(d.nobs + i);
  if (!records.read(1, items)) return false;
  std::int32_t count = 0;
  if (!read_int_item(items[0], count)) return records.error();
  // Each record is column, row, value. A count of zero or less reads no records and leaves the
  // rows as cleared.
  for (std::int32_t m = 1; m <= count; ++m) {
    if (!records.read(3, items)) return false;
    std::int32_t column = 0;
    std::int32_t row = 0;
    double value = 0.0;
    if (!read_int_item(items[0], column) || !read_int_item(items[1], row) ||
        !read_real_item(items[2], value)) {
      return records.error();
    }
    if (column < 1 || column > d.nespar) {
      return refuse_at_line(file, "Adjustable parameter index out of range at or near line ", ".");
    }
    // Rows up to `nobs` belong to the observations and must not be overwritten: with `nobs` 10 and
    // `nxrow` 12 only rows 11 and 12 pass.
    if (row <= d.nobs || row > d.nxrow) {
      return refuse_at_line(file, "Row index out of range at or near line ", ".");
    }
    if (!store_element(row, column, value)) return false;
  }
  return true;
}

}  // namespace

bool prior_information_ended(const ControlFile& file) {
  return refuse_with("Unexpected end encountered to file " + file.quoted_name() +
                     " while reading prior information.");
}

void prrrd_(std::int32_t& ifail, ControlFile& file, bool tabulated) {
  KaldData& d = kalddata;
  // The flag starts as failure and is cleared only after the last item, so every early return
  // reports an error. Rows filled before it keep their values.
  ifail = 1;
  if (d.maxcompdim > 1) d.istart_c = 0;
  if (tabulated) {
    if (!read_tabulated(file)) return;
  } else {
    for (int i = 1; i <= d.nprior; ++i) {
      if (!read_free_item(d.nobs + i, file)) return;
    }
  }
  ifail = 0;
}

void read_prior_information_section(std::int32_t& ifail, ControlFile& file, bool tabulated) {
  ifail = 0;
  // Without items the file is not touched, so the section header need not exist.
  if (kalddata.nprior < 1) return;
  find_header_(ifail, file, "* prior information", kalddata.cline.span());
  if (ifail != 0) return;
  prrrd_(ifail, file, tabulated);
}

}  // namespace kald
