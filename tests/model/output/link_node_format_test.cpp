// The link/node dataset format: header, step blocks of channel links and superlinks, and the
// output_ln_dataset object of nutrient and constituent quantities.

#include "link_node_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "err_struct.h"
#include "g_file.h"
#include "link_node_datasets.h"
#include "link_type.h"
#include "model_state.h"
#include "model_state_test.h"
#include "output_datasets.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// A [node][link] table of `nodes` x `links`, from 1 in both.
struct node_table {
  // The rows vector holds raw pointers into cells, so cells must keep its size once built, and a
  // copy of the struct would still point into the original's cells. A table of 3 nodes by 2 links
  // gets 4 x 3 zeroed cells; row 0 and column 0 exist only so that both indices can start at 1.
  std::vector<std::vector<double>> cells;
  std::vector<double*> rows;
  node_table(int nodes, int links) : cells(nodes + 1, std::vector<double>(links + 1, 0.0)) {
    // The loop runs after cells has its full size, because growing a vector would move the rows
    // and leave these pointers stale.
    for (auto& row : cells) rows.push_back(row.data());
  }
  // The pointer serves as table[node][link] and is valid only as long as this node_table lives.
  double** get() { return rows.data(); }
};

// Gives the writers a real FILE to print to and hands back the text, so that the expected blocks
// can be compared character by character, trailing blanks included.
class LinkNodeFormatTest : public ModelStateTest {
 protected:
  scratch_folder folder_;
  // Opening with "w" empties ln.out, so several calls in one test each return only their own
  // output. The file is closed before it is read, since the text may otherwise still sit in the
  // stdio buffer.
  std::string written(const std::function<void(FILE*)>& write) {
    const std::string name = folder_.file("ln.out");
    FILE* file = std::fopen(name.c_str(), "w");
    write(file);
    std::fclose(file);
    return program_runner::read_file(name);
  }
};

TEST_F(LinkNodeFormatTest, HeaderHasItsKindCardUnlessTheKindIsOutOfRange) {
  // After the kind come the number of links, the step in minutes, the number of steps and then
  // day, month, year, hour, minute and second.
  EXPECT_EQ(written([](FILE* f) { WriteLNHeader(f, 1, 1, 1, 120, 1, 6, 2005, 0, 0, 0); }),
            "VESKA_LINKNODE_STREAM_FLOW\nNUM_LINKS     1\nTIME_STEP     1\nNUM_TS        120\n"
            "START_TIME     1  6 2005  0  0  0\n");
  // Kind 31 still has a card while 32 below has none, so the pair pins the upper end of the range.
  // The 31 characters compared are the card of 30 and its newline.
  EXPECT_EQ(written([](FILE* f) {
              WriteLNHeader(f, 31, 2, 15, 8, 12, 11, 1999, 23, 5, 0);
            }).substr(0, 31),
            "VESKA_LINKNODE_STREAM_SED_FLUX\n");
  // With no card the header starts directly at the NUM_LINKS line; no blank line takes the card's
  // place.
  EXPECT_EQ(
      written([](FILE* f) { WriteLNHeader(f, 32, 1, 1, 1, 1, 1, 2000, 0, 0, 0); }).substr(0, 10),
      "NUM_LINKS ");
}

// Link 1 is written with a count of 3 but has a node limit of 2, so nodes 1 and 2 give "1 value"
// entries and node 3 gives the filler "0  -999.999". Link 2 is a lake, which takes its number from
// lake_of and its value from lake_values.
TEST_F(LinkNodeFormatTest, StepBlockWritesValuesFillersAndRatios) {
  node_table values(3, 2);
  node_table area(3, 2);
  values.cells[1][1] = 0.5;
  values.cells[2][1] = 0.25;
  // These arrays are indexed by link number from 1; the leading 0 in each is an unused slot.
  // Dropping it would shift every link by one.
  const long limit[] = {0, 2, 1};
  const long count[] = {0, 3, 1};
  const long types[] = {0, kLinkTrapezoid, kLinkLake};
  const long lake_of[] = {0, 0, 1};
  const double lake_values[] = {0.0, 7.5};
  const link_node_network net{.links = 2,
                              .node_limit = limit,
                              .written_count = count,
                              .link_types = types,
                              .lake_number = lake_of};
  // In form 0 the area table has no effect and the lake link shows a filler, although its lake
  // value of 7.5 is passed in.
  EXPECT_EQ(written([&](FILE* f) {
              WriteLNTimeStep(f, net, 0, values.get(), area.get(), 0, lake_values);
            }),
            "TS    0\n3   1  0.50000   1  0.25000   0  -999.999   \n0  -999.999   \n\n");

  // Velocity: discharge over area, 0 where the area is at most 1e-7.
  area.cells[1][1] = 0.25;
  // This area sits exactly on the bound. Were the comparison to let it through, node 2 would show
  // 0.25 / 1e-7 = 2500000 instead of 0.
  area.cells[2][1] = 1e-7;
  // Form 2 divides the first table by the second, so node 1 gives 0.5 / 0.25 = 2. The lake link
  // now writes -1 and lake_values[1], found through its lake number 1.
  EXPECT_EQ(written([&](FILE* f) {
              WriteLNTimeStep(f, net, 4, values.get(), area.get(), 2, lake_values);
            }),
            "TS    4\n3   1  2.00000   1  0.00000   0  -999.999   \n-1 7.50000   \n\n");
}

// With no written counts, the number ahead of a link's entries is its node limit, so link 1 writes
// 2 entries and no filler. The node at the limit is written with its value here, unlike in
// output_ln_dataset, which clears it.
TEST_F(LinkNodeFormatTest, StepBlockWithoutWrittenCountsWritesEveryNodeAsValueOrDifference) {
  node_table values(2, 2);
  node_table bed(2, 2);
  values.cells[1][1] = 0.5;
  values.cells[2][1] = 0.25;
  values.cells[1][2] = 1.5;
  bed.cells[1][1] = 0.125;
  bed.cells[2][1] = 0.25;
  const long limit[] = {0, 2, 1};
  const long types[] = {0, kLinkTrapezoid, kLinkStructure};
  // The network leaves out written_count and lake_number, and it is the absence of the counts that
  // selects the behaviour tested here.
  const link_node_network net{.links = 2, .node_limit = limit, .link_types = types};
  struct form_case {
    int64_t form;
    const char* block;
  };
  // Without written counts the ratio form writes the difference too; structures show their
  // node-1 value in the plain form only.
  for (const form_case& c : {form_case{0, "2   1  0.50000   1  0.25000   \n-2  1.50000   \n\n"},
                             form_case{1, "2   1  0.37500   1  0.00000   \n0  -999.999   \n\n"},
                             form_case{2, "2   1  0.37500   1  0.00000   \n0  -999.999   \n\n"}}) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(written([&](FILE* f) {
                // No link of this network is a lake, so null stands for the lake values.
                WriteLNTimeStep(f, net, 3, values.get(), bed.get(), c.form, nullptr);
              }),
              std::string("TS    3\n") + c.block);
  }
}

// The leading number is 5 for a superlink of 4 pipes in both calls, yet the first block holds four
// entries and the second five. A reader of the format therefore cannot take that number as the
// count of entries that follow.
TEST_F(LinkNodeFormatTest, SuperlinkCountIsPipesPlusOneInBothForms) {
  node_table flow(5, 1);
  // Each node carries its own number as flow, so a skipped or shifted node shows up in the text.
  for (int j = 1; j <= 5; ++j) flow.cells[j][1] = j;
  const long pipes[] = {0, 4};
  const std::string entries = "1  1.00000   1  2.00000   1  3.00000   1  4.00000   ";
  EXPECT_EQ(written([&](FILE* f) {
              WriteSuperlinkLNTimeStep(f, 1, pipes, 0, flow.get(), nullptr, 0, 1);
            }),
            "TS    0\n5   " + entries + "\n\n");
  // The same table is passed twice and the entries come out doubled: node 3 gives 3 + 3 = 6.
  EXPECT_EQ(written([&](FILE* f) {
              WriteSuperlinkLNTimeStep(f, 1, pipes, 0, flow.get(), flow.get(), 1, 0);
            }),
            "TS    0\n5   1  2.00000   1  4.00000   1  6.00000   1  8.00000   1  10.00000   \n\n");
}

// Runs the same link through the one- and two-dimensional sources. With a limit of 2 and a count
// of 3, node 1 carries the value, node 2 at the limit is written as 0 although its source is not
// 0, and node 3 beyond it becomes a filler.
TEST_F(LinkNodeFormatTest, DatasetScalesItsSourceAndClearsNodesAtTheLimit) {
  replace_io rio;
  const long limit[] = {0, 2};
  const long count[] = {0, 3};
  const long types[] = {0, kLinkTrapezoid};
  // One-dimensional source [node + link * stride], stride 3: node i of link 1 at 3 + i.
  std::vector<double> flat{0, 0, 0, 0, 500.0, 250.0, 125.0};
  node_table table(3, 1);
  table.cells[1][1] = 0.5;
  table.cells[2][1] = 0.25;
  struct form_case {
    bool one_dimensional;
    const char* first_value;
  };
  // The factor of 1000 given to init_file works in opposite directions: the one-dimensional source
  // is divided by it, 500 / 1000 = 0.5, and the two-dimensional one multiplied, 0.5 x 1000 = 500.
  for (const form_case& c : {form_case{true, "0.50000"}, form_case{false, "500.00000"}}) {
    output_ln_dataset dataset(&rio);
    if (c.one_dimensional) {
      // The casts only fit the parameter types. The arrays are const objects, so a write through
      // these pointers would be undefined behaviour.
      dataset.init_1D_data(26, flat.data(), const_cast<long*>(limit), const_cast<long*>(count),
                           const_cast<long*>(types), nullptr, nullptr, nullptr, 0, 1, 3, nullptr, 0,
                           0);
    } else {
      dataset.init_2D_data(26, table.get(), const_cast<long*>(limit), const_cast<long*>(count),
                           const_cast<long*>(types), nullptr, nullptr, nullptr, 0, 1, 3, nullptr, 0,
                           0);
    }
    const std::string name = folder_.file("mass.lnd");
    // The name is the three parts put together as they are: "mass" + "." + "lnd". The next test
    // passes an empty middle part and ".lnd" and gets the same file name.
    dataset.init_file(folder_.file("mass").c_str(), ".", "lnd", 1000.0);
    dataset.write_ts();
    // A second step from an unchanged source must repeat the first block exactly. If the scaling
    // were done in the source itself, the second one-dimensional value would be 0.0005 and not
    // 0.5.
    dataset.write_ts();
    // The ENDDS line comes from end_file, not from closing the file.
    dataset.end_file();
    dataset.fp.close();
    const std::string block =
        std::string("3   1  ") + c.first_value + "   1  0.00000   0  -999.999   \n\n";
    // NUM_TS shows 15 although two steps are written, so it is not a count of the blocks that
    // follow. The blocks are numbered from 0.
    EXPECT_EQ(program_runner::read_file(name),
              "VESKA_LINKNODE_MASS\nNUM_LINKS     1\nTIME_STEP     15\nNUM_TS        15\n"
              "START_TIME     0  0    0  0  0  0\nTS    0\n" +
                  block + "TS    1\n" + block + "ENDDS\n");
  }
}

// The counterpart of the test above: link 2 has a limit of 3 and a count of 2, so both written
// nodes lie below the limit and neither is cleared. With the factor 2 they become 0.5 x 2 = 1 and
// 0.25 x 2 = 0.5.
TEST_F(LinkNodeFormatTest, DatasetWritesStructuresAsZeroAndEveryWrittenNodeBelowTheLimit) {
  replace_io rio;
  const long limit[] = {0, 1, 3};
  const long count[] = {0, 1, 2};
  const long types[] = {0, kLinkStructure, kLinkTrapezoid};
  node_table table(3, 2);
  table.cells[1][1] = 9.0;  // a structure's source never reaches the file
  table.cells[1][2] = 0.5;
  table.cells[2][2] = 0.25;
  output_ln_dataset dataset(&rio);
  dataset.init_2D_data(26, table.get(), const_cast<long*>(limit), const_cast<long*>(count),
                       const_cast<long*>(types), nullptr, nullptr, nullptr, 0, 2, 3, nullptr, 0, 0);
  dataset.init_file(folder_.file("mass").c_str(), "", ".lnd", 2.0);
  dataset.write_ts();
  // Closed without end_file, so the expected text stops after the step block and has no ENDDS
  // line.
  dataset.fp.close();
  EXPECT_EQ(program_runner::read_file(folder_.file("mass.lnd")),
            "VESKA_LINKNODE_MASS\nNUM_LINKS     2\nTIME_STEP     15\nNUM_TS        15\n"
            "START_TIME     0  0    0  0  0  0\nTS    0\n"
            "-2  0.00000   \n2   1  1.00000   1  0.50000   \n\n");
}

// A dataset whose file could not be opened stays usable: init_file prints the failure and returns,
// and write_ts prints its own message without throwing.
TEST_F(LinkNodeFormatTest, DatasetWithoutFileReportsEachStepAndCountsIt) {
  replace_io rio;
  output_ln_dataset dataset(&rio);
  // The capture has to start before init_file, because the first of the two messages is printed
  // there.
  testing::internal::CaptureStdout();
  dataset.init_file(folder_.file("nodir/").c_str(), "x", ".lnd", 1.0);
  dataset.write_ts();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: unable to open file " + folder_.file("nodir/x.lnd") + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Error writing to link/node file...\n"), std::string::npos) << out;
  // The step is counted even though nothing was written.
  EXPECT_EQ(dataset.step_number, 1);
}

// Checks how the header is derived from the run's state. The link count depends on the kind: kind
// 6, a superlink dataset, takes num_superlinks, while kinds 1 and 40 take links. A kind without a
// card still gets the rest of the header.
TEST_F(LinkNodeFormatTest, StreamFileOpensWithTheRunsHeaderOrRefusesNamingTheFile) {
  err_struct err;
  main_var_struct& s = *s_;
  s.hyd_interval_steps = 30;  // 30 steps of 10 s: 5 minutes
  s.time_step = 10.0;
  // 122 / 5 = 24.4, and the unfinished interval is dropped.
  s.run_total_time = 122;  // minutes: 24 whole intervals
  // Date and time are packed as decimal digits and split for the header: 20050601 becomes "1  6
  // 2005" and 1330 becomes "13 30".
  s.start_yyyymmdd = 20050601;
  s.start_hhmm = 1330;
  s.links = 4;
  s.num_superlinks = 2;
  const struct {
    int64_t kind;
    const char* card;
    const char* links;
  } cases[] = {{1, "VESKA_LINKNODE_STREAM_FLOW\n", "4"},
               {6, "VESKA_LINKNODE_SUPERLINK_HEAD\n", "2"},
               {40, "", "4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string name = folder_.file("stream.out");
    // Each case reuses the same file name with a new handle, so the exact comparison also shows
    // that the earlier content is replaced.
    gFILE file(&rio_);
    Mapwrite_OpenAStreamFile(s, err, file, name.c_str(), c.kind);
    file.close();
    EXPECT_EQ(program_runner::read_file(name),
              std::string(c.card) + "NUM_LINKS     " + c.links +
                  "\nTIME_STEP     5\nNUM_TS        24\nSTART_TIME     1  6 2005 13 30  0\n");
  }

  // The folder nodir is never created, which makes the open fail.
  const std::string missing = folder_.file("nodir/stream.out");
  gFILE file(&rio_);
  try {
    Mapwrite_OpenAStreamFile(s, err, file, missing.c_str(), 1);
    ADD_FAILURE() << "no throw";
  } catch (const err_struct& thrown) {
    // An unopenable file is thrown as the err_struct itself, while the interval error further down
    // is thrown as a plain int with its message left in err. A caller has to catch both types.
    EXPECT_EQ(thrown.code, 59);
    EXPECT_EQ(thrown.stop, 1);
    EXPECT_STREQ(thrown.file_name, missing.c_str());
  }
  // An interval below one minute has no step count: refused before any file is made.
  s.hyd_interval_steps = 5;
  const std::string short_name = folder_.file("short.out");
  try {
    Mapwrite_OpenAStreamFile(s, err, file, short_name.c_str(), 1);
    ADD_FAILURE() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, 400);
  }
  EXPECT_NE(err.message.str().find("below one minute"), std::string::npos);
  // The absent file shows that the interval is checked before the open, so a refused run leaves no
  // empty dataset behind.
  EXPECT_FALSE(std::filesystem::exists(short_name));
}

// Each requested dataset gets the header of its own kind in its own file; the channel datasets
// only with channel routing, the superlink ones only with the superlink network.
TEST_F(LinkNodeFormatTest, StartUpWritesEachRequestedHeaderToItsOwnFile) {
  err_struct err;
  main_var_struct& s = *s_;
  s.hyd_interval_steps = 30;  // 30 steps of 10 s: 5 minutes
  s.time_step = 10.0;
  s.run_total_time = 122;
  s.start_yyyymmdd = 20050601;
  s.start_hhmm = 1330;
  s.links = 4;
  s.num_superlinks = 2;
  // All datasets are requested from the start, so in the first pass below only the switched-off
  // networks can keep a header from being written.
  s.chan_depth = s.chan_sed_flux = s.chan_discharge = s.chan_stage = s.chan_velocity = 1;
  s.flood_stream = 1;
  s.options.pipe_flow = s.options.pipe_head = s.options.pipe_tile = 1;
  // Each entry names its handle by pointer to member, so one loop can open, close and check them
  // all. The order matters: the check below picks out the flood stream dataset as index 5, counted
  // from 0.
  const struct {
    gFILE main_var_struct::*handle;
    const char* card;
    bool superlink;
  } files[] = {{&main_var_struct::chan_depth_fp, "VESKA_LINKNODE_STREAM_DEPTH", false},
               {&main_var_struct::chan_sed_flux_fp, "VESKA_LINKNODE_STREAM_SED_FLUX", false},
               {&main_var_struct::chan_discharge_fp, "VESKA_LINKNODE_STREAM_FLOW", false},
               {&main_var_struct::chan_stage_fp, "VESKA_LINKNODE_STREAM_STAGE", false},
               {&main_var_struct::chan_velocity_fp, "VESKA_LINKNODE_STREAM_VELOCITY", false},
               {&main_var_struct::flood_stream_fp, "VESKA_LINKNODE_FLOOD_STREAM_DEPTH", false},
               {&main_var_struct::pipe_flow_fp, "VESKA_LINKNODE_SUPERLINK_FLOW", true},
               {&main_var_struct::pipe_head_fp, "VESKA_LINKNODE_SUPERLINK_HEAD", true},
               {&main_var_struct::pipe_tile_fp, "VESKA_LINKNODE_SUPERLINK_TILE_FLOW", true}};
  // The pass without networks and the one with them use the same file names; opening with "w"
  // empties each file in between.
  for (const bool networks : {false, true}) {
    SCOPED_TRACE(networks);
    s.chan_explicit = networks ? 1 : 0;
    s.storm_sewer = networks ? 1 : 0;
    for (std::size_t k = 0; k < std::size(files); ++k) {
      (s.*files[k].handle).open(folder_.file("ln" + std::to_string(k)).c_str(), "w");
    }
    // The handles are already open at this point; the call writes headers into them and is not
    // what creates the files.
    main_write_openlinknodedatasets(s, err);
    for (std::size_t k = 0; k < std::size(files); ++k) {
      SCOPED_TRACE(files[k].card);
      (s.*files[k].handle).close();
      // The flood stream dataset needs no channel routing.
      const bool written = networks || k == 5;
      // Superlink datasets carry num_superlinks, 2, and the channel ones links, 4; the time lines
      // are the same for all nine.
      const std::string header =
          std::string(files[k].card) + "\nNUM_LINKS     " + (files[k].superlink ? "2" : "4") +
          "\nTIME_STEP     5\nNUM_TS        24\nSTART_TIME     1  6 2005 13 30  0\n";
      // A dataset whose network is off leaves an empty file, not a missing one, because the loop
      // above opened it.
      EXPECT_EQ(program_runner::read_file(folder_.file("ln" + std::to_string(k))),
                written ? header : "");
    }
  }
}

}  // namespace
