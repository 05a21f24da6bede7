/*
 * Reads the project file line by line and carries out each card as soon as its line is read. A
 * keyword is turned into a card code through the card table, and the code then selects an effect,
 * which gets the rest of the line and a context holding references to the option records and
 * stores. A second entry point scans for the project folder card only. Lines come through the
 * replacement layer, so tags are already replaced when a keyword is looked up.
 */
#include "project_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// Equal length is required first, so a keyword never matches as a mere prefix of a longer token
// and the loop stays inside both strings. Only A to Z are folded.
bool same_keyword(const char* token, const char* keyword) {
  const size_t length = std::strlen(keyword);
  if (std::strlen(token) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(token[i]) != lower(keyword[i])) return false;
  }
  return true;
}

[[noreturn]] void throw_project_error(const std::string& text) {
  err_struct error;
  error.code = 400;
  error.message << text;
  throw error;
}

}  // namespace

int64_t caGetTAVRINCommand(char* line, int64_t quiet) {
  char token[kTokenLength] = {};
  // A line without a token counts as ignorable and gives no warning.
  if (!daReadString(line, token)) return project_card::kNone;
  daMakeLowercase(token);
  if (token[0] == '#' || std::strcmp(token, "vul") == 0 || std::strcmp(token, "metric") == 0) {
    return project_card::kNone;
  }
  // The first matching row wins, so the order of the table matters if a keyword occurs twice.
  for (const card_row& row : project_card_rows()) {
    if (same_keyword(token, row.keyword)) return row.code;
  }
  // The model runs in one process, whose number is 0, so only quiet keeps the warning back.
  if (quiet != 1) c_printf("Warning: unknown card found in the project file: %s\n", token);
  return project_card::kNone;
}

void caReadTAVRINProject(const char* project_file, tavrinoptions& options,
                         tavrinjobcontrolrecord& job, tavrinprecip& precip, int64_t quiet,
                         replace_io& rio, timeseries& time_series,
                         elevation_series_store& elev_series) {
  gFILE file(&rio);
  if (!file.open(project_file, "r")) {
    throw_project_error(std::string("Error opening project file named: ") + project_file + "\n");
  }
  std::vector<char> line(kLineLength);
  // The header must match as a whole line and in upper case, unlike card keywords, whose case is
  // ignored.
  if (!rio.GetLine(line.data(), file) || (std::strcmp(line.data(), "VESKAPROJECT") != 0 &&
                                          std::strcmp(line.data(), "TAVRINPROJECT") != 0)) {
    throw_project_error(std::string("File ") + project_file +
                        " does not Appear to be a Valid VESKA/TAVRIN Project file\n"
                        "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix "
                        "machine?\n");
  }
  // The records are reset only after the header is accepted, so a wrong file leaves them
  // untouched. Resetting later would wipe what the cards have set.
  options.reset();
  job.reset();
  precip.reset();
  card_context context{options, job, precip, rio, time_series, elev_series};
  // An effect runs before the next line is read, so a card that changes the replacement layer acts
  // on the lines below it, not on those above.
  while (rio.GetLine(line.data(), file)) {
    const int64_t code = caGetTAVRINCommand(line.data(), quiet);
    // A card that throws leaves the file to the handle's destructor, which closes it.
    if (const card_effect effect = project_card_effect(code)) effect(context, line.data());
  }
  file.close();
}

// The first project folder card ends the search. The header is not checked here, and no other card
// is carried out.
void caReadTAVRINProjectPath(const char* project_file, replace_io& rio) {
  gFILE file(&rio);
  if (!file.open(project_file, "r")) {
    throw_project_error(std::string("Error opening project file named: ") + project_file + "\n");
  }
  std::vector<char> line(kLineLength);
  while (rio.GetLine(line.data(), file)) {
    if (caGetTAVRINCommand(line.data(), 0) == project_card::kProjectFolder) {
      char token[kTokenLength] = {};
      daReadString(line.data(), token);
      rio.SetProjectFolder(token);
      file.close();
      return;
    }
  }
  file.close();
  const std::string name = project_file;
  const size_t backslash = name.rfind('\\');
  // The backslash is kept: "C:\runs\a.prj" gives "C:\runs\". A name without one leaves the folder
  // as it was.
  if (backslash != std::string::npos) rio.SetProjectFolder(name.substr(0, backslash + 1).c_str());
}
