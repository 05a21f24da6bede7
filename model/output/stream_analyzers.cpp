/*
 * Tests every node of a channel array against a threshold and prints the outcome to the screen, a
 * file or both. SetData picks the array from a token, builds a test object around it and hands it
 * over through set_comparison; the comparison operators then fill one flag per node, which print
 * reports later. The two kinds of array differ in their value() function, which both testing and
 * printing call. A test object keeps pointers to the model's arrays, node counts and clock, so the
 * model state must outlive it.
 */
#include "stream_analyzers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "c_format.h"
#include "dates.h"
#include "model_state.h"
#include "token_readers.h"

namespace {

// strncpy leaves the target unterminated when the text fills it, so the last byte is set by hand:
// a 50-byte target keeps at most 49 characters. The size must be at least 1, since size - 1 would
// wrap around for 0.
void copy_text(char* target, size_t size, const char* text) {
  std::strncpy(target, text, size - 1);
  target[size - 1] = '\0';
}

// The phase a test is printed for, by the lowest phase bit set.
std::string phase_text(int64_t phase, const std::string& date) {
  // The order of these tests decides when several bits are set: time_step together with
  // event_start gives the bare date. With none of the bits set the text is empty.
  if ((phase & analyzer_phase::time_step) != 0) return date;
  if ((phase & analyzer_phase::event_start) != 0) return "the beginning of an event at " + date;
  if ((phase & analyzer_phase::event_end) != 0) return "the end of an event at " + date;
  if ((phase & analyzer_phase::simulation_start) != 0) {
    return "the beginning of the simulation at " + date;
  }
  if ((phase & analyzer_phase::simulation_end) != 0) return "the end of simulation at " + date;
  if ((phase & analyzer_phase::error_finish) != 0) return "the program crash point at " + date;
  return std::string();
}

// Writes each line to the screen and the analyzer's file as the print flags select them.
class destinations {
 public:
  // A file that was asked for but is not open counts as not selected, so put needs no further
  // check. The pointer is borrowed; nothing here closes it.
  destinations(int64_t flags, gFILE& out)
      : screen_((flags & analyzer_print::screen) != 0),
        file_((flags & analyzer_print::file) != 0 && out != nullptr ? static_cast<FILE*>(out)
                                                                    : nullptr) {}

  template <typename... Args>
  void put(c_layout<Args...> layout, const Args&... args) {
    if (screen_) c_fprintf<Args...>(stdout, layout, args...);
    if (file_ != nullptr) c_fprintf<Args...>(file_, layout, args...);
  }

 private:
  bool screen_;
  FILE* file_;
};

}  // namespace

void stream_logical_OP::init_network(int64_t links, const long* nodes, double* clock,
                                     const char* name) {
  // Without node counts the network has no links, which leaves every later loop over the nodes
  // empty.
  links_ = nodes != nullptr ? std::max<int64_t>(links, 0) : 0;
  nodes_ = nodes;
  clock_ = clock;
  copy_text(name_, sizeof name_, name);
  int64_t most = 0;
  for (int64_t i = 1; i <= links_; ++i) most = std::max<int64_t>(most, nodes_[i]);
  // Sized for the highest slot: two links with 3 and 5 nodes need 6 * 3 = 18 flags, and node 5 of
  // link 2 takes the last one, 5 * 3 + 2 = 17. The node counts must not grow after this.
  flags_.assign(static_cast<size_t>((most + 1) * (links_ + 1)), 0);
}

template <class Test>
bool stream_logical_OP::test_all(double threshold, c_layout<double> layout, Test test) {
  bool any = false;
  for (int64_t i = 1; i <= links_; ++i) {
    for (int64_t j = 1; j <= nodes_[i]; ++j) {
      // Evaluated before it is combined with any, so a node that passes does not stop the later
      // ones from getting fresh flags.
      const bool passed = test(value(i, j), threshold);
      flags_[slot(i, j)] = passed ? 1 : 0;
      any = any || passed;
    }
  }
  const std::string text = c_format<double>(layout, threshold);
  // The text and the time are kept for print, which may run after the clock has moved on. A
  // threshold of 0.5 under < is kept as "< 0.500000".
  copy_text(op_text_, sizeof op_text_, text.c_str());
  test_time_ = clock_ != nullptr ? *clock_ : 0.0;
  return any;
}

bool stream_logical_OP::operator<(double t) {
  return test_all(t, "< %4.6lf", [](double v, double x) { return v < x; });
}
bool stream_logical_OP::operator<=(double t) {
  return test_all(t, "<= %4.6lf", [](double v, double x) { return v <= x; });
}
bool stream_logical_OP::operator>(double t) {
  return test_all(t, "> %4.6lf", [](double v, double x) { return v > x; });
}
bool stream_logical_OP::operator>=(double t) {
  return test_all(t, ">= %4.6lf", [](double v, double x) { return v >= x; });
}
// Exact equality, without a tolerance. A NaN value fails this test and the four others.
bool stream_logical_OP::operator==(double t) {
  return test_all(t, "== %4.6lf", [](double v, double x) { return v == x; });
}

void stream_logical_OP::print(int64_t flags, int64_t phase, gFILE& out) {
  destinations to(flags, out);
  const bool results = (flags & analyzer_print::results) != 0;
  const bool list = (flags & analyzer_print::list) != 0;
  const bool table = (flags & analyzer_print::table) != 0;
  const bool values = (flags & analyzer_print::values) != 0;
  // Results are dated by the test that produced them, a plain listing of values by the present
  // clock.
  const double when = results || clock_ == nullptr ? test_time_ : *clock_;
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  calc_date(when, year, month, day, hour, minute, second);
  std::string date;
  c_append(date, "%02d-%02d-%4d, %ld:%ld:%2.0lf", month, day, year, hour, minute, second);
  const std::string phase_line = phase_text(phase, date);
  if (results) {
    to.put("\n\nResults for logic test of the 2D stream array %s at %s.  Nodes with values %s:\n",
           name_, phase_line, op_text_);
  } else {
    to.put("\n\nValues in the 2D stream array %s at %s: \n", name_, phase_line);
  }
  int64_t passed = 0;
  int64_t visited = 0;
  for (int64_t i = 1; i <= links_; ++i) {
    if (table) to.put("%4d:", i);
    for (int64_t j = 1; j <= nodes_[i]; ++j) {
      const bool pass = flags_[slot(i, j)] != 0;
      const double v = value(i, j);
      ++visited;
      if (pass) ++passed;
      if (list) {
        // The node was counted above before being skipped, so the closing totals cover all nodes
        // and not just the listed ones.
        if (!pass) continue;
        to.put("Link %3d, Node %3d", i, j);
        if (values) {
          to.put(":  %14.6lf\n", v);
        } else {
          to.put("\n");
        }
      } else if (results || values) {
        if (pass) {
          to.put("[T, %6.4lf]", v);
        } else {
          to.put("[F, %6.4lf]", v);
        }
      } else {
        to.put("%s", pass ? "T" : "F");
      }
    }
    if (table) to.put("\n");
  }
  if (results) to.put("====> %ld out of %ld nodes passed the logic test.\n", passed, visited);
}

void st1d_logical_OP::init_OP(double* values, int64_t links, const long* nodes, int64_t stride,
                              double* clock, const char* name) {
  values_ = values;
  stride_ = stride;
  init_network(links, nodes, clock, name);
}

double st1d_logical_OP::value(int64_t link, int64_t node) {
  // Links and nodes count from 1: with a stride of 11, node 3 of link 2 is at 3 + 22 = 25.
  return values_[node + link * stride_];
}

void st2d_logical_OP::init_OP(double** table, int64_t links, const long* nodes, int64_t,
                              double* clock, const char* name) {
  table_ = table;
  init_network(links, nodes, clock, name);
  // Must follow init_network, which sizes the flags that slot_count() reports.
  computed_.assign(slot_count(), 0.0);
}

void st2d_logical_OP::set_rh_op(opflag op, double** right) {
  // May be set before init_OP, which leaves the operand alone; the depth lookup relies on this.
  right_op_ = op;
  right_ = right;
}

// The tables are indexed node first. Under op_minus, 12.5 on the left and 10.0 on the right give
// 2.5; without a right-hand table the left value is used as it is.
double st2d_logical_OP::compute_val(int64_t link, int64_t node) {
  double v = table_[node][link];
  if (right_ != nullptr) {
    const double r = right_[node][link];
    switch (right_op_) {
      case op_plus: v += r; break;
      case op_minus: v -= r; break;
      case op_times: v *= r; break;
      // A zero divisor yields 9999.99 instead of an infinity or NaN, so the comparison still gets
      // a finite number.
      case op_divide: v = r == 0.0 ? 9999.99 : v / r; break;
      default: break;
    }
  }
  computed_[slot(link, node)] = v;
  return v;
}

double st2d_logical_OP::value(int64_t link, int64_t node) { return compute_val(link, node); }

namespace {

// Node stride of the flat channel node vectors: node + link * stride.
int64_t channel_node_stride(const main_var_struct& state) { return state.maxnodes + 1; }

// The channel vectors a 1DS name selects, matched by prefix in this order; "pointmass" and
// "fodecay" are names of the file format that select no vector.
struct constituent_vector_name {
  const char* name;
  // A pointer to member, so that one constant table serves any model state; null marks a name that
  // is known but selects nothing.
  flex_array_2d<double> main_var_struct::*table;
};
const constituent_vector_name kConstituentVectors[] = {
    {"conc", &main_var_struct::chan_node_conc},
    {"mass", &main_var_struct::chan_node_mass},
    {"pointconc", &main_var_struct::chan_point_conc},
    {"pointmass", nullptr},
    {"qlatconc", &main_var_struct::conc_qlat},
    {"qlatmass", &main_var_struct::chan_qlat_mass},
    {"gwmass", &main_var_struct::chan_gw_mass},
    {"dlvsource", &main_var_struct::chan_dlv_source},
    {"fodecay", nullptr},
};

// The vector of constituent `index` that `name` selects, or null when the name selects none or
// the run's table lacks the row or a node of the network.
double* channel_constituent_vector(main_var_struct& state, const char* name, int64_t index) {
  for (const constituent_vector_name& entry : kConstituentVectors) {
    // A prefix is enough: "concentration" matches "conc". The first match decides, even when its
    // entry is null.
    if (std::strncmp(name, entry.name, std::strlen(entry.name)) != 0) continue;
    if (entry.table == nullptr) return nullptr;
    flex_array_2d<double>& table = state.*entry.table;
    // The lower bound is the caller's duty: get_array refuses indexes below 1 before it comes
    // here.
    if (index > table.row_count || table[index] == nullptr || state.nx == nullptr) return nullptr;
    const int64_t stride = channel_node_stride(state);
    for (int64_t i = 1; i <= state.links; ++i) {
      // The last node of each link must lie inside the row: with a stride of 11, link 3 with 8
      // nodes needs 8 + 33 = 41, so a row_width of 40 is refused and 41 accepted.
      if (state.nx[i] + i * stride > table.row_width) return nullptr;
    }
    return table[index];
  }
  return nullptr;
}

}  // namespace

void stanalyzer_1dst::SetData(main_var_struct* state, char* array_token) {
  char name[kTokenLength];
  copy_text(name, sizeof name, array_token);
  auto op = std::make_unique<st1d_logical_OP>();
  double* values = get_array(array_token, state);
  // With no array the link count is 0: the object is still handed over, but it has no nodes to
  // visit and has_array() is false.
  op->init_OP(values, values != nullptr ? state->links : 0, state->nx, channel_node_stride(*state),
              &state->current_time, name);
  set_comparison(std::move(op));
}

double* stanalyzer_1dst::get_array(char* token, main_var_struct* state) {
  char text[kTokenLength];
  copy_text(text, sizeof text, token);
  // The underscore separates name and index: conc_2 becomes "conc 2", read as the word conc and
  // the number 2. This works on a copy, so the caller's token stays as it was.
  std::replace(text, text + std::strlen(text), '_', ' ');
  char name[kTokenLength] = {};
  daReadString(text, name);
  int64_t index = 0;
  daReadLong(text, index);
  const int64_t ncon = state->num_constituents;
  if (ncon == 0) {
    c_printf("Error: Setting up 1DS analyzer when no constituents are being modeled.\n");
    return nullptr;
  }
  if (index < 1 || index > ncon) {
    c_printf("Error: 1DS Analyzer for %s with index %ld is out of range. Range for index is %ld to "
             "%ld.\n",
             name, index, int64_t{1}, ncon);
    return nullptr;
  }
  double* selected = channel_constituent_vector(*state, name, index);
  if (selected == nullptr) c_printf("Error: unable to find 1DS array [%s]\n", name);
  return selected;
}

void stanalyzer_2dst::SetData(main_var_struct* state, char* array_token) {
  char name[kTokenLength];
  copy_text(name, sizeof name, array_token);
  auto op = std::make_unique<st2d_logical_OP>();
  double** table = get_array(array_token, state, *op);
  op->init_OP(table, table != nullptr ? state->links : 0, state->nx, channel_node_stride(*state),
              &state->current_time, name);
  set_comparison(std::move(op));
}

double** stanalyzer_2dst::get_array(char* token, main_var_struct* state, st2d_logical_OP& op) {
  char name[kTokenLength];
  copy_text(name, sizeof name, token);
  // Lowercasing a copy lets "Depth" and "DEPTH" select the same table, and the prefix tests below
  // accept longer names too.
  daMakeLowercase(name);
  if (std::strncmp(name, "depth", 5) == 0) {
    // Depth is a difference of two tables, so both must exist.
    if (state->yp == nullptr || state->bel == nullptr) return nullptr;
    op.set_rh_op(op_minus, state->bel);
    return state->yp;
  }
  if (std::strncmp(name, "area", 4) == 0) return state->area;
  if (std::strncmp(name, "flow", 4) == 0) return state->qp;
  return nullptr;
}
