#pragma once

#include <cstdint>

#include "option_records.h"

class replace_io;
class timeseries;
class elevseries;

// Card codes of the project file.
namespace project_card {
constexpr int64_t kNone = 185;  // comments, empty lines, ignored and unknown keywords
constexpr int64_t kTimeSeriesFile = 312;
constexpr int64_t kElevSeriesFile = 314;
constexpr int64_t kReplaceParams = 376;
constexpr int64_t kReplaceVals = 377;
constexpr int64_t kReplaceLine = 378;
constexpr int64_t kReplaceFolder = 379;
constexpr int64_t kNumThreads = 390;
constexpr int64_t kProjectFolder = 396;
}  // namespace project_card

// Takes the keyword off the front of one card line and gives its card code; the line then
// holds the card's values. An unknown keyword is warned about unless quiet is 1.
int64_t caGetTAVRINCommand(char* line, int64_t quiet);

// Fills the three option records from the project file, carrying out the cards that reach the
// replacement layer and the series stores at the moment they are read. Failures throw: an
// err_struct with code 400 for a project file that is missing or has no valid header, the
// integer 400 (text in the run's error record) for failures of the files the cards read.
void caReadTAVRINProject(const char* project_file, tavrinoptions& options,
                         tavrinjobcontrolrecord& job, tavrinprecip& precip, int64_t quiet,
                         replace_io& rio, timeseries& time_series, elevseries& elev_series);

// Sets the replacement layer's project folder from the project file's project_folder card, or
// else from the part of the file name up to its last backslash.
void caReadTAVRINProjectPath(const char* project_file, replace_io& rio);
