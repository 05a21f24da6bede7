#pragma once

// The valley V of valley_project.h with soil erosion (fixture S): its link declared erodible
// with 0.1 m of erodible bed, the mapping table mt.cmt with one soil (soils.asc), a fine and a
// sand class and their erosion properties, SOIL_EROSION 2, SAND_SIZE 0.0625 and the outlet
// sediment graph sed.out.

#include <filesystem>
#include <string>

#include "program_runner.h"
#include "table_row.h"
#include "valley_project.h"

namespace sediment_valley {

inline const std::string kCards =
    "MAPPING_TABLE \"mt.cmt\"\nSOIL_EROSION 2\nSAND_SIZE 0.0625\nOUTLET_SED_FLUX \"sed.out\"\n";

inline const std::string kClasses = "2.65 0.01 0.0 \"fine.out\"\n2.65 0.5 0.0 \"sand.out\"\n";

inline std::string sediments_table(const std::string& classes = kClasses, int count = 2) {
  return "SEDIMENTS\nNUM_SED " + std::to_string(count) + "\nspec_grav diameter f_bind name\n" +
         classes;
}

inline std::string erosion_table(int count = 2,
                                 const std::string& values = "60 0.00002 1.0 0.0 1.0 0.5 0.5") {
  return "SOIL_EROSION_PROPS \"SOILS\"\nNUM_IDS 1\nNUM_SED " + std::to_string(count) +
         "\nheader\n" + table_row("1", values);
}

inline std::string mapping_table(const std::string& tables) {
  return "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"soils.asc\" \"SOILS\"\n" + tables;
}

// V's link as an erodible trapezoid.
inline std::string channel_file() {
  std::string text = valley_project::channel_file();
  const std::string plain = "\nTRAPEZOID\n";
  text.replace(text.find(plain), plain.size(), "\nTRAPEZOID_ERODE\n");
  const std::string depth = "BANKFULL_DEPTH 1\n";
  text.insert(text.find(depth) + depth.size(), "MAX_EROSION 0.1\n");
  return text;
}

// Writes V's inputs with the erodible link, soils.asc and mt.cmt holding `tables`.
inline void write_inputs(const std::filesystem::path& dir,
                         const std::string& tables = sediments_table() + erosion_table()) {
  valley_project::write_inputs(dir);
  program_runner::write_file(dir / "chan.chn", channel_file());
  program_runner::write_file(
      dir / "soils.asc", valley_project::kHeader + "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n");
  program_runner::write_file(dir / "mt.cmt", mapping_table(tables));
}

}  // namespace sediment_valley
