#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "g_file.h"
#include "model_function.h"
#include "observed_data.h"

class replace_io;

// Calibration of a project by shuffled complex evolution (SCE-UA): every criterion value is one
// in-process model run, scored as its cost against the observed events.
class optim_sce {
 public:
  static constexpr int64_t kPopulationLimit = 1320;
  static constexpr int64_t kNameSize = 1024;

  // Points 1..count of nopt parameters each, stored row by row with a spare element 0.
  struct point_set {
    int64_t stride = 1;
    std::vector<double> values;
    void resize(int64_t count, int64_t nopt) {
      stride = nopt + 1;
      values.assign(static_cast<std::size_t>((count + 1) * stride), 0.0);
    }
    double* point(int64_t i) { return values.data() + i * stride; }
    const double* point(int64_t i) const { return values.data() + i * stride; }
  };

  optim_sce();
  ~optim_sce();
  optim_sce(const optim_sce&) = delete;
  optim_sce& operator=(const optim_sce&) = delete;

  void init_sce(const char* input_file, const char* output_file, int64_t logging,
                int64_t model_flag);
  // 1 or -1, the result of reading the observed-event file named in the input.
  int64_t read_obs();
  const char* get_obs_file_name() const { return obs_file_; }
  void set_veska_model(const calibration_model* model) { model_ = model; }
  void Set_log(int64_t on) { log_flag_ = on; }
  // In place of the model runs: the criterion of a point x[1..nopt].
  void set_criterion(std::function<double(const double* x, int64_t nopt)> criterion) {
    criterion_ = std::move(criterion);
  }
  // The trial counter at the end (1 + the number of criterion values), or -1.
  int64_t run_sceua();
  int64_t get_num_params() const { return nopt; }
  void get_best(double* best) const;
  bool ready() const { return ready_; }
  double best_value() const { return bestf_; }

  // The search's pieces, public for their tests.
  bool read_sce(gFILE& in);
  bool check_input();
  double functn(const double* x);
  void log_one_run(int64_t& counter, double value, const double* x, double best);
  void getpnt(int64_t kind, double* x, const double* spread, const double* centre);
  // True when any of parameters 1..last lies outside its bounds.
  bool chkcst(const double* x, int64_t last) const;
  // Normalised standard deviations into xnstd, the normalised geometric range into gnrng;
  // true when the population has converged.
  bool parstt(int64_t npt, const point_set& x);
  // Sorts points 1..n of x with their values f[1..n] by ascending value.
  void sort(int64_t n, point_set& x, std::vector<double>& f);
  // Reduces the population from g complexes to ngs (= g - 1), keeping each complex's members.
  void comp(int64_t g, point_set& x, std::vector<double>& f) const;
  // Index of f[1..n] by ascending value (heap sort).
  static void indexx(int64_t n, const double* f, int64_t* index);
  // Sorts v[1..n] ascending (heap sort).
  static void sort1(int64_t n, int64_t* v);
  // The member position 1..npg that a uniform deviate u picks, the better points more likely.
  static int64_t triangular_position(int64_t npg, double u);
  // One competitive evolution step of the sub-complex s (nps points, best first): its worst
  // point is replaced by the last point evaluated.
  void cce(point_set& s, std::vector<double>& sf, int64_t& counter, double& best);
  double ran1b();
  double gasdevb();

  // Settings.
  int64_t maxn = 0;
  int64_t kstop = 0;
  double pcento = 0.0;
  int64_t ngs = 0;
  int64_t iseed = 0;
  int64_t ideflt = 0;
  int64_t nopt = 0;
  int64_t npg = 0;
  int64_t nps = 0;
  int64_t nspl = 0;
  int64_t mings = 0;
  int64_t iniflg = 0;
  int64_t iprint = 0;
  std::vector<double> a, bl, bu, bestx;  // 1..nopt
  std::vector<double> xnstd, bound, unit;
  double gnrng = 0.0;

 private:
  void do_complex_step(int64_t k, int64_t& counter, double& best);
  double evaluate(const double* x, int64_t& counter, double& best);
  void write_loop_report(int64_t loop, int64_t counter, double worst);

  bool ready_ = false;
  bool log_failed_ = false;
  char project_file_[kNameSize] = {};
  char param_file_[kNameSize] = {};
  char obs_file_[kNameSize] = {};
  int64_t logging_ = 0;
  gFILE output_;
  int64_t model_flag_ = 0;
  std::unique_ptr<replace_io> replace_;
  const calibration_model* model_ = nullptr;
  int64_t log_flag_ = 0;
  std::unique_ptr<observed_data> observed_;
  std::function<double(const double*, int64_t)> criterion_;
  std::vector<double> xmax_, xmin_, xmean_;
  int64_t seed_ = 0;
  double bestf_ = 0.0;

  // One search's population, complex and sub-complex.
  point_set x_, cx_, s_;
  std::vector<double> xf_, cf_, sf_;
  std::vector<int64_t> lcs_;
  std::vector<double> criter_;
};
