// The opening part of the run record: an echo of the case and of every setting that governs the
// run, written once per fresh run before any model run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kalddata.h"
#include "matrix_writers.h"

namespace kald {

// Values that the driver works out before it writes the opening part.
struct RunRecordValues {
  std::int32_t regularisation = 0;            // 1 in regularisation mode
  std::int32_t prediction_group = 0;          // index of the group "predict"; 0 outside predictions
  std::vector<std::int32_t> increment_bound;  // per parameter group (element g - 1)
  std::int32_t factor_limited = 0;
  std::int32_t relative_limited = 0;
  double factor_limit = 0.0;
  std::int32_t covariance_assigned = 0;
  double predictive_noise_weight = 0.0;
  std::int32_t targets_by_group = 0;
};

// The driver values as they follow from `kalddata` alone.
RunRecordValues run_record_values(const KaldData& d);

// The stored forms of settings that the run uses and the opening part shows: the count of phi
// values less one (at least 1), no initial lambda below 0 (then a single trial lambda), and no
// automatic user intervention under "noaui".
void normalise_recorded_settings(KaldData& d);

// Writes the opening part on the unit `kalddata.irec`: 0, or 1 with message 26 formed when a
// write failed (what was written stays).
void wrtall_(int& ifail, const RunRecordValues& values);

// Opens the run record (trimmed case name + ".rec") on `kalddata.irec`, stores the recorded
// settings and writes the opening part with the driver values that follow from `kalddata`:
// 0, or 1 with message 6 (the record cannot be opened) or 26 formed.
void open_record_with_opening_part(int& ifail);

// Pieces shared by the sections of the opening part.
namespace record_text {

// An integer as left-adjusted text of `length` characters, trimmed.
std::string left_int(std::int32_t value, std::size_t length);
// An internal write of one value into `length` characters (blank when it does not fit).
std::string internal(std::size_t length, std::string_view layout, const EditValue& value);
std::string trimmed(std::string_view text);
std::string left_adjusted(std::string_view text);
inline std::string_view yes_no(bool yes) { return yes ? "yes" : "no"; }

}  // namespace record_text

// Sections 17 to 20: control settings and the settings of the special modes.
void write_control_settings(RecordLines& out, const RunRecordValues& values, bool split_written);
void write_mode_settings(RecordLines& out, const RunRecordValues& values);

}  // namespace kald
