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

void set_defaults(tavrinoptions& options) {
  options.max_courant_number = 0.04;
  options.m_river = 1.0;
  options.m_lake_value = 10.0;
  options.event_min_q = 0.1;
  options.soil_moist_depth = 0.4;
  options.soil_erosion_method = 1;
  options.overtype = 2;
  options.richards_weight = 1.0;
  options.richards_dtheta_max = 0.0025;
  options.richards_k_option = 2;
  options.richards_iter_max = 1;
  options.richards_upper_option = 1;
  options.aquifer_delta_z = -999.9;
  options.gw_timestep = 1.0;
  options.gw_lsor_con = 0.00001;
  options.single_unsat_sat = 0.75;
  options.kinetics_timestep_factor = 1.0;
  options.chan_ph = 7.2;
  options.cfgi_index = 83.0;
  options.cfgi_k = 0.5;
  options.yrm_event_num = -1;
  options.x_freq = -1;
  options.xwin_width = 1000;
  options.xwin_height = 660;
  options.calib_comp_data = 2;
  options.calib_obj_func = 2;
}

}  // namespace

int64_t caGetTAVRINCommand(char* line, int64_t quiet) {
  char token[kTokenLength] = {};
  if (!daReadString(line, token)) return project_card::kNone;
  daMakeLowercase(token);
  if (token[0] == '#' || std::strcmp(token, "vul") == 0 || std::strcmp(token, "metric") == 0) {
    return project_card::kNone;
  }
  for (const card_row& row : project_card_rows()) {
    if (same_keyword(token, row.keyword)) return row.code;
  }
  // The model runs in one process, whose number is 0, so only quiet keeps the warning back.
  if (quiet != 1) c_printf("Warning: unknown card found in the project file: %s\n", token);
  return project_card::kNone;
}

void caReadTAVRINProject(const char* project_file, tavrinoptions& options,
                         tavrinjobcontrolrecord& job, tavrinprecip& precip, int64_t quiet,
                         replace_io& rio, timeseries& time_series, elevseries& elev_series) {
  gFILE file(&rio);
  if (!file.open(project_file, "r")) {
    throw_project_error(std::string("Error opening project file named: ") + project_file + "\n");
  }
  std::vector<char> line(kLineLength);
  if (!rio.GetLine(line.data(), file) || (std::strcmp(line.data(), "VESKAPROJECT") != 0 &&
                                          std::strcmp(line.data(), "TAVRINPROJECT") != 0)) {
    throw_project_error(std::string("File ") + project_file +
                        " does not Appear to be a Valid VESKA/TAVRIN Project file\n"
                        "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix "
                        "machine?\n");
  }
  options.reset();
  job.reset();
  precip.reset();
  set_defaults(options);
  card_context context{options, job, precip, rio, time_series, elev_series};
  while (rio.GetLine(line.data(), file)) {
    const int64_t code = caGetTAVRINCommand(line.data(), quiet);
    // A card that throws leaves the file to the handle's destructor, which closes it.
    if (const card_effect effect = project_card_effect(code)) effect(context, line.data());
  }
  file.close();
}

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
  if (backslash != std::string::npos) rio.SetProjectFolder(name.substr(0, backslash + 1).c_str());
}
