// qorkald run as a program on control files with method sections, mode sections and external
// derivatives: faults end in the error frame with status 1, an accepted file reaches the
// driver's wait for a slave.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../support/program_runner.h"
#include "raw_peer.h"
#include "section_reading_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

class QorkaldMethodFiles : public ScratchFolderTest<> {
 protected:
  // Starts qorkald as a master with no slave on the given control file. The output is cut at the
  // end of the error frame, so that a fault can be compared as one whole string.
  program_runner::program_result run_case(const Lines& lines) const {
    write_lines((folder_ / "case.kld").string(), lines);
    program_runner::program_result result =
        program_runner::run(folder_, QORKALD_BIN, "case /h " + master_hostport());
    result.out = through_frame(result.out);
    return result;
  }
};

TEST_F(QorkaldMethodFiles, FramesSectionFaultsWithStatusOne) {
  Lines covariance = reference_lines();
  covariance[7] = "0.1 senreuse";
  covariance[16] = "obsgp cov.mat";
  Lines regularisation = with_lines_after(
      reference_lines(), 26, {"* regularisation", "130 100", "1.0 1e-10 1e10", "1.3 0.01"});
  regularisation[2] = "restart regularisation";
  const struct {
    const char* what;
    Lines lines;
    Lines message;
  } cases[] = {
      {"covariance",
       covariance,
       {"Sensitivity re-use functionality must not be activated if observation ",
        "covariance matrices are assigned in KALD control file to observation groups ",
        "which are not exclusively prior information."}},
      {"phimlim",
       regularisation,
       {"PHIMLIM cannot be greater than 1.2 times PHIMACCEPT at line 28 of file ", "case.kld."}},
      {"lsqr_and_svd",
       with_lines_after(reference_lines(), 10,
                        {"* lsqr", "1", "-1 -1 -1 100", "0", "* singular", "1", "5 1e-7", "0"}),
       {"LSQR must not be activated if singular value decomposition is also activated."}},
  };
  for (const auto& c : cases) {
    const auto result = run_case(c.lines);
    EXPECT_EQ(result.out, banner + framed(c.message)) << c.what;
    EXPECT_EQ(result.status, 1) << c.what;
  }
}

TEST_F(QorkaldMethodFiles, GoesOnToTheDriverWithAnAcceptedInterfaceFile) {
  Lines lines = reference_lines();
  lines[4] = "1 1 single point 1 2 0";
  lines[13] += " 0";
  lines[14] += " 0";
  // deriv.sh is only named, never written, since the check ends at the driver's start.
  lines = with_lines_after(lines, 21, {"* derivatives command line", "deriv.sh", "deriv.int"});
  // The counts "3 2" agree with the three dependents and two parameters named further down.
  write_lines((folder_ / "deriv.int").string(),
              {"# header", "derivs.dat", "0", "3 2", "ROW/DEP", "text", "parameters", "p1 p2",
               "dependents", "o1 o2 o3"});
  const auto result = run_case(lines);
  // The driver's start is what follows: the file and the interface file were accepted.
  const std::string driver = "\n\n KALD is running in parameter estimation mode.\n";
  // Only the start is compared, as later driver output does not matter here. substr returns less
  // when the output is short, so that case fails the comparison instead of throwing.
  EXPECT_EQ(result.out.substr(0, banner.size() + driver.size()), banner + driver) << result.out;
}

}  // namespace
}  // namespace kald::testing

#endif
