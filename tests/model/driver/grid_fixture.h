#pragma once

// Fixture G of the grid readers' tests: the small watershed with a project that reads it and
// runs one short event, and the maps and cards of its groundwater variant.

#include <cstdint>
#include <filesystem>
#include <string>

#include "err_struct.h"
#include "error_catalogue.h"
#include "program_runner.h"
#include "small_watershed.h"
#include "veska_messages.h"

namespace grid_fixture {

using small_watershed::kHeader;
using small_watershed::kMask;

inline const std::string kProject = "VESKAPROJECT\n" + small_watershed::kCards +
                                    "SUMMARY s.out\nTIMESTEP 10\nTOT_TIME 60\nHYD_FREQ 15\n"
                                    "MAP_FREQ 60\nOUTSLOPE 0.001\nMANNING_N 0.05\n"
                                    "START_DATE 2005 6 1\nSTART_TIME 0 0\nRAIN_INTENSITY 10\n"
                                    "RAIN_DURATION 30\n";
using veska_messages::kPremature;

// The text a code's message issues: a newline and the catalogue's text.
inline std::string message_of(int64_t code) {
  err_struct err;
  return "\n" + catalogue_text(code, err);
}

// A map of the fixture grid holding `value` in every cell.
inline std::string uniform_map(const std::string& value) {
  const std::string row = value + " " + value + " " + value + " " + value + "\n";
  return kHeader + row + row + row;
}

// A map of the fixture grid whose active cells 1 to 4 hold the given values (0 elsewhere).
inline std::string cell_map(const std::string& c1, const std::string& c2, const std::string& c3,
                            const std::string& c4) {
  return kHeader + "0 " + c1 + " 0 0\n" + c2 + " 0 0 " + c3 + "\n0 0 " + c4 + " 0\n";
}

// Writes the maps and p.prj (the project followed by `cards`, which win over its own).
inline void write_fixture(const std::filesystem::path& dir, const std::string& cards) {
  small_watershed::write_maps(dir);
  program_runner::write_file(dir / "p.prj", kProject + cards);
}

// Green-Ampt with the soil maps that its infiltration needs: 1 cm/h, 10 cm, 0.45, 0.25.
inline const std::string kGreenAmptCards =
    "GREEN_AMPT\nCONDUCTIVITY gak.asc\nCAPILLARY gac.asc\nPOROSITY gap.asc\nMOISTURE gat.asc\n";
inline void write_green_ampt_maps(const std::filesystem::path& dir) {
  program_runner::write_file(dir / "gak.asc", uniform_map("1.0"));
  program_runner::write_file(dir / "gac.asc", uniform_map("10"));
  program_runner::write_file(dir / "gap.asc", uniform_map("0.45"));
  program_runner::write_file(dir / "gat.asc", uniform_map("0.25"));
}

// Groundwater under Green-Ampt: water table 9, aquifer bottom 1, every boundary code 1, and
// uniform conductivity (36 cm/h) and porosity.
inline const std::string kGroundwaterCards =
    kGreenAmptCards +
    "WATER_TABLE wt.asc\nGW_SIMULATION\nAQUIFER_BOTTOM ab.asc\n"
    "GW_BOUNDFILE gb.asc\nGW_UNIF_HYCOND 36\nGW_UNIF_POROSITY 0.3\nGW_RELAX_COEFF 1.0\n";
inline void write_groundwater_maps(const std::filesystem::path& dir) {
  write_green_ampt_maps(dir);
  program_runner::write_file(dir / "wt.asc", uniform_map("9"));
  program_runner::write_file(dir / "ab.asc", uniform_map("1"));
  program_runner::write_file(dir / "gb.asc", uniform_map("1"));
}

}  // namespace grid_fixture
