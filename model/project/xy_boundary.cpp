/*
 * Moves boundary data between a coarse and a nested model: one half writes depths, heads and
 * stream flows at chosen points to text files, the other reads such files and imposes their time
 * series on the cells of a grid. On the output side the names are set first, then init reads the
 * points and opens the files, init_streams adds the stream crossings, and write appends a line per
 * file at each call. On the input side the readers fill point lists with pointers to series, the
 * set-up methods check cell numbers and build interpolation weights, and the put methods then
 * overwrite cell values and total the water gained and lost. The two sides share their header
 * words and column layout, so a change to one must be made in the other.
 */
#include "xy_boundary.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "allocators.h"
#include "c_format.h"
#include "dates.h"
#include "err_struct.h"
#include "grass_map.h"
#include "link_type.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

namespace {
// Longer names are cut to the field. strncpy leaves no terminator when the name fills its limit,
// so the last character is set by hand; a null name is stored as an empty one.
void copy_name(char* field, const char* name) {
  std::strncpy(field, name != nullptr ? name : "", xy_output::kNameSize - 1);
  field[xy_output::kNameSize - 1] = '\0';
}

// One line of at most size - 1 characters through the replacement layer, or as it stands
// without one.
bool line_of(gFILE& file, replace_io* rio, std::string& buffer, int64_t size) {
  // The buffer is sized and zeroed again on each call, so nothing of a previous line survives.
  // With fgets, the rest of a longer line stays in the file and comes back as the next line.
  buffer.assign(static_cast<size_t>(size) + 1, '\0');
  if (rio != nullptr) return rio->GetDataLine(buffer.data(), file, size);
  return std::fgets(buffer.data(), static_cast<int>(size), file) != nullptr;
}

// Reports an output file that did not open: the error stream with a newline, standard output
// as a line.
void report_unopened(const char* text) {
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  std::puts(text);
}
}  // namespace

// ---- point containers ------------------------------------------------------------------------

point_container::~point_container() {
  // The container owns its points, and next must be fetched before the point that holds it is
  // deleted.
  while (first_point != nullptr) {
    point* next = first_point->next;
    delete first_point;
    first_point = next;
  }
}

// Takes ownership: p must come from new and belong to no other list, because the destructor
// deletes it and the walks follow its next pointer until null. Appending keeps the order of
// reading, which is also the order of the output columns.
void point_container::append(point* p) {
  p->set_prev(last_point);
  if (last_point == nullptr) {
    first_point = p;
  } else {
    last_point->set_next(p);
  }
  last_point = p;
  ++point_count;
}

// The mask is not used yet; the neighbouring cells are looked up later in InitPoints.
void grid_point_container::add_point(double x, double y, int64_t number, const maskdata&) {
  list.append(new point(x, y, 0.0, number));
}

// Needs the mask from SetMaskData and the points already read. get_4_nn hands back up to four
// cells with their distances, which is the size of the two arrays, and compute_bottom is called
// once the point has its neighbours.
void grid_point_container::InitPoints(const maskdata& mask) {
  for (point* p = list.first_point; p != nullptr; p = p->get_next()) {
    int64_t count = 0;
    int64_t numbers[4] = {};
    double distances[4] = {};
    mask.get_4_nn(p->x, p->y, count, numbers, distances);
    for (int64_t i = 0; i < count; ++i) p->add_neighbor(numbers[i], distances[i]);
    p->compute_bottom();
  }
}

// The columns follow the list order, as in write_data, so a value lines up with its point by
// position alone. DATE and TIME are the two words that xy_input::readts skips before the cell
// numbers.
void grid_point_container::write_file_header(FILE* out) const {
  c_fprintf(out, "%ld\n", list.get_count());
  c_fprintf(out, "DATE       TIME \t");
  for (const point* p = list.first_point; p != nullptr; p = p->get_next()) p->print_mask(out);
  c_fprintf(out, "\n");
}

// The caller has already put the time at the start of the line with print_time; this adds the
// values and ends it.
void grid_point_container::write_data(FILE* out, const double* values) const {
  for (const point* p = list.first_point; p != nullptr; p = p->get_next()) {
    p->get_print_value(out, values);
  }
  c_fprintf(out, "\n");
}

// Keeps one point per link, the one with the highest node. If link 3 is crossed at node 4 and
// later at node 9, the point moves to node 9; a crossing at node 6 after that changes nothing.
void ln_point_container::add_point(double x, double y, int64_t link, int64_t node) {
  for (point* p = list.first_point; p != nullptr; p = p->get_next()) {
    if (p->get_link() != link) continue;
    if (p->get_node() < node) p->set_ln_data(x, y, link, node);
    return;
  }
  list.append(new point(x, y, link, node));
}

// The labels X and Y are one word each, which is what readstts skips when it reads the two
// coordinate lines. The flush puts the header into the file before the first time step.
void ln_point_container::write_file_header(FILE* out) const {
  c_fprintf(out, "%s\n", "XY_STREAM_HYDROGRAPHS");
  c_fprintf(out, "%ld\n", list.get_count());
  c_fprintf(out, "X                 \t");
  for (const point* p = list.first_point; p != nullptr; p = p->get_next()) p->print_X_header(out);
  c_fprintf(out, "\nY                 \t");
  for (const point* p = list.first_point; p != nullptr; p = p->get_next()) p->print_Y_header(out);
  c_fprintf(out, "\n");
  std::fflush(out);
}

void ln_point_container::write_data(FILE* out, double* const* values) const {
  for (const point* p = list.first_point; p != nullptr; p = p->get_next()) {
    p->print_ln_data(out, values);
  }
  c_fprintf(out, "\n");
}

void ln_point_container::screen_ln_output() const {
  for (const point* p = list.first_point; p != nullptr; p = p->get_next()) {
    c_printf("%ld,%ld\t", p->get_link(), p->get_node());
  }
  c_printf("\n");
}

// ---- grid container --------------------------------------------------------------------------

void grid_container::SetMaskData(double north, double west, int64_t rows, int64_t cols,
                                 double cell_size, long** table) {
  // Stores the caller's table pointer and, unlike for inset_mask, does not call set_to_free, so
  // the table must stay valid as long as the points are used.
  model_mask.north = north;
  model_mask.west = west;
  model_mask.rows = rows;
  model_mask.cols = cols;
  model_mask.cell_size = cell_size;
  model_mask.grid = table;
}

// Expects a count line followed by lines of x, y and cell number. A failure prints a message and
// returns without throwing, which leaves the point list as it was.
void grid_container::ReadXYOutputFile(const char* name, replace_io* rio) {
  gFILE file(rio);
  if (name == nullptr || name[0] == '\0') {
    std::puts("Error: filename for XY Output File not specified.");
    return;
  }
  if (!file.open(name, "r")) {
    c_printf("Error: unable to open the xy output file %s.\n", name);
    return;
  }
  std::string buffer;
  if (!line_of(file, rio, buffer, kLineLength - 1)) return;
  const char* line = buffer.c_str();
  long n = 0;
  // An unreadable count is taken as 0 and gives no points and no warning.
  if (std::sscanf(line, "%ld", &n) != 1) n = 0;
  bool warned = false;
  for (long i = 0; i < n; ++i) {
    double x = 0.0;
    double y = 0.0;
    long number = 0;
    // A short line counts as the end of the file.
    if (!line_of(file, rio, buffer, kLineLength - 1) ||
        std::sscanf(buffer.c_str(), "%lf %lf %ld", &x, &y, &number) != 3) {
      if (!warned) {
        std::puts(
            "Warning!!! The number of points specified in the xy output file is more than the "
            "actual points in the file.");
      }
      // The points read up to here are kept and the run goes on with them.
      warned = true;
      break;
    }
    points.add_point(x, y, number, model_mask);
  }
}

void grid_container::ReadXYOutputMask(const char* name, int64_t rows, int64_t cols,
                                      replace_io* rio) {
  gFILE file(rio);
  if (name == nullptr || !file.open(name, "r")) {
    std::puts("Error: unable to open the XY output mask file.");
    return;
  }
  grass_header header;
  read_grass_header(file, header);
  // The mask file has its own size, so the rows and columns passed in are replaced by those of its
  // header.
  rows = header.rows;
  cols = header.cols;
  // Must precede the division by rows and the allocation below.
  if (rows < 1 || cols < 1) {
    c_printf("Error: the XY output mask file %s gives no rows or columns.\n", file.name());
    return;
  }
  // Cells are taken as square, so the north-south extent is enough: 300 over 10 rows gives 30.
  inset_mask.cell_size = (header.north - header.south) / static_cast<double>(rows);
  // The header was read ahead to size the grid; the full reading that follows starts from the top
  // of the file again.
  std::rewind(file);
  i2_alloc(&inset_mask.grid, rows, cols, "smaller_mask.mask");
  inset_mask.set_to_free();
  read_grass_map(file, name, 2, inset_mask.north, inset_mask.south, inset_mask.east,
                 inset_mask.west, inset_mask.rows, inset_mask.cols, inset_mask.grid, nullptr,
                 nullptr, nullptr, rows, cols, 0, rio);
  // The points are numbered by their place among all active cells of the nested mask.
  int64_t number = 1;
  for (int64_t r = 1; r <= inset_mask.rows; ++r) {
    for (int64_t c = 1; c <= inset_mask.cols; ++c) {
      // Inactive cells take no number, but active inner cells do although they give no point. If
      // the 5th active cell is inside and the 6th on the edge, the edge cell is written as number
      // 6, its cell number in the nested grid.
      if (!inset_mask.is_active(r, c)) continue;
      if (inset_mask.is_cell_boundary(r, c)) {
        double x = 0.0;
        double y = 0.0;
        inset_mask.XYFromIJ(r, c, x, y);
        points.add_point(x, y, number, model_mask);
      }
      ++number;
    }
  }
}

// ---- xy_output -------------------------------------------------------------------------------

xy_output::xy_output(replace_io* layer)
    : rio(layer), gw_file(layer), ov_file(layer), st_file(layer) {}

xy_output::~xy_output() {
  for (gFILE* file : {&ov_file, &gw_file, &st_file}) {
    // An output that was never opened, or did not open, compares equal to null and gets no END_TS.
    if (*file == nullptr) continue;
    c_fprintf(*file, "END_TS\n");
    file->close();
  }
}

// SetInput and the setters of the output file names must have been called before, as their names
// and the kind of source are read here. The points have to be complete before InitPoints, and that
// runs before the headers are written.
void xy_output::init(double north, double west, int64_t rows, int64_t cols, double cell_size,
                     long** table, double* ov, double* gw, replace_io* layer) {
  grid_points.SetMaskData(north, west, rows, cols, cell_size, table);
  if (kind == kXYOutputPoints) {
    grid_points.ReadXYOutputFile(names[kSource], layer);
  } else {
    grid_points.ReadXYOutputMask(names[kSource], rows, cols, layer);
  }
  // Only the pointers are kept. write reads the arrays as they stand at each call, so they must
  // outlive this object's use.
  ov_values = ov;
  gw_values = gw;
  gw_on = 0;
  // An output needs both an array and a file name. If the file does not open, the flag is cleared
  // again and the run continues without that output.
  if (gw_values != nullptr && names[kGroundwater][0] != '\0') {
    gw_on = 1;
    if (!gw_file.open(names[kGroundwater], "w")) {
      report_unopened("Error: XY Groundwater output file name is not valid");
      gw_on = 0;
    }
  }
  ov_on = 0;
  if (ov_values != nullptr && names[kOverland][0] != '\0') {
    ov_on = 1;
    if (!ov_file.open(names[kOverland], "w")) {
      report_unopened("Error: XY Overland Flow output file name is not valid");
      ov_on = 0;
    }
  }
  grid_points.InitPoints();
  // The first line is the word that readovts looks for in its input; XY_GW_HEAD plays the same
  // part for readgwts.
  if (ov_on != 0) {
    c_fprintf(ov_file, "XY_OV_DEPTH\n");
    grid_points.InitFile(ov_file);
  }
  if (gw_on != 0) {
    c_fprintf(gw_file, "XY_GW_HEAD\n");
    grid_points.InitFile(gw_file);
  }
}

// Looks for the places where the channel network crosses the edge of the nested mask. Call it
// after init, since the boundary is generated from the mask held in grid_points.
void xy_output::init_streams(const char* channel_file, double** flows, replace_io* layer) {
  if (flows == nullptr || channel_file == nullptr || channel_file[0] == '\0') {
    st_on = 0;
    return;
  }
  st_on = 1;
  st_values = flows;
  // Must come before the loop, where does_intersect_small_bdy tests segments against this
  // boundary.
  grid_points.generate_mask_bdy();
  gFILE file(layer);
  if (!file.open(channel_file, "r")) {
    st_on = 0;
    std::puts(
        "Error: unable to open the .cif file for reading for the stream boundary XY hydrograph "
        "ouput file");
    return;
  }
  std::string buffer;
  long link = 0;
  long node = 0;
  bool first_node = true;
  point previous;
  point current;
  while (line_of(file, layer, buffer, kLineLength - 1)) {
    const char* line = buffer.c_str();
    // The blank belongs to the comparison, so a longer word that merely starts with LINK or NODE
    // is not taken for the card.
    if (std::strncmp(line, "LINK ", 5) == 0) {
      if (std::sscanf(line + 5, "%ld", &link) != 1) continue;
      // Keeps the last node of one link from being joined to the first node of the next.
      first_node = true;
    } else if (std::strncmp(line, "NODE ", 5) == 0) {
      if (std::sscanf(line + 5, "%ld", &node) != 1) continue;
    } else if (std::strncmp(line, "X_Y ", 4) == 0) {
      double x = 0.0;
      double y = 0.0;
      if (std::sscanf(line + 4, "%lf %lf", &x, &y) != 2) continue;
      // The old end has to be saved before current is overwritten. This also happens at a first
      // node, where no segment is formed.
      previous = current;
      current.set_ln_data(x, y, link, node);
      if (first_node) {
        first_node = false;
        continue;
      }
      // The segment points at the two local points, so it is rebuilt for each pair and not kept
      // beyond this step.
      lineseg segment;
      segment.a = &previous;
      segment.b = &current;
      segment.compute_u();
      if (grid_points.does_intersect_small_bdy(segment)) {
        // The crossing is recorded at the middle of the segment under the lower of its two nodes:
        // nodes 4 and 5 at (100, 200) and (120, 240) give (110, 220) and node 4. set_st_linknodes
        // compares against the same midpoints.
        ln_points.add_point((previous.x + current.x) / 2.0, (previous.y + current.y) / 2.0, link,
                            node - 1);
      }
    }
  }
  file.close();
  c_printf("VESKA identified %ld stream link/nodes as crossing the inset mask boundary.\n",
           ln_points.list.get_count());
  ln_points.screen_ln_output();
  if (!st_file.open(names[kStream], "w")) {
    st_on = 0;
    std::puts("Error: unable to open the stream boundary XY hydrograph ouput file");
    return;
  }
  ln_points.write_file_header(st_file);
}

// 7 May 2003, 4:30 is written as "2003 05 07 04 30" and a tab. Seconds are not written.
void xy_output::print_time(FILE* out, int64_t year, int64_t month, int64_t day, int64_t hour,
                           int64_t minute) {
  c_fprintf(out, "%4d %02d %02d %02d %02d\t", year, month, day, hour, minute);
}

// Adds one line to each output that is switched on: the time first, then the values, whose writer
// ends the line.
void xy_output::write(double t) {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  int64_t hour = 0;
  int64_t minute = 0;
  double seconds = 0.0;
  calc_date(t, year, month, day, hour, minute, seconds);
  if (ov_on != 0) {
    print_time(ov_file, year, month, day, hour, minute);
    grid_points.WriteTS(ov_file, ov_values);
  }
  if (gw_on != 0) {
    print_time(gw_file, year, month, day, hour, minute);
    grid_points.WriteTS(gw_file, gw_values);
  }
  if (st_on != 0) {
    print_time(st_file, year, month, day, hour, minute);
    ln_points.write_data(st_file, st_values);
  }
}

void xy_output::SetInput(const char* name, int32_t source_kind) {
  copy_name(names[kSource], name);
  kind = source_kind;
}

void xy_output::SetOVOutputFile(const char* name) { copy_name(names[kOverland], name); }

void xy_output::SetGWOutputFile(const char* name) { copy_name(names[kGroundwater], name); }

void xy_output::SetSTOutputFile(const char* name) { copy_name(names[kStream], name); }

// ---- xy_input -------------------------------------------------------------------------------

namespace {
constexpr int64_t kMaxInterpPoints = 5;
// Keeps the weight 1/d^2 finite when a source lies exactly on the cell centre; the largest
// possible weight is 1e8.
constexpr double kMinPointDistance = 1e-4;
// Start value for the search of the nearest stream segment. A segment at this distance or farther
// is never taken.
constexpr double kNoStreamYet = 999999.99;

// The series that follow `first` in the store's list, one per point.
ts_struct* nth_series(ts_struct* first, int64_t i) {
  // i = 0 gives first itself. A list with too few series gives null, which put_cells and
  // get_interp_val both check for.
  for (; first != nullptr && i > 0; --i) first = first->next;
  return first;
}

// A cell number beyond the integer range stays beyond every grid instead of wrapping round.
template <class T>
T number_as(double value) {
  // Converting a floating-point value that does not fit an integer is undefined, so the limits are
  // tested before the cast. NaN becomes 0, which is no valid cell number as cells start at 1.
  if constexpr (std::is_integral_v<T>) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<T>::max();
    if (value <= -9.2e18) return std::numeric_limits<T>::min();
  }
  return static_cast<T>(value);
}

// Drops `skip` tokens, then reads up to `count` numbers into out (the rest keep their value).
template <class T>
void take_numbers(const char* line, int skip, int64_t count, std::vector<T>& out) {
  // With skip 2, the line "DATE TIME 5 7 9" leaves at in front of 5; with skip 1, the label X or Y
  // is passed over.
  const char* at = line;
  for (int k = 0; k < skip; ++k) {
    while (*at == ' ' || *at == '\t') ++at;
    while (*at != '\0' && *at != ' ' && *at != '\t' && *at != '\n' && *at != '\r') ++at;
  }
  // Sized and zeroed first, so numbers that are missing at the end of the line stay 0.
  out.assign(static_cast<size_t>(count), T{});
  for (int64_t i = 0; i < count; ++i) {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    // strtod leaves end at the start when it finds no number, which marks both the end of the line
    // and a word that is not numeric.
    if (end == at) return;
    out[static_cast<size_t>(i)] = number_as<T>(value);
    at = end;
  }
}

std::string first_word(const char* line) {
  // The width 255 leaves room for the terminator. A blank line gives an empty string, which
  // matches none of the card words.
  char word[256] = {};
  if (std::sscanf(line, "%255s", word) != 1) return {};
  return word;
}

bool same_word(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The point count on the next line of a point file; 0 when it holds none.
long count_line(gFILE& file, replace_io* rio, std::string& line) {
  // A missing line and an unreadable one both give 0, but a negative count is passed on, so the
  // callers test for n <= 0.
  long n = 0;
  if (!line_of(file, rio, line, kLineLength - 1) || std::sscanf(line.c_str(), "%ld", &n) != 1) {
    return 0;
  }
  return n;
}

// `count` numbers of the next line of a point file after its first `skip` words, 0 for each one
// missing; such a line holds about 20 characters a point.
template <typename T>
std::vector<T> number_line(gFILE& file, replace_io* rio, std::string& line, int skip,
                           int64_t count) {
  std::vector<T> out;
  // The line length grows with the number of points: 100 points allow 2044 characters. If the line
  // cannot be read, the resize below still supplies count zeros, so callers may index up to count
  // - 1.
  if (line_of(file, rio, line, count * 20 + 44)) take_numbers(line.c_str(), skip, count, out);
  out.resize(static_cast<size_t>(count), T{});
  return out;
}
}  // namespace

xy_input::xy_input() {
  // The loops of this class address the points from 0 to count - 1, so the lists must start at
  // zero.
  ovpts.set_start_at_zero(true);
  ovpts.set_name("xy_input::ovpts");
  gwpts.set_start_at_zero(true);
  gwpts.set_name("xy_input::gwpts");
  stpts.set_start_at_zero(true);
  stpts.set_name("xy_input::stpts");
}

void xy_input::readovts(const char* name, replace_io* rio, timeseries* store) {
  readts(name, "overland", "XY_OV_DEPTH", ov_table, ovpts, num_ovpts, true, rio, store);
  // Kept for the message of check_point_cells, which runs long after the file has been closed.
  ov_file_name = name != nullptr ? name : "";
}

void xy_input::readgwts(const char* name, replace_io* rio, timeseries* store) {
  readts(name, "groundwater", "XY_GW_HEAD", gw_table, gwpts, num_gwpts, true, rio, store);
  gw_file_name = name != nullptr ? name : "";
}

void xy_input::readovtsinterp(const char* name, replace_io* rio, timeseries* store) {
  // Shares ov_table with readovts, so ov_table refers to the file read last. The points hold their
  // own series pointers and do not go through it again.
  readts(name, "overland", "XY_OV_DEPTH_INTERP", ov_table, ovInterpSrc, num_ovInterpSrc, false, rio,
         store);
}

void xy_input::readgwtsinterp(const char* name, replace_io* rio, timeseries* store) {
  readts(name, "groundwater", "XY_GW_HEAD_INTERP", gw_table, gwInterpSrc, num_gwInterpSrc, false,
         rio, store);
}

// Common reader of the four grid inputs. The file is read strictly in order: header word, count,
// one line of cell numbers or two of coordinates, then the table of series. On a header that does
// not match it returns before count, table and pts are touched.
void xy_input::readts(const char* name, const char* kind_word, const char* header,
                      ts_struct*& table, flex_array_1d<tspointholder>& pts, int64_t& count,
                      bool cell_form, replace_io* rio, timeseries* store) {
  gFILE file(rio);
  if (name == nullptr || !file.open(name, "r")) {
    c_printf("Error: unable to open %s xy boundary input file.\n", kind_word);
    return;
  }
  std::string line;
  if (!line_of(file, rio, line, kLineLength - 1) ||
      std::strncmp(line.c_str(), header, std::strlen(header)) != 0) {
    c_printf(
        "Error: file used for %s xy boundary input file is not of appropriate type. File "
        "header does not match %s.\n",
        kind_word, header);
    return;
  }
  const long n = count_line(file, rio, line);
  // Set before the test below, so a file without points resets the count and the later loops over
  // the points do nothing.
  count = n;
  table = nullptr;
  if (n <= 0) {
    c_printf("Warning: No points in %s xy boundary input file.\n", kind_word);
    return;
  }
  pts.add_cells(n);
  std::vector<int64_t> cells;
  std::vector<double> xs;
  std::vector<double> ys;
  // The cell form has DATE and TIME in front of its numbers, the point form one label on each of
  // its X and Y lines.
  if (cell_form) {
    cells = number_line<int64_t>(file, rio, line, 2, n);
  } else {
    xs = number_line<double>(file, rio, line, 1, n);
    ys = number_line<double>(file, rio, line, 1, n);
  }
  // Relies on the file standing just behind the lines read above. Without a store the points get
  // null series, and put_cells passes over such cell points.
  table = store != nullptr ? store->tsReadTSTable_From_XYFILE(file, n, header, rio) : nullptr;
  for (long i = 0; i < n; ++i) {
    tspointholder& p = pts[i];
    if (cell_form) {
      p.cell = cells[static_cast<size_t>(i)];
    } else {
      p.x = xs[static_cast<size_t>(i)];
      p.y = ys[static_cast<size_t>(i)];
    }
    p.series = nth_series(table, i);
  }
}

// The points get coordinates and series here but no link and node; set_st_linknodes finds those by
// distance.
void xy_input::readstts(const char* name, replace_io* rio, timeseries* store) {
  gFILE file(rio);
  if (name == nullptr || !file.open(name, "r")) {
    std::puts("Error: unable to open stream xy boundary input file.");
    return;
  }
  std::string line;
  if (!line_of(file, rio, line, kLineLength - 1) ||
      !same_word(first_word(line.c_str()), "XY_STREAM_HYDROGRAPHS")) {
    std::puts(
        "Error: file used for stream xy boundary input file is not of appropriate type. File "
        "header does not match XY_STREAM_HYDROGRAPHS.");
    return;
  }
  const long n = count_line(file, rio, line);
  num_stpts = n;
  st_table = nullptr;
  if (n <= 0) {
    std::puts("Warning: No points in the stream xy boundary input file.");
    return;
  }
  stpts.add_cells(n);
  const std::vector<double> xs = number_line<double>(file, rio, line, 1, n);
  const std::vector<double> ys = number_line<double>(file, rio, line, 1, n);
  st_table = store != nullptr
                 ? store->tsReadTSTable_From_XYFILE(file, n, "XY_STREAM_HYDROGRAPHS", rio)
                 : nullptr;
  // Like the other XY readers, a later file fills the points from the first again: the
  // matching takes the first num_stpts points.
  for (long i = 0; i < n; ++i) {
    tslinknodeholder& p = stpts[i];
    p.x = xs[static_cast<size_t>(i)];
    p.y = ys[static_cast<size_t>(i)];
    p.series = nth_series(st_table, i);
  }
}

// Identifies a card without regard to case and strips its word from the line, so the caller can
// parse what is left: "LINKNODE 3 7" returns 4 and leaves " 3 7". The word is also removed when it
// is unknown and 0 is returned.
int xy_input::translate_card(char* line) {
  static constexpr struct {
    const char* word;
    int code;
  } kCards[] = {{"VESKA_XY_ST_BDY_TS", 1}, {"VESKA_TS", 2}, {"XY", 3},
                {"LINKNODE", 4},           {"END_TS", 5},   {"TIMESERIES", 6}};
  const std::string word = first_word(line);
  // Take the word off the line.
  char* at = line;
  while (*at == ' ' || *at == '\t') ++at;
  at += word.size();
  // Source and target overlap, which memmove allows; the + 1 moves the terminator too.
  std::memmove(line, at, std::strlen(at) + 1);
  for (const auto& card : kCards) {
    if (same_word(word, card.word)) return card.code;
  }
  return 0;
}

// Reads the block form in two passes: the first counts the VESKA_TS lines to size the list, the
// second fills one point per block. Cards may stand in any order inside a block, since END_TS is
// what moves on to the next point.
void xy_input::readst_VESKAts(const char* name, replace_io* rio, timeseries* store) {
  gFILE file(rio);
  if (name == nullptr || !file.open(name, "r")) {
    std::puts("Error: unable to open stream xy boundary input file.");
    return;
  }
  std::string line;
  if (!line_of(file, rio, line, kLineLength - 1) ||
      !same_word(first_word(line.c_str()), "VESKA_XY_ST_BDY_TS")) {
    file.close();
    std::puts("Error: incorrectly formatted header for stream xy time series boundary input file.");
    return;
  }
  long blocks = 0;
  while (line_of(file, rio, line, kLineLength - 1)) {
    if (same_word(first_word(line.c_str()), "VESKA_TS")) ++blocks;
  }
  std::rewind(file);
  // New points go behind those already in the list. With 3 points present, the second block fills
  // stpts[4].
  const long base = stpts.get_num_cells();
  stpts.add_cells(blocks);
  long ended = 0;
  bool surplus = false;
  while (line_of(file, rio, line, kLineLength - 1)) {
    const int code = translate_card(line.data());
    // The file header, the VESKA_TS lines and unknown words carry nothing to store, so they are
    // passed over.
    if (code != 3 && code != 4 && code != 6 && code != 5) continue;
    if (code == 5) {
      ++ended;
      continue;
    }
    // Blocks beyond the counted ones have no place in the list.
    if (ended >= blocks) {
      surplus = true;
      continue;
    }
    tslinknodeholder& p = stpts[base + ended];
    if (code == 3) {
      std::sscanf(line.c_str(), "%lf %lf", &p.x, &p.y);
    } else if (code == 4) {
      long link = 0;
      long node = 0;
      if (std::sscanf(line.c_str(), "%ld %ld", &link, &node) == 2) {
        p.link = link;
        p.node = node;
      }
      // Tells set_st_linknodes to leave this point alone instead of searching for the nearest
      // segment.
      p.linknode_given = 1;
    } else {
      std::string series = first_word(line.c_str());
      if (!series.empty() && series.front() == '"') {
        // A quoted name may hold blanks: take it whole.
        const size_t open = line.find('"');
        const size_t close = line.find('"', open + 1);
        // Without a closing quote the name runs to the end of the line.
        series = line.substr(open + 1,
                             close == std::string::npos ? std::string::npos : close - open - 1);
      }
      series.erase(std::remove(series.begin(), series.end(), '"'), series.end());
      p.series =
          store != nullptr && !series.empty() ? store->tsPointerFromName(series.c_str()) : nullptr;
      // A series that is not found is reported, but reading goes on and the point stays without
      // one.
      if (p.series == nullptr) {
        c_printf(
            "Error!!! unable to find time series [%s] for the xy boundary stream time "
            "series file.\n",
            series);
        std::puts(
            "         Perhaps the related TIME_SERIES_FILE card in the project file is below the "
            "XYBDYINPUT_STTIMESERIES card?");
      }
    }
  }
  if (surplus) {
    c_printf("Warning: more END_TS than VESKA_TS lines in stream xy boundary file %s.\n", name);
  }
}

// Sorts the positions idx[first..last] by growing distance and leaves d untouched: d = {3, 1, 2}
// turns idx {0, 1, 2} into {1, 2, 0}. p is the place of the pivot, which can move during the
// partition.
void doQuickDistSort(const double* d, int64_t* idx, int64_t n, int64_t first, int64_t last) {
  // Ends the recursion at ranges of one element or none, and refuses bounds outside 0 to n - 1.
  if (last - first <= 0 || first < 0 || last >= n) return;
  int64_t i = first;
  int64_t j = last;
  int64_t p = (first + last) / 2;
  while (i <= p && j >= p) {
    while (i <= p && d[idx[i]] < d[idx[p]]) ++i;
    while (j >= p && d[idx[j]] > d[idx[p]]) --j;
    std::swap(idx[i], idx[j]);
    ++i;
    --j;
    // If i stood on the pivot, the swap carried it to the old place of j. Stepping j back and
    // setting p to it keeps the pivot between the two indices; the other branch does the same for
    // j.
    if (i - 1 == p) {
      ++j;
      p = j;
    } else if (j + 1 == p) {
      --i;
      p = i;
    }
  }
  // The pivot is now in its final place, so both calls leave it out.
  doQuickDistSort(d, idx, n, first, p - 1);
  doQuickDistSort(d, idx, n, p + 1, last);
}

void xy_input::check_point_cells(const flex_array_1d<tspointholder>& pts, int64_t count,
                                 const char* file, int64_t n, err_struct& err) const {
  // The cast is for the indexing; the points are only read.
  auto& points = const_cast<flex_array_1d<tspointholder>&>(pts);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t cell = points[i].cell;
    // Cells count from 1. A number missing from the file was read as 0 and is therefore refused
    // here, before it can be used as an index.
    if (cell >= 1 && cell <= n) continue;
    err.message << c_format(
        "Error: XY boundary point %ld of file %s names cell %ld, but the grid has %ld cells.\n",
        i + 1, file, cell, n);
    throw 400;
  }
}

// The check comes first because the cell numbers index types directly, which must reach up to
// element n.
void xy_input::set_ov_point_types(long* types, int64_t n, err_struct& err) {
  check_point_cells(ovpts, num_ovpts, ov_file_name.c_str(), n, err);
  // Remembered as the bound that put_cells applies to the overland points.
  ov_grid_cells = n;
  for (int64_t i = 0; i < num_ovpts; ++i) types[ovpts[i].cell] = 9;
}

void xy_input::build_interp_cells(long* types, int64_t n, const double* cell_x,
                                  const double* cell_y, flex_array_1d<tspointholder>& sources,
                                  int64_t source_count, std::vector<XYInterpData>& cells,
                                  int64_t& cell_count, bool groundwater, err_struct& err) {
  cell_count = 0;
  if (types == nullptr) return;
  // Without cells of type 8 there is nothing to interpolate, and a missing point file is then no
  // error.
  for (int64_t c = 1; c <= n; ++c) cell_count += types[c] == 8 ? 1 : 0;
  if (cell_count == 0) return;
  if (source_count <= 0) {
    err.message << c_format(
        "Error: the %s boundary map has %ld cells of type 8 but no XY point-form boundary file "
        "was read.\n",
        groundwater ? "groundwater" : "overland", cell_count);
    throw 400;
  }
  const auto m = static_cast<size_t>(source_count);
  std::vector<double> d(m);
  std::vector<double> w(m);
  std::vector<int64_t> order(m);
  cells.reserve(cells.size() + static_cast<size_t>(cell_count));
  for (int64_t c = 1; c <= n; ++c) {
    if (types[c] != 8) continue;
    // Groundwater cells are given type 2 once they have been found, whereas overland cells keep
    // type 8.
    if (groundwater) types[c] = 2;
    for (size_t p = 0; p < m; ++p) {
      // The weight is the inverse square of the distance: sources at 10 and 20 get 0.01 and
      // 0.0025, a ratio of 4 to 1.
      const tspointholder& src = sources[static_cast<long>(p)];
      d[p] = std::max(dist(cell_x[c], cell_y[c], src.x, src.y), kMinPointDistance);
      w[p] = 1.0 / (d[p] * d[p]);
      // The order is reset for each cell, because the sort of the previous cell has permuted it.
      order[p] = static_cast<int64_t>(p);
    }
    XYInterpData cell;
    cell.cell = c;
    cell.num_points = std::min<int64_t>(source_count, kMaxInterpPoints);
    // With five sources or fewer each one is used and their order does not change the mean, so
    // sorting is needed only beyond that.
    if (source_count > kMaxInterpPoints) {
      doQuickDistSort(d.data(), order.data(), source_count, 0, source_count - 1);
    }
    for (int64_t k = 0; k < cell.num_points; ++k) {
      // order holds source numbers, while w and sources stay in file order, so both are reached
      // through p to keep series and weight together.
      const int64_t p = order[static_cast<size_t>(k)];
      cell.series_list.push_back(sources[static_cast<long>(p)].series);
      cell.weights.push_back(w[static_cast<size_t>(p)]);
    }
    cells.push_back(std::move(cell));
  }
}

void xy_input::InitOvInterpBdy(long* types, int64_t n, const double* cell_x, const double* cell_y,
                               err_struct& err) {
  // The cell-form points are checked here as well, so this call matters even when the grid has no
  // cells of type 8.
  check_point_cells(ovpts, num_ovpts, ov_file_name.c_str(), n, err);
  ov_grid_cells = n;
  build_interp_cells(types, n, cell_x, cell_y, ovInterpSrc, num_ovInterpSrc, ovInterpPts,
                     num_ovInterpPts, false, err);
}

void xy_input::InitGwInterpBdy(long* types, int64_t n, const double* cell_x, const double* cell_y,
                               err_struct& err) {
  check_point_cells(gwpts, num_gwpts, gw_file_name.c_str(), n, err);
  gw_grid_cells = n;
  build_interp_cells(types, n, cell_x, cell_y, gwInterpSrc, num_gwInterpSrc, gwInterpPts,
                     num_gwInterpPts, true, err);
}

// Weighted mean of the series at time t: values 2 and 4 with weights 0.01 and 0.0025 give 0.03 /
// 0.0125 = 2.4. A null series counts as the value 0 with its full weight. At least one pair is
// needed, or the quotient is 0/0; build_interp_cells gives each cell one or more.
double xy_input::get_interp_val(const std::vector<ts_struct*>& series,
                                const std::vector<double>& weights, int64_t k, double t,
                                const timeseries* store) {
  double top = 0.0;
  double bottom = 0.0;
  const auto count = std::min<size_t>(static_cast<size_t>(std::max<int64_t>(k, 0)),
                                      std::min(series.size(), weights.size()));
  for (size_t i = 0; i < count; ++i) {
    const double v = series[i] != nullptr ? store->tsValFromTime(t, series[i]) : 0.0;
    top += weights[i] * v;
    bottom += weights[i];
  }
  return top / bottom;
}

void xy_input::put_cells(flex_array_1d<tspointholder>& pts, int64_t count,
                         const std::vector<XYInterpData>& interp, double* values,
                         const double* ground, const double* factor, bool clip, double cell_size,
                         double& gain, double& loss, double t, const timeseries* store) const {
  // Gain and loss are reset on entry, so they cover this call alone and a caller that wants a
  // running total must add them up.
  const double area = cell_size * cell_size;
  gain = 0.0;
  loss = 0.0;
  // Turns a series value into the cell's new state and books the change. A stage of 101.5 over
  // ground at 101.2 gives a depth of 0.3; if the cell held 0.5, a cell size of 30 books a loss of
  // 0.2 x 900 = 180.
  auto impose = [&](int64_t c, double v) {
    if (ground != nullptr) v -= ground[c];
    if (clip && v < 0.0) v = 0.0;
    const double delta = v - values[c];
    const double f = factor != nullptr ? factor[c] : 1.0;
    if (delta < 0.0) {
      loss += f * -delta * area;
    } else {
      gain += f * delta * area;
    }
    // Written after the change is booked. A cell that is imposed twice in one call is compared
    // with its latest value, so gain minus loss still equals its net change.
    values[c] = v;
  };
  // The factor array also marks a groundwater call and so selects which grid size bounds the cell
  // numbers.
  const int64_t cells = factor != nullptr ? gw_grid_cells : ov_grid_cells;
  for (int64_t i = 0; i < count; ++i) {
    const tspointholder& p = pts[i];
    // A skipped point leaves its cell at the value the model computed.
    if (p.cell < 1 || p.cell > cells || p.series == nullptr) continue;
    impose(p.cell, store->tsValFromTime(t, p.series));
  }
  for (const XYInterpData& cell : interp) {
    impose(cell.cell, get_interp_val(cell.series_list, cell.weights, cell.num_points, t, store));
  }
}

void xy_input::put_ovts(double* depth, double cell_size, double& gain, double& loss, double t,
                        const timeseries* store) {
  // Passing no ground makes the series values count as depths instead of water levels.
  put_ovtsstage(depth, nullptr, cell_size, gain, loss, t, store);
}

void xy_input::put_ovtsstage(double* depth, const double* ground, double cell_size, double& gain,
                             double& loss, double t, const timeseries* store) {
  // Overland values are clipped at 0, so a level below the ground leaves the cell dry and not at a
  // negative depth.
  put_cells(ovpts, num_ovpts, ovInterpPts, depth, ground, nullptr, true, cell_size, gain, loss, t,
            store);
}

void xy_input::put_gwts(double* head, const double* factor, double cell_size, double& gain,
                        double& loss, double t, const timeseries* store) {
  // Heads are not clipped, as they may be negative. The factor scales a change of head to the
  // water it stands for in the balance.
  put_cells(gwpts, num_gwpts, gwInterpPts, head, nullptr, factor, false, cell_size, gain, loss, t,
            store);
}

// Gives each point without a stated link and node the stream segment whose midpoint lies nearest.
// The coordinates are addressed by node first, then by link, both from 1.
void xy_input::set_st_linknodes(int64_t links, const long* nodes, const long* types,
                                double* const* lnx, double* const* lny) {
  std::puts("Matching up stream input to current link/node network ");
  for (int64_t i = 0; i < num_stpts; ++i) {
    tslinknodeholder& p = stpts[static_cast<long>(i)];
    if (p.linknode_given != 0) continue;
    double best = kNoStreamYet;
    int64_t link = 0;
    int64_t node = 0;
    for (int64_t l = 1; l <= links; ++l) {
      // A link needs two nodes to have a segment, and links that are not streams are left out.
      if (!is_stream(types[l]) || nodes[l] <= 1) continue;
      for (int64_t j = 1; j < nodes[l]; ++j) {
        const double mx = (lnx[j][l] + lnx[j + 1][l]) / 2.0;
        const double my = (lny[j][l] + lny[j + 1][l]) / 2.0;
        const double d = dist(mx, my, p.x, p.y);
        // The strict comparison keeps the first segment found when two are equally near.
        if (d < best) {
          best = d;
          link = l;
          node = j;
        }
      }
    }
    // When no segment qualifies, link and node are both stored as 0, which the search itself can
    // never yield.
    p.link = link;
    p.node = node;
    c_printf("For input %ld the closest link/node pair is %lf m from link %ld node %ld \n \n", i,
             best, link, node);
  }
  std::puts("");
}
