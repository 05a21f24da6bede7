/*
 * Reads the outlet and cell hydrograph files line by line and writes them as one text file: header
 * numbers, cell locations, outlet discharges, then one block per cell. The outlet values are
 * copied as they are read, while the cell values pass through a table because they arrive by time
 * and leave by cell.
 */
#include "vul_hydrograph.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "c_format.h"
#include "g_file.h"
#include "input_layer.h"
#include "token_readers.h"

namespace {

bool next_line(std::vector<char>& buffer, gFILE& file, input_layer* replace) {
  return replace != nullptr ? replace->GetLine(buffer.data(), file)
                            : daGetLine_noreplace(buffer.data(), file);
}

// A value at position k (from 0): a newline after every tenth, else a blank.
void put_value(FILE* out, int64_t k, double value) {
  c_fprintf(out, "%11.4lf", value);
  // The value at k = 9 ends the first line and the one at k = 10 starts the second.
  std::fputc((k + 1) % 10 == 0 ? '\n' : ' ', out);
}

}  // namespace

void WriteVulHydrograph(gFILE& outlet, gFILE& vul, gFILE& cells, const char*, int64_t start_date,
                        int64_t start_time, int64_t interval_steps, int64_t outputs,
                        input_layer* replace, const hyd_location_list& locations) {
  FILE* out = vul;
  const bool with_cells = cells != nullptr;
  // Falls to 0 unless the cell file is open and both location arrays exist, so the loops below
  // never index a null array.
  const int64_t n =
      with_cells && locations.link != nullptr && locations.node != nullptr ? locations.count : 0;
  c_fprintf(out, "VEISKA_VUL_HYDROGRAPH_FILE\n");
  for (const int64_t number : {n, start_date, start_time, interval_steps, outputs}) {
    c_fprintf(out, "%ld\n", number);
  }
  for (int64_t j = 1; j <= n; ++j) {
    c_fprintf(out, "%4d %4d", locations.link[j], locations.node[j]);
    c_fprintf(out, "\n");
  }
  std::vector<char> line(static_cast<std::size_t>(kLineLength));
  for (int64_t k = 0; k < outputs; ++k) {
    if (!next_line(line, outlet, replace)) break;
    double time = 0.0;
    double discharge = 0.0;
    // The time is read to step past it; the discharge is the next number on the line.
    daReadDouble(line.data(), time);
    if (!daReadDouble(line.data(), discharge)) discharge = 0.0;
    put_value(out, k, discharge);
  }
  if (!with_cells) return;
  // hydro_table: M rows of N values; lines past the end of the file stay 0. Without outputs each
  // cell block is still its newline.
  std::vector<double> table(static_cast<std::size_t>(std::max<int64_t>(outputs, 0) * n), 0.0);
  for (int64_t k = 0; k < outputs; ++k) {
    if (!next_line(line, cells, replace)) break;
    double time = 0.0;
    daReadDouble(line.data(), time);
    for (int64_t j = 0; j < n; ++j) {
      double value = 0.0;
      if (!daReadDouble(line.data(), value)) value = 0.0;
      // Row k is an output time and column j a cell: with 3 cells, the third line's second value
      // goes to 2 * 3 + 1 = 7.
      table[static_cast<std::size_t>(k * n + j)] = value;
    }
  }
  for (int64_t j = 0; j < n; ++j) {
    c_fprintf(out, "\n");
    for (int64_t k = 0; k < outputs; ++k)
      put_value(out, k, table[static_cast<std::size_t>(k * n + j)]);
  }
}
