/*
 * Reads the base control file behind a super-parameter run and fills `svd_parm_data` with its
 * parameters, weights and the matrix `tbx`. BaseStartup reads the sections in one forward pass,
 * counts the usable rows and columns, and then takes `tbx` either from a super parameter
 * definition file or from the weighted base Jacobian, which it may also scale. A slave start stops
 * after the parameters and model files. Each step returns false after putting its message in
 * `kalddata.errmsg`, and run() stops at the first failure. The steps depend on counts and arrays
 * set by earlier ones, so their order matters.
 */
#include "svd_assist_startup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binary_stream.h"
#include "control_file.h"
#include "fixed_text.h"
#include "kalddata.h"
#include "number_io.h"
#include "section_lines.h"
#include "svd_assist_data.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

// Values of `bitrans`: 1 for log, 0 for none, this code for fixed, and a negative parent index for
// tied. read_parameters marks tied parameters with -1 and read_ties then puts in the parent, so a
// parent at position 7 gives -7.
constexpr std::int32_t code_fixed = -1000000;
constexpr std::int32_t code_tied = -1;

// Fixed and tied codes are negative, so the adjustable parameters are those with code 0 or 1.
// Their order in the control file sets the column numbers of `tbx`.
constexpr bool adjustable(std::int32_t code) { return code == 0 || code == 1; }

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lower_char(c);
  return s;
}

std::string quoted(std::string_view name) {
  FixedText<260> text;
  addquote_(name, text.span());
  return text.str();
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Returns false so that a caller can store the message and leave in one statement.
bool fail_with(std::string_view text) {
  kalddata.errmsg = text;
  return false;
}

// Being false as well, it can stand after `||`: a successful allocation gives true, a failed one
// gives false with the message set.
bool memory_failure() {
  return fail_with("Cannot allocate sufficient memory to hold base parameter data.");
}

// Allocation of a start-up array; false with the base-data memory message.
template <typename T>
bool allocate(KaldArray<T>& a, std::int64_t n, const T& fill = T{}) {
  // The size arrives in 64 bits and is checked before the cast, so a large computed size is
  // reported as a memory failure and does not wrap round.
  if (n < 0 || n > std::numeric_limits<int>::max()) return memory_failure();
  return a.allocate(1, static_cast<int>(n), fill) || memory_failure();
}
template <typename T>
bool allocate(KaldMatrix<T>& a, std::int64_t rows, std::int64_t cols) {
  if (rows < 0 || cols < 0 || rows > std::numeric_limits<int>::max() ||
      cols > std::numeric_limits<int>::max())
    return memory_failure();
  return a.allocate(static_cast<int>(rows), static_cast<int>(cols)) || memory_failure();
}

bool contains(std::string_view text, std::string_view key) {
  return text.find(key) != std::string_view::npos;
}

std::string left_adjusted(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return std::string(text.substr(i));
}

// Holds one start-up from opening the control file to the finished arrays. It keeps only the file,
// its quoted name and the switches; the results go straight into the global data, so a failed run
// can leave them partly filled.
class BaseStartup {
 public:
  BaseStartup(std::int32_t& scaladj, bool slave, bool supbound)
      : scaladj_(scaladj), slave_(slave), supbound_(supbound) {}

  bool run();

 private:
  bool read_error() {
    return fail_with("Error reading base KALD control file " + ctl_ + "; check it with TIRSOK.");
  }
  bool line(std::string& text);
  bool nonblank_line(std::string& text);
  bool skip_to(std::string_view key, const std::string& missing);

  bool read_counts();
  bool read_bound_scaling();
  bool read_parameter_groups();
  bool read_parameters();
  bool read_ties();
  bool read_observation_groups();
  bool read_observations();
  bool read_model_files();
  bool read_prior_information();
  bool finish_counts();
  bool read_definition_file();
  bool load_base_jacobian();
  bool adjust_scales();
  bool adjust_by_bounds();
  bool adjust_by_group_sensitivity();
  void release_start_up_arrays();

  int group_index(std::string_view name) const;
  int observation_group_index(std::string_view name) const;
  void scale_column(int k, double factor);

  // A reference to the caller's variable: bound scaling sets it to 4 and a definition file sets it
  // to 0, and the caller sees the change even when the start-up fails later.
  std::int32_t& scaladj_;
  const bool slave_;
  const bool supbound_;
  ControlFile file_;
  std::string ctl_;
};

// Any status but ok is an error here, the end of the file included. The text also stays in
// `kalddata.cline`, which read_model_files relies on.
bool BaseStartup::line(std::string& text) {
  if (file_.read_line(kalddata.cline.span()) != ReadStatus::ok) return read_error();
  text = kalddata.cline.str();
  return true;
}

bool BaseStartup::nonblank_line(std::string& text) {
  do {
    if (!line(text)) return false;
  } while (is_blank(text));
  return true;
}

// The search only goes forward, so the sections must stand in the file in the order in which run()
// calls their readers. `key` must be in lower case, as the line is lowered before the comparison,
// and it may stand anywhere in the line.
bool BaseStartup::skip_to(std::string_view key, const std::string& missing) {
  for (;;) {
    const ReadStatus status = file_.read_line(kalddata.cline.span());
    if (status == ReadStatus::end) return fail_with(missing);
    if (status != ReadStatus::ok) return read_error();
    if (contains(lower(kalddata.cline.trimmed()), key)) return true;
  }
}

// Indices start at 1, so 0 can stand for a name that was not found.
int BaseStartup::group_index(std::string_view name) const {
  const SvdParmData& s = svd_parm_data;
  for (int g = 1; g <= s.bnpargp; ++g)
    if (s.bpargpnme(g) == name) return g;
  return 0;
}

int BaseStartup::observation_group_index(std::string_view name) const {
  const SvdParmData& s = svd_parm_data;
  for (int g = 1; g <= s.bnobsgp; ++g)
    if (s.bobgnme(g) == name) return g;
  return 0;
}

bool BaseStartup::read_counts() {
  SvdParmData& s = svd_parm_data;
  std::string text;
  // The third line read is the one that is used; its second item gives the mode.
  if (!line(text) || !line(text) || !line(text)) return false;
  const LineItems mode_items(text);
  if (mode_items.count() < 2) return read_error();
  const std::string mode = lower(mode_items[2]);
  // Only the start of the word counts. Anything that matches none of the three prefixes is taken
  // as mode 1.
  s.bkaldmode = mode.starts_with("predi")    ? 2
                : mode.starts_with("regul")  ? 3
                : mode.starts_with("pareto") ? 4
                                             : 1;
  if (!line(text)) return false;
  const LineItems counts(text);
  if (counts.count() < 5) return read_error();
  std::int32_t* fields[] = {&s.bnpar, &s.bnobs, &s.bnpargp, &s.bnprior, &s.bnobsgp};
  // The pointers in `fields` follow the order of the items on the line. Zero passes here, but the
  // next test refuses zero parameters or parameter groups.
  for (int k = 1; k <= 5; ++k)
    if (!read_int_item(counts[k], *fields[k - 1]) || *fields[k - 1] < 0) return read_error();
  if (s.bnpar == 0 || s.bnpargp == 0) return read_error();
  // Summed in 64 bits because two valid 32-bit counts can exceed the 32-bit range together.
  const std::int64_t rows = std::int64_t{s.bnobs} + s.bnprior;
  if (rows > std::numeric_limits<std::int32_t>::max()) return read_error();
  s.bnxrow = static_cast<std::int32_t>(rows);
  // The setting is dropped when base and super cases differ in row count. load_base_jacobian makes
  // a similar check with the row count of the Jacobian file.
  if (kalddata.svda_supdercalc != 0 && s.bnxrow != kalddata.nxrow) kalddata.svda_supdercalc = 0;
  if (!line(text)) return false;
  const LineItems files(text);
  if (files.count() < 1 || !read_int_item(files[1], s.bntpfle) || s.bntpfle < 0)
    return read_error();
  // Every entry stands on a line of its own: a count beyond the lines left would only meet the
  // end of the file, so it is refused before it sizes memory.
  const std::int64_t left = file_.lines_left();
  if (s.bnpar > left || s.bntpfle > left) return read_error();
  // A slave start does not read these sections or size arrays from their counts, so they are not
  // checked for it.
  if (!slave_ && (s.bnpargp > left || s.bnobsgp > left || s.bnobs > left || s.bnprior > left))
    return read_error();
  return true;
}

// Settles whether base parameters are scaled by their bounds, and must run before the Jacobian is
// loaded and scaled. `supbound_` forces scaling without reading the file; otherwise the keyword is
// looked for on the third non-blank line from here.
bool BaseStartup::read_bound_scaling() {
  SvdParmData& s = svd_parm_data;
  s.biboundscale = 0;
  if (supbound_) {
    s.biboundscale = 1;
    scaladj_ = 4;
    return true;
  }
  std::string text;
  for (int k = 0; k < 3; ++k)
    if (!nonblank_line(text)) return false;
  text = lower(text);
  const auto blank_out = [&text](std::size_t first, std::size_t n) {
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(first), n, ' ');
  };
  if (const std::size_t at = text.find(" noboundscale"); at != std::string::npos) {
    // The keyword found is overwritten with blanks so that the next search can only hit a second
    // one. "noboundscale boundscale" after a blank is thus refused as contradictory, and so is a
    // repeated keyword.
    blank_out(at + 1, 12);
    if (contains(text, "boundscale")) return read_error();
    return true;
  }
  // The blank before the word is part of the search, so a keyword in the first column is not
  // recognised.
  if (const std::size_t at = text.find(" boundscale"); at != std::string::npos) {
    s.biboundscale = 1;
    blank_out(at + 1, 10);
    if (contains(text, "boundscale")) return read_error();
    scaladj_ = 4;
  }
  return true;
}

bool BaseStartup::read_parameter_groups() {
  SvdParmData& s = svd_parm_data;
  // `bipargp` has one entry per parameter, not per group; it is filled later, when the parameters
  // are read.
  if (!allocate(s.bpargpnme, s.bnpargp) || !allocate(s.bipargp, s.bnpar) ||
      !allocate(s.senfactor, s.bnpargp))
    return false;
  if (!skip_to("* parameter gro", "Cannot find " + in_quotes("parameter groups") +
                                      " section of base KALD control file " + ctl_ + "."))
    return false;
  std::string text;
  for (int g = 1; g <= s.bnpargp; ++g) {
    if (!line(text)) return false;
    const LineItems items(text);
    if (items.count() < 1) return read_error();
    // Group names are kept in lower case because the names on the parameter lines are lowered
    // before they are compared.
    s.bpargpnme(g) = lower(items[1]);
  }
  return true;
}

// Needs the groups from read_parameter_groups unless this is a slave start. The file must be left
// just after the last parameter line, where read_ties goes on.
bool BaseStartup::read_parameters() {
  SvdParmData& s = svd_parm_data;
  if (!skip_to("* parameter data",
               "Cannot find " + in_quotes("parameter data") + " section of file " + ctl_ + "."))
    return false;
  const std::int64_t n = s.bnpar;
  // The arrays follow the base parameter count except `svalue`, which has one entry per super
  // parameter, and the two file name arrays.
  if (!allocate(s.bapar, n) || !allocate(s.bitrans, n) || !allocate(s.bpval, n) ||
      !allocate(s.sval, n) || !allocate(s.blbound, n) || !allocate(s.bubound, n) ||
      !allocate(s.bscale, n) || !allocate(s.boffset, n) || !allocate(s.svalue, kalddata.npar) ||
      !allocate(s.btpfle, s.bntpfle) || !allocate(s.binfle, s.bntpfle))
    return false;
  if (!slave_ && (!allocate(s.bowght, s.bnxrow) || !allocate(s.useobsgp, s.bnobsgp) ||
                  !allocate(s.bobgnme, s.bnobsgp)))
    return false;
  std::string text;
  for (int i = 1; i <= s.bnpar; ++i) {
    if (!line(text)) return false;
    const LineItems items(text);
    // The item numbers used below are 1 name, 2 transformation, 4 value, 5 and 6 lower and upper
    // bound, 7 group, 8 scale and 9 offset, so nine items are the least that will do.
    if (items.count() < 9) return read_error();
    s.bapar(i) = lower(items[1]);
    const std::string trans = lower(items[2]);
    if (trans == "log") {
      s.bitrans(i) = 1;
    } else if (trans == "none") {
      s.bitrans(i) = 0;
    } else if (trans == "fixed") {
      s.bitrans(i) = code_fixed;
    } else if (trans == "tied") {
      s.bitrans(i) = code_tied;
    } else {
      return read_error();
    }
    if (!read_real_item(items[4], s.bpval(i)) || !read_real_item(items[5], s.blbound(i)) ||
        !read_real_item(items[6], s.bubound(i)) || !read_real_item(items[8], s.bscale(i)) ||
        !read_real_item(items[9], s.boffset(i)))
      return read_error();
    // A slave start has no group names loaded, so the lookup would fail for every parameter.
    if (slave_) continue;
    const std::string group = lower(items[7]);
    const int g = group_index(group);
    if (g == 0)
      return fail_with("Parameter " + in_quotes(s.bapar(i).trimmed()) +
                       " is assigned to unknown parameter group " + in_quotes(group) +
                       " in base KALD control file " + ctl_ + ".");
    s.bipargp(i) = g;
  }
  return true;
}

bool BaseStartup::read_ties() {
  SvdParmData& s = svd_parm_data;
  // Counted before the loop changes any code, because the number of tied parameters is also the
  // number of tie lines that follow the parameter data.
  const int ntied =
      static_cast<int>(std::count(s.bitrans.data(), s.bitrans.data() + s.bnpar, code_tied));
  std::string text;
  int hint = 1;
  for (int t = 0; t < ntied; ++t) {
    if (!line(text)) return false;
    const LineItems items(text);
    if (items.count() < 2) return read_error();
    Text12 tied(items[1]);
    Text12 parent(items[2]);
    int bad = 0;
    // which1_ gives the position found in `hint`, and the next search passes that value in again.
    which1_(bad, s.bnpar, hint, s.bapar.data(), tied.span());
    // The named parameter must still carry the tied mark; one that is fixed or adjustable is
    // refused.
    if (bad != 0 || s.bitrans(hint) != code_tied) return read_error();
    // Saved because the search for the parent overwrites `hint`.
    const int tied_index = hint;
    which1_(bad, s.bnpar, hint, s.bapar.data(), parent.span());
    // A parent must itself be adjustable, which rules out chains of ties.
    if (bad != 0 || !adjustable(s.bitrans(hint))) return read_error();
    s.bitrans(tied_index) = -hint;
  }
  return true;
}

// Stores the group names and sets `useobsgp`, which read_observations and read_prior_information
// use to zero the weights of groups that are left out. It also refuses covariance matrices that
// the chosen way of defining super parameters does not allow.
bool BaseStartup::read_observation_groups() {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  const int excl = d.svda_par_excl;
  const std::string excl_message =
      "SVDA_PAR_EXCL must not be set to 1 or -1 unless KALD is run in " + in_quotes("pareto") +
      " mode, unless super-parameters are defined using base KALD control file (i.e. not "
      "defined externally), and unless base and super KALD control files have "
      "identically-named observation groups.";
  // A non-zero exclusion setting needs Pareto mode, equal group counts in both cases and super
  // parameters that are not defined externally. The names are compared further down, group by
  // group.
  if (excl != 0 && (d.kaldmode != 4 || d.nobsgp != s.bnobsgp || d.svda_extsuper == 1))
    return fail_with(excl_message);
  if (!skip_to("* observation group", "Cannot find " + in_quotes("observation groups") +
                                          " section of base KALD control file " + ctl_ + "."))
    return false;
  const bool pareto = d.kaldmode == 4;
  const bool decomposed =
      d.svda_extsuper == 0 || d.svda_extsuper == 2 || d.svda_extsuper == -2 || d.svda_extsuper == 3;
  std::string text;
  for (int g = 1; g <= s.bnobsgp; ++g) {
    if (!nonblank_line(text)) return false;
    const LineItems items(text);
    const std::string name = lower(items[1]).substr(0, 12);
    s.bobgnme(g) = name;
    // A second item normally counts as a covariance matrix. If the base case is in mode 3 and that
    // item reads as a number, it is a target instead, and only a third item counts: "regul1 0.5"
    // has no matrix, "regul1 0.5 c.mat" has one.
    bool covariance = items.count() >= 2;
    double target = 0.0;
    if (s.bkaldmode == 3 && items.count() >= 2 && read_real_item(items[2], target))
      covariance = items.count() >= 3;
    int j = 0;
    // j becomes the position of the group with the same name in the super case. That is needed
    // because `par_nobgnm` counts groups there, and the two files may list them in different
    // orders.
    if (excl != 0) {
      for (int k = 1; k <= d.nobsgp && j == 0; ++k)
        if (d.obgnme(k) == name) j = k;
      if (j == 0) return fail_with(excl_message);
    }
    const std::string cites = "Base KALD control file " + ctl_ + " cites ";
    if (covariance && decomposed) {
      // Outside Pareto mode, and for a base case in mode 3, a matrix is accepted only for a group
      // whose name starts with "regul" in a mode 3 base case. The branches after this one handle
      // Pareto runs by the exclusion setting.
      if (s.bkaldmode == 3 || !pareto) {
        if (s.bkaldmode != 3 || !name.starts_with("regul"))
          return fail_with(cites +
                           "a non-regularisation observation group that is assigned a covariance "
                           "matrix. This is not allowed if SVDA_EXTSUPER is set to 0, 2, -2 or 3.");
      } else if (excl == 1 && j == d.par_nobgnm) {
        return fail_with(cites +
                         "an observation group that is assigned a covariance matrix. If "
                         "SVDA_PAR_EXCL is set to 1 this is only allowed if the covariance matrix "
                         "is assigned to a group which is NOT the group with Pareto-adjustable "
                         "weights.");
      } else if (excl == -1 && j != d.par_nobgnm) {
        return fail_with(cites +
                         "an observation group that is assigned a covariance matrix. If "
                         "SVDA_PAR_EXCL is set to -1 this is only allowed if the covariance "
                         "matrix is assigned to the group with Pareto-adjustable weights.");
      } else if (excl == 0) {
        return fail_with(cites +
                         "an observation group that is assigned a covariance matrix. This is only "
                         "allowed if SVDA_PAR_EXCL is set to 1/-1 and the covariance matrix is "
                         "assigned to the group without/with Pareto-adjustable weights.");
      }
    }
    // A group counts unless a rule below removes it. In Pareto mode, setting 1 keeps only the
    // group at `par_nobgnm` and -1 drops just that one; otherwise the prediction group or the
    // regularisation groups of the base case are dropped.
    s.useobsgp(g) = 1;
    if (pareto) {
      if ((excl == 1 && j != d.par_nobgnm) || (excl == -1 && j == d.par_nobgnm)) s.useobsgp(g) = 0;
    } else if ((s.bkaldmode == 2 && name == "predict") ||
               (s.bkaldmode == 3 && name.starts_with("regul"))) {
      s.useobsgp(g) = 0;
    }
  }
  return true;
}

// Needs the group flags from read_observation_groups, since they decide which weights survive.
bool BaseStartup::read_observations() {
  SvdParmData& s = svd_parm_data;
  if (!skip_to("* observation data", "Cannot find " + in_quotes("observation data") +
                                         " section of base KALD control file " + ctl_ + "."))
    return false;
  std::string text;
  for (int i = 1; i <= s.bnobs; ++i) {
    if (!line(text)) return false;
    const LineItems items(text);
    if (items.count() < 4) return read_error();
    double value = 0.0;
    double weight = 0.0;
    if (!read_real_item(items[2], value) || !read_real_item(items[3], weight)) return read_error();
    // Weights are kept squared, so 0.5 is stored as 0.25 and load_base_jacobian takes the root
    // when it weights a row. A negative weight loses its sign here.
    s.bowght(i) = weight * weight;
    // In base mode 1 the group is not looked up, so the weight stands as read.
    if (s.bkaldmode == 1) continue;
    const std::string group = lower(items[4]);
    const int g = observation_group_index(group);
    if (g == 0)
      return fail_with("Observation " + in_quotes(lower(items[1]).substr(0, 20)) +
                       " is assigned to an unknown observation group " + in_quotes(group) +
                       " in base KALD control file " + ctl_ + ".");
    if (s.useobsgp(g) == 0) s.bowght(i) = 0.0;
  }
  return true;
}

bool BaseStartup::read_model_files() {
  SvdParmData& s = svd_parm_data;
  if (!skip_to("* model input", "Cannot find " + in_quotes("model input/output") +
                                    " section of base KALD control file " + ctl_))
    return false;
  std::string text;
  for (int i = 1; i <= s.bntpfle; ++i) {
    if (!line(text)) return false;
    // spacesub_ works on `kalddata.cline`, not on the copy in `text`, so the items are split from
    // there. The substitute character is dealt with in both names once they are separated.
    spacesub_(kalddata.cline.span());
    const LineItems items(kalddata.cline.view());
    if (items.count() < 2) return read_error();
    s.btpfle(i) = items[1];
    s.binfle(i) = items[2];
    remchar_(s.btpfle(i).span(), substitute_char);
    remchar_(s.binfle(i).span(), substitute_char);
  }
  return true;
}

bool BaseStartup::read_prior_information() {
  SvdParmData& s = svd_parm_data;
  // Cleared before the early return, so a case without prior information still has a defined flag.
  s.icprior = 0;
  if (s.bnprior <= 0) return true;
  if (!skip_to("* prior info", "Cannot find " + in_quotes("prior information") +
                                   " section of base KALD control file " + ctl_ + "."))
    return false;
  bool weight_taken = false;
  std::string text;
  for (int i = 1; i <= s.bnprior; ++i) {
    if (!line(text)) return false;
    // The equals sign may stand on a continuation line. Lines are read until it turns up, and each
    // added one must begin with "&".
    std::size_t equals = text.find('=');
    while (equals == std::string::npos) {
      if (!line(text)) return false;
      text = left_adjusted(text);
      if (!text.starts_with("&")) return read_error();
      equals = text.find('=');
    }
    // Only the part after the equals sign is needed: item 1 is the value, 2 the weight and 3 the
    // group. Both this text and its extension below are cut to 200 characters.
    std::string rest = left_adjusted(text.substr(equals + 1)).substr(0, 200);
    while (LineItems(rest).count() < 3) {
      if (!line(text)) return false;
      text = left_adjusted(text);
      if (!text.starts_with("&")) return read_error();
      // The leading "&" is dropped and a blank put in, so that the last item of one line and the
      // first of the next stay apart.
      rest = (rest + " " + text.substr(1)).substr(0, 200);
    }
    const LineItems items(rest);
    // Prior information rows follow the observations: with 100 observations the third equation has
    // row 103.
    const int row = s.bnobs + i;
    bool take = s.bkaldmode == 1;
    if (!take) {
      const std::string group = lower(items[3]).substr(0, 12);
      const int g = observation_group_index(group);
      if (g == 0)
        return fail_with("Prior information group " + in_quotes(group) + " not named in " +
                         in_quotes("observation groups") + " section of base KALD control file " +
                         ctl_ + ".");
      take = s.useobsgp(g) == 1;
    }
    // Set before the skip, so the rows of excluded groups have zero weight and get no row in the
    // matrix.
    s.bowght(row) = 0.0;
    if (!take) continue;
    double weight = 0.0;
    if (!read_real_item(items[2], weight)) return read_error();
    s.bowght(row) = weight * weight;
    weight_taken = true;
  }
  // 1 means that no equation was taken from a group in use. load_base_jacobian then leaves out the
  // prior rows altogether. An equation that is taken with weight zero still gives 0.
  s.icprior = weight_taken ? 0 : 1;
  return true;
}

// Derives the sizes of the reduced problem, so it has to follow the last reader that sets weights
// or transformation codes.
bool BaseStartup::finish_counts() {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  // Rows with a positive squared weight become the rows of `tbx`; there must be at least as many
  // as there are super parameters.
  s.nuseobs = static_cast<std::int32_t>(
      std::count_if(s.bowght.data(), s.bowght.data() + s.bnxrow, [](double w) { return w > 0.0; }));
  if (s.nuseobs < d.npar)
    return fail_with(
        "Execution cannot proceed: the requested number of super parameters exceeds the number "
        "of non-zero-weighted, non-regularisation observations plus prior information.");
  s.bnespar = static_cast<std::int32_t>(
      std::count_if(s.bitrans.data(), s.bitrans.data() + s.bnpar, adjustable));
  if (s.bnespar == 0) return read_error();
  s.bnstmp = s.bnespar;
  // Keeps the values of the control file as starting values beside `bpval`.
  for (int i = 1; i <= s.bnpar; ++i) s.sval(i) = s.bpval(i);
  // Entries whose name starts with "iw_" are passed over and keep what the allocation gave them.
  // The others take the value plus the offset.
  for (int i = 1; i <= d.npar; ++i)
    if (!d.apar(i).trimmed().starts_with("iw_")) s.svalue(i) = d.pval(i) + d.offset(i);
  // A factor of 1 leaves a parameter unscaled, so the array is usable even if no scaling step
  // runs.
  return allocate(s.sf, s.bnpar, 1.0);
}

// Fills `tbx` with coefficients from an external matrix file in place of a Jacobian. The file has
// base parameters as rows and super parameters as columns, while `tbx` is the other way round. The
// names stand after the matrix, so the file is read twice: first for the names, then for the
// numbers.
bool BaseStartup::read_definition_file() {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  // Externally defined super parameters are not scaled here, so both the caller's setting and the
  // stored one are cleared.
  scaladj_ = 0;
  s.last_nlscaladj = 0;
  const std::string def = quoted(d.basejacfile.view());
  const std::string error = "Error encountered in super parameter definition file " + def + ".";
  const std::string early_end =
      "Unexpected end encountered to super parameter definition file " + def + ".";
  ControlFile matrix;
  if (!matrix.open(d.basejacfile.view()))
    return fail_with("Cannot open super parameter definition file " + def + ".");
  std::int32_t nrow = 0;
  std::int32_t ncol = 0;
  std::int32_t icode = 0;
  {
    const bool read = matrix.read_line(kalddata.cline.span()) == ReadStatus::ok;
    const LineItems items(kalddata.cline.view());
    if (!read || items.count() < 3 || !read_int_item(items[1], nrow) ||
        !read_int_item(items[2], ncol) || !read_int_item(items[3], icode))
      return fail_with(
          "Error reading first line (i.e. header line) of super parameter matrix file " + def +
          ".");
  }
  // Code -1 means one value per row, the diagonal; with 1 or 2 each row has ncol values.
  if (nrow < 1 || ncol < 1 || (icode != -1 && icode != 1 && icode != 2))
    return fail_with("Improper header on first line of super parameter definition file " + def +
                     ".");
  // Each adjustable base parameter needs a row of its own. Surplus rows and columns are allowed
  // and are skipped below.
  if (nrow < s.bnespar)
    return fail_with("There are less rows in file " + def +
                     " than the number of adjustable base parameters cited in KALD control file " +
                     ctl_ + ".");
  if (ncol < d.npar)
    return fail_with("The matrix supplied in file " + def +
                     " must have at least as many columns as there are super parameters in the "
                     "present SVD-assisted inversion problem.");
  if (!s.tbx.allocate(d.npar, s.bnespar) || !s.jindex.allocate(1, nrow, 0))
    return fail_with(allocation_failure_message);
  s.ldtbx = d.npar;

  // Row names: each is looked for among the base parameters from where the last one was found.
  for (;;) {
    const ReadStatus status = matrix.read_line(kalddata.cline.span());
    if (status == ReadStatus::end)
      return fail_with("Cannot find " +
                       in_quotes(icode == 2 ? "* row names" : "* row and column names") +
                       " header in super parameter definition file " + def + ".");
    if (status != ReadStatus::ok) return fail_with(error);
    const std::string text = lower(left_adjusted(kalddata.cline.trimmed()));
    if (text.starts_with("*") && contains(text, "row")) break;
  }
  int hint = 1;
  for (int r = 1; r <= nrow; ++r) {
    const ReadStatus status = matrix.read_line(kalddata.cline.span());
    if (status == ReadStatus::end) return fail_with(early_end);
    const LineItems items(kalddata.cline.view());
    if (status != ReadStatus::ok || items.count() < 1) return fail_with(error);
    Text12 name(items[1]);
    int bad = 0;
    which1_(bad, s.bnpar, hint, s.bapar.data(), name.span());
    // Until the renumbering below, `jindex` holds the base parameter index of each row. Names that
    // are unknown, fixed or tied leave 0, and those rows are read without being stored.
    if (bad == 0 && adjustable(s.bitrans(hint))) s.jindex(r) = hint;
  }
  // Each adjustable base parameter takes the ordinal of its row; other rows are skipped.
  std::vector<std::int32_t> ordinal(static_cast<std::size_t>(nrow) + 1, 0);
  // If a is log, b fixed and c untransformed, and the file lists c, b, a, then `jindex` holds 3,
  // 0, 1. Parameter a takes ordinal 1 at row 3 and c ordinal 2 at row 1, so `jindex` ends as 2, 0,
  // 1.
  int row = 1;
  int k = 0;
  for (int i = 1; i <= s.bnpar; ++i) {
    if (!adjustable(s.bitrans(i))) continue;
    ++k;
    int found = 0;
    // The search goes on from the last row found and then turns back, so files in control file
    // order are matched quickly. If a name is repeated, one of its rows gets the ordinal and the
    // others keep 0.
    for (int r = row; r <= nrow && found == 0; ++r)
      if (s.jindex(r) == i) found = r;
    for (int r = row - 1; r >= 1 && found == 0; --r)
      if (s.jindex(r) == i) found = r;
    if (found == 0)
      return fail_with("Base parameter name " + in_quotes(s.bapar(i).trimmed()) +
                       " not cited as a matrix row in super parameter file " + def + ".");
    ordinal[static_cast<std::size_t>(found)] = k;
    row = found;
  }
  // From here on `jindex` gives the column of `tbx` for each row, no longer a base parameter
  // index.
  for (int r = 1; r <= nrow; ++r) s.jindex(r) = ordinal[static_cast<std::size_t>(r)];

  // The matrix, row by row; a row may run over several lines.
  matrix.close();
  if (!matrix.open(d.basejacfile.view()) ||
      matrix.read_line(kalddata.cline.span()) != ReadStatus::ok)
    return fail_with(error);
  for (int r = 1; r <= nrow; ++r) {
    // With ncol 10 and four numbers to a line, a row takes lines of 4, 4 and 2. Each row starts on
    // a new line, so items left over after the last wanted value are ignored.
    const int wanted = icode == -1 ? 1 : ncol;
    const int column = s.jindex(r);
    int got = 0;
    while (got < wanted) {
      const ReadStatus status = matrix.read_line(kalddata.cline.span());
      if (status == ReadStatus::end) return fail_with(early_end);
      if (status != ReadStatus::ok) return fail_with(error);
      const LineItems items(kalddata.cline.view());
      for (int t = 1; t <= items.count() && got < wanted; ++t) {
        double value = 0.0;
        if (!read_real_item(items[t], value)) {
          FixedText<12> number;
          writint_(number, r);
          return fail_with("Error encountered when reading matrix row " + number.str() +
                           " from super parameter definition file " + def + ".");
        }
        // Counted before the skip, because the position within the row must advance for rows that
        // are not stored too.
        ++got;
        if (column == 0) continue;
        if (icode == -1) {
          // In the diagonal form the row number is also the super parameter number, so rows beyond
          // npar have no place in `tbx`.
          if (r <= d.npar) s.tbx(r, column) = value;
        } else if (got <= d.npar) {
          s.tbx(got, column) = value;
        }
      }
    }
  }
  return true;
}

// Fills `tbx` with one row per usable observation and one column per adjustable base parameter,
// each entry multiplied by its weight. It checks that the file agrees with the control file in
// size and parameter names, and allocates the work arrays for the chosen decomposition.
bool BaseStartup::load_base_jacobian() {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  const std::string jac = quoted(d.basejacfile.view());
  const std::string incompatible = "Error reading unformatted base Jacobian matrix file " + jac +
                                   ". File is incompatible with base KALD control file file " +
                                   ctl_ + ".";
  const int unit = d.isdu;
  std::int32_t opened = 0;
  open_jacobian_(opened, unit, d.basejacfile.view());
  if (opened != 0) return fail_with("Cannot open unformatted Jacobian matrix file " + jac + ".");
  UnitTable& units = kald_units();
  BinaryReader in(units, unit);
  // Closes the unit and passes the result through, so that each exit after a successful open
  // releases the unit.
  const auto done = [&](bool ok) {
    (void)units.close(unit);
    return ok;
  };
  std::int32_t ncol = 0;
  std::int32_t nrow = 0;
  in.int32(ncol).int32(nrow);
  // The sign of the column count tells the formats apart. With 40 adjustable parameters, -40 is
  // accepted, 40 gets the advice to translate the file, and any other count is called
  // incompatible.
  if (in.failed() || (ncol != s.bnespar && ncol != -s.bnespar))
    return done(fail_with(incompatible));
  if (ncol >= 0)
    return done(fail_with("Base Jacobian matrix file " + jac +
                          " uses old format; use FENDRIL utility to translate it to new format."));
  // The smallest 32-bit integer has no positive counterpart, so it is turned into 0 instead of
  // being passed to abs.
  const std::int32_t rows = nrow == std::numeric_limits<std::int32_t>::min() ? 0 : std::abs(nrow);
  // The file may cover the observations alone or the observations plus prior information.
  if (rows != s.bnxrow && rows != s.bnobs)
    return done(fail_with("Base KALD control file " + ctl_ + " and base Jacobian matrix file " +
                          jac + " cite different numbers of observations."));
  if (kalddata.svda_supdercalc == 1 && rows != d.nxrow) kalddata.svda_supdercalc = 0;

  const int indexed_rows = s.icprior == 1 ? s.bnobs : s.bnxrow;
  if (!allocate(s.rowindex, indexed_rows, 0) || !allocate(s.colindex, s.bnespar, 0))
    return done(false);
  int used = 0;
  // Numbers the usable rows without gaps: weights 4, 0 and 1 give 1, 0 and 2, where 0 means
  // dropped. The last number equals `nuseobs`, as prior rows that are not indexed have zero
  // weight.
  for (int r = 1; r <= indexed_rows; ++r)
    if (s.bowght(r) > 0.0) s.rowindex(r) = ++used;
  for (int k = 1; k <= s.bnespar; ++k) s.colindex(k) = k;

  // Held in 64 bits because the workspace sums and the npar * npar product below can exceed 32
  // bits before they are checked.
  const std::int64_t m = s.nuseobs;
  const std::int64_t n = s.bnespar;
  const std::int64_t npar = d.npar;
  const std::int64_t bnpar = s.bnpar;
  const int extsuper = d.svda_extsuper;
  // For m = 100 and n = 40 the inner maximum is that of 220 and 200, and adding 100 gives 320.
  std::int64_t blwork =
      std::max(3 * std::min(m, n) + std::max(m, n), 5 * std::min(m, n)) + std::max(m, n);
  // `tbx` first holds m observation rows but is later read with one row per super parameter by
  // write_veltra_tpl_, so its row count covers both.
  std::int64_t ldtbx = std::max(m, npar);
  if (extsuper == 3) {
    blwork = 8 * n;
    ldtbx = std::max({m, npar, n});
  }
  if (blwork > std::numeric_limits<std::int32_t>::max()) return done(memory_failure());
  s.blwork = static_cast<std::int32_t>(blwork);
  s.ldtbx = static_cast<std::int32_t>(ldtbx);
  if (!allocate(s.tbx, ldtbx, n)) return done(false);
  const bool external = d.jacfile != 0;
  bool ok = true;
  // Each decomposition setting gets just the arrays listed for it. The chained `&&` stops at the
  // first failed allocation, which has already set the message.
  if (extsuper == 0 || extsuper == 3) {
    std::int64_t work = std::max(blwork, n);
    std::int64_t sss = n;
    if (external) {
      work = std::max(work, bnpar);
      sss = std::max(sss, bnpar);
    }
    ok = allocate(s.work, work) && allocate(s.sss, sss);
  } else if (d.svda_supdercalc == 1 || external) {
    ok = external ? allocate(s.work, std::max(n, bnpar)) && allocate(s.sss, bnpar)
                  : allocate(s.work, n) && allocate(s.sss, std::int64_t{1});
  }
  if (ok && extsuper == 2)
    ok = allocate(s.uu, m) && allocate(s.bb, m) && allocate(s.vv, n) && allocate(s.ww, n) &&
         allocate(s.xx, n) && allocate(s.eigmat, n, npar);
  if (ok && extsuper == -2)
    ok = allocate(s.uu, std::max(m, npar)) && allocate(s.ww, std::max(npar, n)) &&
         allocate(s.vv, n) && allocate(s.xx, n) && allocate(s.bb, m) &&
         allocate(s.eigmat, n, npar) && allocate(s.eigmat1, n, npar) &&
         allocate(s.rr, npar + npar * npar / 2);
  if (!ok) return done(false);

  // Entries straight from the compressed list: rows of zero weight are dropped.
  std::int32_t entries = 0;
  in.int32(entries);
  if (in.failed() || entries < 0) return done(fail_with(incompatible));
  // The product is formed in 64 bits, as a large matrix can have more positions than a 32-bit
  // integer can count.
  const std::int64_t size = std::int64_t{rows} * n;
  s.bnpriorcount = 0;
  for (std::int32_t k = 0; k < entries; ++k) {
    std::int32_t e = 0;
    double value = 0.0;
    in.int32(e).real(value);
    // Besides catching bad positions, this protects the division below: if rows is 0, size is 0 as
    // well and no position passes.
    if (in.failed() || e < 1 || e > size) return done(fail_with(incompatible));
    // Positions count down the columns. With 10 rows, position 23 is column 22 / 10 + 1 = 3 and
    // row 23 - 20 = 3.
    const int column = (e - 1) / rows + 1;
    const int r = e - (column - 1) * rows;
    // Entries of prior rows are counted even when they are not used. If prior information is left
    // out, `rowindex` ends at the last observation, so the skip also prevents reading past it.
    if (r > s.bnobs) {
      ++s.bnpriorcount;
      if (s.icprior == 1) continue;
    }
    // The root of the squared weight brings back its size: 0.25 multiplies the value by 0.5.
    if (s.rowindex(r) != 0) s.tbx(s.rowindex(r), column) = std::sqrt(s.bowght(r)) * value;
  }

  // The names must match the adjustable parameters in control file order, because entry columns
  // were stored by position. `next` steps over fixed and tied parameters.
  int next = 1;
  for (int k = 1; k <= s.bnespar; ++k) {
    Text12 name;
    in.name(name.span());
    if (in.failed()) return done(fail_with(incompatible));
    // Needed because `bapar` was stored in lower case.
    name.to_lower();
    while (next <= s.bnpar && !adjustable(s.bitrans(next))) ++next;
    if (next > s.bnpar || !(name == s.bapar(next))) return done(fail_with(incompatible));
    ++next;
  }

  // These two settings also need weighted residuals, which stand after the observation names in
  // the stream.
  if (extsuper == 2 || extsuper == -2) {
    // The names are not used, but they must be read to reach the values behind them. One test
    // after the loop is enough, as the reader is asked for its failure state there.
    for (int r = 1; r <= rows; ++r) {
      Text20 name;
      in.name(name.span());
    }
    if (in.failed())
      return done(fail_with("Error reading observation data from base Jacobian matrix file " + jac +
                            "; was this file written with using version 11 or later of "
                            "KALD?"));
    int b = 0;
    for (int r = 1; r <= indexed_rows; ++r) {
      double model = 0.0;
      double measured = 0.0;
      in.real(model).real(measured);
      if (in.failed())
        return done(fail_with(
            "Error reading observation data from base Jacobian matrix file " + jac +
            ". Maybe MERULAX was used in production of this file. Run KALD on base KALD control "
            "file " +
            ctl_ +
            " using /i switch with NOPTMAX set to -2 to re-write this JCO file. Respond with " +
            jac + " when asked for name of existing JCO file."));
      // `b` advances on the same condition as `rowindex`, so element b of `bb` belongs to row b of
      // `tbx`. The bound m protects the array.
      if (s.bowght(r) > 0.0 && b < m) s.bb(++b) = (measured - model) * std::sqrt(s.bowght(r));
    }
  }
  return done(true);
}

// Touches only the rows holding observations; any further rows of `tbx` are left alone.
void BaseStartup::scale_column(int k, double factor) {
  SvdParmData& s = svd_parm_data;
  for (int r = 1; r <= s.nuseobs; ++r) s.tbx(r, k) *= factor;
}

// Scales each adjustable column by a quarter of its bound range. Untransformed bounds of 2 and 10
// give 2; with kind 4, log bounds of 0.01 and 100 give log10(10000) / 4 = 1. With kind 3, log
// parameters keep the factor 1.
bool BaseStartup::adjust_by_bounds() {
  SvdParmData& s = svd_parm_data;
  const int kind = std::abs(scaladj_);
  int k = 0;
  for (int i = 1; i <= s.bnpar; ++i) {
    if (!adjustable(s.bitrans(i))) continue;
    // Must advance before the `continue` below, or later factors would be applied to the wrong
    // columns.
    ++k;
    double factor = 1.0;
    if (s.bitrans(i) == 0) {
      factor = (s.bubound(i) - s.blbound(i)) / 4.0;
      // Written as a negated test so that a result that is not a number is refused along with zero
      // and negative ranges.
      if (!(factor > 0.0)) return read_error();
    } else if (kind == 4) {
      factor = std::log10(s.bubound(i) / s.blbound(i)) / 4.0;
      // A lower bound of zero makes the ratio infinite, which the second test catches.
      if (!(factor > 0.0) || !std::isfinite(factor)) return read_error();
    } else {
      continue;
    }
    // A negative setting only allows shrinking: a factor of 2 becomes 1 and 0.5 stays.
    if (scaladj_ < 0 && factor > 1.0) factor = 1.0;
    s.sf(i) = factor;
    scale_column(k, factor);
  }
  return true;
}

// Brings untransformed groups to the sensitivity level of the log-transformed ones. The first pass
// adds up column norms by group, the second derives one factor per untransformed group, and the
// third applies the factors.
bool BaseStartup::adjust_by_group_sensitivity() {
  SvdParmData& s = svd_parm_data;
  if (!allocate(s.bgtrans, s.bnpargp, -1) || !allocate(s.avsen, s.bnpargp) ||
      !allocate(s.imem, s.bnpargp))
    return false;
  int k = 0;
  for (int i = 1; i <= s.bnpar; ++i) {
    if (!adjustable(s.bitrans(i))) continue;
    ++k;
    const int g = s.bipargp(i);
    // -1 marks a group in which no adjustable member has been seen yet. Mixed groups are refused
    // because a single factor has to fit the whole group.
    if (s.bgtrans(g) != -1 && s.bgtrans(g) != s.bitrans(i))
      return fail_with(
          "If base parameter scaling of type -2, -1, 1 or 2 is activated, all "
          "adjustable base parameters belonging to any parameter group must be "
          "either log-transformed or untransformed; this does not apply to group " +
          in_quotes(s.bpargpnme(g).trimmed()) + " in file " + ctl_ + ".");
    s.bgtrans(g) = s.bitrans(i);
    double sum = 0.0;
    for (int r = 1; r <= s.nuseobs; ++r) sum += s.tbx(r, k) * s.tbx(r, k);
    s.avsen(g) += std::sqrt(sum);
    s.imem(g) += 1;
  }
  double total = 0.0;
  int members = 0;
  double largest = 0.0;
  for (int g = 1; g <= s.bnpargp; ++g) {
    // The group sum must enter the total before the division below turns it into an average, since
    // the overall mean is taken over parameters and not over groups.
    if (s.bgtrans(g) == 1) {
      total += s.avsen(g);
      members += s.imem(g);
    }
    // Groups without adjustable members are skipped to avoid dividing by zero.
    if (s.imem(g) > 0) s.avsen(g) /= s.imem(g);
    if (s.bgtrans(g) == 1) largest = std::max(largest, s.avsen(g));
  }
  if (members == 0)
    return fail_with(
        "If base parameter scaling of type -2, -1, 1 or 2 is activated, at least "
        "one adjustable parameter must be log-transformed in base KALD control "
        "file " +
        ctl_ + ".");
  if (largest == 0.0)
    return fail_with(
        "Base parameter scaling of type -2, -1, 1 or 2 cannot be activated as all "
        "log-transformed parameters cited in base KALD control file " +
        ctl_ + " are insensitive.");
  const double mean = total / members;
  for (int g = 1; g <= s.bnpargp; ++g) {
    // A negative value marks groups that get no factor, namely log-transformed ones and those
    // without adjustable members; the last pass turns it into 1.
    s.senfactor(g) = -1.1e35;
    if (s.bgtrans(g) != 0) continue;
    double factor = 1.0;
    // With a largest average of 6, a mean of 4 and a group average of 2, kind 1 gives 3 and kind 2
    // gives 2; a negative setting would cap either at 1. A group with almost no sensitivity keeps
    // 1, which avoids a huge factor.
    if (s.avsen(g) > 1e-30) factor = (std::abs(scaladj_) == 1 ? largest : mean) / s.avsen(g);
    if (scaladj_ < 0 && factor >= 1.0) factor = 1.0;
    s.senfactor(g) = factor;
  }
  k = 0;
  for (int i = 1; i <= s.bnpar; ++i) {
    const int g = s.bipargp(i);
    // Set for fixed and tied members as well, while only adjustable parameters have a column to
    // scale.
    s.sf(i) = s.senfactor(g) > 0.0 ? s.senfactor(g) : 1.0;
    if (!adjustable(s.bitrans(i))) continue;
    ++k;
    if (s.bitrans(i) == 0 && s.senfactor(g) > 0.0 && s.senfactor(g) != 1.0)
      scale_column(k, s.senfactor(g));
  }
  return true;
}

// The size of the setting selects the method and its sign the cap at 1. Other values leave `tbx`
// unscaled and the factors at 1.
bool BaseStartup::adjust_scales() {
  const int kind = std::abs(scaladj_);
  if (kind == 3 || kind == 4) return adjust_by_bounds();
  if (kind == 1 || kind == 2) return adjust_by_group_sensitivity();
  return true;
}

// Drops what only the start-up needs. It also runs when no group scaling took place, so deallocate
// has to accept arrays that were never allocated.
void BaseStartup::release_start_up_arrays() {
  SvdParmData& s = svd_parm_data;
  s.bobgnme.deallocate();
  s.useobsgp.deallocate();
  s.bipargp.deallocate();
  s.bgtrans.deallocate();
  s.avsen.deallocate();
  s.imem.deallocate();
}

bool BaseStartup::run() {
  SvdParmData& s = svd_parm_data;
  const KaldData& d = kalddata;
  s.base_call = 0;
  const std::string_view base = d.basekaldfile.trimmed();
  // Removes the last four characters, normally the extension: "base.kst" gives "base.bpa". At
  // least one character is kept, so "abc" gives "a.bpa", and an empty name gives ".bpa".
  const std::size_t kept = std::max<std::size_t>(1, base.size() >= 4 ? base.size() - 4 : 0);
  s.baseparfile = std::string(base.substr(0, std::min(kept, base.size()))) + ".bpa";
  s.param_count = 0;
  s.svda_qorparset = 0;
  s.super_npar = d.npar;
  // Stores the setting as passed in; bound scaling may change the caller's value afterwards.
  s.last_nlscaladj = scaladj_;
  s.ndim_tbx = 0;
  s.include_prior = 0;
  // Both names of a pair must match. The flag makes the template writer add the ormide files to
  // its list.
  for (int i = 1; i <= d.ninsfle; ++i)
    if (contains(d.insfle(i).view(), "ormide.ins") && contains(d.outfle(i).view(), "ormide.out"))
      s.include_prior = 1;

  // Done before the open because the failure message already needs the quoted name.
  file_.set_quoted_name(base);
  ctl_ = file_.quoted_name();
  if (!file_.open(base)) return fail_with("Cannot open base KALD file " + ctl_ + ".");
  if (!read_counts() || !read_bound_scaling()) return false;
  if (!slave_ && !read_parameter_groups()) return false;
  if (!read_parameters()) return false;
  if (!slave_ && (!read_ties() || !read_observation_groups() || !read_observations())) return false;
  if (!read_model_files()) return false;
  // A slave start ends here with unit scale factors and without weights, ties or a matrix.
  if (slave_) {
    file_.close();
    return allocate(s.sf, s.bnpar, 1.0);
  }
  if (!read_prior_information()) return false;
  file_.close();
  if (!finish_counts()) return false;
  // The definition file replaces the Jacobian entirely, so neither the Jacobian nor the scaling
  // step is reached.
  if (d.svda_extsuper == 1) {
    const bool ok = read_definition_file();
    release_start_up_arrays();
    return ok;
  }
  if (!load_base_jacobian()) return false;
  s.bobgnme.deallocate();
  s.useobsgp.deallocate();
  const bool ok = adjust_scales();
  // Runs before the result is returned, so the arrays are released after a failed scaling too.
  release_start_up_arrays();
  return ok;
}

}  // namespace

// ifail is the status of the unit table as it stands, so callers should test for non-zero. On
// success the unit is left open for the caller to close.
void open_jacobian_(std::int32_t& ifail, std::int32_t iunit, std::string_view file) {
  ifail = kald_units().open(iunit, trim_right(file), FileAction::read, FileForm::stream);
}

// Only the value 1 switches on a slave start or forced bound scaling. On ifail 1 the reason is in
// `kalddata.errmsg`.
void initialise_base_(std::int32_t& ifail, std::int32_t& scaladj, std::int32_t islave,
                      std::int32_t isupbound) {
  BaseStartup startup(scaladj, islave == 1, isupbound == 1);
  ifail = startup.run() ? 0 : 1;
}

}  // namespace kald
