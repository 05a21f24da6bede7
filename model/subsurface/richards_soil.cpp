/*
 * Reads a soil table in either of two layouts, sizes every soil column in nodes, and converts
 * between head, content, relative conductivity and capacity. The whole table is parsed and checked
 * before the first layered record is written; the per-soil node totals follow, and from them the
 * per-cell counts. The point functions work in place on the arrays behind the view: unsat_head and
 * unsat_theta turn one node's content and head into each other, while brooks and havercamp derive
 * conductivity and capacity for a whole column. For brooks, both PHEAD and THETA must be current.
 */
#include "richards_soil.h"

#include <cmath>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

constexpr double kTiny = 1e-16;
constexpr int64_t kHorizons = 3;

const char* table_name(int64_t layout, int64_t option) {
  if (layout == 0) return "Richards soil-table file";
  return option == 2 ? "RICHARDS_EQN_INFILTRATION_HAVERCAMP table"
                     : "RICHARDS_EQN_INFILTRATION_BROOKS table";
}

// Throws the int 400 after storing the text. It cannot return, so code after a failed check may
// rely on the checked condition.
[[noreturn]] void refuse(err_struct& err, const std::string& text) {
  err.message << text;
  throw 400;
}

// Reads lines of either layout; the free-format file is a stream of tokens over its lines.
class table_lines {
 public:
  // The zero-filled buffer reads as an empty line, which makes the first next_number call fetch a
  // line by itself.
  table_lines(gFILE& file, replace_io* rio) : file_(file), rio_(rio), line_(kLineLength, '\0') {}

  bool next_line() {
    // Emptied first, so a read that stores nothing leaves no tokens of the previous line behind.
    line_[0] = '\0';
    return rio_ != nullptr ? rio_->GetLine(line_.data(), file_)
                           : daGetLine_noreplace(line_.data(), file_);
  }
  char* line() { return line_.data(); }

  // The next number of the stream, reading further lines as needed.
  bool next_number(double& value) {
    for (;;) {
      char* p = line_.data();
      while (*p != '\0' && (IsWhitespace(*p) || *p == ',')) ++p;
      // The pointer p just probes for remaining text. The read gets the start of the buffer, so
      // the stream relies on daReadDouble removing the token it has read.
      if (*p != '\0') return daReadDouble(line_.data(), value);
      if (!next_line()) return false;
    }
  }

 private:
  gFILE& file_;
  replace_io* rio_;
  std::vector<char> line_;
};

struct soil_values {
  int64_t id = 0;
  double extra[4] = {};
  double horizon[kHorizons][12] = {};
};

// Both options share the first seven columns. Option 2 then has four model parameters and the node
// spacing (12 values); otherwise pore index, bubbling head and spacing follow (10 values). The
// spacing is the last column either way.
void store_horizon(layered& soil, int64_t h, const double* v, int64_t option) {
  soil.hyd_cond[h] = v[0];
  soil.porosity[h] = v[1];
  soil.residual_sat[h] = v[2];
  soil.init_moisture[h] = v[3];
  soil.wilting_point[h] = v[4];
  soil.field_capacity[h] = v[5];
  soil.depth[h] = v[6];
  if (option == 2) {
    for (int64_t k = 0; k < 4; ++k) soil.rich_col8_11[k][h] = v[7 + k];
    soil.rich_last_col[h] = v[11];
  } else {
    soil.pore_index[h] = v[7];
    // Stored negative whatever sign the table uses, so that psi / hb is positive for unsaturated
    // heads and the powers in brooks stay defined.
    soil.rich_col9[h] = -std::fabs(v[8]);
    soil.rich_last_col[h] = v[9];
  }
}

}  // namespace

int64_t read_richards_soil_table(gFILE& file, richards_soil_table_args& args, replace_io* rio,
                                 err_struct& err) {
  const char* table = table_name(args.layout, args.option);
  const int64_t per_line = args.option == 2 ? 12 : 10;
  table_lines in(file, args.layout == 1 ? rio : nullptr);
  int64_t soil_count = 0;

  if (args.layout == 1) {
    char word[kTokenLength];
    bool ok = in.next_line() && daReadString(in.line(), word) && daReadLong(in.line(), soil_count);
    ok = ok && in.next_line() && in.next_line();  // the unused count line and the title
    if (!ok) refuse(err, c_format("Error: the %s has no soil count.\n", table));
  } else {
    double count = 0.0;
    double unused = 0.0;
    if (!in.next_number(count) || !in.next_number(unused)) {
      refuse(err, c_format("Error: the %s has no soil count.\n", table));
    }
    soil_count = static_cast<int64_t>(count);
  }
  if (soil_count < 1) refuse(err, c_format("Error: the %s holds no soil.\n", table));

  std::vector<soil_values> soils;
  for (int64_t n = 0; n < soil_count; ++n) {
    soil_values sv;
    for (int64_t h = 0; h < kHorizons; ++h) {
      double* v = sv.horizon[h];
      bool ok = true;
      if (args.layout == 1) {
        ok = in.next_line();
        // The id stands on the first horizon's line alone; the lines of horizons 2 and 3 go
        // straight to the search for Ks.
        if (ok && h == 0) ok = daReadLong(in.line(), sv.id);
        // Descriptive words read as 0 and are passed over until Ks.
        double value = 0.0;
        while (ok && (ok = daReadDouble(in.line(), value)) && value < kTiny) {
        }
        v[0] = value;
        for (int64_t k = 1; ok && k < per_line; ++k) ok = daReadDouble(in.line(), v[k]);
      } else {
        double id = 0.0;
        if (h == 0) {
          ok = in.next_number(id);
          sv.id = static_cast<int64_t>(id);
          // The four extra values exist in the free-format layout of long-term runs. Reading them
          // in any other case would shift every later number of the stream.
          for (int64_t k = 0; ok && args.long_term != 0 && k < 4; ++k) {
            ok = in.next_number(sv.extra[k]);
          }
        }
        for (int64_t k = 0; ok && k < per_line; ++k) ok = in.next_number(v[k]);
      }
      // Checked before the general failure so that the message names the id; later the id is used
      // directly as an array index.
      if (ok && h == 0 && (sv.id < 1 || sv.id > kRichardsMaxSoilId)) {
        refuse(err, c_format("Error: the %s holds soil id %ld, outside 1 to %ld.\n", table, sv.id,
                             kRichardsMaxSoilId));
      }
      if (!ok) {
        refuse(err, c_format("Error: the %s: soil %ld, horizon %ld is incomplete or holds no "
                             "value of at least 1e-16.\n",
                             table, sv.id, h + 1));
      }
      const double spacing = v[per_line - 1];
      // The negated comparisons also refuse NaN. The ratio must be finite because it is converted
      // to an integer node count below.
      if (!(spacing > 0.0) || !(v[6] >= 0.0) || !std::isfinite(v[6] / spacing)) {
        refuse(err, c_format("Error: the %s: soil %ld, horizon %ld needs a positive node "
                             "spacing and a thickness of at least 0.\n",
                             table, sv.id, h + 1));
      }
    }
    soils.push_back(sv);
  }

  std::vector<char> seen(static_cast<size_t>(kRichardsMaxSoilId + 1), 0);
  for (const soil_values& sv : soils) {
    layered& soil = args.layered_soils->at(sv.id, table, err);
    for (int64_t h = 0; h < kHorizons; ++h) store_horizon(soil, h, sv.horizon[h], args.option);
    for (int64_t k = 0; k < 4; ++k) soil.cell_params[k] = sv.extra[k];
    int64_t nodes = 0;
    int64_t* last[kHorizons] = {args.num1, args.num2, args.num3};
    for (int64_t h = 0; h < kHorizons; ++h) {
      // Node totals run on from horizon to horizon, each quotient cut to a whole number: depths
      // 10, 20, 30 cm at spacings 1, 2, 5 cm give 10, 20 and 26.
      nodes += static_cast<int64_t>(soil.depth[h] / soil.rich_last_col[h]);
      last[h][sv.id] = nodes;
    }
    // Without a water table the column gets one more node, 27 in that example; with one, the
    // per-cell step below adds the nodes instead.
    args.num3[sv.id] += 1 - (args.water_table != 0 ? 1 : 0);
    seen[static_cast<size_t>(sv.id)] = 1;
  }

  int64_t largest = 0;
  for (int64_t c = 1; c <= args.cell_count; ++c) {
    const int64_t s = args.soiltype[c];
    // The range test has to come first, since it protects the index into seen.
    if (s < 1 || s > kRichardsMaxSoilId || seen[static_cast<size_t>(s)] == 0) {
      refuse(err,
             c_format("Error: cell %ld has soil %ld, which the %s does not hold.\n", c, s, table));
    }
    const layered& soil = args.layered_soils->at(s, table, err);
    int64_t count = args.num3[s];
    if (args.water_table != 0) {
      // Distance left between the bottom of the third horizon and the cell's bottom elevation; the
      // horizon depths are in cm, hence the division by 100.
      const double g = args.elev[c] - args.bottom_elev[c] -
                       (soil.depth[0] + soil.depth[1] + soil.depth[2]) / 100.0;
      if (g <= 0.0) {
        count = args.num3[s] + 1;
      } else {
        const double r = g / args.aquifer_delta_z;
        // A zero AQUIFER_DELTA_Z gives infinity here. The limit also keeps the conversion to an
        // integer in range.
        if (!std::isfinite(r) || r > 1e6) {
          refuse(err, c_format("Error: cell %ld needs more soil-column nodes than the %s can "
                               "give (AQUIFER_DELTA_Z too small).\n",
                               c, table));
        }
        if (r < 1.0) {
          count = args.num3[s] + 2;
        } else {
          const double whole = std::floor(r);
          // A remainder of at least a quarter step earns its own node. With g = 8 and a step of
          // 1.5, r is 5.33, so the column gets num3 + 5 + 1 + 1 nodes; r = 5.2 would give num3 +
          // 6.
          count = args.num3[s] + static_cast<int64_t>(whole) + 1 + (r - whole >= 0.25 ? 1 : 0);
        }
      }
      // numtot keeps the count without the nine further nodes that numcells includes.
      if (args.numtot != nullptr) args.numtot[c] = count;
      count += 9;
    }
    args.numcells[c] = count;
    if (count > largest) largest = count;
    if (args.layout == 0 && args.long_term != 0) {
      double* cell_arrays[4] = {args.alb, args.veg, args.Kt, args.Rs};
      for (int64_t k = 0; k < 4; ++k) {
        if (cell_arrays[k] != nullptr) cell_arrays[k][c] = soil.cell_params[k];
      }
    }
  }
  // Nodes run from 0 to count, so a column needs count + 1 places; this leaves one more.
  return largest + 2;
}

// Equals 2 * theta_s / (2 + lambda): theta_s 0.4 and lambda 0.5 give 0.32. Lambda must not be 0.
double brooks_thehac(double theta_s, double lambda) {
  return theta_s * 2.0 * (1.0 / lambda) / (2.0 / lambda + 1.0);
}

// Has the sign of hb and lies further from zero: hb = -20 and lambda 0.5 give -20 * 0.8^-2 =
// -31.25.
double brooks_BChc(double hb, double lambda) {
  return hb * std::pow((2.0 / lambda) / (2.0 / lambda + 1.0), -1.0 / lambda);
}

// Takes the power law at or below the junction head, the parabola between it and 0, and saturated
// values above 0. Unlike havercamp it leaves THETA alone.
double brooks(int64_t i, const richards_column_views& c) {
  double** PHEAD = c.PHEAD;
  double** KHEAD = c.KHEAD;
  double** THETA = c.THETA;
  double** WATCAP = c.WATCAP;
  double** thehac = c.thehac;
  double** BChc = c.BChc;
  double** LAM = c.LAM;
  double** BP = c.BP;
  double** THETAR = c.THETAR;
  double** THETAS = c.THETAS;
  const int64_t* count = c.count;
  for (int64_t j = 1; j <= count[i]; ++j) {
    const double psi = PHEAD[i][j];
    const double lam = LAM[i][j];
    const double hb = BP[i][j];
    const double range = THETAS[i][j] - THETAR[i][j];
    if (psi <= BChc[i][j]) {
      KHEAD[i][j] = std::pow(psi / hb, -(3.0 * lam + 2.0));
      WATCAP[i][j] = -range * (lam / hb) * std::pow(psi / hb, -(1.0 + lam));
    } else if (psi <= 0.0) {
      // This branch takes the conductivity from THETA, not from the head, so a stale content gives
      // a conductivity that does not match PHEAD.
      const double se = (THETA[i][j] - THETAR[i][j]) / range;
      const double se_hac = (thehac[i][j] - THETAR[i][j]) / range;
      KHEAD[i][j] = std::pow(se, 3.0 + 2.0 / lam);
      const double n = std::sqrt(1.0 - se_hac) * (1.0 / hb) / std::pow(se_hac, -1.0 / lam);
      // Slope of the parabola that unsat_theta evaluates, range * (1 - (n * psi)^2); it falls to 0
      // as psi reaches 0.
      WATCAP[i][j] = -2.0 * range * psi * n * n;
    } else {
      KHEAD[i][j] = 1.0;
      WATCAP[i][j] = 0.0;
    }
  }
  KHEAD[i][0] = KHEAD[i][1];
  WATCAP[i][0] = WATCAP[i][1];
  return WATCAP[i][1];
}

// Conductivity and capacity come from the head alone. For heads of 0 and above it also sets the
// content to saturation, so THETA may change here.
double havercamp(int64_t i, const richards_column_views& c) {
  double** PHEAD = c.PHEAD;
  double** KHEAD = c.KHEAD;
  double** THETA = c.THETA;
  double** WATCAP = c.WATCAP;
  double** ALPHA = c.ALPHA;
  double** BETA = c.BETA;
  double** AHAV = c.AHAV;
  double** BHAV = c.BHAV;
  double** THETAR = c.THETAR;
  double** THETAS = c.THETAS;
  const int64_t* count = c.count;
  for (int64_t j = 1; j <= count[i]; ++j) {
    const double psi = PHEAD[i][j];
    if (psi >= 0.0) {
      KHEAD[i][j] = 1.0;
      WATCAP[i][j] = 0.0;
      THETA[i][j] = THETAS[i][j];
      continue;
    }
    const double a = std::fabs(psi);
    const double alpha = ALPHA[i][j];
    const double beta = BETA[i][j];
    KHEAD[i][j] = AHAV[i][j] / (AHAV[i][j] + std::pow(a, BHAV[i][j]));
    const double x = std::pow(a / alpha, beta);
    // Derivative of the content formula in unsat_theta with respect to head; positive, since the
    // content rises as the head nears 0.
    WATCAP[i][j] = std::pow(a / alpha, beta - 1.0) * (THETAS[i][j] - THETAR[i][j]) * beta / alpha /
                   ((1.0 + x) * (1.0 + x));
  }
  KHEAD[i][0] = KHEAD[i][1];
  WATCAP[i][0] = WATCAP[i][1];
  return WATCAP[i][1];
}

double unsat_head(const richards_column_views& c, int64_t i, int64_t j, int64_t option) {
  double** PHEAD = c.PHEAD;
  double** THETA = c.THETA;
  double** THETAS = c.THETAS;
  double** THETAR = c.THETAR;
  double** thehac = c.thehac;
  double** ALPHA = c.ALPHA;
  double** BETA = c.BETA;
  double** LAM = c.LAM;
  double** BP = c.BP;
  const double range = THETAS[i][j] - THETAR[i][j];
  const double se = (THETA[i][j] - THETAR[i][j]) / range;
  if (option == 2) {
    // At or below residual content the power has no finite real value, so PHEAD is left as it was.
    // A caller should not take the returned saturation for a head.
    if (se <= 0.0) return se;
    PHEAD[i][j] = -ALPHA[i][j] * std::pow(1.0 / se - 1.0, 1.0 / BETA[i][j]);
    return PHEAD[i][j];
  }
  const double lam = LAM[i][j];
  const double hb = BP[i][j];
  if (THETA[i][j] > thehac[i][j]) {
    const double se_hac = (thehac[i][j] - THETAR[i][j]) / range;
    // Solves the parabola of unsat_theta for the head. The fmax turns a content above saturation
    // into head 0 instead of the root of a negative number.
    PHEAD[i][j] = std::pow(se_hac, -1.0 / lam) * std::sqrt(std::fmax(1.0 - se, 0.0)) * hb /
                  std::sqrt(1.0 - se_hac);
    return PHEAD[i][j];
  }
  if (se <= 0.0) return se;
  PHEAD[i][j] = hb / std::pow(se, 1.0 / lam);
  return PHEAD[i][j];
}

double unsat_theta(const richards_column_views& c, int64_t i, int64_t j, int64_t option) {
  double** PHEAD = c.PHEAD;
  double** THETA = c.THETA;
  double** THETAS = c.THETAS;
  double** THETAR = c.THETAR;
  double** thehac = c.thehac;
  double** ALPHA = c.ALPHA;
  double** BETA = c.BETA;
  double** LAM = c.LAM;
  double** BP = c.BP;
  double** BChc = c.BChc;
  const double psi = PHEAD[i][j];
  const double range = THETAS[i][j] - THETAR[i][j];
  if (psi >= 0.0) {
    THETA[i][j] = THETAS[i][j];
  } else if (option == 2) {
    // With ALPHA 100 and a head of -100 cm the power is 1 for any BETA, which puts the content
    // halfway between residual and saturated.
    THETA[i][j] = range / (std::pow(std::fabs(psi) / ALPHA[i][j], BETA[i][j]) + 1.0) + THETAR[i][j];
  } else {
    const double lam = LAM[i][j];
    const double hb = BP[i][j];
    // A head exactly at the junction takes the power law, as it does in brooks.
    if (psi > BChc[i][j]) {
      const double se_hac = (thehac[i][j] - THETAR[i][j]) / range;
      const double x = std::sqrt(1.0 - se_hac) * (psi / hb) / std::pow(se_hac, -1.0 / lam);
      THETA[i][j] = range * (1.0 - x * x) + THETAR[i][j];
    } else {
      THETA[i][j] = range * std::pow(hb / psi, lam) + THETAR[i][j];
    }
  }
  return 0.0;
}
