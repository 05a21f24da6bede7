/*
 * Reads the settings for derivatives that another program supplies: two lines of the control file,
 * then a JUPITER interface file. The results go into the shared `kalddata`, whose parameter and
 * observation lists (`apar`, `itrans`, `dercom`, `aobs`) must be filled before the interface file
 * is read, because its names are looked up there. `InterfaceFileReader` takes most values through
 * `FreeFormatInput`, turns names into numbers, then checks ties and DERCOM against the control
 * file. Its steps return false on the first failure, and the two public functions turn that into
 * `ifail`.
 */
#include "external_derivatives.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kalddata.h"
#include "section_lines.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

// Code in `itrans` for a fixed parameter. Other negative codes are ties, so -12 means tied to
// parameter 12, and codes from 0 up are adjustable.
constexpr std::int32_t fixed_code = -1000000;

// A tied code is minus the parent's number, which may exceed 9999.
bool is_tied(std::int32_t code) { return code < 0 && code != fixed_code; }
bool is_adjustable(std::int32_t code) { return code >= 0; }

// The first line is kept whole as the command, so it may hold blanks; of the second only item 1
// counts. spacesub_ has to run before the line is split and remchar_ after it on the stored name,
// so that a quoted name with blanks stays one item.
bool read_command_section(ControlFile& file) {
  KaldData& d = kalddata;
  std::int32_t ifail = 0;
  find_header_(ifail, file, "* derivatives command line", d.cline.span());
  if (ifail != 0 || !next_line(file)) return false;
  d.comjac = d.cline.view();
  if (!next_line(file)) return false;
  spacesub_(d.cline.span());
  const LineItems items(d.cline);
  if (!has_items(items, 1, file)) return false;
  d.extderfle = items[1];
  remchar_(d.extderfle.span(), substitute_char);
  return true;
}

// Values of a free-format read from a text unit: separated by blanks, tabs, commas or ends of
// line, a text value being a word or a quoted string. Each read starts on a new line and goes
// on over as many lines as it needs.
class FreeFormatInput {
 public:
  FreeFormatInput(UnitTable& units, int unit) : units_(units), unit_(unit) {}

  void start_read() { have_line_ = false; }

  // The next value; `end` or `error` when the file ends or cannot be read first.
  ReadStatus value(std::string& text) {
    // Passes over empty lines and runs of separators until a value starts. Adjacent commas do not
    // make an empty value: "3,,4" gives 3, then 4, since the second call skips both commas.
    for (;;) {
      if (!have_line_) {
        const ReadStatus status = units_.read_line(unit_, line_);
        if (status != ReadStatus::ok) return status;
        have_line_ = true;
        pos_ = 0;
      }
      while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) break;
      have_line_ = false;
    }
    text.clear();
    const char first = line_[pos_];
    if (first == '\'' || first == '"') {
      // A doubled quote inside the string stands for one quote character.
      ++pos_;
      for (;;) {
        // A string must close on the line where it opens. 'a''b' gives a'b, and '' gives an empty
        // value with status ok.
        if (pos_ >= line_.size()) return ReadStatus::error;
        if (line_[pos_] == first) {
          if (pos_ + 1 < line_.size() && line_[pos_ + 1] == first) {
            text.push_back(first);
            pos_ += 2;
            continue;
          }
          ++pos_;
          return ReadStatus::ok;
        }
        text.push_back(line_[pos_++]);
      }
    }
    while (pos_ < line_.size() && !is_separator(line_[pos_])) text.push_back(line_[pos_++]);
    return ReadStatus::ok;
  }

  // The next whole line, unchanged.
  ReadStatus whole_line(std::string& text) {
    have_line_ = false;
    return units_.read_line(unit_, text);
  }

 private:
  // The carriage return counts as a separator, so that files with CR LF line ends do not leave it
  // on the last word of a line.
  static bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

  UnitTable& units_;
  int unit_;
  std::string line_;
  std::size_t pos_ = 0;
  bool have_line_ = false;
};

class InterfaceFileReader {
 public:
  InterfaceFileReader(UnitTable& units, int unit, std::string name)
      : units_(units), unit_(unit), input_(units, unit), name_(std::move(name)) {}

  bool read() {
    // The steps follow the order of the file and build on each other: the counts size the arrays,
    // the arrays receive the numbers found for the names, and the checks read those arrays. The
    // chain stops at the first failure, so no later step can replace its message.
    return read_derfile() && read_counts() && allocate() && read_orientation() &&
           read_derformat() && read_parameters() && read_dependents() && check_ties() &&
           check_dercom();
  }

 private:
  bool fail(ReadStatus status, std::string_view item) {
    const std::string what =
        status == ReadStatus::end ? "Unexpected end encountered to" : "Error reading";
    return refuse_with(what + " JUPITER derivatives interface file " + name_ + "; trying to read " +
                       std::string(item) + ".");
  }

  bool read_text(std::string& text, std::string_view item) {
    const ReadStatus status = input_.value(text);
    return status == ReadStatus::ok || fail(status, item);
  }

  bool read_integer(std::int32_t& value, std::string_view item) {
    std::string text;
    if (!read_text(text, item)) return false;
    return read_int_item(text, value) || fail(ReadStatus::error, item);
  }

  bool read_derfile() {
    std::string line;
    for (;;) {
      const ReadStatus status = units_.read_line(unit_, line);
      if (status != ReadStatus::ok) return fail(status, "DERFILE");
      FixedText<2000> text(line);
      shiftl_(text.span());
      // Comment lines are skipped only up to the DERFILE line; further down a leading # is read as
      // data. The shift to the left lets an indented # be seen as well.
      if (text.blank() || text[0] == '#') continue;
      spacesub_(text.span());
      const LineItems items(text);
      if (items.count() < 1) return fail(ReadStatus::error, "DERFILE");
      kalddata.extderfle = items[1];
      remchar_(kalddata.extderfle.span(), substitute_char);
      return true;
    }
  }

  bool read_counts() {
    KaldData& d = kalddata;
    input_.start_read();
    if (!read_integer(d.di_nskip, "NSKIP")) return false;
    // NSKIP has a line to itself, as the rest of that line is dropped here; NDEP and NPAR may
    // share the next line or be spread over several.
    input_.start_read();
    if (!read_integer(d.di_ndep, "NDEP or NPAR") || !read_integer(d.di_npar, "NDEP or NPAR"))
      return false;
    if (d.di_ndep < 1 || d.di_npar < 1)
      return refuse_with(
          "Illegal value supplied for NDEP or NPAR in JUPITER derivatives interface "
          "file " +
          name_ + ".");
    return true;
  }

  bool allocate() {
    KaldData& d = kalddata;
    if (kald_allocate(d.di_par, 1, d.di_npar, 0) && kald_allocate(d.di_ies, 1, d.di_npar, 0) &&
        kald_allocate(d.di_parent, 1, d.di_npar, 0) && kald_allocate(d.di_obs, 1, d.di_ndep, 0))
      return true;
    return refuse_with(
        "Error allocating memory for handling external derivatives supplied in JUPITER format.");
  }

  bool read_orientation() {
    KaldData& d = kalddata;
    std::string line;
    const ReadStatus status = input_.whole_line(line);
    if (status != ReadStatus::ok) return fail(status, "ORIENTATION");
    d.di_orientation = line;
    d.di_orientation.to_lower();
    const std::string_view text = d.di_orientation.view();
    if (text.find("row/dep") != std::string_view::npos ||
        text.find("row/par") != std::string_view::npos)
      return true;
    return refuse_with("ORIENTATION variable in JUPITER derivatives interface file " + name_ +
                       " must be \"ROW/DEP\" or \"ROW/PAR\".");
  }

  bool read_derformat() {
    std::string text;
    input_.start_read();
    // An unquoted value ends at a blank or comma, so a format such as (5(1x,f8.3)) has to be
    // quoted; without quotes only (5(1x is kept.
    if (!read_text(text, "DERFORMAT")) return false;
    kalddata.di_derformat = text;
    kalddata.di_derformat.to_lower();
    return true;
  }

  // A heading of one word that must contain `key` in any case.
  bool read_heading(std::string_view key, std::string_view item) {
    std::string text;
    input_.start_read();
    if (!read_text(text, item)) return false;
    FixedText<25> heading(text);
    heading.to_lower();
    return heading.view().find(key) != std::string_view::npos || fail(ReadStatus::error, item);
  }

  bool read_names(int count, std::vector<Text20>& names, std::string_view item) {
    // One read serves the whole list, so the names may be set out over several lines. With too few
    // names it runs on into the following heading or the end of the file.
    input_.start_read();
    names.assign(static_cast<std::size_t>(count), Text20{});
    for (Text20& name : names) {
      std::string text;
      if (!read_text(text, item)) return false;
      name = text;
      name.to_lower();
    }
    return true;
  }

  bool read_parameters() {
    KaldData& d = kalddata;
    std::vector<Text20> names;
    if (!read_heading("param", "parameter names") ||
        !read_names(d.di_npar, names, "parameter names"))
      return false;
    const int nparams = d.apar.allocated() ? std::min(d.npar, d.apar.upper()) : 0;
    // Each lookup starts at the parameter found before it, so that with duplicate names a later
    // entry may be found.
    int p = 1;
    for (int i = 1; i <= d.di_npar; ++i) {
      // Only the first 12 characters of a cited name take part in the search.
      Text12 key(names[static_cast<std::size_t>(i - 1)].columns(1, 12));
      int bad = 0;
      which1_(bad, nparams, p, d.apar.data(), key.span());
      if (bad != 0)
        return refuse_with("Unrecognized parameter \"" + key.str() +
                           "\" cited in JUPITER derivatives interface file " + name_ + ".");
      d.di_par(i) = p;
      std::int32_t ies = 0;
      std::int32_t children = 0;
      // Counts the adjustable parameters up to and including p, and the parameters tied to p. With
      // codes 0, -1000000, 0, -3 and p = 3, parameters 1 and 3 make the first count 2, and
      // parameter 4 makes the second 1. For a tied or fixed p the first count covers those before
      // it.
      for (int j = 1; j <= nparams; ++j) {
        if (j <= p && is_adjustable(d.itrans(j))) ++ies;
        if (d.itrans(j) == -p) ++children;
      }
      d.di_ies(i) = ies;
      d.di_parent(i) = children;
    }
    return true;
  }

  bool read_dependents() {
    KaldData& d = kalddata;
    std::vector<Text20> names;
    if (!read_heading("depen", "dependent names") ||
        !read_names(d.di_ndep, names, "dependent names"))
      return false;
    const int nobs = d.aobs.allocated() ? std::min(d.nobs, d.aobs.upper()) : 0;
    for (int i = 1; i <= d.di_ndep; ++i) {
      const Text20& name = names[static_cast<std::size_t>(i - 1)];
      int found = 0;
      // The search starts at row 1 each time, so a repeated observation name gives its first row.
      for (int row = 1; row <= nobs && found == 0; ++row) {
        if (d.aobs(row) == name) found = row;
      }
      if (found == 0)
        return refuse_with("Unrecognized dependent (observation) \"" + name.str() +
                           "\" cited in JUPITER derivatives interface file " + name_ + ".");
      d.di_obs(i) = found;
    }
    return true;
  }

  static bool is_cited(int p) {
    const KaldData& d = kalddata;
    for (int i = 1; i <= d.di_npar; ++i) {
      if (d.di_par(i) == p) return true;
    }
    return false;
  }

  // First every child of a cited parent must be cited, then the parent of every cited child. If
  // parameter 4 has code -3, citing only 3 fails in the first loop, where `di_parent` is 1, and
  // citing only 4 fails in the second, where is_cited(3) is false.
  bool check_ties() const {
    const KaldData& d = kalddata;
    const int nparams = std::min(d.npar, d.itrans.upper());
    bool paired = true;
    for (int i = 1; i <= d.di_npar && paired; ++i) {
      if (d.di_parent(i) <= 0) continue;
      for (int j = 1; j <= nparams && paired; ++j) {
        if (d.itrans(j) == -d.di_par(i) && !is_cited(j)) paired = false;
      }
    }
    for (int i = 1; i <= d.di_npar && paired; ++i) {
      const std::int32_t code = d.itrans(d.di_par(i));
      if (is_tied(code) && !is_cited(-code)) paired = false;
    }
    if (paired) return true;
    return refuse_with(
        "Both a tied parameter and its parent parameter must be cited in the JUPITER derivatives "
        "interface file, or neither must be cited.");
  }

  bool check_dercom() const {
    const KaldData& d = kalddata;
    const int nparams = std::min(d.npar, std::min(d.itrans.upper(), d.dercom.upper()));
    // With observations left out, the file cannot give all derivatives for a parameter, so each
    // adjustable one needs a non-zero DERCOM, cited or not.
    if (d.di_ndep < d.nobs) {
      for (int p = 1; p <= nparams; ++p) {
        if (is_adjustable(d.itrans(p)) && d.dercom(p) == 0)
          return refuse_with(
              "If a JUPITER-protocol external derivatives file is supplied in which some "
              "dependents (ie. observations) are ommitted, then DERCOM must be non-zero for all "
              "adjustable parameters.");
      }
      return true;
    }
    // Everything is cited, so the file gives all the derivatives and DERCOM has to be 0, for tied
    // parameters too.
    if (d.di_npar >= d.npar) {
      for (int p = 1; p <= nparams; ++p) {
        if (d.itrans(p) != fixed_code && d.dercom(p) != 0)
          return refuse_with(
              "All dependents (observations) and adjustable parameters in (J_)KALD control file "
              "are cited in JUPITER derivatives interface file. All parameters (except for fixed "
              "ones) must therefore have a DERCOM value of zero.");
      }
      return true;
    }
    // Some parameters are left out. With 10 parameters of which 6 are cited, an adjustable one
    // among the 6 needs DERCOM 0 and one among the other 4 a non-zero value. Tied parameters are
    // passed over here.
    for (int p = 1; p <= nparams; ++p) {
      if (!is_adjustable(d.itrans(p))) continue;
      const std::string name = d.apar(p).str();
      if (is_cited(p) && d.dercom(p) != 0)
        return refuse_with(
            "All dependents (observations) in (J_)KALD control file are cited in JUPITER "
            "derivatives interface file. Parameter \"" +
            name + "\" cited in this file must have DERCOM value of zero.");
      if (!is_cited(p) && d.dercom(p) == 0)
        return refuse_with("Parameter \"" + name +
                           "\" is not cited in JUPITER derivatives interface file and must thus "
                           "have a non-zero DERCOM value.");
    }
    return true;
  }

  UnitTable& units_;
  int unit_;
  FreeFormatInput input_;
  std::string name_;
};

}  // namespace

void read_derivatives_command_line(std::int32_t& ifail, ControlFile& file) {
  ifail = 0;
  if (kalddata.jacfile == 0) return;
  ifail = read_command_section(file) ? 0 : 1;
}

void read_deriv_int_file_(std::int32_t& ifail, std::int32_t iunit) {
  KaldData& d = kalddata;
  // The copy must be made before the read, which overwrites `extderfle` with the name found in the
  // file.
  d.di_derfile = d.extderfle;
  FixedText<260> quoted;
  addquote_(d.di_derfile.view(), quoted.span());
  const std::string name = quoted.str();
  UnitTable& units = kald_units();
  if (units.open(iunit, d.di_derfile.view(), FileAction::read) != 0) {
    ifail = 1;
    set_errmsg("Cannot open JUPITER derivatives interface file " + name + ".");
    return;
  }
  InterfaceFileReader reader(units, iunit, name);
  ifail = reader.read() ? 0 : 1;
  // Reached after a failed read too, so the unit is not left open.
  units.close(iunit);
}

}  // namespace kald
