/*
 * Writes the SVD-assist state held in `svd_parm_data` and `kalddata` to text and byte-stream
 * files. The text files go through LineSink, which remembers the first failed write, so that a
 * writer can emit a whole file and test once after closing it. The byte streams carry no markers,
 * so the order of the output calls is itself the file format. The base arrays must already have
 * been filled by the start-up, and the base values in `bpval` must be current before bprmsav_ is
 * called.
 */
#include "svd_assist_files.h"

#include <string>
#include <string_view>
#include <vector>

#include "binary_stream.h"
#include "case_name.h"
#include "edit_format.h"
#include "file_opening.h"
#include "kalddata.h"
#include "number_io.h"
#include "svd_assist_data.h"
#include "text_utilities.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr std::string_view veltra_file = "veltra.tpl";
constexpr std::string_view veltra_failure =
    "Cannot write to VELTRA template file veltra.tpl to update this file.";

std::string quoted(std::string_view name) {
  FixedText<260> text;
  addquote_(name, text.span());
  return text.str();
}

// Lines of one unit; the first failure sticks.
class LineSink {
 public:
  explicit LineSink(int unit) : unit_(unit) {}
  // After a failure further calls do nothing, which lets callers chain lines without testing each
  // one.
  LineSink& line(std::string_view text) {
    if (!failed_) failed_ = kald_units().write_line(unit_, text) != 0;
    return *this;
  }
  LineSink& layout(const EditLayout& layout, EditValues values) {
    if (failed_) return *this;
    // The buffer is kept between calls and must be emptied first, or the lines of the previous
    // layout would be written again. One layout can give several lines.
    lines_.clear();
    layout.format(values, lines_);
    for (const std::string& l : lines_) line(l);
    return *this;
  }
  bool failed() const { return failed_; }

 private:
  int unit_;
  bool failed_ = false;
  std::vector<std::string> lines_;
};

// Writes n values five to a line, a blank before each.
void write_values(LineSink& out, const double* values, int n) {
  // The layout starts again when its items run out, so 12 values come out as lines of 5, 5 and 2.
  static const EditLayout five("(5(1X,1PG23.16))");
  std::vector<EditValue> items(values, values + n);
  out.layout(five, items);
}

// `tbx` is indexed (super parameter, base parameter) here. When either count is zero no
// coefficient is read, so an unallocated matrix is accepted.
bool definition_fits(const SvdParmData& s, int nsup) {
  if (s.bnstmp == 0 || nsup == 0) return true;
  return s.tbx.allocated() && s.tbx.rows() >= nsup && s.tbx.cols() >= s.bnstmp;
}

void write_veltra_lines(LineSink& out, int nsup, std::int32_t scaladj) {
  const KaldData& d = kalddata;
  SvdParmData& s = svd_parm_data;
  out.line("ktf $").line("* control data");
  out.layout(EditLayout("(4I12)"), std::vector<EditValue>{s.bnpar, nsup, s.bnstmp, scaladj});
  // The comparison adds one for the ormide pair written further down: three template files with
  // include_prior 1 are announced as 4. The count and the file list have to change together.
  out.layout(EditLayout("(I12)"), std::vector<EditValue>{s.bntpfle + (s.include_prior == 1)});
  out.line("* KALD parameter data");
  static const EditLayout super_line("('$',A23,'$',2X,1PG23.16)");
  for (int i = 1; i <= d.npar; ++i) {
    // Parameters whose scale is below -1e35 are left out. The section has the announced nsup lines
    // only if their number equals the `niw` that was taken from npar.
    if (d.scale(i) < -1.0e35) continue;
    const EditValue items[] = {d.apar(i).trimmed(), s.svalue(i)};
    out.layout(super_line, items);
  }
  out.line("* base parameter data");
  static const EditLayout base_line("(1X,A,T15,I8,5(2X,1PG23.16))");
  for (int i = 1; i <= s.bnpar; ++i) {
    const EditValue items[] = {s.bapar(i).trimmed(), s.bitrans(i), s.sval(i),   s.blbound(i),
                               s.bubound(i),         s.bscale(i),  s.boffset(i)};
    out.layout(base_line, items);
  }
  out.line("* model input files");
  for (int i = 1; i <= s.bntpfle; ++i)
    out.line(" " + quoted(s.btpfle(i).view()) + "  " + quoted(s.binfle(i).view()));
  if (s.include_prior == 1) out.line(" ormide.tpl  ormide.in");
  out.line("* eigenvector matrix");
  // One column of `tbx` is gathered per base parameter, so each block holds the nsup coefficients
  // that build that parameter, and each block starts on a new line.
  std::vector<double> column(static_cast<std::size_t>(nsup));
  for (int c = 1; c <= s.bnstmp; ++c) {
    for (int j = 1; j <= nsup; ++j) column[static_cast<std::size_t>(j - 1)] = s.tbx(j, c);
    write_values(out, column.data(), nsup);
  }
  if (scaladj != 0) {
    out.line("* scale factor matrix");
    write_values(out, s.sf.data(), s.bnpar);
  }
}

std::string integer_text(int n) {
  FixedText<12> text;
  writint_(text, n);
  return text.str();
}

void bpa_failure(std::int32_t& ifail, std::string_view file) {
  kalddata.errmsg = "Cannot write to parameter value file " + quoted(file);
  ifail = 1;
}

// One base parameter value file; false (message set) on failure.
bool write_bpa_file(std::int32_t& ifail, const std::string& file) {
  const SvdParmData& s = svd_parm_data;
  UnitTable& units = kald_units();
  const int unit = kalddata.ipfl;
  if (units.open(unit, file, FileAction::write) != 0) {
    bpa_failure(ifail, file);
    return false;
  }
  LineSink out(unit);
  out.line("single point");
  static const EditLayout line("(1X,A,T15,1PG14.7,2X,1PG13.6,2X,1PG13.6)");
  for (int i = 1; i <= s.bnpar; ++i) {
    const EditValue items[] = {s.bapar(i).trimmed(), s.bpval(i), s.bscale(i), s.boffset(i)};
    out.layout(line, items);
  }
  // The unit is closed before the result is tested, so it does not stay open after a failed write,
  // and an error that shows up only at closing still counts.
  const bool closed = units.close(unit) == 0;
  if (out.failed() || !closed) {
    bpa_failure(ifail, file);
    return false;
  }
  return true;
}

}  // namespace

void write_veltra_tpl_(std::int32_t& ifail, std::int32_t niw, std::int32_t scaladj) {
  ifail = 0;
  SvdParmData& s = svd_parm_data;
  // With 12 parameters of which 2 are inverse weights, nsup is 10. The size check that follows
  // comes before the zeroing loop, which writes to rows up to nsup, and before the file is opened.
  const int nsup = kalddata.npar - niw;
  if (nsup < 0 || !definition_fits(s, nsup)) {
    kalddata.errmsg = veltra_failure;
    ifail = 1;
    return;
  }
  // Super parameters beyond the definition's columns have no coefficients.
  for (int j = s.bnstmp + 1; j <= nsup; ++j)
    for (int c = 1; c <= s.bnstmp; ++c) s.tbx(j, c) = 0.0;

  UnitTable& units = kald_units();
  const int unit = kalddata.isda;
  if (units.open(unit, veltra_file, FileAction::write) != 0) {
    kalddata.errmsg = veltra_failure;
    ifail = 1;
    return;
  }
  LineSink out(unit);
  write_veltra_lines(out, nsup, scaladj);
  const bool closed = units.close(unit) == 0;
  if (out.failed() || !closed) {
    kalddata.errmsg = veltra_failure;
    ifail = 1;
  }
}

void bprmsav_(std::int32_t& ifail, std::int32_t irun) {
  ifail = 0;
  const std::string main_file = svd_parm_data.baseparfile.str();
  const bool pareto = kalddata.kaldmode == 4;
  // In Pareto mode the unnumbered file is not written, so a call with a negative irun then writes
  // nothing at all.
  if (!pareto && !write_bpa_file(ifail, main_file)) return;
  if (irun < 0) return;
  // For irun 3 the copy has the name of the main file followed by ".3".
  const std::string copy = main_file + "." + integer_text(irun);
  if (!write_bpa_file(ifail, copy)) return;
  // Run 0 adds nothing to the Pareto data file, although its numbered copy has been written.
  if (!pareto || irun == 0) return;

  // The Pareto parameter data file is a plain byte stream: the values follow the set's blocks
  // without record markers, where the carry-over of a restart reads them as the set's S3.
  UnitTable& units = kald_units();
  const int unit = kalddata.ippd;
  const SvdParmData& s = svd_parm_data;
  BinaryWriter out(units, unit);
  for (std::int32_t i = 1; i <= s.bnpar; ++i) out.real(s.bpval(i));
  // The unit stays open for later records, so a flush is needed to bring write errors to light
  // now. The message names the file by asking the unit table.
  if (out.failed() || units.flush(unit) != 0) bpa_failure(ifail, units.name(unit));
}

void resdat_(std::int32_t& ifail, std::int32_t iunit, const ResolutionData& items,
             std::span<char> cline, std::span<char> message) {
  const std::string file = case_block().str() + ".rsd";
  ffopen_(ifail, -iunit, "w", file, 6, cline);
  if (ifail != 0) return;

  UnitTable& units = kald_units();
  BinaryWriter out(units, iunit);
  // Nothing in the stream marks where a field begins, so adding, dropping or reordering an item
  // shifts all that follows for a reader.
  out.int32(items.nespar).int32(items.nxrow).int32(items.nobsgp);
  out.int32(items.observation_count_1).int32(items.observation_count_2);
  out.int32(items.regularisation).int32(items.svdmode).int32(items.svda).int32(items.lsqrmode);
  out.int32(items.numlam).real(items.rlambda1).real(items.lambda).real(items.lambda_state_real);
  out.int32(items.lambda_state_int);
  out.int32(items.iteration_state);
  out.real(items.regularisation_state_1).real(items.regularisation_state_2);
  // The spans are written at their own length and that length is not stored. `owght` and `nobgnm`
  // must therefore hold nxrow elements and `group_flags` nobsgp, the counts written at the start.
  for (const double w : items.owght) out.real(w);
  for (const std::int32_t g : items.nobgnm) out.int32(g);
  for (const std::int32_t f : items.group_flags) out.int32(f);
  // This block needs a full start-up: a slave start does not allocate `bowght`. The weights in it
  // are squared, as read_observations stores them.
  if (items.svda != 0) {
    const SvdParmData& s = svd_parm_data;
    out.int32(s.bnpar).int32(s.bnespar).int32(s.bnxrow);
    out.int32(kalddata.svda_scaladj).int32(kalddata.svda_extsuper);
    for (int i = 1; i <= s.bnpar; ++i) out.int32(s.bitrans(i));
    for (int i = 1; i <= s.bnxrow; ++i) out.real(s.bowght(i));
    for (int i = 1; i <= s.bnpar; ++i) out.real(s.sf(i));
    // Names take a fixed 12 characters each, which keeps the position of later items independent
    // of their length.
    for (int i = 1; i <= s.bnpar; ++i) out.name(s.bapar(i).view(), 12);
    out.name(s.tempbasejacfile.view(), 200);
  }
  const bool closed = units.close(iunit) == 0;
  if (out.failed() || !closed) {
    assign_text(message, "Cannot write to unformatted file " + file + ".");
    ifail = 2;
  }
}

}  // namespace kald
