#pragma once

// The control-file calibrations of the model program: the control record with its working
// state, the case's file names and open file tables, the model-run hook, and the routines of
// the local search and its services. Tables over parameters, observations and groups are
// 1-based (entry 0 unused); routines return 0 on success and 1 on failure.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "one_based_library.h"

struct ParameterGroupEntry {
  std::string pargpnme;
  std::string inctyp;
  double derinc = 0.0;
  double derinclb = 0.0;
  std::string forcen;
  double derincmul = 0.0;
  std::string dermthd;
};

struct ParameterEntry {
  std::string parnme;
  std::string partrans;
  std::string parchglim;
  double parval = 0.0;  // base-10 logarithm for a "log" parameter
  double previous_value = 0.0;
  double perturbed1 = 0.0;
  double perturbed2 = 0.0;
  double parlbnd = 0.0;
  double parubnd = 0.0;
  std::string pargp;
  double scale = 0.0;
  double offset = 0.0;
  int64_t dercom = 0;
  std::string tied_name;
  std::string partied;
  int64_t parent = 0;
  double tied_ratio = 0.0;
  int64_t at_upper = 0;
  int64_t at_lower = 0;
  int64_t frozen = 0;
  int64_t held = 0;
  double sensitivity = 0.0;
  int64_t is_iw = 0;
  std::string iw_name;
};

struct ObservationGroupEntry {
  std::string obgnme;
  double phi_contribution = 0.0;
};

struct ObservationEntry {
  std::string obsnme;
  double obsval = 0.0;
  double sim0 = 0.0;
  double sim1 = 0.0;
  double sim2 = 0.0;
  double weight = 0.0;
  std::string obgnme;
};

struct TemplateFileEntry {
  std::string tempfle;
  std::string infle;
  std::vector<int64_t> tag_params;  // ntags + 1 entries
  int64_t ntags = 0;
  std::vector<long> delimiter_pos;  // at most 10,000 positions
};

struct InstructionFileEntry {
  std::string insfle;
  std::string outfle;
};

struct PriorInfoEntry {
  std::string pilbl;            // at most 23 characters
  std::vector<double> factors;  // nterms + 1 entries
  std::string term_names[11];   // 1 to 10 used
  int64_t nterms = 0;
  double pival = 0.0;
  double weight = 0.0;
  std::string obgnme;
};

struct KALDControlFile {
  std::string first_line;
  std::string section_line;
  std::string rstfle;
  std::string kaldmode;
  int64_t nadj = 0;
  int64_t nfixed = 0;
  int64_t ntied = 0;
  int64_t nfrozen = 0;
  int64_t nheld = 0;
  int64_t npar = 0;
  int64_t nobs = 0;
  int64_t npargp = 0;
  int64_t nprior = 0;
  int64_t nobsgp = 0;
  int64_t ntplfle = 0;
  int64_t ninsfle = 0;
  std::string precis;
  std::string dpoint;
  int64_t numcom = 0;
  int64_t jacfile = 0;
  int64_t messfile = 0;
  double rlambda1 = 0.0;
  double rlamfac = 0.0;
  double phiratsuf = 0.0;
  double phiredlam = 0.0;
  int64_t numlam = 0;
  double relparmax = 0.0;
  double facparmax = 0.0;
  double facorig = 0.0;
  int64_t reserved_integer = 0;
  double phiredswh = 0.0;
  std::string reserved_word;
  int64_t noptmax = 0;
  double phiredstp = 0.0;
  int64_t nphistp = 0;
  int64_t nphinored = 0;
  double relparstp = 0.0;
  int64_t nrelpar = 0;
  int64_t icov = 0;
  int64_t icor = 0;
  int64_t ieig = 0;
  int64_t method = 0;
  int64_t full_update = 0;
  double full_update_threshold = 0.0;
  int64_t cyclic_columns = 0;
  double repulsion_distance = 0.0;
  int64_t mlsl_sample_size = 0;
  double mlsl_reduction = 0.0;
  double mlsl_sigma = 0.0;
  double mlsl_distance = 0.0;
  std::string project_file;
  double phi_ratio = 0.0;
  int64_t svdmode = 0;
  int64_t maxsing = 0;
  double eigthresh = 0.0;
  int64_t eigwrite = 0;
  std::vector<ParameterGroupEntry> groups;
  std::vector<ParameterEntry> params;
  std::vector<ObservationGroupEntry> obsgroups;
  std::vector<ObservationEntry> obs;
  std::string prerun_command;
  std::string postrun_command;
  std::vector<TemplateFileEntry> templates;
  std::vector<InstructionFileEntry> instructions;
  std::vector<PriorInfoEntry> prior;
  double phimlim = 0.0;
  double phimaccept = 0.0;
  double fracphim = 0.0;
  double wfcurrent = 0.0;
  double wfinit = 0.0;
  double wfmin = 0.0;
  double wfmax = 0.0;
  double wffac = 0.0;
  double wftol = 0.0;
  int64_t niw = 0;
};

// The case's output file names.
struct FileWrite {
  std::string case_name;
  std::string rec_name;
  std::string sen_name;
  std::string mtt_name;
  std::string par_name;
  std::string rst_name;
};

// Open template or instruction files: slot i for file i (1 to 25), null when closed.
struct FileWrite2 {
  std::FILE* files[26] = {};
};

// ---- Model-run hook ----
// One complete model run in this process on a project file, with the command line's mode word.
using calibration_model_run = int64_t (*)(const char* project_file, const char* mode);
void set_calibration_model_run(calibration_model_run run);
calibration_model_run get_calibration_model_run();

// ---- Control record services ----
int16_t FilesNamesForWrite(char** argv, FileWrite& fw);
// Writes "values.in" from slot 0 (parval), 1 (perturbed1) or 2 (perturbed2).
void GenerateValuesInput(KALDControlFile& kcf, int64_t slot);
void ErrorMessage();
// Tables sized from input counts must stay within what memory can hold (at most 1e8 values,
// the product taken in floating point so that it cannot overflow); otherwise the memory
// message is printed and false returned.
bool table_fits(double rows, double cols);
void Delay();

// ---- Instruction files and the in-process run ----
int16_t OpenKALDInstructionFiles(KALDControlFile& kcf, FileWrite2& ins);
int16_t CloseKALDInstructionFiles(KALDControlFile& kcf, FileWrite2& ins);
// Reads OUTFLE of instruction file `index` (1-based) into observation slot 0, 1 or 2.
int16_t ModelCommandLineOutput(KALDControlFile& kcf, const FileWrite& fw, int64_t index,
                               int64_t slot, FileWrite2& ins);
// One model run: deletes every OUTFLE, writes "values.in" from `value_slot`, runs the model
// through the hook with argv[1], runs the post-run command, counts the call, sets the
// observations' `output_slot` to NaN and reads the instruction files into it, then polls the
// stop file when `poll_stop` is set. `counted`, when given, runs right after the call is counted,
// before the outputs are read.
int16_t run_model_once(KALDControlFile& kcf, char** argv, int64_t value_slot, int64_t output_slot,
                       const FileWrite& fw, FileWrite2& ins, int64_t& model_calls, bool poll_stop,
                       const std::function<void()>& counted = {});

// ---- Objective function, lambda and statistics ----
int16_t AdjustableYesNo(KALDControlFile& kcf, int64_t param,
                        int64_t& kind);  // 0 adj, 1 fix, 2 tied
int16_t NumAdjustableParams(KALDControlFile& kcf);
int16_t DetermineTiedParamRatios(KALDControlFile& kcf);
int16_t IndexMapping(KALDControlFile& kcf, int64_t* map);
int16_t FindInIndexes(KALDControlFile& kcf, int64_t param, const int64_t* map, int64_t& position);
int16_t ComputeChiSquare(KALDControlFile& kcf, int64_t slot, double& phi);
int16_t ComputeRegulObjFunc2(KALDControlFile& kcf, double** prior_matrix, double& prior_phi);
int16_t MarquardtLambdaUpdate(double start_lambda, double& previous_lambda, int64_t& raised,
                              double latest_phi, const double* trial_phis, int64_t trials,
                              KALDControlFile& kcf);
int16_t Students_t_95(int64_t dof, double& t);
double alphak(KALDControlFile& kcf, int64_t k, double& distance);
// A parameter's stored value as the model sees it: 10^value for a "log" parameter.
double natural_value(const ParameterEntry& p, double stored);
// Tied parameters follow their parents in slot 0 (parval), 1 or 2.
void refresh_tied_parameters(KALDControlFile& kcf, int64_t slot);

// ---- Stop tests, restart and stop files ----
int16_t StopCheck(std::FILE* rec, int64_t iteration, int64_t lowest_iteration,
                  int64_t small_change_count, const double* phi_history, double lowest_phi,
                  double phi, KALDControlFile& kcf, int64_t& stop, int64_t model_calls);
int16_t CheckToEndCurrentIteration(std::FILE* rec, double start_phi, int64_t trials,
                                   const double* trial_phis, KALDControlFile& kcf, int64_t& best);

// The search's own values saved in the restart file besides those of the record (method,
// update settings, phi_ratio, sim0, sim1, parval, phi_contribution, rlambda1).
struct restart_values {
  double** jacobian = nullptr;            // nobs + nprior rows, nadj columns (caller's)
  double** jacobian_perturbed = nullptr;  // as last computed from perturbation runs
  int64_t iteration = 0;
  double phi = 0.0;
  double phi_start = 0.0;
  std::vector<double> phi_history;  // 1-based, iterations 1 to `iteration`
  std::vector<double> best_params;  // 1-based, npar
  std::vector<double> best_sims;    // 1-based, nobs
  double lowest_phi = 0.0;
  int64_t lowest_iteration = 0;
  int64_t three_point = 0;
  double max_relative_change = 0.0;
  int64_t small_change_count = 0;
  double last_relative_change = 0.0;
  std::vector<double> previous_adjustable;  // 1-based, nadj
  int64_t model_calls = 0;
  int64_t cyclic_position = 0;
};
// A file that cannot be created is reported and not written; the search goes on.
int16_t WriteRSTFile(const restart_values& v, KALDControlFile& kcf, const FileWrite& fw);
// Ends the process with status 1 when the file cannot be opened.
int16_t ReadRSTFile(restart_values& v, KALDControlFile& kcf, const FileWrite& fw);
int16_t CheckSTPFile();

// ---- Reports ----
int16_t WriteDataToScreen(double phi_measured, double phi_regul, double phi, KALDControlFile& kcf,
                          const FileWrite& fw);
int16_t WriteDataToFiles(std::FILE* rec, std::FILE* par, double phi_measured, double phi_regul,
                         double phi, KALDControlFile& kcf);
int16_t WriteDataToScreen2(KALDControlFile& kcf, int64_t iteration, int64_t model_calls, double a,
                           double b, double c);
int16_t WriteDataToFiles2(KALDControlFile& kcf, std::FILE* rec, int64_t iteration,
                          int64_t model_calls, double a, double b, double c);
// Singular flag: 0 matrices available, 1 normal matrix singular, 2 degrees of freedom not
// positive (covariance not computed).
constexpr int16_t kTooFewDegreesOfFreedom = 2;
int16_t WriteDataToFiles3(std::FILE* rec, double phi, double** cov, double** cor, double** eigvec,
                          const double* eigval, KALDControlFile& kcf, int16_t singular,
                          double** prior_matrix);

// ---- Local search (Gauss-Marquardt-Levenberg or secant) ----
int16_t GML(int argc, char** argv, KALDControlFile& kcf, FileWrite fw, std::FILE* rec,
            std::FILE* sen, std::FILE* mtt, std::FILE* par, FileWrite2& tpl, FileWrite2& ins);
int16_t ModelSensitivityMatrix(KALDControlFile& kcf, int64_t* map, double** jacobian,
                               int64_t& model_calls, int64_t three_point, FileWrite2& tpl,
                               FileWrite fw, FileWrite2& ins, int64_t iteration,
                               int64_t& cyclic_state, char** argv);
int16_t GMLParameterUpgrade1a2(double** jacobian, double** prior_matrix, double** weights,
                               KALDControlFile& kcf, double* upgrade);
int16_t OptimalUpgradeLength(double** jacobian, double** prior_matrix, double** weights,
                             KALDControlFile& kcf, double* upgrade);
int16_t UpdateParameters2(double** jacobian, double** prior_matrix, double** weights,
                          KALDControlFile& kcf, double* upgrade, int64_t* map, std::FILE* rec);
int16_t BroydenRankOneUpdate(KALDControlFile& kcf, double** jacobian, double** prior_matrix);
int16_t CheckForInsensitiveParameters(KALDControlFile& kcf, double** jacobian,
                                      double** prior_matrix, std::FILE* rec);
int16_t WriteSenFile(KALDControlFile& kcf, double** jacobian, double** prior_matrix,
                     int64_t iteration, std::FILE* sen, int64_t final_block, FileWrite fw);
int16_t ParamCovMatrix(double** jacobian, double** weights, double phi, double** cov,
                       KALDControlFile& kcf, int16_t& singular);
int16_t ParamCorCoeffMatrix(double** cov, double** cor, KALDControlFile& kcf);
