/*
 * Checks rotate_, which multiplies the members of one parameter group by a matrix T or its
 * transpose. The size of the mode selects the target, 1 for a packed vector and 2 for the group's
 * rows in each Jacobian column; a positive sign applies the transpose and a negative one T itself.
 * With an orthogonal T the two signs undo each other, which the later tests rely on.
 */
#include "covariance_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kald {
namespace {

TEST(Rotate, MultipliesPackedVectorByTOrItsTranspose) {
  const std::vector<double> t{1.0, 3.0, 2.0, 4.0};  // [[1,2],[3,4]] by columns
  // The element after the group's two values belongs to someone else and stays.
  std::vector<double> v{1.0, 1.0, 5.0}, work(3), none;
  // T (1, 1) = (1 + 2, 3 + 4) = (3, 7); the transpose below gives (1 + 3, 2 + 4) = (4, 6).
  rotate_(-1, 2, 2, 0, 0, 1, t, v, none, work, 0, std::vector<int>{});
  EXPECT_EQ(v, (std::vector<double>{3.0, 7.0, 5.0}));
  v = {1.0, 1.0, 5.0};
  rotate_(1, 2, 2, 0, 0, 1, t, v, none, work, 0, std::vector<int>{});
  EXPECT_EQ(v, (std::vector<double>{4.0, 6.0, 5.0}));
}

TEST(Rotate, GroupOfOneMemberIsTurnedByItsSingleEigenvector) {
  const std::vector<double> t{-1.0};
  std::vector<double> v{3.0}, work(1), none;
  rotate_(1, 1, 1, 0, 0, 1, t, v, none, work, 0, std::vector<int>{});
  EXPECT_EQ(v[0], -3.0);
  std::vector<double> x{2.0, 4.0, 6.0, 8.0}, no_vector;  // rows 1-2, two columns
  // Only row 2 carries group number 5, so 4 and 8 change sign while row 1 stays.
  rotate_(2, 1, 1, 2, 2, 1, t, no_vector, x, work, 5, std::vector<int>{3, 5});
  EXPECT_EQ(x, (std::vector<double>{2.0, -4.0, 6.0, -8.0}));
}

// An orthogonal 3 x 3 matrix (two plane rotations), stored with leading dimension 4.
std::vector<double> orthogonal_t() {
  const double a = 0.3, b = 1.1;
  const double r[3][3] = {{std::cos(a), -std::sin(a) * std::cos(b), std::sin(a) * std::sin(b)},
                          {std::sin(a), std::cos(a) * std::cos(b), -std::cos(a) * std::sin(b)},
                          {0.0, std::sin(b), std::cos(b)}};
  // The fourth place of each column is padding; a wrong stride would bring its 99 into the result.
  std::vector<double> t(4 * 3, 99.0);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) t[k * 4 + i] = r[i][k];
  return t;
}

TEST(Rotate, OrthogonalRotationThenInverseRestoresVector) {
  const auto t = orthogonal_t();
  const std::vector<double> v0{1.0, -2.0, 0.5};
  std::vector<double> v = v0, work(3), none;
  rotate_(1, 4, 3, 0, 0, 1, t, v, none, work, 0, std::vector<int>{});
  // 1 + 4 + 0.25 = 5.25.
  EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 5.25, 1e-12);  // length kept
  rotate_(-1, 4, 3, 0, 0, 1, t, v, none, work, 0, std::vector<int>{});
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], v0[i], 1e-14);
}

TEST(Rotate, JacobianModeChangesOnlyGroupRowsAndKeepsTheirQuadraticForm) {
  // Rows 2, 5 and 6 belong to group 7; rows 1, 3, 4 to others. Two columns.
  const std::vector<int> groups{1, 7, 2, 3, 7, 7};
  const auto t = orthogonal_t();
  // In column 1 the members are 2, 5 and 6, so their sum of squares, 4 + 25 + 36 = 65, must
  // survive the rotation.
  const std::vector<double> x0{1, 2, 3, 4, 5, 6, -1, 0.5, 2, 8, -3, 4};
  std::vector<double> x = x0, v, work(3);
  rotate_(2, 4, 3, 6, 2, 2, t, v, x, work, 7, groups);
  for (int col = 0; col < 2; ++col) {
    double before = 0.0, after = 0.0;
    for (int row : {1, 4, 5}) {
      before += x0[col * 6 + row] * x0[col * 6 + row];
      after += x[col * 6 + row] * x[col * 6 + row];
    }
    EXPECT_NEAR(after, before, 1e-12);
    for (int row : {0, 2, 3}) EXPECT_EQ(x[col * 6 + row], x0[col * 6 + row]);
    // First rotated member: T(:,1)' times the members.
    double u1 = 0.0;
    const int members[3] = {1, 4, 5};
    // The result goes back to the members' own rows, so the first rotated value is found in row 2.
    for (int k = 0; k < 3; ++k) u1 += t[0 * 4 + k] * x0[col * 6 + members[k]];
    EXPECT_NEAR(x[col * 6 + 1], u1, 1e-14);
  }
  rotate_(-2, 4, 3, 6, 2, 2, t, v, x, work, 7, groups);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], x0[i], 1e-14);
}

}  // namespace
}  // namespace kald
