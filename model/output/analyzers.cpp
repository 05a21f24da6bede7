/*
 * Reads threshold tests from a text file, keeps them in a linked list on the model state and runs
 * them when a phase is passed in. add_analyzers takes a line's kind, builds the matching object
 * and has ParseLine consume the remaining fields in their fixed order. Later do_analyzers hands a
 * phase mask to each list item, whose Do_Analysis checks it against the line's time flags and
 * timer before do_compare_print applies the operator and prints. The list's head owns the whole
 * chain through destroy_analyzer_list.
 */
#include "analyzers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "c_format.h"
#include "model_state.h"
#include "replace_io.h"
#include "stream_analyzers.h"
#include "token_readers.h"

namespace {

// Longest line, array token and operator token an analyzer line may hold.
constexpr size_t kAnalyzerLineLength = 1023;
constexpr size_t kArrayTokenLength = 63;
constexpr size_t kOperatorTokenLength = 9;

void take_token(char* line, char* token) {
  token[0] = '\0';
  daReadString(line, token);
}

// True when the array or the operator token of the line after its kind is longer than its
// limit (the line itself is at most kAnalyzerLineLength long, so no other field can be). The
// fields are looked at on a copy.
bool field_over_limit(const char* rest) {
  char copy[kAnalyzerLineLength + 1];
  std::strncpy(copy, rest, kAnalyzerLineLength);
  copy[kAnalyzerLineLength] = '\0';
  char token[kTokenLength];
  take_token(copy, token);
  if (std::strlen(token) > kArrayTokenLength) return true;
  take_token(copy, token);  // time flags
  take_token(copy, token);
  return std::strlen(token) > kOperatorTokenLength;
}

}  // namespace

// next_ is set to the present clock, not a whole interval on, so the first look fires at once.
// Without a clock the time is taken as 0.
void simtime::setupdate(double days) {
  interval_ = days;
  const double now = clock_ != nullptr ? *clock_ : 0.0;
  last_ = now - days;
  next_ = now;
}

// The next time is counted from the firing, not from the time that was due. With a 0.25 day
// interval set at 10.0, it fires at 10.0; a look at 10.3 fires again and the next is due at 10.55,
// not 10.5. A true result moves the timer on, so ask once per step.
bool simtime::has_passed() {
  const double now = clock_ != nullptr ? *clock_ : 0.0;
  if (now < next_ - tolerance_) return false;
  last_ = now;
  next_ = now + interval_;
  return true;
}

analyzer::analyzer(replace_io* rio) : output_(rio) {}

// Inside a destructor the virtual call reaches this class's own CloseFile, not an override in a
// derived class.
analyzer::~analyzer() { CloseFile(); }

void analyzer::set_comparison(std::unique_ptr<logical_OP> comparison) {
  comparison_ = std::move(comparison);
}

bool analyzer::OpenFile() { return output_.open(output_name_, "w"); }

void analyzer::CloseFile() {
  if (output_ != nullptr) output_.close();
}

// Known letters add their bit and other characters are ignored: "tEe" gives 1 + 2 + 4 = 7. Case
// matters, as E and e are the start and end of an event.
void analyzer::ParseTimeFlags(const char* token) {
  time_flags_ = 0;
  for (const char* c = token; *c != '\0'; ++c) {
    switch (*c) {
      case 't': time_flags_ |= analyzer_phase::time_step; break;
      case 'E': time_flags_ |= analyzer_phase::event_start; break;
      case 'e': time_flags_ |= analyzer_phase::event_end; break;
      case 'S': time_flags_ |= analyzer_phase::simulation_start; break;
      case 's': time_flags_ |= analyzer_phase::simulation_end; break;
      case 'c': time_flags_ |= analyzer_phase::error_finish; break;
      default: break;
    }
  }
}

// The list and table forms exclude each other and the later letter wins: "tvf" gives 2 + 8 = 10,
// table to file. The remaining letters simply add up.
void analyzer::ParsePrintFlags(const char* token) {
  print_flags_ = 0;
  for (const char* c = token; *c != '\0'; ++c) {
    switch (*c) {
      case 't':
        print_flags_ = (print_flags_ & ~analyzer_print::table) | analyzer_print::list;
        break;
      case 'v':
        print_flags_ = (print_flags_ & ~analyzer_print::list) | analyzer_print::table;
        break;
      case 's': print_flags_ |= analyzer_print::screen; break;
      case 'f': print_flags_ |= analyzer_print::file; break;
      case 'c': print_flags_ |= analyzer_print::results; break;
      case 'd': print_flags_ |= analyzer_print::values; break;
      default: break;
    }
  }
}

// The fields after the kind are array, time flags, operator, threshold and print flags. The
// interval follows only with time flag t, and the file name only with print flag f, so both flag
// fields must be parsed before the rest of the line can be read.
void analyzer::ParseLine(main_var_struct* state, char* line) {
  char token[kTokenLength];
  take_token(line, token);
  SetData(state, token);
  take_token(line, token);
  ParseTimeFlags(token);
  take_token(line, token);
  op_ = get_op_flag(token);
  take_token(line, token);
  threshold_ = 0.0;
  char threshold_text[kTokenLength];
  std::strcpy(threshold_text, token);
  daReadDouble(threshold_text, threshold_);
  take_token(line, token);
  ParsePrintFlags(token);
  if ((time_flags_ & analyzer_phase::time_step) != 0) {
    int64_t seconds = 0;
    daReadLong(line, seconds);
    // The clock goes in first because setupdate reads it to place the first firing.
    timer_.settime(&state->current_time, state->update_tolerance);
    timer_.setupdate(seconds);
  }
  if ((print_flags_ & analyzer_print::file) != 0) {
    take_token(line, token);
    std::strncpy(output_name_, token, kFileNameLength);
    output_name_[kFileNameLength] = '\0';
    if (!OpenFile()) {
      c_printf("Warning: unable to open analyzer output file %s\n", output_name_);
      print_flags_ &= ~analyzer_print::file;
    }
  }
}

void analyzer::Do_Analysis(int64_t phase) {
  const int64_t m = phase & time_flags_;
  // The timer is asked only in a time step phase this line selected, since has_passed moves it on.
  // Other selected phases test at once: flags 5 with phase 4 leave 4.
  const bool tests = ((m & analyzer_phase::time_step) != 0 && timer_.has_passed()) ||
                     (m & ~analyzer_phase::time_step) != 0;
  if (tests) do_compare_print(phase);
}

void analyzer::do_compare_print(int64_t phase) {
  if (comparison_ == nullptr || !comparison_->has_array()) return;
  logical_OP& test = *comparison_;
  switch (op_) {
    // The value of the expression is dropped, so whatever print needs from the test must be kept
    // in the object itself.
    case op_less: test < threshold_; break;
    case op_greater: test > threshold_; break;
    case op_equal: test == threshold_; break;
    case op_less_equal: test <= threshold_; break;
    case op_greater_equal: test >= threshold_; break;
    default: return;
  }
  test.print(print_flags_, phase, output_);
}

void set_next_analyzer(analyzer** tail, analyzer* item) {
  item->Set_Next(nullptr);
  if (*tail != nullptr) (*tail)->Set_Next(item);
  *tail = item;
}

int64_t get_analyzer_type(char* line) {
  char token[kTokenLength];
  take_token(line, token);
  struct kind {
    const char* word;
    size_t length;
  };
  static constexpr kind kinds[] = {{"2DG", 3},    {"1DS", 3},    {"2DS", 3},
                                   {"DLV_OV", 6}, {"DLV_ST", 6}, {"DLV_SL", 6}};
  for (int64_t k = 0; k < 6; ++k) {
    if (std::strncmp(token, kinds[k].word, kinds[k].length) == 0) return k;
  }
  return -1;
}

opflag get_op_flag(const char* token) {
  // Two-character operators are tried first, or "<=" would be taken for "<". A single "=" matches
  // nothing and gives op_none.
  if (std::strncmp(token, "<=", 2) == 0) return op_less_equal;
  if (std::strncmp(token, ">=", 2) == 0) return op_greater_equal;
  if (std::strncmp(token, "==", 2) == 0) return op_equal;
  switch (token[0]) {
    case '<': return op_less;
    case '>': return op_greater;
    case '+': return op_plus;
    case '-': return op_minus;
    case '*': return op_times;
    case '\\': return op_divide;
    default: return op_none;
  }
}

void destroy_analyzer_list(analyzer* head) {
  while (head != nullptr) {
    analyzer* next = head->Get_Next();
    delete head;
    head = next;
  }
}

void add_analyzers(main_var_struct& state, err_struct&, const char* analyzer_file) {
  // A missing analyzer file means no analyzers, without the layer's message.
  std::string found;
  if (analyzer_file == nullptr ||
      !state.rio->GetNewName(state.rio->prj_folder, state.rio->out_folder, analyzer_file, "r",
                             false, found)) {
    return;
  }
  gFILE file(state.rio);
  if (!file.open(analyzer_file, "r")) return;
  static thread_local char line[kLineLength];
  analyzer* tail = nullptr;
  // Starts from the end of a list already held, so a further file adds to it.
  for (analyzer* a = state.analyzers.get(); a != nullptr; a = a->Get_Next()) tail = a;
  int64_t count = 0;
  int64_t line_number = 0;
  while (state.rio->GetLine(line, file)) {
    ++line_number;
    if (line[0] == '#') continue;
    // field_over_limit copies at most this many characters, so a longer line has to be dropped
    // before it.
    if (std::strlen(line) > kAnalyzerLineLength) {
      c_printf("Warning: analyzer line %ld of file %s skipped: a field is longer than its limit.\n",
               line_number, analyzer_file);
      continue;
    }
    const int64_t kind = get_analyzer_type(line);
    if (kind != 1 && kind != 2) continue;
    if (field_over_limit(line)) {
      c_printf("Warning: analyzer line %ld of file %s skipped: a field is longer than its limit.\n",
               line_number, analyzer_file);
      continue;
    }
    std::unique_ptr<analyzer> item;
    if (kind == 1) {
      item = std::make_unique<stanalyzer_1dst>(state.rio);
    } else {
      item = std::make_unique<stanalyzer_2dst>(state.rio);
    }
    item->ParseLine(&state, line);
    analyzer* raw = item.release();
    if (state.analyzers == nullptr) {
      // Only the first item gets the owning pointer; its deleter walks the links and deletes the
      // later ones.
      state.analyzers = std::unique_ptr<analyzer, void (*)(analyzer*)>(raw, destroy_analyzer_list);
    }
    set_next_analyzer(&tail, raw);
    ++count;
  }
  file.close();
  if (state.options.super_quiet == 0) c_printf("Set up %ld analyzers...\n", count);
}

void do_analyzers(main_var_struct& state, err_struct&, int64_t phase) {
  for (analyzer* a = state.analyzers.get(); a != nullptr; a = a->Get_Next()) a->Do_Analysis(phase);
}
