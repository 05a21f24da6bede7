#include "kalddata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_reading_fixture.h"

namespace kald::testing {
namespace {

using Lines = std::vector<std::string>;

// The array starts at element 0, so n expected values mean an upper bound of n - 1. The ASSERTs
// guard the element access below; when one fails it leaves only this helper, and the calling test
// goes on.
void expect_phiabandon(const std::vector<double>& expected) {
  ASSERT_TRUE(kalddata.phiabandon.allocated());
  ASSERT_EQ(kalddata.phiabandon.lower(), 0);
  ASSERT_EQ(kalddata.phiabandon.upper(), static_cast<int>(expected.size()) - 1);
  for (int i = 0; i <= kalddata.phiabandon.upper(); ++i) {
    EXPECT_EQ(kalddata.phiabandon(i), expected[static_cast<std::size_t>(i)]) << "element " << i;
  }
}

TEST_F(ControlReadingTest, StoresBaseSettingsAndKeepsInitialValuesWhereTheFileIsSilent) {
  ASSERT_EQ(read_case(), 0) << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.ctlfile, "case.kld");
  EXPECT_EQ(d.rstfle, 1);
  EXPECT_EQ(d.kaldmode, 1);
  EXPECT_EQ(d.npar, 2);
  EXPECT_EQ(d.nobs, 3);
  EXPECT_EQ(d.npargp, 1);
  EXPECT_EQ(d.nprior, 0);
  EXPECT_EQ(d.nobsgp, 1);
  EXPECT_EQ(d.ntplfle, 1);
  EXPECT_EQ(d.ninsfle, 1);
  EXPECT_EQ(d.precis, 0);
  EXPECT_EQ(d.nopnt, 0);
  EXPECT_EQ(d.numcom, 1);
  EXPECT_EQ(d.jacfile, 0);
  EXPECT_EQ(d.messfile, 0);
  EXPECT_EQ(d.irefobs, 0);
  EXPECT_EQ(d.rlambda1, 10.0);
  EXPECT_EQ(d.rlamfac, 2.0);
  EXPECT_EQ(d.numlam, 10);
  EXPECT_EQ(d.jacupdate, 0);
  EXPECT_EQ(d.run_slow_fac_1, -1.1e100);
  EXPECT_EQ(d.win_mrun_hours, -1.0);
  EXPECT_EQ(d.uptestlim, -1);
  EXPECT_EQ(d.relparmax, 5.0);
  EXPECT_EQ(d.facorig, 0.001);
  // This is -1.1e35 rounded to single precision and widened again; comparing with the double
  // -1.1e35 would fail.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(d.absparmax(i), -1.1000000450103266e35);
  EXPECT_EQ(d.phiredswh, 0.1);
  EXPECT_EQ(d.doaui, "noaui");
  EXPECT_EQ(d.dosenreuse, "nosenreuse");
  EXPECT_EQ(d.izerosenval, 0);
  EXPECT_EQ(d.zerosenval, -1e200);
  EXPECT_EQ(d.hardstophours, -1.1e100);
  EXPECT_EQ(d.softstophours, -1.1e100);
  EXPECT_EQ(d.noptmax, 30);
  EXPECT_EQ(d.ifinstopflag, 0);
  EXPECT_EQ(d.nrelpar, 3);
  EXPECT_EQ(d.phistopthresh, -1.1e100);
  EXPECT_EQ(d.lastrun, 1);
  // NOPTMAX is 30 and the limits run from element 0 to 30, hence 31 of them.
  expect_phiabandon(std::vector<double>(31, -1.1e100));
  EXPECT_EQ(d.icov, 1);
  EXPECT_EQ(d.ires, -9999);
  EXPECT_EQ(d.jcosave, 1);
  EXPECT_EQ(d.verboserec, 1);
  EXPECT_EQ(d.ijco, 0);
  EXPECT_EQ(d.irei, 0);
  EXPECT_EQ(d.has_simul_section, 0);
  EXPECT_EQ(d.svda, 0);
  EXPECT_EQ(d.fileparfile.len_trim(), 0u);
}

TEST_F(ControlReadingTest, StoresZeroNoptmaxAsMinusOneWithTwoAbandonmentLimits) {
  ASSERT_EQ(read_case([](Lines& l) { l[8] = "0 0.01 3 3 0.01 3"; }), 0) << message();
  // The file says 0, but -1 is stored, and `ifinstopflag` keeps the fact that 0 was given. The
  // array still gets elements 0 and 1.
  EXPECT_EQ(kalddata.noptmax, -1);
  EXPECT_EQ(kalddata.ifinstopflag, 1);
  expect_phiabandon({-1.1e100, -1.1e100});
}

TEST_F(ControlReadingTest, ParameterFileSeriesSwitchClearsTheFinalMatrices) {
  // The last argument is the switch. It overrides the file, whose 30 iterations become -3 and
  // whose requested matrices are turned off.
  ASSERT_EQ(read_case({}, "case.kld", 1), 0) << message();
  EXPECT_EQ(kalddata.noptmax, -3);
  EXPECT_EQ(kalddata.icov, 0);
  EXPECT_EQ(kalddata.icor, 0);
  EXPECT_EQ(kalddata.ieig, 0);
  EXPECT_EQ(kalddata.ires, 0);
}

TEST_F(ControlReadingTest, ReadsOptionalItemsOfTheControlData) {
  ASSERT_EQ(read_case([](Lines& l) {
              l[4] = "1 1 double nopoint";
              l[5] = "-3.0 2.0 0.3 0.03 10 derforgive win_mrun_hours=0 uptestlim=2.5";
              // Keywords may stand among the numbers and are taken out first. What remains is 5.0
              // 4.0 0.01 2 1, so 4.0 is `facparmax`, 2 is `iboundstick` and 1 is `upvecbend`.
              l[6] = "absparmax(3)=0.5 5.0 4.0 0.01 absparmax(1)=2 2 1";
              l[7] = "0.1 3 0.5 aui senreuse";
              l[9] = "1 0 1 2 jcosaveitn reisaveitn nojcosave rrfsave";
            }),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.precis, 1);
  EXPECT_EQ(d.nopnt, 1);
  EXPECT_EQ(d.rlamfac_adjust, 0);
  EXPECT_EQ(d.rlambda1, -3.0);
  EXPECT_EQ(d.derforgive, 1);
  // A limit of 0 hours is stored like no limit at all, as -1.
  EXPECT_EQ(d.win_mrun_hours, -1.0);
  // 2.5 is rounded to a whole number, and the half goes up to 3.
  EXPECT_EQ(d.uptestlim, 3);
  EXPECT_EQ(d.absparmax(1), 2.0);
  EXPECT_EQ(d.absparmax(3), 0.5);
  // Only the elements named in the file change; the one between them keeps its initial value.
  EXPECT_EQ(d.absparmax(2), -1.1000000450103266e35);
  EXPECT_EQ(d.facparmax, 4.0);
  EXPECT_EQ(d.iboundstick, 2);
  EXPECT_EQ(d.upvecbend, 1);
  EXPECT_EQ(d.phiredswh, 0.1);
  EXPECT_EQ(d.noptswitch, 3);
  EXPECT_EQ(d.splitswh, 0.5);
  EXPECT_EQ(d.doaui, "aui");
  EXPECT_EQ(d.dosenreuse, "senreuse");
  EXPECT_EQ(d.icor, 0);
  EXPECT_EQ(d.ires, 2);
  EXPECT_EQ(d.ijco, 1);
  EXPECT_EQ(d.irei, 1);
  EXPECT_EQ(d.jcosave, 0);
  EXPECT_EQ(d.write_rrf, 1);
}

TEST_F(ControlReadingTest, StoresTheKeywordsAndWordsOfTheControlDataLines) {
  // Each row has a name for messages, an edit of the base file and a check. The checks capture
  // nothing, which is what lets a lambda be stored as a plain function pointer.
  const struct {
    const char* what;
    Edit edit;
    void (*check)(const KaldData&);
  } cases[] = {
      {"lambda line words",
       set_line(6, "10.0 2.0 0.3 0.03 10 run_slow_fac=1.2 nolamforgive lamforgive noderforgive"),
       [](const KaldData& d) {
         EXPECT_EQ(d.run_slow_fac_1, 1.2);  // the single-precision limit lies just below 1.2
         // When a word and its opposite are both given, the later one holds: `nolamforgive
         // lamforgive` ends as 1.
         EXPECT_EQ(d.lamforgive, 1);
         EXPECT_EQ(d.derforgive, 0);
         EXPECT_EQ(d.jacupdate, 0);
       }},
      {"lambda line variables",
       set_line(6, "10.0 2.0 0.3 0.03 10 win_mrun_hours=2 uptestmin=-3.5 run_abandon_fac=0.5 3"),
       [](const KaldData& d) {
         EXPECT_EQ(d.win_mrun_hours, 2.0);
         EXPECT_EQ(d.uptestmin, -4);  // halves round away from zero
         EXPECT_EQ(d.uptestlim, -1);
         EXPECT_EQ(d.run_abandon_fac, 0.5);
         EXPECT_EQ(d.jacupdate, 3);
       }},
      {"bound scaling and thresholds",
       set_line(8, "0.1 boundscale jcowarnthresh=1 jcozerothresh=2 -2"),
       [](const KaldData& d) {
         EXPECT_EQ(d.iboundscale, 1);
         EXPECT_EQ(d.jcowarnthresh, 1.0);
         EXPECT_EQ(d.jcozerothresh, 2.0);
         EXPECT_EQ(d.noptswitch, 0);  // a negative NOPTSWITCH counts as 0
       }},
      {"no bound scaling", set_line(8, "0.1 noboundscale"),
       [](const KaldData& d) { EXPECT_EQ(d.iboundscale, 0); }},
      {"stop line", set_line(9, "30 0.01 3 3 0.01 3 softstophours=2 5.0 0 -1"),
       [](const KaldData& d) {
         EXPECT_EQ(d.softstophours, 2.0);
         EXPECT_EQ(d.hardstophours, -1.1e100);
         // With `softstophours=2` taken out, 5.0 0 -1 remain: the threshold, `lastrun` and a
         // single abandonment limit. A negative limit leaves the elements at their unset value.
         EXPECT_EQ(d.phistopthresh, 5.0);
         EXPECT_EQ(d.lastrun, 0);
         EXPECT_EQ(d.phiabandon(0), -1.1e100);
         EXPECT_EQ(d.phiabandon(30), -1.1e100);
       }},
      {"two templates, one instruction file",
       both(set_line(5, "2 1 single point"), insert_after(25, {"m2.tpl m2.in"})),
       [](const KaldData& d) {
         EXPECT_EQ(d.ntplfle, 2);
         EXPECT_EQ(d.ninsfle, 1);
       }},
      {"compression without Broyden updates",
       both(set_line(4, "2 3 1 0 1 5000"), set_line(6, "10.0 2.0 0.3 0.03 10 0")),
       [](const KaldData& d) {
         EXPECT_EQ(d.maxcompdim, 5000);
         EXPECT_EQ(d.jacupdate, 0);
       }},
      {"bound stick without bending", set_line(7, "5.0 5.0 0.001 3"),
       [](const KaldData& d) {
         EXPECT_EQ(d.iboundstick, 3);
         EXPECT_EQ(d.upvecbend, 0);
       }},
      {"bending given as 0", set_line(7, "5.0 5.0 0.001 0 0"),
       [](const KaldData& d) { EXPECT_EQ(d.upvecbend, 0); }},
      {"schedule file for one iteration",
       [](Lines& l) {
         write_lines("sched.txt", {"8", "9", "10"});
         l[8] = "1 0.01 3 3 0.01 3 0 1 sched.txt";
       },
       [](const KaldData& d) {
         // One iteration needs elements 0 and 1, so the third schedule value, 10, is not used.
         ASSERT_EQ(d.phiabandon.upper(), 1);
         EXPECT_EQ(d.phiabandon(0), 8.0);
         EXPECT_EQ(d.phiabandon(1), 9.0);
       }},
      {"save words", set_line(10, "1 1 1 noverboserec parsaverun norrfsave noreisaveitn"),
       [](const KaldData& d) {
         EXPECT_EQ(d.verboserec, 0);
         EXPECT_EQ(d.parsaverun, 1);
         EXPECT_EQ(d.write_rrf, 0);
         EXPECT_EQ(d.irei, 0);
         EXPECT_EQ(d.jcosave, 1);
       }},
  };
  for (const auto& c : cases) {
    // Without the reset, settings of the row before would remain and could satisfy or spoil the
    // checks of this one.
    kald_data_reset();
    ASSERT_EQ(read_case(c.edit), 0) << c.what << ": " << message();
    SCOPED_TRACE(c.what);
    c.check(kalddata);
  }
}

TEST_F(ControlReadingTest, RefusesPositiveIboundstickWithExternalDerivatives) {
  // The IBOUNDSTICK check comes before the senreuse check of the next line.
  EXPECT_EQ(read_case([](Lines& l) {
              // The numbers after `point` are NUMCOM, JACFILE and MESSFILE; a JACFILE of 1 is what
              // makes the derivatives external.
              l[4] = "1 1 single point 1 1 0";
              l[6] = "5.0 5.0 0.001 1";
            }),
            1);
  EXPECT_EQ(message(),
            "IBOUNDSTICK must not be greater than zero at line 7 of file case.kld if derivatives "
            "are supplied externally by the model.");
}

TEST_F(ControlReadingTest, IboundstickOfZeroIsAllowedWithExternalDerivatives) {
  // The base case has no derivatives command line, so the reading stops after the control data.
  read_case([](Lines& l) {
    l[4] = "1 1 single point 1 1 0";
    l[6] = "5.0 5.0 0.001 0";
  });
  EXPECT_EQ(message().find("IBOUNDSTICK"), std::string::npos) << message();
  EXPECT_EQ(kalddata.jacfile, 1);
  EXPECT_EQ(kalddata.iboundstick, 0);
}

TEST_F(ControlReadingTest, StoresBinaryExternalDerivativesAsJacfileOne) {
  // The base case has no derivatives command line, so the reading stops after the control data.
  read_case([](Lines& l) { l[4] = "1 1 single point 1 -1 0"; });
  EXPECT_EQ(kalddata.jacfile, 1);
  // The -1 of the file is split into two fields: `jacfile` says that derivatives are external,
  // `binjacfile` that their file is binary.
  EXPECT_EQ(kalddata.binjacfile, 1);
  kald_data_reset();
  // Two numbers after `point` are one too few: 2 and 1 are passed over, and NUMCOM stays 1 and
  // JACFILE 0.
  ASSERT_EQ(read_case([](Lines& l) { l[4] = "1 1 single point 2 1"; }), 0) << message();
  EXPECT_EQ(kalddata.numcom, 1);
  EXPECT_EQ(kalddata.jacfile, 0);
}

TEST_F(ControlReadingTest, NegativeLambdaFactorAdjustsPerIteration) {
  ASSERT_EQ(read_case([](Lines& l) { l[5] = "10.0 -3.0 0.3 0.03 10"; }), 0) << message();
  // The sign of the file value only selects the mode; its size, 3, goes to `rlamfacexp`.
  EXPECT_EQ(kalddata.rlamfac_adjust, 1);
  EXPECT_EQ(kalddata.rlamfacexp, 3.0);
}

TEST_F(ControlReadingTest, FillsAbandonmentLimitsFromScheduleFile) {
  // The empty line is skipped and the text after 50 ignored, so three limits are read. The last,
  // 25, fills the remaining elements up to number 10.
  write_lines("sched.txt", {"100", "", "50 x", "25"});
  ASSERT_EQ(read_case([](Lines& l) { l[8] = "10 0.01 3 3 0.01 3 0 1 sched.txt"; }), 0) << message();
  expect_phiabandon({100, 50, 25, 25, 25, 25, 25, 25, 25, 25, 25});
}

TEST_F(ControlReadingTest, ReadsQuotedScheduleFileAndSingleLimit) {
  write_lines("my sched.txt", {"7"});
  // The quotes keep the blank in the file name from ending it. The file has one value, which
  // serves all three elements.
  ASSERT_EQ(read_case([](Lines& l) { l[8] = "2 0.01 3 3 0.01 3 0 1 \"my sched.txt\""; }), 0)
      << message();
  expect_phiabandon({7, 7, 7});
  kald_data_reset();
  // A number in place of a file name is itself the limit, used for elements 0 to 2.
  ASSERT_EQ(read_case([](Lines& l) { l[8] = "2 0.01 3 3 0.01 3 0 0 1e5"; }), 0) << message();
  EXPECT_EQ(kalddata.lastrun, 0);
  expect_phiabandon({1e5, 1e5, 1e5});
}

TEST_F(ControlReadingTest, StoresLineTwoKeywords) {
  // The base case has no prior information, so the reading stops after the model files.
  read_case([](Lines& l) {
    // Keywords are found in either case and with blanks around the equals sign, while the quoted
    // path keeps its capitals and its blank. The minus of -4 does not reach `nprior`, which
    // becomes 4.
    l[3] = "2 3 1 -4 1 fileparfile='My Dir/file.txt' NPARSEC=2.5 nparfile = 2 5000 1e-9";
  });
  EXPECT_EQ(kalddata.fileparfile, "My Dir/file.txt");
  EXPECT_EQ(kalddata.nparsec, 3);
  EXPECT_EQ(kalddata.nparfile, 2);
  EXPECT_EQ(kalddata.nequation, 0);
  EXPECT_EQ(kalddata.nprior, 4);
  EXPECT_EQ(kalddata.maxcompdim, 5000);
  EXPECT_EQ(kalddata.derzerolim, 1e-9);
}

TEST_F(ControlReadingTest, StoresObservationRereferencing) {
  // The number after the underscore is stored as the pause, so `obsreref_5` gives 5.
  ASSERT_EQ(read_case([](Lines& l) { l[4] = "1 1 single point 1 0 1 obsreref_5 orr_not_first"; }),
            0)
      << message();
  EXPECT_EQ(kalddata.irefobs, 1);
  EXPECT_EQ(kalddata.irefobs_pause, 5);
  EXPECT_EQ(kalddata.orr_not_first, 1);
  EXPECT_EQ(kalddata.numcom, 1);
  EXPECT_EQ(kalddata.messfile, 1);
}

TEST_F(ControlReadingTest, DeallocateReleasesEveryArrayAndMayBeRepeated) {
  ASSERT_EQ(read_case(), 0) << message();
  ASSERT_TRUE(kalddata.x.allocated());
  ASSERT_TRUE(kalddata.aobs.allocated());
  // Released first, because allocating an array that is already allocated is refused.
  kalddata.covar.deallocate();
  ASSERT_TRUE(kald_allocate(kalddata.covar, 1, 2));
  // Two entries, only the first with a matrix of its own, so the release has to cope with both
  // kinds.
  kalddata.numcov = 2;
  ASSERT_TRUE(kald_allocate(kalddata.covar(1).values, 3, 3));
  std::int32_t ifail = -1;
  kald_data_deallocate_(ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_FALSE(kalddata.phiabandon.allocated());
  EXPECT_FALSE(kalddata.covar.allocated());
  EXPECT_FALSE(kalddata.x.allocated());
  EXPECT_FALSE(kalddata.aobs.allocated());
  // Set back to -1 so that the 0 checked below must come from the second call.
  ifail = -1;
  kald_data_deallocate_(ifail);
  EXPECT_EQ(ifail, 0);
}

TEST(KaldAllocation, RefusesSecondAllocationWithTheMemoryMessage) {
  // A test outside the fixture has to bring the shared data to its initial state itself, and it
  // clears it again at the end.
  kald_data_reset();
  ASSERT_TRUE(kald_allocate(kalddata.pval, 1, 3, 1.5));
  EXPECT_EQ(kalddata.pval(3), 1.5);
  // The refusal is reported by the return value and by the text left in `errmsg`, which is the one
  // for lack of memory.
  EXPECT_FALSE(kald_allocate(kalddata.pval, 1, 3));
  EXPECT_EQ(kalddata.errmsg.trimmed(), "Cannot allocate sufficient memory to continue execution.");
  kald_data_reset();
  EXPECT_FALSE(kalddata.pval.allocated());
}

TEST(KaldMatrixStorage, StoresColumnByColumn) {
  KaldMatrix<double> m;
  ASSERT_TRUE(m.allocate(2, 3));
  m(2, 1) = 21.0;
  m(1, 2) = 12.0;
  // With two rows, (2,1) lies at offset 1 and (1,2) at (2 - 1) * 2 = 2. Stored row by row, the two
  // would change places.
  EXPECT_EQ(m.data()[1], 21.0);
  EXPECT_EQ(m.data()[2], 12.0);
}

TEST(RunManagerState, StartsAsNeitherMasterNorSlave) {
  // Nothing is reset here, so the values seen are those from program start, provided that no
  // earlier test in the program has changed them.
  EXPECT_EQ(qorkald.qormaster, 0);
  EXPECT_EQ(qorkald.qorslave, 0);
  EXPECT_EQ(qorkald.qorlastloc, 0);
  EXPECT_EQ(qorrun_data.ialloc_qorrun_data, 0);
}

}  // namespace
}  // namespace kald::testing
