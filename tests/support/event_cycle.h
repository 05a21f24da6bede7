#pragma once

// What a run of the small watershed prints and writes while nothing moves water: the lines of
// the event start, the first screen line and the end of a single event, and the totals
// section of the summary with every volume 0.

#include <string>

namespace event_cycle {

// After "Running....": the event start of a single event of `minutes`; a run of no length is
// warned about.
inline std::string event_start(const std::string& minutes) {
  const std::string no_length =
      minutes == "0" ? "Warning: TOT_TIME is not given or is 0 minutes: the run has no length.\n"
                     : "";
  return "Initialized Arrays\nsimulation duration " + minutes + " minutes\n" + no_length;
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

// The closing section of the report of an event without input on a grid of uniform roughness,
// with the map and hydrograph intervals in time steps: nothing moved, so nothing warns.
inline std::string no_rain_warnings(const std::string& map_steps,
                                    const std::string& hydrograph_steps) {
  return "THE FOLLOWING WARNINGS ARE GIVEN:\nNo Warnings.\n"
         "\n THE FOLLOWING INPUTS WERE READ:\nA VUL Project File was used.\n"
         "Floating point GRASS maps were read.\n"
         "\n THE FOLLOWING PROCESSES WERE SIMULATED:\nUniform overland roughness.\n"
         "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY " +
         map_steps +
         " TIMESTEP(S):\nFloating point GRASS output maps were written.\n"
         "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY " +
         hydrograph_steps + " TIMESTEP(S):\n     hydrograph at the catchment outlet.\n";
}

// The event report of a single uniform-rain event of 10-second steps that started on 1 June
// 2005 at 00:00 and in which no rain reached the grid; `rain` is the rainfall line's
// "%6.1lf mm/h for %6.1lf" text.
inline std::string empty_event_report(const std::string& rain, const std::string& map_steps = "360",
                                      const std::string& hydrograph_steps = "90") {
  const std::string title =
      "         VESKA EVENT RUNOFF SIMULATION SUMMARY\n"
      "            Event began on 06/01/2005 at 00:00\n"
      "   With uniform rainfall of ";
  return title + rain +
         " minutes.\n\n"
         "elevation and gridsize are in meters\n"
         "timestep                                    10.0 seconds\n"
         "number of timesteps with rain:             0\n"
         "elapsed time when rain began:              -0.17\n \n"
         "Event peak discharge (cubic meters per second):        0.0000\n\n"
         "Note: all volumes in cubic meters.\n"
         "initial volume of overland flow:                   0.0\n"
         "initial liquid-equiv. volume of snow:              0.0\n \n"
         "volume of melt water:                              0.0\n \n"
         "volume of rainfall to overland:                   0.0\n"
         "volume of interception:                           0.0\n"
         "volume of direct evaporation:                     0.0\n"
         "volume of infiltrated water:                      0.0\n"
         "volume of water exfiltrated:                      0.0\n"
         "volume of discharge:                              0.0\n"
         "volume from overland point sources:               0.0\n\n"
         "volume remaining on surface:                      0.0\n"
         "final volume of snow (cu. m):                     0.0\n \n"
         "final volume of melt water (cu. m):               0.0\n \n"
         "mass conservation error:                          0.000000 percent\n"
         "Note: positive mass conservation error indicates mass was created.\n"
         "Mass input + original mass:                   0.000000 m3\n"
         "Mass output + final mass:                     0.000000 m3\n"
         "mass cleanup error from overland:             0.000000 m3\n\n"
         "Note: no rainfall was input.\n\n" +
         no_rain_warnings(map_steps, hydrograph_steps);
}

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
    "Overall mass balance error =                              0.000000 percent\n \n"
    // The empty line that closes the sediment sections of every run.
    "\n";

}  // namespace event_cycle
