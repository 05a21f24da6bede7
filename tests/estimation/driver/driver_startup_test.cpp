/*
 * The checks made before a run starts are tested on a case built by hand in the global kalddata,
 * without reading a control file. A test sets up a small case, changes a few settings and calls
 * check_settings_and_switches, which returns 0 to go on or 1 with a message. An accepted case may
 * still be altered: the check clears or rewrites settings in kalddata and passes others on through
 * DriverState. The last test covers batch_capacity_of_case, which works from the same global data.
 */
#include "driver_startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "estimation_fixture.h"
#include "kalddata.h"
#include "parallel_run_setup.h"

namespace kald::testing {
namespace {

class DriverStartup : public WorkingFolderTest {
 protected:
  // A case of `groups` parameter groups with the given FORCEN codes and one adjustable
  // parameter per group.
  static void set_case(const std::vector<std::int32_t>& forcen) {
    KaldData& d = kalddata;
    d.npargp = static_cast<std::int32_t>(forcen.size());
    d.npar = d.npargp;
    // With no groups the arrays still get one element, so their bounds stay valid while npargp and
    // npar are 0. A failed ASSERT leaves only this function, and the calling test carries on.
    ASSERT_TRUE(d.forcen.allocate(1, std::max(1, d.npargp), 1));
    ASSERT_TRUE(d.itrans.allocate(1, std::max(1, d.npar), 0));
    ASSERT_TRUE(d.parchglim.allocate(1, std::max(1, d.npar), 0));
    ASSERT_TRUE(d.ipargp.allocate(1, std::max(1, d.npar), 1));
    ASSERT_TRUE(d.scale.allocate(1, std::max(1, d.npar), 1.0));
    ASSERT_TRUE(d.dercom.allocate(1, std::max(1, d.npar), 1));
    for (std::int32_t g = 1; g <= d.npargp; ++g) {
      // The case arrays count from 1 and the vector from 0, hence the shift.
      d.forcen(g) = forcen[static_cast<std::size_t>(g - 1)];
      d.ipargp(g) = g;
    }
  }
  // For tests that need only the return code and the message; those that look at what the check
  // leaves in DriverState pass their own.
  static std::int32_t check() {
    DriverState state;
    return check_settings_and_switches(state, "");
  }
};

std::string edition(const std::string& variable) {
  return "The " + variable +
         " variable cannot appear in a KALD control file unless the SORVAN version of KALD is "
         "being used, or unless serial KALD is being run using the \"/svstart\" switch.";
}

TEST_F(DriverStartup, RefusesEditionOnlySettingsInTheirOrder) {
  // Where a row sets several refused settings, its message shows which check comes first:
  // run_abandon_fac is reported ahead of jcozerothresh.
  const struct {
    std::function<void(KaldData&)> set;
    std::string message;
  } rows[] = {
      {[](KaldData& d) {
         d.run_abandon_fac = 1.0;
         d.jcozerothresh = 1.0;
       },
       edition("RUN_ABANDON_FAC")},
      {[](KaldData& d) { d.win_mrun_hours = 0.5; }, edition("WIN_MRUN_HOURS")},
      {[](KaldData& d) { d.uptestlim = 1; }, edition("UPTESTLIM")},
      {[](KaldData& d) { d.uptestmin = 1; }, edition("UPTESTMIN")},
      {[](KaldData& d) { d.jcowarnthresh = 1.0; }, edition("JCOWARNTHRESH")},
      {[](KaldData& d) { d.jcozerothresh = 1.0; }, edition("JCOZEROTHRESH")},
      {[](KaldData& d) { d.nequation = 1; },
       "Only SORVAN can use secondary parameters and equations."},
      {[](KaldData& d) { d.orr_not_first = 1; }, edition("ORR_NOT_FIRST")},
      {[](KaldData& d) { d.hardstophours = 2.0; },
       "Neither the HARDSTOPHOURS nor SOFTSTOPHOURS variable can appear in a KALD control file "
       "unless the SORVAN version of KALD is being used."},
      {[](KaldData& d) { d.restart = 4; },
       "\"/d\" switch cannot be used for restart with Parallel KALD."},
      {[](KaldData& d) {
         // Code 2 is what the command line gives for /j. The /p1 conflict is reported before the
         // one with iregadj, which the next row reaches by leaving p1start alone.
         d.restart = 2;
         d.p1start = 1;
         d.iregadj = 4;
       },
       "\"/p1\" switch cannot be used in conjunction with any restart switch (i.e. \"/r\" \"/s\" "
       "or\"/j\" switches). A restarted run adopts the same \"/p1\" setting as previous run."},
      {[](KaldData& d) {
         d.restart = 2;
         d.iregadj = 5;
       },
       "\"/j\" switch cannot be used for restart when IREGADJ control variable is set to 4 or "
       "5."},
      {[](KaldData& d) {
         // The refusal holds with noptmax -3 too, although SetsRestartStateAndCountsAbsoluteLimits
         // shows write_rrf being cleared under that value in a case without svda.
         d.svda = 1;
         d.write_rrf = 1;
         d.noptmax = -3;
       },
       "KALD cannot write a run results file recording base parameters if it is estimating "
       "super parameters using SVD assist. Remove the \"rrfsave\" setting in the \"control "
       "data\" section of the KALD control file."},
  };
  for (const auto& row : rows) {
    // The reset comes first so that no setting of the previous row remains, and the row's own
    // change comes last, on top of a complete case.
    kald_data_reset();
    set_case({1});
    row.set(kalddata);
    EXPECT_EQ(check(), 1) << row.message;
    EXPECT_EQ(message(), row.message);
  }
}

TEST_F(DriverStartup, AcceptsSettingsThatAreAbsentOrNotPositive) {
  set_case({1});
  // A negative factor and a zero limit both count as not given, so neither brings up the edition
  // message.
  kalddata.run_abandon_fac = -1.0;
  kalddata.uptestlim = 0;
  kalddata.reg2measrat = 2.0;  // refused only in regularisation mode
  EXPECT_EQ(check(), 0) << message();
}

TEST_F(DriverStartup, RefusesIiUnlessEveryGroupHasAlways2) {
  kalddata.restart = 6;
  // One group with another code is enough for a refusal, even though the first group complies.
  set_case({2, 1});
  EXPECT_EQ(check(), 1);
  EXPECT_EQ(message(),
            "If KALD is started with the \"/ii\" switch then FORCEN must be set to \"always_2\" "
            "for all parameter groups.");
  kald_data_reset();
  kalddata.restart = 6;
  // With no groups the condition holds for all of them; the spare array element that set_case
  // allocates must not be taken for a group.
  set_case({});
  EXPECT_EQ(check(), 0) << message();
}

// The MPI build holds none of the later edition's settings, so it refuses none of them, while
// the settings it does read keep their refusals.
TEST_F(DriverStartup, MpiBuildChecksOnlyTheSettingsItHolds) {
  const std::function<void(KaldData&)> absent_there[] = {
      [](KaldData& d) { d.win_mrun_hours = 0.5; },
      [](KaldData& d) { d.uptestlim = 1; },
      [](KaldData& d) { d.uptestmin = 1; },
      [](KaldData& d) { d.jcowarnthresh = 1.0; },
      [](KaldData& d) { d.jcozerothresh = 1.0; },
      [](KaldData& d) { d.nparsec = 1; },
      [](KaldData& d) { d.nequation = 1; },
      [](KaldData& d) { d.nparfile = 1; },
      [](KaldData& d) {
        // The ratio is refused only in regularisation mode, so the mode has to be set along with
        // it for the serial build to object.
        d.kaldmode = 3;
        d.reg2measrat = 2.0;
      },
      [](KaldData& d) { d.has_simul_section = 1; },
      [](KaldData& d) { d.has_random_section = 1; },
      [](KaldData& d) { d.has_rsi_section = 1; },
      [](KaldData& d) { d.restart = 6; },
  };
  int row = 0;
  for (const auto& set : absent_there) {
    // The functions have no printable name, so the row index is what identifies a failing entry.
    SCOPED_TRACE(row++);
    // The serial pass proves that the setting is one the check refuses; only then does acceptance
    // under MPI show that the build skips it.
    for (const BuildVariant variant : {BuildVariant::serial, BuildVariant::mpi}) {
      kald_data_reset();
      set_build_variant(variant);
      set_case({1});
      set(kalddata);
      EXPECT_EQ(check(), variant == BuildVariant::mpi ? 0 : 1) << message();
    }
  }

  // Apart from the row for softstophours, each row adds a setting that the MPI build ignores,
  // which must neither hide nor replace the refusal that is kept.
  const struct {
    std::function<void(KaldData&)> set;
    std::string message;
  } kept[] = {
      {[](KaldData& d) {
         d.run_abandon_fac = 1.0;
         d.win_mrun_hours = 1.0;
       },
       edition("RUN_ABANDON_FAC")},
      {[](KaldData& d) {
         d.izerosenval = 1;
         d.has_rsi_section = 1;
       },
       "A value must not be supplied for ZEROSENVAL unless the SORVAN version of KALD is being "
       "used, or unless serial KALD is being run using the \"/svstart\" switch."},
      {[](KaldData& d) {
         d.orr_not_first = 1;
         d.restart = 6;
       },
       edition("ORR_NOT_FIRST")},
      {[](KaldData& d) { d.softstophours = 1.0; },
       "Neither the HARDSTOPHOURS nor SOFTSTOPHOURS variable can appear in a KALD control file "
       "unless the SORVAN version of KALD is being used."},
      {[](KaldData& d) {
         d.restart = 5;
         d.p1start = 1;
         d.uptestlim = 1;
       },
       "\"/p1\" switch cannot be used in conjunction with \"/i\" switch."},
  };
  for (const auto& row_case : kept) {
    kald_data_reset();
    set_build_variant(BuildVariant::mpi);
    set_case({1});
    row_case.set(kalddata);
    EXPECT_EQ(check(), 1) << row_case.message;
    EXPECT_EQ(message(), row_case.message);
  }
}

TEST_F(DriverStartup, SensitivityReuseWithoutReusesLetsReReferencingPass) {
  set_case({1});
  kalddata.dosenreuse = "senreuse";
  // Zero reuses amounts to no reuse: the check rewrites dosenreuse to "nosenreuse" and accepts the
  // case with irefobs on.
  kalddata.senmaxreuse = 0;
  kalddata.irefobs = 1;
  EXPECT_EQ(check(), 0) << message();
  EXPECT_EQ(kalddata.dosenreuse, "nosenreuse");
}

// The switch is cleared without a message, and the case passes although svda is on as well.
TEST_F(DriverStartup, DropsP1WhenTheControlFileGaveNoptmaxZero) {
  set_case({1});
  kalddata.p1start = 1;
  kalddata.ifinstopflag = 1;
  kalddata.svda = 1;
  EXPECT_EQ(check(), 0) << message();
  EXPECT_EQ(kalddata.p1start, 0);
}

TEST_F(DriverStartup, SetsRestartStateAndCountsAbsoluteLimits) {
  set_case({1, 1});
  // A negative parchglim marks an absolute limit. Only the second of the two parameters has one,
  // so the count below is 1.
  kalddata.parchglim(2) = -1;
  kalddata.restart = 3;
  kalddata.noptmax = -3;
  kalddata.write_rrf = 1;
  DriverState state;
  ASSERT_EQ(check_settings_and_switches(state, "abc"), 0) << message();
  EXPECT_EQ(state.restart_kind, 1);
  EXPECT_EQ(state.slave_restart, 1);
  EXPECT_EQ(state.jacobian_restart, 0);
  EXPECT_EQ(state.absolute_limit_count, 1);
  EXPECT_EQ(kalddata.write_rrf, 0);
  EXPECT_EQ(kalddata.reference_text.trimmed(), "abc");
}

TEST_F(DriverStartup, HandsBoundsScalingToSvdAssistInsteadOfRefusingIt) {
  set_case({1});
  kalddata.svda = 1;
  kalddata.iboundscale = 1;
  kalddata.kaldmode = 2;
  DriverState state;
  EXPECT_EQ(check_settings_and_switches(state, ""), 0) << message();
  // The request moves from kalddata to DriverState: iboundscale is zeroed, and svda_boundscale
  // alone remembers that scaling was asked for.
  EXPECT_EQ(state.svda_boundscale, 1);
  EXPECT_EQ(kalddata.iboundscale, 0);
}

TEST_F(DriverStartup, SizesTheBatchFromTheDerivativeRuns) {
  set_case(std::vector<std::int32_t>(10, 1));
  // Ten parameters with code 1 give 2 * 10 + 1 = 21, and /p1 adds one more run.
  EXPECT_EQ(batch_capacity_of_case(), 21);
  kalddata.p1start = 1;
  EXPECT_EQ(batch_capacity_of_case(), 22);
  kald_data_reset();
  set_case({2, 2});
  // Code 2 needs one run per parameter, so two parameters give 2.
  EXPECT_EQ(batch_capacity_of_case(), 2);
  // For a suite of parameter files the packet size decides: indices 5 to 9 are five files, yet the
  // batch holds only 2.
  kalddata.noptmax = -3;
  kalddata.packetsize = 2;
  kalddata.parfile_start = 5;
  kalddata.parfile_end = 9;
  EXPECT_EQ(batch_capacity_of_case(), 2);
}

}  // namespace
}  // namespace kald::testing
