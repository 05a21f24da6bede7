/*
 * Carries out a batch of model runs on slaves that are reached through files in their directories.
 * doruns_ hands the batch to a file_batch_run, whose loop detects slaves, picks an idle one, has
 * pinwrit_ write its input files, signals it with a ready file and, once a results signal appears,
 * has poutrd_ read the outputs into the register. Progress is kept as one status per run and one
 * per slave, while measured run times steer the choice of slave. Signals are files, so the order
 * of writing, signalling and deleting decides whether old results can be mistaken for new ones.
 */
#include "file_run_scheduler.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dates_and_waiting.h"
#include "increment_rounding.h"
#include "model_interface_state.h"
#include "numbered_messages.h"
#include "run_clock.h"
#include "run_messages.h"
#include "run_results_restart.h"
#include "stop_file.h"
#include "unit_table.h"

namespace kald {

namespace {

// Runs and slaves share these codes. For a run, pending means still to be started, and for a slave
// it means idle; running serves both. complete is for runs, while shared_run, held_back and
// earlier_batch are for slaves.
constexpr std::int32_t pending = 0;
constexpr std::int32_t running = 99;
constexpr std::int32_t shared_run = 100;
constexpr std::int32_t held_back = 150;
constexpr std::int32_t earlier_batch = -999;
constexpr std::int32_t complete = -99;
constexpr int hold_back_seconds = 30;
// Stored as the value of all observations of a failed run that the batch is allowed to forgive.
constexpr double accepted_failure = -1.11e35;

bool exists(const std::string& name) {
  // The error_code overload does not throw on a file system error, so a directory that cannot be
  // reached counts as a file that is not there.
  std::error_code ignored;
  return std::filesystem::exists(name, ignored);
}

void screen(std::string_view line) {
  std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

std::int32_t now() {
  std::int32_t seconds = 0;
  getsecs_(seconds, 0);
  return seconds;
}

// An event line of the record: three blanks, the time of day and the text.
void event(std::string_view text) {
  std::int32_t seconds = 0;
  getsecs_(seconds, 0);
  UnitTable& units = kald_units();
  (void)units.write_line(kalddata.irmr, "   " + std::string(newtime.view()) + std::string(text));
  (void)units.flush(kalddata.irmr);
}

std::string quoted(const file_slave& s) { return "\"" + std::string(s.name.trimmed()) + "\""; }

// The kind of failure is told by the opening words of the message. Rewording those messages would
// turn a run that could go to another slave into a failure of the batch.
bool is_model_input_failure(std::string_view message) {
  return message.starts_with("Cannot open model input file ") ||
         message.starts_with("Unable to write model input file ");
}

// The batch's state while it runs.
class file_batch_run {
 public:
  file_batch_run(file_batch& batch, std::int32_t& completed, std::vector<file_slave>& slaves,
                 file_run_tables& runs, double slow_fac, std::int32_t runrepeat,
                 file_run_context& context, std::span<char> cline)
      : batch_(batch),
        completed_(completed),
        slaves_(slaves),
        runs_(runs),
        slow_fac_(slow_fac),
        runrepeat_(runrepeat),
        context_(context),
        cline_(cline) {}

  void carry_out(int& ifail);

 private:
  // next_pass resumes the outer loop of carry_out, choose_again looks for a free slave without a
  // new pass, batch_done lets the outer condition end the batch, and stop and failed leave at
  // once.
  enum class pass_end { next_pass, choose_again, batch_done, stop, failed };

  int read_attempts() const { return batch_.kind == 1 ? 2 : 3; }
  int fail_limit() const { return batch_.kind == 1 ? 2 : 4; }
  bool all_complete() const {
    // A batch of no runs counts as complete, so the main loop is then never entered.
    for (int r = 1; r <= batch_.nrun; ++r) {
      if (runs_.status[static_cast<std::size_t>(r)] != complete) return false;
    }
    return true;
  }
  bool some_pending() const {
    for (int r = 1; r <= batch_.nrun; ++r) {
      if (runs_.status[static_cast<std::size_t>(r)] == pending) return true;
    }
    return false;
  }
  int completed_count() const {
    int n = 0;
    for (int r = 1; r <= batch_.nrun; ++r)
      n += runs_.status[static_cast<std::size_t>(r)] == complete;
    return n;
  }

  bool start(int& ifail);
  bool detect(int& ifail);
  int choose_slave() const;
  // true: the next pass starts at once; false: go on with the completion check.
  bool dispatch(int& ifail, int s, bool& failed);
  pass_end check_completions(int& ifail);
  pass_end read_results(int& ifail, file_slave& slave);
  void result_taken(file_slave& slave);
  void finish();
  // Either stop code ends the batch between passes, whereas the retry loop in read_results gives
  // way to code 2 only.
  bool stop_requested() {
    stopress_(0);
    return wstop == 1 || wstop == 2;
  }

  // These references reach the caller's state. Slave statuses and run times outlive the batch,
  // which is how a slave still busy with an old run is recognised in the next one.
  file_batch& batch_;
  std::int32_t& completed_;
  std::vector<file_slave>& slaves_;
  file_run_tables& runs_;
  double slow_fac_;
  std::int32_t runrepeat_;
  file_run_context& context_;
  std::span<char> cline_;
  KaldArray<double> parset_;
  KaldArray<double> obs_;
  bool first_reading_ = true;
};

bool file_batch_run::start(int& ifail) {
  // The instruction set stays in the context across batches, so it is loaded only while no reading
  // has been counted and none is held.
  if (modcal[2] == 0 && !context_.set.loaded()) {
    load_instruction_set(ifail, kalddata.ninsfle, kalddata.insfle, kalddata.outfle, context_.set);
    if (ifail != 0) return false;
  }
  // One extra element lets run numbers from 1 to nrun index the tables directly; element 0 is not
  // used.
  const std::size_t size = static_cast<std::size_t>(batch_.nrun) + 1;
  runs_.status.assign(size, pending);
  // When repeats are not allowed, the count starts at its limit. For kind 1 it is 2 against a
  // limit of 2, so the first failed reading is final.
  runs_.fail_count.assign(size, runrepeat_ == 1 ? 0 : fail_limit());
  // Zero means that the slave has been given no run of this batch, which check_completions relies
  // on.
  for (file_slave& s : slaves_) s.current_run = 0;
  parset_.allocate(1, std::max(1, kalddata.npar));
  obs_.allocate(1, std::max(1, kalddata.nobs));

  if (batch_.restart_mode == 1 || batch_.restart_mode == 2) {
    KaldArray<std::int32_t> mode;
    mode.allocate(1, std::max(1, batch_.nrun), -1);
    int ncomplete = 0;
    int nrefwait = 0;
    run_results_restart_step(ifail, batch_.restart_mode, batch_.restart_unit, batch_.header,
                             batch_.restart_file.view(), obs_, batch_.nrun, kalddata.nobs, nrefwait,
                             mode, ncomplete, context_.observations);
    if (ifail != 0) return false;
    // Runs recovered from the restart file have mode 0 and are marked complete, so they are not
    // dispatched. The initial -1 keeps the others pending.
    for (int r = 1; r <= batch_.nrun; ++r) {
      if (mode(r) == 0) runs_.status[static_cast<std::size_t>(r)] = complete;
    }
    modcal[1] += ncomplete;
  }
  return true;
}

bool file_batch_run::detect(int& ifail) {
  for (file_slave& s : slaves_) {
    // Besides new slaves, this looks at those left with an old run: finish() deleted their ready
    // file, so its return shows that they are free again.
    const bool announcing = s.detected == 0 || s.status == earlier_batch;
    if (!announcing || !read_slave_ready(s)) continue;
    if (s.detected == 0) {
      event(":- slave " + quoted(s) + " has just been detected.");
      screen("    Slave " + quoted(s) + " has just been detected.");
      screen("");
      s.detected = 1;
    }
    s.status = pending;
    if (write_master_ready(s) != 0) {
      stperr_(118, 1, s.path(master_ready_file), 0, "", cline_);
      ifail = 1;
      return false;
    }
    // A results signal left from earlier work must go before the slave gets a run, or it would be
    // taken for the end of that run.
    delfile_(ifail, -kalddata.ipcm, s.path(results_ready_file), cline_);
    if (ifail != 0) return false;
  }
  return true;
}

// Picks the idle slave with the shortest run time, the first one on a tie: times 40, 25 and 25
// give index 1. Returns -1 when none is free.
int file_batch_run::choose_slave() const {
  const bool by_group = batch_.kind == 1 && !slaves_.empty() && !is_blank(slaves_[0].group.view());
  int best = -1;
  for (std::size_t i = 0; i < slaves_.size(); ++i) {
    const file_slave& s = slaves_[i];
    if (s.detected == 0 || s.status != pending) continue;
    // Grouping applies to batches of kind 1, and only if the first slave has a group name. A slave
    // is then passed over while any detected member of its group is not idle.
    if (by_group) {
      bool group_busy = false;
      for (const file_slave& o : slaves_) {
        if (o.detected != 0 && o.status != pending && text_equal(o.group.view(), s.group.view()))
          group_busy = true;
      }
      if (group_busy) continue;
    }
    if (best < 0 || s.run_time < slaves_[static_cast<std::size_t>(best)].run_time)
      best = static_cast<int>(i);
  }
  return best;
}

bool file_batch_run::dispatch(int& ifail, int index, bool& failed) {
  file_slave& s = slaves_[static_cast<std::size_t>(index)];
  const std::int32_t t = now();
  // A results file that is still present could be read as the outcome of the new run, so the slave
  // is set aside for a while and gets no run now.
  if (exists(s.path(results_ready_file))) {
    std::remove(s.path(results_ready_file).c_str());
    s.start_time = t;
    event(":- previous observ.rdy file on slave " + quoted(s) + " not deleted.");
    s.status = held_back;
    return true;
  }
  int run = 0;
  for (int r = 1; r <= batch_.nrun && run == 0; ++r) {
    if (runs_.status[static_cast<std::size_t>(r)] == pending) run = r;
  }
  file_slave* sharer = nullptr;
  if (run != 0) {
    event(":- slave " + quoted(s) + " commencing model run.");
  } else {
    // No run is waiting, so the idle slave may duplicate one in progress. Expected finish is start
    // plus run time; slow_fac_ scales this slave's own time to set how clear the gain must be.
    const double own = s.run_time * slow_fac_;
    file_slave* latest = nullptr;
    file_slave* oldest = nullptr;
    for (file_slave& b : slaves_) {
      // Slaves marked shared_run are left out, so a run already duplicated is not picked again
      // through its first slave.
      if (b.status != running) continue;
      const std::int32_t finish = b.start_time + b.run_time;
      if (latest == nullptr || finish > latest->start_time + latest->run_time) latest = &b;
      if (oldest == nullptr || finish < oldest->start_time + oldest->run_time) oldest = &b;
    }
    if (latest != nullptr) {
      const std::int32_t remaining = latest->start_time + latest->run_time - t;
      // At time 100 with the latest finish expected at 160, 60 seconds remain. A slave with run
      // time 40 and factor 1.2 needs 48, so it duplicates the run.
      if (remaining > 1 && remaining > own) {
        sharer = latest;
        event(":- slave " + quoted(s) +
              " commencing model run because it can complete it before slave " + quoted(*latest) +
              ".");
      } else if (t - (oldest->start_time + oldest->run_time) >= own) {
        sharer = oldest;
        event(":- slave " + quoted(s) + " commencing model run because slave " + quoted(*oldest) +
              " is overdue.");
      }
    }
    if (sharer == nullptr) return false;
    run = sharer->current_run;
  }

  // Taken before the input files are written, so the measured run time includes the writing.
  s.start_time = t;
  int write_failure = 0;
  const std::size_t index_of_run = static_cast<std::size_t>(run);
  const std::int32_t reason = index_of_run < runs_.reason.size() ? runs_.reason[index_of_run] : 0;
  pinwrit_(ifail, write_failure, run, reason, s, context_, parset_, cline_);
  if (ifail != 0) {
    failed = true;
    return false;
  }
  bool written = write_failure == 0;
  if (written) {
    // The ready file comes last, after a pause, because it is the slave's signal to start; written
    // earlier, it could start the model on incomplete input files.
    kaldwait_(waitint);
    std::FILE* out = std::fopen(s.path(run_ready_file).c_str(), "w");
    written = out != nullptr && std::fputs("P\n", out) >= 0;
    // Buffered text may reach the disk only on closing, so a failed close counts as a signal not
    // given.
    if (out != nullptr && std::fclose(out) != 0) written = false;
  }
  // The run's status has not been touched yet, so a pending run stays available to another slave.
  if (!written) {
    event(":- cannot write to slave " + quoted(s) + " to commence model run.");
    s.start_time = now();
    s.status = held_back;
    return true;
  }
  runs_.status[static_cast<std::size_t>(run)] = running;
  s.status = running;
  s.current_run = run;
  if (sharer != nullptr) sharer->status = shared_run;
  // After an ordinary start the next pass begins at once to occupy further slaves. After a
  // duplicate, completions are checked first.
  return sharer == nullptr;
}

void file_batch_run::result_taken(file_slave& slave) {
  const std::int32_t previous = slave.run_time;
  slave.run_time = std::max<std::int32_t>(1, now() - slave.start_time);
  slave.status = pending;
  // The first measured time corrects the estimates of the other slaves in proportion: 100 expected
  // and 250 measured give a ratio of 2.5, so an estimate of 40 becomes 100.
  if (completed_ == 0) {
    const double ratio = static_cast<double>(slave.run_time) / static_cast<double>(previous);
    for (file_slave& o : slaves_) {
      if (&o != &slave) o.run_time = std::max(1, static_cast<int>(o.run_time * ratio));
    }
  }
  ++completed_;
}

file_batch_run::pass_end file_batch_run::read_results(int& ifail, file_slave& slave) {
  const int run = slave.current_run;
  event(":- slave " + quoted(slave) + " finished execution; reading results.");
  ++modcal[1];
  // For the batch's first result under NOPTMAX = -3, modcal[2] is 1 during poutrd_ and then
  // continues from the kept count. From 7 it goes to 1, then 8, and back to 7 if the reading
  // fails.
  const bool sweep = kalddata.noptmax == -3 && first_reading_;
  first_reading_ = false;
  const std::int32_t kept_count = modcal[2];
  std::int32_t& failures = runs_.fail_count[static_cast<std::size_t>(run)];
  int reading = 0;
  for (int attempt = 1;; ++attempt) {
    ++modcal[2];
    if (sweep) modcal[2] = 1;
    // The last permitted attempt is announced to poutrd_, which then never answers 1, and that
    // ends this loop. For kind 1 this is the second attempt.
    const int final_attempt = runrepeat_ != 1 || attempt >= read_attempts() ? 1 : 0;
    poutrd_(ifail, reading, final_attempt, run, slave, failures, fail_limit(), context_, obs_,
            cline_);
    if (sweep) modcal[2] = kept_count + 1;
    if (ifail != 0 || reading != 1) break;
    --modcal[2];
    event(":- problem (either model or communications) in reading results from slave " +
          quoted(slave) + ".");
    // The wait is split into six parts so that a request to stop is noticed between them.
    for (int k = 0; k < 6; ++k) {
      kaldwait_(200);
      stopress_(0);
      if (wstop == 2) return pass_end::stop;
    }
  }
  if (ifail != 0) {
    // A batch of kind 1 may forgive a failed run when lamforgive is set: marker values go into the
    // register and the run counts as complete.
    if (batch_.kind != 1 || kalddata.lamforgive == 0) return pass_end::failed;
    ifail = 0;
    for (int j = 1; j <= kalddata.nobs; ++j) obs_(j) = accepted_failure;
    store_parallel_register_(ifail, kalddata.nobs, context_.observations, run, obs_,
                             kalddata.obsregfile.view());
    if (ifail != 0) return pass_end::failed;
    runs_.status[static_cast<std::size_t>(run)] = complete;
    result_taken(slave);
    return pass_end::next_pass;
  }
  // The run goes back to pending with one more failure against it, and the slave becomes idle with
  // its old run time, since no result was taken.
  if (reading == 2) {
    --modcal[2];
    ++failures;
    runs_.status[static_cast<std::size_t>(run)] = pending;
    slave.status = pending;
    screen("  Problem encountered in reading results of run on slave " + quoted(slave) + ".");
    screen("  Will carry out run again.");
    event(":- problems continuing with run on slave " + quoted(slave) + ". Will run model again.");
    screen("  Error message follows:-");
    (void)kald_units().write_line(kalddata.irmr, "  Error message follows:-");
    write_kald_message_(1);
    screen("");
    return pass_end::next_pass;
  }
  // Set before the progress line is written, so that completed_count() includes this run.
  runs_.status[static_cast<std::size_t>(run)] = complete;
  if (batch_.restart_mode != 0) {
    (void)append_run_result(batch_.restart_unit, run, obs_, kalddata.nobs);
  }
  if (batch_.nrun > 1) {
    UnitTable& units = kald_units();
    (void)units.write_line(
        kalddata.ijrf, "    " + std::to_string(completed_count()) + " Jacobian runs completed.");
    (void)units.flush(kalddata.ijrf);
  }
  result_taken(slave);
  return pass_end::next_pass;
}

file_batch_run::pass_end file_batch_run::check_completions(int& ifail) {
  for (file_slave& s : slaves_) {
    if (s.detected == 0) continue;
    const std::string ready = s.path(results_ready_file);
    if (!exists(ready)) continue;
    // The signal is deleted before it is acted on, so that the next pass does not handle the same
    // completion twice.
    delfile_(ifail, -kalddata.ipcm, ready, cline_);
    if (ifail != 0) return pass_end::failed;
    if (s.status == held_back) continue;
    // The results of an old run are not read, but its duration still updates the slave's run time
    // and the slave becomes idle.
    if (s.status == earlier_batch) {
      event(":- slave " + quoted(s) + " finished execution; old run so results not needed.");
      result_taken(s);
    } else if (s.current_run == 0) {
      event(":- previous observ.rdy file on slave " + quoted(s) + " not deleted.");
      continue;
    } else if (runs_.status[static_cast<std::size_t>(s.current_run)] == complete) {
      event(":- slave " + quoted(s) +
            " finished execution; same run already completed by another slave.");
      result_taken(s);
    } else {
      const std::size_t run = static_cast<std::size_t>(s.current_run);
      const pass_end end = read_results(ifail, s);
      if (end != pass_end::next_pass) return end;
      // A run to be made again ends no slave's run: the other slaves are looked at first.
      if (runs_.status[run] != complete) continue;
    }
    // With every run complete the remaining slaves need no look. With a run pending, the slave
    // just freed can take it at once.
    if (all_complete()) return pass_end::batch_done;
    if (some_pending()) return pass_end::choose_again;
  }
  kaldwait_(waitint);
  return pass_end::next_pass;
}

// Slaves still busy hold duplicates that are no longer needed. Removing their ready file lets
// detect() see when they report again, and a failed deletion does not spoil the finished batch.
void file_batch_run::finish() {
  for (file_slave& s : slaves_) {
    if (s.detected == 0 || (s.status != running && s.status != shared_run)) continue;
    int ignored = 0;
    delfile_(ignored, -1001, s.path(slave_ready_file), cline_);
    s.status = earlier_batch;
  }
}

void file_batch_run::carry_out(int& ifail) {
  const auto close_restart = [this] {
    if (batch_.restart_mode != 0) (void)kald_units().close(batch_.restart_unit);
  };
  if (!start(ifail)) return;
  while (!all_complete()) {
    if (!detect(ifail)) return;
    // A stop leaves ifail at zero, so the flag alone does not tell a stopped batch from a finished
    // one.
    if (stop_requested()) {
      close_restart();
      return;
    }
    const std::int32_t t = now();
    for (file_slave& s : slaves_) {
      // The limit is strict: a slave held back at 100 becomes idle at 131, not at 130.
      if (s.status == held_back && t - s.start_time > hold_back_seconds) s.status = pending;
    }
    bool next_pass = false;
    while (true) {
      const int chosen = choose_slave();
      if (chosen >= 0) {
        bool failed = false;
        next_pass = dispatch(ifail, chosen, failed);
        if (failed) return;
        if (next_pass) break;
      }
      const pass_end end = check_completions(ifail);
      if (end == pass_end::failed) return;
      if (end == pass_end::stop) {
        close_restart();
        return;
      }
      // After a result, a pending run goes to the next free slave at once.
      if (end != pass_end::choose_again) break;
    }
  }
  finish();
  close_restart();
  ifail = 0;
}

}  // namespace

void pinwrit_(int& ifail, int& write_failure, int run, std::int32_t reason, const file_slave& slave,
              file_run_context& context, KaldArray<double>& parset, std::span<char> cline) {
  ifail = 0;
  write_failure = 0;
  const KaldData& d = kalddata;
  retrieve_parallel_register_(ifail, d.npar, context.parameters, run, parset, d.parregfile.view());
  if (ifail != 0) return;
  int izero = 0;
  // The parameter set is passed as both input and output, then stored again under the same run
  // number, so that the register agrees with the values behind the model input files.
  zinctest_(ifail, izero, d.npar, d.precis, d.nopnt, context.tables.tplwidth, -1, parset, parset,
            d.scale, d.offset, context.tables.tplword, d.apar, cline, 0, 0.0);
  if (ifail != 0) return;
  store_parallel_register_(ifail, d.npar, context.parameters, run, parset, d.parregfile.view());
  if (ifail != 0) return;

  if (d.messfile == 1) {
    const std::string name = slave.path("kald.mmf");
    UnitTable& units = kald_units();
    // The message file is optional to the run: if it cannot be opened, the run goes ahead without
    // it.
    if (units.open(d.immf, name, FileAction::write) == 0) {
      int ignored = 0;
      kaldmess_(ignored, d.immf, reason != 0 ? 3 : 1, d.npar, d.nobs, reason, d.itrans, d.apar,
                parset, name);
      (void)units.close(d.immf);
    }
  }
  int hint = 1;
  for (int i = 1; i <= d.ntplfle; ++i) {
    const std::string template_name(d.tempfle(i).trimmed());
    // A missing template would fail for any slave, so it ends the batch through ifail instead of
    // setting write_failure.
    if (!exists(template_name)) {
      stperr_(37, 1, template_name, 0, "", cline);
      ifail = 1;
      return;
    }
    const std::size_t k = static_cast<std::size_t>(i - 1);
    // The slave's own path is used where its list has one; otherwise the general input file name
    // serves.
    const std::string_view input =
        k < slave.input_files.size() ? slave.input_files[k].view() : d.infle(i).view();
    write_model_input_file(ifail, template_name, input, context.tables.tpldel(i), context.tables,
                           hint);
    if (ifail == 0) continue;
    // The slave's directory is the slave's concern: the run goes elsewhere.
    if (is_model_input_failure(kalddata.errmsg.view())) {
      ifail = 0;
      write_failure = 1;
    }
    return;
  }
}

// Sorts the outcome of a reading: reading 0 is success, 1 asks for another reading, 2 for another
// run, and ifail 1 gives up. A result of 2 from outrd_ is final at once, while 1 depends on the
// attempts and failures left.
void poutrd_(int& ifail, int& reading, int final_attempt, int run, const file_slave& slave,
             std::int32_t fail_count, std::int32_t fail_limit, file_run_context& context,
             KaldArray<double>& obs, std::span<char> cline) {
  ifail = 0;
  reading = 0;
  std::size_t next = 0;
  // The locator ignores the name while the slave's list lasts and hands out its files in turn, so
  // it depends on being asked once per output file, in list order.
  const output_file_locator locate = [&slave, &next](std::string_view name) {
    if (next < slave.output_files.size()) return std::string(slave.output_files[next++].trimmed());
    return std::string(trim_right(name));
  };
  int result = 0;
  outrd_(result, kalddata.nobs, context.set, obs, kalddata.aobs, 0, locate);
  if (result == 2) {
    ifail = 1;
    return;
  }
  if (result == 1) {
    if (final_attempt == 0) {
      reading = 1;
    } else if (fail_count < fail_limit) {
      reading = 2;
    } else {
      ifail = 1;
    }
    return;
  }
  kaldwait_(waitint);
  // Outputs are deleted once read; otherwise a later model run that wrote nothing would appear to
  // have produced these values.
  for (const Text200& f : slave.output_files) {
    delfile_(ifail, -kalddata.ipcm, f.view(), cline);
    if (ifail != 0) return;
  }
  if (kalddata.messfile == 1) {
    delfile_(ifail, -kalddata.ipcm, slave.path("kald.mmf"), cline);
    if (ifail != 0) return;
  }
  kaldwait_(waitint);
  store_parallel_register_(ifail, kalddata.nobs, context.observations, run, obs,
                           kalddata.obsregfile.view());
}

void doruns_(int& ifail, file_batch& batch, std::int32_t& completed,
             std::vector<file_slave>& slaves, file_run_tables& runs, double slow_fac,
             std::int32_t runrepeat, file_run_context& context, std::span<char> cline) {
  ifail = 0;
  file_batch_run(batch, completed, slaves, runs, slow_fac, runrepeat, context, cline)
      .carry_out(ifail);
}

}  // namespace kald
