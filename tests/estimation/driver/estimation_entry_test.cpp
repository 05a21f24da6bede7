#include "estimation_entry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "control_reading_fixture.h"
#include "raw_peer.h"
#include "run_manager_state.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// The entry run in this process, so that what it leaves in `kalddata` can be seen.
class EntryTest : public ControlReadingTest {
 protected:
  // `arguments` followed by /h and the word of a master on a free port.
  static int run(std::vector<const char*> arguments, const std::string& input) {
    const std::string hostport = master_hostport();
    arguments.insert(arguments.end(), {"/h", hostport.c_str()});
    std::istringstream in(input);
    return qorkald_entry(arguments, in);
  }
};

TEST_F(EntryTest, KeepsTheFileSuiteWithThePacketCutToTheNumberOfFiles) {
  write_lines("case.kld", reference_lines());
  write_lines("p3.par", {"single point"});
  // The case has no model files: the driver's start-up check of them ends the run.
  EXPECT_EQ(run({"case", "/f"}, "p\n3\n3\n10\nout.rrf\n"), 1);
  EXPECT_EQ(kalddata.parfilebase, "p");
  EXPECT_EQ(kalddata.parfile_start, 3);
  EXPECT_EQ(kalddata.parfile_end, 3);
  EXPECT_EQ(kalddata.packetsize, 1);
  EXPECT_EQ(kalddata.run_results_file, "out.rrf");
  EXPECT_EQ(kalddata.noptmax, -3);
  EXPECT_EQ(case_block(), "case");
}

// The largest index is a suite of one file, not a count that runs past it.
TEST_F(EntryTest, KeepsAFileSuiteAtTheLargestIndex) {
  write_lines("case.kld", reference_lines());
  write_lines("p2147483647.par", {"single point"});
  EXPECT_EQ(run({"case", "/f"}, "p\n2147483647\n2147483647\n10\nout.rrf\n"), 1);
  EXPECT_EQ(kalddata.parfile_start, 2147483647);
  EXPECT_EQ(kalddata.parfile_end, 2147483647);
  EXPECT_EQ(kalddata.packetsize, 1);
}

// The MPI build asks again for a negative first index and keeps the form "a" of its run
// results file; qorkald takes the index and keeps no form.
TEST_F(EntryTest, MpiFileSuiteRefusesANegativeFirstIndexAndKeepsTheForm) {
  write_lines("case.kld", reference_lines());
  write_lines("p3.par", {"single point"});
  set_build_variant(BuildVariant::mpi);
  EXPECT_EQ(run({"case", "/f"}, "p\n-1\n3\n3\n10\nout.rrf\n"), 1);
  EXPECT_EQ(kalddata.parfile_start, 3);
  EXPECT_EQ(kalddata.run_results_ab, "a");
  reset_estimation_state();
  // Index 0 and a packet of one run are the smallest answers taken.
  write_lines("p0.par", {"single point"});
  set_build_variant(BuildVariant::mpi);
  EXPECT_EQ(run({"case", "/f"}, "p\n0\n0\n1\nout.rrf\n"), 1);
  EXPECT_EQ(kalddata.parfile_start, 0);
  EXPECT_EQ(kalddata.packetsize, 1);
  reset_estimation_state();
  write_lines("p-1.par", {"single point"});
  write_lines("p0.par", {"single point"});
  write_lines("p1.par", {"single point"});
  write_lines("p2.par", {"single point"});
  EXPECT_EQ(run({"case", "/f"}, "p\n-1\n3\n3\nout.rrf\n"), 1);
  EXPECT_EQ(kalddata.parfile_start, -1);
  EXPECT_TRUE(kalddata.run_results_ab.blank());
}

TEST_F(EntryTest, AsksAboutBroydenImprovementsWithoutARunResultsFile) {
  std::vector<std::string> lines = reference_lines();
  lines[5] = "10.0 2.0 0.3 0.03 10 1";
  write_lines("case.kld", lines);
  write_lines("first.jco", {"x"});
  EXPECT_EQ(run({"case.kld", "/ii", "/po"}, "first.jco\n\nmaybe\nyes\n"), 1);
  EXPECT_EQ(kalddata.jcofirstfile, "first.jco");
  EXPECT_TRUE(kalddata.rrffirstfile.blank());
  EXPECT_EQ(kalddata.jacupdate_retain, 1);
  EXPECT_EQ(kalddata.parsaveobs, 1);
  EXPECT_EQ(kalddata.restart, 6);
}

TEST_F(EntryTest, CompletesTheControlFileName) {
  const struct {
    const char* given;
    const char* completed;
  } cases[] = {
      {"case", "case.kld"},         {"case.kld", "case.kld"}, {"CASE.KLD", "CASE.KLD"},
      {"case.ctl", "case.ctl.kld"}, {".kld", ".kld.kld"},     {"a.kld/r", "a.kld/r.kld"},
  };
  for (const auto& c : cases) {
    FixedText<256> name(c.given);
    complete_control_file_name(name.span());
    EXPECT_EQ(name.trimmed(), c.completed) << c.given;
  }
  FixedText<256> full(std::string(256, 'x'));
  complete_control_file_name(full.span());
  EXPECT_EQ(full.trimmed(), std::string(256, 'x'));
}

}  // namespace
}  // namespace kald::testing
