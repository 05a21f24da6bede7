/*
 * Writes the restart files of a small case, changes the state in memory or the bytes on disk,
 * reads the files back and checks what returns or which message refuses them. The fixture's state
 * lives partly in the globals kalddata and modcal and partly in its own state_ and opt_, so a test
 * that starts over must renew both. One function serves writing and reading: a restart_kind of 0
 * writes case.rst, another kind reads. From iteration to iteration the former case.rst is kept as
 * case.jst, which a Jacobian restart uses together with case.jac.
 */
#include "restart_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "estimation_fixture.h"
#include "jacobian_restart_file.h"
#include "kalddata.h"
#include "model_interface_state.h"

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

// Three parameters (the third tied), four observations and one prior-information row, with
// every quantity of the restart data holding a distinct value.
class RestartData : public WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    // A fatal assertion in the base SetUp() returns from that function alone, so without this test
    // the case would be built on a failed folder.
    if (HasFatalFailure()) return;
    prepare_case();
  }
  // Also called in mid-test after kald_data_reset(), so it must be able to build the case a second
  // time.
  void prepare_case() {
    case_block() = "case";
    KaldData& d = kalddata;
    d.kaldmode = 1;
    d.npar = 3;
    d.nespar = 2;
    d.nobs = 4;
    d.nprior = 1;
    // NOBS + NPRIOR, 4 + 1: rows 1 to 4 belong to observations and row 5 to prior information.
    d.nxrow = 5;
    d.nobsgp = 1;
    d.rstfle = 1;
    d.noptmax = 10;
    // 1 selects the dense matrix x; the tests treat a value above 1 as the compressed store xc and
    // ixc.
    d.maxcompdim = 1;
    d.ixc_dim = 1;
    ASSERT_TRUE(d.pval.allocate(1, 3, 0.0));
    ASSERT_TRUE(d.pval_o.allocate(1, 3, 0.0));
    ASSERT_TRUE(d.dercom.allocate(1, 3, 1));
    ASSERT_TRUE(d.itrans.allocate(1, 3, 0));
    ASSERT_TRUE(d.offset.allocate(1, 3, 0.0));
    ASSERT_TRUE(d.oval.allocate(1, 5, 0.0));
    ASSERT_TRUE(d.owght.allocate(1, 5, 1.0));
    ASSERT_TRUE(d.modval_o.allocate(1, 5, 0.0));
    ASSERT_TRUE(d.x.allocate(5, 2, 0.0));
    // These two arrays belong to the fixture and outlive kald_data_reset(), so they are released
    // before they are allocated again.
    state_.modval.deallocate();
    opt_.reference_pval.deallocate();
    ASSERT_TRUE(state_.modval.allocate(1, 5, 0.0));
    ASSERT_TRUE(opt_.reference_pval.allocate(1, 3, 0.0));
    state_.lowest_phi_history.assign(4, 1.0e300);
    opt_.bound_stick_count.assign(3, 0);
    // A negative value ties a parameter to the one with that number: the third follows the first,
    // which leaves the two adjustable ones of NESPAR.
    d.itrans(3) = -1;
    fill_values(1.0);
  }

  // Every saved quantity set from `base`, so that two bases give two different states.
  void fill_values(double base) {
    KaldData& d = kalddata;
    for (int i = 1; i <= 3; ++i) {
      d.pval(i) = base + i;
      d.pval_o(i) = base + 10 * i;
      d.offset(i) = base / i;
      opt_.reference_pval(i) = -base * i;
      opt_.bound_stick_count[static_cast<std::size_t>(i - 1)] = static_cast<int>(base) + i;
    }
    for (int r = 1; r <= 5; ++r) {
      d.oval(r) = base * r;
      d.owght(r) = base + r;
      d.modval_o(r) = base - r;
      state_.modval(r) = base * 0.5 * r;
      // Row 3 is zero in both columns, so 8 of the 10 elements are non-zero and a file that stores
      // non-zero elements alone can be told by its size. With base 1, row 5 holds 6 and 7.
      for (int c = 1; c <= 2; ++c) d.x(r, c) = r == 3 ? 0.0 : base * r + c;
    }
    state_.current_phi = base * 3.5;
    state_.marquardt_lambda = base / 8;
    state_.lowest_phi = base * 1.5;
    state_.lowest_phi_iteration = static_cast<int>(base) + 2;
    state_.lowest_phi_history = {base, base + 1, base + 2, base + 3};
    state_.rrf_record_index = static_cast<int>(base) * 7;
    state_.derivative_state = 2;
    state_.switch_iteration = static_cast<int>(base);
    opt_.previous_limits.ratio = {base, 2 * base, 3 * base, 4 * base};
    // False for base 1 and true for the larger bases used to overwrite the state, so a flag that
    // is not read back shows up.
    opt_.have_previous_best = base > 1.5;
    modcal[1] = static_cast<int>(base) * 11;
    modcal[3] = static_cast<int>(base) * 5;
  }

  // The present state at the top of iteration `k` written to case.rst.
  std::int32_t write_top(std::int32_t k) {
    state_.iteration_number = k;
    // Kind 0 makes the shared function write. It must be set each time, because an earlier read
    // may have left another kind.
    state_.restart_kind = 0;
    return restart_data_at_iteration_top(state_, opt_);
  }
  // case.rst read back into the present state by a restart of `kind`.
  std::int32_t read_top(std::int32_t kind) {
    // Cleared first, so that the iteration number found afterwards can have come only from the
    // file.
    state_.iteration_number = 0;
    state_.restart_kind = kind;
    state_.jacobian_restart = kind == 2 ? 2 : 0;
    return restart_data_at_iteration_top(state_, opt_);
  }

  static std::vector<unsigned char> bytes(const std::string& name) {
    const std::string text = read_file(name);
    return {text.begin(), text.end()};
  }
  static void write_bytes(const std::string& name, const std::vector<unsigned char>& b) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // memcpy is used because a byte offset need not be aligned for an integer. Nothing checks the
  // range: the caller must keep at + 4 within the buffer.
  static std::int32_t int_at(const std::vector<unsigned char>& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static void set_int_at(std::vector<unsigned char>& b, std::size_t at, std::int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
  }

  DriverState state_;
  OptimisationState opt_;
};

// The state of base 1 is written, overwritten with that of base 7 and read back. Spot checks cover
// single values, and the byte comparison of a second write covers whatever else the file holds.
TEST_F(RestartData, WriteReadWriteGivesTheSameBytesInEveryStorageForm) {
  const struct {
    std::string form;
    std::function<void(KaldData&)> set;
  } rows[] = {
      {"dense", [](KaldData&) {}},
      {"dense with LSQR lists",
       [](KaldData& d) {
         d.lsqrmode = 1;
         d.pr_index = 1;
         d.npr_nonzero = 2;
         for (auto* a : {&d.ixpr, &d.ixpc, &d.ixp_right, &d.ixp_first, &d.iestrans, &d.ies2ipar})
           ASSERT_TRUE(a->allocate(1, 2, 0));
         ASSERT_TRUE(d.xpval.allocate(1, 2, 0.25));
         // The prior row's coefficients on both adjustable parameters.
         d.ixpr(1) = d.ixpr(2) = 5;
         d.ixpc(1) = d.iestrans(1) = d.ies2ipar(1) = 1;
         d.ixpc(2) = d.iestrans(2) = d.ies2ipar(2) = 2;
         // The first coefficient of row 5 points to the second, whose own link stays 0 and so ends
         // the chain; ixp_first gives the start of the chain.
         d.ixp_right(1) = 2;
         d.ixp_first(1) = 1;
       }},
      {"compressed",
       [](KaldData& d) {
         d.maxcompdim = 40;
         d.ixc_dim = 40;
         d.ncompdim = 3;
         ASSERT_TRUE(d.xc.allocate(1, 40, 0.0));
         ASSERT_TRUE(d.ixc.allocate(1, 40, 0));
         // Gives ixc the values 5, 7 and 9 and xc the values 1.5, 3 and 4.5.
         for (int k = 1; k <= 3; ++k) {
           d.ixc(k) = 2 * k + 3;
           d.xc(k) = 1.5 * k;
         }
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    row.set(kalddata);
    state_.saved_normal.assign(4, 0.75);
    ASSERT_EQ(write_top(5), 0) << message();
    const std::vector<unsigned char> first = bytes("case.rst");
    // A record starts with its length in bytes: the first one holds seven integers, 7 x 4 = 28,
    // and the iteration number comes first among them.
    EXPECT_EQ(int_at(first, 0), 28);
    EXPECT_EQ(int_at(first, 4), 5);

    fill_values(7.0);
    state_.saved_normal.clear();
    // The element count must come back from the file, so it is cleared here; the arrays keep their
    // size.
    if (kalddata.maxcompdim > 1) kalddata.ncompdim = 0;
    ASSERT_EQ(read_top(1), 0) << message();
    EXPECT_EQ(state_.iteration_number, 5);
    EXPECT_EQ(state_.restart_kind, 0);
    // These are the values of base 1; had the reader left them alone, base 7 would show 9, -21, 10
    // and 77 for the parameter, its reference, the history and modcal.
    EXPECT_EQ(kalddata.pval(2), 3.0);
    EXPECT_EQ(opt_.reference_pval(3), -3.0);
    EXPECT_EQ(state_.lowest_phi_history[3], 4.0);
    EXPECT_EQ(state_.saved_normal.size(), 4u);
    EXPECT_EQ(modcal[1], 11);
    EXPECT_FALSE(opt_.have_previous_best);
    if (kalddata.maxcompdim > 1) {
      EXPECT_EQ(kalddata.ncompdim, 3);
    } else {
      // Row 4 keeps 30 from base 7, while row 5 returns from 37 to the 7 of base 1.
      EXPECT_EQ(kalddata.x(4, 2), 7.0 * 4 + 2) << "observation rows are not restart data";
      EXPECT_EQ(kalddata.x(5, 2), 1.0 * 5 + 2) << "prior-information rows are";
    }

    // The state as read is the state as written: a second write gives the same file.
    ASSERT_EQ(write_top(5), 0) << message();
    EXPECT_EQ(bytes("case.rst"), first);
    // A row's settings and arrays stay in the global data, so the case is built afresh before the
    // next storage form is set.
    kald_data_reset();
    prepare_case();
  }
}

// The records of a restart file after the first, each one's data bytes.
std::vector<std::vector<unsigned char>> records_after_first(const std::vector<unsigned char>& b) {
  std::vector<std::vector<unsigned char>> out;
  std::size_t at = 0;
  bool first = true;
  while (at + 4 <= b.size()) {
    std::int32_t n = 0;
    std::memcpy(&n, b.data() + at, 4);
    // The sign is tested before the conversion to an unsigned size, where a negative length would
    // turn into a huge one. A record that runs past the end stops the walk, and those found so far
    // are returned.
    if (n < 0 || at + 8 + static_cast<std::size_t>(n) > b.size()) break;
    if (!first)
      out.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    first = false;
    // The length stands before and after the data, 4 bytes each time: a first record of 28 bytes
    // puts the next one at offset 36.
    at += 8 + static_cast<std::size_t>(n);
  }
  return out;
}

TEST_F(RestartData, PredictiveAndRereferencingRecordsHaveTheirLaidOutLengths) {
  KaldData& d = kalddata;
  d.kaldmode = 2;
  d.npredstp = 2;
  d.npredmaxmin = 1;
  d.nprednored = 6;
  d.prednoise = 1;
  d.irefobs = 1;
  d.numcom = 2;
  ASSERT_TRUE(d.aobs.allocate(1, 4));
  d.aobs(4) = Text20("pred_obs");
  state_.prediction_direction = 1;
  state_.predictive.history = {11.5, 10.25};
  state_.predictive.extreme_prediction = 12.0;
  state_.reference_outputs = {1.0, 2.0, 3.0, 4.0};
  // The outputs lie command by command, NOBS values for each: index 4 is the first output of the
  // second command, 1001.
  state_.command_reference_outputs = {1.0, 2.0, 3.0, 4.0, 1001.0, 1002.0, 1003.0, 1004.0};
  state_.reference_commands = {0, 1};
  state_.reference_runs = {0, 1};
  ASSERT_EQ(write_top(4), 0) << message();
  const std::vector<unsigned char> file = bytes("case.rst");
  // Predictive: 9 integers, 23 + 11 reals, NPREDSTP + NXROW reals, 2 x NPAR reals, 22 characters.
  const std::size_t predictive = 9 * 4 + (23 + 11) * 8 + (2 + 5) * 8 + 2 * 3 * 8 + 22;
  // Re-referencing: NOBS reals, NUMCOM bytes, NOBS x NUMCOM reals and NUMCOM integers.
  const std::size_t references = 4 * 8 + 2 + 4 * 2 * 8 + 2 * 4;
  // The lengths come to 434 and 106 bytes. Records are recognised by length alone and the first
  // match is taken; positions count from 1, so that 0 can mean not found.
  std::size_t predictive_at = 0, references_at = 0;
  const auto records = records_after_first(file);
  for (std::size_t k = 0; k < records.size(); ++k) {
    const std::vector<unsigned char>& r = records[k];
    if (r.size() == predictive && predictive_at == 0) {
      predictive_at = k + 1;
      EXPECT_EQ(int_at(r, 0), 2);  // NPREDSTP, NPREDMAXMIN, NPREDNORED, PREDNOISE
      EXPECT_EQ(int_at(r, 4), 1);
      EXPECT_EQ(int_at(r, 8), 6);
      EXPECT_EQ(int_at(r, 12), 1);
      double history = 0.0;
      // Skips 9 integers, 34 reals and the first history value, 36 + 272 + 8 = 316 bytes, to reach
      // the second one.
      std::memcpy(&history, r.data() + 9 * 4 + 34 * 8 + 8, 8);
      EXPECT_EQ(history, 10.25);
      const std::string tail(r.end() - 22, r.end());
      EXPECT_EQ(tail, "xpred_obs            m");  // "mx", its second character first
    }
    if (r.size() == references && references_at == 0) {
      references_at = k + 1;
      // The four reference outputs take 32 bytes, so the two command flags are bytes 32 and 33 and
      // the outputs by command start at 34.
      EXPECT_EQ(r[32], 0);
      EXPECT_EQ(r[33], 1);
      double second = 0.0;
      // Four reals further on, at byte 66, the second command's outputs begin.
      std::memcpy(&second, r.data() + 34 + 4 * 8, 8);
      EXPECT_EQ(second, 1001.0);
      EXPECT_EQ(int_at(r, references - 4), 1);
    }
  }
  ASSERT_NE(predictive_at, 0u);
  ASSERT_NE(references_at, 0u);
  EXPECT_LT(predictive_at, references_at);

  // Read back into another state, the file is written again byte for byte.
  state_.predictive = PredictiveState{};
  state_.reference_outputs.clear();
  // Zeros at the full size of 4 x 2, so the 1001 checked below can have come only from the file.
  state_.command_reference_outputs.assign(8, 0.0);
  state_.reference_runs.clear();
  ASSERT_EQ(read_top(1), 0) << message();
  EXPECT_EQ(state_.predictive.history, (std::vector<double>{11.5, 10.25}));
  EXPECT_EQ(state_.predictive.extreme_prediction, 12.0);
  EXPECT_EQ(state_.command_reference_outputs[4], 1001.0);
  ASSERT_EQ(write_top(4), 0) << message();
  EXPECT_EQ(bytes("case.rst"), file);
}

TEST_F(RestartData, PriorInformationJacobianRowsComeBack) {
  ASSERT_EQ(write_top(3), 0) << message();
  // Neither value is the written one: the read must bring back 5 + 1 = 6 and 5 + 2 = 7.
  kalddata.x(5, 1) = 0.0;
  kalddata.x(5, 2) = 99.0;
  ASSERT_EQ(read_top(1), 0) << message();
  EXPECT_EQ(kalddata.x(5, 1), 6.0);
  EXPECT_EQ(kalddata.x(5, 2), 7.0);
}

// A row changes either the bytes of a good file or a setting of the present run, never both, so
// the message can be traced to that one difference.
TEST_F(RestartData, FileChangedInOneFieldIsRefusedWithItsMessage) {
  ASSERT_EQ(write_top(4), 0) << message();
  const std::vector<unsigned char> good = bytes("case.rst");
  const std::string m23 =
      "Error reading file case.rst to obtain restart data. Have you altered any KALD input files "
      "since previous run was halted?";
  const struct {
    std::string what;
    // This function and the next may be empty, and so they are tested before they are called.
    std::function<void(std::vector<unsigned char>&)> change;
    std::function<void(KaldData&)> settings;
    std::string message;
  } rows[] = {
      {"NESPAR", [](auto& b) { set_int_at(b, 8, 3); }, {}, m23},
      {"saved prediction",
       [](auto& b) { set_int_at(b, 12, 1); },
       {},
       "Cannot restart: previous KALD run was in predictive analysis mode."},
      {"present prediction",
       {},
       [](KaldData& d) { d.kaldmode = 2; },
       "Cannot restart: previous KALD run was in parameter estimation mode."},
      {"SVD-assist",
       [](auto& b) { set_int_at(b, 20, 1); },
       {},
       "SVD-Assist setting different in this run from that used in previous run."},
      {"saved regularisation",
       [](auto& b) { set_int_at(b, 16, 1); },
       {},
       "Cannot restart: previous KALD run was in regularisation mode."},
      {"present regularisation",
       {},
       [](KaldData& d) { d.kaldmode = 3; },
       "Cannot restart: previous KALD run was not in regularisation mode."},
      {"LSQRMODE",
       {},
       [](KaldData& d) { d.lsqrmode = 1; },
       "Setting for LSQRMODE variable is different in current run from its setting in previous "
       "run."},
      {"compression",
       {},
       [](KaldData& d) { d.maxcompdim = 50; },
       "Jacobian matrix compression setting is different in this KALD run from that  in previous "
       "KALD run."},
      {"one more observation", {}, [](KaldData& d) { d.nxrow = 6; }, m23},
      {"cut short",
       [](auto& b) { b.resize(b.size() - 12); },
       {},
       "Unexpected end to file case.rst holding restart data. Have you altered any KALD input "
       "files since previous run was halted?"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<unsigned char> b = good;
    if (row.change) row.change(b);
    write_bytes("case.rst", b);
    // Kept and put back after the row, since the good file fits only the settings it was written
    // with.
    const std::int32_t mode = kalddata.kaldmode, lsqr = kalddata.lsqrmode;
    const std::int32_t maxcomp = kalddata.maxcompdim, nxrow = kalddata.nxrow;
    if (row.settings) row.settings(kalddata);
    if (kalddata.nxrow == 6) {
      // The arrays that run over NXROW grow to six as well, so that the present case agrees with
      // itself and only the file differs from it.
      for (auto* a : {&kalddata.oval, &kalddata.owght, &kalddata.modval_o, &state_.modval}) {
        a->deallocate();
        ASSERT_TRUE(a->allocate(1, 6, 0.0));
      }
    }
    // The header is checked at start-up; the records at the top of the first iteration.
    RestartHeader saved{};
    // Starts at byte 4, behind the record's length mark; saved[0] is the iteration number and
    // saved[1] is NESPAR.
    for (std::size_t k = 0; k < saved.size(); ++k) saved[k] = int_at(b, 4 + 4 * k);
    std::int32_t f = check_restart_header(saved, false);
    // The records are read only if the header was accepted; otherwise a second message could
    // replace the one being checked.
    if (f == 0) f = read_top(1);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(message(), row.message);
    kalddata.kaldmode = mode;
    kalddata.lsqrmode = lsqr;
    kalddata.maxcompdim = maxcomp;
    kalddata.nxrow = nxrow;
  }
}

// Values read back that index the case's storage are refused when they fall outside it.
TEST_F(RestartData, SavedIndexOutsideThePresentCaseIsRefused) {
  const std::string m23 =
      "Error reading file case.rst to obtain restart data. Have you altered any KALD input files "
      "since previous run was halted?";
  // Builds the two coefficients of the prior row, with the first one's row and the second one's
  // link open to change. Row 5 and link 0 are valid. Row 4 is an observation, and a link of 1
  // would make the chain run 1, 2, 1 without end.
  auto lsqr_lists = [](KaldData& d, std::int32_t row, std::int32_t right) {
    d.lsqrmode = 1;
    d.pr_index = 1;
    d.npr_nonzero = 2;
    for (auto* a : {&d.ixpr, &d.ixpc, &d.ixp_right, &d.ixp_first, &d.iestrans, &d.ies2ipar}) {
      a->deallocate();
      ASSERT_TRUE(a->allocate(1, 2, 0));
    }
    d.xpval.deallocate();
    ASSERT_TRUE(d.xpval.allocate(1, 2, 0.5));
    d.ixpr(1) = row;
    d.ixpr(2) = 5;
    d.ixpc(1) = d.iestrans(1) = d.ies2ipar(1) = 1;
    d.ixpc(2) = d.iestrans(2) = d.ies2ipar(2) = 2;
    d.ixp_right(1) = 2;
    d.ixp_right(2) = right;
    d.ixp_first(1) = 1;
  };
  const struct {
    std::string what;
    // Changes the state before it is written. The present case is then rebuilt unchanged, so the
    // reader meets a file that is well formed but holds one index that may not fit.
    std::function<void(KaldData&, OptimisationState&)> saved;
    // The limits come from the case: prediction row 4 is the last observation and 5 lies past it,
    // command 2 exceeds the one command line, and freeing the third parameter makes three
    // adjustable where NESPAR is 2. The large negative code of a parameter frozen at a bound names
    // no parameter and must still be accepted.
    bool refused;
  } rows[] = {
      {"as written", [](KaldData&, OptimisationState&) {}, false},
      {"prediction row on the last observation",
       [](KaldData&, OptimisationState& o) { o.prediction_row = 4; }, false},
      {"prediction row past the observations",
       [](KaldData&, OptimisationState& o) { o.prediction_row = 5; }, true},
      {"tie to a parameter past the case", [](KaldData& d, auto&) { d.itrans(3) = -4; }, true},
      {"tie to itself", [](KaldData& d, auto&) { d.itrans(3) = -3; }, true},
      {"frozen at a bound", [](KaldData& d, auto&) { d.itrans(1) = -1999999; }, false},
      {"one more adjustable parameter", [](KaldData& d, auto&) { d.itrans(3) = 0; }, true},
      {"derivative command past the command lines", [](KaldData& d, auto&) { d.dercom(2) = 2; },
       true},
      {"more command lines than the case", [](KaldData& d, auto&) { d.numcom = 2; }, true},
      {"easy-access storage",
       [](KaldData& d, auto&) {
         d.compress_easy = 1;
         ASSERT_TRUE(d.pi_par.allocate(1, 2, 0));
       },
       true},
      {"LSQR lists of the prior row", [&](KaldData& d, auto&) { lsqr_lists(d, 5, 0); }, false},
      {"LSQR coefficient on an observation row", [&](KaldData& d, auto&) { lsqr_lists(d, 4, 0); },
       true},
      {"LSQR next coefficient before its own", [&](KaldData& d, auto&) { lsqr_lists(d, 5, 1); },
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Set before the row's change, so that a row can raise it to 2.
    kalddata.numcom = 1;
    row.saved(kalddata, opt_);
    ASSERT_EQ(write_top(4), 0) << message();
    // The present case, as the fixture made it.
    kald_data_reset();
    prepare_case();
    kalddata.numcom = 1;
    // The present run must use the same mode, so that the lists and not the LSQRMODE setting
    // decide the result.
    if (row.what.starts_with("LSQR")) kalddata.lsqrmode = 1;
    // An accepted row expects no message, so the text of an earlier refused row must not remain.
    kalddata.errmsg = "";
    EXPECT_EQ(read_top(1), row.refused ? 1 : 0) << message();
    EXPECT_EQ(message(), row.refused ? m23 : "");
    kald_data_reset();
    // kald_data_reset() does not reach opt_, and a changed prediction row would otherwise go into
    // the next row's file. This has to come before prepare_case(), which allocates and fills the
    // arrays of opt_.
    opt_ = OptimisationState{};
    prepare_case();
  }
}

TEST_F(RestartData, StartUpDecidesFromTheSavedIteration) {
  const struct {
    std::int32_t restart;  // switch: 1 /r, 2 /j, 3 /s
    // Zero means that no iteration had begun, and a negative number marks a run that came to its
    // end, as the end-of-run mark writes it.
    std::int32_t iteration;
    std::int32_t p1start;
    std::int32_t flag;
    std::int32_t kind;
    std::int32_t p1_after;
    std::int32_t p1_batch;
  } rows[] = {
      {1, 0, 0, 0, 0, 0, 0},  // stopped in the initial runs: start afresh
      {3, 0, 1, 0, 0, 1, 1},  // ... of a /p1 run: its batch again, mode 2
      {1, 1, 1, 0, 2, 0, 0},  // first iteration of a /p1 run: becomes a /j restart
      {1, 4, 0, 0, 1, 0, 0},  {1, -4, 0, 1, 1, 0, 0},  // ended normally
      {2, -4, 0, 0, 2, 0, 0},                          // /j repeats the last iteration
  };
  for (const auto& row : rows) {
    DriverState state;
    // /r and /s both start as kind 1 and differ in slave_restart alone; /j is kind 2.
    state.restart_kind = row.restart == 2 ? 2 : 1;
    state.slave_restart = row.restart == 3 ? 1 : 0;
    kalddata.restart = row.restart;
    // Cleared here while the saved header carries the row's own value, so a p1start of 1
    // afterwards was taken from the file.
    kalddata.p1start = 0;
    RestartHeader saved = restart_header(row.iteration);
    saved[header_p1start] = row.p1start;
    EXPECT_EQ(decide_restart(state, saved), row.flag) << row.iteration;
    if (row.flag != 0) {
      EXPECT_EQ(message(), "Cannot restart: previous KALD run was not halted prematurely.");
      // A refused restart leaves no decision to compare, so the checks below are passed over.
      continue;
    }
    EXPECT_EQ(state.restart_kind, row.kind) << row.iteration;
    EXPECT_EQ(kalddata.p1start, row.p1_after) << row.iteration;
    EXPECT_EQ(state.p1_batch_restart, row.p1_batch) << row.iteration;
    if (row.iteration == 0) {
      // With nothing to resume, the /s request is dropped as well; the second row enters with it
      // set to 1.
      EXPECT_EQ(state.slave_restart, 0);
    }
  }
}

TEST_F(RestartData, RestartSwitchesNeedRestartDataOfThePreviousRun) {
  DriverState state;
  state.restart_kind = 1;
  // This refusal has to come before the file is looked for, because no case.rst exists here either
  // and the message would then be the other one.
  kalddata.rstfle = 0;
  EXPECT_EQ(start_restart_data(state), 1);
  EXPECT_EQ(message(),
            "Cannot restart: KALD was not instructed to record restart file on previous "
            "run.");
  kalddata.rstfle = 1;
  EXPECT_EQ(start_restart_data(state), 1);
  EXPECT_EQ(message(), "Cannot open file case.rst to read restart data.");

  // A fresh start writes the first record of iteration 0, and nothing with "norestart".
  DriverState fresh;
  ASSERT_EQ(start_restart_data(fresh), 0) << message();
  const std::vector<unsigned char> b = bytes("case.rst");
  // The header record alone: 28 bytes of data between two length marks of 4 bytes.
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(int_at(b, 0), 28);
  EXPECT_EQ(int_at(b, 4), 0);
  EXPECT_EQ(int_at(b, 8), 2);
  EXPECT_EQ(int_at(b, 32), 28);
  // Removed so that the check at the end shows that the second start wrote nothing, rather than
  // finding the first start's file.
  fs::remove("case.rst");
  kalddata.rstfle = 0;
  ASSERT_EQ(start_restart_data(fresh), 0);
  EXPECT_FALSE(fs::exists("case.rst"));
}

TEST_F(RestartData, EndOfRunMarkStopsARestartButNotAJacobianRestart) {
  ASSERT_EQ(write_top(6), 0) << message();
  state_.termination_code = 3;
  ASSERT_EQ(write_restart_mark(state_), 0) << message();
  const std::vector<unsigned char> b = bytes("case.rst");
  ASSERT_EQ(b.size(), 36u);
  // The mark is the iteration number with its sign turned, in a file cut down to the header
  // record.
  EXPECT_EQ(int_at(b, 4), -6);
  EXPECT_GT(fs::file_size("case.jst"), 36u) << "the last full state goes to case.jst";

  // A user stop keeps the full state for a restart.
  ASSERT_EQ(write_top(7), 0);
  state_.termination_code = 10;
  ASSERT_EQ(write_restart_mark(state_), 0);
  // The header alone takes 36 bytes, so a larger file still holds the full state.
  EXPECT_GT(fs::file_size("case.rst"), 36u);
}

TEST_F(RestartData, JacobianRestartRepeatsTheIterationOfTheJacobian) {
  // Iteration 3 wrote its Jacobian; the run stopped at the top of iteration 4.
  ASSERT_EQ(write_top(3), 0);
  state_.iteration_number = 3;
  ASSERT_EQ(write_jacobian_restart_file(state_, 0.0), 0) << message();
  // Before case.rst is replaced by iteration 4, its state of iteration 3 goes to case.jst. That
  // leaves case.jac and case.jst at iteration 3 and case.rst at 4.
  ASSERT_EQ(write_top(4), 0);
  const std::string jst = read_file("case.jst");

  fill_values(9.0);
  ASSERT_EQ(read_top(2), 0) << message();
  EXPECT_EQ(state_.iteration_number, 3) << "the state of case.jst";
  // Base 1 gives 1 + 1 = 2; the state just overwritten with base 9 had 10.
  EXPECT_EQ(kalddata.pval(1), 2.0);
  EXPECT_EQ(state_.jacobian_available, 2);
  // Makes the next write at an iteration top skip the copy, which would otherwise replace the
  // state that belongs to the Jacobian.
  EXPECT_EQ(state_.keep_jst_once, 1);

  // The next top leaves case.jst alone; the one after copies case.rst to it again.
  ASSERT_EQ(write_top(4), 0);
  EXPECT_EQ(read_file("case.jst"), jst);
  EXPECT_EQ(state_.keep_jst_once, 0);
  // Read before the next write, which replaces case.rst and must leave this content in case.jst.
  const std::string rst = read_file("case.rst");
  ASSERT_EQ(write_top(5), 0);
  EXPECT_EQ(read_file("case.jst"), rst);

  // A Jacobian of the interrupted iteration itself is used at once.
  state_.iteration_number = 5;
  ASSERT_EQ(write_jacobian_restart_file(state_, 0.0), 0);
  // case.jac and case.rst now both belong to iteration 5, so the state comes from case.rst and
  // case.jst needs no protection.
  ASSERT_EQ(read_top(2), 0) << message();
  EXPECT_EQ(state_.iteration_number, 5);
  EXPECT_EQ(state_.keep_jst_once, 0);
}

TEST_F(RestartData, FailedCopyToJstStopsWithMessageTen) {
  ASSERT_EQ(write_top(1), 0);
  // The copy's temporary file cannot be created.
  fs::create_directories("case.jst.tmp/x");
  // The first write found no case.rst to keep, so the copy is first needed here. A folder that has
  // contents can be neither opened for writing nor deleted by a plain remove, and it therefore
  // blocks the temporary file.
  EXPECT_EQ(write_top(2), 1);
  EXPECT_EQ(message(), "Error writing to file case.jst.");
}

TEST_F(RestartData, WriterStoppedBetweenRecordsLeavesThePreviousFileReadable) {
  ASSERT_EQ(write_top(2), 0);
  const std::string previous = read_file("case.rst");
  // The model outputs cannot be written: the writer stops after the records before them.
  state_.modval.deallocate();
  EXPECT_EQ(write_top(3), 1);
  EXPECT_EQ(message(), "Error writing to file case.rst.");
  // A failed write must not touch the file of iteration 2, and its temporary file must be gone.
  EXPECT_EQ(read_file("case.rst"), previous);
  EXPECT_FALSE(fs::exists("case.rst.tmp"));
  // modval is still unallocated at this point, and the read has to succeed all the same.
  ASSERT_EQ(read_top(1), 0) << message();
  EXPECT_EQ(state_.iteration_number, 2);
}

TEST_F(RestartData, WeightFactorRecordIsReadWhenPresent) {
  ASSERT_EQ(write_top(2), 0);
  ASSERT_EQ(read_top(1), 0);
  // A file without the extra record is valid: the read succeeds and the flag says that no factor
  // was found.
  EXPECT_FALSE(state_.saved_reg_weight_factor_read);
  // Writes the file anew, because the factor is appended behind a complete state.
  ASSERT_EQ(write_top(2), 0);
  ASSERT_EQ(append_weight_factor_record(state_, 2.16642), 0) << message();
  ASSERT_EQ(read_top(1), 0) << message();
  EXPECT_TRUE(state_.saved_reg_weight_factor_read);
  EXPECT_EQ(state_.saved_reg_weight_factor, 2.16642);
}

TEST_F(RestartData, NothingIsWrittenWithoutRestartData) {
  kalddata.rstfle = 0;
  // The three writers return 0 when restart data is switched off, so a caller need not test the
  // setting itself.
  ASSERT_EQ(write_top(1), 0);
  ASSERT_EQ(append_weight_factor_record(state_, 1.0), 0);
  ASSERT_EQ(write_restart_mark(state_), 0);
  EXPECT_FALSE(fs::exists("case.rst"));
}

// Gives these tests a group name of their own; the case, its values and the helpers are those of
// RestartData.
class JacobianRestartFile : public RestartData {};

TEST_F(JacobianRestartFile, HoldsTheHeaderTheNonZeroElementsAndTheWeightFactor) {
  state_.iteration_number = 4;
  modcal[1] = 17;
  ASSERT_EQ(write_jacobian_restart_file(state_, 2.5), 0) << message();
  const std::vector<unsigned char> b = bytes("case.jac");
  // Header, the count of 8 non-zero elements (row 3 is zero), 8 x (i, j, x), the factor.
  ASSERT_EQ(b.size(), 16u + 4u + 8u * 16u + 8u);
  // This file has no length marks, unlike case.rst: the iteration number stands at byte 0, the
  // fourth header integer at 12 and the element count at 16.
  EXPECT_EQ(int_at(b, 0), 4);
  EXPECT_EQ(int_at(b, 12), 17);
  EXPECT_EQ(int_at(b, 16), 8);

  const KaldMatrix<double> written = kalddata.x;
  // With -1 everywhere, the zeros of row 3, which are not in the file, can return only if the
  // reader clears the matrix before it fills in the stored elements.
  for (int r = 1; r <= 5; ++r) kalddata.x(r, 1) = kalddata.x(r, 2) = -1.0;
  modcal[1] = 0;
  double factor = 0.0;
  ASSERT_EQ(read_jacobian_restart_file(state_, factor, true), 0) << message();
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(kalddata.x(r, c), written(r, c)) << r << c;
  EXPECT_EQ(factor, 2.5);
  EXPECT_EQ(modcal[1], 17);
  std::int32_t iteration = 0;
  ASSERT_EQ(read_jacobian_file_iteration(iteration), 0);
  EXPECT_EQ(iteration, 4);
}

TEST_F(JacobianRestartFile, CompressedStoreRoundTrips) {
  KaldData& d = kalddata;
  d.maxcompdim = 20;
  d.ncompdim = 2;
  ASSERT_TRUE(d.xc.allocate(1, 20, 0.0));
  ASSERT_TRUE(d.ixc.allocate(1, 20, 0));
  d.ixc(1) = 2;
  d.xc(1) = 0.5;
  d.ixc(2) = 9;
  d.xc(2) = -4.0;
  ASSERT_EQ(write_jacobian_restart_file(state_, 0.0), 0);
  // The count and the second value are cleared, so the checks below see what the read brought
  // back.
  d.ncompdim = 0;
  d.xc(2) = 0.0;
  double factor = 1.0;
  ASSERT_EQ(read_jacobian_restart_file(state_, factor, false), 0) << message();
  EXPECT_EQ(d.ncompdim, 2);
  EXPECT_EQ(d.ixc(2), 9);
  EXPECT_EQ(d.xc(2), -4.0);

  // Only the limit changes; the arrays stay 20 long and the file is the one just read, so the
  // refusal comes from the limit.
  d.maxcompdim = 5;  // two elements no longer leave the reserve of three
  EXPECT_EQ(read_jacobian_restart_file(state_, factor, false), 1);
  EXPECT_TRUE(message().starts_with("MAXCOMPDIM must be set larger")) << message();
}

TEST_F(JacobianRestartFile, RefusesAnotherModeAndADamagedOrMissingFile) {
  double factor = 0.0;
  // Nothing has written case.jac yet, so this first call meets the missing file.
  EXPECT_EQ(read_jacobian_restart_file(state_, factor, false), 1);
  EXPECT_EQ(message(), "Cannot open file case.jac to read Jacobian matrix.");
  ASSERT_EQ(write_jacobian_restart_file(state_, 0.0), 0);
  kalddata.kaldmode = 3;
  EXPECT_EQ(read_jacobian_restart_file(state_, factor, false), 1);
  EXPECT_EQ(message(), "Cannot restart: previous KALD run was not in regularisation mode.");
  // The mode is put back so that the next refusal comes from the damaged count and not from the
  // mode.
  kalddata.kaldmode = 1;
  std::vector<unsigned char> b = bytes("case.jac");
  // The element count follows the 16-byte header; the matrix holds 5 x 2 = 10 elements.
  set_int_at(b, 16, 1000);  // more elements than the matrix holds
  write_bytes("case.jac", b);
  EXPECT_EQ(read_jacobian_restart_file(state_, factor, false), 1);
  EXPECT_EQ(message(), "Unable to read Jacobian matrix from file case.jac.");
}

}  // namespace
}  // namespace kald::testing
