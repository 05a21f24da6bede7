// Multiple-flow-direction accumulation over the elevation grid, shared by the topographic
// index of the Sacramento model and the upslope areas of the conceptual groundwater model,
// and the small card-file reader both parameter files use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "card_line.h"

class gFILE;
class input_layer;
struct err_struct;

// Per grid position (row r, column c, both from 1): the accumulated area (m2) and the index
// ln(r) or the flat-cell value; positions outside the watershed hold 0 in `index`.
struct mfd_grids {
  long rows = 0;
  long cols = 0;
  std::vector<double> area;
  std::vector<double> index;
  std::vector<char> active;
  size_t at(long r, long c) const {
    return static_cast<size_t>(r) * static_cast<size_t>(cols + 2) + static_cast<size_t>(c);
  }
};

// Spreads every cell's area over its lower neighbours, each weighted by slope times contour
// length, visiting cells only once all their higher pending neighbours are done. More than
// 1000 passes throws `pass_limit_code`. `elev` is per cell (element 0 stands for positions
// outside the watershed), `mask` [row][col] holds the cell numbers.
mfd_grids mfd_accumulate(const double* elev, long** mask, long rows, long cols, double g,
                         int pass_limit_code);

// The card part of a parameter file: `cards` parameter cards (codes 1..cards) must be read,
// each once. `values` receives each card's line after its word, in code order.
struct card_file_texts {
  const char* header;        // lower case, compared over its length
  int header_code;           // integer thrown for a wrong header, or 0 for a 400 record
  const char* header_text;   // message of that 400 record
  const char* eof_text;      // premature-end text before the count
  int64_t expected_total;    // parameter count the premature-end text names
  int duplicate_code;        // integer thrown for a duplicate card, or 0 for a 400 record
  const char* duplicate_text;
};

void read_card_header(gFILE& file, input_layer& rio, err_struct& err,
                      const card_file_texts& texts);
// Reads cards until `needed` counted ones; returns the per-code occurrence counts (index 0
// unused), so the caller can report duplicates.
std::vector<int> read_counted_cards(gFILE& file, input_layer& rio, err_struct& err,
                                    std::span<const card_keyword> keywords, int64_t unknown,
                                    int64_t needed, const card_file_texts& texts,
                                    const std::function<bool(int64_t code)>& counts,
                                    const std::function<void(int64_t code, char* rest)>& take);
// Throws the duplicate error when any count is above 1.
void refuse_duplicate_cards(const std::vector<int>& counts, err_struct& err,
                            const card_file_texts& texts);
