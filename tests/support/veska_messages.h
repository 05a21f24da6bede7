#pragma once

// Lines the veska program prints whatever the project: the banner of a one-thread run, the end
// of the project file's reading, and the closing line of a run refused at start-up.

#include <string>

namespace veska_messages {

inline const std::string kBanner1 =
    "Parallel version of VESKA (8.0\xE1) with SCE (OpenMP), 1 total threads.\n";
inline const std::string kFinished = "\nfinished reading project file\n";
inline const std::string kPremature =
    "VESKA ending prematurely. Please correct errors.VESKA Terminated.\n";

}  // namespace veska_messages
