/*
 * Exercises writing parameter values to a text file and reading them back. Both directions work on
 * the global `kalddata`: the fixture sets up two parameters there, save() passes its values to
 * prmsav_ as arguments, and read() has read_parval_file_ put the values it finds into
 * `kalddata.pval`. Both leave their status in the same member, so a check of it concerns the
 * latest call alone. File names derive from the case name plus an optional suffix, and the
 * expected lines are compared column by column.
 */
#include "parameter_value_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "build_variant.h"
#include "estimation_files_fixture.h"

namespace kald {
namespace {

using testing::read_lines;
using testing::write_lines;

// p1 has transform code 0 and p2 has code 1, which the reader treats as log-transformed. A file
// meant to be read successfully must therefore give p2 a value above zero, while p1 may be
// negative.
class ParameterValueFiles : public testing::EstimationFilesTest {
 protected:
  void SetUp() override {
    EstimationFilesTest::SetUp();
    case_block() = "case";
    set_case({"p1", "p2"}, {0, 1});
  }

  // The case's parameters in `kalddata`, as the control-file reader leaves them.
  static void set_case(const std::vector<std::string>& names, const std::vector<int>& codes) {
    // The arrays count from 1 and the vectors from 0, hence the shift by one below. `pval` is only
    // sized here; its values come from a later read().
    const int n = static_cast<int>(names.size());
    kalddata.npar = n;
    kalddata.apar.deallocate();
    kalddata.itrans.deallocate();
    kalddata.pval.deallocate();
    kalddata.apar.allocate(n);
    kalddata.itrans.allocate(n);
    kalddata.pval.allocate(n);
    for (int i = 1; i <= n; ++i) {
      kalddata.apar(i) = names[static_cast<std::size_t>(i - 1)];
      kalddata.itrans(i) = codes[static_cast<std::size_t>(i - 1)];
    }
  }

  // With the defaults the file is plain case.par: i = -1 adds no iteration suffix and r = 0 no run
  // suffix. The default scales and offsets cover two parameters, so a call with another number of
  // values has to pass its own.
  void save(std::vector<double> values, int i = -1, int r = 0, int m = 0,
            std::vector<double> scales = {1.0, 1.0}, std::vector<double> offsets = {0.0, 0.0}) {
    prmsav_(ifail_, static_cast<int>(values.size()), names_, values, kalddata.cline, "single",
            "point", scales, offsets, i, r, m);
  }

  // Returns an empty string on success and the pending message otherwise, so one comparison checks
  // both outcome and wording.
  std::string read(const std::string& file) {
    read_parval_file_(ifail_, file);
    return ifail_ == 0 ? "" : message();
  }

  std::vector<FixedText<12>> names_{"p1", "p2"};
  // Starts at a value that is neither success (0) nor failure (1), so a call that never sets it
  // cannot pass a check.
  int ifail_ = -1;
};

TEST_F(ParameterValueFiles, WritesHeaderAndParameterLinesInFixedColumns) {
  save({1.5, 0.0625});
  EXPECT_EQ(ifail_, 0);
  const auto lines = read_lines("case.par");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  single point");
  // The columns are 2 blanks, the name right-aligned in 12, 3 blanks, the value in 23, 3 blanks,
  // the scale in 14, 3 blanks and the offset in 14. The value thus starts at 17, the scale at 43,
  // and the line is 74 long.
  EXPECT_EQ(lines[1], "  " + std::string("          p1") + "   " + "  1.500000000000000    " +
                          "   " + "  1.000000    " + "   " + "  0.000000    ");
  EXPECT_EQ(lines[1].size(), 74u);
  // A value below 0.1 moves to exponent form, which uses the four columns that stay blank after a
  // fixed number such as 1.5.
  EXPECT_EQ(lines[2].substr(17, 23), " 6.2500000000000000E-02");
}

TEST_F(ParameterValueFiles, PrintsValuesCorrectlyRoundedAndInverseWeightScaleAsOne) {
  // The double nearest to 1e-5 is slightly larger than 1e-5, so 17 correctly rounded digits end in
  // 1. The scale -1.0e37 marks an inverse weight: it is written as 1 and its offset 7 as 0, while
  // p2 keeps its 2 and -3.
  save({1.0e-5, 123.5}, -1, 0, 0, {-1.0e37, 2.0}, {7.0, -3.0});
  const auto lines = read_lines("case.par");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(17, 23), " 1.0000000000000001E-05");
  EXPECT_EQ(lines[1].substr(43), "  1.000000    " + std::string("   ") + "  0.000000    ");
  EXPECT_EQ(lines[2].substr(17, 23), "  123.5000000000000    ");
  EXPECT_EQ(lines[2].substr(43), "  2.000000    " + std::string("   ") + " -3.000000    ");
}

TEST_F(ParameterValueFiles, NamesFileByIterationRunAndErrorCounter) {
  save({1.0, 1.0}, 3);
  EXPECT_TRUE(exists("case.par.3"));
  // A run number takes precedence over the iteration: i = 3 with r = 2 and m = 5 gives the suffix
  // 2_5, not 3.
  save({1.0, 1.0}, 3, 2, 5);
  EXPECT_TRUE(exists("case.par.2_5"));
  save({1.0, 1.0}, 0);
  EXPECT_TRUE(exists("case.par.0"));
  int k = 0;
  const std::vector<double> v{1.0, 1.0}, s{1.0, 1.0}, o{0.0, 0.0};
  // The counter is raised before the name is built, so k = 0 produces suffix 1 and the caller sees
  // the number used.
  errprmsav_(ifail_, 2, names_, v, kalddata.cline, "double", "nopoint", s, o, k, "###error.par");
  EXPECT_EQ(k, 1);
  EXPECT_EQ(read_lines("###error.par.1").at(0), "  double nopoint");
  EXPECT_FALSE(exists("case.par"));
}

TEST_F(ParameterValueFiles, WritingWhereNoFileCanBeOpenedIsNoFailure) {
  // Failing to open the file is passed over with status 0, unlike a write that fails after
  // opening, which sets 1.
  case_block() = "no_such_folder/case";
  save({1.0, 1.0});
  EXPECT_EQ(ifail_, 0);
}

TEST_F(ParameterValueFiles, ReadsBackWhatWasWrittenBitForBit) {
  // The second value of each pair is positive because p2 is log-transformed. The pairs cover fixed
  // and exponent notation, a negative value and three-digit exponents.
  const std::vector<std::vector<double>> sets{
      {1.5, 0.0625}, {1.0e-5, 1.0 / 3.0}, {-2.5e-300, 6.02e23}, {-123.5, 1.0e300}};
  for (const auto& values : sets) {
    save(values);
    ASSERT_EQ(read("case.par"), "");
    for (int p = 1; p <= 2; ++p)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(kalddata.pval(p)),
                std::bit_cast<std::uint64_t>(values[static_cast<std::size_t>(p - 1)]))
          << values[static_cast<std::size_t>(p - 1)];
  }
}

TEST_F(ParameterValueFiles, FailedWriteGivesMessage10NamingTheFile) {
  // A file-size limit below the second line makes the write fail; the child keeps it to itself.
  const auto limited_save = [this] {
    // Without this the signal raised on crossing the limit would kill the child; when it is
    // ignored, the write returns an error that the code can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // The header takes 15 bytes with its newline, so 16 bytes run out within the first parameter
    // line.
    limit.rlim_cur = limit.rlim_max = 16;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(3);
    save({1.5, 2.5});
    // Exit code 3 means the limit could not be set, 4 that the status or message was wrong.
    std::exit(ifail_ == 1 && message() == "Error writing to file case.par." ? 0 : 4);
  };
  EXPECT_EXIT(limited_save(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ParameterValueFiles, ParameterAndOutputFileListsObservationsAfterParameters) {
  const std::vector<double> v{1.5, 2.0}, s{1.0, 1.0}, o{0.0, 0.0}, outputs{10.0, -0.5};
  const std::vector<FixedText<20>> obs{"o1", "obs_two"};
  prmobssav_(ifail_, 2, names_, v, kalddata.cline, "single", "point", s, o, 2, obs, outputs, 4);
  const auto lines = read_lines("case.parobs.4");
  ASSERT_EQ(lines.size(), 5u);
  // Observation names are right-aligned in 20 columns instead of 12, so the value starts at column
  // 25.
  EXPECT_EQ(lines[3], "  " + std::string(18, ' ') + "o1" + "   " + "  10.00000000000000    ");
  EXPECT_EQ(lines[4].substr(0, 25), "               obs_two   ");
  prmobssav_(ifail_, 2, names_, v, kalddata.cline, "single", "point", s, o, 2, obs, outputs, 0);
  EXPECT_TRUE(exists("case.parobs.0"));

  // Under this variant the call reports success but leaves no file. The variant is set back at
  // once so that it does not carry over into later tests.
  set_build_variant(BuildVariant::mpi);
  prmobssav_(ifail_, 2, names_, v, kalddata.cline, "single", "point", s, o, 2, obs, outputs, -1);
  set_build_variant(BuildVariant::serial);
  EXPECT_EQ(ifail_, 0);
  EXPECT_FALSE(exists("case.parobs"));
}

TEST_F(ParameterValueFiles, ReaderAcceptsCaseInsensitiveHeaderExtraWordsAndUnknownParameters) {
  // The blank line is skipped, P2 matches p2, the order of parameters is free, words after the
  // offset are ignored, and pX, which the case does not have, is passed over.
  write_lines("in.par",
              {"Double NoPoint", "", "  P2  4.0  1.0  0.0  extra", "pX 9 1 0", "p1 -3 1 0"});
  EXPECT_EQ(read("in.par"), "");
  EXPECT_EQ(kalddata.pval(1), -3.0);
  EXPECT_EQ(kalddata.pval(2), 4.0);
}

TEST_F(ParameterValueFiles, ReaderReportsEachFaultWithItsLineAndFile) {
  struct row {
    std::vector<std::string> lines;
    std::string message;
  };
  const std::string pv = " of parameter value file f.par.";
  const std::vector<row> rows{
      {{}, "Premature end encountered to parameter value file f.par."},
      {{"double"}, "Two entries expected on first line" + pv},
      {{"double comma"},
       "Entries on line 1 of file f.par indicate that it is not a parameter value file."},
      {{"single point", "", "p1 1.0 1.0"}, "Insufficient entries on line 3" + pv},
      {{"single point", "abcdefghijklm 1 1 0"},
       "Parameter name greater than 12 characters at line 2" + pv},
      {{"single point", "p1 1.0 none 0.0"}, "Error encountered in reading line 2" + pv},
      {{"single point", "p1 1 1 0", "P1 2 1 0"},
       "Parameter \"p1\" cited more than once in parameter value file f.par."},
      {{"single point", "p1 1 1 0", "p2 0 1 0"},
       "Parameter \"p2\" is log-transformed in KALD control file but has a zero or negative "
       "value in parameter value file f.par."},
      {{"single point", "p1 1 1 0"},
       "Parameter \"p2\" cited in KALD control file not found in parameter value file f.par."},
  };
  for (const row& r : rows) {
    std::filesystem::remove("f.par");
    {
      // The inner block closes the stream, so the lines are on disk before the reader opens the
      // file.
      std::ofstream out("f.par");
      for (const std::string& line : r.lines) out << line << '\n';
    }
    EXPECT_EQ(read("f.par"), r.message);
    EXPECT_EQ(ifail_, 1) << r.message;
  }
  EXPECT_EQ(read("absent.par"), "Cannot open file absent.par to read parameter values.");
}

TEST_F(ParameterValueFiles, ReadErrorMessageSpellsParametervalueAsOneWord) {
  // The start of a process's own memory image opens for reading but cannot be read.
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  std::filesystem::create_symlink("/proc/self/mem", "mem.par");
  EXPECT_EQ(read("mem.par"), "Error encountered reading line 1 of parametervalue file mem.par.");
  EXPECT_EQ(ifail_, 1);
}

}  // namespace
}  // namespace kald
