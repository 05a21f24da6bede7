#pragma once

#include <cstdint>
#include <memory>

#include "g_file.h"

struct main_var_struct;
struct err_struct;
class replace_io;
class logical_OP;

// Operators of an analyzer line; only the first five lead to a test, 5 to 8 are the
// arithmetic operators of a right-hand table.
enum opflag : int32_t {
  op_less = 0,
  op_greater = 1,
  op_equal = 2,
  op_less_equal = 3,
  op_greater_equal = 4,
  op_plus = 5,
  op_minus = 6,
  op_times = 7,
  op_divide = 8,
  op_none = 9,
};

// Phase bits the run passes to do_analyzers; a time flag of the same value selects the phase.
namespace analyzer_phase {
constexpr int64_t time_step = 1;
constexpr int64_t event_start = 2;
constexpr int64_t event_end = 4;
constexpr int64_t simulation_start = 8;
constexpr int64_t simulation_end = 16;
constexpr int64_t error_finish = 32;
}  // namespace analyzer_phase

// Print flags: t list form, v table form, s screen, f file, c test results, d values.
namespace analyzer_print {
constexpr int64_t list = 1;
constexpr int64_t table = 2;
constexpr int64_t screen = 4;
constexpr int64_t file = 8;
constexpr int64_t results = 16;
constexpr int64_t values = 32;
}  // namespace analyzer_print

// Interval timer on the model clock (Julian days). It fires at the first look at or after its
// next time and does not catch up missed intervals. A clock less than `tolerance` days short of
// the next time has reached it: the clock's rounding must not put a firing off by a step.
class simtime {
 public:
  void settime(double* clock, double tolerance = 0.0) {
    clock_ = clock;
    tolerance_ = tolerance;
  }
  void setupdate(int64_t seconds) { setupdate(static_cast<double>(seconds) / 86400.0); }
  void setupdate(double days);
  bool has_passed();

 private:
  double* clock_ = nullptr;
  double last_ = 0.0;
  double next_ = 0.0;
  double interval_ = 0.0;
  double tolerance_ = 0.0;
};

// One threshold test of a model array, read from a line of the analyzer file.
class analyzer {
 public:
  static constexpr int64_t kFileNameLength = 1023;

  explicit analyzer(replace_io* rio);
  virtual ~analyzer();
  analyzer(const analyzer&) = delete;
  analyzer& operator=(const analyzer&) = delete;

  virtual void Do_Analysis(int64_t phase);
  virtual void do_compare_print(int64_t phase);
  // Reads the fields after the kind from `line` (consumed); the model state supplies the
  // arrays and the clock.
  virtual void ParseLine(main_var_struct* state, char* line);
  virtual void SetData(main_var_struct* state, char* array_token) = 0;
  virtual bool OpenFile();
  virtual void CloseFile();

  void Set_Next(analyzer* next) { next_ = next; }
  analyzer* Get_Next() const { return next_; }
  void ParseTimeFlags(const char* token);
  void ParsePrintFlags(const char* token);

  int64_t time_flags() const { return time_flags_; }
  int64_t print_flags() const { return print_flags_; }
  opflag op() const { return op_; }
  double threshold() const { return threshold_; }
  const logical_OP* comparison() const { return comparison_.get(); }

 protected:
  // The comparison object is owned here; one without an array is never tested.
  void set_comparison(std::unique_ptr<logical_OP> comparison);

 private:
  int64_t time_flags_ = 0;
  int64_t print_flags_ = 0;
  analyzer* next_ = nullptr;
  opflag op_ = op_less;
  double threshold_ = 0.0;
  gFILE output_;
  char output_name_[kFileNameLength + 1] = {};
  simtime timer_;
  std::unique_ptr<logical_OP> comparison_;
};

// Clears the new analyzer's next, links the old tail to it and makes it the tail.
void set_next_analyzer(analyzer** tail, analyzer* item);
// Takes the first token off `line`: 0 "2DG", 1 "1DS", 2 "2DS", 3 "DLV_OV", 4 "DLV_ST",
// 5 "DLV_SL", -1 otherwise.
int64_t get_analyzer_type(char* line);
opflag get_op_flag(const char* token);

// Destroys a list of analyzers from its head, closing their files.
void destroy_analyzer_list(analyzer* head);

// Reads the run-time analyzers the ANALYZERS file names into the record's list.
void add_analyzers(main_var_struct& state, err_struct& err, const char* analyzer_file);

// Runs the record's analyzers for `phase`.
void do_analyzers(main_var_struct& state, err_struct& err, int64_t phase);
