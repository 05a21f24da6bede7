#pragma once

#include <cstdint>
#include <sstream>
#include <string>

class gFILE;

// The run's error record: reporters store a numbered code (with the values and file texts its
// message needs) or append free text to `message`; main_err() issues the pending code to
// standard output and the log file and sets or clears the stop request.
struct err_struct {
  // Wide enough for a file name: the location-output messages name their file through it.
  static constexpr int kFileKindSize = 2056;  // 2055 characters and the terminator
  static constexpr int kFileNameSize = 2056;  // 2055 characters and the terminator

  int64_t code = 0;
  int64_t stop = 0;
  int64_t fatal = 0;
  int64_t value1 = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  int64_t value4 = 0;
  char file_kind[kFileKindSize] = {};
  char file_name[kFileNameSize] = {};
  gFILE* log_file = nullptr;  // not owned
  std::stringstream message;

  err_struct() = default;
  // Reporters throw such a copy; it carries the whole accumulated text to the handler.
  err_struct(const err_struct& other);
  err_struct& operator=(const err_struct& other);

  // Store file_kind and file_name, cut to their field sizes.
  void set_file_kind(const char* kind);
  void set_file_name(const char* name);

  // Writes the text unchanged (never as a format) to standard output and to log_file when set.
  void output_error(const std::string& text);
  // Issues the pending code (see error_catalogue.h).
  void main_err();
};

void main_err(err_struct* err);
