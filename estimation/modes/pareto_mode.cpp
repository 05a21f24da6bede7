#include "pareto_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "binary_stream.h"
#include "case_name.h"
#include "driver_state.h"
#include "edit_format.h"
#include "fixed_text.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "objective_function.h"
#include "parameter_value_files.h"
#include "svd_assist_data.h"
#include "unit_table.h"

namespace kald {

namespace {

constexpr std::string_view scratch_name = "t###.###";
constexpr std::string_view retrieve_failure =
    "Cannot retrieve Pareto parameter values from previous KALD run.";

std::size_t count(std::int32_t n) { return static_cast<std::size_t>(std::max(0, n)); }

std::int32_t fail_with(std::string_view message) {
  kalddata.errmsg = message;
  return 1;
}

std::string stripped(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

std::string right_justified(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string quoted(std::string_view text) { return "\"" + std::string(trim_right(text)) + "\""; }

bool svd_assisted() { return kalddata.svda == 1; }

// The parameters of the parameter blocks: the base parameters under SVD-assist.
std::int32_t block_parameter_count() {
  return svd_assisted() ? svd_parm_data.bnpar : kalddata.npar;
}

PpdCounts current_counts() {
  const KaldData& d = kalddata;
  return {block_parameter_count(), d.nobsgp, d.nobs_report};
}

bool in_pareto_group(std::int32_t row) { return kalddata.nobgnm(row) == kalddata.par_nobgnm; }

// Swaps the Pareto group's weights with the base weights kept for it.
void exchange_weights(ParetoState& p) {
  KaldData& d = kalddata;
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= d.nxrow && k < p.base_weight.size(); ++i) {
    if (in_pareto_group(i)) std::swap(d.owght(i), p.base_weight[k++]);
  }
}

void apply_factor(const ParetoState& p, double factor) {
  KaldData& d = kalddata;
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= d.nxrow && k < p.base_weight.size(); ++i) {
    if (in_pareto_group(i)) d.owght(i) = factor * factor * p.base_weight[k++];
  }
}

// The objective function of every group, the Pareto group at its control-file weights.
void compute_group_phis(DriverState& state) {
  ParetoState& p = state.pareto;
  const KaldData& d = kalddata;
  p.group_phi.resize(count(d.nobsgp + 1), 0.0);
  exchange_weights(p);
  for (std::int32_t g = 1; g <= d.nobsgp; ++g)
    p.group_phi[count(g - 1)] = outputs_objective(state.modval, -g);
  exchange_weights(p);
}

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
  compute_group_phis(state);
  const std::vector<double> reported = reported_outputs(state);
  const std::span<const double> phis(p.group_phi.data(), count(d.nobsgp));
  if (units.write_line(d.ipod, pod_data_line(phis, reported)) != 0)
    return write_failure(std::string(units.name(d.ipod)));
  BinaryWriter out(units, d.ippd);
  for (const double v : phis) out.real(v);
  for (const double v : reported) out.real(v);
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
  if (units.flush(d.ipod) != 0) return write_failure(std::string(units.name(d.ipod)));
  if (units.flush(d.ippd) != 0) return write_failure(std::string(units.name(d.ippd)));
  return 0;
}

// Header blocks H1 to H8.
bool write_ppd_header(BinaryWriter& out) {
  const KaldData& d = kalddata;
  const SvdParmData& s = svd_parm_data;
  const bool base = svd_assisted();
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
  bool close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One sequential record of doubles: its byte count before and after the data.
bool write_scratch_record(int fd, const std::vector<double>& values) {
  const auto bytes = static_cast<std::uint32_t>(values.size() * sizeof(double));
  return write_all(fd, &bytes, 4) && write_all(fd, values.data(), bytes) &&
         write_all(fd, &bytes, 4);
}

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
  if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(name.c_str());
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The three blocks of a record set, in the current case's sizes.
std::vector<std::vector<double>> set_blocks(const PpdCounts& c) {
  std::vector<std::vector<double>> blocks;
  blocks.emplace_back(count(c.groups));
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
  fd.close();
  (void)::unlink(scratch.c_str());
  if (units.flush(unit) != 0) return write_failure(std::string(units.name(unit)));
  return 0;
}

std::int32_t open_pareto_files(DriverState& state) {
  KaldData& d = kalddata;
  UnitTable& units = kald_units();
  const std::string pod = case_file(".pod");
  const std::string ppd = case_file(".ppd");
  std::int32_t sets = 0;
  bool pending = false;
  flenme() = pod;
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
    const std::int32_t pending_after =
        svd_assisted() && state.restart_kind == 1 && iteration >= 2 ? iteration - 1 : -1;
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
  if (sets > 0 || pending) return restore_pareto_sets(std::string(scratch_name), sets, pending);
  if (units.flush(d.ippd) != 0) return write_failure(ppd);
  return 0;
}

}  // namespace

ParetoStep pareto_schedule(const ParetoSchedule& schedule, std::int32_t iteration) {
  ParetoStep step;
  for (std::int32_t n = 1; n <= iteration; ++n) {
    step.ends = false;
    if (n <= schedule.num_iter_start) continue;
    if (step.segment_start == 0) {
      step.index = 1;
      step.segment_start = n;
    } else if (step.index < schedule.num_wtfac_inc &&
               n - step.segment_start >= schedule.num_iter_gen) {
      ++step.index;
      step.segment_start = n;
    }
    const std::int32_t used = n - step.segment_start + 1;
    if (step.index == schedule.num_wtfac_inc && used == schedule.num_iter_fin) step.ends = true;
    if (schedule.num_iter_fin == 0 && step.index == schedule.num_wtfac_inc - 1 &&
        used == schedule.num_iter_gen) {
      step.ends = true;
    }
  }
  return step;
}

double pareto_weight_factor(double start, double fin, std::int32_t index, std::int32_t increments) {
  const auto i = static_cast<double>(static_cast<float>(index));
  const auto k = static_cast<double>(static_cast<float>(increments));
  return (fin - start) * i / k + start;
}

std::string pod_header_line(std::span<const std::string> groups,
                            std::span<const std::string> reported) {
  std::string line;
  for (const std::string& g : groups) line += " " + right_justified(g, 12) + " ";
  for (const std::string& r : reported) line += " " + right_justified(r, 20) + " ";
  return line + " ";
}

std::string pod_data_line(std::span<const double> group_phi, std::span<const double> reported) {
  std::string line;
  for (const double v : group_phi)
    line += " " + right_justified(stripped(edit_text("(1PG12.6)", {v})), 12) + " ";
  for (const double v : reported)
    line += " " + right_justified(stripped(edit_text("(1PG13.6)", {v})), 20) + " ";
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
      if (pending == nullptr || sets != pending_after ||
          !ends_before_parameters(ppd, current, sets)) {
        break;
      }
      for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
        if (!write_scratch_record(fd.get(), blocks[b])) return 1;
      }
      *pending = true;
      break;
    }
    for (const std::vector<double>& block : blocks) {
      if (!write_scratch_record(fd.get(), block)) return 1;
    }
    ++sets;
  }
  if (!fd.close()) return 1;
  if (sets == 0 && (pending == nullptr || !*pending)) (void)::unlink(scratch.c_str());
  return 0;
}

std::int32_t set_up_pareto_mode(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  std::int32_t rows = 0;
  bool weighted = false;
  for (std::int32_t i = 1; i <= d.nxrow; ++i) {
    if (!in_pareto_group(i)) continue;
    ++rows;
    weighted = weighted || d.owght(i) != 0.0;
  }
  if (rows == 0)
    return fail_with("Observation group for Pareto weights adjustment has no members.");
  bool covariance = false;
  for (std::int32_t c = 1; c <= d.numcov; ++c) {
    covariance = covariance || (d.covgp.contains(c) && d.covgp(c) == d.par_nobgnm);
  }
  if (!weighted && !covariance) {
    return fail_with(
        "Observation group for Pareto weights adjustment has no members which are have a "
        "non-zero weight.");
  }
  p.base_weight.assign(count(rows), 0.0);
  p.group_phi.assign(count(d.nobsgp + 1), 0.0);
  return open_pareto_files(state);
}

void apply_pareto_starting_weights(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= d.nxrow && k < p.base_weight.size(); ++i) {
    if (in_pareto_group(i)) p.base_weight[k++] = d.owght(i);
  }
  p.factor = d.par_wtfac_start;
  DriverLines lines;
  lines.screen_text("");
  lines.screen("(3X,'Pareto weight factor for observation group ',A,T62,'= ',1PG12.5)",
               {quoted(d.obgnme(d.par_nobgnm).view()), p.factor});
  lines.screen_text("");
  apply_factor(p, p.factor);
}

std::int32_t write_pareto_initial_factor(const DriverState& state) {
  const KaldData& d = kalddata;
  DriverLines lines;
  lines.record_text("");
  lines.record("(3X,'Pareto weight factor for observation group ',A,T62,'= ',1PG12.5)",
               {quoted(d.obgnme(d.par_nobgnm).view()), state.pareto.factor});
  lines.record_text("");
  return lines.finish();
}

std::int32_t write_pareto_initial_set(DriverState& state) { return write_record_set(state, true); }

std::int32_t pareto_schedule_step(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  const ParetoStep step = pareto_schedule(
      {d.num_iter_start, d.num_iter_gen, d.num_iter_fin, d.num_wtfac_inc}, state.iteration_number);
  p.wtfac_index = step.index;
  p.segment_start = step.segment_start;
  p.end_flag = step.ends ? 1 : 0;
  p.factor = pareto_weight_factor(d.par_wtfac_start, d.par_wtfac_fin, step.index, d.num_wtfac_inc);
  constexpr std::string_view layout =
      "(4X,'Pareto weight factor for observation group ',A,T62,': ',1PG12.5)";
  const std::string group = quoted(d.obgnme(d.par_nobgnm).view());
  DriverLines lines;
  lines.screen_text("");
  lines.screen(layout, {group, p.factor});
  lines.screen_text("");
  lines.record_text("");
  lines.record(layout, {group, p.factor});
  lines.record_text("");
  if (lines.finish() != 0) return 2;
  apply_factor(p, p.factor);
  state.current_phi = outputs_objective(state.modval, 1);
  return 0;
}

std::int32_t pareto_end_of_iteration(DriverState& state) {
  const KaldData& d = kalddata;
  ParetoState& p = state.pareto;
  if (std::int32_t f = write_record_set(state, false); f != 0) return f;
  if (d.nobs_term == 0 || !state.modval.contains(d.nobs_term)) return 0;
  const double v = state.modval(d.nobs_term);
  const bool holds = d.n_above_below == 1 ? v >= d.obs_thresh : v <= d.obs_thresh;
  p.threshold_count = next_threshold_count(p.threshold_count, holds);
  if (holds && p.threshold_count >= d.num_iter_thresh) p.end_flag = 2;
  return 0;
}

std::int32_t pareto_end_code(const DriverState& state) {
  if (state.pareto.end_flag == 1) return 21;
  if (state.pareto.end_flag == 2) return 22;
  return 0;
}

std::string pareto_threshold_text() {
  const KaldData& d = kalddata;
  const std::string name =
      d.aobs.contains(d.nobs_term) ? std::string(trim_right(d.aobs(d.nobs_term).view())) : "";
  return "observation \"" + name + "\" " + (d.n_above_below == 1 ? "above" : "below") +
         " threshold of " + stripped(edit_text("(1PG13.6)", {d.obs_thresh}));
}

std::string pareto_threshold_count_text() {
  return std::string(26, ' ') + "on " + std::to_string(kalddata.num_iter_thresh) +
         " successive occasions.";
}

}  // namespace kald
