/*
 * Gives the start-up readers of the grid one way to report, open and read their inputs. A message
 * passes the quiet rule on its way to standard output and skips that rule on its way to the
 * summary file. The map and table readers hand the run record's map header, mask and grid size on
 * to the underlying readers. Failures leave as thrown integers, with the details in the error
 * record.
 */
#include "startup_readers.h"

#include <cstdio>

#include "err_struct.h"
#include "g_file.h"
#include "grass_map.h"
#include "mapping_table.h"
#include "model_state.h"

namespace startup_readers {

namespace {

// A nonzero process id silences the screen under either rule, so in a parallel run only process 0
// prints.
bool quiet_on_screen(const main_var_struct& s, quiet_rule rule) {
  if (s.super_quiet != 0 || s.process_id != 0) return true;
  return rule == quiet_rule::calibration_too && s.calibration_quiet == 1;
}

// The text is written as bytes, not as a format, so a percent sign in a file name stays literal.
// Without a summary file the text is dropped.
void to_summary(main_var_struct& s, const std::string& text) {
  FILE* summary = s.summary;
  if (summary != nullptr) std::fwrite(text.data(), 1, text.size(), summary);
}

}  // namespace

void announce(main_var_struct& s, const std::string& text, quiet_rule rule) {
  announce(s, text, text, rule);
}

void announce(main_var_struct& s, const std::string& out_text, const std::string& summary_text,
              quiet_rule rule) {
  if (!quiet_on_screen(s, rule)) std::fwrite(out_text.data(), 1, out_text.size(), stdout);
  to_summary(s, summary_text);
}

void announce_plain(main_var_struct& s, const char* text, quiet_rule rule) {
  announce_plain(s, text, text, rule);
}

void announce_plain(main_var_struct& s, const char* out_text, const char* summary_text,
                    quiet_rule rule) {
  if (!quiet_on_screen(s, rule)) std::puts(out_text);
  // puts adds its own line end, so the summary copy needs one added here.
  to_summary(s, std::string(summary_text) + "\n");
}

bool is_open(const gFILE& handle) { return static_cast<FILE*>(handle) != nullptr; }

void throw_file_open_error(err_struct& err, const char* kind, const char* name) {
  err.message << "Error: Can't open " << kind << " file [" << name << "]\n";
  throw 400;
}

void throw_file_premature_EOF_error(err_struct& err, const char* kind, const char* name) {
  err.message << "Error: Premature end of file found for " << kind << ", file [" << name << "].\n";
  throw 400;
}

void require_input(err_struct& err, gFILE& handle, const char* name, const char* kind) {
  // An open handle is left as it is, and the name is tried only for a closed one.
  if (is_open(handle) || handle.open(name, "r")) return;
  err.code = 4;
  err.stop = 1;
  err.set_file_kind(kind);
  err.set_file_name(name);
  throw 4;
}

void read_map(main_var_struct& s, gFILE& file, const char* name, int64_t mode, double* values,
              double* second_values, int64_t* ids) {
  read_grass_map(file, name, mode, s.map_north, s.map_south, s.map_east, s.map_west, s.map_rows,
                 s.map_cols, s.mask, values, second_values, ids, s.grid_rows, s.grid_cols,
                 s.calibration_quiet, s.rio);
}

void read_grid(main_var_struct& s, gFILE& file, const char* name, long** grid) {
  // The grid goes in where read_map passes the mask, and the three value destinations stay null.
  read_grass_map(file, name, 2, s.map_north, s.map_south, s.map_east, s.map_west, s.map_rows,
                 s.map_cols, grid, nullptr, nullptr, nullptr, s.grid_rows, s.grid_cols,
                 s.calibration_quiet, s.rio);
}

// A zero result alone does not end start-up: -1 is thrown only when err.stop is set as well.
void read_table(main_var_struct& s, GISMTable& table, err_struct& err, int64_t code, double* d1,
                double* d2, double* d3, double* d4, double* d5, double* d6, double* d7) {
  // TROF input is never switched on in this program: its flag, id and path stay clear.
  const int64_t read = table.ReadMasterTable(
      s.calibration_quiet, 0, 0, "", s.mapping_table_file, code, d1, d2, d3, d4, d5, d6, d7,
      s.map_north, s.map_south, s.map_east, s.map_west, s.map_rows, s.map_cols, s.mask, s.grid_rows,
      s.grid_cols, &s.summary, 0, nullptr);
  // The table reader has issued its code already.
  if (read == 0 && err.stop != 0) throw -1;
}

void read_map_or_table(main_var_struct& s, const map_or_table& input) {
  // Only the handle decides the route. The name is not tried here, so the map must have been
  // opened before this call.
  if (is_open(input.file)) {
    announce(s, std::string(input.map_text) + input.name + "\n");
    read_map(s, input.file, input.name, 1, input.values);
    return;
  }
  announce_plain(s, input.table_text);
}

bool table_present(const main_var_struct& s, int64_t flag) {
  return s.mapping_table != 0 && flag != 0;
}

}  // namespace startup_readers
