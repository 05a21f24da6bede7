/*
 * Checks how covariance files named by observation groups are read, by editing the control file,
 * writing the matrix file beside it and running read_case over the whole. Refusals are judged by
 * the message, accepted files by the matrices and counts left in kalddata. The reference group
 * obsgp has three observations, so its matrix has to be of order 3. A file holds either plain rows
 * or a matrix with a header of three integers, and several tests turn on how the reader tells
 * these apart.
 */
#include "covariance_matrix_files.h"

#include <gtest/gtest.h>

#include "control_sections_fixture.h"

namespace kald::testing {
namespace {

// The observation group names covariance file `name`, which holds `contents`.
Edit covariance_file(const std::string& name, const Lines& contents) {
  // Captured by copy, because the edit runs long after the arguments are gone. The matrix file is
  // written only when the edit is applied, not when the table of cases is built.
  return [name, contents](Lines& l) {
    // The quotes keep a name with a blank, such as My Cov.txt, together as one word.
    l[16] = "obsgp \"" + name + "\"";
    write_lines(name, contents);
  };
}

// Acceptable as a covariance matrix, so a refusal must come from something else in the case.
const Lines identity_rows = {"1.0 0.0 0.0", "0.0 1.0 0.0", "0.0 0.0 1.0"};

class CovarianceRefusal : public ControlSectionsTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CovarianceRefusal, StopsWithTheMessage) {
  EXPECT_EQ(read_case(GetParam().edit), 1);
  EXPECT_EQ(message(), GetParam().message);
}

// The last four rows are matrix files. A header of "3 2 1" gives three rows and two columns, which
// is not square; "2 2 1" is square but does not fit three observations. By contrast "1.0 0 0" is
// not made of integers, so that file counts as plain rows even with a star line at its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, CovarianceRefusal,
    ::testing::Values(
        RefusalCase{"ZeroOnTheDiagonal",
                    covariance_file("cov.txt", {"1.0 0.0 0.0", "0.0 0.0 0.0", "0.0 0.0 1.0"}),
                    "File cov.txt contains an illegal covariance matrix."},
        RefusalCase{"WithCompressedJacobian",
                    [](Lines& l) {
                      covariance_file("cov.txt", identity_rows)(l);
                      l[3] = "2 3 1 0 1 100";
                    },
                    "Jacobian matrix compression cannot be activated if any observation "
                    "covariance matrices are supplied."},
        RefusalCase{"MissingFile", [](Lines& l) { l[16] = "obsgp 'no such.txt'"; },
                    "Cannot open covariance matrix file \"no such.txt\"."},
        RefusalCase{"PlainRowsEndEarly", covariance_file("cov.txt", {"1 0 0", "0 1 0"}),
                    "Unexpected end encountered to covariance matrix file cov.txt."},
        RefusalCase{"PlainRowsLongerThanTheGroup",
                    covariance_file("cov.txt", {"1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1"}),
                    "Covariance matrix file cov.txt holds rows of more elements than the 3 "
                    "observations of observation group \"obsgp\" to which it is assigned."},
        RefusalCase{"PlainRowsUnreadable", covariance_file("cov.txt", {"1 0 0", "0 x 0", "0 0 1"}),
                    "Error reading covariance matrix file cov.txt."},
        RefusalCase{"PlainRowsFollowedByRowNames",
                    covariance_file("cov.txt", {"1.0 0 0", "0 1 0", "0 0 1", "* row names"}),
                    "Error reading covariance matrix file cov.txt."},
        RefusalCase{"MatrixFileNotSquare",
                    covariance_file("cov.txt", {"3 2 1", "1 0", "0 1", "0 0", "* row names"}),
                    "File cov.txt appears to be in KALD or DORVEL matrix file format. The matrix "
                    "contained in it is not square."},
        RefusalCase{"MatrixFileOfOtherOrder",
                    covariance_file("cov.txt", {"2 2 1", "1 0", "0 1", "* row names"}),
                    "File cov.txt appears to be in KALD or DORVEL matrix file format. The "
                    "dimensions of the matrix contained in it are not the same as the number of "
                    "observations in the observation group to which it is assigned."},
        RefusalCase{"MatrixFileEndsEarly", covariance_file("cov.txt", {"3 3 -1", "1", "2"}),
                    "File cov.txt appears to be in KALD matrix file format. Unexpected end "
                    "encountered to this file."},
        RefusalCase{
            "MatrixFileUnreadable",
            covariance_file("cov.txt", {"3 3 1", "1 0 0", "0 1 0", "0 0 one", "* row names"}),
            "File cov.txt appears to be in KALD matrix file format. Error reading "
            "covariance matrix from this file."}),
    refusal_name);

// A row may run over several lines: 4.0 and 0.5 come from one line and 0.25 from the next. Commas
// separate like blanks, the empty first line is skipped, and the word after the third value of the
// last row does no harm.
TEST_F(ControlSectionsTest, ReadsPlainRowsOverSeveralLines) {
  ASSERT_EQ(read_case(covariance_file("My Cov.txt", {"", "4.0, 0.5", "0.25", "0.5 9.0 0.0",
                                                     "0.25 0.0 16.0 ignored", "# tail"})),
            0)
      << message();
  const KaldData& d = kalddata;
  ASSERT_EQ(d.numcov, 1);
  EXPECT_EQ(d.covgp(1), 1);
  EXPECT_EQ(d.nobscov(1), 3);
  const Square_dmatrix& m = d.covar(1);
  ASSERT_EQ(m.order, 3);
  EXPECT_EQ(m.values(1, 1), 4.0);
  EXPECT_EQ(m.values(1, 3), 0.25);
  EXPECT_EQ(m.values(2, 1), 0.5);
  EXPECT_EQ(m.values(2, 2), 9.0);
  EXPECT_EQ(m.values(3, 3), 16.0);
}

TEST_F(ControlSectionsTest, ReadsTheDiagonalOfAMatrixFile) {
  // No "*" line: ICODE -1 still means a matrix file.
  ASSERT_EQ(read_case(covariance_file("cov.txt", {"3 3 -1", "2.0", "3.0 7", "4.0"})), 0)
      << message();
  const Square_dmatrix& m = kalddata.covar(1);
  // With ICODE -1 the file gives one diagonal element per line. The 7 after 3.0 is passed over,
  // and elements off the diagonal become 0.
  EXPECT_EQ(m.values(1, 1), 2.0);
  EXPECT_EQ(m.values(2, 2), 3.0);
  EXPECT_EQ(m.values(3, 3), 4.0);
  EXPECT_EQ(m.values(1, 2), 0.0);
}

TEST_F(ControlSectionsTest, FirstRowOfIntegersWithoutStarLineIsTakenForAMatrixHeader) {
  // Rows "2 1 1" etc. read as NROW 2 NCOL 1: a matrix file that is not square.
  EXPECT_EQ(read_case(covariance_file("cov.txt", {"2 1 1", "1 3 0", "1 0 4"})), 1);
  EXPECT_EQ(message(),
            "File cov.txt appears to be in KALD or DORVEL matrix file format. The matrix "
            "contained in it is not square.");
  // The refused reading has already stored data in the shared kalddata, so it is cleared before
  // the second one.
  kald_data_reset();
  // ICODE 2 without a "*" line is plain.
  ASSERT_EQ(read_case(covariance_file("cov.txt", {"2 1 2", "1 3 0", "2 0 4"})), 0) << message();
  EXPECT_EQ(kalddata.covar(1).values(3, 1), 2.0);
}

TEST_F(ControlSectionsTest, GroupWithoutMembersHasItsFileNeitherOpenedNorRead) {
  ASSERT_EQ(read_case([](Lines& l) {
              // The second group is declared on the line before the observation section, and no
              // observation belongs to it. As missing.txt is never written, an attempt to open it
              // would end the reading with the cannot-open message.
              l[3] = "2 3 1 0 2";
              l.insert(l.begin() + 17, "empty missing.txt");
            }),
            0)
      << message();
  // The group still counts as one with a covariance matrix: it is entry 1, points to group 2 and
  // has 0 observations. Its matrix nevertheless gets one row of storage.
  EXPECT_EQ(kalddata.numcov, 1);
  EXPECT_EQ(kalddata.covgp(1), 2);
  EXPECT_EQ(kalddata.nobscov(1), 0);
  EXPECT_EQ(kalddata.covar(1).values.rows(), 1);
}

TEST_F(ControlSectionsTest, SlaveReadsNoCovarianceFile) {
  // The same matrix stops a reading that is not a slave's, as the ZeroOnTheDiagonal case shows.
  Edit edit = covariance_file("cov.txt", {"1.0 0.0 0.0", "0.0 0.0 0.0", "0.0 0.0 1.0"});
  ASSERT_EQ(read_case(edit, CaseRead{.slave = true}), 0) << message();
  EXPECT_EQ(kalddata.numcov, 0);
  EXPECT_FALSE(kalddata.covar.allocated());
}

TEST_F(ControlSectionsTest, AllocatesOneMatrixSlotWithoutCovarianceGroups) {
  ASSERT_EQ(read_case(), 0) << message();
  // Size 1 here does not mean that a matrix exists: numcov is what tells how many entries are in
  // use. In a slave covar is not even allocated.
  EXPECT_EQ(kalddata.numcov, 0);
  EXPECT_EQ(kalddata.covar.size(), 1);
  EXPECT_EQ(kalddata.covgp.size(), 1);
}

}  // namespace
}  // namespace kald::testing
