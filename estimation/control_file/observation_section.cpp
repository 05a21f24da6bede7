/*
 * Fills the observation tables of `kalddata` in two steps, groups first and then observations,
 * because each observation line is matched against the group names already stored. The
 * observations come from the control file or from a file of their own, through the same line
 * reader, and the `ControlFile` passed down decides where lines come from. The tables must already
 * be allocated, with `covind` at 0 and `gtarg` at its unset value, since a group line writes these
 * just when it supplies them.
 */
#include "observation_section.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "build_variant.h"
#include "section_lines.h"
#include "text_utilities.h"

namespace kald {

namespace {

// A word of a line that went through spacesub_, with its protected blanks restored.
std::string unprotected(std::string_view word) {
  std::string text(word);
  std::replace(text.begin(), text.end(), substitute_char, ' ');
  return text;
}

// Tests the first five characters, so "regul" and "regul_2" both count. The name must be in lower
// case, as `read_group_line` stores it.
bool is_regularisation_group(const Text12& name) { return name.view().starts_with("regul"); }

// A line holds a name, then optionally a target and a covariance file. An accepted target adds one
// to `targets`, which the caller uses for its checks across groups.
bool read_group_line(int ig, ControlFile& file, CovarianceFileNames& covariance_files,
                     int& targets) {
  KaldData& d = kalddata;
  if (!next_line(file)) return false;
  spacesub_(d.cline.span());
  const LineItems items(d.cline.view());
  if (!has_items(items, 1, file)) return false;
  Text12 name(unprotected(items[1]));
  name.to_lower();
  d.obgnme(ig) = name;
  if (items.count() < 2) return true;

  double target = 0.0;
  std::string_view file_word;
  // The second item is a target if it reads as a number and a file name if not: "heads 15.0
  // heads.cov" gives both, "heads heads.cov" just the file.
  if (read_real_item(items[2], target)) {
    d.gtarg(ig) = target;
    if (items.count() >= 3) file_word = items[3];
  } else {
    file_word = items[2];
  }
  if (!file_word.empty()) {
    d.covind(ig) = 1;
    covariance_files[static_cast<std::size_t>(ig - 1)] = unprotected(file_word);
  }
  // Without a target the field still holds the unset value given at allocation, and the target
  // rules below do not apply.
  if (d.gtarg(ig) <= -1.0e35) return true;

  const std::string quoted = "\"" + name.str() + "\"";
  if (d.kaldmode != 3) {
    return refuse_with(
        "A group-specific target measurement objective function cannot be supplied to "
        "observation group " +
        quoted + " unless KALD is run in \"regularisation\" mode.");
  }
  if (is_regularisation_group(name)) {
    return refuse_with(
        "A group-specific target measurement objective function must not be supplied to a "
        "regularisation group.");
  }
  if (target <= 0.0) {
    return refuse_with("Target measurement objective function for group " + quoted +
                       " has been supplied as zero or negative.");
  }
  ++targets;
  return true;
}

bool read_observation_groups(ControlFile& file, CovarianceFileNames& covariance_files) {
  KaldData& d = kalddata;
  std::int32_t ifail = 0;
  find_header_(ifail, file, "* observation groups", d.cline.span());
  if (ifail != 0) return false;
  // The list is sized before the group lines are read, because each line writes to element `ig -
  // 1`; groups without a file keep a blank entry.
  covariance_files.assign(static_cast<std::size_t>(d.nobsgp), Text200());
  int targets = 0;
  for (int ig = 1; ig <= d.nobsgp; ++ig) {
    if (!read_group_line(ig, file, covariance_files, targets)) return false;
  }
  if (targets == 0) return true;
  // With groups "heads", "flows" and "regul", a target for "heads" alone is refused here, since
  // "flows" has none; "regul" is exempt.
  for (int ig = 1; ig <= d.nobsgp; ++ig) {
    if (!is_regularisation_group(d.obgnme(ig)) && d.gtarg(ig) <= -1.0e35) {
      return refuse_with(
          "A group-specific target measurement objective function must be supplied for all "
          "non-regularisation observation groups or for none of them.");
    }
  }
  // Reached when the sole non-regularisation group has a target, because the loop above has ruled
  // out others without one.
  if (targets == 1) {
    return refuse_with(
        "Individual target measurement objective functions can only be supplied if there is "
        "more than one non-regularisation observation group.");
  }
  return true;
}

bool read_observation_line(int io, ControlFile& file, int& hint) {
  KaldData& d = kalddata;
  if (!next_lower_line(file)) return false;
  const LineItems items(d.cline.view());
  if (!has_items(items, 4, file)) return false;
  d.aobs(io) = items[1];
  if (!real_item(items, 2, d.oval(io), file) || !real_item(items, 3, d.owght(io), file)) {
    return false;
  }
  std::string group(items[4]);
  int bad = 0;
  // The search starts at the group found for the previous line, which suits files that list
  // observations group by group. The name is copied first because the search takes a writable
  // span.
  which1_(bad, d.nobsgp, hint, d.obgnme.data(), std::span<char>(group));
  if (bad != 0) {
    return refuse_at_line(file, "Unknown observation group \"" + group + "\" at line ", ".");
  }
  d.nobgnm(io) = hint;
  return true;
}

bool read_observation_lines(ControlFile& file) {
  int hint = 1;
  for (int io = 1; io <= kalddata.nobs; ++io) {
    if (!read_observation_line(io, file, hint)) return false;
  }
  return true;
}

// The observation data file: its first significant line (blank and "#" lines passed over, the
// line not left-adjusted) must begin with "kof"; the observation lines follow.
bool read_observation_file(std::string_view name) {
  // A second `ControlFile` keeps its own name and line count, so the control file's position stays
  // where it is and messages cite the file being read.
  ControlFile data;
  data.set_quoted_name(name);
  if (!data.open(name)) return refuse_with("Cannot open file " + std::string(name));
  KaldData& d = kalddata;
  for (;;) {
    const ReadStatus status = data.read_line(d.cline.span());
    if (status == ReadStatus::end) {
      return refuse_with("Unexpected end encountered to file " + data.quoted_name() + ".");
    }
    if (status == ReadStatus::error) {
      return refuse_with("Error reading line " + std::to_string(data.line_number() + 1) +
                         " of KALD control file " + data.quoted_name() + ".");
    }
    if (!d.cline.blank() && d.cline[0] != '#') break;
  }
  d.cline.to_lower();
  if (!d.cline.view().starts_with("kof")) {
    return refuse_with("KALD observation file must begin with \"kof\"");
  }
  return read_observation_lines(data);
}

bool read_observation_data(ControlFile& file) {
  KaldData& d = kalddata;
  std::int32_t ifail = 0;
  find_header_(ifail, file, "* observation", d.cline.span());
  if (ifail != 0) return false;
  // The search matches just the start of the header; the rest of the line, still in `cline`, tells
  // whether data or a file name follows.
  const std::string_view header = d.cline.view();
  if (header.find("data") != std::string_view::npos) {
    if (!read_observation_lines(file)) return false;
  } else if (header.find("file") != std::string_view::npos) {
    if (!next_line(file)) return false;
    // The name must be copied, because reading the observation file overwrites `cline`, where it
    // stands.
    const std::string name = d.cline.str();
    if (!read_observation_file(name)) return false;
  } else {
    return refuse_with("Unknown section " + d.cline.str());
  }

  // Row NOBS is the last observation read, so testing its group is enough to learn whether
  // "predict" comes last. Modes other than 2 skip the test.
  if (d.kaldmode != 2 || d.obgnme(d.nobgnm(d.nobs)) == "predict") return true;
  if (d.jacfile == 1) {
    return refuse_with(
        "If KALD is run in predictive analysis mode and if JACFILE is 1, the observation "
        "belonging to observation group \"predict\" must be the last one supplied in the "
        "\"observation data\" section.");
  }
  // The MPI build makes the check only for JACFILE 1.
  if (is_mpi_build()) return true;
  return refuse_with(
      "If KALD is run in predictive analysis mode and if QORKALD is used, the observation "
      "belonging to observation group \"predict\" must be the last one supplied in the "
      "\"observation data\" section.");
}

}  // namespace

void read_observation_sections(std::int32_t& ifail, ControlFile& file,
                               CovarianceFileNames& covariance_files) {
  // The `&&` fixes the order: observation lines are not read unless the group names are in place.
  ifail = read_observation_groups(file, covariance_files) && read_observation_data(file) ? 0 : 1;
}

}  // namespace kald
