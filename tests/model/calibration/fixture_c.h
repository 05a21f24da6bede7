/*
 * Builds a small calibration problem twice, as files in a folder and as a record in memory, and
 * runs it through the calibration functions. A test writes the files, makes that folder the
 * working directory, creates a case, lets it fill the observations from a run at a known value,
 * and then starts a search. The command line, output names and instruction files are set up once
 * per case, before the first run. The model hook is shared state outside the case, so the case
 * created last decides which model runs.
 */
#pragma once

// Fixture C: the tilted plane with 60 minutes of rain whose intensity comes from the
// calibration's replacement files, its instruction file reading the outlet discharge at
// minutes 50, 55 and 59, and the record R that calibrates the intensity from a start of 20
// against the discharges of 36 mm/h. The model runs in this process through the hook.

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "calibration_core.h"
#include "plane_project.h"
#include "program_runner.h"
#include "veska_sim.h"

namespace fixture_c {

// Only the first match is changed, and a missing pattern is passed over in silence. An empty
// `from` matches at position 0 and would put `to` in front of the text.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline std::string project() {
  std::string text = plane_project::kProject;
  // Fixture S removes these two cards by their exact text, so a change here has to be made there
  // too.
  text = replaced(text, "VESKAPROJECT\n",
                  "VESKAPROJECT\nREPLACE_PARAMS \"veska.in\"\nREPLACE_VALS \"values.in\"\n");
  text = replaced(text, "TOT_TIME 120", "TOT_TIME 60");
  text = replaced(text, "MAP_FREQ 120", "MAP_FREQ 60");
  std::string rain = plane_project::kUniformRain;
  rain = replaced(rain, "RAIN_INTENSITY 36", "RAIN_INTENSITY [ri]");
  rain = replaced(rain, "RAIN_DURATION 120", "RAIN_DURATION 60");
  return text + plane_project::kRoughness + rain;
}

// The line steps are relative to the line reached before: from minute 50, l5 leads to minute 55
// and l4 to 59. Changing the first step moves all three readings.
inline const std::string kInstructions = "kif @\nl51 w w !q50!\nl5 w w !q55!\nl4 w w !q59!\n";
// Each run of the script adds one line to runs.txt, so the number of lines is the number of runs.
inline const std::string kPostRun = "#!/bin/sh\necho run >> runs.txt\n";

inline void write_post_run(const std::filesystem::path& dir, const std::string& script) {
  program_runner::write_file(dir / "post.sh", script);
  // The record starts the script as ./post.sh, which works only if the file is executable.
  chmod((dir / "post.sh").c_str(), 0755);
}

inline void write_files(const std::filesystem::path& dir) {
  plane_project::write_maps(dir);
  program_runner::write_file(dir / "plane.prj", project());
  program_runner::write_file(dir / "veska.in", "1\n[ri] \"%16.8lf\"\n");
  program_runner::write_file(dir / "plane.ins", kInstructions);
  write_post_run(dir, kPostRun);
}

inline int64_t run_plane(const char* project_file, const char* mode) {
  return main_veska(project_file, nullptr, mode);
}

// Record R with the observations still to be filled.
inline KALDControlFile record_r() {
  // The braces set the numbers not named below to zero, among them the counts of template files
  // and prior items. Each table is one longer than its count because entry 0 is unused.
  KALDControlFile k{};
  k.rstfle = "norestart";
  k.kaldmode = "estimation";
  k.npar = 1;
  k.nobs = 3;
  k.npargp = 1;
  k.nobsgp = 1;
  k.ninsfle = 1;
  k.rlambda1 = 10;
  k.rlamfac = 2;
  k.phiratsuf = 0.3;
  k.phiredlam = 0.01;
  k.numlam = 10;
  k.phiredswh = 0.1;
  k.noptmax = 10;
  k.phiredstp = 0.005;
  k.nphistp = 3;
  k.nphinored = 3;
  k.relparstp = 0.005;
  k.nrelpar = 3;
  k.method = 0;
  k.project_file = "plane.prj";
  k.prerun_command = "none";
  k.postrun_command = "./post.sh";
  k.groups.resize(2);
  k.groups[1].pargpnme = "rain";
  k.groups[1].forcen = "always_2";
  k.groups[1].dermthd = "parabolic";
  k.params.resize(2);
  ParameterEntry& ri = k.params[1];
  ri.parnme = "ri";
  ri.partrans = "none";
  ri.parval = 20;
  ri.parlbnd = 10;
  ri.parubnd = 100;
  ri.pargp = "rain";
  k.obsgroups.resize(2);
  k.obsgroups[1].obgnme = "flow";
  k.obs.resize(4);
  const char* names[] = {"", "q50", "q55", "q59"};
  for (int i = 1; i <= 3; ++i) {
    k.obs[i].obsnme = names[i];
    k.obs[i].weight = 1;
    k.obs[i].obgnme = "flow";
  }
  k.instructions.resize(2);
  k.instructions[1].insfle = "plane.ins";
  k.instructions[1].outfle = "plane.hyd";
  return k;
}

// One calibration case in the working directory: record, names, open files, command line.
struct calibration_case {
  KALDControlFile kcf;
  FileWrite fw;
  FileWrite2 tpl;
  FileWrite2 ins;
  std::vector<std::string> words{"veska", "-slm", "case.kld"};
  std::vector<char*> argv;
  std::FILE* rec = nullptr;
  std::FILE* sen = nullptr;
  std::FILE* mtt = nullptr;
  std::FILE* par = nullptr;

  explicit calibration_case(KALDControlFile record = record_r(),
                            calibration_model_run run = &run_plane)
      : kcf(std::move(record)) {
    set_calibration_model_run(run);
  }
  // A copy would hold argv pointers into the strings of the original, and both destructors would
  // close the same files.
  calibration_case(const calibration_case&) = delete;
  calibration_case& operator=(const calibration_case&) = delete;
  ~calibration_case() { close(); }

  // Observations from a run of the same hook at `truth` of the first parameter; the run's
  // traces are removed.
  void observe(double truth) {
    prepare();
    // The start value is set aside and put back, so after observe(36.0) the search still begins at
    // 20 while the observations belong to 36.
    const double start = kcf.params[1].parval;
    kcf.params[1].parval = truth;
    run_base();
    for (int64_t i = 1; i <= kcf.nobs; ++i) kcf.obs[i].obsval = kcf.obs[i].sim0;
    kcf.params[1].parval = start;
    std::remove("runs.txt");
  }

  // One run at the current values into the base slot.
  void run_base() {
    prepare();
    int64_t calls = 0;
    run_model_once(kcf, argv.data(), 0, 0, fw, ins, calls, false);
  }

  void prepare() {
    // A filled argv marks the setup as done. Later changes to the parameter table are therefore
    // not counted or paired again here.
    if (!argv.empty()) return;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    NumAdjustableParams(kcf);
    DetermineTiedParamRatios(kcf);
    OpenKALDInstructionFiles(kcf, ins);
    FilesNamesForWrite(argv.data(), fw);
  }

  void open(const char* rec_and_sen_mode = "w") {
    prepare();
    rec = std::fopen(fw.rec_name.c_str(), rec_and_sen_mode);
    sen = std::fopen(fw.sen_name.c_str(), rec_and_sen_mode);
    mtt = std::fopen(fw.mtt_name.c_str(), "w");
    par = std::fopen(fw.par_name.c_str(), "w");
  }

  int16_t gml() {
    // Files that the caller has opened are kept, so a test that wants to append calls open("a")
    // before gml().
    if (rec == nullptr) open();
    const int16_t status =
        GML(static_cast<int>(argv.size()) - 1, argv.data(), kcf, fw, rec, sen, mtt, par, tpl, ins);
    // Closing flushes the files, so a test can read the complete output as soon as gml() returns.
    close_case_files();
    return status;
  }

  void close_case_files() {
    // The loop goes over the addresses of the handles so that each can be reset to null, which
    // makes a second call from the destructor harmless.
    for (std::FILE** f : {&rec, &sen, &mtt, &par}) {
      if (*f != nullptr) std::fclose(*f);
      *f = nullptr;
    }
  }

  void close() {
    close_case_files();
    if (!argv.empty()) CloseKALDInstructionFiles(kcf, ins);
  }
};

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline int count_lines(const std::string& text) {
  int lines = 0;
  // Each line break adds 1; a last line without one is not counted.
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace fixture_c
