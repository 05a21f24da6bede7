#pragma once

#include <cstdint>
#include <vector>

#include "analyzers.h"
#include "c_format.h"

// Node-by-node threshold tests of a channel array with their printing. The flags and the values
// shown are kept per node of the last test.
class logical_OP {
 public:
  virtual ~logical_OP() = default;

  virtual bool operator<(double threshold) = 0;
  virtual bool operator<=(double threshold) = 0;
  virtual bool operator>(double threshold) = 0;
  virtual bool operator>=(double threshold) = 0;
  virtual bool operator==(double threshold) = 0;
  virtual void print(int64_t print_flags, int64_t phase, gFILE& out) = 0;
  // False when the analyzer line named no array of the run: such a test never runs.
  virtual bool has_array() const = 0;

 protected:
  double* clock_ = nullptr;
  double test_time_ = 0.0;
  char op_text_[50] = {};
  char name_[102] = {};
};

// The shared part of both stream kinds: links 1..L with n(i) nodes each, one flag per node.
class stream_logical_OP : public logical_OP {
 public:
  bool operator<(double threshold) override;
  bool operator<=(double threshold) override;
  bool operator>(double threshold) override;
  bool operator>=(double threshold) override;
  bool operator==(double threshold) override;
  void print(int64_t print_flags, int64_t phase, gFILE& out) override;

 protected:
  void init_network(int64_t links, const long* nodes, double* clock, const char* name);
  // Position of node `node` of link `link` in the per-node tables; slot_count() positions.
  size_t slot(int64_t link, int64_t node) const {
    return static_cast<size_t>(node * (links_ + 1) + link);
  }
  size_t slot_count() const { return flags_.size(); }
  // The value the tests use at node `node` of link `link`.
  virtual double value(int64_t link, int64_t node) = 0;

 private:
  template <class Test>
  bool test_all(double threshold, c_layout<double> layout, Test test);
  int64_t links_ = 0;
  const long* nodes_ = nullptr;
  std::vector<char> flags_;
};

// A per-constituent channel vector, node j of link i at j + i * S.
class st1d_logical_OP : public stream_logical_OP {
 public:
  void init_OP(double* values, int64_t links, const long* nodes, int64_t stride, double* clock,
               const char* name);
  bool has_array() const override { return values_ != nullptr; }

 protected:
  double value(int64_t link, int64_t node) override;

 private:
  double* values_ = nullptr;
  int64_t stride_ = 0;
};

// A hydraulic channel table [node][link], optionally combined with a right-hand table.
class st2d_logical_OP : public stream_logical_OP {
 public:
  void init_OP(double** table, int64_t links, const long* nodes, int64_t stride, double* clock,
               const char* name);
  void set_rh_op(opflag op, double** right);
  double compute_val(int64_t link, int64_t node);
  bool has_array() const override { return table_ != nullptr; }

 protected:
  double value(int64_t link, int64_t node) override;

 private:
  double** table_ = nullptr;
  double** right_ = nullptr;
  opflag right_op_ = op_none;
  std::vector<double> computed_;
};

class stanalyzer_1dst : public analyzer {
 public:
  using analyzer::analyzer;
  void SetData(main_var_struct* state, char* array_token) override;
  // The channel vector the token names, or null after printing why there is none.
  double* get_array(char* token, main_var_struct* state);
};

class stanalyzer_2dst : public analyzer {
 public:
  using analyzer::analyzer;
  void SetData(main_var_struct* state, char* array_token) override;
  // The channel table the token names (null when none); "depth" also sets the bed table as
  // the right-hand operand of `op`.
  double** get_array(char* token, main_var_struct* state, st2d_logical_OP& op);
};
