#pragma once

// The preparation that every control-file calibration makes before its searches: the control
// record, its template and instruction files, the case's names and its four open output files.

#include <cstdint>
#include <cstdio>

#include "calibration_core.h"

struct control_file_session {
  KALDControlFile kcf{};
  FileWrite fw;
  FileWrite2 tpl;
  FileWrite2 ins;
  std::FILE* rec = nullptr;
  std::FILE* sen = nullptr;
  std::FILE* mtt = nullptr;
  std::FILE* par = nullptr;

  control_file_session() = default;
  control_file_session(const control_file_session&) = delete;
  control_file_session& operator=(const control_file_session&) = delete;
  // Closes whatever is open, each file once.
  ~control_file_session();
};

// The three lines that refuse a "prediction" control file.
struct prediction_refusal {
  const char* lines[3];
};

// Reads and checks the control file, opens its template and instruction files, deletes the
// stop file, refuses prediction mode, a case without adjustable parameters or with a value
// outside its bounds, and opens the four output files (the record and sensitivity files for
// appending after "/r"). 0 when the searches may start, else 1 after the message.
int16_t open_control_file_session(int argc, char** argv, const prediction_refusal& refusal,
                                  control_file_session& s);

// Opens a file or says "Cannot open"; null when it failed.
std::FILE* open_or_report(const char* name, const char* mode);
