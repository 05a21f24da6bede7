// The soil of the small long-term test projects: Deardorff evapotranspiration over uniform
// albedo and Green-Ampt redistribution maps, and a day of January weather.
#pragma once

#include <string>
#include <utility>

namespace long_term_soil {

// The uniform maps, file and value, that kCards names.
inline constexpr std::pair<const char*, const char*> kMaps[] = {
    {"alb.asc", "0.2"}, {"ks.asc", "1.0"},   {"hc.asc", "10"},  {"phi.asc", "0.45"},
    {"lam.asc", "0.3"}, {"thr.asc", "0.05"}, {"thi.asc", "0.2"}};

inline const std::string kCards =
    "ET_CALC_DEARDORFF\nALBEDO \"alb.asc\"\nINF_REDIST\nCONDUCTIVITY \"ks.asc\"\n"
    "CAPILLARY \"hc.asc\"\nPOROSITY \"phi.asc\"\nPORE_INDEX \"lam.asc\"\n"
    "RESIDUAL_SAT \"thr.asc\"\nMOISTURE \"thi.asc\"\n";

// Hourly records of 10 January 2005 at the given temperature (degrees F), no wind or radiation.
inline std::string day_of_weather(const std::string& fahrenheit) {
  std::string text;
  for (int h = 0; h < 24; ++h) {
    text += "2005 1 10 " + std::to_string(h) + " 29.92 50 0 4 " + fahrenheit + " 0.0 0.0\n";
  }
  return text;
}

}  // namespace long_term_soil
