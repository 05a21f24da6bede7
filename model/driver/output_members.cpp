/*
 * Forwards each call to a free function, supplying the object's own state and, where needed, its
 * error record, mapping table or writer.
 */
#include "analyzers.h"
#include "mapping_table.h"
#include "model_state.h"
#include "output_files.h"
#include "run_finish.h"
#include "veska_sim.h"

// The output, analyzer and finishing members hand the run's records to the output library.

void veska_sim::main_openfiles() { open_output_files(*state, err, *mtable); }

// The leading :: is required: without it, name lookup would stop at the member of the same name.
void veska_sim::add_analyzers(const char* analyzer_file) {
  ::add_analyzers(*state, err, analyzer_file);
}

void veska_sim::do_analyzers(int64_t phase) { ::do_analyzers(*state, err, phase); }

void veska_sim::main_finish_output() { ::main_finish_output(*state, err, &lumo_writer); }

void veska_sim::main_close_all_files() { ::main_close_all_files(*state); }

void veska_sim::main_endmpi() { ::main_endmpi(*state); }

void veska_sim::main_endgraphics() { ::main_endgraphics(*state); }
