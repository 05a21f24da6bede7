#pragma once

// The valley V: 6 rows by 3 columns of 10 m cells draining into one trapezoid channel of
// seven nodes under the middle column; 36 mm/h of uniform rain for 120 minutes, hydrograph
// valley.hyd every minute, summary valley.sum. Fixture T (namespace tracer) adds a tracer.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_runner.h"

namespace valley_project {

inline const std::string kHeader =
    "north: 1060\nsouth: 1000\neast: 530\nwest: 500\nrows: 6\ncols: 3\n";
inline const std::string kProject =
    "VESKAPROJECT\nWATERSHED_MASK \"mask.asc\"\nELEVATION \"elev.asc\"\nSUMMARY \"valley.sum\"\n"
    "OUTLET_HYDRO \"valley.hyd\"\nGRIDSIZE 10\nROWS 6\nCOLS 3\nTIMESTEP 10\nTOT_TIME 120\n"
    "HYD_FREQ 1\nMAP_FREQ 120\nOUTROW 6\nOUTCOL 2\nOUTSLOPE 0.01\nMANNING_N 0.05\n"
    "PRECIP_UNIF\nRAIN_INTENSITY 36\nRAIN_DURATION 120\nSTART_DATE 2005 6 1\nSTART_TIME 0 0\n"
    "CHAN_EXPLIC\nCHANNEL_INPUT \"chan.chn\"\nSTREAM_CELL \"chan.gst\"\n";

inline std::string channel_file() {
  std::string text =
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 7\nCONNECT 1 0 0\nLINK 1\nDX 10\n"
      "NODES 7\nTRAPEZOID\nMANNINGS_N 0.04\nNODE 1\nELEV 99.05\nXSEC\nBOTTOM_WIDTH 1\n"
      "SIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  for (int j = 2; j <= 7; ++j) {
    char line[64];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.2f\n", j, 99.05 - 0.1 * (j - 1));
    text += line;
  }
  return text;
}

inline std::string grid_stream_file() {
  std::string text = "GRIDSTREAMFILE\nSTREAMCELLS 6\n";
  for (int r = 1; r <= 6; ++r) {
    text += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE 1 " + std::to_string(r) +
            " 1.0\n";
  }
  return text;
}

// Writes the maps, the channel input and the grid-stream file into `dir`.
inline void write_inputs(const std::filesystem::path& dir) {
  std::string mask = kHeader;
  std::string elev = kHeader;
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 3; ++c) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", 100.0 - 0.1 * (r - 1) + 0.2 * std::abs(c - 2));
      mask += std::string("1") + (c == 3 ? "\n" : " ");
      elev += std::string(text) + (c == 3 ? "\n" : " ");
    }
  }
  program_runner::write_file(dir / "mask.asc", mask);
  program_runner::write_file(dir / "elev.asc", elev);
  program_runner::write_file(dir / "chan.chn", channel_file());
  program_runner::write_file(dir / "chan.gst", grid_stream_file());
}

// Fixture T: the valley with one tracer carried through its channel. `minutes` sets TOT_TIME
// and RAIN_DURATION, one location line per pass (HYD_FREQ 10 s); with `point_input` the
// channel's node 1 receives 0.01 m3/s at 100 g/m3 until 00:30 (pt.in), 10 g per channel
// step, 1800 g in all. con.out, dep.out and mass.out follow the nodes listed in hyd.loc.
// Link 1 a lake over the top row, link 2 a weir, link 3 the stream under rows 2 to 6:
// chan.chn and chan.gst in `dir`.
inline void write_lake_behind_weir(const std::filesystem::path& dir) {
  std::string chn =
      "VESKA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 6\nCONNECT 1 2 0\n"
      "CONNECT 2 3 1 1\nCONNECT 3 0 1 2\nLINK 1\nLAKE\nMINWSE 99.9\nINITWSE 100.05\n"
      "MAXWSE 101\nNUMPTS 3\n1 2 1 1 1 3\nLINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\n"
      "CREST_LENGTH 2\nCREST_LOW_ELEV 100.0\nDISCHARGE_COEFF_FORWARD 1.0\n"
      "DISCHARGE_COEFF_REVERSE 1.0\nLINK 3\nDX 10\nNODES 6\nTRAPEZOID\nMANNINGS_N 0.04\n"
      "NODE 1\nELEV 98.95\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  for (int j = 2; j <= 6; ++j) {
    char line[48];
    std::snprintf(line, sizeof line, "NODE %d\nELEV %.2f\n", j, 98.95 - 0.1 * (j - 1));
    chn += line;
  }
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 5\n";
  for (int r = 2; r <= 6; ++r) {
    gst += "CELLIJ " + std::to_string(r) + " 2\nNUMNODES 1\nLINKNODE 3 " + std::to_string(r - 1) +
           " 1.0\n";
  }
  program_runner::write_file(dir / "chan.chn", chn);
  program_runner::write_file(dir / "chan.gst", gst);
}

namespace tracer {

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline std::string project(const std::string& minutes, bool point_input) {
  std::string text = replaced(kProject, "TOT_TIME 120\n", "TOT_TIME " + minutes + "\n");
  text = replaced(text, "RAIN_DURATION 120\n", "RAIN_DURATION " + minutes + "\n");
  text = replaced(text, "HYD_FREQ 1\n", "HYD_FREQ 0.1666667\n");
  text +=
      "MAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\nCHAN_CON_TRANS\nCHAN_DISP_COEF 0.1\n"
      "IN_HYD_LOCATION \"hyd.loc\"\nOUT_HYD_LOCATION \"hyd.out\"\nOUT_CON_LOCATION \"con.out\"\n"
      "OUT_DEP_LOCATION \"dep.out\"\nOUT_MASS_LOCATION \"mass.out\"\n";
  if (point_input) text += "CHAN_POINT_INPUT \"pt.in\"\n";
  return text;
}

// The contaminant table of one tracer over an index map of ones; rain carries `precip_conc`.
inline std::string mapping_table(const std::string& precip_conc = "0.0") {
  return "VESKA_INDEX_MAP_TABLES\nINDEX_MAP \"index.asc\" \"ALL\"\nCONTAMINANT_TRANSPORT\n"
         "NUM_CONTAM 1\n\"tracer\" \"ALL\" \"tracer\"\nPRECIP_CONC " +
         precip_conc +
         "\nPARTITION 0.0\nNUM_IDS 1\nid description values\n1 tracer 0 0 0 0 0 0 0 0\n";
}

inline const std::string kPointInput =
    "NUMPT 1\nPOINT 1 1 0.01 100.0\nNRPDS 2\nINPUT 2005 6 1 0 30 0.01 0.0\n"
    "INPUT 2005 6 1 1 0 0.0 0.0\n";
inline const std::string kSixNodes = "6\n1 1\n1 2\n1 3\n1 4\n1 5\n1 6\n";

// Writes the valley's inputs, index.asc, mt.cmt, pt.in, hyd.loc and valley.prj into `dir`.
inline void write_inputs(const std::filesystem::path& dir, const std::string& minutes = "60",
                         bool point_input = true, const std::string& precip_conc = "0.0",
                         const std::string& locations = kSixNodes) {
  valley_project::write_inputs(dir);
  program_runner::write_file(dir / "index.asc",
                             kHeader + "1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n");
  program_runner::write_file(dir / "mt.cmt", mapping_table(precip_conc));
  program_runner::write_file(dir / "pt.in", kPointInput);
  program_runner::write_file(dir / "hyd.loc", locations);
  program_runner::write_file(dir / "valley.prj", project(minutes, point_input));
}

}  // namespace tracer

}  // namespace valley_project
