/*
 * Binds the nutrient arrays of a run to map datasets, writes one step of each, and keeps text
 * graphs of the outlet values beside them. Mapwrite_OpenTheNutrientFiles has to come first on the
 * map side: it builds the dataset lists and gives each requested dataset its array, so
 * ntr_WriteNutrients only refreshes the totals in place and tells the datasets to write. The
 * outlet graphs go through separate file handles, opened by ntr_OpenNutrientHydOut and filled by
 * ntr_write_outlet_nutrient_graphs. Requests are option values for the totals and per-species
 * flags for the rest, tested again at each stage.
 */
#include "nutrient_outputs.h"

#include <algorithm>
#include <memory>
#include <string>

#include "c_format.h"
#include "err_struct.h"
#include "model_state.h"
#include "nutrient_names.h"
#include "nutrient_states.h"
#include "output_files.h"
#include "startup_readers.h"

// The ids rise by 3 per species except between entries 5 and 6, where 1040 is followed by 1046.
// They cannot be computed as 1025 + 3 * i, which would give 1043 for entry 6. Each concentration
// id is the mass id plus 1.
const int64_t write_ov_mass_id_array[9] = {1025, 1028, 1031, 1034, 1037, 1040, 1046, 1049, 1052};
const int64_t write_ov_conc_id_array[9] = {1026, 1029, 1032, 1035, 1038, 1041, 1047, 1050, 1053};

// The order must match the id arrays, because open_species picks id, name and values with the same
// index: entry 2 is OV_nh4_mass with id 1031.
const char write_ov_mass_names_array[9][kNutrientDatasetNameField] = {
    "OV_no2_mass", "OV_no3_mass", "OV_nh4_mass",  "OV_on_mass", "OV_op_mass",
    "OV_dp_mass",  "OV_alg_mass", "OV_cbod_mass", "OV_do_mass",
};
const char write_ov_conc_names_array[9][kNutrientDatasetNameField] = {
    "OV_no2_conc", "OV_no3_conc", "OV_nh4_conc",  "OV_on_conc", "OV_op_conc",
    "OV_dp_conc",  "OV_alg_conc", "OV_cbod_conc", "OV_do_conc",
};

namespace {

using S = main_var_struct;

// Link/node species kinds: mass NO2 is 8, concentration NO2 is 17.
constexpr int64_t kFirstMassKind = 8;
// The species index is added to the base, so nine species take mass kinds 8 to 16 and
// concentration kinds 17 to 25. Bases closer than nine would make two datasets share a kind.
constexpr int64_t kFirstConcKind = 17;
constexpr int64_t kTotalNitrogenKind = 28;
constexpr int64_t kTotalKjeldahlKind = 29;
constexpr int64_t kTotalPhosphorusKind = 30;

// The run's states; null without the nutrient module.
nutrient_states* states_of(S& s) {
  return s.nutrients != 0 && s.nutrient_main != nullptr ? nutrient_states_of(s.nutrient_main.get())
                                                        : nullptr;
}

bool lakes_on(const S& s, const nutrient_states& m) { return s.chan_lakes != 0 && m.lk.lakes > 0; }

// The factor is 1000.0 for masses and totals and 1.0 for concentrations. The link/node datasets
// get the same factors, but through init_file.
void bind_grid(S& s, output_2dg_dataset& d, double* values, double factor) {
  d.init_data(values, s.mask, s.map_north, s.map_east, s.map_south, s.map_west, s.grid_rows,
              s.grid_cols, -999.99, factor, 4, s.grid_size);
}

// The channel network arrays every nutrient link/node dataset is bound with.
struct link_binding {
  // Only references are held, so a binding must not outlive the two state objects. It is built on
  // the stack for one opening call.
  S& s;
  const nutrient_states& m;

  // The array and the count hang on the same test, so with lakes off a dataset gets null together
  // with a count of 0.
  double* lake(double* values) const { return lakes_on(s, m) ? values : nullptr; }
  int64_t lakes() const { return lakes_on(s, m) ? s.num_lakes : 0; }

  // Totals arrive as an array of row pointers and species values as one flat array, hence the two
  // forms.
  void two_d(output_ln_dataset& d, int64_t kind, double** values, double* lake_values) const {
    d.init_2D_data(kind, values, s.nx, s.nx1, s.ltype, s.bel, s.lake2link, lake(lake_values),
                   lakes(), s.links, s.maxnodes + 1, nullptr, 0, 0);
  }
  void one_d(output_ln_dataset& d, int64_t kind, double* values, double* lake_values) const {
    d.init_1D_data(kind, values, s.nx, s.nx1, s.ltype, s.bel, s.lake2link, lake(lake_values),
                   lakes(), s.links, s.maxnodes + 1, nullptr, 0, 0);
  }
};

template <typename Dataset>
void make_lists(nutrient_dataset_lists<Dataset>& lists, replace_io* rio) {
  // Clearing first destroys the datasets of an earlier call. Slots and dataset numbers are used
  // from 1, so nine species need ten lists of three: the concentration of species 8 is
  // lists[9][2].
  lists.clear();
  lists.resize(kNutrientSpecies + 1);
  for (auto& list : lists) {
    for (int k = 0; k < 3; ++k) list.push_back(std::make_unique<Dataset>(rio));
  }
}

// Dataset `k` (1 mass, 2 concentration) of species `i` (0..8); null when the lists are not
// built.
template <typename Dataset>
Dataset* species_dataset(nutrient_dataset_lists<Dataset>& lists, int i, int k) {
  const auto slot = static_cast<std::size_t>(i + 1);
  // The size tests let the write and end loops run when the lists were never built; they get null
  // and skip the dataset.
  if (slot >= lists.size() || static_cast<std::size_t>(k) >= lists[slot].size()) return nullptr;
  return lists[slot][static_cast<std::size_t>(k)].get();
}

double* lake_row(nutrient_states& m, flex_array_1d<double>& values) {
  return m.lk.lakes > 0 ? values.cells : nullptr;
}

// The compute calls are made here for the array they return. ntr_WriteNutrients later ignores that
// pointer, so a compute operation must go on filling the same storage, or the dataset would keep
// writing from the old one.
void open_totals(S& s, nutrient_states& m, const link_binding& link) {
  nutr_main& module = *s.nutrient_main;
  const int64_t type = get_filetype(&s);
  const tavrinoption_values& o = s.options;
  if (o.total_ov_n != 0) {
    bind_grid(s, module.ov_output.total_n, m.ov.compute_total_n(), 1000.0);
    module.ov_output.total_n.init_file(type, o.total_ov_n_file, "", ".asc", 1055, "Total_ov_N", s);
  }
  if (o.total_ov_p != 0) {
    bind_grid(s, module.ov_output.total_p, m.ov.compute_total_p(), 1000.0);
    module.ov_output.total_p.init_file(type, o.total_ov_p_file, "", ".asc", 1056, "Total_ov_P", s);
  }
  if (o.total_chan_n != 0) {
    link.two_d(module.st_output.total_n, kTotalNitrogenKind, m.st.compute_total_n(),
               lake_row(m, m.lk.total_n));
    module.st_output.total_n.init_file(o.total_chan_n_file, "", "", 1000.0);
  }
  if (o.total_chan_kn != 0) {
    link.two_d(module.st_output.total_kn, kTotalKjeldahlKind, m.st.compute_total_kn(),
               lake_row(m, m.lk.total_kn));
    module.st_output.total_kn.init_file(o.total_chan_kn_file, "", "", 1000.0);
  }
  if (o.total_chan_p != 0) {
    link.two_d(module.st_output.total_p, kTotalPhosphorusKind, m.st.compute_total_p(),
               lake_row(m, m.lk.total_p));
    module.st_output.total_p.init_file(o.total_chan_p_file, "", "", 1000.0);
  }
}

void open_species(S& s, nutrient_states& m, const link_binding& link) {
  nutr_main& module = *s.nutrient_main;
  const int64_t type = get_filetype(&s);
  for (int i = 0; i < kNutrientSpecies; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // The datasets are dereferenced without a null test below, so make_lists must have run before
    // this loop.
    if (module.ov_output.flag[i] == 1) {
      VESKA_DLV_AQUATIC_SPECIES& sp = m.ov.species[k];
      const char* stem = module.ov_output.file_name[i];
      output_2dg_dataset& mass = *species_dataset(module.ov_output.datasets, i, 1);
      bind_grid(s, mass, sp.mass.cells, 1000.0);
      mass.init_file(type, stem, ".mass", ".asc", write_ov_mass_id_array[i],
                     write_ov_mass_names_array[i], s);
      output_2dg_dataset& conc = *species_dataset(module.ov_output.datasets, i, 2);
      bind_grid(s, conc, sp.conc.cells, 1.0);
      conc.init_file(type, stem, ".conc", ".asc", write_ov_conc_id_array[i],
                     write_ov_conc_names_array[i], s);
    }
    if (module.st_output.flag[i] == 1) {
      VESKA_DLV_AQUATIC_SPECIES& sp = m.st.species[k];
      VESKA_DLV_AQUATIC_SPECIES& lake = m.lk.species[k];
      const char* stem = module.st_output.file_name[i];
      output_ln_dataset& mass = *species_dataset(module.st_output.datasets, i, 1);
      // The species arrays are bound directly, so unlike the totals they need no compute call
      // before a step is written.
      link.one_d(mass, kFirstMassKind + i, sp.mass.cells, lake.mass.cells);
      mass.init_file(stem, ".mass", "", 1000.0);
      output_ln_dataset& conc = *species_dataset(module.st_output.datasets, i, 2);
      link.one_d(conc, kFirstConcKind + i, sp.conc.cells, lake.conc.cells);
      conc.init_file(stem, ".conc", "", 1.0);
    }
  }
}

using startup_readers::is_open;

void record_open_failure(err_struct& err, const char* kind, const char* name) {
  err.code = 4;
  err.stop = 1;
  err.set_file_kind(kind);
  err.set_file_name(name);
}

}  // namespace

void Mapwrite_OpenTheNutrientFiles(main_var_struct& s, err_struct&) {
  nutrient_states* m = states_of(s);
  if (m == nullptr) return;
  const link_binding link{s, *m};
  open_totals(s, *m, link);
  make_lists(s.nutrient_main->ov_output.datasets, s.rio);
  make_lists(s.nutrient_main->st_output.datasets, s.rio);
  open_species(s, *m, link);
}

void ntr_WriteNutrients(main_var_struct& s) {
  nutrient_states* m = states_of(s);
  if (m == nullptr) return;
  nutr_main& module = *s.nutrient_main;
  const tavrinoption_values& o = s.options;
  const double time = s.elapsed_minutes;
  const bool lakes = lakes_on(s, *m);
  // The channel totals are bound to lake arrays as well, so the lake values are refreshed before
  // any of those datasets is written.
  if (lakes) {
    m->lk.compute_nh3();
    m->lk.compute_total_n();
    m->lk.compute_total_kn();
    m->lk.compute_total_p();
  }
  if (o.total_ov_n != 0) {
    // The NH3 values are computed ahead of the nitrogen totals; the phosphorus totals have no such
    // step.
    m->ov.compute_nh3();
    m->ov.compute_total_n();
    module.ov_output.total_n.write_ts(time);
  }
  if (o.total_ov_p != 0) {
    m->ov.compute_total_p();
    module.ov_output.total_p.write_ts(time);
  }
  // Total and Kjeldahl nitrogen share this one call, which is why it stands outside both branches.
  if (o.total_chan_n != 0 || o.total_chan_kn != 0) m->st.compute_nh3();
  if (o.total_chan_n != 0) {
    m->st.compute_total_n();
    if (lakes) m->lk.compute_total_n();
    module.st_output.total_n.write_ts();
  }
  if (o.total_chan_kn != 0) {
    m->st.compute_total_kn();
    module.st_output.total_kn.write_ts();
  }
  if (o.total_chan_p != 0) {
    m->st.compute_total_p();
    module.st_output.total_p.write_ts();
  }
  for (int i = 0; i < kNutrientSpecies; ++i) {
    for (int k = 1; k <= 2 && module.ov_output.flag[i] == 1; ++k) {
      if (output_2dg_dataset* d = species_dataset(module.ov_output.datasets, i, k)) {
        d->write_ts(time);
      }
    }
    for (int k = 1; k <= 2 && module.st_output.flag[i] == 1; ++k) {
      if (output_ln_dataset* d = species_dataset(module.st_output.datasets, i, k)) d->write_ts();
    }
  }
}

void ntr_OpenNutrientHydOut(main_var_struct& s, err_struct& err) {
  if (s.nutrients == 0 || s.nutrient_main == nullptr) return;
  const tavrinoption_values& o = s.options;
  const struct {
    int64_t on;
    gFILE& file;
    const char* name;
    const char* kind;
  } totals[] = {
      {o.total_chan_n, s.total_chan_n_fp, o.total_chan_n_file, "output total channel nitrogen"},
      {o.total_chan_kn, s.total_chan_kn_fp, o.total_chan_kn_file,
       "output total channel Kjeldahl nitrogen"},
      {o.total_chan_p, s.total_chan_p_fp, o.total_chan_p_file, "output total channel phosphorus"},
  };
  // A failure here returns at once, so no species graph is opened after it.
  for (const auto& t : totals) {
    if (t.on != 0 && !t.file.open(t.name, "w")) {
      record_open_failure(err, t.kind, t.name);
      return;
    }
  }
  nutr_oh_output& oh = s.nutrient_main->oh_output;
  // The shorter of the two handle lists sets the limit, so each index below is valid in both.
  const auto species = static_cast<int>(std::min(oh.conc_files.size(), oh.mass_files.size()));
  for (int i = 0; i < species && i < kNutrientSpecies; ++i) {
    if (oh.flag[i] == 0) continue;
    const struct {
      gFILE& file;
      const char* suffix;
      const char* what;
    } files[] = {
        {oh.conc_files[static_cast<std::size_t>(i)], ".conc", "concentration"},
        {oh.mass_files[static_cast<std::size_t>(i)], ".mass", "mass"},
    };
    for (const auto& f : files) {
      // A stem of "out" gives "out.conc" and then "out.mass"; the first that fails ends the whole
      // opening.
      const std::string name = c_format("%s%s", oh.file_name[i], f.suffix);
      if (f.file.open(name.c_str(), "w")) continue;
      char species_name[kNutrientPrintNameSize] = {};
      ntr_PrintName(species_name, i, 0);
      c_printf(
          "Error opening nutrient %s output file (hydrograph style )\nfor the %s hydrograph "
          "file. \nGiven filename: %s\n",
          f.what, species_name, name);
      record_open_failure(err, c_format("nutrient %s", f.what).c_str(), name.c_str());
      return;
    }
  }
}

void ntr_write_outlet_nutrient_graphs(main_var_struct& s) {
  if (s.nutrients == 0 || s.nutrient_main == nullptr) return;
  nutr_main& module = *s.nutrient_main;
  nutr_oh_output& oh = module.oh_output;
  // Long-term runs are stamped with their own output time instead of the elapsed minutes.
  const double time = s.long_term != 0 ? s.long_term_output_time : s.elapsed_minutes;
  for (int i = 0; i < kNutrientSpecies; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (oh.flag[i] != 1 || k >= oh.conc_files.size() || k >= oh.mass_files.size()) continue;
    // Each handle is tested by itself, because opening may have stopped between the two files of a
    // species. A time of 90.5 and a value of 1.25 print as 90.50000000 and 1.2500, padded to 16
    // and 11 columns.
    if (is_open(oh.conc_files[k])) {
      c_fprintf(oh.conc_files[k], "%16.8lf %11.4lf\n", time, module.outlet_conc[i]);
    }
    if (is_open(oh.mass_files[k])) {
      c_fprintf(oh.mass_files[k], "%16.8lf %11.4lf\n", time, module.outlet_mass[i]);
    }
  }
}

void end_nutrient_datasets(main_var_struct& s) {
  if (s.nutrients == 0 || s.nutrient_main == nullptr) return;
  nutr_main& module = *s.nutrient_main;
  for (int i = 0; i < kNutrientSpecies; ++i) {
    // The flag sits in the loop condition, so a species that was not requested makes no pass at
    // all.
    for (int k = 1; k <= 2 && module.ov_output.flag[i] == 1; ++k) {
      if (output_2dg_dataset* d = species_dataset(module.ov_output.datasets, i, k)) d->end_file();
    }
    for (int k = 1; k <= 2 && module.st_output.flag[i] == 1; ++k) {
      if (output_ln_dataset* d = species_dataset(module.st_output.datasets, i, k)) d->end_file();
    }
  }
}
