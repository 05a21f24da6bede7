/*
 * Feeds small directive files to hldread_ and compares both the values it hands back and the text
 * it leaves in the run record. Most tests go through the fixture's run, which writes case.hld,
 * opens the record on kalddata.irec, calls the reader, closes the unit and reads case.rec back.
 * The unit must be closed before its lines are compared, because they are buffered.
 */
#include "user_intervention.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimation_files_fixture.h"

namespace kald {
namespace {

using testing::read_lines;
using testing::write_lines;

// Each output starts at -9 or 9, so a value the reader forgets to reset shows up in a comparison.
// The vector sizes match the three parameters, two groups and 25 eigenvector ranks passed to
// hldread_.
struct hold_result {
  int ifail = -9;
  double lambda = -9, relparmax = -9, facparmax = -9;
  double relpredstp = -9, abspredstp = -9, initschfac = -9, mulschfac = -9;
  int upvecbend = -9, nsearch = -9;
  std::vector<int> hold{9, 9, 9};
  std::vector<double> threshold{9, 9};
  std::vector<int> eigen = std::vector<int>(25, 9);
  std::vector<std::string> record;
};

const std::string heading = "    File case.hld detected - user intervention:-";

// Parameters p1-p3 in groups g1 and g2; 25 adjustable parameters for the eigenvector ranks.
class UserIntervention : public testing::EstimationFilesTest {
 protected:
  // The reader builds the name case.hld from this case name, so it must be set before any run.
  void SetUp() override {
    EstimationFilesTest::SetUp();
    case_block() = "case";
  }

  // With create false, lines is ignored and case.hld stays as the caller left it, either written
  // beforehand or removed.
  hold_result run(std::initializer_list<std::string> lines, int predictive = 0,
                  bool create = true) {
    if (create) write_lines("case.hld", lines);
    int ifail = 0;
    ffopen_(ifail, kalddata.irec, "w", "case.rec", 6, kalddata.cline);
    hold_result r;
    // The counts 3, 2 and 25 have to agree with the sizes of apar_ and hold, pargnme_ and
    // threshold, and eigen.
    hldread_(r.ifail, 3, 2, 25, r.lambda, r.relparmax, r.facparmax, apar_, pargnme_, r.hold,
             r.threshold, r.eigen, kalddata.cline, r.upvecbend, kalddata.irec, r.relpredstp,
             r.abspredstp, r.initschfac, r.mulschfac, r.nsearch, predictive);
    kald_units().close(kalddata.irec);
    r.record = read_lines("case.rec");
    return r;
  }

  const std::vector<FixedText<12>> apar_{"p1", "p2", "p3"};
  const std::vector<FixedText<12>> pargnme_{"g1", "g2"};
};

TEST_F(UserIntervention, AppliesAcceptedDirectivesAndRecordsEach) {
  // Two of these five lines are refused without stopping the reader: "lambda -1" leaves the
  // earlier 10 in place, and "facparmax 1" leaves 0. Neither gets a record line.
  const hold_result r = run({"LAMBDA 10", "lambda -1", "hold group g1 lowest 2.6",
                             "hold eigenvector 2 highest 2", "facparmax 1"});
  EXPECT_EQ(r.ifail, 0);
  EXPECT_EQ(r.lambda, 10.0);
  EXPECT_EQ(r.facparmax, 0.0);
  EXPECT_EQ(r.relparmax, 0.0);
  // A "lowest" count shares the threshold array with sensitivity limits and is stored negated: 2.6
  // rounds to 3 and becomes -3. Group g2 is not named and stays 0.
  EXPECT_EQ(r.threshold, (std::vector<double>{-3.0, 0.0}));
  EXPECT_EQ(r.eigen[1], 2);
  EXPECT_EQ(r.eigen[0], 0);
  // Holding by group or eigenvector only stores the request; these flags are set by "hold
  // parameter".
  EXPECT_EQ(r.hold, (std::vector<int>{0, 0, 0}));
  // Without a directive this stays at -1 and not 0, because "upvecbend 0" is an accepted value and
  // has to be told apart.
  EXPECT_EQ(r.upvecbend, -1);
  EXPECT_EQ(r.nsearch, -1);
  EXPECT_EQ(r.mulschfac, -1.0);
  const std::vector<std::string> expected{
      "",
      heading,
      "       Set LAMBDA to  10.000    ",
      "       Hold 3 least sensitive parameters of group \"g1\" at present value.",
      "       Hold 2 largest components of eigenvector corresponding to 2nd",
      "            largest eivenvalue."};
  EXPECT_EQ(r.record, expected);
  EXPECT_EQ(flenme().str(), "case.hld");
}

TEST_F(UserIntervention, EmptyOrFaultyFileSaysNoInterventionAndMissingFileSaysNothing) {
  const std::string none = "    File empty or in error: no user intervention.";
  EXPECT_EQ(run({}).record, (std::vector<std::string>{"", heading, none}));
  // Every line here is refused for its own reason. For example, rank 26 exceeds the 25 available,
  // 0.3 rounds to a count of 0, and 3e9 does not fit a 32-bit integer. The predictive settings
  // relpredstp and nsearch are refused because predictive is 0 in this run.
  EXPECT_EQ(
      run({"# lambda 5", "lambda", "upvecbend 2", "hold group g1 <= 0.001", "hold group gx < 1",
           "hold parameter p9", "hold eigenvector 26 highest 1", "hold eigenvector 1 highest 1e30",
           "hold group g1 lowest 0.3", "hold group g1 lowest 1e300", "hold group g1 lowest 3e9",
           "lambda 0", "relparmax 0", "relpredstp 0.5", "nsearch 2"})
          .record,
      (std::vector<std::string>{"", heading, none}));
  // With predictive set to 1 the names are accepted, so it is the values that fail: relpredstp 1
  // is refused where 0.5 passes, and mulschfac 1 where 1.5 passes.
  EXPECT_EQ(run({"relpredstp 1", "abspredstp -1", "initschfac -0.5", "mulschfac 1", "nsearch 0"}, 1)
                .record,
            (std::vector<std::string>{"", heading, none}));
  std::filesystem::remove("case.hld");
  // A missing file is no error, so a message already waiting must survive the call. The outputs
  // are still reset, which the zeros below show against the -9 and 9 they started with.
  kalddata.errmsg = "pending";
  const hold_result r = run({}, 0, false);
  EXPECT_EQ(r.ifail, 0);
  EXPECT_TRUE(r.record.empty());
  EXPECT_EQ(r.lambda, 0.0);
  EXPECT_EQ(r.eigen, std::vector<int>(25, 0));
  EXPECT_EQ(message(), "pending");
}

TEST_F(UserIntervention, EachDirectiveWritesItsOwnRecordLine) {
  struct row {
    std::string line;
    int predictive;
    std::vector<std::string> record;
  };
  // The trailing blanks are part of the compared text: 1.5 is recorded as plain digits plus four
  // blanks, while 0.05 takes the exponent form 5.00000E-02. The eigenvector wording changes with
  // both numbers: rank 1 drops the ordinal and a count of 1 uses the singular.
  const std::vector<row> rows{
      {"facparmax 1.5", 0, {"       Set FACPARMAX to  1.5000    "}},
      {"relparmax 0.05", 0, {"       Set RELPARMAX to 5.00000E-02"}},
      {"upvecbend 1", 0, {"       Set UPVECBEND to 1"}},
      {"relpredstp 0.5", 1, {"       Set RELPREDSTP to 0.50000    "}},
      {"abspredstp 0", 1, {"       Set ABSPREDSTP to  0.0000    "}},
      {"initschfac 2", 1, {"       Set INITSCHFAC to  2.0000    "}},
      {"mulschfac 2", 1, {"       Set MULSCHFAC to  2.0000    "}},
      {"nsearch 3", 1, {"       Set NSEARCH to  3"}},
      {"hold parameter P2", 0, {"       Hold parameter \"p2\" at present value."}},
      {"hold group g2 < 0.001",
       0,
       {"       Hold parameters in group \"g2\" if sensitivity less than 1.00000E-03"}},
      {"hold group g1 lowest 1",
       0,
       {"       Hold least sensitive parameter of group \"g1\" at present value."}},
      {"hold eigenvector 1 highest 1",
       0,
       {"       Hold largest component of eigenvector corresponding to largest",
        "            eigenvalue."}},
      {"hold eigenvector 1 highest 4",
       0,
       {"       Hold 4 largest components of eigenvector corresponding to",
        "            largest eigenvalue."}},
      {"hold eigenvector 3 highest 1",
       0,
       {"       Hold largest component of eigenvector corresponding to 3rd largest",
        "            eigenvalue."}},
      {"hold eigenvector 21 highest 3",
       0,
       {"       Hold 3 largest components of eigenvector corresponding to 21th",
        "            largest eivenvalue."}},
  };
  for (const row& r : rows) {
    write_lines("case.hld", {r.line});
    // Passing create as true here would overwrite the directive just written with an empty file.
    hold_result result = run({}, r.predictive, false);
    std::vector<std::string> expected{"", heading};
    expected.insert(expected.end(), r.record.begin(), r.record.end());
    EXPECT_EQ(result.record, expected) << r.line;
  }
}

TEST_F(UserIntervention, StoresValuesOfTheDirectivesLaterOnesWinning) {
  const hold_result r =
      run({"relparmax 0.5", "relparmax 0.25", "hold parameter p3", "hold group g2 < 2",
           "hold group g2 lowest 1.5", "hold eigenvector 24.6 highest 3", "upvecbend 0",
           "relpredstp 0.1", "abspredstp 3", "initschfac 0.5", "mulschfac 1.5", "nsearch 4"},
          1);
  EXPECT_EQ(r.relparmax, 0.25);
  EXPECT_EQ(r.hold, (std::vector<int>{0, 0, 1}));
  // Both g2 directives write the same entry, so the limit of 2 is replaced by the count 1.5,
  // rounded to 2 and negated.
  EXPECT_EQ(r.threshold, (std::vector<double>{0.0, -2.0}));
  // The rank 24.6 rounds to 25, which is index 24 in this zero-based vector.
  EXPECT_EQ(r.eigen[24], 3);
  EXPECT_EQ(r.upvecbend, 0);
  EXPECT_EQ(r.relpredstp, 0.1);
  EXPECT_EQ(r.abspredstp, 3.0);
  EXPECT_EQ(r.initschfac, 0.5);
  EXPECT_EQ(r.mulschfac, 1.5);
  EXPECT_EQ(r.nsearch, 4);
}

TEST_F(UserIntervention, FailedRunRecordWriteGivesMessage26) {
  write_lines("case.hld", {"lambda 2"});
  // On Linux, /dev/full can be opened but every write to it fails for lack of space, which gives a
  // write failure without filling a disk. The unit is opened here directly because run would point
  // it at case.rec.
  ASSERT_EQ(kald_units().open(kalddata.irec, "/dev/full", FileAction::write), 0);
  hold_result r;
  hldread_(r.ifail, 3, 2, 25, r.lambda, r.relparmax, r.facparmax, apar_, pargnme_, r.hold,
           r.threshold, r.eigen, kalddata.cline, r.upvecbend, kalddata.irec, r.relpredstp,
           r.abspredstp, r.initschfac, r.mulschfac, r.nsearch, 0);
  // Lines are buffered: the failure shows when the run record is next flushed or closed.
  if (r.ifail == 0) {
    EXPECT_NE(kald_units().close(kalddata.irec), 0);
  } else {
    EXPECT_EQ(message(), "Cannot write data to run record file.");
  }
}

}  // namespace
}  // namespace kald
