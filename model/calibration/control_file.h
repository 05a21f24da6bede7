#pragma once

// Reading the calibration control file, checking its template files and the opening section
// of the record file: the set-up that every control-file calibration makes first.

#include <cstdint>
#include <cstdio>

#include "calibration_core.h"

// Fills the record from the control file named by argv[2] (".kld" appended when the name has no
// "."), and writes the replacement parameter list "veska.in".
int16_t ReadKALDControlFileData(KALDControlFile& kcf, int argc, char** argv);

int16_t OpenKALDTemplateFiles(KALDControlFile& kcf, FileWrite2& tpl);
// Checks the header of every template file and finds the parameter that each tag names.
int16_t ReadKALDTemplateFiles(KALDControlFile& kcf, FileWrite2& tpl);
int16_t CloseKALDTemplateFiles(KALDControlFile& kcf, FileWrite2& tpl);

int16_t WriteInitRecFileInfo(char** argv, KALDControlFile& kcf, std::FILE* rec);
