// Instruction files: the in-memory instruction set and its reading of the model output files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kald_array.h"
#include "kalddata.h"

namespace kald {

// The instruction files of a case, held in memory for all runs of the process. The sizes come
// from `ioctl_`; the item tables are filled on the process's first run (`modcal`(2) = 1) and
// sized from the items actually met, so duplicate observation items and several line advances
// on one line cannot overrun them.
struct instruction_set {
  // Sizes measured by `ioctl_`.
  std::int32_t nladv = 0;
  std::int32_t ninstr = 0;
  std::int32_t nchar = 0;
  std::int32_t maxlen = 0;
  // Marker delimiter per instruction file (filled by `ioctl_`).
  KaldArray<char> insmrk;

  // Every stored line back to back and the 1-based start of each.
  std::string instext;
  std::vector<std::int32_t> linestart;

  // Item tables, in order of appearance.
  std::vector<std::int32_t> advcount;
  std::vector<std::int32_t> obsitem;
  std::vector<std::int32_t> itemcol1;
  std::vector<std::int32_t> itemcol2;

  // Set by the first run that read every model output file; until then each run fills the
  // tables afresh.
  bool tables_complete = false;

  bool loaded() const { return !linestart.empty(); }
  std::string_view stored_line(int i) const;  // 1-based
};

// Tabs become single blanks.
void tabrem_(std::string& text);
// Runs of two or more blanks before the last non-blank character become one blank.
void cmprss_(std::string& text);
// Each tab moves the text after it to the column after the next multiple of 8; characters
// pushed beyond `capacity` columns are lost.
void tabrep_(std::string& line, std::size_t capacity = 2000);

// Next number token after column `pos`: `first` its first non-blank column, `last` the column
// before the next blank or comma (or `nblc`); ifail 1 when only blanks follow up to `nblc`.
void getnxt_(int& ifail, std::string_view line, int pos, int& first, int& last, int nblc);
// Widens or narrows c1:c2 of a semi-fixed item to the number that touches them.
void gettot_(int& ifail, std::string_view line, int& c1, int& c2, int nblc);

// Loads the instruction files into `set` (message 78 when one cannot be opened). The file names
// are those of the case, or of a slave's own directory for the readers that share this code.
void load_instruction_set(int& ifail, int ninsfle, const KaldArray<Text200>& insfle,
                          const KaldArray<Text200>& outfle, instruction_set& set);

// How the reader reaches a model output file: the name as given, or the path to open for it.
using output_file_locator = std::function<std::string(std::string_view name)>;

// Runs the instruction set against the model output files and fills `obs` (1..nobs; -1.1e300
// where nothing was read). ifail 0 success, 1 a model output problem, 2 an instruction set
// problem; the message is in `kalddata.errmsg` (with the instruction line in `errmsg_add`).
// `dertol` 1 tolerates a model output file that is missing.
void outrd_(int& ifail, int nobs, instruction_set& set, KaldArray<double>& obs,
            const KaldArray<Text20>& aobs, int dertol, const output_file_locator& locate = nullptr);

}  // namespace kald
