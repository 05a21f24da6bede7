/*
 * Reads the eight lines of general settings in the "control data" section of a KALD control file,
 * checks them and stores them in the global kalddata. One method handles each line, in file order,
 * and the first failure ends the reading. Each line is read into the shared buffer d_.cline, where
 * optional words are found by search and blanked out, so that what remains can be split into items
 * and read by position. Later lines are checked against values kept from earlier ones, such as
 * kaldmode, maxcompdim and jacfile, so the order of the methods matters.
 */
#include "control_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "build_variant.h"
#include "control_keywords.h"
#include "kalddata.h"
#include "number_io.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// Blanks `length` characters of `line` from `pos`.
void blank_out(std::span<char> line, std::size_t pos, std::size_t length) {
  // pos must not lie past the end of the line, but pos + length may, and is cut to the line's
  // size. The line keeps its length, so the offsets of its other words stay valid.
  const std::size_t end = std::min(line.size(), pos + length);
  std::fill(line.begin() + static_cast<std::ptrdiff_t>(pos),
            line.begin() + static_cast<std::ptrdiff_t>(end), ' ');
}

// Blanks from `pos` up to the next blank.
void blank_word(std::span<char> line, std::size_t pos) {
  while (pos < line.size() && line[pos] != ' ') line[pos++] = ' ';
}

// A plain substring search, so a word is also found inside a longer one: "obsreref" turns up at
// offset 2 of "noobsreref". Callers guard against this by the order of their searches or by blanks
// within the word searched for.
std::size_t find_in(const FixedText<2000>& line, std::string_view word, std::size_t from = 0) {
  return line.view().find(word, from);
}

constexpr auto npos = std::string_view::npos;

// Holds references to the caller's reading and file and to kalddata, and owns none of them. Values
// go to kalddata as they are read, so a failed reading leaves the fields set up to that point.
class ControlDataReader {
 public:
  explicit ControlDataReader(ControlReading& reading)
      : reading_(reading), file_(reading.file), d_(kalddata) {}

  bool run() {
    return line1() && line2() && line3() && line4() && line5() && line6() && line7() && line8();
  }

 private:
  bool next_line(bool lower) {
    std::int32_t ifail = 0;
    read_next_line(ifail, file_, d_.cline.span());
    if (ifail != 0) return false;
    if (lower) d_.cline.to_lower();
    return true;
  }
  // This and the next three helpers record a message and return false, so that a check can report
  // and leave in a single return statement.
  bool insufficient() {
    insufficient_entries(file_);
    return false;
  }
  bool illegal() {
    illegal_entry(file_);
    return false;
  }
  bool message(std::string_view text) {
    set_errmsg(text);
    return false;
  }
  bool line_msg(std::string_view before, std::string_view after) {
    line_message(file_, before, after);
    return false;
  }
  // Items count from 1. The message is set here on failure, so callers just return false.
  bool int_item(const LineItems& items, int k, std::int32_t& value) {
    return read_int_item(items[k], value) || illegal();
  }
  bool real_item(const LineItems& items, int k, double& value) {
    return read_real_item(items[k], value) || illegal();
  }

  // A number keyword of the general reader, rounded; negative values refused.
  bool counted_keyword(std::string_view lower, std::string_view upper, std::int32_t& target) {
    double value = 0.0;
    std::int32_t ifail = 0;
    read_mrun_var_(ifail, value, lower, upper, file_, d_.cline.span(), KeywordKind::number);
    if (ifail != 0) return false;
    if (!round_to_int(value, target)) {
      return line_msg("Cannot read value of " + std::string(upper) + " variable on line ", ".");
    }
    // The value is already stored in target when a negative one is refused; the failed result is
    // what keeps it from being used.
    if (target < 0) {
      return line_msg(std::string(upper) + " must be either zero or greater at line ", ".");
    }
    return true;
  }

  bool number_keyword(std::string_view lower, std::string_view upper, double& value) {
    std::int32_t ifail = 0;
    read_mrun_var_(ifail, value, lower, upper, file_, d_.cline.span(), KeywordKind::number);
    return ifail == 0;
  }

  bool line1() {
    if (!next_line(true)) return false;
    const LineItems items(d_.cline.view());
    if (items.count() < 2) return insufficient();
    const std::string_view rstfle = items[1].substr(0, 20);
    if (rstfle == "restart") {
      d_.rstfle = 1;
    } else if (rstfle == "norestart") {
      d_.rstfle = 0;
    } else {
      return illegal();
    }
    // The first two modes must match in full. The other two are known by their beginning, so
    // "regularisation" and "regularization" both give 3.
    const std::string_view mode = items[2];
    if (mode == "estimation") {
      d_.kaldmode = 1;
    } else if (mode == "prediction") {
      d_.kaldmode = 2;
    } else if (mode.starts_with("regul")) {
      d_.kaldmode = 3;
    } else if (mode.starts_with("pareto")) {
      d_.kaldmode = 4;
    } else {
      return illegal();
    }
    return true;
  }

  bool line2() {
    if (!next_line(false)) return false;
    d_.maxcompdim = 0;
    if (!is_mpi_build() && !line2_keywords()) return false;
    const LineItems items(d_.cline.view());
    if (items.count() < 4) return insufficient();
    // Four items mean that just the fifth, NOBSGP, is absent, which gets a message that names it.
    if (items.count() == 4) {
      return line_msg("Number of observation groups (NOBSGP) must be provided on line ", ".");
    }
    if (!int_item(items, 1, d_.npar) || !int_item(items, 2, d_.nobs) ||
        !int_item(items, 3, d_.npargp) || !int_item(items, 4, d_.nprior) ||
        !int_item(items, 5, d_.nobsgp)) {
      return false;
    }
    // The most negative count has no positive counterpart.
    if (d_.nprior == std::numeric_limits<std::int32_t>::min()) return illegal();
    // The sign is a flag: -7 means 7 items of prior information in tabulated form. From here on
    // nprior is not negative, which the sum below relies on.
    if (d_.nprior < 0) {
      d_.nprior = -d_.nprior;
      reading_.tabulated_prior = true;
    }
    if (d_.npar < 1 || d_.nobs < 1 || d_.npargp < 1 || d_.nobsgp < 1) return illegal();
    // The rows of the case, observations and prior information, are counted in 32 bits.
    if (std::int64_t{d_.nobs} + d_.nprior > std::numeric_limits<std::int32_t>::max()) {
      return illegal();
    }
    if (items.count() >= 6) {
      if (!int_item(items, 6, d_.maxcompdim)) return false;
      if (d_.maxcompdim < 0) d_.maxcompdim = 0;
    }
    if (items.count() >= 7 && !real_item(items, 7, d_.derzerolim)) return false;
    if (d_.npar > 999999) return message("Number of parameters exceeds upper limit of 1000000.");
    if (d_.kaldmode == 4 && d_.nobsgp == 1) {
      return message(
          "If KALD is run in pareto mode then number of observation groups must be greater "
          "than 1.");
    }
    return true;
  }

  bool line2_keywords() {
    // A file name comes back through the last argument, so the number argument is a mere
    // placeholder.
    std::int32_t ifail = 0;
    double unused = 0.0;
    read_mrun_var_(ifail, unused, "fileparfile", "FILEPARFILE", file_, d_.cline.span(),
                   KeywordKind::file_name, d_.fileparfile.span());
    if (ifail != 0) return false;
    return counted_keyword("nparsec", "NPARSEC", d_.nparsec) &&
           counted_keyword("nparfile", "NPARFILE", d_.nparfile) &&
           counted_keyword("nequation", "NEQUATION", d_.nequation);
  }

  bool line3() {
    if (!next_line(true)) return false;
    std::span<char> line = d_.cline.span();
    // 999 stands for "neither word seen yet". It lets the loop over "obsreref" tell an explicit
    // "noobsreref", which set 0, from no word at all; what is still 999 after both loops becomes
    // 0.
    d_.irefobs = 999;
    d_.irefobs_pause = 0;
    // The negative word must go first, because the search for "obsreref" would also find it inside
    // "noobsreref". Each pass blanks the word it found, which is what ends the loop.
    for (std::size_t at = find_in(d_.cline, "noobsreref"); at != npos;
         at = find_in(d_.cline, "noobsreref")) {
      d_.irefobs = 0;
      blank_word(line, at);
    }
    for (std::size_t at = find_in(d_.cline, "obsreref"); at != npos;
         at = find_in(d_.cline, "obsreref")) {
      if (d_.irefobs == 0) {
        return message("Contradictory values have been supplied for the \"obsreref\" variable.");
      }
      d_.irefobs = 1;
      // A suffix gives a pause: for "obsreref_30" the character at at + 8 is '_', the digits start
      // at at + 9, and irefobs_pause becomes 30. The digits run to the next blank or the end of
      // the line; no digits, more than 20 characters or a value below 1 is refused.
      if (at + 8 < line.size() && line[at + 8] == '_') {
        const std::string_view rest = d_.cline.view().substr(at + 9);
        const std::string_view digits = rest.substr(0, std::min(rest.find(' '), rest.size()));
        std::int32_t pause = 0;
        int bad = 0;
        if (!digits.empty() && digits.size() <= 20) intread_(bad, digits, pause);
        if (digits.empty() || digits.size() > 20 || bad != 0) {
          return message("Cannot read integer following \"obseref_\" string.");
        }
        if (pause < 1) return message("Integer following \"obsreref_\" string must be positive.");
        d_.irefobs_pause = pause;
        blank_word(line, at);
        if (d_.p1start != 0) {
          return message(
              "When KALD is started with the \"/p1\" switch a number_of_seconds integer must not "
              "follow the \"obsreref\" switch in the \"control data\" section of the KALD control "
              "file.");
        }
      } else {
        // The word has 8 letters; the ninth character blanked is the separator after it.
        blank_out(line, at, 9);
      }
    }
    if (d_.irefobs == 999) d_.irefobs = 0;
    d_.orr_not_first = 0;
    for (std::size_t at = find_in(d_.cline, "orr_not_first"); at != npos;
         at = find_in(d_.cline, "orr_not_first")) {
      d_.orr_not_first = 1;
      blank_word(line, at);
    }
    // Must wait until irefobs is settled above, as 999 would pass for "switched on".
    if (d_.orr_not_first == 1 && d_.irefobs == 0) {
      return orr_message();
    }

    // Split only now that the optional words are blanked, so that the positions 1 to 7 count the
    // fixed entries alone.
    const LineItems items(d_.cline.view());
    if (items.count() < 4) return insufficient();
    if (!int_item(items, 1, d_.ntplfle) || !int_item(items, 2, d_.ninsfle)) return false;
    if (d_.ntplfle < 1 || d_.ninsfle < 1) return illegal();
    if (items[3] == "double") {
      d_.precis = 1;
    } else if (items[3] == "single") {
      d_.precis = 0;
    } else {
      return illegal();
    }
    if (items[4] == "point") {
      d_.nopnt = 0;
    } else if (items[4] == "nopoint") {
      d_.nopnt = 1;
    } else {
      return illegal();
    }
    // The last three entries count only as a set: with 5 or 6 items the extra ones are ignored and
    // the defaults hold. Leaving early skips the two cross-checks at the end, which could not fail
    // with one command and jacfile 0.
    if (items.count() < 7) {
      d_.numcom = 1;
      d_.jacfile = 0;
      d_.messfile = 0;
      return true;
    }
    if (!int_item(items, 5, d_.numcom) || !int_item(items, 6, d_.jacfile) ||
        !int_item(items, 7, d_.messfile)) {
      return false;
    }
    if (d_.numcom < 1) return illegal();
    // -1 is stored as jacfile 1 plus the flag binjacfile, so later tests of jacfile against 0
    // treat it like the other external derivatives files.
    if (d_.jacfile == -1) {
      d_.jacfile = 1;
      d_.binjacfile = 1;
    } else if (d_.jacfile != 0 && d_.jacfile != 1 && d_.jacfile != 2) {
      return illegal();
    }
    if (d_.messfile != 0 && d_.messfile != 1) return illegal();
    if (d_.numcom > 1 && d_.orr_not_first == 1) {
      return message(
          "\"ORR_NOT_FIRST cannot be implemented where more than one model command is used for "
          "derivatives calculation.");
    }
    if (d_.restart > 1 && d_.jacfile != 0 && d_.nprior > 1 && d_.maxcompdim > 1) {
      return message(
          "If MAXCOMPDIM is greater than 1, and if NPRIOR is greater than 1 and if derivatives "
          "are read from an external derivatives file then the only allowed KALD restart "
          "setting is \"/r\".");
    }
    return true;
  }

  bool orr_message() {
    return message("\"ORR_NOT_FIRST appears on line " + std::to_string(file_.line_number()) +
                   " of KALD control file. However observation re-referencing is not switched "
                   "on.");
  }

  bool line4() {
    // Read in its own case; the line is put in lower case below, before the keywords and words are
    // searched for. The items are views of the line, so their block closes before the line is
    // edited.
    if (!next_line(false)) return false;
    {
      const LineItems items(d_.cline.view());
      if (items.count() < 5) return insufficient();
      if (!real_item(items, 1, d_.rlambda1) || !real_item(items, 2, d_.rlamfac) ||
          !real_item(items, 3, d_.phiratsuf) || !real_item(items, 4, d_.phiredlam) ||
          !int_item(items, 5, d_.numlam)) {
        return false;
      }
    }
    // Anything this close to zero becomes exactly zero, so 1e-200 counts as zero too and then
    // needs numlam to be 1.
    if (std::fabs(d_.rlambda1) < 1e-101) {
      d_.rlambda1 = 0.0;
      if (d_.numlam != 1) {
        return line_msg("If RLAMBDA1 is supplied as zero then NUMLAM must be one at line ", ".");
      }
    }
    if (std::fabs(d_.rlamfac) <= 1.0) {
      return line_msg("The absolute value of RLAMFAC must be greater than 1.0 at line ", ".");
    }
    // A negative factor switches on the adjustment: -3 sets rlamfac_adjust to 1 and rlamfacexp to
    // 3, while rlamfac itself stays -3. The test above has already ruled out magnitudes up to 1.
    if (d_.rlamfac < 0.0) {
      d_.rlamfac_adjust = 1;
      d_.rlamfacexp = -d_.rlamfac;
    }
    d_.cline.to_lower();
    if (!number_keyword("run_slow_fac", "RUN_SLOW_FAC", d_.run_slow_fac_1)) return false;
    // The MPI build has no lower limit of RUN_SLOW_FAC and only its two keywords on this line.
    const bool mpi = is_mpi_build();
    // Hugely negative values become not_supplied before the lower limit is tested, as that limit
    // would refuse them. The limit lies a little under 1.2, so that an entry of 1.2 passes despite
    // rounding.
    if (d_.run_slow_fac_1 < -1e10) {
      d_.run_slow_fac_1 = not_supplied;
    } else if (!mpi && d_.run_slow_fac_1 < static_cast<double>(1.199999f)) {
      return line_msg("RUN_SLOW_FAC must be greater than 1.2 at line ", ".");
    }
    if (!number_keyword("run_abandon_fac", "RUN_ABANDON_FAC", d_.run_abandon_fac)) return false;
    if (!mpi && !line4_run_keywords()) return false;
    return line4_words();
  }

  bool line4_run_keywords() {
    if (!number_keyword("win_mrun_hours", "WIN_MRUN_HOURS", d_.win_mrun_hours)) return false;
    // Zero and all negative values are stored alike, as -1.
    if (d_.win_mrun_hours <= 0.0) d_.win_mrun_hours = -1.0;
    // The keyword reader fills doubles, so the two integer fields pass through locals that start
    // from their present values and are rounded back afterwards.
    double uptestlim = d_.uptestlim;
    double uptestmin = d_.uptestmin;
    if (!number_keyword("uptestlim", "UPTESTLIM", uptestlim) ||
        !number_keyword("uptestmin", "UPTESTMIN", uptestmin)) {
      return false;
    }
    if (!round_to_int(uptestlim, d_.uptestlim)) {
      return line_msg("Cannot read value of UPTESTLIM variable on line ", ".");
    }
    if (!round_to_int(uptestmin, d_.uptestmin)) {
      return line_msg("Cannot read value of UPTESTMIN variable on line ", ".");
    }
    return true;
  }

  bool line4_words() {
    std::span<char> line = d_.cline.span();
    // The leading blank in each word keeps " lamforgive" from matching inside " nolamforgive".
    // With neither word the target keeps its value; with both, the positive one wins because it is
    // looked for last.
    auto flag_word = [&](std::string_view negative, std::string_view positive,
                         std::int32_t& target) {
      if (const std::size_t at = find_in(d_.cline, negative); at != npos) {
        target = 0;
        blank_out(line, at, negative.size());
      }
      if (const std::size_t at = find_in(d_.cline, positive); at != npos) {
        target = 1;
        blank_out(line, at, positive.size());
      }
    };
    flag_word(" nolamforgive", " lamforgive", d_.lamforgive);
    flag_word(" noderforgive", " derforgive", d_.derforgive);

    // With the forgive words blanked, a sixth item can only be JACUPDATE. A misspelt word is
    // caught here: it fails to read as an integer in sixth place, or is refused as a seventh item.
    const LineItems items(d_.cline.view());
    d_.jacupdate = 0;
    if (items.count() < 6) return true;
    if (!int_item(items, 6, d_.jacupdate)) return false;
    if (d_.jacupdate < 0) return line_msg("JACUPDATE must be zero or positive at line ", ".");
    if (d_.jacupdate > 0 && d_.maxcompdim > 1) {
      return line_msg("If JACUPDATE is greater than zero at line ",
                      " then MAXCOMPDIM should be set to zero, thereby disabling Jacobian "
                      "matrix compression.");
    }
    if (items.count() >= 7) return illegal();
    return true;
  }

  bool line5() {
    if (!next_line(true)) return false;
    std::int32_t ifail = 0;
    get_absparmax_(ifail, file_);
    if (ifail != 0) return false;
    const LineItems items(d_.cline.view());
    if (items.count() < 3) {
      // With too few items left, a limit that was set shows that ABSPARMAX entries were on the
      // line. The message then says that they do not count towards the three required numbers.
      for (int i = 1; i <= 10; ++i) {
        if (d_.absparmax(i) > unset_limit) {
          return line_msg("Insufficient non-ABSPARMAX entries on line ", ".");
        }
      }
      return insufficient();
    }
    if (!real_item(items, 1, d_.relparmax) || !real_item(items, 2, d_.facparmax) ||
        !real_item(items, 3, d_.facorig)) {
      return false;
    }
    d_.iboundstick = 0;
    d_.upvecbend = 0;
    if (items.count() >= 4) {
      if (!int_item(items, 4, d_.iboundstick)) return false;
      if (d_.iboundstick < 0) return illegal();
      if (d_.iboundstick > 0 && d_.jacfile != 0) {
        return line_msg("IBOUNDSTICK must not be greater than zero at line ",
                        " if derivatives are supplied externally by the model.");
      }
    }
    if (items.count() >= 5) {
      if (!int_item(items, 5, d_.upvecbend)) return false;
      if (d_.upvecbend != 0 && d_.upvecbend != 1) return illegal();
    }
    return true;
  }

  bool line6() {
    if (!next_line(true)) return false;
    std::span<char> line = d_.cline.span();
    d_.iboundscale = 0;
    // One such word is allowed. After it is blanked, another "boundscale" anywhere, alone or
    // inside "noboundscale", is a repeat or a contradiction and is refused.
    if (const std::size_t at = find_in(d_.cline, " noboundscale"); at != npos) {
      blank_out(line, at, 13);
      if (find_in(d_.cline, "boundscale") != npos) return illegal();
    } else if (const std::size_t at2 = find_in(d_.cline, " boundscale"); at2 != npos) {
      d_.iboundscale = 1;
      blank_out(line, at2, 11);
      if (find_in(d_.cline, "boundscale") != npos) return illegal();
    }

    if (!is_mpi_build() && !line6_thresholds()) return false;
    std::int32_t ifail = 0;
    read_zerosenval(ifail, file_);
    if (ifail != 0) return false;

    {
      const LineItems items(d_.cline.view());
      if (items.count() < 1) return insufficient();
      if (!real_item(items, 1, d_.phiredswh)) return false;
      d_.splitswh = 0.0;
      // The third item is splitswh only if the second reads as an integer and the third as a
      // number. For "0.1 3 0.5 aui" splitswh becomes 0.5 and is blanked, leaving "0.1 3 aui" to be
      // split again below. Otherwise splitswh stays 0 and the line is unchanged.
      std::int32_t second = 0;
      double third = 0.0;
      if (items.count() >= 3 && read_int_item(items[2], second) &&
          read_real_item(items[3], third)) {
        d_.splitswh = third;
        blank_out(line, items.start(3), items[3].size());
      }
    }

    d_.doaui = "noaui";
    d_.dosenreuse = "nosenreuse";
    const LineItems items(d_.cline.view());
    if (items.count() < 2) return true;
    // NOPTSWITCH may be left out: if the second item is no integer, it is taken as the first word.
    // A negative number is stored as 0.
    int first_word = 2;
    if (std::int32_t noptswitch = 0; read_int_item(items[2], noptswitch)) {
      d_.noptswitch = std::max(noptswitch, 0);
      first_word = 3;
    }
    bool have_aui = false;
    bool have_senreuse = false;
    // Looks at two words at most, one of each kind and in either order; items after them are not
    // examined. FixedText<10> is just long enough for "nosenreuse".
    for (int k = first_word; k <= std::min(items.count(), first_word + 1); ++k) {
      FixedText<10> word(items[k]);
      word.to_lower();
      if (word == "aui" || word == "noaui" || word == "auid") {
        if (have_aui) return illegal();
        have_aui = true;
        d_.doaui = word;
      } else if (word == "senreuse" || word == "nosenreuse") {
        if (have_senreuse) return illegal();
        have_senreuse = true;
        d_.dosenreuse = word;
      } else {
        return illegal();
      }
    }
    if (d_.jacfile != 0 && d_.dosenreuse == "senreuse") {
      return message(
          "If JACFILE is non-zero (and hence external derivatives are supplied), DOSENREUSE "
          "must be set to \"nosenreuse\".");
    }
    return true;
  }

  bool line6_thresholds() {
    if (!number_keyword("jcowarnthresh", "JCOWARNTHRESH", d_.jcowarnthresh)) return false;
    if (d_.jcowarnthresh < 0.0) {
      return line_msg("JCOWARNTHRESH must be zero or greater at line ", ".");
    }
    if (!number_keyword("jcozerothresh", "JCOZEROTHRESH", d_.jcozerothresh)) return false;
    if (d_.jcozerothresh < 0.0) {
      return line_msg("JCOZEROTHRESH must be zero or greater at line ", ".");
    }
    // Compared only when both are above zero, as zero leaves a threshold out of the comparison.
    // Equal values are refused: the zero threshold must be strictly larger.
    if (d_.jcowarnthresh > 0.0 && d_.jcozerothresh > 0.0 && d_.jcozerothresh <= d_.jcowarnthresh) {
      return message(
          " If values are supplied for both JCOWARNTHRESH and JCOZEROTHRESH, then the value "
          "supplied for the latter must exceed that supplied for the former.");
    }
    return true;
  }

  bool line7() {
    // The case is kept because the ninth item may name a file, which phiabandon opens.
    if (!next_line(false)) return false;
    std::int32_t ifail = 0;
    read_stophours_(ifail, file_, 1, d_.hardstophours, d_.cline.span());
    if (ifail != 0) return false;
    read_stophours_(ifail, file_, 2, d_.softstophours, d_.cline.span());
    if (ifail != 0) return false;
    if (d_.hardstophours > 0.0 && d_.softstophours > 0.0) {
      return line_msg("Either \"HARDSTOPHOURS\" or \"SOFTSTOPHOURS\" can appear on line ",
                      ", but not both.");
    }
    {
      const LineItems items(d_.cline.view());
      if (items.count() < 6) return insufficient();
      if (!int_item(items, 1, d_.noptmax) || !real_item(items, 2, d_.phiredstp) ||
          !int_item(items, 3, d_.nphistp) || !int_item(items, 4, d_.nphinored) ||
          !real_item(items, 5, d_.relparstp) || !int_item(items, 6, d_.nrelpar)) {
        return false;
      }
      // Zero becomes -1 with ifinstopflag set, so code after this point does not meet noptmax 0.
      if (d_.noptmax == 0) {
        d_.noptmax = -1;
        d_.ifinstopflag = 1;
      }
      // The upper index is noptmax but at least 1, so a noptmax of -1 still gives a valid array.
      // This has to come before phiabandon, which fills the array up to its upper index.
      if (!kald_allocate(d_.phiabandon, 0, std::max(1, d_.noptmax), not_supplied)) return false;
      const bool prediction_or_pareto = d_.kaldmode == 2 || d_.kaldmode == 4;
      if (items.count() >= 7) {
        if (!real_item(items, 7, d_.phistopthresh)) return false;
        if (d_.phistopthresh <= 0.0) {
          d_.phistopthresh = not_supplied;
        } else if (prediction_or_pareto) {
          return message(
              "Objective function termination limit PHISTOPTHRESH must not be set to a positive "
              "value if KALD is run in PREDICTIVE ANALYSIS or PARETO mode.");
        }
      }
      if (items.count() >= 8) {
        if (!int_item(items, 8, d_.lastrun)) return false;
        if (d_.lastrun != 0 && d_.lastrun != 1) {
          return message(
              "LASTRUN control variable must be set to either 1 or 0 on line 9 of KALD control "
              "file.");
        }
        if (d_.lastrun == 1 && d_.kaldmode == 4) {
          return message("If supplied, LASTRUN must be set to zero if KALD is run in Pareto mode.");
        }
      }
    }
    // spacesub_ works on the line in place, so the items are split afresh before the ninth is
    // taken. phiabandon passes a file name through remchar_ with substitute_char before using it.
    spacesub_(d_.cline.span());
    const LineItems items(d_.cline.view());
    if (items.count() < 9) return true;
    return phiabandon(items[9]);
  }

  // Takes a number, used for every entry of the array, or else the name of a file with one value
  // per line. A number of zero or less fills the array with not_supplied.
  bool phiabandon(std::string_view item) {
    const bool prediction_or_pareto = d_.kaldmode == 2 || d_.kaldmode == 4;
    if (double value = 0.0; read_real_item(item, value)) {
      if (value <= 0.0) {
        value = not_supplied;
      } else if (prediction_or_pareto) {
        return message(
            "Objective function abandonment limit PHIABANDON must not be set to a positive value "
            "if KALD is run in PREDICTIVE ANALYSIS mode or PARETO mode.");
      }
      for (int i = 0; i <= d_.phiabandon.upper(); ++i) d_.phiabandon(i) = value;
      return true;
    }
    FixedText<200> name(item);
    remchar_(name.span(), substitute_char);
    // Without iterations there is nothing to schedule: the file is not even opened, and every
    // entry gets -1e100.
    if (d_.noptmax < 1) {
      for (int i = 0; i <= d_.phiabandon.upper(); ++i) d_.phiabandon(i) = -1e100;
      return true;
    }
    if (d_.kaldmode == 4) {
      return message(
          "Abandonment schedule file must not be supplied if KALD is run in Pareto mode.");
    }
    const std::string file_name = name.str();
    ControlFile schedule;
    if (!schedule.open(file_name)) {
      return message("Cannot open file " + file_name + " cited at line 9 of KALD control file.");
    }
    FixedText<2000> line;
    int count = 0;
    // Entry 0 counts too, so up to noptmax + 1 values are read, which just fills the array; later
    // lines of the file are left unread. Blank lines are skipped without using up an entry, and
    // only the first item of a line is read.
    while (count <= d_.noptmax) {
      const ReadStatus status = schedule.read_line(line.span());
      if (status == ReadStatus::end) break;
      if (status == ReadStatus::error) {
        return message("Error reading PHIABANDON values from file " + file_name + ".");
      }
      const LineItems items(line.view());
      if (items.count() == 0) continue;
      double value = 0.0;
      if (!read_real_item(items[1], value)) {
        return message("Error reading PHIABANDON values from file " + file_name + ".");
      }
      d_.phiabandon(count++) = value;
    }
    // This return also protects the loop below, which would otherwise read entry -1. A short
    // schedule repeats its last value: with noptmax 4 and the values 100, 80 and 60, entries 3 and
    // 4 become 60.
    if (count == 0) return message("No PHIABANDON values found in file " + file_name + ".");
    for (int i = count; i <= d_.phiabandon.upper(); ++i)
      d_.phiabandon(i) = d_.phiabandon(count - 1);
    if (d_.kaldmode == 2) {
      return message(
          "PHIABANDON schedule file must not be supplied if KALD is run in PREDICTIVE ANALYSIS "
          "mode or PARETO mode.");
    }
    return true;
  }

  bool line8() {
    if (!next_line(true)) return false;
    std::span<char> line = d_.cline.span();
    d_.ijco = 0;
    // Words are passed with a blank at each end, so " jcosave " does not match "jcosaveitn". Only
    // the letters are blanked, at + 1 onwards for size - 2 characters; the outer blanks stay so
    // that a neighbouring word can still match.
    auto take = [&](std::string_view word) {
      const std::size_t at = find_in(d_.cline, word);
      if (at == npos) return false;
      blank_out(line, at + 1, word.size() - 2);
      return true;
    };
    if (take(" jcosaveitn ")) {
      d_.ijco = 1;
    } else {
      // The result is dropped, as ijco is already 0; the call just clears the word from the line
      // before the items are counted.
      take(" nojcosaveitn ");
    }
    if (take(" reisaveitn ")) {
      d_.irei = 1;
    } else {
      d_.irei = 0;
      take(" noreisaveitn ");
    }
    // Each row ties a word and its negative to the field they set. With neither on the line the
    // field keeps its value; the positive word together with its negative is an error.
    const struct {
      std::string_view positive;
      std::string_view negative;
      std::int32_t& target;
    } pairs[] = {{" jcosave ", " nojcosave ", d_.jcosave},
                 {" verboserec ", " noverboserec ", d_.verboserec},
                 {" parsaveitn ", " noparsaveitn ", d_.parsaveitn},
                 {" parsaverun ", " noparsaverun ", d_.parsaverun},
                 {" rrfsave ", " norrfsave ", d_.write_rrf}};
    for (const auto& pair : pairs) {
      // The address of the target picks out the parsaverun row, so this test does not depend on
      // the order of the table.
      if (is_mpi_build() && &pair.target == &d_.parsaverun &&
          find_in(d_.cline, pair.positive) != npos) {
        return message("PARSAVERUN can only be set when using QORKALD.");
      }
      if (take(pair.positive)) {
        pair.target = 1;
        if (find_in(d_.cline, pair.negative) != npos) {
          return message("Contradictory entries on line " + std::to_string(file_.line_number()) +
                         " of KALD control file " + file_.quoted_name() + ".");
        }
      } else if (take(pair.negative)) {
        pair.target = 0;
      }
    }
    const LineItems items(d_.cline.view());
    if (items.count() < 3) return insufficient();
    if (!int_item(items, 1, d_.icov) || !int_item(items, 2, d_.icor) ||
        !int_item(items, 3, d_.ieig)) {
      return false;
    }
    if (items.count() >= 4 && !int_item(items, 4, d_.ires)) return false;
    if (reading_.fswitch != 0) d_.noptmax = -3;
    if (reading_.fswitch != 0 || d_.noptmax == -2 || d_.noptmax == -3) {
      d_.icov = d_.icor = d_.ieig = d_.ires = 0;
    }
    return true;
  }

  ControlReading& reading_;
  ControlFile& file_;
  KaldData& d_;
};

}  // namespace

// ifail is 0 when all eight lines were accepted and 1 otherwise.
void read_control_data(std::int32_t& ifail, ControlReading& reading) {
  ifail = ControlDataReader(reading).run() ? 0 : 1;
}

}  // namespace kald
