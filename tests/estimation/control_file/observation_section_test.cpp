/*
 * Checks how observation groups and observations are read, either from the control file itself or
 * from a separate observation file named in it. Most tests apply an edit to the reference lines
 * and pass it to read_case, which runs the complete read, so weights are seen squared. One test
 * calls read_observation_sections directly and sees the values before that last step, along with
 * the covariance file names handed back.
 */
#include "observation_section.h"

#include <gtest/gtest.h>

#include "control_sections_fixture.h"

namespace kald::testing {
namespace {

// Lines 18-21 (the inline observation data) replaced by an observation file section naming
// obs.dat, which holds `contents`.
Edit observation_file(const Lines& contents) {
  // Holds a copy of the contents, because the edit is kept in the case table and runs long after
  // this function has returned.
  return [contents](Lines& l) {
    // Indices 17 to 20 are the header and the three observations. The two new lines go in at the
    // same place, so the sections before them keep their line numbers.
    l.erase(l.begin() + 17, l.begin() + 21);
    l.insert(l.begin() + 17, {"* observation file", "obs.dat"});
    // The file is written when the edit is applied and not when the case table is built, so cases
    // can share the name obs.dat without overwriting each other early.
    write_lines("obs.dat", contents);
  };
}

class ObservationSectionRefusal : public ControlSectionsTest,
                                  public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ObservationSectionRefusal, StopsWithTheMessage) {
  EXPECT_EQ(read_case(GetParam().edit), 1);
  EXPECT_EQ(message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObservationSectionRefusal,
    ::testing::Values(
        RefusalCase{"FileWithoutKof", observation_file({"obs", "o1 1 1 obsgp"}),
                    "KALD observation file must begin with \"kof\""},
        RefusalCase{"KofAfterALeadingBlank", observation_file({"# note", "", " kof"}),
                    "KALD observation file must begin with \"kof\""},
        RefusalCase{"UnknownGroupInTheFile",
                    observation_file({"kof", "o1 1 1 obsgp", "o2 2 1 obsgp", "o3 3 1 obs"}),
                    "Unknown observation group \"obs\" at line 4 of file obs.dat."},
        RefusalCase{"FileTooShort", observation_file({"KOF", "o1 1 1 obsgp"}),
                    "Unexpected end encountered to file obs.dat."},
        RefusalCase{"MissingFile",
                    [](Lines& l) {
                      // Makes the same replacement as observation_file but writes no file. The
                      // message must repeat the name with its capital letter.
                      l.erase(l.begin() + 17, l.begin() + 21);
                      l.insert(l.begin() + 17, {"* observation file", "Absent.dat"});
                    },
                    "Cannot open file Absent.dat"},
        RefusalCase{"UnknownObservationHeader", [](Lines& l) { l[17] = "* Observation Values"; },
                    "Unknown section * observation values"},
        RefusalCase{"TargetOutsideRegularisation", [](Lines& l) { l[16] = "obsgp 2.5"; },
                    "A group-specific target measurement objective function cannot be supplied "
                    "to observation group \"obsgp\" unless KALD is run in \"regularisation\" "
                    "mode."},
        RefusalCase{"UnreadableWeight", [](Lines& l) { l[19] = "o2 2.0 heavy obsgp"; },
                    "Illegal entry on line 20 of file case.kld. Check with TIRSOK."},
        RefusalCase{"ThreeWordObservation", [](Lines& l) { l[19] = "o2 2.0 1.0"; },
                    "Insufficient entries on line 20 of file case.kld."},
        RefusalCase{"GroupCitedBeyondItsTwelveCharacters",
                    [](Lines& l) {
                      // The name has 16 characters and is stored as the 12 of "observationg". The
                      // full name cited by o1 is compared uncut, finds no match and is refused.
                      l[16] = "observationgroup";
                      l[18] = "o1 1.0 1.0 observationgroup";
                    },
                    "Unknown observation group \"observationgroup\" at line 19 of file "
                    "case.kld."}),
    refusal_name);

// Regularisation mode with groups `first` and `second` given the targets of their lines.
Edit regularisation_groups(const std::string& first, const std::string& second) {
  return [first, second](Lines& l) {
    l[2] = "restart regularisation";
    l[3] = "2 3 1 0 2";
    l[16] = first;
    l.insert(l.begin() + 17, second);
    // The group line inserted above moved o3 from index 20 to 21. Its group is the first word of
    // `second`: "second 3.5" gives "second", and a line without a blank is taken whole because
    // find then returns npos.
    l[21] = "o3 3.0 1.0 " + second.substr(0, second.find(' '));
    l.push_back("* regularisation");
    l.push_back("1.0 1.05 0.1");
    l.push_back("1.0 1e-10 1e10");
    l.push_back("1.3 1e-2 1");
  };
}

// Five reads cover the rules for targets: given to both groups they are stored, given to one they
// are refused. "regul_a" counts as a regularisation group, so beside it "obsgp" is the only
// ordinary group and may not have a target. A target of zero, or one given to a regularisation
// group, is refused too. The reset before each new read clears the earlier groups.
TEST_F(ControlSectionsTest, ChecksGroupTargetsInRegularisationMode) {
  EXPECT_EQ(read_case(regularisation_groups("obsgp 2.5", "second 3.5")), 0) << message();
  EXPECT_EQ(kalddata.gtarg(1), 2.5);
  EXPECT_EQ(kalddata.gtarg(2), 3.5);
  kald_data_reset();
  EXPECT_EQ(read_case(regularisation_groups("obsgp 2.5", "second")), 1);
  EXPECT_EQ(message(),
            "A group-specific target measurement objective function must be supplied for all "
            "non-regularisation observation groups or for none of them.");
  kald_data_reset();
  EXPECT_EQ(read_case(regularisation_groups("obsgp 2.5", "regul_a")), 1);
  EXPECT_EQ(message(),
            "Individual target measurement objective functions can only be supplied if there is "
            "more than one non-regularisation observation group.");
  kald_data_reset();
  EXPECT_EQ(read_case(regularisation_groups("obsgp 0", "second 1")), 1);
  EXPECT_EQ(message(),
            "Target measurement objective function for group \"obsgp\" has been supplied as zero "
            "or negative.");
  kald_data_reset();
  EXPECT_EQ(read_case(regularisation_groups("obsgp", "regul_a 1")), 1);
  EXPECT_EQ(message(),
            "A group-specific target measurement objective function must not be supplied to a "
            "regularisation group.");
}

// The 25-character name is cut to 20 and put in lower case, and OBSGP matches the group "obsgp".
// The weight 3 is stored as 9, and a weight of 0 is accepted. Words after the group are ignored.
TEST_F(ControlSectionsTest, StoresObservationsWithSquaredWeights) {
  ASSERT_EQ(read_case([](Lines& l) {
              l[18] = "Observation_Name_Of_25_ch 1.5 3 OBSGP extra words";
              l[19] = "o2 -2e1 0 obsgp";
            }),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.aobs(1), "observation_name_of_");
  EXPECT_EQ(d.oval(1), 1.5);
  EXPECT_EQ(d.owght(1), 9.0);
  EXPECT_EQ(d.oval(2), -20.0);
  EXPECT_EQ(d.owght(2), 0.0);
  EXPECT_EQ(d.nobgnm(3), 1);
  // No target was given, so the entry still holds the marker for an unset value.
  EXPECT_EQ(d.gtarg(1), unset_limit);
  EXPECT_EQ(d.covind(1), 0);
}

// Text after KOF, comment lines between observations and trailing comments are skipped. Reading
// ends after the three observations announced in the control file, so the junk line does no harm.
TEST_F(ControlSectionsTest, ReadsObservationsFromTheObservationFile) {
  ASSERT_EQ(read_case(observation_file({"# comment", "", "KOF header text", "o1 1.0 2.0 obsgp",
                                        "# between", "o2 2.0 1.0 obsgp  # trailing",
                                        "o3 3.0 1.0 obsgp", "junk after the last"})),
            0)
      << message();
  EXPECT_EQ(kalddata.aobs(2), "o2");
  EXPECT_EQ(kalddata.owght(1), 4.0);
  EXPECT_EQ(kalddata.oval(3), 3.0);
}

// When the header contains both words, "data" wins and the lines below it are read as
// observations, not as a file name.
TEST_F(ControlSectionsTest, HeaderWithDataAndFileReadsInlineObservations) {
  ASSERT_EQ(read_case([](Lines& l) { l[17] = "* observation data file"; }), 0) << message();
  EXPECT_EQ(kalddata.aobs(1), "o1");
}

// The groups and observation sections read directly, as the frame calls them after the
// parameter sections.
TEST_F(ControlSectionsTest, GroupLinesNameTargetsAndCovarianceFiles) {
  KaldData& d = kalddata;
  d.nobsgp = 4;
  d.nobs = 1;
  d.nxrow = 1;
  // Mode 3 is regularisation, without which the targets on the group lines would be refused.
  d.kaldmode = 3;
  ASSERT_TRUE(kald_allocate(d.obgnme, 1, 4) && kald_allocate(d.gtarg, 1, 4, unset_limit) &&
              kald_allocate(d.covind, 1, 4, 0) && kald_allocate(d.aobs, 1, 1) &&
              kald_allocate(d.oval, 1, 1) && kald_allocate(d.owght, 1, 1) &&
              kald_allocate(d.nobgnm, 1, 1));
  // A second item that reads as a number is the target, and a file name may follow it. Otherwise
  // the item is taken as the file name, quoted if it contains blanks, and nothing after it is
  // used.
  open_case({"* observation groups", "A 2.5", "regul_b 'My Cov.txt'", "c 3.5 Cov3.txt",
             "regul_d cov4.txt 2.5", "* observation data", "o1 1 1 regul_d"});
  CovarianceFileNames names;
  std::int32_t ifail = -1;
  read_observation_sections(ifail, file_, names);
  ASSERT_EQ(ifail, 0) << message();
  // One entry per group, with or without a file. The vector counts from 0 and the tables from 1,
  // so names[1] belongs to group 2.
  ASSERT_EQ(names.size(), 4U);
  EXPECT_EQ(d.obgnme(1), "a");
  EXPECT_EQ(d.gtarg(1), 2.5);
  EXPECT_EQ(d.covind(1), 0);
  EXPECT_TRUE(names[0].blank());
  EXPECT_EQ(d.covind(2), 1);
  EXPECT_EQ(d.gtarg(2), unset_limit);
  EXPECT_EQ(names[1], "My Cov.txt");
  EXPECT_EQ(d.gtarg(3), 3.5);
  EXPECT_EQ(names[2], "Cov3.txt");
  EXPECT_EQ(d.gtarg(4), unset_limit);  // the number after a file name is ignored
  EXPECT_EQ(names[3], "cov4.txt");
  EXPECT_EQ(d.nobgnm(1), 4);
  EXPECT_EQ(d.owght(1), 1.0);  // squared only by the frame, at the end
}

// o3, the last observation of the reference case, belongs to "obsgp", so switching the mode alone
// is enough to cause the refusal.
TEST_F(ControlSectionsTest, LastObservationMustBeThePredictionInPredictiveAnalysis) {
  EXPECT_EQ(read_case([](Lines& l) { l[2] = "restart prediction"; }), 1);
  EXPECT_EQ(message(),
            "If KALD is run in predictive analysis mode and if QORKALD is used, the observation "
            "belonging to observation group \"predict\" must be the last one supplied in the "
            "\"observation data\" section.");
}

}  // namespace
}  // namespace kald::testing
