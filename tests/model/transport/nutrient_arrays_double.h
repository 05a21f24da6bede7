/*
 * Keeps its rows in vectors and hands out their addresses through the module interface, so tables
 * filled from it point into this object. Species, pools, cells and nodes count from 1, and entry 0
 * is spare. The vectors get their size in the constructor and keep it, so the addresses hold as
 * long as the object lives. Soil pools are made only by make_soil_state, which must run before
 * soil_pools or pool() can give one. The plain accessors return the same addresses for a test to
 * compare with.
 */
#pragma once

// A stand-in for the nutrient module's arrays: per-cell species arrays, soil pools and
// per-node stream arrays that it owns and frees itself, so a test sees whether the
// constituent tables adopt them (same address) and leave them alone.

#include <memory>
#include <vector>

#include "constituent_registry.h"
#include "flex_array.h"

class nutrient_arrays_double : public nutrient_constituent_arrays {
 public:
  nutrient_arrays_double(long cells, long nodes) : cells_(cells) {
    for (auto* set : {&conc_, &max_conc_, &mass_})
      set->assign(kSpecies + 1, std::vector<double>(cells + 1, 0.0));
    for (auto* set : {&stream_conc_, &stream_mass_})
      set->assign(kSpecies + 1, std::vector<double>(nodes + 1, 0.0));
    stream_disp_.assign(nodes + 1, 0.0);
    ov_disp_.assign(cells + 1, 0.0);
  }
  ~nutrient_arrays_double() override {
    // Freed with the cell count of the constructor, so make_soil_state must be called with that
    // same count.
    for (double** pool : pools_) flex_array_3d::free_2d(pool, cells_);
  }

  // Kind 0 is the concentration, 1 the maximum and any other value the mass. The caller's array
  // needs kSpecies + 1 entries; rows[0] is not touched.
  void species_rows(int64_t kind, double** rows) override {
    auto& set = kind == 0 ? conc_ : kind == 1 ? max_conc_ : mass_;
    for (int s = 1; s <= kSpecies; ++s) rows[s] = set[s].data();
  }
  void overland_dispersion_rows(double** rows) override {
    for (int s = 1; s <= kSpecies; ++s) rows[s] = ov_disp_.data();
  }
  void make_soil_state(int64_t cells, int64_t layers, int64_t, main_var_struct&) override {
    // Each call appends a new set, so pool() and soil_pools go on giving the pools of the first
    // call.
    for (int p = 0; p < kSoilPools; ++p) {
      pools_.push_back(
          flex_array_3d::malloc_2d(static_cast<long>(cells), static_cast<long>(layers + 1), 0.0));
    }
  }
  void soil_pools(double*** members) override {
    // The second bound keeps a call made before make_soil_state from reading past the end: no
    // entry is set then.
    for (int p = 1; p <= kSoilPools && p <= static_cast<int>(pools_.size()); ++p) {
      members[p] = pools_[p - 1];
    }
  }
  void stream_rows(int64_t kind, double** rows) override {
    for (int s = 1; s <= kSpecies; ++s) {
      rows[s] = kind == 0   ? stream_conc_[s].data()
                : kind == 1 ? stream_mass_[s].data()
                            : stream_disp_.data();
    }
  }

  double* species_conc(int s) { return conc_[s].data(); }
  double* species_max_conc(int s) { return max_conc_[s].data(); }
  double* species_mass(int s) { return mass_[s].data(); }
  double** pool(int p) { return pools_[p - 1]; }
  double* stream_conc(int s) { return stream_conc_[s].data(); }
  double* stream_disp() { return stream_disp_.data(); }
  double* ov_disp() { return ov_disp_.data(); }

 private:
  long cells_;
  std::vector<std::vector<double>> conc_, max_conc_, mass_, stream_conc_, stream_mass_;
  std::vector<double> stream_disp_, ov_disp_;
  std::vector<double**> pools_;
};
