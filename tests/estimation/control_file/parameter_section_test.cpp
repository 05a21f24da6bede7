#include "parameter_section.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "control_sections_fixture.h"

namespace kald::testing {
namespace {

class ParameterSectionRefusal : public ControlSectionsTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

// The whole text is compared, so a case also pins down which check speaks when a line could break
// several rules, and the line number where the message has one.
TEST_P(ParameterSectionRefusal, StopsWithTheMessage) {
  EXPECT_EQ(read_case(GetParam().edit), 1);
  EXPECT_EQ(message(), GetParam().message);
}

// Three parameters with p3 tied; `tie` is the tie line.
Edit third_parameter_tied(const std::string& tie) {
  return [tie](Lines& l) {
    l[3] = "3 3 1 0 1";
    l.insert(l.begin() + 15, {"p3 tied relative 1.0 0.1 10.0 g1 1.0 0.0", tie});
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterSectionRefusal,
    ::testing::Values(
        RefusalCase{"UnknownTransformation", [](Lines& l) { l[14].replace(3, 3, "logx"); },
                    "Illegal entry on line 15 of file case.kld. Check with TIRSOK."},
        RefusalCase{"TiedToItself", third_parameter_tied("p3 p3"),
                    "Parameter cannot be tied to itself at line 17 of file case.kld."},
        RefusalCase{
            "TiedToFixedParent",
            [](Lines& l) {
              // With p1 fixed, p2 remains adjustable, so the refusal comes from the tie and not
              // from a file without adjustable parameters.
              l[3] = "3 3 1 0 1";
              l[13] = "p1 fixed relative 1.0 0.1 10.0 g1 1.0 0.0";
              l.insert(l.begin() + 15, {"p3 tied relative 1.0 0.1 10.0 g1 1.0 0.0", "p3 p1"});
            },
            "Parameter is tied to fixed or tied parameter at line 17 of file case.kld."},
        RefusalCase{"TieLineNamesUntiedParameter", third_parameter_tied("p2 p1"),
                    "Parameter \"p2\" is not a tied parameter at line 17 of file case.kld."},
        RefusalCase{"TieLineNamesUnknownParent", third_parameter_tied("p3 p9"),
                    "Unrecognised parameter \"p9\" at line 17 of file case.kld."},
        RefusalCase{"TiedParameterNamedOnNoTieLine",
                    [](Lines& l) {
                      // Two tied parameters call for two tie lines. Both lines name p3, so the
                      // number of lines is right and p4 still has no parent.
                      l[3] = "4 3 1 0 1";
                      l.insert(l.begin() + 15,
                               {"p3 tied relative 1.0 0.1 10.0 g1 1.0 0.0",
                                "p4 tied relative 1.0 0.1 10.0 g1 1.0 0.0", "p3 p1", "p3 p2"});
                    },
                    "Tied parameter \"p4\" is not named on any tie line of file case.kld."},
        RefusalCase{"AdjustableParameterInGroupNone",
                    [](Lines& l) { l[13] = "p1 none relative 1.0 0.1 10.0 none 1.0 0.0"; },
                    "Only fixed and tied parameters can be assigned to the parameter group "
                    "\"none\"; error at line 14 of file case.kld."},
        RefusalCase{"NoAdjustableParameter",
                    [](Lines& l) {
                      // Both parameters have to be fixed, since one adjustable parameter is enough
                      // to pass. The condition belongs to the file as a whole, so the message
                      // gives no line.
                      l[13] = "p1 fixed relative 1.0 0.1 10.0 g1 1.0 0.0";
                      l[14] = "p2 fixed factor 2.0 0.1 10.0 g1 1.0 0.0";
                    },
                    "There are no adjustable parameters in file case.kld."},
        RefusalCase{"GroupLineOfEightEntries", [](Lines& l) { l[11] += " 0.5"; },
                    "Each line in the \"parameter groups\" section of a KALD control file must "
                    "have either 7 or 10 entries."},
        RefusalCase{"GroupNamedNone", [](Lines& l) { l[11].replace(0, 2, "none"); },
                    "Parameter group \"none\" is reserved for some fixed and tied parameters. No "
                    "information must be provided for this group in the \"parameter groups\" "
                    "section of the KALD control file."},
        RefusalCase{"ThreePointForcenWithFivePointMethod",
                    [](Lines& l) { l[11] = "g1 relative 0.01 0.0 switch 2.0 minvar"; },
                    "If FORCEN is supplied as \"always_2\", \"always_3\" or \"switch\", then "
                    "DERMTHD must be \"best_fit\" \"outside_pts\" or \"parabolic\" in \"parameter "
                    "groups\" section of KALD control file at line 12."},
        RefusalCase{
            "SplitThresholdWithFivePointForcen",
            [](Lines& l) { l[11] = "g1 relative 0.01 0.0 switch_5 2.0 maxprec 0.5 0.1 smallest"; },
            "If SPLITTHRESH is set greater than zero in the \"parameter groups\" section "
            "of a KALD control file, FORCEN for same group must not be set to "
            "\"switch_5\" or \"always_5\". Error at line 12."},
        RefusalCase{"FivePointForcenWithThreePointMethod",
                    [](Lines& l) { l[11] = "g1 relative 0.01 0.0 switch_5 2.0 parabolic"; },
                    "If FORCEN is suplied as \"switch_5\" or \"always_5\" than DERMTHD must be "
                    "\"minvar\" or \"maxprec\" in \"parameter groups\" section of KALD control "
                    "file at line 12."},
        RefusalCase{"UnreadableIncrement",
                    [](Lines& l) { l[11] = "g1 relative x 0.0 switch 2.0 parabolic"; },
                    "Illegal entry on line 12 of file case.kld. Check with TIRSOK."},
        RefusalCase{"NegativeSplitThreshold", [](Lines& l) { l[11] += " -0.5 0.1 zero"; },
                    "Illegal entry on line 12 of file case.kld. Check with TIRSOK."},
        RefusalCase{"FewerGroupLinesThanNpargp", [](Lines& l) { l[3] = "2 3 2 0 1"; },
                    "Insufficient entries on line 13 of file case.kld."},
        RefusalCase{"UnassignedAbsoluteLimit", [](Lines& l) { l[13].replace(8, 8, "absolute(3)"); },
                    "Absolute change index (3) not assigned a value, yet referenced at line 14 "
                    "of file case.kld."},
        RefusalCase{"AbsoluteIndexOutOfRange",
                    [](Lines& l) { l[13].replace(8, 8, "absolute(11)"); },
                    "Absolute change index out of range at line 14 of file case.kld."},
        RefusalCase{"AbsoluteLimitOnLogParameter",
                    [](Lines& l) {
                      l[6] = "5.0 5.0 0.001 absparmax(2)=4";
                      l[14].replace(7, 6, "absolute(2)");
                    },
                    "Absolute change limit must not be assigned to log-transformed parameter at "
                    "line 15 of file case.kld."},
        RefusalCase{"AbsoluteWithoutBrackets", [](Lines& l) { l[13].replace(8, 8, "absolute3"); },
                    "Illegal entry on line 14 of file case.kld. Check with TIRSOK."},
        RefusalCase{"LogParameterWithZeroLowerBound",
                    [](Lines& l) { l[14] = "p2 log factor 2.0 0.0 10.0 g1 1.0 0.0"; },
                    "Illegal entry on line 15 of file case.kld. Check with TIRSOK."},
        RefusalCase{"AdjustableWithCrossedBounds",
                    [](Lines& l) { l[13] = "p1 none relative 1.0 10.0 10.0 g1 1.0 0.0"; },
                    "Illegal entry on line 14 of file case.kld. Check with TIRSOK."},
        RefusalCase{"GroupNameCitedBeyondItsTwelveCharacters",
                    [](Lines& l) {
                      // The group is stored under its first twelve characters, "groupnamelon", but
                      // the name on the parameter line is compared at full length, so the same
                      // spelling in both places does not match. A parameter line has to cite the
                      // cut form, as "groupnameoff" does in StoresGroupsParametersAndTieCodes.
                      l[11] = "groupnamelonger relative 0.01 0.0 switch 2.0 parabolic";
                      l[13] = "p1 none relative 1.0 0.1 10.0 groupnamelonger 1.0 0.0";
                    },
                    "Unknown parameter group \"groupnamelonger\" at line 14 of file case.kld."},
        RefusalCase{"ZeroScale",
                    [](Lines& l) { l[13] = "p1 none relative 1.0 0.1 10.0 g1 0.0 0.0"; },
                    "Parameter assigned a scale of zero at line 14 of file case.kld."},
        RefusalCase{"DercomZeroWithoutExternalDerivatives", [](Lines& l) { l[13] += " 0"; },
                    "Value of DERCOM out of range at line 14 of KALD control file case.kld."},
        RefusalCase{"NineEntriesWithExternalDerivatives",
                    [](Lines& l) { l[4] = "1 1 single point 1 1 0"; },
                    "Value expected for DERCOM on line 14 of file case.kld."},
        RefusalCase{"EquationSyntax", [](Lines& l) { l[13] = "= p1 none"; },
                    "Improper equation syntax at line 14 of file case.kld."}),
    refusal_name);

// Takes an untransformed, a log-transformed, a tied and a fixed parameter through one read.
// ASSERT_EQ ends the test if the read fails, so the array elements below are looked at only after
// a successful one.
TEST_F(ControlSectionsTest, StoresGroupsParametersAndTieCodes) {
  ASSERT_EQ(read_case([](Lines& l) {
              l[3] = "4 3 2 0 1";
              l[11] = "GroupNameOfFifteen absolute 0.01 0.5 always_3 2.0 best_fit";
              // Inserting g2 moves the later lines down by one, so p1 and p2 are now l[14] and
              // l[15] instead of l[13] and l[14]. The edits below count on this having been done
              // first.
              l.insert(l.begin() + 12, "g2 rel_to_max 0.02 0.1 always_5 1.5 maxprec 0 x y");
              l[14] = "ParameterNameLong none relative 1.0 0.1 10.0 groupnameoff 2.0 0.5";
              l[15] = "p2 log factor 2.0 0.1 10.0 g2 1.0 0.0";
              l.insert(l.begin() + 16, {"p3 tied factor 1.0 0.1 10.0 g2 1.0 0.0",
                                        "p4 fixed relative 7.0 9.0 1.0 none 1.0 0.0", "p3 p2"});
            }),
            0)
      << message();
  const KaldData& d = kalddata;
  // Names are kept in lower case and cut to twelve characters, so "GroupNameOfFifteen" becomes
  // "groupnameoff".
  EXPECT_EQ(d.pargnme(1), "groupnameoff");
  EXPECT_EQ(d.inctyp(1), 2);
  EXPECT_EQ(d.derinclb(1), 0.0);  // absolute increments have no lower bound
  EXPECT_EQ(d.forcen(1), 3);
  EXPECT_EQ(d.dermthd(1), 2);
  EXPECT_EQ(d.inctyp(2), 3);
  EXPECT_EQ(d.forcen(2), 5);
  EXPECT_EQ(d.dermthd(2), 5);
  EXPECT_EQ(d.splitthresh(2), 0.0);  // words 9 and 10 unread when the threshold is 0
  EXPECT_EQ(d.splitaction(2), 0);

  EXPECT_EQ(d.apar(1), "parameternam");
  EXPECT_EQ(d.ipargp(1), 1);
  EXPECT_EQ(d.scale(1), 2.0);
  EXPECT_EQ(d.offset(1), 0.5);
  // The line for p1 has nine entries and so gives no DERCOM, which then is 1.
  EXPECT_EQ(d.dercom(1), 1);
  EXPECT_EQ(d.itrans(2), 1);
  EXPECT_EQ(d.parchglim(2), 1);
  // A tied parameter holds minus the number of its parent: p3 is tied to parameter 2, hence -2. A
  // fixed parameter has a large negative code of its own, which keeps it apart from the parent
  // numbers here.
  EXPECT_EQ(d.itrans(3), -2);
  EXPECT_EQ(d.itrans(4), -1000000);
  // The group "none" has no entry among the stored groups, so its number is 0.
  EXPECT_EQ(d.ipargp(4), 0);
  EXPECT_EQ(d.parlbnd(4), 9.0);  // a fixed parameter's bounds go unchecked
  // Only p1 and p2 count as adjustable; the tied p3 and the fixed p4 do not.
  EXPECT_EQ(d.nespar, 2);
  // Three observations and no prior information give three rows.
  EXPECT_EQ(d.nxrow, 3);
  EXPECT_TRUE(d.pval_o.allocated());
}

TEST_F(ControlSectionsTest, ReadsSplitSettingsAndAbsoluteLimits) {
  ASSERT_EQ(read_case([](Lines& l) {
              // Both indices get a value here, ahead of the parameter lines that refer to them.
              // Index 10 is accepted, while 11 is refused as out of range.
              l[6] = "5.0 5.0 0.001 absparmax(3)=0.5 absparmax(10)=2.0";
              l[11] = "g1 relative 0.01 0.0 switch 2.0 parabolic 0.5 0.1 SMALL";
              l[13] = "p1 none absolute(3) 1.0 0.1 10.0 g1 1.0 0.0";
              l[14] = "p2 none absolute(10) 2.0 0.1 10.0 g1 1.0 0.0";
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.splitthresh(1), 0.5);
  EXPECT_EQ(kalddata.splitreldiff(1), 0.1);
  // The word is matched regardless of case, and "small" has the same code as "smallest".
  EXPECT_EQ(kalddata.splitaction(1), 1);
  // An absolute limit is stored as minus its index, not as the limit itself: absolute(3) gives -3,
  // although the value assigned to index 3 is 0.5. Positive codes are left for other kinds of
  // limit, such as 1 for factor.
  EXPECT_EQ(kalddata.parchglim(1), -3);
  EXPECT_EQ(kalddata.parchglim(2), -10);
}

TEST_F(ControlSectionsTest, AcceptsFivePointForcenWithMinvar) {
  // set_line takes the line number as the messages count it: 12 here is l[11] in the other edits.
  ASSERT_EQ(read_case(set_line(12, "g1 relative 0.01 0.0 switch_5 2.0 minvar")), 0) << message();
  EXPECT_EQ(kalddata.forcen(1), 4);
  EXPECT_EQ(kalddata.dermthd(1), 4);
}

TEST_F(ControlSectionsTest, NumbersTheSplitActions) {
  const std::pair<const char*, int> actions[] = {
      {"smallest", 1}, {"small", 1}, {"Zero", 2}, {"previous", 3}};
  for (const auto& [word, code] : actions) {
    // The previous round has filled kalddata. Without the reset a code left over from it could
    // pass for the result of this read.
    kald_data_reset();
    const std::string line =
        std::string("g1 relative 0.01 0.0 switch 2.0 parabolic 0.5 0.1 ") + word;
    // Capturing by reference is enough here, because read_case applies the edit before it returns.
    ASSERT_EQ(read_case([&](Lines& l) { l[11] = line; }), 0) << word << ": " << message();
    EXPECT_EQ(kalddata.splitaction(1), code) << word;
  }
}

TEST_F(ControlSectionsTest, PassesOverEquationAndFileParameterLines) {
  ASSERT_EQ(read_case([](Lines& l) {
              // NPAR stays 2 although four lines now stand in the section: the equation and the
              // file parameter are not counted, and p1 and p2 must still come out as parameters 1
              // and 2.
              l[3] = "2 3 1 0 1 nequation=1";
              l.insert(l.begin() + 13, {"p9 = 2 * p1", "pf file_parameter x"});
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.apar(1), "p1");
  EXPECT_EQ(kalddata.apar(2), "p2");
  kald_data_reset();
  // Without NEQUATION a line holding "=" is an ordinary parameter line.
  ASSERT_EQ(read_case([](Lines& l) { l[13].replace(0, 2, "p1=x"); }), 0) << message();
  EXPECT_EQ(kalddata.apar(1), "p1=x");
}

TEST_F(ControlSectionsTest, RepeatedTieLineReplacesTheParentAndLeavesTheOtherUnnamed) {
  ASSERT_EQ(read_case([](Lines& l) {
              l[3] = "4 3 1 0 1";
              // As many tie lines are read as there are tied parameters, here two. "p4 p1" gives
              // p4 the parent 1, "p4 p2" replaces it with 2, and "p3 p1" is not reached.
              l.insert(l.begin() + 15,
                       {"p3 tied relative 1.0 0.1 10.0 g1 1.0 0.0",
                        "p4 tied relative 1.0 0.1 10.0 g1 1.0 0.0", "p4 p1", "p4 p2", "p3 p1"});
            }),
            1);
  // Only two tie lines are read, both for p4: p3 keeps no parent.
  EXPECT_EQ(message(), "Tied parameter \"p3\" is not named on any tie line of file case.kld.");
  // The tie codes stay in kalddata after the refusal, so the replaced parent can still be seen.
  EXPECT_EQ(kalddata.itrans(4), -2);
}

// line4 is the input, put in place of the fourth line of the control file, where the optional
// sixth number sets MAXCOMPDIM. The three sizes are what must be found after the read.
struct JacobianCase {
  const char* what;
  const char* line4;
  bool slave;
  int xdim1, xdim2, maxcompdim;
};

class JacobianStorage : public ControlSectionsTest,
                        public ::testing::WithParamInterface<JacobianCase> {};

TEST_P(JacobianStorage, IsSizedByMaxcompdimAndRole) {
  const JacobianCase& c = GetParam();
  const std::string line4 = c.line4;
  ASSERT_EQ(read_case([&](Lines& l) { l[3] = line4; }, CaseRead{.slave = c.slave}), 0) << message();
  EXPECT_EQ(kalddata.xdim1, c.xdim1);
  EXPECT_EQ(kalddata.xdim2, c.xdim2);
  EXPECT_EQ(kalddata.x.rows(), c.xdim1);
  EXPECT_EQ(kalddata.x.cols(), c.xdim2);
  EXPECT_EQ(kalddata.maxcompdim, c.maxcompdim);
  EXPECT_EQ(kalddata.ixc_dim, c.maxcompdim);
  EXPECT_EQ(kalddata.xc.size(), c.maxcompdim);
  EXPECT_EQ(kalddata.ixc.size(), c.maxcompdim);
  // Prior information sets single elements of x, so the others depend on x starting out as zeros.
  for (int j = 1; j <= c.xdim2; ++j) {
    for (int i = 1; i <= c.xdim1; ++i) EXPECT_EQ(kalddata.x(i, j), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JacobianStorage,
                         ::testing::Values(JacobianCase{"Full", "2 3 1 0 1 0", false, 3, 2, 1},
                                           JacobianCase{"Compressed", "2 3 1 0 1 100", false, 1, 1,
                                                        100},
                                           JacobianCase{"Slave", "2 3 1 0 1 100", true, 1, 1, 1},
                                           JacobianCase{"FullSlave", "2 3 1 0 1", true, 1, 1, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

// Read straight after the header, as the frame calls it, with the control data set by hand.
TEST_F(ControlSectionsTest, ReaderStartsAfterTheGroupsHeader) {
  KaldData& d = kalddata;
  // The control data section is not read here, so these counts must be set before the call and
  // agree with the reference lines; they decide how many lines are taken.
  d.npar = 2;
  d.nobs = 3;
  d.npargp = 1;
  d.nobsgp = 1;
  d.ntplfle = 1;
  d.ninsfle = 1;
  open_case_at(reference_lines(), "* parameter groups");
  // Starting from -1 shows that the 0 found afterwards was set by the reader.
  std::int32_t ifail = -1;
  read_parameter_sections(ifail, file_);
  ASSERT_EQ(ifail, 0) << message();
  // One group line, the next header and two parameter lines, 12 to 15, have been read. With no
  // tied parameter there is no tie line to take.
  EXPECT_EQ(file_.line_number(), 15);
  EXPECT_EQ(d.pval(2), 2.0);
  EXPECT_EQ(d.aobs.size(), 3);
  EXPECT_EQ(d.gtarg(1), unset_limit);
  // jacfile is not set in this test, so the numbering for external derivatives is not allocated.
  EXPECT_FALSE(d.ipar2ies.allocated());
}

TEST_F(ControlSectionsTest, NumbersAdjustableParametersForExternalDerivatives) {
  KaldData& d = kalddata;
  d.npar = 3;
  d.nobs = 3;
  d.npargp = 1;
  d.nobsgp = 1;
  d.ntplfle = 1;
  d.ninsfle = 1;
  // With external derivatives the parameter lines need a tenth entry, DERCOM, and 0 is a valid
  // value for it; without them a 0 is refused.
  d.jacfile = 1;
  Lines lines = reference_lines();
  lines[13] += " 1";
  lines[14] = "p2 fixed factor 2.0 0.1 10.0 g1 1.0 0.0 0";
  lines.insert(lines.begin() + 15, "p3 log factor 2.0 0.1 10.0 g1 1.0 0.0 0");
  open_case_at(lines, "* parameter groups");
  std::int32_t ifail = -1;
  read_parameter_sections(ifail, file_);
  ASSERT_EQ(ifail, 0) << message();
  // The numbering runs over adjustable parameters only: the fixed p2 is passed over, so p3 becomes
  // number 2.
  EXPECT_EQ(d.ipar2ies(1), 1);
  EXPECT_EQ(d.ipar2ies(3), 2);
  EXPECT_EQ(d.dercom(1), 1);
  EXPECT_EQ(d.dercom(3), 0);
}

}  // namespace
}  // namespace kald::testing
