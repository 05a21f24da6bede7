#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flex_array.h"
#include "g_file.h"
#include "xy_geometry.h"

class replace_io;
class timeseries;
struct err_struct;
struct ts_struct;

// Source of the output points of the XY boundary output.
enum XYOUTPUT_TYPE : int32_t { kXYOutputNone = -1, kXYOutputPoints = 0, kXYOutputMask = 1 };

// Owned doubly linked list of output points, in insertion order.
class point_container {
 public:
  point_container() = default;
  point_container(const point_container&) = delete;
  point_container& operator=(const point_container&) = delete;
  ~point_container();
  void append(point* p);
  int64_t get_count() const { return point_count; }

  point* first_point = nullptr;
  point* last_point = nullptr;
  int64_t point_count = 0;
};

class grid_point_container {
 public:
  void add_point(double x, double y, int64_t number, const maskdata& mask);
  // Nearest cells and weights of every point in the mask.
  void InitPoints(const maskdata& mask);
  void write_file_header(FILE* out) const;
  void write_data(FILE* out, const double* values) const;

  point_container list;
};

class ln_point_container {
 public:
  // One point per link: a later crossing of a higher node moves the link's point.
  void add_point(double x, double y, int64_t link, int64_t node);
  void write_file_header(FILE* out) const;
  void write_data(FILE* out, double* const* values) const;
  void screen_ln_output() const;

  point_container list;
};

// The grid output points with the outer model's mask and the nested model's mask.
class grid_container {
 public:
  void SetMaskData(double north, double west, int64_t rows, int64_t cols, double cell_size,
                   long** table);
  void ReadXYOutputFile(const char* name, replace_io* rio);
  void ReadXYOutputMask(const char* name, int64_t rows, int64_t cols, replace_io* rio);
  void InitPoints() { points.InitPoints(model_mask); }
  void InitFile(FILE* out) const { points.write_file_header(out); }
  void WriteTS(FILE* out, const double* values) const { points.write_data(out, values); }
  void generate_mask_bdy() { inset_mask.create_bdy_segment_list(); }
  bool does_intersect_small_bdy(const lineseg& segment) const {
    return inset_mask.does_intersect(segment);
  }

  grid_point_container points;
  maskdata model_mask;  // the outer grid; its table is not owned
  maskdata inset_mask;  // the nested mask, owning its table
};

// The outer model's side of a nested run: overland depth, groundwater head and stream flow at
// the edge of the nested model, one row per hydrograph output step.
class xy_output {
 public:
  static constexpr int kNameSize = 1024;
  enum name_slot { kSource = 0, kOverland = 1, kGroundwater = 2, kStream = 3 };

  explicit xy_output(replace_io* layer);
  xy_output(const xy_output&) = delete;
  xy_output& operator=(const xy_output&) = delete;
  ~xy_output();

  void SetInput(const char* name, int32_t source_kind);
  void SetOVOutputFile(const char* name);
  void SetGWOutputFile(const char* name);
  void SetSTOutputFile(const char* name);

  // A null value array switches its output off.
  void init(double north, double west, int64_t rows, int64_t cols, double cell_size, long** table,
            double* ov, double* gw, replace_io* layer);
  void init_streams(const char* channel_file, double** flows, replace_io* layer);
  void write(double t);
  static void print_time(FILE* out, int64_t year, int64_t month, int64_t day, int64_t hour,
                         int64_t minute);

  int32_t kind = kXYOutputNone;
  int64_t gw_on = 0;
  int64_t ov_on = 0;
  int64_t st_on = 0;
  double* ov_values = nullptr;   // not owned, by cell
  double* gw_values = nullptr;   // not owned, by cell
  double** st_values = nullptr;  // not owned, [node][link]
  grid_container grid_points;
  ln_point_container ln_points;
  char names[4][kNameSize] = {};
  replace_io* rio;  // not owned
  gFILE gw_file;
  gFILE ov_file;
  gFILE st_file;
};

// One boundary point of the cell-number form (cell) or the point form (x, y).
struct tspointholder {
  int64_t cell = 0;
  double x = 0.0;
  double y = 0.0;
  ts_struct* series = nullptr;  // not owned
};

// One stream boundary point.
struct tslinknodeholder {
  int64_t link = 0;
  int64_t node = 0;
  double x = 0.0;
  double y = 0.0;
  ts_struct* series = nullptr;  // not owned
  unsigned char linknode_given = 0;
};

// One interpolated boundary cell: up to five point series with their weights.
struct XYInterpData {
  std::vector<ts_struct*> series_list;
  std::vector<double> weights;
  int64_t num_points = 0;
  int64_t cell = 0;
};

// In-place quicksort of idx[first..last] by d[idx[.]]; equal distances keep the order the
// partition gives them.
void doQuickDistSort(const double* d, int64_t* idx, int64_t n, int64_t first, int64_t last);

// The nested run's side: the boundary series read from the outer model's XY files, imposed on
// the boundary cells at every update.
class xy_input {
 public:
  xy_input();

  void readovts(const char* name, replace_io* rio, timeseries* store);
  void readgwts(const char* name, replace_io* rio, timeseries* store);
  void readovtsinterp(const char* name, replace_io* rio, timeseries* store);
  void readgwtsinterp(const char* name, replace_io* rio, timeseries* store);
  void readts(const char* name, const char* kind_word, const char* header, ts_struct*& table,
              flex_array_1d<tspointholder>& pts, int64_t& count, bool cell_form, replace_io* rio,
              timeseries* store);
  void readstts(const char* name, replace_io* rio, timeseries* store);
  void readst_VESKAts(const char* name, replace_io* rio, timeseries* store);
  // Takes the first word off the line; the code of the stream card file's keyword table.
  static int translate_card(char* line);

  // Sets the overland boundary type of every cell-number point to 9 (types indexed 1..n).
  // A point naming a cell outside 1..n ends the run with 400.
  void set_ov_point_types(long* types, int64_t n, err_struct& err);
  void InitOvInterpBdy(long* types, int64_t n, const double* cell_x, const double* cell_y,
                       err_struct& err);
  void InitGwInterpBdy(long* types, int64_t n, const double* cell_x, const double* cell_y,
                       err_struct& err);
  static double get_interp_val(const std::vector<ts_struct*>& series,
                               const std::vector<double>& weights, int64_t k, double t,
                               const timeseries* store);
  void put_ovts(double* depth, double cell_size, double& gain, double& loss, double t,
                const timeseries* store);
  void put_ovtsstage(double* depth, const double* ground, double cell_size, double& gain,
                     double& loss, double t, const timeseries* store);
  void put_gwts(double* head, const double* factor, double cell_size, double& gain, double& loss,
                double t, const timeseries* store);
  // Nearest stream node pair of every stream point; lnx and lny are [node][link].
  void set_st_linknodes(int64_t links, const long* nodes, const long* types, double* const* lnx,
                        double* const* lny);

  bool do_ov() const { return num_ovpts > 0 || num_ovInterpPts > 0; }
  bool do_gw() const { return num_gwpts > 0 || num_gwInterpPts > 0; }
  bool do_st() const { return num_stpts > 0; }
  bool do_interp_gw() const { return num_gwInterpPts > 0; }
  bool do_interp_ov() const { return num_ovInterpPts > 0; }

  flex_array_1d<tspointholder> ovpts;
  int64_t num_ovpts = 0;
  ts_struct* ov_table = nullptr;
  ts_struct* gw_table = nullptr;
  ts_struct* st_table = nullptr;
  int64_t num_gwpts = 0;
  int64_t num_stpts = 0;
  int64_t num_gwInterpPts = 0;
  int64_t num_gwInterpSrc = 0;
  int64_t num_ovInterpPts = 0;
  int64_t num_ovInterpSrc = 0;
  flex_array_1d<tspointholder> gwpts;
  flex_array_1d<tspointholder> gwInterpSrc;
  flex_array_1d<tspointholder> ovInterpSrc;
  flex_array_1d<tslinknodeholder> stpts;
  std::vector<XYInterpData> gwInterpPts;
  std::vector<XYInterpData> ovInterpPts;

 private:
  // The cell-number points refer to cells 1..n once the grid is known; until then (n 0) no
  // update touches a cell.
  void check_point_cells(const flex_array_1d<tspointholder>& pts, int64_t count, const char* file,
                         int64_t n, err_struct& err) const;
  static void build_interp_cells(long* types, int64_t n, const double* cell_x, const double* cell_y,
                                 flex_array_1d<tspointholder>& sources, int64_t source_count,
                                 std::vector<XYInterpData>& cells, int64_t& cell_count,
                                 bool groundwater, err_struct& err);
  // Imposes the points' and interpolated cells' values at time t; gain and loss are the volumes
  // the change added and removed.
  void put_cells(flex_array_1d<tspointholder>& pts, int64_t count,
                 const std::vector<XYInterpData>& interp, double* values, const double* ground,
                 const double* factor, bool clip, double cell_size, double& gain, double& loss,
                 double t, const timeseries* store) const;

  std::string ov_file_name;
  std::string gw_file_name;
  int64_t ov_grid_cells = 0;
  int64_t gw_grid_cells = 0;
};
