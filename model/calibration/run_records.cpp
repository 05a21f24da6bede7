/*
 * Keeps one record per model run and ranks the records by six criteria at once. The wrapper adds
 * each run to a chain of records and to six sorted lists whose nodes merely point at the shared
 * record. The chain is responsible for the records and each list for its own nodes, so they are
 * released separately but always together. Printing walks one of the rankings and writes the
 * records it points at.
 */
#include "run_records.h"

#include "c_format.h"
#include "g_file.h"

// Copies values[1..count], so the caller's array need not outlive the call. A count of zero or
// less gives a record without parameters and values is not read. The record then appends itself at
// the tail, which keeps the chain in the order of the runs.
results_log::results_log(double cost_value, double hmle, double rmse, double log_err, double peak,
                         double vol, const double* values, int64_t count, results_log** head)
    : cost(cost_value),
      HMLE(hmle),
      RMSE(rmse),
      max_peak(peak),
      max_vol(vol),
      params(static_cast<std::size_t>(count > 0 ? count + 1 : 1), 0.0),
      log_error(log_err),
      n(count > 0 ? count : 0) {
  for (int64_t i = 1; i <= n; ++i) params[static_cast<std::size_t>(i)] = values[i];
  results_log** tail = head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = this;
}

results_log::~results_log() {
  if (chain_owner == 1) delete_chain();
}

void results_log::delete_chain() {
  results_log* record = next;
  next = nullptr;
  while (record != nullptr) {
    results_log* following = record->next;
    // Clearing the flag keeps the record's destructor from deleting its followers, which this loop
    // still has to visit. The result is a flat loop instead of recursion.
    record->chain_owner = 0;
    delete record;
    record = following;
  }
}

void results_log::print_results(FILE* file, R_TYPE form) const {
  if (form != R_ALL) return;
  c_fprintf(file, "%-8.2lf\t%-12.4lf\t%-12.2lf\t%-12.6lf\t%-12.2lf\t%-12.2lf\t: ", cost, HMLE, RMSE,
            log_error, max_peak, max_vol);
  for (int64_t i = 1; i <= n; ++i) {
    c_fprintf(file, "%-6.4lf  ", params[static_cast<std::size_t>(i)]);
  }
  c_fprintf(file, "\n");
}

// Inserts itself behind all nodes with a smaller or equal value, so the list ascends and ties keep
// their order of arrival. Adding 2 to 1, 2, 5 puts it between 2 and 5. The node must come from
// new, because the list takes ownership.
results_ctr::results_ctr(double criterion, results_log* ranked, std::unique_ptr<results_ctr>* head)
    : value(criterion), record(ranked) {
  std::unique_ptr<results_ctr>* place = head;
  while (*place != nullptr && (*place)->value <= value) place = &(*place)->next;
  // Moving the rest of the list out first leaves the slot empty; otherwise the reset would delete
  // the nodes that follow.
  next = std::move(*place);
  place->reset(this);
}

results_ctr::~results_ctr() {
  // Unlinked one by one so that a long list does not recurse.
  std::unique_ptr<results_ctr> rest = std::move(next);
  while (rest != nullptr) rest = std::move(rest->next);
}

void results_ctr::print(FILE* file, R_TYPE form) const {
  for (const results_ctr* node = this; node != nullptr; node = node->next.get()) {
    node->record->print_results(file, form);
  }
}

results_wrapper::~results_wrapper() { restart_logs(); }

void results_wrapper::add_log(double cost, double hmle, double rmse, double log_error,
                              double max_peak, double max_vol, const double* values, int64_t n) {
  auto* record =
      new results_log(cost, hmle, rmse, log_error, max_peak, max_vol, values, n, &log_head_);
  // Each node links itself into its list, which then owns it.
  new results_ctr(cost, record, &cost_head_);
  new results_ctr(hmle, record, &hmle_head_);
  new results_ctr(rmse, record, &rmse_head_);
  new results_ctr(max_peak, record, &max_peak_head_);
  new results_ctr(max_vol, record, &max_vol_head_);
  new results_ctr(log_error, record, &log_error_head_);
}

int64_t results_wrapper::print(R_TYPE form, const char* file_name) const {
  // The existence test reads the very name that is written, and creates nothing.
  bool is_new = true;
  if (FILE* probe = std::fopen(file_name, "r")) {
    std::fclose(probe);
    is_new = false;
  }
  gFILE out;  // no layer: the name is used as it stands
  // Appending lets repeated calls collect in one file, with the heading written only when the file
  // did not exist before.
  if (!out.open(file_name, is_new ? "w" : "a")) return -1;
  if (form == R_ALL) {
    if (is_new) {
      c_fprintf(out,
                "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max "
                "Vol---\t: params\n");
    }
    // Rows come out in ascending order of max_vol, not in the order of the runs.
    if (max_vol_head_ != nullptr) max_vol_head_->print(out, form);
  }
  out.close();
  return 0;
}

// Deleting the first record takes the others along only if its chain_owner is 1. The ranking nodes
// briefly hold dangling pointers, which does no harm because their destructors never touch the
// record.
void results_wrapper::restart_logs() {
  delete log_head_;
  log_head_ = nullptr;
  cost_head_.reset();
  hmle_head_.reset();
  rmse_head_.reset();
  max_peak_head_.reset();
  max_vol_head_.reset();
  log_error_head_.reset();
}

void results_wrapper::aggregate_across_partitions(int64_t, int64_t, int64_t, int64_t, int64_t,
                                                  int64_t) {}

// Gives null for an empty ranking as well as for a criterion that has none. The list stays owned
// by the wrapper and ends with restart_logs.
const results_ctr* results_wrapper::ranking(R_TYPE criterion) const {
  switch (criterion) {
    case R_COST:
      return cost_head_.get();
    case R_HMLE:
      return hmle_head_.get();
    case R_RMSE:
      return rmse_head_.get();
    case R_MAX_PEAK:
      return max_peak_head_.get();
    case R_MAX_VOL:
      return max_vol_head_.get();
    case R_LOG_ERROR:
      return log_error_head_.get();
    default:
      return nullptr;
  }
}
