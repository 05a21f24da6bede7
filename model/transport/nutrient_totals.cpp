// Total nitrogen, total Kjeldahl nitrogen, total phosphorus and un-ionised ammonia of the
// overland, stream and lake states, computed from the species masses when an output asks.

#include <algorithm>

#include "nutrient_states.h"

namespace {

constexpr double kAmmoniumMolarMass = 18.039;  // g/mol of NH4+
constexpr double kAmmoniaMolarMass = 17.031;   // g/mol of NH3
constexpr double kSmallestVolume = 1e-4;       // m3
constexpr double kCellAmmoniumFloor = 1e-7;    // mol/m3, overland cells and lakes
constexpr double kNodeAmmoniumFloor = 1e-8;    // mol/m3, stream nodes

// Mass of un-ionised ammonia in equilibrium with `nh4_mass` grams of ammonium in `volume`.
double unionised_ammonia(double nh4_mass, double volume, double ka, double h_ion, double floor) {
  if (volume < kSmallestVolume || h_ion <= 0.0) return 0.0;
  const double molar = nh4_mass / kAmmoniumMolarMass / volume;
  if (molar < floor) return 0.0;
  return ka * molar / h_ion * kAmmoniaMolarMass * volume;
}

// Element e of a species array, 0 outside it.
double at(flex_array_1d<double>& a, long e) {
  return e >= 1 && e <= a.num_cells && a.cells != nullptr ? a.cells[e] : 0.0;
}

double mass(nutrient_species_table& species, int k, long e) {
  return at(species[static_cast<std::size_t>(k)].mass, e);
}

double nitrogen(nutrient_species_table& sp, long e, double nh3) {
  return mass(sp, kNO2, e) + mass(sp, kNO3, e) + mass(sp, kNH4, e) + mass(sp, kON, e) + nh3;
}

double phosphorus(nutrient_species_table& sp, long e) {
  return mass(sp, kOP, e) + mass(sp, kDP, e);
}

// Elements 1..count of a per-element array that the array holds.
long held(const flex_array_1d<double>& a, long count) {
  return a.cells != nullptr ? std::min(count, a.num_cells) : 0;
}

// Visits every stream node that the species arrays and the [node][link] tables hold, with its
// flat species element.
template <typename Visit>
void each_node(nutr_st& st, flex_array_2d<double>& table, Visit visit) {
  if (st.nodes == nullptr || table.row_table == nullptr) return;
  const long links = std::min(st.links, table.row_width);
  for (long i = 1; i <= links; ++i) {
    const long count = std::min(st.nodes[i], table.row_count);
    for (long j = 1; j <= count; ++j) visit(j, i, j + i * st.capacity);
  }
}

}  // namespace

// ---- overland ----------------------------------------------------------------------------

void nutr_ov::compute_nh3() {
  const long count = held(nh3, n);
  for (long e = 1; e <= count; ++e) {
    const double volume = depth != nullptr ? depth[e] * area : 0.0;
    nh3.cells[e] = unionised_ammonia(mass(species, kNH4, e), volume, ka, h_ion, kCellAmmoniumFloor);
  }
}

double* nutr_ov::compute_total_n() {
  const long count = held(total_n, n);
  for (long e = 1; e <= count; ++e) total_n.cells[e] = nitrogen(species, e, at(nh3, e));
  return total_n.cells;
}

double* nutr_ov::compute_total_p() {
  const long count = held(total_p, n);
  for (long e = 1; e <= count; ++e) total_p.cells[e] = phosphorus(species, e);
  return total_p.cells;
}

// ---- streams -----------------------------------------------------------------------------

void nutr_st::compute_nh3() {
  each_node(*this, nh3, [this](long j, long i, long e) {
    const double volume = area != nullptr && spacing != nullptr ? area[j][i] * spacing[i] : 0.0;
    nh3.row_table[j][i] =
        unionised_ammonia(mass(species, kNH4, e), volume, ka, h_ion, kNodeAmmoniumFloor);
  });
}

namespace {

double node_value(flex_array_2d<double>& table, long j, long i) {
  return j <= table.row_count && i <= table.row_width && table.row_table != nullptr
             ? table.row_table[j][i]
             : 0.0;
}

}  // namespace

double** nutr_st::compute_total_n() {
  each_node(*this, total_n, [this](long j, long i, long e) {
    total_n.row_table[j][i] = nitrogen(species, e, node_value(nh3, j, i));
  });
  return total_n.row_table;
}

double** nutr_st::compute_total_kn() {
  each_node(*this, total_kn, [this](long j, long i, long e) {
    total_kn.row_table[j][i] =
        mass(species, kNH4, e) + node_value(nh3, j, i) + mass(species, kON, e);
  });
  return total_kn.row_table;
}

double** nutr_st::compute_total_p() {
  each_node(*this, total_p,
            [this](long j, long i, long e) { total_p.row_table[j][i] = phosphorus(species, e); });
  return total_p.row_table;
}

// ---- lakes -------------------------------------------------------------------------------

void nutr_lk::compute_nh3() {
  const long count = held(nh3, lakes);
  for (long e = 1; e <= count; ++e) {
    const double v = volume != nullptr ? volume[e] : 0.0;
    nh3.cells[e] = unionised_ammonia(mass(species, kNH4, e), v, ka, h_ion, kCellAmmoniumFloor);
  }
}

double* nutr_lk::compute_total_n() {
  const long count = held(total_n, lakes);
  for (long e = 1; e <= count; ++e) total_n.cells[e] = nitrogen(species, e, at(nh3, e));
  return total_n.cells;
}

double* nutr_lk::compute_total_kn() {
  const long count = held(total_kn, lakes);
  for (long e = 1; e <= count; ++e) {
    total_kn.cells[e] = mass(species, kNH4, e) + mass(species, kON, e) + at(nh3, e);
  }
  return total_kn.cells;
}

double* nutr_lk::compute_total_p() {
  const long count = held(total_p, lakes);
  for (long e = 1; e <= count; ++e) total_p.cells[e] = phosphorus(species, e);
  return total_p.cells;
}
