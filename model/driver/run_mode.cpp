/*
 * Hands each run mode to a header template with the concrete simulation or optimiser type, and
 * divides the grid's rows and columns into blocks of similar cell count. init_mask stores the cell
 * map, from which the cells per row and per column are counted; count_opt turns those counts into
 * block sizes, and set_rowcol_mask turns the sizes into 0/1 masks. The merge functions then zero
 * the values of cells outside the member's own block. Lines, cells and blocks are numbered from 1,
 * so element 0 of these arrays is spare.
 */
#include "run_mode.h"

#include <omp.h>

#include <cmath>
#include <cstdio>

#include "allocators.h"
#include "calibration_run.h"
#include "montecarlo.h"
#include "optim_sce.h"
#include "team_size.h"
#include "veska_sim.h"

mpi_setup mpidata;

mpi_setup::mpi_setup() : thread_count(default_team_size()) { omp_set_num_threads(thread_count); }

// Releases the arrays that MPI_SetupMasks and set_rowcol_mask allocate. cell_index is left out
// because it points at the map passed to init_mask, which belongs to the caller.
mpi_setup::~mpi_setup() {
  T_1_free(&cell_col_mask);
  T_1_free(&cell_row_mask);
  T_1_free(&row_mask);
  T_1_free(&col_mask);
  T_1_free(&cells_per_row);
  T_1_free(&cells_per_col);
}

int64_t mpi_setup::SetupPartitions(int64_t) {
  partition_index = 0;
  partition_count = 1;
  return 1;
}

int64_t mpi_setup::main_batch(int64_t runs, const char* project_file, const char* mode) {
  return batch_runs<veska_sim>(runs, project_file, mode);
}

int64_t mpi_setup::main_montecarlo(int64_t runs, const char* input_file) {
  return montecarlo_runs<montecarlo>(*this, runs, input_file, veska_calibration_model());
}

int64_t mpi_setup::main_sensitivity(const char* input_file) {
  return sensitivity_runs<montecarlo>(*this, input_file, veska_calibration_model());
}

int64_t mpi_setup::main_sce(const char* input_file) {
  return sce_calibration<optim_sce>(input_file, veska_calibration_model()) ? 1 : 0;
}

// The error object is local, so issuing a code here leaves no state behind for a later mode.
void issue_mode_failure(int64_t code) {
  if (code == -1) return;
  err_struct err;
  err.code = code;
  err.main_err();
}

// --- partition operations ---

void mpi_setup::init_mask(int64_t cells, int64_t rows, int64_t cols, int64_t** map) {
  // With a single member the masks stay null and the map is not kept; the merge functions test for
  // the same condition and leave their values alone.
  if (partition_size < 2) return;
  mask_cells = cells;
  mask_rows = rows;
  mask_cols = cols;
  cell_index = map;
  MPI_SetupMasks();
}

// The order matters: the counters write into the arrays allocated here, and the distribution reads
// the finished counts. row_mask and col_mask are allocated later, on first use in set_rowcol_mask.
void mpi_setup::MPI_SetupMasks() {
  l_alloc(&cells_per_col, mask_cols, "cells_per_col");
  l_alloc(&cells_per_row, mask_rows, "cells_per_row");
  l_alloc(&cell_row_mask, mask_cells, "cell_row_mask");
  l_alloc(&cell_col_mask, mask_cells, "cell_col_mask");
  count_cells_by_row();
  count_cells_by_col();
  distribute_rowscols();
}

// A map entry of 0 is a position outside the watershed; a row with no cells gets the count 0 but
// still takes part in the split.
void mpi_setup::count_cells_by_row() {
  for (int64_t r = 1; r <= mask_rows; ++r) {
    cells_per_row[r] = 0;
    for (int64_t c = 1; c <= mask_cols; ++c) {
      if (cell_index[r][c] != 0) ++cells_per_row[r];
    }
  }
}

void mpi_setup::count_cells_by_col() {
  for (int64_t c = 1; c <= mask_cols; ++c) {
    cells_per_col[c] = 0;
    for (int64_t r = 1; r <= mask_rows; ++r) {
      if (cell_index[r][c] != 0) ++cells_per_col[c];
    }
  }
}

void mpi_setup::split_into_blocks(bool rows, const int64_t* cells, int64_t count) {
  std::vector<int64_t> sizes(static_cast<std::size_t>(partition_size) + 1, 0);
  // Only the first member searches; the others enter the exchange with zeros. The exchange is
  // given the address of element 1, so that it covers the partition_size block sizes and not the
  // spare element.
  if (partition_rank == 0) {
    count_opt split(partition_size);
    split.init(mask_cells, cells, count);
    split.get_best(sizes.data());
  }
  communicate_across_partition(partition_size, sizes.data() + 1);
  set_rowcol_mask(rows, sizes.data());
}

void mpi_setup::distribute_rowscols() {
  split_into_blocks(true, cells_per_row, mask_rows);
  split_into_blocks(false, cells_per_col, mask_cols);
}

void mpi_setup::set_rowcol_mask(bool rows, const int64_t* sizes) {
  // A reference to the member pointer, so that the allocation below is stored in row_mask or
  // col_mask and is found again on the next call.
  int64_t*& line_mask = rows ? row_mask : col_mask;
  int64_t* cell_mask = rows ? cell_row_mask : cell_col_mask;
  const int64_t lines = rows ? mask_rows : mask_cols;
  const int64_t across = rows ? mask_cols : mask_rows;
  if (line_mask == nullptr) l_alloc(&line_mask, lines, "short_row_mask");
  for (int64_t line = 1; line <= lines; ++line) line_mask[line] = 0;
  for (int64_t cell = 1; cell <= mask_cells; ++cell) cell_mask[cell] = 0;

  int64_t first = 1;
  for (int64_t b = 1; b <= partition_size; ++b) {
    const int64_t last = first + sizes[b] - 1;
    if (b == partition_rank + 1) {
      for (int64_t line = first; line <= last && line <= lines; ++line) {
        line_mask[line] = 1;
        for (int64_t other = 1; other <= across; ++other) {
          const int64_t cell = rows ? cell_index[line][other] : cell_index[other][line];
          // Map entries of 0 lie outside the watershed and must not mark the spare element 0.
          if (cell >= 1 && cell <= mask_cells) cell_mask[cell] = 1;
        }
      }
    }
    first = last + 1;
  }
}

// Keeps the values of cells in the member's own rows and zeroes the rest in place, so the array
// passed in is changed. merge_in_y does the same by columns.
void mpi_setup::merge_in_x(double* values) const {
  if (partition_size < 2 || cell_row_mask == nullptr) return;
  for (int64_t cell = 1; cell <= mask_cells; ++cell) {
    if (cell_row_mask[cell] == 0) values[cell] = 0.0;
  }
}

void mpi_setup::merge_in_y(double* values) const {
  if (partition_size < 2 || cell_col_mask == nullptr) return;
  for (int64_t cell = 1; cell <= mask_cells; ++cell) {
    if (cell_col_mask[cell] == 0) values[cell] = 0.0;
  }
}

// Every member of the one partition already holds the block sizes.
void mpi_setup::communicate_across_partition(int64_t, int64_t*) const {}

std::vector<double> mpi_setup::communicate_through_partitions(int64_t count,
                                                              const double* values) const {
  if (count <= 0) return {};
  std::vector<double> gathered(static_cast<std::size_t>(count * partition_count), 0.0);
  for (int64_t i = 0; i < count; ++i) gathered[static_cast<std::size_t>(i)] = values[i];
  return gathered;
}

// --- block balancing ---

void count_opt::init(int64_t total_cells, const int64_t* counts, int64_t lines) {
  // The spread is the root of the summed squared deviations from the whole-number mean, cut to an
  // integer, plus 1, so it is at least 1. Counts 2, 4 and 6 with total 12 have mean 4 and squares
  // 8, which gives spread 3 and 13 candidates, one for each t from -6 to 6.
  total_ = total_cells;
  lines_ = lines > 0 ? lines : 0;
  counts_.assign(static_cast<std::size_t>(lines_) + 1, 0);
  const int64_t mean = lines_ > 0 ? total_ / lines_ : 0;
  double squares = 0.0;
  for (int64_t i = 1; i <= lines_; ++i) {
    counts_[static_cast<std::size_t>(i)] = counts[i];
    const double d = static_cast<double>(counts[i] - mean);
    squares += d * d;
  }
  spread_ = static_cast<int64_t>(std::sqrt(squares)) + 1;
  candidates_ = 4 * spread_ + 1;
  sizes_.assign(static_cast<std::size_t>((candidates_ + 1) * (n_ + 1)), 0);
  scores_.assign(static_cast<std::size_t>(candidates_) + 1, 0);
}

// Fills the first n - 1 blocks row by row until each holds at least `target` cells; the last block
// takes the remaining rows. Counts 2, 4 and 6 in two blocks with target 6 give sizes 2 and 1. A
// target of 0 or less leaves those first blocks empty.
void count_opt::build_candidate(int64_t k, int64_t target) {
  int64_t* size = &sizes_[static_cast<std::size_t>(k * (n_ + 1))];
  int64_t start = 1;  // the row after the last one at which a block reached its target
  int64_t taken = 0;
  for (int64_t i = 1; i <= n_ - 1; ++i) {
    int64_t row = start;
    int64_t cells = 0;
    size[i] = 0;
    // Each later block keeps at least one row.
    while (row <= lines_ + i - n_ && cells < target) {
      cells += counts_[static_cast<std::size_t>(row)];
      ++size[i];
      ++row;
    }
    if (cells >= target) start = row;
    taken += size[i];
  }
  size[n_] = lines_ - taken;
}

// Walks the rows once in block order, so the score is the largest block's cell count minus the
// smallest's. The split 2 + 4 against 6 scores 0, a perfect balance.
int64_t count_opt::score_of(int64_t k) const {
  const int64_t* size = &sizes_[static_cast<std::size_t>(k * (n_ + 1))];
  int64_t largest = -1;
  int64_t smallest = 999999;
  int64_t row = 1;
  for (int64_t i = 1; i <= n_; ++i) {
    int64_t cells = 0;
    for (int64_t taken = 0; taken < size[i] && row <= lines_; ++taken, ++row) {
      cells += counts_[static_cast<std::size_t>(row)];
    }
    if (cells > largest) largest = cells;
    if (cells < smallest) smallest = cells;
  }
  return largest - smallest;
}

void count_opt::do_opt() {
  // Before init there are no candidates, and the division by n_ below needs at least one block.
  if (n_ < 1 || candidates_ < 1) return;
  int64_t k = 1;
  for (int64_t t = -2 * spread_; t <= 2 * spread_; ++t, ++k) build_candidate(k, total_ / n_ + t);
  for (k = 1; k <= candidates_; ++k) scores_[static_cast<std::size_t>(k)] = score_of(k);
  int64_t best = 1;
  for (k = 2; k <= candidates_; ++k) {
    // The strict comparison keeps the earliest candidate on a tie, which is the one with the
    // lowest target.
    if (scores_[static_cast<std::size_t>(k)] < scores_[static_cast<std::size_t>(best)]) best = k;
  }
  if (best == 1) return;
  // The winner is moved to candidate 1, whose sizes begin at n_ + 2; get_best reads them there
  // without knowing which candidate won.
  std::swap(scores_[1], scores_[static_cast<std::size_t>(best)]);
  for (int64_t i = 1; i <= n_; ++i) {
    std::swap(sizes_[static_cast<std::size_t>(n_ + 1 + i)],
              sizes_[static_cast<std::size_t>(best * (n_ + 1) + i)]);
  }
}

void count_opt::get_best(int64_t* out) {
  do_opt();
  if (candidates_ < 1) return;
  for (int64_t i = 1; i <= n_; ++i) out[i] = sizes_[static_cast<std::size_t>(n_ + 1 + i)];
}

void PrintArray(int64_t number, int64_t count, const double* values) {
  c_printf("%ld:  Array   [%ld]:", number, count);
  for (int64_t i = 0; i < count; ++i) c_printf("%6.2lf  ", values[i]);
  c_printf("\n");
  std::fflush(stdout);
}

void MPI_SetupRichardsVars() {}

void Wstuffdummyfunction() {}
