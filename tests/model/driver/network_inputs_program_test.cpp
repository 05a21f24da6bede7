// Start-up inputs of the stream tables, the pipe networks, the overland pumps and the lumped
// soil-moisture models on fixture P: what the program prints and the status it ends with.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "allocators.h"
#include "elevation_series.h"
#include "model_state.h"
#include "plane_fixture.h"
#include "scratch_folder.h"
#include "veska_sim.h"

namespace {

using namespace plane_fixture;

// Feeds start-up one additional input at a time and checks what is reported and how the run ends.
// The tests on this fixture run the built program on the plane project with an extra card and
// compare its screen output and exit status. The pump test works in-process instead: it sets up a
// small grid by hand and calls ReadOVPumps directly, so that the stored pump and the error state
// can be inspected.
class NetworkInputsProgramTest : public plane_program_test {};

TEST_F(NetworkInputsProgramTest, StreamMappingTablePresenceIsListedWhileTheProjectIsRead) {
  write("st.cmt",
        "VESKA_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP \"sm.txt\" \"STREAMS\"\n"
        "ROUGHNESS \"STREAMS\"\nNUM_IDS 1\nID   DESCRIPTION\n1     channel" +
            std::string(75, ' ') + "0.035\n");
  write("sm.txt", "STREAM_MAP\nNLINKS 1\n1\n");
  const program_result r = run(kRoughness + kUniformRain + "ST_MAPPING_TABLE \"st.cmt\"\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The text is compared as one piece, so the list has to stand between the opening and closing
  // messages of the project reader. The table holds only ROUGHNESS, hence a single Y.
  EXPECT_NE(r.out.find("reading run parameters from project file: plane.prj\n"
                       "\nChecking stream mapping table file...\n"
                       "  Roughness..........................Y\n"
                       "  DLV Nitrogen.......................N\n"
                       "  DLV Phosphorus.....................N\n"
                       "  DLV Carbon.........................N\n"
                       "  DLV Other..........................N\n"
                       "  Dispersion.........................N\n"
                       "\nfinished reading project file\n"),
            std::string::npos)
      << r.out;
}

TEST_F(NetworkInputsProgramTest, InputFilesThatDoNotOpenStopStartUp) {
  // None of the named files is written to the folder. The two pipe networks end with status 4, the
  // two parameter files with 144.
  const struct {
    std::string card;
    std::string tail;
    int status;
  } cases[] = {
      {"STORM_DRAIN \"nodrain.net\"\n",
       "\n\nError: Unable to open non superlink drain pipe input file file.\n  (File: "
       "nodrain.net)\n",
       4},
      {"STORM_SEWER \"nosewer.net\"\n",
       "\n\nError: Unable to open superlink input file file.\n  (File: nosewer.net)\n", 4},
      {"SACRAMENTO \"nosac.par\"\n",
       "\nError: Can't open Sacramento input parameter file [nosac.par]\n", 144},
      {"CONCEPTUAL_GW \"nocgw.par\"\n",
       "\nError: Can't open Conceptual GW input parameter file [nocgw.par]\n", 144},
  };
  for (const auto& c : cases) {
    const program_result r = run(kRoughness + kUniformRain + c.card);
    EXPECT_EQ(r.status, c.status) << c.card;
    EXPECT_TRUE(r.out.ends_with(c.tail + kPremature)) << c.card << r.out;
  }
}

TEST(OverlandPumpFile, MissingFileStores83AndAPumpLineAddsOneOverlandPump) {
  working_folder folder;
  veska_sim sim;
  main_var_struct& s = *sim.state;
  s.job.rows = 2;
  s.job.cols = 2;
  // Rows and columns count from 1, so a 2 x 2 grid needs 3 x 3 entries. The mask holds cell
  // numbers, and only the two diagonal cells get one.
  l2_alloc(3, 3, &s.mask, "mask");
  s.mask[1][1] = 1;
  s.mask[2][2] = 2;
  EXPECT_EQ(sim.ReadOVPumps(), 0) << "no OV_PUMP card";

  s.options.ov_pump = 1;
  std::strcpy(s.options.ov_pump_file, "nopump.txt");
  // Capturing stdout keeps the expected error message out of the test's own output.
  testing::internal::CaptureStdout();
  // A file that does not open is reported by the return value and err.code, whereas a bad pump
  // line throws, as the last case shows.
  EXPECT_EQ(sim.ReadOVPumps(), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(sim.err.code, 83);

  program_runner::write_file("pump.txt", "1\n2 2 TS pumping\n");
  std::strcpy(s.options.ov_pump_file, "pump.txt");
  EXPECT_EQ(sim.ReadOVPumps(), 0);
  const pump_struct* pump = sim.elev_series->overland_pumps();
  ASSERT_NE(pump, nullptr);
  // Exactly one pump is in the list, so the failed read before it added none.
  EXPECT_EQ(pump->next, nullptr);
  EXPECT_EQ(pump->kind, 1);
  // Row 2, column 2 was given the number 2 in the mask.
  EXPECT_EQ(pump->cell, 2);
  EXPECT_EQ(pump->flow_type, 1);

  // A pump outside the watershed is refused with the file and line.
  program_runner::write_file("pump.txt", "1\n1 2 TS pumping\n");
  // If nothing is thrown, code stays 0 and the comparison with 400 fails.
  int code = 0;
  try {
    sim.ReadOVPumps();
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, 400);
  EXPECT_NE(sim.err.message.str().find("line 2 of the overland pump file pump.txt"),
            std::string::npos)
      << sim.err.message.str();
}

}  // namespace
