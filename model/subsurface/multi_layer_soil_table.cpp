// The readers of the multi-layer soil tables: the MULTI_LAYER_SOIL section of the mapping table
// (with range checks) and the stand-alone multi-layer soil file.
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "soil_tables.h"
#include "token_readers.h"

namespace {

// The id indexes the soil table directly, so read_soil_id refuses anything above this bound before
// a record is touched.
constexpr int64_t kLastSoilId = 99999;
// At most this many zero readings are passed over. After 87 of them the 88th value is accepted as
// the conductivity whatever it is, which bounds the search.
constexpr int kZeroTokensSkipped = 87;

// Chooses the line source once for both readers: through rio when one is given, plainly otherwise.
// Callers treat false as the end of the file.
bool next_line(gFILE& file, replace_io* rio, char* line) {
  if (rio != nullptr) return rio->GetLine(line, file);
  return daGetLine_noreplace(line, file);
}

// The rest of the current line of the stream, after a formatted read.
void skip_rest_of_line(FILE* stream) {
  // A formatted read stops right after its last number, so without this the next line read would
  // return the tail of the count line. The character is held in an int to tell EOF from a real
  // byte.
  for (int ch = std::fgetc(stream); ch != EOF && ch != '\n'; ch = std::fgetc(stream)) {
  }
}

// Callers rely on this not returning: they use the value they have just tested without a further
// branch. Zero for soil or horizon means that the failure came before either was known.
[[noreturn]] void refuse(err_struct& err, const char* table, const char* what, int64_t soil,
                         int64_t horizon) {
  err.message << c_format("Error in the %s: %s (soil %ld, horizon %ld).\n", table, what,
                          static_cast<long>(soil), static_cast<long>(horizon));
  throw 400;
}

// One horizon line: conductivity, lambda, suction head, porosity, field capacity, wilting point,
// residual saturation, initial moisture and, for horizons 1 and 2, the thickness.
struct horizon_values {
  // The names follow the column order of a horizon line. depth keeps its 0.0 for horizon 3, whose
  // line ends with the initial moisture.
  double K = 0.0, lambda = 0.0, psi = 0.0, phi = 0.0, fc = 0.0, wp = 0.0, thr = 0.0, thi = 0.0;
  double depth = 0.0;
};

// Values are taken from the line one after another, so a soil id that shares the line must be read
// first. With skip_words off, the first number is the conductivity even when it is zero.
horizon_values read_horizon(char* line, int64_t horizon, bool skip_words, const char* table,
                            int64_t soil, err_struct& err) {
  horizon_values v;
  bool found = false;
  // Descriptive words read as zero and are passed over before the conductivity.
  for (int skipped = 0; skipped <= kZeroTokensSkipped; ++skipped) {
    if (!daReadDouble(line, v.K)) break;
    if (!skip_words || v.K != 0.0 || skipped == kZeroTokensSkipped) {
      found = true;
      break;
    }
  }
  if (!found) {
    refuse(err, table, "the horizon line holds no value of at least 1e-16", soil, horizon);
  }
  // The pointer order is the column order. The thickness must stay last, because a count of 7
  // drops it for horizon 3.
  double* rest[] = {&v.lambda, &v.psi, &v.phi, &v.fc, &v.wp, &v.thr, &v.thi, &v.depth};
  const int count = horizon < 3 ? 8 : 7;
  for (int k = 0; k < count; ++k) {
    if (!daReadDouble(line, *rest[k])) {
      refuse(err, table, "the horizon line ends before its last value", soil, horizon);
    }
  }
  return v;
}

// The horizon given here only labels the error message; the stand-alone file passes 0 because its
// id has a line of its own.
int64_t read_soil_id(char* line, const char* table, int64_t horizon_hint, err_struct& err) {
  int64_t id = 0;
  if (!daReadLong(line, id) || id < 1 || id > kLastSoilId) {
    refuse(err, table, "the soil id is missing or outside 1 to 99999", id, horizon_hint);
  }
  return id;
}

// The range checks of one horizon in reading order; false after printing the first failure.
bool horizon_in_range(const horizon_values& v, int64_t horizon, int64_t soil) {
  const long L = static_cast<long>(horizon);
  const long id = static_cast<long>(soil);
  // Each upper bound is a value already checked above it, so the order matters. Passing means
  // residual <= wilting point <= field capacity <= porosity <= 1. With 0.05, 0.12, 0.30 and 0.45,
  // an initial moisture of 0.20 passes and 0.50 fails. Conductivity is not tested here.
  if (v.lambda < 1e-16 || v.lambda > 1.0) {
    c_printf("Lamda for layer %ld of soil %ld must be between 0.0 and 1.0 \n", L, id);
  } else if (v.psi < 1e-16) {
    c_printf("Suction head for layer %ld of soil %ld must be greater than zero \n", L, id);
  } else if (v.phi < 1e-16 || v.phi > 1.0) {
    c_printf("Porosity for layer %ld of soil %ld must be between 0.0 and 1.0 \n", L, id);
  } else if (v.fc < 1e-16 || v.fc > v.phi) {
    c_printf("Field Capacity for layer %ld of soil %ld must be between 0.0 and porosity \n", L, id);
  } else if (v.wp < 1e-16 || v.wp > v.fc) {
    c_printf("Wilting point for layer %ld of soil %ld must be between 0.0 and field capacity \n", L,
             id);
  } else if (v.thr < 1e-16 || v.thr > v.wp) {
    c_printf(
        "Residual saturation for layer %ld of soil %ld must be between 0.0 and wilting point \n", L,
        id);
  } else if (v.thi < v.thr || v.thi > v.phi) {
    c_printf(
        "Initial moisture for layer %ld of soil %ld must be between residual saturation and "
        "porosity \n ",
        L, id);
  } else {
    return true;
  }
  return false;
}

// Horizons 1 to 3 land at indices 0 to 2 of the record. The array reference makes the compiler
// insist on exactly three horizons.
void store(layered& soil, const horizon_values (&v)[3]) {
  for (int L = 0; L < 3; ++L) {
    soil.hyd_cond[L] = v[L].K;
    soil.pore_index[L] = v[L].lambda;
    soil.suction_head[L] = v[L].psi;
    soil.porosity[L] = v[L].phi;
    soil.field_capacity[L] = v[L].fc;
    soil.wilting_point[L] = v[L].wp;
    soil.residual_sat[L] = v[L].thr;
    soil.init_moisture[L] = v[L].thi;
    soil.depth[L] = L < 2 ? v[L].depth : 0.0;
  }
}

}  // namespace

// Failure has two forms here: an unreadable layout throws 400 through refuse, while a value out of
// range prints a message and returns 0. Soils stored before either failure stay in the table. The
// unnamed pointer is ignored.
int64_t read_multi_layered_soil_table(gFILE& file, int64_t*, layered_soil_table& layered_soils,
                                      replace_io* rio, err_struct& err) {
  static const char* const kTable = "MULTI_LAYER_SOIL table";
  FILE* stream = file;
  char word[32];
  long count = 0;
  long unused = 0;
  // The width limits keep the word inside its 32 bytes. Both conversions must succeed, so a first
  // word of more than 7 letters leaves a letter where the number is expected and the table is
  // refused.
  if (std::fscanf(stream, "%7s %ld", word, &count) != 2) {
    refuse(err, kTable, "the line of the number of soils cannot be read", 0, 0);
  }
  skip_rest_of_line(stream);
  if (std::fscanf(stream, "%16s %ld", word, &unused) != 2) {
    refuse(err, kTable, "the second count line cannot be read", 0, 0);
  }
  skip_rest_of_line(stream);
  std::vector<char> buffer(static_cast<size_t>(kLineLength));
  char* line = buffer.data();
  // The title line is read only to move past it; its text is not used.
  if (!next_line(file, rio, line)) refuse(err, kTable, "the title line is missing", 0, 0);
  for (long k = 0; k < count; ++k) {
    horizon_values v[3];
    int64_t id = 0;
    // Only the first line of a soil carries the id; the next two belong to the same soil by
    // position. Any words before the conductivity are passed over by read_horizon.
    for (int64_t horizon = 1; horizon <= 3; ++horizon) {
      if (!next_line(file, rio, line)) {
        refuse(err, kTable, "the file ends before the three horizon lines of a soil", id, horizon);
      }
      if (horizon == 1) id = read_soil_id(line, kTable, horizon, err);
      v[horizon - 1] = read_horizon(line, horizon, true, kTable, id, err);
      if (!horizon_in_range(v[horizon - 1], horizon, id)) return 0;
    }
    // Tested once the three horizons are in and before store, so a soil that fails here leaves its
    // table entry untouched.
    if (v[1].K < 1e-16) {
      c_printf("Soil hydraulic conductivity for layer 2 of soil %ld must be greater than zero \n",
               static_cast<long>(id));
      return 0;
    }
    if (v[2].K < 1e-16) {
      c_printf("Soil hydraulic conductivity for layer 3 of soil %ld must be greater than zero \n",
               static_cast<long>(id));
      return 0;
    }
    // A repeated id overwrites the earlier soil, yet both add to the returned count, which is the
    // declared number and not the number of distinct soils.
    store(layered_soils[id], v);
  }
  return count;
}

// Here the soil id stands on its own line, followed by three horizon lines that begin directly
// with the conductivity. A soil is stored only after its three lines have been read, and a layout
// error throws 400.
int64_t read_multi_table(gFILE& file, layered_soil_table& layered_soils, replace_io* rio,
                         err_struct& err) {
  static const char* const kTable = "multi-layer soil file";
  std::vector<char> buffer(static_cast<size_t>(kLineLength));
  char* line = buffer.data();
  int64_t count = 0;
  int64_t unused = 0;
  if (!next_line(file, rio, line) || !daReadLong(line, count)) {
    refuse(err, kTable, "the number of soils cannot be read", 0, 0);
  }
  // The number is not used, but the line must be present and readable to keep the soil blocks
  // aligned.
  if (!next_line(file, rio, line) || !daReadLong(line, unused)) {
    refuse(err, kTable, "the second line cannot be read", 0, 0);
  }
  for (int64_t k = 0; k < count; ++k) {
    if (!next_line(file, rio, line)) refuse(err, kTable, "the file ends before a soil id", 0, 0);
    const int64_t id = read_soil_id(line, kTable, 0, err);
    horizon_values v[3];
    for (int64_t horizon = 1; horizon <= 3; ++horizon) {
      if (!next_line(file, rio, line)) {
        refuse(err, kTable, "the file ends before the three horizon lines of a soil", id, horizon);
      }
      v[horizon - 1] = read_horizon(line, horizon, false, kTable, id, err);
    }
    store(layered_soils[id], v);
  }
  return count;
}
