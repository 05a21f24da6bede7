/*
 * Loads overland lake records from a text file of cards. The leading word of the first line is
 * checked, then later lines are classified by their first word; classification strips that word,
 * so the token readers see only the numbers. Lines of another kind are skipped without being
 * counted. Rejections go through one helper that throws.
 */
#include "lake_file.h"

#include <sstream>
#include <string>
#include <vector>

#include "c_format.h"
#include "card_line.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

constexpr card_keyword kLakeCard[] = {{"lake", 0}};

[[noreturn]] void refuse(const std::string& text) {
  err_struct refused;
  refused.code = 400;
  refused.message << text;
  throw refused;
}

}  // namespace

int64_t caGetLakeCard(char* line) { return classify_card_line(line, kLakeCard, 1); }

void read_lake_data(gFILE& file, int64_t /*mode*/, int64_t expected, lk* lakes, replace_io* rio) {
  std::vector<char> line(kLineLength);
  // A file without a first line passes this test and is refused below for having no cards.
  if (rio->GetLine(line.data(), file) &&
      !first_word_leads_keyword(line.data(), "veska_overland_lake_file")) {
    refuse(
        "The overland lake input data file doesn't start with VESKA_OVERLAND_LAKE_FILE card.\n"
        "The file format is invalid.");
  }
  int64_t read = 0;
  while (rio->GetLine(line.data(), file)) {
    if (caGetLakeCard(line.data()) != 0) continue;
    ++read;
    int64_t id = 0;
    double level = 0.0;
    double volume = 0.0;
    // All three reads work on the same buffer, so their order is the order of the fields on the
    // card.
    daReadInt(line.data(), id);
    daReadDouble(line.data(), level);
    daReadDouble(line.data(), volume);
    // The id picks the record: it must be one of the lakes of the lake map.
    if (id < 1 || id > expected) {
      refuse(
          c_format("Error: LAKE card %ld of the overland lake file %s names lake %ld; the "
                   "lake map has lakes 1 to %ld.\n",
                   read, file.name(), id, expected));
    }
    // A repeated id overwrites the earlier record, and each card still counts towards the total.
    lk& lake = lakes[id];
    lake.lake_wse = level;
    lake.init_wse = level;
    lake.volume = volume;
    c_printf("%ld   Elev: %.2lf   Volume: %.2lf\n", read, level, volume);
  }
  if (read == 0) {
    refuse(
        "Premature end-of-file in the overland lake input data file.\n"
        "No LAKE cards encountered before end of file.\n");
  }
  if (read != expected) {
    std::ostringstream text;
    text << "Incorrect number of LAKE cards in the overland lake input data file.\nExpected "
         << expected << "LAKE cards, read " << read << ".\n";
    refuse(text.str());
  }
}
