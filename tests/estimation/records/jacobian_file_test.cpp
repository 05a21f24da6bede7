/*
 * Checks the binary Jacobian file and the restart element records against bytes encoded separately
 * here, and reads them back. A small case is set up in the global kalddata and written through a
 * unit; the same global state is then altered, so that a read has something to restore or a reason
 * to refuse. Both formats share one element record: a four-byte index counted down the columns, (c
 * - 1) x nxrow + r, then an eight-byte value. The elements come from a full matrix, from index and
 * value pairs, or from values whose place alone implies the index.
 */
#include "jacobian_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "estimation_files_fixture.h"

namespace kald {
namespace {

using testing::read_file;

// Little-endian bytes of the layout, built independently of the writer.
struct bytes {
  std::string s;
  bytes& i(std::int32_t v) {
    // Shifting the unsigned value puts the lowest byte first whatever the machine's own byte
    // order; -3 becomes fd ff ff ff.
    for (int k = 0; k < 4; ++k) s += static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * k));
    return *this;
  }
  bytes& d(double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int k = 0; k < 8; ++k) s += static_cast<char>(u >> (8 * k));
    return *this;
  }
  bytes& name(const std::string& n, std::size_t w) {
    // The name must not be longer than w: the subtraction is unsigned and would wrap to a huge
    // count instead of going negative.
    s += n + std::string(w - n.size(), ' ');
    return *this;
  }
};

// Three adjustable parameters, observations o1-o4 and prior item pi1; optionally a fixed p4.
class JacobianFile : public testing::EstimationFilesTest {
 protected:
  void SetUp() override {
    EstimationFilesTest::SetUp();
    case_block() = "case";
  }

  // Four observations and one prior item make five rows. The optional fourth parameter raises npar
  // but not nespar, so the matrix keeps three columns in both forms.
  void set_case(bool with_fixed = false) {
    const int npar = with_fixed ? 4 : 3;
    kalddata.npar = npar;
    kalddata.nespar = 3;
    kalddata.nobs = 4;
    kalddata.nprior = 1;
    kalddata.nxrow = 5;
    kalddata.apar.allocate(npar);
    kalddata.itrans.allocate(npar);
    kalddata.pval.allocate(npar);
    kalddata.scale.allocate(npar);
    kalddata.offset.allocate(npar);
    const char* names[] = {"p1", "p2", "p3", "p4"};
    for (int p = 1; p <= npar; ++p) {
      kalddata.apar(p) = names[p - 1];
      kalddata.itrans(p) = p == 2 ? 1 : 0;
      kalddata.pval(p) = 0.5 * p;
      kalddata.scale(p) = 1.0;
      kalddata.offset(p) = p == 3 ? 2.0 : 0.0;
    }
    if (with_fixed) kalddata.itrans(4) = -1000000;
    kalddata.aobs.allocate(5);
    kalddata.oval.allocate(5);
    kalddata.modval_o.allocate(5);
    const char* rows[] = {"o1", "o2", "o3", "o4", "pi1"};
    for (int r = 1; r <= 5; ++r) {
      kalddata.aobs(r) = rows[r - 1];
      kalddata.oval(r) = 10.0 * r;
      kalddata.modval_o(r) = 10.0 * r + 0.25;
    }
    // Only six of the fifteen elements are set. The expected count of six relies on allocate
    // leaving the others at zero.
    kalddata.x.allocate(5, 3);
    kalddata.x(1, 1) = 1;
    kalddata.x(2, 1) = 2;
    kalddata.x(3, 2) = 3;
    kalddata.x(4, 3) = 4;
    kalddata.x(1, 3) = 5;
    kalddata.x(5, 2) = 1;
  }

  void write_jco(const std::string& file = "case.jco") {
    int ifail = 0;
    // The unit is passed negated for the binary files, while jcowrite_ and the unit table take the
    // same number as positive.
    ffopen_(ifail, -kalddata.irsf, "w", file, 25, kalddata.cline);
    ASSERT_EQ(ifail, 0);
    const auto span_of = [](auto& a) {
      return std::span(a.data(), static_cast<std::size_t>(a.size()));
    };
    jcowrite_(kalddata.npar, kalddata.nespar, kalddata.nxrow, kalddata.irsf, kalddata.x,
              span_of(kalddata.itrans), span_of(kalddata.apar), span_of(kalddata.aobs),
              span_of(kalddata.modval_o), span_of(kalddata.oval), span_of(kalddata.pval),
              span_of(kalddata.scale), span_of(kalddata.offset));
  }

  std::string read_jco(const std::string& file = "case.jco") {
    kalddata.jcofirstfile = file;
    // Starting from -1 means that a reader which never sets the flag is not taken for a success.
    int ifail = -1;
    read_jco_first_file_(ifail);
    return ifail == 0 ? "" : message();
  }

  // Simple compressed storage of the case with its prior coefficient moved to column 1, so that
  // the observations of columns 2 and 3 sit one place further on in `xc` than their index says.
  static void set_simple_compressed() {
    kalddata.maxcompdim = 20;
    kalddata.compress_easy = 1;
    // Twelve observation places plus one for the prior coefficient. Column 2 starts at 4 x 1 + 1 +
    // 1 = 6 and column 3 at 4 x 2 + 1 + 1 = 10, so no observation uses place 5.
    kalddata.ncompdim = 13;
    kalddata.xc.allocate(13);
    for (int p = 1; p <= 13; ++p) kalddata.xc(p) = 100.0 + p;
    kalddata.pi_par.allocate(3);
    // Each entry counts the prior coefficients in the columns before it: none before column 1, one
    // before columns 2 and 3.
    kalddata.pi_par(1) = 0;
    kalddata.pi_par(2) = 1;
    kalddata.pi_par(3) = 1;
    kalddata.npr_nonzero = 1;
    kalddata.ixpr.allocate(1);
    kalddata.ixpc.allocate(1);
    kalddata.xpval.allocate(1);
    // Row 5 of column 1, which gives Jacobian index (1 - 1) x 5 + 5 = 5.
    kalddata.ixpr(1) = 5;
    kalddata.ixpc(1) = 1;
    kalddata.xpval(1) = 0.75;
  }

  // Its entries: Jacobian index (c - 1) x 5 + r with the value stored at 4 x (c - 1) +
  // pi_par(c) + r, the prior coefficient after the observations of its column.
  static bytes simple_compressed_entries() {
    bytes b;
    for (int r = 1; r <= 4; ++r) b.i(r).d(100.0 + r);
    b.i(5).d(0.75);
    for (int r = 1; r <= 4; ++r) b.i(5 + r).d(105.0 + r);
    // Index and place drift apart here: index 11 takes its value from place 10, because column 2
    // has no prior coefficient to fill a place.
    for (int r = 1; r <= 4; ++r) b.i(10 + r).d(109.0 + r);
    return b;
  }

  static bytes layout_of_case() {
    bytes b;
    // Parameter and row counts are stored negated, and the reader takes a header that starts with
    // zero or a positive number as the old format. The third number counts the element records
    // that follow.
    b.i(-3).i(-5).i(6);
    // Zeros are not stored. Element (3, 2) has index 1 x 5 + 3 = 8 and element (4, 3) has 2 x 5 +
    // 4 = 14.
    b.i(1).d(1.0).i(2).d(2.0).i(8).d(3.0).i(10).d(1.0).i(11).d(5.0).i(14).d(4.0);
    for (const char* n : {"p1", "p2", "p3"}) b.name(n, 12);
    for (const char* n : {"o1", "o2", "o3", "o4", "pi1"}) b.name(n, 20);
    // The modelled value comes before the measured one, for the prior row too.
    for (int r = 1; r <= 5; ++r) b.d(10.0 * r + 0.25).d(10.0 * r);
    return b;
  }
};

TEST_F(JacobianFile, WritesNonZeroElementsNamesRowsAndParametersByteForByte) {
  set_case();
  write_jco();
  bytes expected = layout_of_case();
  // Each parameter closes the file with its value, itrans, scale and offset, 28 bytes in all.
  for (int p = 1; p <= 3; ++p) expected.d(0.5 * p).i(p == 2 ? 1 : 0).d(1.0).d(p == 3 ? 2.0 : 0.0);
  const std::string file = read_file("case.jco");
  // 12 for the header, 6 x 12 for elements, 3 x 12 and 5 x 20 for names, 5 x 16 for row values and
  // 3 x 28 for parameters.
  EXPECT_EQ(file.size(), 384u);
  // The explicit length is needed because the literal contains zero bytes, at which a plain
  // conversion would stop.
  EXPECT_EQ(file.substr(0, 12),
            std::string("\xfd\xff\xff\xff\xfb\xff\xff\xff\x06\x00\x00\x00", 12));
  EXPECT_EQ(file, expected.s);
  EXPECT_FALSE(kald_units().is_open(kalddata.irsf));
}

TEST_F(JacobianFile, FixedParameterHasNoColumnOrNameButItsQuadruple) {
  set_case(true);
  write_jco();
  bytes expected = layout_of_case();
  // This loop runs over all four parameters although only three names were written, so the fixed
  // one adds 28 bytes and nothing else.
  for (int p = 1; p <= 4; ++p)
    expected.d(0.5 * p).i(p == 2 ? 1 : p == 4 ? -1000000 : 0).d(1.0).d(p == 3 ? 2.0 : 0.0);
  EXPECT_EQ(read_file("case.jco"), expected.s);
}

TEST_F(JacobianFile, CompressedStorageWritesItsStoredElementsInEitherForm) {
  set_case();
  bytes rest;
  // Drops the header and six element records, 84 bytes, which are the only part that depends on
  // the storage form.
  rest.s = layout_of_case().s.substr(12 + 6 * 12);
  for (int p = 1; p <= 3; ++p) rest.d(0.5 * p).i(p == 2 ? 1 : 0).d(1.0).d(p == 3 ? 2.0 : 0.0);

  kalddata.maxcompdim = 20;
  kalddata.ncompdim = 2;
  kalddata.ixc.allocate(2);
  kalddata.xc.allocate(2);
  // Here the index is stored beside the value and goes to the file unchanged: 3 is row 3 of column
  // 1, and 12 is row 2 of column 3.
  kalddata.ixc(1) = 3;
  kalddata.xc(1) = 2.5;
  kalddata.ixc(2) = 12;
  kalddata.xc(2) = -1.0;
  write_jco();
  bytes ordinary;
  ordinary.i(-3).i(-5).i(2).i(3).d(2.5).i(12).d(-1.0);
  EXPECT_EQ(read_file("case.jco"), ordinary.s + rest.s);

  // The two values of the pair form must go first, as the helper allocates xc again with thirteen
  // places.
  kalddata.xc.deallocate();
  set_simple_compressed();
  write_jco();
  bytes simple;
  simple.i(-3).i(-5).i(13);
  EXPECT_EQ(read_file("case.jco"), simple.s + simple_compressed_entries().s + rest.s);
}

TEST_F(JacobianFile, AllZeroJacobianWithNoEntriesReadsBack) {
  set_case();
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 5; ++r) kalddata.x(r, c) = 0.0;
  write_jco();
  EXPECT_EQ(read_file("case.jco").substr(8, 4), std::string("\0\0\0\0", 4));
  // A file without records says nothing about this element, so it can only return to zero if the
  // reader clears the observation rows itself.
  kalddata.x(1, 1) = -99.0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_jco(), "");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(kalddata.x(1, 1), 0.0);
}

TEST_F(JacobianFile, ReadRestoresObservationRowsExactlyAndKeepsPriorRow) {
  set_case(true);
  // One third has no exact binary form, so any detour through decimal text or single precision
  // would show in the bit comparison below.
  kalddata.x(2, 2) = 1.0 / 3.0;
  write_jco();
  const KaldMatrix<double>* x = &kalddata.x;
  // Copied before the matrix is overwritten. The storage runs down the columns, hence the offset
  // (c - 1) x 5 + r - 1 used in the comparison.
  std::vector<double> written(x->data(), x->data() + 15);
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 5; ++r) kalddata.x(r, c) = -99.0;
  kalddata.x(5, 2) = 7.0;  // the control file's prior coefficient
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_jco(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Reading Jacobian matrix from file case.jco....\n"
            "    Jacobian matrix read from file case.jco\n");
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 4; ++r)
      EXPECT_EQ(
          std::bit_cast<std::uint64_t>(kalddata.x(r, c)),
          std::bit_cast<std::uint64_t>(written[static_cast<std::size_t>((c - 1) * 5 + r - 1)]));
  // The file holds 1 for element (5, 2) and nothing for (5, 1); both keep what they had in memory,
  // because prior rows are not taken from the file.
  EXPECT_EQ(kalddata.x(5, 1), -99.0);
  EXPECT_EQ(kalddata.x(5, 2), 7.0);
}

TEST_F(JacobianFile, FileOfLargerCaseServesAndNamesCompareWithoutCase) {
  set_case();
  kalddata.aobs(1) = "O1";
  write_jco();
  kalddata.aobs(1) = "o1";
  kalddata.nobs = 3;  // the file's fourth observation and prior row are dropped
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_jco(), "");
  ::testing::internal::GetCapturedStdout();
  // Indices in the file count by its own five rows, whatever nobs is now: index 11 is row 1 of
  // column 3.
  EXPECT_EQ(kalddata.x(1, 3), 5.0);
  EXPECT_EQ(kalddata.x(4, 3), 4.0);  // not an observation row any more: left as it was
}

TEST_F(JacobianFile, RefusesFaultyFilesWithTheirMessages) {
  set_case();
  write_jco();
  const std::string good = read_file("case.jco");
  // Offsets into the good file: 0 holds the negated parameter count, 4 the negated row count, 8
  // the number of elements and 12 the first element's index.
  const auto with_int_at = [&](std::size_t offset, std::int32_t v) {
    std::string s = good;
    bytes b;
    b.i(v);
    s.replace(offset, 4, b.s);
    return s;
  };
  const std::string read_error = "Error reading Jacobian matrix from file bad.jco.";
  struct row {
    std::string content;
    std::string message;
  };
  std::string wrong_par = good;
  // Parameter names start at byte 84, 12 bytes each, so this changes the second. Observation names
  // start at 120, 20 bytes each, so 40 and 60 further on are the third and fourth.
  wrong_par.replace(84 + 12, 2, "px");
  std::string wrong_obs = good;
  wrong_obs.replace(120 + 40, 2, "oz");
  std::string wrong_last_obs = good;
  wrong_last_obs.replace(120 + 60, 2, "oq");
  // Counts below those of the case are refused as inconsistent. Element indices must lie in 1 to
  // 15, so 0, 16 and -7 all fail. Cutting at 150 bytes ends inside the second observation name,
  // and at 6 inside the second header number.
  const std::vector<row> rows{
      {with_int_at(0, 3),
       "Jacobian matrix file bad.jco uses old format; use FENDRIL utility to translate it to "
       "new format."},
      {with_int_at(0, 0),
       "Jacobian matrix file bad.jco uses old format; use FENDRIL utility to translate it to "
       "new format."},
      {with_int_at(0, -2),
       "Dimensions of Jacobian matrix in file bad.jco are inconsistent with present KALD case."},
      {with_int_at(4, -3),
       "Dimensions of Jacobian matrix in file bad.jco are inconsistent with present KALD case."},
      {with_int_at(12, 0), read_error},
      {with_int_at(12, 16), read_error},
      {with_int_at(12, -7), read_error},
      {with_int_at(8, 2000), read_error},
      {good.substr(0, 150), read_error},
      {good.substr(0, 6), read_error},
      {wrong_par,
       "Adjustable parameter names recorded in file bad.jco are inconsistent with current KALD "
       "case; for example \"px\" in JCO file does not match \"p2\" in current case."},
      {wrong_obs,
       "Observation names recorded in file bad.jco are inconsistent with current KALD case; for "
       "example \"oz\" in JCO file does not match \"o3\" in current case."},
      {wrong_last_obs,
       "Observation names recorded in file bad.jco are inconsistent with current KALD case; for "
       "example \"oq\" in JCO file does not match \"o4\" in current case."},
  };
  for (const row& r : rows) {
    {
      // The inner block closes the stream, so the content is on disk before the reader opens the
      // file.
      std::ofstream out("bad.jco", std::ios::binary | std::ios::trunc);
      out << r.content;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(read_jco("bad.jco"), r.message);
    ::testing::internal::GetCapturedStdout();
  }
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_jco("none.jco"), "Cannot open Jacobian matrix file none.jco.");
  ::testing::internal::GetCapturedStdout();
  // case.jco is still the good file, so the setting alone causes this refusal.
  kalddata.maxcompdim = 10;
  EXPECT_EQ(read_jco(),
            "KALD is not presently programmed for restart with \"/i\" switch with MAXCOMPDIM set "
            "greater than 1.");
}

TEST_F(JacobianFile, FailedWriteEndsProgramWithMessageAndStatusOne) {
  set_case();
  // The statement runs in a child process, since the writer ends the program itself. Status 3
  // would mean that the device did not open and 0 that the writer returned; only 1 with the
  // message on standard error passes.
  EXPECT_EXIT(
      {
        if (kald_units().open(kalddata.irsf, "/dev/full", FileAction::write, FileForm::stream) != 0)
          std::exit(3);
        const auto span_of = [](auto& a) {
          return std::span(a.data(), static_cast<std::size_t>(a.size()));
        };
        jcowrite_(3, 3, 5, kalddata.irsf, kalddata.x, span_of(kalddata.itrans),
                  span_of(kalddata.apar), span_of(kalddata.aobs), span_of(kalddata.modval_o),
                  span_of(kalddata.oval), span_of(kalddata.pval), span_of(kalddata.scale),
                  span_of(kalddata.offset));
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Error writing to file /dev/full\\.");
}

// Restart records of the simple compressed form: two columns, two observations, one prior
// coefficient in column 2.
TEST_F(JacobianFile, RestartElementRecordsRoundTripAndRefuseOversizedCount) {
  kalddata.nespar = 2;
  kalddata.nobs = 2;
  // Two observations and one prior item per column. The element count of 5 is 2 x 2 observation
  // values plus the one prior coefficient.
  kalddata.nxrow = 3;
  kalddata.maxcompdim = 5;
  kalddata.ncompdim = 5;
  kalddata.xc.allocate(5);
  kalddata.pi_par.allocate(2);
  kalddata.pi_par(1) = 0;
  kalddata.pi_par(2) = 0;
  // No observation maps to the fifth place, so its 9.0 must not turn up in the records.
  const double xc[] = {1.5, -2.0, 3.25, 4.0, 9.0};
  for (int i = 1; i <= 5; ++i) kalddata.xc(i) = xc[i - 1];
  kalddata.npr_nonzero = 1;
  kalddata.ixpr.allocate(1);
  kalddata.ixpc.allocate(1);
  kalddata.xpval.allocate(1);
  kalddata.ixpr(1) = 3;
  kalddata.ixpc(1) = 2;
  kalddata.xpval(1) = 0.5;
  int ifail = 0;
  ffopen_(ifail, -kalddata.irsf, "w", "case.rst", 25, kalddata.cline);
  write_jacob_elems_(kalddata.irsf);
  kald_units().close(kalddata.irsf);
  bytes expected;
  // Index 3 is missing because column 1 has no prior coefficient. The one in column 2 has index 1
  // x 3 + 3 = 6 and comes last.
  expected.i(5).i(1).d(1.5).i(2).d(-2.0).i(4).d(3.25).i(5).d(4.0).i(6).d(0.5);
  EXPECT_EQ(read_file("case.rst"), expected.s);

  // Cleared so that the comparison after the read can only succeed with values taken from the
  // file.
  for (int i = 1; i <= 4; ++i) kalddata.xc(i) = 0.0;
  kalddata.ncompdim = 0;
  ffopen_(ifail, -kalddata.irsf, "r", "case.rst", 22, kalddata.cline);
  read_jacob_elems_(ifail, kalddata.irsf);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(kalddata.ncompdim, 5);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(kalddata.xc(i), xc[i - 1]);

  {
    std::ofstream out("big.rst", std::ios::binary);
    bytes b;
    // One more element than maxcompdim allows.
    b.i(6);
    out << b.s;
  }
  ffopen_(ifail, -kalddata.irsf, "r", "big.rst", 22, kalddata.cline);
  read_jacob_elems_(ifail, kalddata.irsf);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Error reading Jacobian matrix from restart file.");
}

TEST_F(JacobianFile, RestartElementRecordsKeepEachColumnsPlaceAfterPriorCoefficients) {
  set_case();
  set_simple_compressed();
  int ifail = 0;
  ffopen_(ifail, -kalddata.irsf, "w", "case.rst", 25, kalddata.cline);
  write_jacob_elems_(kalddata.irsf);
  kald_units().close(kalddata.irsf);
  bytes expected;
  expected.i(13);
  const std::string written = read_file("case.rst");
  EXPECT_EQ(written, expected.s + simple_compressed_entries().s);

  for (int p = 1; p <= 13; ++p) kalddata.xc(p) = 0.0;
  kalddata.ncompdim = 0;
  ffopen_(ifail, -kalddata.irsf, "r", "case.rst", 22, kalddata.cline);
  read_jacob_elems_(ifail, kalddata.irsf);
  kald_units().close(kalddata.irsf);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(kalddata.ncompdim, 13);
  // Place 5 belongs to no observation, so it keeps the zero set above, while places 6 to 13 must
  // get their values back one position past a plain count of observations.
  for (int p = 1; p <= 13; ++p) EXPECT_EQ(kalddata.xc(p), p == 5 ? 0.0 : 100.0 + p) << p;

  {
    std::ofstream out("short.rst", std::ios::binary);
    // Twelve bytes are exactly one element record, so the file ends cleanly between records but
    // holds 12 where its count says 13.
    out << written.substr(0, written.size() - 12);
  }
  ffopen_(ifail, -kalddata.irsf, "r", "short.rst", 22, kalddata.cline);
  read_jacob_elems_(ifail, kalddata.irsf);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Error reading Jacobian matrix from restart file.");
}

}  // namespace
}  // namespace kald
