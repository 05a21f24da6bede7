#pragma once

#include <cstdint>

#include "option_records.h"
#include "project_cards.h"

class replace_io;
class timeseries;
class elevation_series_store;

// Takes the keyword off the front of one card line and gives its card code; the line then
// holds the card's values. An unknown keyword is warned about unless quiet is 1.
int64_t caGetTAVRINCommand(char* line, int64_t quiet);

// Fills the three option records from the project file, carrying out every card as it is read
// (cards that read other files read them at once). Failures throw, and the file is closed: an
// err_struct with code 400 for a project file that is missing or has no valid header or for an
// XY boundary input card, code 79 with the family's kind for a nutrient card before NUTRIENTS;
// the integers 103 and 104 for bad calibration words; the integer 400 (text in the run's error
// record) for failures of the files the cards read.
void caReadTAVRINProject(const char* project_file, tavrinoptions& options,
                         tavrinjobcontrolrecord& job, tavrinprecip& precip, int64_t quiet,
                         replace_io& rio, timeseries& time_series,
                         elevation_series_store& elev_series);

// Sets the replacement layer's project folder from the project file's project_folder card, or
// else from the part of the file name up to its last backslash.
void caReadTAVRINProjectPath(const char* project_file, replace_io& rio);
