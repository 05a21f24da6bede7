#pragma once

// The pond Q: 3 x 3 cells of 10 m, eight of them flat at elevation 100 holding 0.1 m of water,
// the outlet cell (3, 3) a dry knoll at 101 that the pond cannot reach. One contaminant
// "Tracer" at 1000 g/m3 over an index map of ones, rain at the pond's concentration; 61 minutes
// of 10-second steps, hydrograph every 10 minutes, maps every 30.
//
// The pond is a closed box: nothing flows between its cells, so its dissolved mass is 80000 g
// plus what the sources add.

#include <filesystem>
#include <string>

#include "program_runner.h"
#include "table_row.h"

namespace pond_project {

inline const std::string kHeader =
    "north: 1030\nsouth: 1000\neast: 530\nwest: 500\nrows: 3\ncols: 3\n";

// A map whose pond cells hold `pond` and whose knoll holds `knoll`.
inline std::string map_of(const std::string& pond, const std::string& knoll) {
  return kHeader + pond + " " + pond + " " + pond + "\n" + pond + " " + pond + " " + pond +
         "\n" + pond + " " + pond + " " + knoll + "\n";
}

// The contaminant table; `decay_per_day` is the table's decay value D.
inline std::string mapping_table(const std::string& decay_per_day = "0") {
  return "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"index.asc\" \"ALL\"\nCONTAMINANT_TRANSPORT\n"
         "NUM_CONTAM 1\n\"Tracer\" \"ALL\" \"tracer\"\nPRECIP_CONC 1000\nPARTITION 0\n"
         "NUM_IDS 1\nid description values\n" +
         table_row("1", "0 " + decay_per_day + " 0 0 0 1000 0 1000000");
}

// The project up to and with START_TIME, without the transport cards.
inline const std::string kBase =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\n"
    "READ_OV_HOTSTART \"h0.asc\"\nSUMMARY \"q.sum\"\nOUTLET_HYDRO \"q.hyd\"\nGRIDSIZE 10\n"
    "ROWS 3\nCOLS 3\nTIMESTEP 10\nTOT_TIME 61\nHYD_FREQ 10\nMAP_FREQ 30\nOUTROW 3\nOUTCOL 3\n"
    "OUTSLOPE 0.001\nOVERTYPE ADE\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 0.001\n"
    "RAIN_DURATION 1\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n";

// The contaminant cards of q.prj.
inline const std::string kTransport =
    "MAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\nALL_CONTAM_OUTPUT\nMAP_TYPE 1\n";

// q.prj as the fixture gives it: the base, then the contaminant cards.
inline const std::string kProject = kBase + kTransport;

// The end-of-run run A: no decay table value, no contaminant datasets, per-step maps, the
// hydrograph every 5 minutes, the maximum-depth map and the VUL hydrograph (kBase + kRunA).
inline const std::string kRunA =
    "MAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\nMAP_TYPE 0\nHYD_FREQ 5\nFLOOD_GRID \"fg.asc\"\n"
    "VUL_HYDRO \"v.hyd\"\n";

// The knoll's trace of rain, run off into the flat pond, starts the routing's depths sloshing
// between the pond cells by about 1 %; retention of 1 mm keeps it on the knoll and the pond at
// exactly 0.1 m.
inline const std::string kStill = "RETENTION 1\n";

// Writes mask.asc, elev.asc, h0.asc, index.asc and mt.cmt (decay D) into `dir`.
inline void write_inputs(const std::filesystem::path& dir,
                         const std::string& decay_per_day = "0") {
  program_runner::write_file(dir / "mask.asc", map_of("1", "1"));
  program_runner::write_file(dir / "elev.asc", map_of("100", "101"));
  program_runner::write_file(dir / "h0.asc", map_of("0.1", "0"));
  program_runner::write_file(dir / "index.asc", map_of("1", "1"));
  program_runner::write_file(dir / "mt.cmt", mapping_table(decay_per_day));
}

// Fixture N: the pond without the contaminant cards, with the nutrient module, its outputs
// and the LUMO exchange files.
inline const std::string kNutrients =
    "NUTRIENTS\nAQ_ENV \"aq.txt\"\nWATER_TEMP 20\nOV_INIT_NH4 2.0\nOUT_OV_NH4 \"nh4\"\n"
    "TOTAL_OV_N \"tn\"\nOUT_HYD_NH4 \"g\"\n";
inline const std::string kLumo =
    "LUMO_INPUT \"lumo.in\"\nLUMO_FLUXES\nLUMO_SEGMENT_MAP \"seg.asc\"\n"
    "LUMO_SEGMENT_FLUXES \"seg.out\"\n";
inline const std::string kNutrientProject = kBase + "MAP_TYPE 1\n" + kNutrients + kLumo;

// The aquatic-environment file of fixture N: one id, left at its defaults.
inline const std::string kAquaticEnvironment =
    "AQUATIC_ENV_DLV10\nOV_MAP aqid.asc\nNUM_IDS 1\nid blocks\n1\nDEFAULT\n";

// Writes the pond's inputs and N's aq.txt, aqid.asc and seg.asc into `dir`.
inline void write_nutrient_inputs(const std::filesystem::path& dir) {
  write_inputs(dir);
  program_runner::write_file(dir / "aq.txt", kAquaticEnvironment);
  program_runner::write_file(dir / "aqid.asc", map_of("1", "1"));
  program_runner::write_file(dir / "seg.asc", kHeader + "1 2 2\n1 2 2\n1 2 2\n");
}

}  // namespace pond_project
