#pragma once

// What a run of the small watershed prints and writes while nothing moves water: the lines of
// the event start, the first screen line and the end of a single event, and the totals
// section of the summary with every volume 0.

#include <string>

namespace event_cycle {

// After "Running....": the event start of a single event of `minutes`.
inline std::string event_start(const std::string& minutes) {
  return "Initialized Arrays\nsimulation duration " + minutes + " minutes\n";
}

// The screen line of the first pass at 1 June 2005 00:00, and the end of the event.
inline const std::string kFirstScreenLine =
    "event  1 elapsed time     0.00   6/01/2005 00:00:00 Qout=      0.00000000 cms\n";
inline const std::string kSingleEventEnd = "Event   1 is over due to single event criteria \n";

// The screen line and the end as a regular expression; the event start holds no special
// character.
inline const std::string kEventLinesPattern =
    "event  1 elapsed time     0\\.00   6/01/2005 00:00:00 Qout=      0\\.00000000 cms\n"
    "Event   1 is over due to single event criteria \n";

// The totals section of a plain run (no lakes, no groundwater, no soil layer) with nothing
// moved: the overall error is 0 / 0 as the C library prints it.
inline const std::string kZeroTotals =
    "\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \nAll volumes are in cubic meters \n"
    " \n"
    "Initial volume on surface=                                0.00 \n"
    "Initial volume in channels=                               0.00 \n"
    "Initial volume in soils=                                  0.00 \n"
    "Initial volume in groundwater=                            0.00 \n"
    "\n"
    "Final volume on surface=                                  0.00\n"
    "Final volume in channels=                                 0.00\n"
    "Final volume in soils=                                    0.00\n"
    "Final volume in groundwater=                              0.00\n"
    "Final volume of snow=                                     0.00\n"
    "Final volume of melt water =                              0.00\n"
    "\n"
    "Total amount of precip=                                   0.00\n"
    "Total amount of interception=                             0.00\n"
    "Total amount of canopy sublimation=                       0.00\n"
    "Total amount of infiltration=                             0.00\n"
    "Total amount of evaporation=                              0.00\n"
    "Total direct evaporation=                                 0.00\n"
    "Total amount of exfiltration=                             0.00\n"
    "\n"
    "Total downward flux from unsaturated zone=                0.00\n"
    "Total flux of gw across bounds=                           0.00\n"
    "Total overland point sources=                             0.00\n"
    "Total channel point sources=                              0.00\n\n"
    "\n"
    "Total lateral inflow into channels=                       0.00\n"
    "Total amount of discharge=                                0.00\n"
    "\n"
    "Mass balance error of surface components =                0.000000 percent\n\n"
    "Overall mass balance error =                                  -nan percent\n \n";

}  // namespace event_cycle
