// What the start-up readers of the grid share: their announcements, the opening and reading
// of their maps, and the map-or-table pattern of the soil and land-surface inputs.
#pragma once

#include <cstdint>
#include <string>

class GISMTable;
class gFILE;
struct err_struct;
struct main_var_struct;

namespace startup_readers {

// Which runs keep an announcement off standard output besides super-quiet ones.
enum class quiet_rule { calibration_too, super_quiet_only };

// Standard output unless the run is quiet by the rule; the summary file always.
void announce(main_var_struct& s, const std::string& text,
              quiet_rule rule = quiet_rule::calibration_too);
// The same with a text for each: the two differ for a few inputs.
void announce(main_var_struct& s, const std::string& out_text, const std::string& summary_text,
              quiet_rule rule = quiet_rule::calibration_too);
// A text without a format: standard output as puts writes it, the summary with a line end.
void announce_plain(main_var_struct& s, const char* text,
                    quiet_rule rule = quiet_rule::calibration_too);
void announce_plain(main_var_struct& s, const char* out_text, const char* summary_text,
                    quiet_rule rule = quiet_rule::calibration_too);

bool is_open(const gFILE& handle);

// Append the open-failure or premature-end text of a file of the given kind to the run's
// error stream and throw 400.
[[noreturn]] void throw_file_open_error(err_struct& err, const char* kind, const char* name);
[[noreturn]] void throw_file_premature_EOF_error(err_struct& err, const char* kind,
                                                 const char* name);

// Makes sure a required input is open. The output opener opens these handles; one it does not
// open for the run's options (the water table of a run without groundwater) is opened here,
// and a name that will not open ends the run with code 4, the kind and the name, as the opener
// reports it.
void require_input(err_struct& err, gFILE& handle, const char* name, const char* kind);

// read_grass_map in the way of every grid reader: the record's map header, mask and grid
// size, quiet while the run is calibration-quiet.
void read_map(main_var_struct& s, gFILE& file, const char* name, int64_t mode,
              double* values = nullptr, double* second_values = nullptr, int64_t* ids = nullptr);

// The same in mode 2: the whole grid as integers into `grid` (rows 1 to grid rows).
void read_grid(main_var_struct& s, gFILE& file, const char* name, long** grid);

// One table of the mapping table into up to seven destinations. A table that the reader
// refused has had its code issued; a stop request then ends start-up at once.
void read_table(main_var_struct& s, GISMTable& table, err_struct& err, int64_t code, double* d1,
                double* d2 = nullptr, double* d3 = nullptr, double* d4 = nullptr,
                double* d5 = nullptr, double* d6 = nullptr, double* d7 = nullptr);

// One grid input that comes from its map when the output opener has opened it and otherwise
// from what the table read left in the array.
struct map_or_table {
  gFILE& file;
  const char* name;
  const char* map_text;    // the announcement before the name
  const char* table_text;  // the announcement of the table route
  double* values;
};
void read_map_or_table(main_var_struct& s, const map_or_table& input);

// True when the mapping-table card is given and the flag of the table is set.
bool table_present(const main_var_struct& s, int64_t flag);

}  // namespace startup_readers
