/*
 * Spreads cell area downhill over an elevation grid, derives a log-ratio index per cell, and reads
 * keyword card files. mfd_accumulate works on a flat array with a border of one position and
 * sweeps it until no cell is pending, so a cell hands its area on only once nothing higher can
 * still add to it. The card functions build on each other: the header, the counted cards, then the
 * duplicate check on the counts returned. Failures leave as thrown integers, either a bare code
 * from the caller's texts or 400 with err filled in.
 */
#include "lumped_accumulation.h"

#include <cmath>
#include <string>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "input_layer.h"
#include "token_readers.h"

namespace {

constexpr long kPassLimit = 1000;
constexpr double kCornerContour = 0.3535533905932738;  // sqrt(2) / 4

struct neighbour {
  int dr;
  int dc;
  bool corner;
};
constexpr neighbour kNeighbours[8] = {{-1, -1, true}, {-1, 0, false}, {-1, 1, true},
                                      {0, -1, false}, {0, 1, false},  {1, -1, true},
                                      {1, 0, false},  {1, 1, true}};

}  // namespace

mfd_grids mfd_accumulate(const double* elev, long** mask, long rows, long cols, double g,
                         int pass_limit_code) {
  mfd_grids m;
  m.rows = rows;
  m.cols = cols;
  const size_t n = static_cast<size_t>(rows + 2) * static_cast<size_t>(cols + 2);
  // Border and outside positions keep g * g here as well, so a reader of the area has to go by
  // `active` to tell them from real cells.
  m.area.assign(n, g * g);
  m.index.assign(n, 0.0);
  m.active.assign(n, 0);
  std::vector<double> z(n, 0.0);
  std::vector<char> pending(n, 0);
  long remaining = 0;
  for (long r = 1; r <= rows; ++r) {
    for (long c = 1; c <= cols; ++c) {
      const size_t k = m.at(r, c);
      z[k] = elev[mask[r][c]];
      if (mask[r][c] != 0) {
        m.active[k] = 1;
        pending[k] = 1;
        m.index[k] = -1.0;
        ++remaining;
      }
    }
  }
  const double diagonal = std::sqrt(2.0) * g;
  long passes = 0;
  // The highest pending cell never waits and equal heights do not block each other, so each pass
  // finishes at least one cell. Clearing `pending` at once lets lower cells later in the scan
  // follow in the same pass; a long descent against the scan order costs about a pass per cell,
  // which is what can reach the limit.
  while (remaining > 0) {
    if (++passes > kPassLimit) throw pass_limit_code;
    for (long c = 1; c <= cols; ++c) {
      for (long r = 1; r <= rows; ++r) {
        const size_t k = m.at(r, c);
        if (pending[k] == 0) continue;
        bool waits = false;
        for (const neighbour& nb : kNeighbours) {
          const long rr = r + nb.dr;
          const long cc = c + nb.dc;
          if (rr < 1 || rr > rows || cc < 1 || cc > cols) continue;
          const size_t q = m.at(rr, cc);
          if (pending[q] != 0 && z[q] > z[k]) waits = true;
        }
        if (waits) continue;
        double weights[8] = {};
        double total = 0.0;
        double slope_sum = 0.0;
        long active_neighbours = 0;
        for (int i = 0; i < 8; ++i) {
          const neighbour& nb = kNeighbours[i];
          const long rr = r + nb.dr;
          const long cc = c + nb.dc;
          if (rr < 1 || rr > rows || cc < 1 || cc > cols) continue;
          const size_t q = m.at(rr, cc);
          if (m.active[q] == 0) continue;
          const double distance = nb.corner ? diagonal : g;
          ++active_neighbours;
          slope_sum += (z[q] - z[k]) / distance;
          if (z[q] < z[k]) {
            // With g = 10 and two neighbours 2 m lower, the side one weighs 2 / 10 * 5 = 1 and the
            // corner one 2 / 14.14 * 3.536 = 0.5. An area of 100 m2 then splits into 66.7 and
            // 33.3, and the index is ln(100 / 1.5) = 4.2.
            weights[i] = (z[k] - z[q]) / distance * (nb.corner ? kCornerContour * g : 0.5 * g);
            total += weights[i];
          }
        }
        if (total > 0.0) {
          const double ratio = m.area[k] / total;
          m.index[k] = std::log(ratio);
          for (int i = 0; i < 8; ++i) {
            if (weights[i] > 0.0) {
              m.area[m.at(r + kNeighbours[i].dr, c + kNeighbours[i].dc)] += weights[i] * ratio;
            }
          }
        } else {
          // Without a lower neighbour the cell keeps its area. The mean slope up to its
          // neighbours, which cannot be negative here, replaces the outflow slope; close to 0 it
          // would blow up the quotient, so a fixed value is stored instead.
          const double mean = active_neighbours > 0 ? slope_sum / active_neighbours : 0.0;
          if (mean > 1e-8) {
            m.index[k] = std::log(m.area[k] / (2.0 * g * mean));
            if (mean < 1e-6) c_printf("sslope<1.0e-6 in read_sacramento : %.10lf\n", mean);
          } else {
            m.index[k] = 0.333;
          }
        }
        pending[k] = 0;
        --remaining;
      }
    }
  }
  return m;
}

void read_card_header(gFILE& file, input_layer& rio, err_struct& err,
                      const card_file_texts& texts) {
  std::string line(kLineLength, '\0');
  if (!rio.GetLine(line.data(), file) || !line_starts_with_header(line.data(), texts.header)) {
    if (texts.header_code != 0) throw texts.header_code;
    err.code = 400;
    err.message << texts.header_text;
    throw 400;
  }
}

std::vector<int> read_counted_cards(gFILE& file, input_layer& rio, err_struct& err,
                                    std::span<const card_keyword> keywords, int64_t unknown,
                                    int64_t needed, const card_file_texts& texts,
                                    const std::function<bool(int64_t code)>& counts,
                                    const std::function<void(int64_t code, char* rest)>& take) {
  std::vector<int> seen(static_cast<size_t>(unknown) + 1, 0);
  std::string line(kLineLength, '\0');
  int64_t counted = 0;
  while (counted < needed) {
    if (!rio.GetLine(line.data(), file)) {
      err.code = 400;
      err.message << texts.eof_text
                  << "The channel input file does not contain all the required parameters.\n"
                  << c_format("The file should contain %ld parameters.  Only %ld parameters "
                              "read.\n",
                              texts.expected_total, counted);
      throw 400;
    }
    const int64_t code = classify_card_line(line.data(), keywords, unknown);
    if (code < 0 || code > unknown) continue;
    // `take` runs before `counts`, and also for the code `unknown` itself, so it must cope with a
    // line that matched no ordinary card.
    take(code, line.data());
    if (counts(code)) {
      ++seen[static_cast<size_t>(code)];
      // A repeated card counts towards `needed`: with 3 needed, the codes 1, 1, 2 end the loop
      // with card 3 unread. The caller therefore has to check the returned counts before using the
      // values.
      ++counted;
    }
  }
  return seen;
}

void refuse_duplicate_cards(const std::vector<int>& counts, err_struct& err,
                            const card_file_texts& texts) {
  for (int n : counts) {
    if (n <= 1) continue;
    if (texts.duplicate_code != 0) throw texts.duplicate_code;
    err.code = 400;
    err.message << texts.duplicate_text;
    throw 400;
  }
}
