/*
 * Fills the interception storage and coefficient arrays at start-up, first from the table and then
 * from maps. The order matters, because an open map is read into the same array and has to win
 * over the table. With interception_coeff at 0 nothing is read.
 */
#include "interception_inputs.h"

#include <string>

#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "model_state.h"
#include "startup_readers.h"

namespace {

constexpr int64_t kInterceptionTable = 2;

// The map over the table's values when the map is open; otherwise the table's announcement.
void map_over_table(main_var_struct& s, gFILE& file, const char* name, const char* map_text,
                    const char* table_text, double* values) {
  // A map that is not open is no error: the array keeps the values it has and only the message is
  // issued.
  if (!startup_readers::is_open(file)) {
    startup_readers::announce_plain(s, table_text);
    return;
  }
  startup_readers::announce(s, map_text + std::string(name) + "\n",
                            startup_readers::quiet_rule::super_quiet_only);
  startup_readers::read_map(s, file, name, 1, values);
  file.close();
}

}  // namespace

void Read_Interception(main_var_struct& s, err_struct& err, GISMTable& table) {
  if (s.interception_coeff == 0) return;
  if (startup_readers::table_present(s, s.mtable_flags.interception)) {
    startup_readers::read_table(s, table, err, kInterceptionTable, s.icep_stor, s.icep_coef);
  }
  // The two maps are independent, so storage may come from a map while the coefficient stays with
  // the table.
  map_over_table(s, s.storage_capacity_fp, s.storage_capacity_file,
                 "reading interception storage from file: ",
                 "reading interception storage table and map from master table file", s.icep_stor);
  map_over_table(s, s.interception_coeff_fp, s.interception_coeff_file,
                 "reading interception coeff. from file: ",
                 "reading interception coeff. table and map from the master table file",
                 s.icep_coef);
}
