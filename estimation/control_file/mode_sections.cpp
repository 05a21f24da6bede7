/*
 * Reads the section that belongs to the run mode held in `kalddata.kaldmode` and stores its values
 * straight in `kalddata`. `read_mode_section` searches for the header and hands over to a section
 * reader, which takes its lines strictly in file order: each step fetches the next line into
 * `kalddata.cline`, cuts it into items and stops at the first item it refuses. Inside the file,
 * success travels as a bool; the outer functions turn it into the 0 or 1 flag. The Pareto part
 * also looks names up in the parameter, group and observation tables, so these must be filled
 * before it runs.
 */
#include "mode_sections.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "build_variant.h"
#include "control_keywords.h"
#include "kalddata.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// Values of `kalddata.kaldmode` that have a section of their own; `read_mode_section` reads
// nothing for other values.
constexpr std::int32_t prediction_mode = 2;
constexpr std::int32_t regularisation_mode = 3;
constexpr std::int32_t pareto_mode = 4;

// PHIMLIM may exceed PHIMACCEPT by this factor, held as the single-precision 1.2.
constexpr double phimlim_factor = static_cast<double>(1.2f);

// Takes five lines in a fixed order. The items of the first four live in blocks of their own, so
// that none can be used once the next line has replaced `d.cline`.
bool read_predictive_analysis_lines(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!int_item(items, 1, d.npredmaxmin, file)) return false;
    // PREDNOISE is optional; when it is absent the field keeps the value it had before this
    // section.
    if (items.count() >= 2) {
      if (!int_item(items, 2, d.prednoise, file)) return false;
      if (d.prednoise != 0 && d.prednoise != 1) return refuse(file);
    }
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 3, file) || !real_item(items, 1, d.pd0, file) ||
        !real_item(items, 2, d.pd1, file) || !real_item(items, 3, d.pd2, file))
      return false;
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 2, file) || !real_item(items, 1, d.abspredlam, file) ||
        !real_item(items, 2, d.relpredlam, file))
      return false;
    // The three line search items come together or not at all: a line with two items takes these
    // defaults, while one with three or four is refused because five are then required.
    d.nsearch = 0;
    d.initschfac = 1.0;
    d.mulschfac = 2.0;
    if (items.count() >= 3) {
      if (!has_items(items, 5, file) || !real_item(items, 3, d.initschfac, file) ||
          !real_item(items, 4, d.mulschfac, file) || !int_item(items, 5, d.nsearch, file))
        return false;
    }
    // Values out of range are replaced here, not refused. The line "0.4 1.0 -1 0.5 0" is accepted
    // and ends with INITSCHFAC 1.0, MULSCHFAC 2.0 and NSEARCH 1.
    if (d.nsearch < 1) d.nsearch = 1;
    if (d.initschfac <= 0.0) d.initschfac = 1.0;
    if (d.mulschfac <= 1.0) d.mulschfac = 2.0;
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 2, file) || !real_item(items, 1, d.abspredswh, file) ||
        !real_item(items, 2, d.relpredswh, file))
      return false;
  }
  if (!next_line(file)) return false;
  const LineItems items(d.cline);
  // The chain stops at the first item that fails, so the message left behind belongs to that item
  // and the later fields stay untouched.
  return has_items(items, 4, file) && int_item(items, 1, d.nprednored, file) &&
         real_item(items, 2, d.abspredstp, file) && real_item(items, 3, d.relpredstp, file) &&
         int_item(items, 4, d.npredstp, file);
}

// Item k cut to 20 characters, in upper case.
std::string upper_word(const LineItems& items, int k) {
  FixedText<20> word(items[k]);
  word.to_upper();
  return word.str();
}

// Accepts just the two words, already in upper case from `upper_word`; the stored flag is
// unchanged when the word is refused.
bool read_memsave_word(const std::string& word, const ControlFile& file) {
  if (word == "MEMSAVE") {
    kalddata.memsave = 1;
  } else if (word == "NOMEMSAVE") {
    kalddata.memsave = 0;
  } else {
    return refuse(file);
  }
  return true;
}

// PHIMLIM and PHIMACCEPT are required; FRACPHIM, the memory word and the solver word may follow.
// As FRACPHIM may be left out, the place of the later words depends on what the third item is.
bool read_regularisation_line1(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  // The MPI build has no REG2MEASRAT variable and no limit on PHIMLIM against PHIMACCEPT.
  const bool mpi = is_mpi_build();
  if (!mpi) {
    // The keyword search is handed the line itself and runs before the line is cut, so the items
    // below are taken from the line as the search leaves it.
    d.reg2measrat = 0.0;
    std::int32_t ifail = 0;
    read_mrun_var_(ifail, d.reg2measrat, "reg2measrat", "REG2MEASRAT", file, d.cline.span(),
                   KeywordKind::number);
    if (ifail != 0) return false;
  }
  const LineItems items(d.cline);
  if (!has_items(items, 2, file) || !real_item(items, 1, d.phimlim, file) ||
      !real_item(items, 2, d.phimaccept, file))
    return false;
  // The value -1e30 stands for "no FRACPHIM" and is also stored when the item is zero or negative,
  // so later code has a single case to test.
  d.fracphim = -1e30;
  int solver = 0;  // the item that may hold the solver word
  if (items.count() >= 3) {
    // The third item is tried as a word first. With "100 105 memsave nocg" the solver word is item
    // 4; with "100 105 0.1 memsave nocg" FRACPHIM is 0.1 and the solver word is item 5.
    const std::string third = upper_word(items, 3);
    if (third == "MEMSAVE" || third == "NOMEMSAVE") {
      d.memsave = third == "MEMSAVE" ? 1 : 0;
      solver = 4;
    } else {
      if (!real_item(items, 3, d.fracphim, file)) return false;
      if (d.fracphim <= 0.0) d.fracphim = -1e30;
      if (d.fracphim >= 1.0)
        return refuse_at_line(file, "FRACPHIM must be less than one at line ", ".");
      // After a numeric third item the fourth must be the memory word, so a solver word cannot
      // directly follow FRACPHIM.
      if (items.count() >= 4 && !read_memsave_word(upper_word(items, 4), file)) return false;
      solver = 5;
    }
  }
  // `solver` is still 0 for a line of two items. Without a solver word `conjgrad` is left as it
  // was.
  if (solver > 0 && items.count() >= solver) {
    const std::string word = upper_word(items, solver);
    if (word == "CG")
      return refuse_at_line(
          file, "Use of the CG solver is no longer supported by KALD: error occurs at line ", ".");
    if (word != "NOCG") return refuse(file);
    d.conjgrad = 0;
  }
  if (d.phimlim <= 0.0 || d.phimaccept <= 0.0)
    return refuse_at_line(file, "PHIMLIM and PHIMACCEPT must be positive on line ", ".");
  // Equality with the limit passes: for a PHIMACCEPT of 100, a PHIMLIM of 120 is accepted and 121
  // is refused.
  if (!mpi && d.phimlim > phimlim_factor * d.phimaccept)
    return refuse_at_line(file, "PHIMLIM cannot be greater than 1.2 times PHIMACCEPT at line ",
                          ".");
  return true;
}

// Three weight factors are required, then up to two option words.
bool read_regularisation_line2(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  const LineItems items(d.cline);
  if (!has_items(items, 3, file) || !real_item(items, 1, d.wfinit, file) ||
      !real_item(items, 2, d.wfmin, file) || !real_item(items, 3, d.wfmax, file))
    return false;
  d.linreg = 0;
  d.regcontinue = 0;
  // The fourth and fifth items may be a linearity word and a continuation word in either order. If
  // both set the same option the later one wins, and a sixth item is not looked at.
  for (int k = 4; k <= std::min(5, items.count()); ++k) {
    std::string word(items[k]);
    for (char& c : word) c = lower_char(c);
    if (word == "linreg") {
      d.linreg = 1;
    } else if (word == "nonlinreg") {
      d.linreg = 0;
    } else if (word == "continue") {
      d.regcontinue = 1;
    } else if (word == "nocontinue") {
      d.regcontinue = 0;
    } else {
      return refuse(file);
    }
  }
  return true;
}

// The number of items needed grows with IREGADJ: three for 0 to 3, five for 4 and six for 5. A
// line of two items means IREGADJ 0.
bool read_regularisation_line3(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  const LineItems items(d.cline);
  if (!has_items(items, 2, file) || !real_item(items, 1, d.wffac, file) ||
      !real_item(items, 2, d.wftol, file))
    return false;
  d.iregadj = 0;
  if (items.count() < 3) return true;
  if (!int_item(items, 3, d.iregadj, file)) return false;
  if (d.iregadj < 0 || d.iregadj > 5)
    return refuse_at_line(file, "IREGADJ must be 0, 1, 2, 3, 4 or 5 at line ", ".");
  if (d.iregadj < 4) return true;
  const bool five = d.iregadj == 5;
  // Shared by the two count checks, because a line for IREGADJ 5 may already run short at the
  // check for five items and must then ask for three entries, not two.
  const auto too_few = [&] {
    return refuse_at_line(file,
                          five ? "If IREGADJ is set to 5, three entries must follow its value on "
                                 "line "
                               : "If IREGADJ is set to 4, two entries must follow its value on "
                                 "line ",
                          ".");
  };
  if (items.count() < 5) return too_few();
  if (!int_item(items, 4, d.noptregadj, file)) return false;
  if (d.noptregadj < 1)
    return refuse_at_line(file, "NOPTREGADJ must be greater than zero at line ", ".");
  if (!real_item(items, 5, d.regweightrat, file)) return false;
  // The size is tested without its sign, so -2.0 passes here and -0.5 does not.
  if (std::fabs(d.regweightrat) < 1.0)
    return refuse_with("Illegal value supplied for REGWEIGHTRAT regularisation control variable.");
  if (!five) return true;
  if (items.count() < 6) return too_few();
  if (!real_item(items, 6, d.regsingthresh, file)) return false;
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused
  // too.
  if (!(d.regsingthresh > 0.0 && d.regsingthresh < 1.0))
    return refuse_at_line(file, "Illegal value supplied for REGSINGTHRESH at line ", ".");
  // The sign is dropped just for IREGADJ 5. A REGWEIGHTRAT of -2.0 becomes 2.0 here, but stays
  // -2.0 for IREGADJ 4, which has already returned.
  d.regweightrat = std::fabs(d.regweightrat);
  return true;
}

// The first 20 characters of `name` compared with the names of rows 1..nxrow.
int find_row(std::string_view name) {
  // Rows after NOBS are prior information, as NXROW is NOBS plus NPRIOR. The bound is also held to
  // the allocated size, and a missing table gives 0, which callers take as "not found".
  const KaldData& d = kalddata;
  const int nrows = d.aobs.allocated() ? std::min(d.nxrow, d.aobs.upper()) : 0;
  for (int row = 1; row <= nrows; ++row) {
    if (d.aobs(row) == name) return row;
  }
  return 0;
}

// Item `item` (at most 25 characters, protected blanks restored, left-adjusted) looked up among
// the observations and prior-information items.
bool find_report_row(std::string_view item, std::int32_t& row, const ControlFile& file) {
  // The word is shifted left before it is cut to 20 columns. With room for 25 characters, up to
  // five leading blanks from a quoted name can be dropped without losing any of the 20 that are
  // compared.
  FixedText<25> name(item);
  remchar_(name.span(), substitute_char);
  shiftl_(name.span());
  const std::string_view key = name.columns(1, 20);
  // The caller's field is written even when the search fails, and then holds 0.
  row = find_row(key);
  if (row != 0) return true;
  return refuse_at_line(file,
                        "Unknown observation/prior information item \"" +
                            std::string(trim_right(key)) + "\" at line ",
                        ".");
}

// Resolves the group whose weights are to be varied into `par_nobgnm`. The whole line is taken as
// one name, and the group is refused when it has no rows, or has neither a positive weight nor a
// covariance matrix.
bool read_pareto_group(ControlFile& file) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  Text2000& line = d.cline;
  // Blanks inside the name are protected before anything is moved, and the shift brings an opening
  // quote to the first column, where the next test expects it.
  spacesub_(line.span());
  shiftl_(line.span());
  if (line[0] == '\'' || line[0] == '"') line[0] = ' ';
  const std::size_t last = line.len_trim();
  if (last > 0 && (line[last - 1] == '\'' || line[last - 1] == '"')) line[last - 1] = ' ';
  line.to_lower();
  FixedText<20> name(line.columns(1, 20));
  remchar_(name.span(), substitute_char);
  shiftl_(name.span());
  // Observation group names are stored in 12 characters, so a longer name given here is cut to the
  // same length before it is compared.
  const std::string_view key = name.columns(1, 12);
  const std::string shown(trim_right(key));
  d.par_nobgnm = 0;
  const int ngroups = d.obgnme.allocated() ? std::min(d.nobsgp, d.obgnme.upper()) : 0;
  for (int group = 1; group <= ngroups && d.par_nobgnm == 0; ++group) {
    if (d.obgnme(group) == key) d.par_nobgnm = group;
  }
  if (d.par_nobgnm == 0)
    return refuse_at_line(file, "Unknown observation group \"" + shown + "\" at line ", ".");

  // Membership is judged over observation and prior information rows alike, which is why this
  // section has to be read after both.
  const int nrows = d.nobgnm.allocated() ? std::min(d.nxrow, d.nobgnm.upper()) : 0;
  bool any_member = false;
  bool any_weighted = false;
  for (int row = 1; row <= nrows; ++row) {
    if (d.nobgnm(row) != d.par_nobgnm) continue;
    any_member = true;
    if (d.owght.contains(row) && d.owght(row) > 0.0) any_weighted = true;
  }
  const std::string cited = "Observation group \"" + shown + "\" cited at line ";
  if (!any_member)
    return refuse_at_line(file, cited,
                          " has no members. It must not be used for Pareto weights adjustment.");
  // A group whose line named a covariance matrix file has a non-zero `covind` and is accepted even
  // when the weights of its rows are zero.
  const bool covariance = d.covind.contains(d.par_nobgnm) && d.covind(d.par_nobgnm) != 0;
  if (!covariance && !any_weighted)
    return refuse_at_line(
        file, cited,
        " has no non-zero-weighted members. It must not be used for Pareto weights adjustment.");
  return true;
}

// Reads the group line and then the schedule, termination and report lines. Two of these lines are
// present or absent according to a value on the line before them.
bool read_pareto_lines(ControlFile& file) {
  KaldData& d = kalddata;
  if (!read_pareto_group(file)) return false;
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 3, file) || !real_item(items, 1, d.par_wtfac_start, file) ||
        !real_item(items, 2, d.par_wtfac_fin, file) || !int_item(items, 3, d.num_wtfac_inc, file))
      return false;
    // The two weight factors may be equal and the first may be zero, but the range must not run
    // downwards and needs at least one increment.
    if (d.par_wtfac_start < 0.0 || d.par_wtfac_start > d.par_wtfac_fin || d.num_wtfac_inc < 1)
      return refuse(file);
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!has_items(items, 3, file) || !int_item(items, 1, d.num_iter_start, file) ||
        !int_item(items, 2, d.num_iter_gen, file) || !int_item(items, 3, d.num_iter_fin, file))
      return false;
    if (d.num_iter_start < 0 || d.num_iter_gen < 1 || d.num_iter_fin < 0) return refuse(file);
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!int_item(items, 1, d.alt_term, file)) return false;
    if (d.alt_term != 0 && d.alt_term != 1) return refuse(file);
  }
  // The termination line exists just for ALT_TERM 1. For 0 the next line is already the report
  // count, so reading one here would put the rest of the section out of step.
  if (d.alt_term == 1) {
    if (!next_line(file)) return false;
    // Protection has to come before the quotes are blanked; otherwise a quoted name with a blank
    // would fall apart into two items.
    spacesub_(d.cline.span());
    for (char& c : d.cline) {
      if (c == '\'' || c == '"') c = ' ';
    }
    d.cline.to_lower();
    const LineItems items(d.cline);
    if (!has_items(items, 4, file) || !find_report_row(items[1], d.nobs_term, file)) return false;
    // For the line "ar10 above 5.0 3" the direction is stored as 1, the threshold as 5.0 and the
    // iteration count as 3; "below" stores -1.
    if (items[2] == "above") {
      d.n_above_below = 1;
    } else if (items[2] == "below") {
      d.n_above_below = -1;
    } else {
      return refuse(file);
    }
    if (!real_item(items, 3, d.obs_thresh, file) || !int_item(items, 4, d.num_iter_thresh, file))
      return false;
    if (d.num_iter_thresh < 1) return refuse(file);
  }
  if (!next_line(file)) return false;
  {
    const LineItems items(d.cline);
    if (!int_item(items, 1, d.nobs_report, file)) return false;
    if (d.nobs_report < 0) return refuse(file);
  }
  // With a count of zero no line of names follows and `iobs_report` is not allocated here.
  if (d.nobs_report == 0) return true;
  if (!kald_allocate(d.iobs_report, 1, d.nobs_report, 0)) return false;
  if (!next_line(file)) return false;
  d.cline.to_lower();
  spacesub_(d.cline.span());
  const LineItems items(d.cline);
  // The names must stand together on one line. Their order is kept, a name may be repeated, and
  // items after the first NOBS_REPORT are ignored.
  for (int i = 1; i <= d.nobs_report; ++i) {
    if (!has_items(items, i, file) || !find_report_row(items[i], d.iobs_report(i), file))
      return false;
  }
  return true;
}

// The codes are positions in the word list of `read_group_line` (parameter_section.cpp): "switch"
// is 1 and "switch_5" is 4. An empty result means that the group does not switch.
std::string_view forcen_word(std::int32_t forcen) {
  if (forcen == 1) return "switch";
  if (forcen == 4) return "switch_5";
  return {};
}

}  // namespace

void read_predictive_analysis_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_predictive_analysis_lines(file) ? 0 : 1;
}

// The three lines are read left to right, and a failure in one keeps the following ones from being
// fetched.
void read_regularisation_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_regularisation_line1(file) && read_regularisation_line2(file) &&
                  read_regularisation_line3(file)
              ? 0
              : 1;
}

void read_pareto_section(std::int32_t& ifail, ControlFile& file) {
  ifail = read_pareto_lines(file) ? 0 : 1;
}

void check_pareto_forcen(std::int32_t& ifail) {
  ifail = 0;
  const KaldData& d = kalddata;
  const int ngroups = d.forcen.allocated() ? std::min(d.npargp, d.forcen.upper()) : 0;
  const int nparams = d.ipargp.allocated() ? std::min(d.npar, d.ipargp.upper()) : 0;
  for (int group = 1; group <= ngroups; ++group) {
    const std::string_view word = forcen_word(d.forcen(group));
    if (word.empty()) continue;
    for (int ip = 1; ip <= nparams; ++ip) {
      // Negative `itrans` codes are tied and fixed parameters, so a switching group that holds
      // nothing else passes. The first offending group in table order is the one reported.
      if (d.ipargp(ip) != group || d.itrans(ip) < 0 || d.dercom(ip) == 0) continue;
      ifail = 1;
      set_errmsg("Parameter group \"" + d.pargnme(group).str() + "\" has a FORCEN setting of \"" +
                 std::string(word) +
                 "\". Derivative increment switching is not allowed when KALD is run in PARETO "
                 "mode.");
      return;
    }
  }
}

// A section reader runs just when the header search has left the flag at 0, so a search message is
// not overwritten. Modes without a section return 0 without moving the file position.
void read_mode_section(std::int32_t& ifail, ControlFile& file) {
  ifail = 0;
  switch (kalddata.kaldmode) {
    case prediction_mode:
      find_header_(ifail, file, "* predictive analysis", kalddata.cline.span());
      if (ifail == 0) read_predictive_analysis_section(ifail, file);
      return;
    case regularisation_mode:
      find_header_(ifail, file, "* regularisation", kalddata.cline.span());
      if (ifail == 0) read_regularisation_section(ifail, file);
      return;
    case pareto_mode:
      check_pareto_forcen(ifail);
      if (ifail == 0) find_header_(ifail, file, "* pareto", kalddata.cline.span());
      if (ifail == 0) read_pareto_section(ifail, file);
      return;
    default:
      return;
  }
}

}  // namespace kald
