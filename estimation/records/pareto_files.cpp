/*
 * Writes the Pareto record sets to a text file and a binary file, and on a restart carries the
 * earlier run's sets into the new binary file. open_pareto_files must run before either set
 * writer, because both write to the units d.ipod and d.ippd that it opens. On a restart the text
 * file is simply appended to, while the binary file goes through three steps: complete sets are
 * copied to a scratch file, the file is recreated with a fresh header, and the sets are written
 * back behind it. The block sizes come from the global kalddata, or from svd_parm_data for the
 * parameters under SVD-assist, so these counts have to be final before the files are opened.
 * Failures come back as a nonzero flag with the message already set.
 */
#include "pareto_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "binary_stream.h"
#include "case_name.h"
#include "descriptor_io.h"
#include "driver_state.h"
#include "edit_format.h"
#include "fixed_text.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "parameter_value_files.h"
#include "pareto_mode.h"
#include "svd_assist_data.h"
#include "unit_table.h"

namespace kald {

namespace {

// A relative name, so the file lies in the working directory. copy_pareto_sets creates it, and
// restore_pareto_sets removes it once every record has been read back.
constexpr std::string_view scratch_name = "t###.###";
constexpr std::string_view retrieve_failure =
    "Cannot retrieve Pareto parameter values from previous KALD run.";

// Negative counts become 0, so count(-1) is 0 and not a huge size_t in a block size or file
// length.
std::size_t count(std::int32_t n) { return static_cast<std::size_t>(std::max(0, n)); }

std::int32_t fail_with(std::string_view message) {
  kalddata.errmsg = message;
  return 1;
}

// Text longer than the width is kept whole: "abc" in width 12 gets nine blanks in front, but a
// 15-character name comes back unchanged and pushes the later columns to the right.
std::string right_justified(std::string_view text, std::size_t width) {
  const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
  return padding + std::string(text);
}

bool svd_assisted() { return kalddata.svda == 1; }

// The parameters of the parameter blocks: the base parameters under SVD-assist.
std::int32_t block_parameter_count() {
  return svd_assisted() ? svd_parm_data.bnpar : kalddata.npar;
}

PpdCounts current_counts() {
  const KaldData& d = kalddata;
  return {block_parameter_count(), d.nobsgp, d.nobs_report};
}

// Returns exactly nobs_report values. A position without a row number falls back to row 0, and a
// row that modval does not hold gives 0.0, so the columns and the binary block keep their length.
std::vector<double> reported_outputs(const DriverState& state) {
  const KaldData& d = kalddata;
  std::vector<double> out;
  for (std::int32_t k = 1; k <= d.nobs_report; ++k) {
    const std::int32_t row = d.iobs_report.contains(k) ? d.iobs_report(k) : 0;
    out.push_back(state.modval.contains(row) ? state.modval(row) : 0.0);
  }
  return out;
}

std::int32_t write_failure(const std::string& name) {
  flenme() = name;
  stperr_(10, 1, name, 0, "", kalddata.cline.span());
  return 1;
}

// A failure is reported as 2, which write_record_set passes on unchanged and which differs from
// the 1 of write_failure.
std::int32_t save_parameter_file() {
  KaldData& d = kalddata;
  const std::int32_t n = d.npar;
  int flag = 0;
  prmsav_(flag, n, first(d.apar, n), first(d.pval, n), d.cline.span(),
          d.precis == 1 ? "double" : "single", d.nopnt == 1 ? "nopoint" : "point",
          first(d.scale, n), first(d.offset, n), -1, 0, 0);
  return flag == 0 ? 0 : 2;
}

// One record set: the .pod line, blocks S1 to S3 of the .ppd file, the parameter value file.
std::int32_t write_record_set(DriverState& state, bool initial) {
  KaldData& d = kalddata;
  UnitTable& units = kald_units();
  ParetoState& p = state.pareto;
  // This call has to come before the span below, which looks straight into p.group_phi: resizing
  // the vector afterwards would leave the span pointing at freed storage.
  pareto_group_phis(state);
  const std::vector<double> reported = reported_outputs(state);
  const std::span<const double> phis(p.group_phi.data(), count(d.nobsgp));
  if (units.write_line(d.ipod, pod_data_line(phis, reported)) != 0)
    return write_failure(std::string(units.name(d.ipod)));
  // The block order (group values, reported outputs, parameters) must agree with set_blocks, which
  // a restart uses to cut the file into sets again.
  BinaryWriter out(units, d.ippd);
  for (const double v : phis) out.real(v);
  for (const double v : reported) out.real(v);
  // Without SVD-assist the set is completed here. With it, only the initial set gets its parameter
  // block here, and a missing base value is written as 0.0 to keep the block's length.
  if (!svd_assisted()) {
    for (std::int32_t j = 1; j <= d.npar; ++j) out.real(d.pval(j));
  } else if (initial) {
    // Later sets of an SVD-assisted run get the base values from the base parameter writer.
    const SvdParmData& s = svd_parm_data;
    for (std::int32_t j = 1; j <= s.bnpar; ++j) out.real(s.bpval.contains(j) ? s.bpval(j) : 0.0);
  }
  if (out.failed()) return write_failure(std::string(units.name(d.ippd)));
  if (!svd_assisted()) {
    if (std::int32_t f = save_parameter_file(); f != 0) return f;
  }
  // Both units are flushed after each set, so that an interruption later on does not cost a set
  // that a restart could still copy.
  if (units.flush(d.ipod) != 0) return write_failure(std::string(units.name(d.ipod)));
  if (units.flush(d.ippd) != 0) return write_failure(std::string(units.name(d.ippd)));
  return 0;
}

// Header blocks H1 to H8.
bool write_ppd_header(BinaryWriter& out) {
  const KaldData& d = kalddata;
  const SvdParmData& s = svd_parm_data;
  const bool base = svd_assisted();
  // n fixes the length of the three parameter blocks. Each parameter takes 8 + 8 + 12 = 28 bytes,
  // a figure that ends_before_parameters repeats; a change of layout here must be made there and
  // in read_ppd_header too.
  const std::int32_t n = block_parameter_count();
  out.int32(n);
  for (std::int32_t j = 1; j <= n; ++j) out.real(base ? s.bscale(j) : d.scale(j));
  for (std::int32_t j = 1; j <= n; ++j) out.real(base ? s.boffset(j) : d.offset(j));
  for (std::int32_t j = 1; j <= n; ++j) out.name(base ? s.bapar(j).view() : d.apar(j).view(), 12);
  out.int32(d.nobsgp);
  for (std::int32_t g = 1; g <= d.nobsgp; ++g) out.name(d.obgnme(g).view(), 12);
  out.int32(d.nobs_report);
  for (std::int32_t k = 1; k <= d.nobs_report; ++k) {
    const std::int32_t row = d.iobs_report(k);
    // A reported output without a row still passes the width 20 with an empty name, so the field
    // is not left out.
    out.name(d.aobs.contains(row) ? d.aobs(row).view() : std::string_view(), 20);
  }
  return !out.failed();
}

// A file descriptor closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  bool ok() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // May be called more than once: fd_ is set to -1 even when the system call fails, so the
  // destructor does not close the number again. The result matters after writing, when a late
  // write error can first show up in close.
  bool close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

// One sequential record of doubles: its byte count before and after the data.
bool write_scratch_record(int fd, const std::vector<double>& values) {
  // A block of 3 doubles becomes 32 bytes: the count 24, the 24 data bytes, and 24 again.
  const auto bytes = static_cast<std::uint32_t>(values.size() * sizeof(double));
  return write_all(fd, &bytes, 4) && write_all(fd, values.data(), bytes) &&
         write_all(fd, &bytes, 4);
}

// The caller sizes `values` beforehand, and that size is the expected length. Both byte counts
// must equal it, so a cut or shifted record is refused.
bool read_scratch_record(int fd, std::vector<double>& values) {
  const auto wanted = static_cast<std::uint32_t>(values.size() * sizeof(double));
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  return read_all(fd, &before, 4) && before == wanted && read_all(fd, values.data(), wanted) &&
         read_all(fd, &after, 4) && after == wanted;
}

// The scratch file created anew: a regular file of that name is removed first, and anything
// else there (a symbolic link above all) makes the creation fail.
int create_scratch(const std::string& name) {
  struct stat st {};
  // lstat looks at a link itself and not at its target, so a link is not removed here, and O_EXCL
  // then makes the open below fail.
  if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(name.c_str());
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The three blocks of a record set, in the current case's sizes.
std::vector<std::vector<double>> set_blocks(const PpdCounts& c) {
  std::vector<std::vector<double>> blocks;
  blocks.emplace_back(count(c.groups));
  // The reported block is left out when there is none, giving two blocks in place of three. The
  // parameter block stays last in both cases, and the handling of a pending set relies on that
  // when it drops the last block.
  if (c.reported > 0) blocks.emplace_back(count(c.reported));
  blocks.emplace_back(count(c.parameters));
  return blocks;
}

// True when the file `ppd` ends exactly after `sets` complete record sets and the blocks of one
// more set that precede its parameter values.
bool ends_before_parameters(const std::string& ppd, const PpdCounts& c, std::int32_t sets) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(ppd, error);
  if (error) return false;
  // With 5 parameters, 3 groups and 2 reported outputs the header takes 4 + 140 + 4 + 36 + 4 + 40
  // = 228 bytes, the leading blocks 40 and a whole set 80. After 2 complete sets the file must
  // then be exactly 228 + 160 + 40 = 428 bytes long; any other length means a set cut somewhere
  // else.
  const std::uintmax_t header =
      4 + 28 * count(c.parameters) + 4 + 12 * count(c.groups) + 4 + 20 * count(c.reported);
  const std::uintmax_t leading = 8 * (count(c.groups) + count(c.reported));
  const std::uintmax_t set = leading + 8 * count(c.parameters);
  return size == header + count(sets) * set + leading;
}

// The old header read, its counts compared with the present case.
bool read_ppd_header(UnitTable& units, int unit, const PpdCounts& current) {
  BinaryReader in(units, unit);
  std::int32_t n = 0;
  in.int32(n);
  // Each count is compared before it drives a loop, so a damaged number cannot start a long run of
  // reads. Scales, offsets and names are only passed over; their values are not compared.
  if (in.failed() || n != current.parameters) return false;
  double skipped = 0.0;
  for (std::int32_t k = 0; k < 2 * n; ++k) in.real(skipped);
  std::vector<char> name(20);
  for (std::int32_t j = 0; j < n; ++j) in.name({name.data(), 12});
  std::int32_t groups = 0;
  in.int32(groups);
  if (in.failed() || groups != current.groups) return false;
  for (std::int32_t g = 0; g < groups; ++g) in.name({name.data(), 12});
  std::int32_t reported = 0;
  in.int32(reported);
  if (in.failed() || reported != current.reported) return false;
  for (std::int32_t k = 0; k < reported; ++k) in.name({name.data(), 20});
  return !in.failed();
}

// The sets kept in the scratch file, appended to the new .ppd file; a pending set without its
// parameter block after them.
std::int32_t restore_pareto_sets(const std::string& scratch, std::int32_t sets, bool pending) {
  UnitTable& units = kald_units();
  const int unit = kalddata.ippd;
  Descriptor fd(::open(scratch.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return fail_with(retrieve_failure);
  std::vector<std::vector<double>> blocks = set_blocks(current_counts());
  // With sets = 2 and a pending set there are three passes: the first two restore all blocks, the
  // third leaves off the parameter block.
  for (std::int32_t s = 0; s < sets + (pending ? 1 : 0); ++s) {
    const std::size_t kept = s < sets ? blocks.size() : blocks.size() - 1;
    for (std::size_t b = 0; b < kept; ++b) {
      std::vector<double>& block = blocks[b];
      if (!read_scratch_record(fd.get(), block)) return fail_with(retrieve_failure);
      BinaryWriter out(units, unit);
      for (const double v : block) out.real(v);
      if (out.failed()) return write_failure(std::string(units.name(unit)));
    }
  }
  // The scratch file is removed only after all its records were read and passed to the unit; the
  // error returns above leave it in place.
  fd.close();
  (void)::unlink(scratch.c_str());
  if (units.flush(unit) != 0) return write_failure(std::string(units.name(unit)));
  return 0;
}

}  // namespace

std::int32_t open_pareto_files(DriverState& state) {
  KaldData& d = kalddata;
  UnitTable& units = kald_units();
  const std::string pod = case_file(".pod");
  const std::string ppd = case_file(".ppd");
  std::int32_t sets = 0;
  bool pending = false;
  flenme() = pod;
  // A fresh run starts the text file with a header line. A restart appends below the lines already
  // there and writes no second header.
  if (state.restart_kind == 0) {
    if (units.open(d.ipod, pod, FileAction::write) != 0) {
      return fail_with("Cannot open file " + pod + " to record Pareto objective function data.");
    }
    std::vector<std::string> groups;
    std::vector<std::string> reported;
    for (std::int32_t g = 1; g <= d.nobsgp; ++g) groups.emplace_back(d.obgnme(g).trimmed());
    for (std::int32_t k = 1; k <= d.nobs_report; ++k) {
      const std::int32_t row = d.iobs_report(k);
      reported.emplace_back(d.aobs.contains(row) ? trim_right(d.aobs(row).view()) : "");
    }
    if (units.write_line(d.ipod, pod_header_line(groups, reported)) != 0 ||
        units.flush(d.ipod) != 0) {
      return write_failure(pod);
    }
  } else {
    std::error_code error;
    if (!std::filesystem::is_regular_file(pod, error) ||
        units.open(d.ipod, pod, FileAction::append) != 0) {
      return fail_with("Cannot open file " + pod +
                       " to continue recording of Pareto objective function data.");
    }
    // Stopped at the top of iteration k >= 2 before its definition, the run left the set of
    // iteration k - 1 without the base values that the definition appends.
    const std::int32_t iteration = state.restart_header[header_iteration];
    // Stopped at the top of iteration 5, the file holds the initial set and those of iterations 1
    // to 3 complete, 4 in all, and the set of iteration 4 without its base values: pending_after
    // is 5 - 1 = 4. The value -1 equals no count of sets and so switches the search off.
    const std::int32_t pending_after =
        svd_assisted() && state.restart_kind == 1 && iteration >= 2 ? iteration - 1 : -1;
    // The copy has to be finished before the same name is opened for writing below, since the old
    // sets would be gone after that.
    if (copy_pareto_sets(ppd, std::string(scratch_name), current_counts(), sets, pending_after,
                         &pending) != 0) {
      return fail_with(retrieve_failure);
    }
    // The restarted definition then appends them (and writes the base parameter file's copy).
    if (pending) svd_parm_data.svda_save = 1;
  }
  flenme() = ppd;
  if (units.open(d.ippd, ppd, FileAction::write, FileForm::stream) != 0) {
    return fail_with("Cannot open binary file " + ppd + " to record Pareto parameter data.");
  }
  BinaryWriter out(units, d.ippd);
  if (!write_ppd_header(out)) return write_failure(ppd);
  // With neither a complete nor a pending set copy_pareto_sets has removed the scratch file, so
  // there is nothing to restore and only the header is flushed.
  if (sets > 0 || pending) return restore_pareto_sets(std::string(scratch_name), sets, pending);
  if (units.flush(d.ippd) != 0) return write_failure(ppd);
  return 0;
}

std::string pod_header_line(std::span<const std::string> groups,
                            std::span<const std::string> reported) {
  std::string line;
  // A group column is 12 characters and a reported one 20, each between two blanks. pod_data_line
  // uses the same widths, which keeps the numbers under their names.
  for (const std::string& g : groups) line += " " + right_justified(g, 12) + " ";
  for (const std::string& r : reported) line += " " + right_justified(r, 20) + " ";
  return line + " ";
}

std::string pod_data_line(std::span<const double> group_phi, std::span<const double> reported) {
  std::string line;
  for (const double v : group_phi)
    line += " " + right_justified(trim_blanks(edit_text("(1PG12.6)", {v})), 12) + " ";
  for (const double v : reported)
    line += " " + right_justified(trim_blanks(edit_text("(1PG13.6)", {v})), 20) + " ";
  return line + " ";
}

std::int32_t copy_pareto_sets(const std::string& ppd, const std::string& scratch,
                              const PpdCounts& current, std::int32_t& sets,
                              std::int32_t pending_after, bool* pending) {
  sets = 0;
  if (pending != nullptr) *pending = false;
  // A unit of its own: the table may hold the new files' units already.
  UnitTable units;
  constexpr int unit = 10;
  std::error_code error;
  if (!std::filesystem::is_regular_file(ppd, error) ||
      units.open(unit, ppd, FileAction::read, FileForm::stream) != 0) {
    return 1;
  }
  // Besides comparing the counts, this leaves the unit positioned at the first record set, where
  // the loop below starts.
  if (!read_ppd_header(units, unit, current)) return 1;
  Descriptor fd(create_scratch(scratch));
  if (!fd.ok()) return 1;
  std::vector<std::vector<double>> blocks = set_blocks(current);
  for (;;) {
    BinaryReader in(units, unit);
    for (std::vector<double>& block : blocks)
      for (double& v : block) in.real(v);
    // The first set that is not complete ends the copy, as an interrupted run leaves it.
    if (in.failed()) {
      // All three conditions are needed: the caller asked for a pending set, the number of
      // complete sets is the expected one, and the file length shows that the leading blocks are
      // there in full.
      if (pending == nullptr || sets != pending_after ||
          !ends_before_parameters(ppd, current, sets)) {
        break;
      }
      // The read that failed did fill these leading blocks; only the last one, the parameters, is
      // missing and is left out.
      for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
        if (!write_scratch_record(fd.get(), blocks[b])) return 1;
      }
      *pending = true;
      break;
    }
    // A set reaches the scratch file only after all its blocks were read, so a partial set is not
    // mixed in.
    for (const std::vector<double>& block : blocks) {
      if (!write_scratch_record(fd.get(), block)) return 1;
    }
    ++sets;
  }
  if (!fd.close()) return 1;
  // The same condition, reversed, decides in open_pareto_files whether the scratch file is read
  // again; the two must stay in step.
  if (sets == 0 && (pending == nullptr || !*pending)) (void)::unlink(scratch.c_str());
  return 0;
}

std::int32_t write_pareto_initial_set(DriverState& state) { return write_record_set(state, true); }

// Under SVD-assist this leaves the set without its parameter block, which has to be appended
// before the next set is written.
std::int32_t write_pareto_iteration_set(DriverState& state) {
  return write_record_set(state, false);
}

}  // namespace kald
