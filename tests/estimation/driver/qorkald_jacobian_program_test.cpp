// qorkald's Jacobian step on loopback: split-slope analysis of central derivatives, read back
// from the Jacobian files the run writes, on y = a x + b^2 over x = 1..5.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

const std::string square_model =
    "echo run >> calls.log\n"
    "awk '{ for (x = 1; x <= 5; x++) printf \"%.17g\\n\", $1 * x + $2 * $2 }' in.dat > out.dat";

// Elements of a Jacobian by (row, column); absent elements are 0.
using Elements = std::map<std::pair<int, int>, double>;

double element(const Elements& x, int row, int col) {
  const auto at = x.find({row, col});
  return at == x.end() ? 0.0 : at->second;
}

template <typename T>
T take(std::ifstream& in) {
  T v{};
  in.read(reinterpret_cast<char*>(&v), sizeof v);
  return v;
}

template <typename T>
void put(std::ofstream& out, T v) {
  out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

// The matrix of a Jacobian matrix file (case.jco): rows in `rows` per column.
Elements jco_elements(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  take<std::int32_t>(in);
  const int rows = -take<std::int32_t>(in);
  const int count = take<std::int32_t>(in);
  Elements x;
  for (int e = 0; e < count && in; ++e) {
    const int index = take<std::int32_t>(in);
    x[{(index - 1) % rows + 1, (index - 1) / rows + 1}] = take<double>(in);
  }
  return x;
}

// The iteration and matrix of the Jacobian restart file (case.jac); `rows` rows per column in
// compressed storage.
std::pair<int, Elements> jac_elements(const fs::path& file, bool compressed, int rows) {
  std::ifstream in(file, std::ios::binary);
  const int iteration = take<std::int32_t>(in);
  for (int k = 0; k < 3; ++k) take<std::int32_t>(in);
  const int count = take<std::int32_t>(in);
  Elements x;
  for (int e = 0; e < count && in; ++e) {
    if (compressed) {
      const int index = take<std::int32_t>(in);
      x[{(index - 1) % rows + 1, (index - 1) / rows + 1}] = take<double>(in);
    } else {
      const int i = take<std::int32_t>(in);
      const int j = take<std::int32_t>(in);
      x[{i, j}] = take<double>(in);
    }
  }
  return {iteration, x};
}

// A Jacobian matrix file of parameters a and b over y1..y5 with the given columns.
void write_jco(const fs::path& file, const std::vector<std::vector<double>>& columns) {
  std::ofstream out(file, std::ios::binary);
  put<std::int32_t>(out, -2);
  put<std::int32_t>(out, -5);
  put<std::int32_t>(out, 10);
  for (int c = 1; c <= 2; ++c) {
    for (int r = 1; r <= 5; ++r) {
      put<std::int32_t>(out, (c - 1) * 5 + r);
      put<double>(out, columns[c - 1][r - 1]);
    }
  }
  for (const char* name : {"a", "b"}) out << std::string(name).append(11, ' ');
  for (int r = 1; r <= 5; ++r) out << ("y" + std::to_string(r)).append(18, ' ');
}

class QorkaldJacobian : public QorkaldDriver {
 protected:
  // a in group g1 (`g1`'s FORCEN and DERMTHD), b in group g2 with central derivatives and the
  // split-slope settings `split`; `first_b` lists b before a. Split-slope analysis is on from the
  // start (SPLITSWH 0).
  void write_split_case(const std::string& g1, const std::string& split, bool first_b,
                        const std::string& dimensions = "2 5 2 0 1",
                        const std::string& noptmax = "2") {
    write_cases(
        [&](Lines& l) {
          l[2] = "restart estimation";
          l[3] = dimensions;
          l[8] = noptmax + " 0.01 3 3 0.01 3";
          l[11] = "g1 relative 0.01 0.0 " + g1;
          l[14] = "b none relative 1.0 -10.0 10.0 g2 1.0 0.0";
          if (first_b) std::swap(l[13], l[14]);
          l.insert(l.begin() + 12, "g2 relative 0.01 0.0 always_3 2.0 parabolic " + split);
        },
        square_model);
  }
};

// Split-slope action "previous" on b, handled after a: where its slopes disagree (always, on a
// square) b keeps its column of the previous Jacobian. Dense storage starts from a Jacobian file
// whose b column is 7; compressed storage (refused with a Jacobian file) has none before the
// first, so b keeps 0. Either way a's new column, 1..5, is not taken.
TEST_F(QorkaldJacobian, SplitSlopeActionPreviousKeepsTheParametersOwnColumn) {
  struct Case {
    std::string dimensions;
    std::vector<std::string> args;
    std::string input;
    bool compressed;
    double kept;
  };
  for (const Case& c : {Case{"2 5 2 0 1", {"case", "/i"}, "first.jco\n", false, 7.0},
                        Case{"2 5 2 0 1 100", {"case"}, "", true, 0.0}}) {
    fs::remove_all(m());
    fs::remove_all(s());
    write_split_case("always_3 2.0 parabolic", "1e-6 0.001 previous", false, c.dimensions);
    write_jco(m() / "first.jco", {{1, 2, 3, 4, 5}, {7, 7, 7, 7, 7}});
    const Outcome o = run_pair(c.args, c.input);
    ASSERT_EQ(o.master, 0) << o.out;
    const auto [iteration, x] = jac_elements(m() / "case.jac", c.compressed, 5);
    EXPECT_EQ(iteration, 2) << c.dimensions;
    for (int k = 1; k <= 5; ++k) {
      EXPECT_NEAR(element(x, k, 1), k, 1e-6) << c.dimensions << " row " << k;
      EXPECT_EQ(element(x, k, 2), c.kept) << c.dimensions << " row " << k;
    }
  }
}

// A five-point parameter (a, always_5) does not switch split-slope analysis off for b, whether a
// is handled before or after it: at b = 1 with increment 0.02 the slopes on either side are
// (1.0404 - 1) / 0.02 = 2.02 and (1 - 0.9604) / 0.02 = 1.98, and action "smallest" takes 1.98
// (the parabola, without the analysis, would give 2).
TEST_F(QorkaldJacobian, FivePointParameterLeavesSplitSlopeAnalysisOnInEitherOrder) {
  for (const bool first_b : {false, true}) {
    fs::remove_all(m());
    fs::remove_all(s());
    write_split_case("always_5 2.0 maxprec", "1e-6 0.001 smallest", first_b, "2 5 2 0 1", "-2");
    const Outcome o = run_pair({"case"});
    ASSERT_EQ(o.master, 0) << o.out;
    const Elements x = jco_elements(m() / "case.jco");
    const int a = first_b ? 2 : 1;
    const int b = first_b ? 1 : 2;
    for (int k = 1; k <= 5; ++k) {
      EXPECT_NEAR(element(x, k, a), k, 1e-6) << first_b << " row " << k;
      EXPECT_NEAR(element(x, k, b), 1.98, 1e-9) << first_b << " row " << k;
    }
  }
}

}  // namespace
}  // namespace kald::testing

#endif
