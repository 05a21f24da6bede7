/*
 * Checks the two outputs of lumo_write_data: the inflow file of day and flow lines, and the flux
 * file with one column per segment. The flux tests write a segment map and a node list into a
 * scratch folder, and lumoFluxInit reads them through the option names into a lumo_data_struct.
 * Passes of lumoTrackFlux then add up in that struct until lumoWriteFlux prints their mean and
 * starts afresh. The flux file has to be closed before its text is compared. Refused input arrives
 * as a thrown int code.
 */
#include "lumo_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "allocators.h"
#include "err_struct.h"
#include "lumo_flux_record.h"
#include "option_records.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the file is complete and
// closed before the code under test opens it. An existing file is replaced.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string, so a missing output fails the comparison
// and does not stop the test program.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The row must hold three numbers to agree with the cols line of the header.
std::string grid_map(const std::string& row) {
  return "north: 1\nsouth: 0\neast: 3\nwest: 0\nrows: 1\ncols: 3\n" + row + "\n";
}

TEST(LumoInflow, WritesHeaderAndLinesAndRefusesAnUncreatableFile) {
  scratch_folder dir;
  replace_io rio;
  lumo_write_data writer(&rio);
  err_struct err;
  writer.lumoInitializeWrite(dir.file("lumo.in").c_str(), &err);
  writer.lumoWriteTimeStep(152.0, 0.0f);
  // 152.25 is exact in binary, so printing one decimal meets a true tie, and the expected 152.2 is
  // the rounding to the even digit.
  writer.lumoWriteTimeStep(152.25, 12.34f);
  writer.lumoFinalizeWrite();
  EXPECT_EQ(slurp(dir.file("lumo.in")),
            "  output from VESKA\n\n    JDAY     QIN\n152.0    0.0    \n152.2    12.3   \n");

  lumo_write_data other(&rio);
  const std::string bad = dir.file("nodir/lumo.in");
  try {
    other.lumoInitializeWrite(bad.c_str(), &err);
    FAIL() << "no throw";
  } catch (int code) {
    // The code alone does not tell which file failed; err carries the kind and the name for the
    // message.
    EXPECT_EQ(code, 4);
    EXPECT_STREQ(err.file_kind, "output LUMO inflow");
    EXPECT_EQ(std::string(err.file_name), bad);
  }
  other.lumoWriteTimeStep(1.0, 1.0f);  // nothing is written to a file that is not open
}

// A 1 x 3 grid, all cells active; one channel link of three nodes.
class LumoFluxTest : public ::testing::Test {
 protected:
  // The flux struct is made with new because lumoFluxFree takes it over through the address of the
  // pointer; no test deletes it. The writer may take the address of rio here since rio is
  // declared, and so built, before it.
  LumoFluxTest() : writer(&rio), flux(new lumo_data_struct(&rio)) {
    // Rows 0 to 1 and columns 0 to 3, so that the single row and its three cells can be indexed
    // from 1.
    l2_alloc(2, 4, &mask, "mask");
    mask[1][1] = mask[1][2] = mask[1][3] = 1;
    options.lumo_fluxes = 1;
    set(options.lumo_segment_map_file, dir.file("seg.asc"));
    set(options.lumo_nodes_to_segs_file, dir.file("nodes.txt"));
    set(options.lumo_segment_fluxes_file, dir.file("seg.out"));
  }
  ~LumoFluxTest() override {
    l2_free(&mask);
    lumoFluxFree(&flux);
  }

  static void set(char* target, const std::string& text) {
    std::strncpy(target, text.c_str(), kOptionNameSize - 1);
  }

  void init() { writer.lumoFluxInit(flux, options, mask, 1, 3, 3, 152.0, 1, &rio, 1, nx, &err); }

  // Returns 0 when nothing is thrown, which works because the refusals tested here have codes
  // other than 0.
  int thrown_code() {
    try {
      init();
    } catch (int code) {
      return code;
    }
    return 0;
  }

  scratch_folder dir;
  replace_io rio;
  lumo_write_data writer;
  lumo_data_struct* flux;
  lumo_options options;
  err_struct err;
  long** mask = nullptr;
  // Nodes per link, indexed from 1: link 1 has 3 nodes.
  long nx[2] = {0, 3};
};

// Segment 1 gets its flux from the grid and segment 2 from the listed node 2 of link 1, so each
// column tests one source alone.
TEST_F(LumoFluxTest, MeanFluxOfTheGridFacesAndListedNodesPerSegment) {
  write(dir.file("seg.asc"), grid_map("0 1 2"));
  write(dir.file("nodes.txt"), "1\n1 2 2\n");
  init();
  ASSERT_EQ(flux->segment_count, 2);

  // The neighbour's cell number for each cell, 0 for none: cell 1 borders 2, cell 2 borders 3, and
  // cell 3 ends the row, so its 50.0 is never counted.
  const long rightcon[4] = {0, 2, 3, 0};
  const long belowcon[4] = {0, 0, 0, 0};
  double q_row[2] = {0, 0};
  double* qp[3] = {nullptr, nullptr, q_row};  // qp[node][link]: node 2 of link 1
  q_row[1] = -1.5;
  double qy[4] = {0, 9, 9, 9};  // no south neighbours: never counted
  // Cell 1 (no segment) borders segment 1; the face between segments 1 and 2 is not counted.
  double qx[4] = {0, -2.0, 50.0, 50.0};
  // The sign is dropped: the first pass adds |-2| x 2 = 4 and the second 3 x 2 = 6, mean 5. The
  // node's flow is not multiplied by the 2.0, so segment 2 shows |-1.5| = 1.5.
  writer.lumoTrackFlux(flux, qx, qy, 3, rightcon, belowcon, 1, qp, 2.0);
  qx[1] = 3.0;
  writer.lumoTrackFlux(flux, qx, qy, 3, rightcon, belowcon, 1, qp, 2.0);
  writer.lumoWriteFlux(flux, 152.0);
  writer.lumoWriteFlux(flux, 152.1);  // no pass since the last line: nothing written
  // With the argument before qp at 0 the listed node is left out and segment 2 falls to 0. Segment
  // 1 shows 6, this pass alone, so the sums were cleared by the earlier write.
  writer.lumoTrackFlux(flux, qx, qy, 3, rightcon, belowcon, 0, qp, 2.0);
  // Ten minutes are 10 / 1440 = 0.0069 days, printed as 1.007 because day 152.0 prints as 1.000.
  writer.lumoWriteFlux(flux, 152.0 + 10.0 / 1440.0);
  flux->flux_file.close();
  EXPECT_EQ(slurp(dir.file("seg.out")),
            "   jday   1         2         \n"
            "1.000     5.00      1.50      \n"
            "1.007     6.00      0.00      \n");
}

// The -4 adds no segment, so the count stays 1.
TEST_F(LumoFluxTest, MapWithoutListTracksTheGridOnly) {
  write(dir.file("seg.asc"), grid_map("1 0 -4"));
  init();
  EXPECT_EQ(flux->segment_count, 1);
  EXPECT_EQ(flux->node_count, 0);

  // An empty list file is a missing list too.
  write(dir.file("nodes.txt"), "");
  // A new struct, because flux has already been set up by the first init.
  lumo_data_struct* fresh = new lumo_data_struct(&rio);
  EXPECT_EQ(writer.lumoFluxInit(fresh, options, mask, 1, 3, 3, 152.0, 1, &rio, 1, nx, &err), 0);
  EXPECT_EQ(fresh->node_count, 0);
  lumoFluxFree(&fresh);
}

// The first and the last node of the only link are both listed nodes.
TEST_F(LumoFluxTest, ListTakesTheFirstAndTheLastNodeOfALink) {
  write(dir.file("seg.asc"), grid_map("1 1 1"));
  // Node 3 equals nx[1], the highest number allowed; the refusal table below has node 4 as the
  // first one beyond it.
  write(dir.file("nodes.txt"), "2\n1 1 1\n1 3 1\n");
  init();
  EXPECT_EQ(flux->node_count, 2);
}

// Only a face with segment 0 on exactly one side counts: a negative number is neither segment 0
// nor a segment of its own.
TEST_F(LumoFluxTest, NegativeSegmentNumberIsNotSegmentZero) {
  write(dir.file("seg.asc"), grid_map("1 -4 0"));
  init();
  const long rightcon[4] = {0, 2, 3, 0};
  const long belowcon[4] = {0, 0, 0, 0};
  const double qx[4] = {0, 7.0, 3.0, 0.0};
  const double qy[4] = {0, 0, 0, 0};
  // Taking -4 for segment 0 would count the first face and give 7 x 2 = 14 for segment 1. The pass
  // itself still counts, so a line of 0.00 is written.
  writer.lumoTrackFlux(flux, qx, qy, 3, rightcon, belowcon, 0, nullptr, 2.0);
  writer.lumoWriteFlux(flux, 152.0);
  flux->flux_file.close();
  EXPECT_EQ(slurp(dir.file("seg.out")), "   jday   1         \n1.000     0.00      \n");
}

TEST_F(LumoFluxTest, RefusalsEndWithTheirCodes) {
  // Code 95 is a map without a positive segment, 96 no usable input at all, and 97 a list entry
  // that fits neither the map nor the network. In the case "segment in no cell" the number 1 lies
  // below the map's highest, 2, but occurs nowhere, so a check against the highest alone would
  // miss it.
  struct Case {
    const char* name;
    const char* map;   // null: no map file
    const char* list;  // null: no list file
    int code;
  } cases[] = {
      {"map of zeros", "0 0 -1", nullptr, 95},
      {"list counting 0, no map", nullptr, "0\n1 1 1\n", 96},
      {"neither file", nullptr, nullptr, 96},
      {"list without map", nullptr, "1\n1 1 1\n", 97},
      {"segment in no cell", "2 0 2", "1\n1 1 1\n", 97},
      {"segment 0", "1 1 1", "1\n1 1 0\n", 97},
      {"link beyond the network", "1 1 1", "1\n5 1 1\n", 97},
      {"node beyond the link", "1 1 1", "2\n1 1 1\n1 4 1\n", 97},
      {"node 0", "1 1 1", "1\n1 0 1\n", 97},
      {"link 0", "1 1 1", "1\n0 1 1\n", 97},
      {"count far beyond the lines", "1 1 1", "4000000000000\n1 1 1\n", 97},
  };
  for (const Case& c : cases) {
    // Both files are removed first; otherwise a case with a null entry would read the file left by
    // the case before it.
    std::remove(dir.file("seg.asc").c_str());
    std::remove(dir.file("nodes.txt").c_str());
    if (c.map != nullptr) write(dir.file("seg.asc"), grid_map(c.map));
    if (c.list != nullptr) write(dir.file("nodes.txt"), c.list);
    lumo_data_struct* fresh = new lumo_data_struct(&rio);
    try {
      writer.lumoFluxInit(fresh, options, mask, 1, 3, 3, 152.0, 1, &rio, 1, nx, &err);
      ADD_FAILURE() << c.name << ": no throw";
    } catch (int code) {
      EXPECT_EQ(code, c.code) << c.name;
    }
    // The struct must be fit to be freed after an init that threw halfway.
    lumoFluxFree(&fresh);
  }

  std::remove(dir.file("nodes.txt").c_str());
  // The inputs are now valid, so only the output file in the missing folder can be refused.
  write(dir.file("seg.asc"), grid_map("1 1 1"));
  set(options.lumo_segment_fluxes_file, dir.file("nodir/seg.out"));
  EXPECT_EQ(thrown_code(), 98);
  EXPECT_EQ(std::string(err.file_name), dir.file("nodir/seg.out"));
}

TEST_F(LumoFluxTest, FluxSwitchOffTracksNothing) {
  options.lumo_fluxes = 0;
  EXPECT_EQ(thrown_code(), 0);
  EXPECT_EQ(flux->segment_count, 0);
  // The null arrays show that tracking returns before it touches its arguments when the switch is
  // off.
  writer.lumoTrackFlux(flux, nullptr, nullptr, 3, nullptr, nullptr, 1, nullptr, 2.0);
  EXPECT_EQ(flux->step_count, 0);
}

}  // namespace
