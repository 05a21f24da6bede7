// The control-file reader of the two builds: each row is read by both, and an empty message
// means the reader accepts the file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_variant.h"
#include "control_reading_fixture.h"

namespace kald::testing {
namespace {

// The line counts from 1 in the edited file, so inserted lines are included.
std::string illegal_at(int line) {
  return "Illegal entry on line " + std::to_string(line) + " of file case.kld. Check with TIRSOK.";
}

// Both readers get the same edit, so where serial and mpi differ, the build variant alone accounts
// for it.
struct VariantCase {
  const char* what;
  Edit edit;
  std::string serial;  // message of qorkald's reader
  std::string mpi;     // message of the MPI build's reader
};

class ControlReaderVariants : public ControlReadingTest {
 protected:
  // Returns an empty string for an accepted file and the message otherwise, so one comparison
  // checks both outcome and text. The reset comes first because kalddata still holds what the
  // previous reading stored.
  std::string read_as(BuildVariant variant, const Edit& edit) {
    kald_data_reset();
    set_build_variant(variant);
    return read_case(edit) == 0 ? std::string() : message();
  }
};

TEST_F(ControlReaderVariants, EachBuildReadsOnlyItsOwnForms) {
  // The rows cover forms that only the serial build accepts, one that only the MPI build accepts
  // (a slow-run factor of 1.1), and ones that both refuse, with the same or with different
  // messages.
  const VariantCase rows[] = {
      {"line-4 variable of the later edition",
       set_line(6, "10.0 2.0 0.3 0.03 10 win_mrun_hours=1"), "", illegal_at(6)},
      {"RUN_SLOW_FAC below 1.2", set_line(6, "10.0 2.0 0.3 0.03 10 run_slow_fac=1.1"),
       "RUN_SLOW_FAC must be greater than 1.2 at line 6 of file case.kld.", ""},
      {"RUN_SLOW_FAC twice", set_line(6, "10.0 2.0 0.3 0.03 10 run_slow_fac=2 run_slow_fac=3"),
       "RUN_SLOW_FAC variable appears twice on line 6 of file case.kld.",
       "RUN_SLOW_FAC variable appears twice on line 6 of file case.kld."},
      {"trailing comment", set_line(9, "30 0.01 3 3 0.01 3 # note"), "", illegal_at(9)},
      {"indented comment line", insert_before(3, {"  # note"}), "", illegal_at(3)},
      {"plus-plus line", insert_before(3, {"++ note"}), "", illegal_at(3)},
      {"line-2 keyword", set_line(4, "2 3 1 0 1 nparsec=0"), "", illegal_at(4)},
      {"line-6 threshold", set_line(8, "0.1 jcowarnthresh=1.0"), "", illegal_at(8)},
      {"line-8 parsaverun", set_line(10, "1 1 1 parsaverun"), "",
       "PARSAVERUN can only be set when using QORKALD."},
      {"section of the later edition", insert_before(11, {"* simultaneous increments", "1 2"}),
       "", "\"Parameter groups\" header expected at line 11 of file case.kld."},
      {"prediction not last", set_line(3, "restart prediction"),
       "If KALD is run in predictive analysis mode and if QORKALD is used, the observation "
       "belonging to observation group \"predict\" must be the last one supplied in the "
       "\"observation data\" section.",
       "Cannot find \"predictive analysis\" section header in KALD control file case.kld."},
      {"separate model file sections",
       [](Lines& lines) {
         lines[23] = "* model input";
         lines.insert(lines.begin() + 25, "* model output");
       },
       "", "Cannot find \"model input/output\" section header in KALD control file case.kld."},
  };
  // Each row is read twice, and read_as resets between the readings, so neither result depends on
  // the one before.
  for (const VariantCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(read_as(BuildVariant::serial, row.edit), row.serial);
    EXPECT_EQ(read_as(BuildVariant::mpi, row.edit), row.mpi);
  }
}

// The MPI build still reads RUN_ABANDON_FAC, for the driver to refuse, and a method section.
TEST_F(ControlReaderVariants, MpiBuildKeepsRunAbandonFacAndMethodSections) {
  const Edit edit = both(set_line(6, "10.0 2.0 0.3 0.03 10 run_abandon_fac=1.0"),
                         insert_before(11, {"* lsqr", "1", "1e-4 1e-4 1000 100", "0"}));
  // An assertion rather than an expectation, because the fields below mean something only after an
  // accepted reading.
  ASSERT_EQ(read_as(BuildVariant::mpi, edit), "");
  EXPECT_EQ(kalddata.run_abandon_fac, 1.0);
  EXPECT_EQ(kalddata.lsqrmode, 1);
}

// Free-form prior information: a comment line is passed over by qorkald, while the MPI build
// takes its words as the words of the item.
TEST_F(ControlReaderVariants, MpiPriorInformationPassesOverBlankLinesOnly) {
  const Edit edit = both(set_line(4, "2 3 1 1 1"), [](Lines& lines) {
    lines.insert(lines.end(), {"* prior information", "", "# first item", "pi1 1.0 * p1 = 1.0 2.0"});
  });
  ASSERT_EQ(read_as(BuildVariant::serial, edit), "");
  EXPECT_EQ(kalddata.aobs(4).trimmed(), "pi1");
  EXPECT_EQ(kalddata.oval(4), 1.0);
  const std::string mpi = read_as(BuildVariant::mpi, edit);
  EXPECT_EQ(mpi.rfind("Error reading prior information from line 29 of file case.kld", 0), 0u)
      << mpi;
  // Drops the comment, the last line but one, and keeps the blank line, which the MPI build does
  // pass over.
  EXPECT_EQ(read_as(BuildVariant::mpi, both(edit, [](Lines& lines) { lines.erase(lines.end() - 2); })),
            "");
  // The item gives a weight of 2.0, and 4.0, its square, is what is stored.
  EXPECT_EQ(kalddata.owght(4), 4.0);
}

}  // namespace
}  // namespace kald::testing
