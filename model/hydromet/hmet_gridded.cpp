/*
 * Reads hourly weather stored as one grid file per variable and spreads it over the model's cells.
 * A list file names the hours: scan walks it once for the first and last dates and the count, then
 * rewinds it, and each read takes the next name and loads up to eight grids. Every active cell is
 * mapped to a column and row of each grid, and the values are converted as they are stored. Bad
 * input sets code 400 and a message in `err` and then throws the integer 400.
 */
#include "hmet_gridded.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"

namespace {

constexpr double kMissing = -9999.0;
constexpr double kDefaultWind = 3.0;

struct grid_variable {
  const char* suffix;
  const char* missing_name;
  const char* filling_name;
};
// The order must match the enum below, whose names index this table and the loaded grids. The
// first five entries are also the ones whose value counts read compares.
constexpr grid_variable kVariables[8] = {
    {"_Clod.asc", "Cloud", "Cloud"},
    {"_Prcp.asc", "Precip", "Precipitation"},
    {"_Pres.asc", "Pressure", "Pressure"},
    {"_RlHm.asc", "Relative Humidity", "Relative Humidity"},
    {"_Temp.asc", "Temperature", "Temperature"},
    {"_Drad.asc", "Direct Radiation", "Direct Radiation"},
    {"_Grad.asc", "Global Radiation", "Global Radiation"},
    {"_WndS.asc", "Wind Speed", "Wind Speed"},
};
enum { kCloud, kPrecip, kPressure, kHumidity, kTemperature, kDirect, kGlobal, kWind };

// The next white-space separated word of `file`; false at end of file.
bool next_word(FILE* file, std::string& word) {
  word.clear();
  int ch = std::fgetc(file);
  while (ch != EOF && std::isspace(ch) != 0) ch = std::fgetc(file);
  while (ch != EOF && std::isspace(ch) == 0) {
    word.push_back(static_cast<char>(ch));
    ch = std::fgetc(file);
  }
  return !word.empty();
}

// Only the last ten characters count, so a name may carry a prefix. 2008050100 splits into year
// 2008, month 5, day 1, hour 0. `v` is untouched when a character is not a digit.
bool stem_date(const std::string& stem, hmet_values& v) {
  if (stem.size() < 10) return false;
  int64_t value = 0;
  for (size_t k = stem.size() - 10; k < stem.size(); ++k) {
    if (std::isdigit(static_cast<unsigned char>(stem[k])) == 0) return false;
    value = value * 10 + (stem[k] - '0');
  }
  v.year = value / 1000000;
  v.month = (value % 1000000) / 10000;
  v.day = (value % 10000) / 100;
  v.hour = value % 100;
  return true;
}

struct weather_grid {
  bool open = false;
  long cols = 0, rows = 0;
  double xll = 0.0, yll = 0.0, size = 0.0;
  std::vector<double> values;
  long above_floor = 0;  // values above -998000

  weather_grid_frame frame() const {
    return {.yg = yll, .xg = xll, .cg = size, .grid_rows = rows, .grid_cols = cols};
  }
};

// Reads one grid file whole: its six header entries and its values.
weather_grid read_grid(const std::string& name, err_struct& err) {
  weather_grid g;
  FILE* file = std::fopen(name.c_str(), "r");
  // A file that cannot be opened is no error here; `open` stays false and the caller uses a fill
  // value.
  if (file == nullptr) return g;
  g.open = true;
  std::string word;
  double header[6] = {};
  bool complete = true;
  for (double& h : header) {
    // Each header entry is a label followed by its number. The second call overwrites the label,
    // so labels are not checked and the entries must come in the fixed order.
    if (!next_word(file, word) || !next_word(file, word)) {
      complete = false;
      break;
    }
    h = std::strtod(word.c_str(), nullptr);
  }
  while (complete && next_word(file, word)) {
    const double value = std::strtod(word.c_str(), nullptr);
    g.values.push_back(value);
    if (value > -998000.0) ++g.above_floor;
  }
  std::fclose(file);
  g.cols = static_cast<long>(header[0]);
  g.rows = static_cast<long>(header[1]);
  g.xll = header[2];
  g.yll = header[3];
  g.size = header[4];
  // Written as a negated comparison so that a NaN cell size is refused too. The file is already
  // closed, so the throw leaks nothing.
  if (!complete || g.cols <= 0 || g.rows <= 0 || !(g.size > 0.0)) {
    err.code = 400;
    err.message << c_format(
        "\nError: the header of the gridded weather file %s is incomplete "
        "or gives no cells.\n",
        name);
    throw 400;
  }
  return g;
}

void refuse_short_grid(const std::string& name, const weather_grid& g, err_struct& err) {
  const long expected = g.cols * g.rows;
  // Surplus values are accepted; only a shortage would leave grid cells without data.
  if (static_cast<long>(g.values.size()) >= expected) return;
  err.code = 400;
  err.message << c_format(
      "\nError: the gridded weather file %s holds %ld values where its "
      "header gives %ld columns by %ld rows.\n",
      name, static_cast<long>(g.values.size()), g.cols, g.rows);
  throw 400;
}

}  // namespace

// Zero-based weather column under the centre of model column j. With west and xg both 1000, model
// cells of 10 and weather cells of 20, j = 3 has its centre at 1025, giving 1.25 and so column 1.
// Centres beyond the weather grid take its edge column.
long X_from_I(long, long j, const hmet_model_grid& model, const weather_grid_frame& grid) {
  const double c = model.cell;
  const double x = model.west + c / 2.0 + static_cast<double>(j - 1) * c;
  const long X = static_cast<long>((x - grid.xg) / grid.cg);
  return std::clamp<long>(X, 0, grid.grid_cols - 1);
}

long Y_from_J(long i, long, const hmet_model_grid& model, const weather_grid_frame& grid) {
  const double c = model.cell;
  const double y = model.north - c / 2.0 - static_cast<double>(i - 1) * c;
  // Rows count down from the top edge, as the values are stored. With 4 rows of 1000 above yg = 0,
  // y = 3500 gives 0.5 and so row 0.
  const long Y =
      static_cast<long>((static_cast<double>(grid.grid_rows) * grid.cg + grid.yg - y) / grid.cg);
  return std::clamp<long>(Y, 0, grid.grid_rows - 1);
}

double Check_XY_Error(long i, long j, const hmet_model_grid& model, const weather_grid_frame& grid,
                      long X, long Y) {
  if (X < 0 || Y < 0) return 0.0;
  const double y0 = model.north;
  const double x0 = model.west;
  const double c = model.cell;
  const double yg = grid.yg;
  const double xg = grid.xg;
  const double cg = grid.cg;
  const long grid_rows = grid.grid_rows;
  const double x = x0 + c / 2.0 + static_cast<double>(j - 1) * c;
  const double y = y0 - c / 2.0 - static_cast<double>(i - 1) * c;
  // Measured from the weather cell's west edge, and below from its south edge, so a correct match
  // can already be almost one cell size off. The 1.3 limit allows for that.
  const double dx = std::fabs(std::fabs(x) - std::fabs(static_cast<double>(X) * cg + xg));
  const double dy =
      std::fabs(std::fabs(y) - std::fabs(yg + static_cast<double>(grid_rows - 1 - Y) * cg));
  if (dx > 1.3 * cg) {
    std::fputs("\nERROR!! in the conversion of X coordinates in the ASCII HMET", stdout);
  }
  if (dy > 1.3 * cg) {
    std::fputs("\nERROR!! in the conversion of Y coordinates in the ASCII HMET", stdout);
  }
  return std::max(dx, dy);
}

int64_t gridded_hmet_reader::scan(FILE* list, bool quiet, hmet_values& v, hmet_file_facts& facts,
                                  err_struct& err) {
  facts.record_count = 0;
  std::string stem;
  int64_t count = 0;
  while (next_word(list, stem)) {
    hmet_values date;
    if (!stem_date(stem, date)) {
      err.code = 400;
      err.message << "Error: Problem encountered in hmet_ASCII file, line " << count + 1
                  << " \n\nMake sure your file is in the correct format, including making "
                     "sure\nthe dates are in integers and in the following format:\n Format:\n"
                     "yyyymmddhh\n2008050100\n\n";
      throw 400;
    }
    // The first date goes to the caller as the start; the end date is overwritten on each pass and
    // so finishes as the last one.
    if (count == 0) {
      v.year = date.year;
      v.month = date.month;
      v.day = date.day;
      v.hour = date.hour;
    }
    facts.end_year = date.year;
    facts.end_month = date.month;
    facts.end_day = date.day;
    facts.end_hour = date.hour;
    ++count;
  }
  if (!quiet) c_printf("End of hmet_ASCII file encountered after %ld lines\n", count);
  facts.record_count = count;
  // read continues from the list's current position, so it must be put back to the first hour.
  std::rewind(list);
  return 0;
}

int64_t gridded_hmet_reader::read(FILE* list, int64_t call_number, hmet_values& v,
                                  const hmet_model_grid& model, err_struct& err) {
  std::string stem;
  // The end of the list is reported as -1; an hour that was read returns 1.
  if (!next_word(list, stem)) return -1;
  stem_date(stem, v);
  // Missing files and progress are reported on the second call only, not again for each hour.
  const bool talk = call_number == 2;

  weather_grid grids[8];
  std::string names[8];
  for (int k = 0; k < 8; ++k) {
    names[k] = stem + kVariables[k].suffix;
    grids[k] = read_grid(names[k], err);
  }
  long common = -1;
  for (int k = kCloud; k <= kTemperature; ++k) {
    if (!grids[k].open) continue;
    // The first open grid sets the count, and each later one among the first five must match it.
    // Files that did not open are left out of the comparison.
    if (common >= 0 && grids[k].above_floor != common) {
      std::puts("\n\nERROR!!! Counts DO NOT MATCH\n");
      err.code = 400;
      err.message << "\n\nERROR!!! Cloud/Precip/Pressure/PlHm data counts DO NOT MATCH\n\n";
      throw 400;
    }
    common = grids[k].above_floor;
  }
  for (int k = 0; k < 8; ++k) {
    if (!grids[k].open && talk) {
      c_printf("WARNING!!! CANNOT OPEN %s FILE\n", kVariables[k].missing_name);
    }
    // The first five files give the hour its values; without one value among them there is
    // nothing to fill the cells from.
    if (k == 0 && common <= 0) {
      err.code = 400;
      err.message << "\nERROR!!  Memory NOT Allocated!\n";
      throw 400;
    }
    if (!grids[k].open) continue;
    if (talk) c_printf("Filling %s Array\n", kVariables[k].filling_name);
    refuse_short_grid(names[k], grids[k], err);
  }
  if (!grids[kWind].open && talk) c_printf("NO WIND VALUE READ, using %lf \n", kDefaultWind);

  // Each variable is sampled through its own grid's header.
  const auto sample = [&](int k, long i, long j, double fill) {
    const weather_grid& g = grids[k];
    if (!g.open) return fill;
    const long X = X_from_I(i, j, model, g.frame());
    const long Y = Y_from_J(i, j, model, g.frame());
    // Values lie row by row from the top: with 5 columns, row 2 and column 3 is entry 13.
    const long p = g.cols * Y + X;
    return (p >= 0 && p < static_cast<long>(g.values.size())) ? g.values[static_cast<size_t>(p)]
                                                              : fill;
  };
  const weather_grid* last = nullptr;
  for (const weather_grid& g : grids) {
    if (g.open) last = &g;
  }
  double temperature_sum = 0.0;
  long k = 0;
  for (long i = 1; i <= model.rows; ++i) {
    for (long j = 1; j <= model.cols; ++j) {
      // Active cells are numbered in row order as they are met, and `k` is the index into the
      // model arrays. The second test stops it from passing `model.cells`.
      if (model.mask[i][j] == 0 || k >= model.cells) continue;
      ++k;
      const double direct = sample(kDirect, i, j, kMissing);
      model.direct[k] = direct;
      model.diffuse[k] = direct;
      model.cloud[k] = sample(kCloud, i, j, kMissing) / 10.0;
      // From Fahrenheit to Celsius: 68 becomes 20.
      model.temper[k] = (sample(kTemperature, i, j, kMissing) - 32.0) * 0.5555555555555556;
      model.rh[k] = sample(kHumidity, i, j, kMissing);
      // From inches of mercury to millibar: 29.92 becomes 1013.25.
      model.pres[k] = sample(kPressure, i, j, kMissing) * 1013.25 / 29.92;
      model.vel[k] = sample(kWind, i, j, kDefaultWind);
      if (model.temper[k] > -9990.0) temperature_sum += model.temper[k];
      if (last != nullptr) {
        const weather_grid_frame frame = last->frame();
        const long X = X_from_I(i, j, model, frame);
        const long Y = Y_from_J(i, j, model, frame);
        // Called for its printed messages; the returned distance is not used. The check covers the
        // last open grid only.
        Check_XY_Error(i, j, model, frame, X, Y);
      }
    }
  }
  // The basin mean that accompanies the cell values; a model without cells gets 0 and no division.
  v.temperature = model.cells > 0 ? temperature_sum / static_cast<double>(model.cells) : 0.0;
  return 1;
}
