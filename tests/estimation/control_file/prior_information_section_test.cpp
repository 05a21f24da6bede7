#include "prior_information_section.h"

#include <gtest/gtest.h>

#include "compressed_jacobian.h"
#include "control_sections_fixture.h"

namespace kald::testing {
namespace {

class PriorInformationRefusal : public ControlSectionsTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PriorInformationRefusal, StopsWithTheMessage) {
  EXPECT_EQ(read_case(GetParam().edit), 1);
  EXPECT_EQ(message(), GetParam().message);
}

// The asterisk of a term needs blanks around it. Whatever follows the value and the weight is
// taken for a group name, which is why a third number is reported as the group "2". Group names
// are cut to twelve characters before the lookup, so the long one is reported as "group_name_t".
// When an item is spread over lines, the message cites the line where the fault stands: 29 for p7.
INSTANTIATE_TEST_SUITE_P(
    Cases, PriorInformationRefusal,
    ::testing::Values(
        RefusalCase{"TermWithoutBlanks", with_prior({"pi1 2*p1 = 1 1 obsgp"}),
                    "Error reading prior information from line 28 of file case.kld"},
        RefusalCase{"LogOfUntransformedParameter", with_prior({"pi1 1.0 * log(p1) = 1 1 obsgp"}),
                    "Untransformed parameter referenced as log-transformed in prior information: "
                    "parameter \"p1\" on line 28 of file case.kld"},
        RefusalCase{"LogParameterWithoutLog", with_prior({"pi1 1.0 * p2 = 1 1 obsgp"}),
                    "Log transformed parameter referenced as untransformed in prior information: "
                    "parameter \"p2\" on line 28 of file case.kld"},
        RefusalCase{"FixedParameter",
                    [](Lines& l) {
                      with_prior({"pi1 1.0 * P1 + 1 * log(p2) = 1 1 obsgp"})(l);
                      l[13] = "p1 fixed relative 1.0 0.1 10.0 g1 1.0 0.0";
                    },
                    "Parameter cited in prior information is fixed or tied: parameter \"p1\" on "
                    "line 28 of file case.kld"},
        RefusalCase{"UnknownParameter", with_prior({"pi1", "1.0 * p7 = 1 1 obsgp"}),
                    "Incorrect parameter name or improper syntax in prior information: line 29 "
                    "of file case.kld"},
        RefusalCase{"EqualsBeforeAnyTerm", with_prior({"pi1 = 1 1 obsgp"}),
                    "Error reading prior information from line 28 of file case.kld"},
        RefusalCase{"SecondNumberAfterTheValue", with_prior({"pi1 1 * p1 = 1 1 2 obsgp"}),
                    "Unrecognised observation group (\"2\") on line 28 of file case.kld"},
        RefusalCase{"UnknownGroup", with_prior({"pi1 1 * p1 = 1 1 Group_Name_Too_Long"}),
                    "Unrecognised observation group (\"group_name_t\") on line 28 of file "
                    "case.kld"},
        RefusalCase{"FileEndsInsideAnItem", with_prior({"pi1 1 * p1 ="}),
                    "Unexpected end encountered to file case.kld while reading prior "
                    "information."},
        RefusalCase{"TwoTermsWithRoomForOne",
                    [](Lines& l) {
                      with_prior({"pi1 1.0 * p1 + 2.0 * log(p2) = 3.0 2.0 obsgp"})(l);
                      l[3] = "2 3 1 1 1 2";
                    },
                    "MAXCOMPDIM must be set larger for greater compressed storage capacity."},
        RefusalCase{"TabulatedColumnOutOfRange",
                    [](Lines& l) {
                      with_prior({"pi1 1.0 2.0 obsgp", "1", "3 4 1.0"})(l);
                      l[3] = "2 3 1 -1 1";
                    },
                    "Adjustable parameter index out of range at or near line 30 of file "
                    "case.kld."},
        RefusalCase{"TabulatedRowOutOfRange",
                    [](Lines& l) {
                      // Rows 1 to 3 belong to the observations, so with one item row 4 is the only
                      // one an element may name.
                      with_prior({"pi1 1.0 2.0 obsgp", "1", "1 3 1.0"})(l);
                      l[3] = "2 3 1 -1 1";
                    },
                    "Row index out of range at or near line 30 of file case.kld."},
        RefusalCase{"TabulatedRecordUnreadable",
                    [](Lines& l) {
                      with_prior({"pi1 one 2.0 obsgp"})(l);
                      l[3] = "2 3 1 -1 1";
                    },
                    "Error reading compressed prior information on or near line 28 of file "
                    "case.kld"}),
    refusal_name);

// Looks at the shared kalddata, so it must be called after a successful read and before any reset.
// Row 4 is the first one behind the three observations.
void expect_item_of_two_terms() {
  const KaldData& d = kalddata;
  EXPECT_EQ(d.aobs(4), "pi1");
  EXPECT_EQ(d.oval(4), 3.0);
  EXPECT_EQ(d.owght(4), 4.0);  // squared with the observation weights
  EXPECT_EQ(d.nobgnm(4), 1);
  EXPECT_EQ(d.x(4, 1), 1.0);
  EXPECT_EQ(d.x(4, 2), 2.0);
  EXPECT_EQ(d.x(1, 1), 0.0);
}

TEST_F(ControlSectionsTest, FillsThePriorRowOfTheJacobian) {
  ASSERT_EQ(read_case(with_prior({"PI1 1.0 * p1 + 2.0 * log(p2) = 3.0 2.0 obsgp"})), 0)
      << message();
  expect_item_of_two_terms();
}

TEST_F(ControlSectionsTest, ContinuationLinesGiveTheSameItem) {
  // An item goes on over further lines until it is complete. A leading "&" is allowed but not
  // required, a comment or a lone "&" in between adds nothing, and letter case does not matter.
  const std::vector<Lines> splits = {
      {"pi1 1.0 * p1", "& + 2.0 * log(p2) = 3.0 2.0 obsgp"},
      {"pi1", "& 1.0", "# a comment", "&", "* p1 + 2.0 * LOG(P2)", "& = 3.0", "2.0 obsgp"},
  };
  for (const Lines& split : splits) {
    ASSERT_EQ(read_case(with_prior(split)), 0) << message();
    expect_item_of_two_terms();
    kald_data_reset();
  }
}

TEST_F(ControlSectionsTest, NegativeFactorsRepeatedTermsAndItemsWithoutGroup) {
  ASSERT_EQ(read_case([](Lines& l) {
              // Item a ends after its weight, without a group; b on the next line must still be
              // taken as a new item and not as the missing group name.
              with_prior({"a -1.5 * p1 - 2 * log(p2) + 0 * log(p2) = 0 1",
                          "b 1 * p1 + 3e0 * p1 = -1 0.5 obsgp trailing words"})(l);
              l[3] = "2 3 1 2 1";
            }),
            0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.x(4, 1), -1.5);
  EXPECT_EQ(d.x(4, 2), -2.0);  // a zero factor changes nothing
  // -1 marks an item that names no group.
  EXPECT_EQ(d.nobgnm(4), -1);
  EXPECT_EQ(d.x(5, 1), 3.0);  // the later factor replaces the earlier
  EXPECT_EQ(d.oval(5), -1.0);
  EXPECT_EQ(d.owght(5), 0.25);
  EXPECT_EQ(d.nxrow, 5);
}

TEST_F(ControlSectionsTest, LongGroupNameMatchesTheGroupCutToTwelveCharacters) {
  ASSERT_EQ(read_case([](Lines& l) {
              with_prior({"pi1 1.0 * p1 = 3.0 2.0 Observations_All"})(l);
              // The group and the name cited by the item both shrink to "observations", exactly
              // twelve characters. The observation lines already cite that cut form.
              l[16] = "observations_all";
              for (int i = 18; i <= 20; ++i) l[i] = "o" + std::to_string(i) + " 1 1 observations";
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.nobgnm(4), 1);
}

TEST_F(ControlSectionsTest, OneTermFitsTheSmallestCompressedStore) {
  ASSERT_EQ(read_case([](Lines& l) {
              with_prior({"pi1 1.0 * p1 = 3.0 2.0 obsgp"})(l);
              l[3] = "2 3 1 1 1 2";
            }),
            0)
      << message();
  const KaldData& d = kalddata;
  ASSERT_EQ(d.ncompdim, 1);
  // Row 4 of the first column has the position 4 in the compressed store, and get_value_ must find
  // the element again from that row and column.
  EXPECT_EQ(d.ixc(1), 4);
  EXPECT_EQ(d.xc(1), 1.0);
  double value = 0.0;
  get_value_(d.ncompdim, d.xc, d.ixc, value, 4, 1);
  EXPECT_EQ(value, 1.0);
}

TEST_F(ControlSectionsTest, ReadsTheTabulatedForm) {
  ASSERT_EQ(
      read_case([](Lines& l) {
        // An item may run over two lines, quotes keep the blank inside "pi 2", and commas separate
        // entries as blanks do. The 2 after the items is the number of elements that follow.
        with_prior({"PI1 3.0", "2.0 OBSGP", "'pi 2' 1, 1, obsgp", "2", "1 4 1.0", "2,5,-2.5"})(l);
        // The sign selects the tabulated form and the size gives the number of items, so -2 means
        // two items in rows 4 and 5.
        l[3] = "2 3 1 -2 1";
      }),
      0)
      << message();
  const KaldData& d = kalddata;
  EXPECT_EQ(d.aobs(4), "pi1");
  EXPECT_EQ(d.owght(4), 4.0);
  EXPECT_EQ(d.aobs(5), "pi 2");
  EXPECT_EQ(d.nobgnm(5), 1);
  EXPECT_EQ(d.x(4, 1), 1.0);
  EXPECT_EQ(d.x(5, 2), -2.5);
  EXPECT_EQ(d.x(4, 2), 0.0);
}

TEST_F(ControlSectionsTest, TabulatedFormWithoutElementsReadsOnlyTheLabels) {
  ASSERT_EQ(read_case([](Lines& l) {
              with_prior({"pi1 3.0 2.0 obsgp", "0"})(l);
              l[3] = "2 3 1 -1 1";
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.oval(4), 3.0);
}

TEST_F(ControlSectionsTest, SlaveReadsNoPriorInformation) {
  // "2*p1" is refused in an ordinary read, so a flag of 0 shows that the slave did not interpret
  // the section.
  ASSERT_EQ(read_case(with_prior({"pi1 2*p1 = 1 1 obsgp"}), CaseRead{.slave = true}), 0)
      << message();
  EXPECT_EQ(kalddata.x.rows(), 1);
  EXPECT_EQ(kalddata.x.cols(), 1);
  EXPECT_EQ(kalddata.maxcompdim, 1);
  EXPECT_TRUE(kalddata.aobs(4).blank());
}

TEST_F(ControlSectionsTest, ZeroPriorCountPassesTheSectionOver) {
  ASSERT_EQ(read_case([](Lines& l) {
              with_prior({"pi1 2*p1 = 1 1 obsgp"})(l);
              // Setting the count back to 0 after with_prior leaves the malformed item in the file
              // but unread, and no row is added for it.
              l[3] = "2 3 1 0 1";
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.nxrow, 3);
}

}  // namespace
}  // namespace kald::testing
