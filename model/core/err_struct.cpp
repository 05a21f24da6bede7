/*
 * Carries an error from the place that records it to the place that prints it. Reporters fill the
 * record, copies take it along, and main_err looks the code up in the catalogue, prints the text
 * and then adjusts the flags by the entry's class. The log file is shared between copies, not
 * duplicated.
 */
#include "err_struct.h"

#include <cstdio>
#include <cstring>

#include "error_catalogue.h"
#include "g_file.h"

namespace {

// Starts writing at the end of the copied text; without ate the next insertion would overwrite it
// from the front.
constexpr auto kAppendMode = std::ios_base::in | std::ios_base::out | std::ios_base::ate;

// A null text gives an empty field. At most N - 1 characters are taken, 2055 for the file fields,
// and memmove allows text that lies inside the field itself.
template <std::size_t N>
void copy_cut(char (&out)[N], const char* text) {
  const std::size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
  if (n > 0) std::memmove(out, text, n);
  out[n] = '\0';
}

}  // namespace

err_struct::err_struct(const err_struct& other)
    : code(other.code),
      stop(other.stop),
      fatal(other.fatal),
      value1(other.value1),
      value2(other.value2),
      value3(other.value3),
      value4(other.value4),
      log_file(other.log_file),
      message(other.message.str(), kAppendMode) {
  std::memcpy(file_kind, other.file_kind, sizeof file_kind);
  std::memcpy(file_name, other.file_name, sizeof file_name);
}

err_struct& err_struct::operator=(const err_struct& other) {
  if (this == &other) return *this;
  code = other.code;
  stop = other.stop;
  fatal = other.fatal;
  value1 = other.value1;
  value2 = other.value2;
  value3 = other.value3;
  value4 = other.value4;
  std::memcpy(file_kind, other.file_kind, sizeof file_kind);
  std::memcpy(file_name, other.file_name, sizeof file_name);
  log_file = other.log_file;
  message.str(other.message.str());
  // str() replaces the text but leaves the stream's state flags, and the write position must be
  // moved to the end for later insertions to append.
  message.clear();
  message.seekp(0, std::ios_base::end);
  return *this;
}

void err_struct::set_file_kind(const char* kind) { copy_cut(file_kind, kind); }

void err_struct::set_file_name(const char* name) { copy_cut(file_name, name); }

void err_struct::output_error(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (log_file == nullptr) return;
  FILE* log = *log_file;
  if (log != nullptr) std::fwrite(text.data(), 1, text.size(), log);
}

void err_struct::main_err() {
  if (code > 0) {
    // Runs before the class is applied, so a warning or a clearing code can take the stop request
    // back below.
    output_error("\n");
    stop = 1;
  }
  const catalogue_entry entry = catalogue_lookup(code);
  switch (entry.build) {
    case catalogue_build::none:
      break;
    case catalogue_build::fixed:
      output_error(catalogue_text(code, *this));
      break;
    case catalogue_build::appended:
      message << catalogue_text(code, *this);
      output_error(message.str());
      break;
    case catalogue_build::apart:
      output_error(message.str() + catalogue_text(code, *this));
      break;
  }
  switch (entry.kind) {
    case catalogue_class::warning:
      stop = 0;
      break;
    case catalogue_class::fatal:
      fatal = 1;
      break;
    case catalogue_class::clears:
      code = 0;
      stop = 0;
      break;
    case catalogue_class::error:
    case catalogue_class::none:
      break;
  }
}

void main_err(err_struct* err) {
  if (err != nullptr) err->main_err();
}
