/*
 * Reads a table of snow parameters by elevation band and spreads each row over the cells whose
 * elevation lies inside the band. The whole header is checked before the first row is read. Rows
 * are applied one by one as they are read, so an error in a later row leaves the earlier bands
 * already written to the cells. Once open, the file is closed before each return or throw made
 * here.
 */
#include "nwsrfs_elevation_bands.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"

namespace {

constexpr const char* kReadError =
    "Error reading elevation based NWSRFS snow input parameter file: ";

// Used twice: as the header words expected in this order, and as the names in the message about an
// unreadable number.
constexpr std::array<const char*, 10> kColumns = {"Lower_Elevation",
                                                  "Upper_Elevation",
                                                  "MF_Min",
                                                  "MF_Max",
                                                  "SCF",
                                                  "FR_USE",
                                                  "TIPM",
                                                  "NMF",
                                                  "FUA",
                                                  "PLWHC"};

constexpr const char* kTemplate =
    "\n\nThe Elevation based NWSRFS input file should have the following format: \n\n"
    "Number_Bands:\tGINT(number of elevation bands) \n"
    "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n"
    "0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n";

// The next white-space separated word, empty at the end of the file; words of any length.
std::string next_word(FILE* f) {
  // Held as int so that EOF stays distinct from every character and isspace gets a value in its
  // valid range.
  int c = std::fgetc(f);
  while (c != EOF && std::isspace(c) != 0) c = std::fgetc(f);
  std::string word;
  while (c != EOF && std::isspace(c) == 0) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  // The character that ended the word goes back, so the next read starts right behind the word;
  // both next_word and the fscanf calls skip it as white space.
  if (c != EOF) std::ungetc(c, f);
  return word;
}

// One per-cell parameter: the cells it is written to, unless its card was given.
struct band_target {
  double* cells;
  // 0 means that no card was given and the file may set the cells.
  int64_t card;
};

// The array's cells 1..n, or null when it was never sized for them.
double* cells_of(std::vector<double>& values, int64_t n) {
  // Cells count from 1, so index n must exist: for 100 cells a vector of 101 is accepted and one
  // of 100 is not.
  return static_cast<int64_t>(values.size()) > n ? values.data() : nullptr;
}

}  // namespace

bool read_nwsrfs_elevation_bands(main_var_struct& s, err_struct& err) {
  const char* name = s.nwsrfs_elev_snow_file;
  gFILE& file = s.nwsrfs_elev_snow_fp;
  if (!file.open(name, "r")) {
    c_printf("Cannot open elevation based NWSRFS snow input parameter file: %s\n", name);
    err.code = 4000;
    err.main_err();
    return false;
  }
  FILE* f = file;
  // Header faults are gathered, one line for each, and thrown together after the last column name.
  std::string header_errors;
  const std::string error_line = std::string(kReadError) + name + "\n";
  int64_t bands = 0;
  if (next_word(f) != "Number_Bands:") {
    header_errors += error_line;
  } else {
    // A long long matches %lld exactly, which int64_t does not on every platform.
    long long n = 0;
    // A missing or negative band count is a header fault too: no rows could follow it.
    if (std::fscanf(f, "%lld", &n) != 1 || n < 0) {
      header_errors += error_line;
    } else {
      bands = static_cast<int64_t>(n);
    }
  }
  for (const char* column : kColumns) {
    if (next_word(f) != column) header_errors += error_line;
  }
  if (!header_errors.empty()) {
    err.message << header_errors << kReadError << name << kTemplate;
    file.close();
    throw 400;
  }

  const tavrinoptions& o = s.options;
  const int64_t n = s.cell_count;
  // File column order after the two elevations.
  const std::array<band_target, 8> targets = {{{cells_of(s.MF_Min, n), o.nwsrfs_mf_min},
                                               {cells_of(s.MF_Max, n), o.nwsrfs_mf_max},
                                               {s.SCF, o.nwsrfs_scf},
                                               {cells_of(s.fr_use, n), o.nwsrfs_fr_use},
                                               {cells_of(s.TIPM, n), o.nwsrfs_tipm},
                                               {cells_of(s.NMF, n), o.nwsrfs_nmf},
                                               {cells_of(s.fua, n), o.nwsrfs_fua},
                                               {cells_of(s.PLWHC, n), o.nwsrfs_plwhc}}};
  // A count of 0 reads no rows and returns true with the cells unchanged.
  for (int64_t band = 1; band <= bands; ++band) {
    std::array<double, 10> row{};
    for (size_t k = 0; k < row.size(); ++k) {
      // fscanf passes over line ends, so a band's ten numbers may be spread over several lines.
      if (std::fscanf(f, "%lf", &row[k]) != 1) {
        err.message << kReadError << name << "\nband " << band << " of " << bands
                    << " has fewer than ten readable numbers (" << kColumns[k]
                    << " is missing or not a number).\n";
        file.close();
        throw 400;
      }
    }
    // Without elevations the rows are still read and checked; only the spreading is skipped.
    if (s.elev == nullptr) continue;
    for (int64_t cell = 1; cell <= n; ++cell) {
      // Both bounds are exclusive: with bands 0 to 100 and 100 to 200, a cell at exactly 100
      // matches neither and keeps its earlier values. The negated form also passes over a NaN
      // elevation.
      if (!(s.elev[cell] > row[0] && s.elev[cell] < row[1])) continue;
      for (size_t p = 0; p < targets.size(); ++p) {
        // Decided for each parameter by itself, so a card for one does not stop the row's others.
        if (targets[p].card == 0 && targets[p].cells != nullptr) {
          // The offset steps over the two elevations: target 0, MF_Min, takes row[2].
          targets[p].cells[cell] = row[p + 2];
        }
      }
    }
  }
  file.close();
  return true;
}
