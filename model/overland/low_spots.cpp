#include "low_spots.h"

#include <cstdio>
#include <vector>

#include "allocators.h"
#include "card_line.h"
#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

constexpr card_keyword kSpotCard[] = {{"spot", 0}};

}  // namespace

int64_t caGetCard(char* line) { return classify_card_line(line, kSpotCard, 1); }

void read_lowspots(gFILE& file, const char* name, int64_t* count, ls** spots, replace_io* rio) {
  std::vector<char> line(kLineLength);
  if (rio->GetLine(line.data(), file) && !first_word_leads_keyword(line.data(), "lowspot")) {
    err_struct refused;
    refused.code = 400;
    refused.message << "The lowspot input file: " << name
                    << " does not start with the LOWSPOT card.\nThe file format is invalid.";
    throw refused;
  }
  int64_t n = 0;
  while (rio->GetLine(line.data(), file)) {
    if (caGetCard(line.data()) == 0) ++n;
  }
  if (n == 0) throw 147;

  std::rewind(static_cast<FILE*>(file));
  rio->GetLine(line.data(), file);
  T_1_free(spots);
  *spots = T_alloc<ls>(n);
  int64_t k = 0;
  while (k < n && rio->GetLine(line.data(), file)) {
    if (caGetCard(line.data()) != 0) continue;
    ls& spot = (*spots)[++k];
    daReadInt(line.data(), spot.row);
    daReadInt(line.data(), spot.col);
    daReadInt(line.data(), spot.direction);
    daReadDouble(line.data(), spot.crest_length);
    daReadDouble(line.data(), spot.crest_elev);
  }
  *count = n;
}

void lowspot_q(double, double, long**, const double*, double*, int64_t, ls*, int64_t, long*, lk*,
               int64_t, long*, double*, double*, long*, int64_t, long*, double*, double*, double*,
               double*, err_struct& err) {
  err.message << "lowspot_q: flow across dike low spots is not built yet\n";
  throw 400;
}
