// Presence flags of the grid tables of a mapping-table file and the list printed at start-up.
#include <cstdio>
#include <cstring>
#include <string>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "mapping_table_flags.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

constexpr int64_t kSedimentsCode = 9;
constexpr int64_t kContaminantsCode = 11;
constexpr std::size_t kLabelWidth = 35;

// The checks print in this order, positions into the storage-ordered entry table: Snow Canopy
// Interception follows Evapotranspiration.
constexpr int kCheckOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 33,
                               11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                               23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34};
// A new entry in kMasterTableFlagEntries needs its position added above, or the build stops here.
// Only the lengths are compared, so keep each position listed once.
static_assert(std::size(kCheckOrder) == std::size(kMasterTableFlagEntries));

}  // namespace

std::string mtable_presence_line(const char* label, int64_t present) {
  std::string line = "  ";
  line += label;
  const std::size_t length = std::strlen(label);
  // The test also keeps the unsigned subtraction from wrapping. A label of 24 characters such as
  // Snow Canopy Interception gets 35 - 24 = 11 dots; one of 35 or more gets none.
  if (length < kLabelWidth) line.append(kLabelWidth - length, '.');
  line += present != 0 ? "Y\n" : "N\n";
  return line;
}

void GISMTable::SetupMTableFlags(const char* mtable_file, master_table_flags& flags, int64_t trof,
                                 int64_t trof_id, const char* trof_path, int64_t quiet) {
  {
    // This handle only proves that the file opens; it ends with the block, before the checks open
    // the same file themselves. On failure the flags keep the values they came with.
    gFILE file(rio);
    if (!file.open(mtable_file, "r")) {
      if (err != nullptr) err->set_file_name(mtable_file);
      report(64);
      return;
    }
  }
  if (quiet != 1) {
    c_printf(
        "\nChecking for presence and consistency of 2D grid mapping tables in the mapping "
        "table file...\n");
  }
  for (const int position : kCheckOrder) {
    const master_table_flag_entry& entry = kMasterTableFlagEntries[position];
    do_mtable_check(flags.*entry.flag, entry.card_code, mtable_file, trof, trof_id, trof_path,
                    entry.name, quiet);
  }
}

void GISMTable::do_mtable_check(int64_t& flag, int64_t code, const char* mtable_file, int64_t trof,
                                int64_t, const char*, const char* label, int64_t quiet) {
  gFILE file(rio);
  file.open(mtable_file, "r");
  std::string index_name;
  // The result of the search is provisional: the count line or the index map below can still
  // overrule it.
  flag = SearchToCard(file, code, index_name);

  if (code == kSedimentsCode || code == kContaminantsCode) {
    // These sections have no index map: their count line decides.
    const char* count_card = code == kSedimentsCode ? "NUM_SED" : "NUM_CONTAM";
    if (file != nullptr && next_line(file)) {
      char token[kTokenLength];
      // Compares only the length of the card name, so a longer token that starts with it matches
      // too. Without a match the search result stands.
      if (daReadString(line_.get(), token) &&
          std::strncmp(token, count_card, std::strlen(count_card)) == 0) {
        int64_t count = 0;
        daReadLong(line_.get(), count);
        // NUM_SED 3 gives 1 and NUM_SED 0 gives 0, so a section that lists nothing is reported as
        // N.
        flag = count > 0 ? 1 : 0;
      }
    }
  } else if (flag == 1) {
    if (trof != 0) {
      // The TROF property-path check answers that no table is present.
      flag = 0;
    } else {
      gFILE map(rio);
      // The section counts as present only when the index map it names can be opened.
      flag = map.open(index_name.c_str(), "r") ? 1 : 0;
    }
  }

  if (quiet != 1) c_printf("%s", mtable_presence_line(label, flag));
}
