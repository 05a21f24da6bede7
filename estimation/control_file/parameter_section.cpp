/*
 * Reads the parameter groups, the parameters and the tie lines, then allocates the tables that
 * later sections fill. Control runs through `read_sections`, whose order matters: parameters look
 * up group names, tie lines look up parameter names, and the Jacobian is sized from the number of
 * adjustable parameters known after both. `itrans` links the steps, holding 1 for log, 0 for none
 * and negative codes for tied or fixed. Reading begins on the line after the parameter groups
 * header, and the first refusal ends it.
 */
#include "parameter_section.h"

#include <string>
#include <string_view>
#include <vector>

#include "build_variant.h"
#include "kalddata.h"
#include "prior_information_section.h"
#include "run_manager_state.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// The `itrans` code of a fixed parameter. Other negative codes are minus the index of the parent,
// so tests for "tied" must exclude this one.
constexpr std::int32_t fixed_code = -1000000;

// Keywords are compared over the word's first 20 characters.
std::string_view keyword(std::string_view word) { return word.substr(0, 20); }

// A code of -7 means tied to parameter 7. While the tie lines are still unread, a tied parameter
// holds -1.
bool is_tied(std::int32_t code) { return code < 0 && code != fixed_code; }
bool is_adjustable(std::int32_t code) { return code == 0 || code == 1; }

// Position of `word` in `words` (1-based), 0 when absent.
template <std::size_t N>
int word_code(std::string_view word, const std::string_view (&words)[N]) {
  // The position found is stored as the code, so the order of a word list is part of the data
  // format: changing it would break tests such as `forcen <= 3`.
  for (std::size_t i = 0; i < N; ++i) {
    if (keyword(word) == words[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A section whose entries all stand in the control file cannot hold more entries than the file
// has lines left: such a count is refused before memory is taken for it, with the message its
// lines would give when they run out.
bool lines_can_hold(ControlFile& file, std::int64_t count) {
  // A count equal to the lines left passes. The test is a cheap upper limit and does not prove
  // that the lines belong to this section.
  if (count <= file.lines_left()) return true;
  unexpected_end(file);
  return false;
}

// Observation data may come from a file of their own ("* observation file"), which the control
// file's lines do not bound.
bool names_observation_file(const ControlFile& file) {
  // A separate `ControlFile` on the same path, with its own line buffer, leaves the caller's
  // position and `cline` alone. If the file cannot be opened or the scan ends early the answer is
  // false, and the caller then applies the line limit.
  ControlFile scan;
  if (!scan.open(file.path())) return false;
  FixedText<2000> line;
  while (scan.read_line(line.span()) == ReadStatus::ok) {
    if (skipline_(line.span())) continue;
    line.to_lower();
    if (line.view().starts_with("* observation") &&
        line.view().find("file") != std::string_view::npos)
      return true;
  }
  return false;
}

bool allocate_tables(ControlFile& file) {
  KaldData& d = kalddata;
  const int g = d.npargp;
  const int p = d.npar;
  // Both counts are tested before the first allocation, each by itself and not as a sum.
  if (!lines_can_hold(file, g) || !lines_can_hold(file, p)) return false;
  return kald_allocate(d.pargnme, 1, g) && kald_allocate(d.inctyp, 1, g) &&
         kald_allocate(d.derinc, 1, g) && kald_allocate(d.derinclb, 1, g) &&
         kald_allocate(d.forcen, 1, g) && kald_allocate(d.derincmul, 1, g) &&
         kald_allocate(d.dermthd, 1, g) && kald_allocate(d.splitthresh, 1, g) &&
         kald_allocate(d.splitreldiff, 1, g) && kald_allocate(d.splitaction, 1, g) &&
         kald_allocate(d.apar, 1, p) && kald_allocate(d.itrans, 1, p) &&
         kald_allocate(d.parchglim, 1, p) && kald_allocate(d.pval, 1, p) &&
         kald_allocate(d.parlbnd, 1, p) && kald_allocate(d.parubnd, 1, p) &&
         kald_allocate(d.ipargp, 1, p) && kald_allocate(d.scale, 1, p) &&
         kald_allocate(d.offset, 1, p) && kald_allocate(d.dercom, 1, p) &&
         kald_allocate(d.pval_o, 1, p);
}

// Turns one group line into codes and numbers. Seven items are required, and three more may
// describe slope splitting.
bool read_group_line(int ig, ControlFile& file) {
  static constexpr std::string_view increment_types[] = {"relative", "absolute", "rel_to_max"};
  static constexpr std::string_view forcen_words[] = {"switch", "always_2", "always_3", "switch_5",
                                                      "always_5"};
  static constexpr std::string_view method_words[] = {"parabolic", "best_fit", "outside_pts",
                                                      "minvar", "maxprec"};
  KaldData& d = kalddata;
  if (!next_lower_line(file)) return false;
  const LineItems items(d.cline.view());
  if (!has_items(items, 7, file)) return false;
  d.pargnme(ig) = items[1];
  if (d.pargnme(ig) == "none") {
    return refuse_with(
        "Parameter group \"none\" is reserved for some fixed and tied parameters. No information "
        "must be provided for this group in the \"parameter groups\" section of the KALD control "
        "file.");
  }
  // "relative", "absolute" and "rel_to_max" become 1, 2 and 3; 0 means that the word is unknown.
  d.inctyp(ig) = word_code(items[2], increment_types);
  if (d.inctyp(ig) == 0) return refuse(file);
  if (!real_item(items, 3, d.derinc(ig), file) || !real_item(items, 4, d.derinclb(ig), file)) {
    return false;
  }
  d.forcen(ig) = word_code(items[5], forcen_words);
  if (d.forcen(ig) == 0) return refuse(file);
  if (!real_item(items, 6, d.derincmul(ig), file)) return false;
  d.dermthd(ig) = word_code(items[7], method_words);
  if (d.dermthd(ig) == 0) return refuse(file);
  // An absolute increment has no use for a lower bound, so the one supplied is dropped. It has
  // been read by then, and an unreadable number is still refused.
  if (d.inctyp(ig) == 2) d.derinclb(ig) = 0.0;

  // FORCEN codes 1 to 3 go with DERMTHD codes 1 to 3, and 4 to 5 with 4 to 5. So "switch" (1) with
  // "minvar" (4) is refused, as is "always_5" (5) with "parabolic" (1).
  const bool three_point = d.forcen(ig) <= 3;
  if (three_point && d.dermthd(ig) >= 4) {
    return refuse_with(
        "If FORCEN is supplied as \"always_2\", \"always_3\" or \"switch\", then DERMTHD must be "
        "\"best_fit\" \"outside_pts\" or \"parabolic\" in \"parameter groups\" section of KALD "
        "control file at line " +
        std::to_string(file.line_number()) + ".");
  }
  if (!three_point && d.dermthd(ig) <= 3) {
    return refuse_with(
        "If FORCEN is suplied as \"switch_5\" or \"always_5\" than DERMTHD must be \"minvar\" or "
        "\"maxprec\" in \"parameter groups\" section of KALD control file at line " +
        std::to_string(file.line_number()) + ".");
  }

  // Zeros mean no splitting and stand for a line of seven items.
  d.splitthresh(ig) = 0.0;
  d.splitreldiff(ig) = 0.0;
  d.splitaction(ig) = 0;
  if (items.count() == 7) return true;
  // Lines of eight or nine items are refused; items after the tenth are not looked at.
  if (items.count() < 10) {
    return refuse_with(
        "Each line in the \"parameter groups\" section of a KALD control file must have either 7 "
        "or 10 entries.");
  }
  if (!real_item(items, 8, d.splitthresh(ig), file)) return false;
  if (d.splitthresh(ig) < 0.0) return refuse(file);
  // A threshold of zero turns splitting off, and the ninth and tenth items are then not examined.
  if (d.splitthresh(ig) == 0.0) return true;
  if (!real_item(items, 9, d.splitreldiff(ig), file)) return false;
  if (d.splitreldiff(ig) <= 0.0) return refuse(file);
  const std::string_view action = keyword(items[10]);
  // Just the beginning is compared here, so longer words starting with "small" are accepted,
  // unlike the other two actions.
  if (action.starts_with("small")) {
    d.splitaction(ig) = 1;
  } else if (action == "zero") {
    d.splitaction(ig) = 2;
  } else if (action == "previous") {
    d.splitaction(ig) = 3;
  } else {
    return refuse(file);
  }
  // Tested last because it matters just when splitting is really on: a five-point group with a
  // threshold of zero has already returned.
  if (!three_point) {
    return refuse_with(
        "If SPLITTHRESH is set greater than zero in the \"parameter groups\" section of a KALD "
        "control file, FORCEN for same group must not be set to \"switch_5\" or \"always_5\". "
        "Error at line " +
        std::to_string(file.line_number()) + ".");
  }
  return true;
}

// Equation lines (with NEQUATION) and file-parameter lines are passed over by the parameter
// and tie lines; `cline` is in lower case. The MPI build knows neither.
bool is_equation_line() {
  // An equals sign anywhere on the line is enough, but just when NEQUATION is positive.
  return !is_mpi_build() && kalddata.nequation > 0 &&
         kalddata.cline.view().find('=') != std::string_view::npos;
}
// Looks at the second item, so callers first make sure that the line has two.
bool is_file_parameter_line(const LineItems& items) {
  return !is_mpi_build() && keyword(items[2]) == "file_parameter";
}

// Codes the change limit in one integer: 0 for relative, 1 for factor and -n for absolute limit n.
// `itrans(ip)` must be set beforehand, because log parameters may not take an absolute limit.
bool read_change_limit(std::string_view word, int ip, ControlFile& file) {
  KaldData& d = kalddata;
  const std::string_view w = keyword(word);
  if (w == "relative") {
    d.parchglim(ip) = 0;
    return true;
  }
  if (w == "factor") {
    d.parchglim(ip) = 1;
    return true;
  }
  if (!w.starts_with("absolute(") || !w.ends_with(")")) return refuse(file);
  std::int32_t n = 0;
  // Nine characters precede the index and one follows it. "absolute(3)" has 11 characters, so one
  // character from offset 9 is read, giving 3 and a stored code of -3.
  if (!read_int_item(w.substr(9, w.size() - 10), n)) {
    return refuse_at_line(file, "Cannot read absolute change index at line ", ".");
  }
  if (n < 1 || n > 10) {
    return refuse_at_line(file, "Absolute change index out of range at line ", ".");
  }
  // The limit must have been given a value earlier; entries below -1.0e35 count as unset.
  if (d.absparmax(n) < -1.0e35) {
    return refuse_at_line(file,
                          "Absolute change index (" + std::to_string(n) +
                              ") not assigned a value, yet referenced at line ",
                          ".");
  }
  if (d.itrans(ip) == 1) {
    return refuse_at_line(
        file, "Absolute change limit must not be assigned to log-transformed parameter at line ",
        ".");
  }
  d.parchglim(ip) = -n;
  return true;
}

// Parameter line of parameter `ip`; `counted` is false for a line that is passed over.
bool read_parameter_line(int ip, bool& counted, ControlFile& file) {
  static constexpr std::string_view transformations[] = {"log", "none", "tied", "fixed"};
  static constexpr std::int32_t codes[] = {1, 0, -1, fixed_code};
  KaldData& d = kalddata;
  // Stays false until the line is known to describe a parameter; the caller then reads another
  // line for the same `ip`.
  counted = false;
  if (!next_line(file)) return false;
  if (d.cline[0] == '=' && !is_mpi_build()) {
    return refuse_at_line(file, "Improper equation syntax at line ", ".");
  }
  d.cline.to_lower();
  // The default DERCOM is the first command. It may be written for a line that is then passed
  // over, which does no harm because the next line writes the same element again.
  d.dercom(ip) = 1;
  const LineItems items(d.cline.view());
  // Equations are recognised before items are counted, since an equation need not have two words.
  if (is_equation_line()) return true;
  if (!has_items(items, 2, file)) return false;
  if (is_file_parameter_line(items)) return true;
  counted = true;
  const bool has_dercom = items.count() >= 10;
  // With external derivatives DERCOM is compulsory, so exactly nine items get a message of their
  // own; shorter lines fall to the general count check below.
  if (items.count() == 9 && d.jacfile != 0) {
    return refuse_at_line(file, "Value expected for DERCOM on line ", ".");
  }
  if (!has_items(items, 9, file)) return false;

  d.apar(ip) = items[1];
  const int t = word_code(items[2], transformations);
  if (t == 0) return refuse(file);
  // "tied" gives the placeholder -1, which `read_tie_lines` replaces. This must be stored before
  // the change limit is read.
  d.itrans(ip) = codes[t - 1];
  if (!read_change_limit(items[3], ip, file)) return false;
  if (!real_item(items, 4, d.pval(ip), file) || !real_item(items, 5, d.parlbnd(ip), file) ||
      !real_item(items, 6, d.parubnd(ip), file)) {
    return false;
  }
  const bool adjustable = is_adjustable(d.itrans(ip));
  // The upper bound of a log parameter needs no test of its own: the next check puts it above a
  // lower bound that is already positive.
  if (d.itrans(ip) == 1 && (d.pval(ip) <= 0.0 || d.parlbnd(ip) <= 0.0)) return refuse(file);
  // Bounds are compared for adjustable parameters; fixed and tied ones may have equal or reversed
  // bounds.
  if (adjustable && d.parlbnd(ip) >= d.parubnd(ip)) return refuse(file);

  const std::string_view group = items[7];
  if (group == "none") {
    if (adjustable) {
      return refuse_at_line(file,
                            "Only fixed and tied parameters can be assigned to the parameter "
                            "group \"none\"; error at line ",
                            ".");
    }
    // Group index 0 marks a parameter without a group, so code that indexes the group tables with
    // `ipargp` must exclude it.
    d.ipargp(ip) = 0;
  } else {
    d.ipargp(ip) = 0;
    for (int ig = 1; ig <= d.npargp; ++ig) {
      if (d.pargnme(ig) == group) {
        d.ipargp(ip) = ig;
        break;
      }
    }
    if (d.ipargp(ip) == 0) {
      return refuse_at_line(file, "Unknown parameter group \"" + std::string(group) + "\" at line ",
                            ".");
    }
  }

  if (!real_item(items, 8, d.scale(ip), file)) return false;
  if (d.scale(ip) == 0.0) {
    return refuse_at_line(file, "Parameter assigned a scale of zero at line ", ".");
  }
  if (!real_item(items, 9, d.offset(ip), file)) return false;
  if (!has_dercom) return true;
  if (!int_item(items, 10, d.dercom(ip), file)) return false;
  // DERCOM 0 is allowed just when JACFILE is not 0. With NUMCOM 2 the range is 1 to 2 for JACFILE
  // 0, and 0 to 2 otherwise.
  const std::int32_t lowest = d.jacfile != 0 ? 0 : 1;
  if (d.dercom(ip) < lowest || d.dercom(ip) > d.numcom) {
    return refuse_with("Value of DERCOM out of range at line " +
                       std::to_string(file.line_number()) + " of KALD control file " +
                       file.quoted_name() + ".");
  }
  if (d.jacfile != 0 && d.svda == 1 && d.dercom(ip) != 0) {
    return refuse_with(
        "If external derivatives functionality is activated for SVD-assisted parameter "
        "estimation then all super parameters must have a DERCOM setting of zero.");
  }
  return true;
}

// Looks a tie-line word up among the parameter names, starting at `hint`.
bool find_parameter(std::string_view word, int& hint, int& index, ControlFile& file) {
  // `hint` moves to the match, so the next search starts there. Tie lines share one hint for child
  // and parent, and `index` is left unset when the name is unknown.
  std::string name(word);
  int bad = 0;
  which1_(bad, kalddata.npar, hint, kalddata.apar.data(), std::span<char>(name));
  if (bad != 0) {
    return refuse_at_line(file, "Unrecognised parameter \"" + std::string(word) + "\" at line ",
                          ".");
  }
  index = hint;
  return true;
}

// Replaces the placeholder of each tied parameter with minus its parent's index. The number of
// lines to read is the number of tied parameters, so the parameter lines must be complete before
// this runs.
bool read_tie_lines(ControlFile& file) {
  KaldData& d = kalddata;
  int ntied = 0;
  for (int ip = 1; ip <= d.npar; ++ip) ntied += is_tied(d.itrans(ip)) ? 1 : 0;
  // One element more than NPAR, so that the 1-based parameter index can be used directly.
  std::vector<bool> named(static_cast<std::size_t>(d.npar) + 1, false);
  int hint = 1;
  for (int read = 0; read < ntied;) {
    if (!next_lower_line(file)) return false;
    const LineItems items(d.cline.view());
    if (is_equation_line()) continue;
    if (!has_items(items, 2, file)) return false;
    if (is_file_parameter_line(items)) continue;
    // Equation and file-parameter lines do not reach this point, so they do not use up one of the
    // expected tie lines.
    ++read;
    int child = 0;
    if (!find_parameter(items[1], hint, child, file)) return false;
    if (!is_tied(d.itrans(child))) {
      return refuse_at_line(file,
                            "Parameter \"" + std::string(items[1]) +
                                "\" is not a tied parameter "
                                "at line ",
                            ".");
    }
    int parent = 0;
    if (!find_parameter(items[2], hint, parent, file)) return false;
    if (parent == child) {
      return refuse_at_line(file, "Parameter cannot be tied to itself at line ", ".");
    }
    // A parent must be adjustable, which rules out chains of ties. The order of the tie lines does
    // not matter, because a tied parent has a negative code both before and after its own line is
    // read.
    if (!is_adjustable(d.itrans(parent))) {
      return refuse_at_line(file, "Parameter is tied to fixed or tied parameter at line ", ".");
    }
    d.itrans(child) = -parent;
    // If parameters 2 and 5 are tied and both tie lines name 2, the second replaces the first
    // parent and the count is still met; the missing mark for 5 is what reveals the error.
    named[static_cast<std::size_t>(child)] = true;
  }
  // A tied parameter that no tie line names would keep the placeholder code -1 and so be tied,
  // unnoticed, to parameter 1.
  for (int ip = 1; ip <= d.npar; ++ip) {
    if (is_tied(d.itrans(ip)) && !named[static_cast<std::size_t>(ip)]) {
      return refuse_with("Tied parameter \"" + d.apar(ip).str() +
                         "\" is not named on any tie line of file " + file.quoted_name() + ".");
    }
  }
  return true;
}

// The Jacobian and the tables of the later sections, sized by the counts now known.
bool allocate_case_arrays(ControlFile& file) {
  KaldData& d = kalddata;
  if (!lines_can_hold(file, d.nobsgp)) return false;
  // The file is scanned a second time just when the observations cannot fit in the lines left. If
  // no observation file is named, the call below fails and leaves the end-of-file message.
  if (d.nobs > file.lines_left() && !names_observation_file(file)) {
    return lines_can_hold(file, d.nobs);
  }
  // Only the master reads the prior information.
  if (qorkald.qorslave != 1 && d.nprior > file.lines_left()) return prior_information_ended(file);
  // Three layouts: a slave holds single-element placeholders; a master without compression holds
  // the full matrix in `x`; one with compression holds MAXCOMPDIM elements in `xc` and `ixc`. For
  // 100 observations, 20 prior items and 10 adjustable parameters, the full `x` is 120 by 10.
  if (qorkald.qorslave == 1) {
    d.maxcompdim = 1;
    d.xdim1 = 1;
    d.xdim2 = 1;
  } else if (d.maxcompdim <= 1) {
    d.maxcompdim = 1;
    d.xdim1 = d.nxrow;
    d.xdim2 = d.nespar;
  } else {
    d.xdim1 = 1;
    d.xdim2 = 1;
  }
  d.ixc_dim = d.maxcompdim;
  // The fill values matter to later readers: the group lines set `covind` and `gtarg` just where
  // they supply something, and `unset_limit` is how a missing target is recognised.
  if (!kald_allocate(d.x, d.xdim1, d.xdim2, 0.0) || !kald_allocate(d.xc, 1, d.maxcompdim, 0.0) ||
      !kald_allocate(d.ixc, 1, d.maxcompdim, 0) || !kald_allocate(d.tempfle, 1, d.ntplfle) ||
      !kald_allocate(d.infle, 1, d.ntplfle) || !kald_allocate(d.insfle, 1, d.ninsfle) ||
      !kald_allocate(d.outfle, 1, d.ninsfle) || !kald_allocate(d.obgnme, 1, d.nobsgp) ||
      !kald_allocate(d.covind, 1, d.nobsgp, 0) ||
      !kald_allocate(d.gtarg, 1, d.nobsgp, unset_limit) || !kald_allocate(d.aobs, 1, d.nxrow) ||
      !kald_allocate(d.oval, 1, d.nxrow, 0.0) || !kald_allocate(d.owght, 1, d.nxrow, 0.0) ||
      !kald_allocate(d.nobgnm, 1, d.nxrow, 0) || !kald_allocate(d.comlin, 1, d.numcom) ||
      !kald_allocate(d.modval_o, 1, d.nxrow, 0.0)) {
    return false;
  }
  if (d.jacfile == 0) return true;
  if (!kald_allocate(d.ipar2ies, 1, d.npar, 0)) return false;
  // Numbers the adjustable parameters in order and leaves 0 for the rest: codes 1, fixed, 0 give
  // 1, 0, 2.
  int ies = 0;
  for (int ip = 1; ip <= d.npar; ++ip) {
    if (is_adjustable(d.itrans(ip))) d.ipar2ies(ip) = ++ies;
  }
  return true;
}

bool read_sections(ControlFile& file) {
  KaldData& d = kalddata;
  if (!allocate_tables(file)) return false;
  for (int ig = 1; ig <= d.npargp; ++ig) {
    if (!read_group_line(ig, file)) return false;
  }
  std::int32_t ifail = 0;
  find_header_(ifail, file, "* parameter data", d.cline.span());
  if (ifail != 0) return false;
  // `ip` moves on just for counted lines, so lines passed over do not use up a parameter.
  for (int ip = 1; ip <= d.npar;) {
    bool counted = false;
    if (!read_parameter_line(ip, counted, file)) return false;
    if (counted) ++ip;
  }
  if (!read_tie_lines(file)) return false;
  d.nespar = 0;
  // Tied and fixed codes are both negative, so a code of 0 or more is enough to pick out the
  // adjustable parameters.
  for (int ip = 1; ip <= d.npar; ++ip) d.nespar += d.itrans(ip) >= 0 ? 1 : 0;
  if (d.nespar == 0) {
    return refuse_with("There are no adjustable parameters in file " + file.quoted_name() + ".");
  }
  // Observations and prior information share one row numbering, observations first;
  // `allocate_case_arrays` needs this total and `nespar`.
  d.nxrow = d.nobs + d.nprior;
  return allocate_case_arrays(file);
}

}  // namespace

void read_parameter_sections(std::int32_t& ifail, ControlFile& file) {
  ifail = read_sections(file) ? 0 : 1;
}

}  // namespace kald
