#pragma once

#include <cstdint>
#include <span>

class tavrinoptions;
struct tavrinjobcontrolrecord;
struct tavrinprecip;
class replace_io;
class timeseries;
class elevation_series_store;

// Card codes of the project file; codes run from 0 to kCardCodeCount - 1.
namespace project_card {
constexpr int64_t kCardCodeCount = 472;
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

// Everything a card may change while the project file is read.
struct card_context {
  tavrinoptions& options;
  tavrinjobcontrolrecord& job;
  tavrinprecip& precip;
  replace_io& rio;
  timeseries& time_series;
  elevation_series_store& elev_series;
};

// Carries out one card; `values` is the card line after its keyword and is consumed.
using card_effect = void (*)(card_context& context, char* values);

struct card_row {
  const char* keyword;  // compared without regard to case
  int64_t code;
  card_effect effect;  // null for cards that are accepted and change nothing
};

// Every keyword of the project file in lookup order.
std::span<const card_row> project_card_rows();

// The effect of a card code; null for ignored codes and for codes outside the table.
card_effect project_card_effect(int64_t code);
