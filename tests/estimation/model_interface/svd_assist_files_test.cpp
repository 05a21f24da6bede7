/*
 * Tests three writers: the veltra.tpl template, the base parameter value file with its numbered
 * copy, and the binary resolution data file case.rsd. They draw much of their input from the
 * globals `svd_parm_data` and `kalddata`, so a test fills those through the helpers, calls the
 * writer, and then compares the file on disk. The counts, arrays and matrix bounds set by separate
 * helpers have to agree with each other. Failures come back as status 1 with the text in the
 * pending message.
 */
#include "svd_assist_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "kalddata.h"
#include "svd_assist_data.h"
#include "svd_assist_fixture.h"
#include "unit_table.h"

namespace kald {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::SvdAssistTest;

class SvdAssistFilesTest : public SvdAssistTest {
 protected:
  // tbx(j, c) = 10c + j over `rows` rows and `cols` columns.
  static void set_definition(int rows, int cols) {
    // `bnstmp` follows the number of columns, while the rows may be more or fewer than the super
    // parameters need; tests use both. The old matrix is released first because one test defines
    // it twice.
    SvdParmData& s = svd_parm_data;
    s.bnstmp = cols;
    s.tbx.deallocate();
    s.tbx.allocate(rows, cols);
    for (int c = 1; c <= cols; ++c)
      for (int j = 1; j <= rows; ++j) s.tbx(j, c) = 10.0 * c + j;
  }
  // Values are indexed by position among all parameters, so inverse weights need an entry too,
  // although theirs is never written.
  static void set_svalues(std::initializer_list<double> values) {
    svd_parm_data.svalue.allocate(1, static_cast<int>(values.size()));
    int i = 0;
    for (const double v : values) svd_parm_data.svalue(++i) = v;
  }
  static void set_base_templates(std::initializer_list<std::pair<std::string, std::string>> f) {
    SvdParmData& s = svd_parm_data;
    // The two lists run in parallel: entry i of `binfle` is the input file made from template i.
    s.bntpfle = static_cast<int>(f.size());
    s.btpfle.allocate(1, s.bntpfle);
    s.binfle.allocate(1, s.bntpfle);
    int i = 0;
    for (const auto& [tpl, in] : f) {
      ++i;
      s.btpfle(i) = tpl;
      s.binfle(i) = in;
    }
  }
  static std::int32_t write_veltra(std::int32_t niw, std::int32_t scaladj) {
    // A start value of -1 shows up in the result if the writer returns without setting a status.
    std::int32_t ifail = -1;
    write_veltra_tpl_(ifail, niw, scaladj);
    return ifail;
  }
};

TEST_F(SvdAssistFilesTest, VeltraTemplateOfOneSuperAndOneBaseParameter) {
  set_parameters({{"x", 2.5}});
  set_svalues({2.5});
  set_base_parameters({{"b1", 1, 1.0, 0.5, 4.0}});
  // The scale factor 2.0 differs from every matrix entry. It appears only in the last section,
  // which is written because the second argument of write_veltra is 1.
  svd_parm_data.sf(1) = 2.0;
  set_base_templates({{"t.tpl", "m.in"}});
  set_definition(1, 1);
  // Replaces the 11 that set_definition stored, so that a negative fraction is printed as well.
  svd_parm_data.tbx(1, 1) = -0.75;
  ASSERT_EQ(write_veltra(0, 1), 0) << message();
  EXPECT_EQ(read_file("veltra.tpl"),
            "ktf $\n"
            "* control data\n"
            "           1           1           1           1\n"
            "           1\n"
            "* KALD parameter data\n"
            "$                      x$    2.500000000000000    \n"
            "* base parameter data\n"
            " b1                  1    1.000000000000000       0.5000000000000000        "
            "4.000000000000000        1.000000000000000        0.000000000000000    \n"
            "* model input files\n"
            " t.tpl  m.in\n"
            "* eigenvector matrix\n"
            " -0.7500000000000000    \n"
            "* scale factor matrix\n"
            "   2.000000000000000    \n");
}

TEST_F(SvdAssistFilesTest, VeltraTemplateLeavesOutInverseWeightsAndZeroesSurplusSuperRows) {
  set_parameters({{"sp1"},
                  {"iw_a", 1.0, 0, -1e37},
                  {"sp2"},
                  {"sp3"},
                  {"iw_b", 1.0, 0, -1e37},
                  {"sp4"},
                  {"sp5"}});
  // The 9.0 entries belong to the inverse weights and must not show up in the template.
  set_svalues({1.5, 9.0, 2.0, 3.0, 9.0, 4.0, 5.0});
  set_base_parameters({{"p1", 0}, {"abcdefghijkl", 1}, {"p3", -1000000}});
  set_base_templates({{"base.tpl", "my model.in"}});
  // Seven rows for five super parameters and three columns make each case visible: rows 1 to 3 are
  // written as they are, rows 4 and 5 are set to zero, and rows 6 and 7 stay untouched.
  set_definition(7, 3);
  // Two of the seven parameters are inverse weights, which leaves five super parameters. With 0 as
  // the second argument there is no scale factor section, so the file ends after the three matrix
  // lines, at 20 lines.
  ASSERT_EQ(write_veltra(2, 0), 0) << message();

  const std::vector<std::string> lines = read_lines("veltra.tpl");
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[2], "           3           5           3           0");
  EXPECT_EQ(lines[3], "           1");
  EXPECT_EQ(lines[5], "$                    sp1$    1.500000000000000    ");
  EXPECT_EQ(lines[9].substr(0, 25), "$                    sp5$");
  EXPECT_EQ(lines[10], "* base parameter data");
  EXPECT_EQ(lines[11].substr(0, 22), " p1                  0");
  EXPECT_EQ(lines[12].substr(0, 22), " abcdefghijkl        1");
  EXPECT_EQ(lines[13].substr(0, 22), " p3           -1000000");
  // An input file name with a blank in it is put in quotes, so that it still reads as one word.
  EXPECT_EQ(lines[15], " base.tpl  \"my model.in\"");
  EXPECT_EQ(lines[16], "* eigenvector matrix");
  for (int c = 1; c <= 3; ++c) {
    // Each line is one column of `tbx`, with 24 characters per super parameter. Three entries take
    // 72 characters, and the zeros for rows 4 and 5 follow from there.
    const std::string& row = lines[static_cast<std::size_t>(16 + c)];
    ASSERT_EQ(row.size(), 5u * 24u) << row;
    EXPECT_EQ(row.substr(0, 24),
              " " + std::string(2, ' ') + std::to_string(10 * c + 1) + ".00000000000000    ");
    EXPECT_EQ(row.substr(72), "   0.000000000000000       0.000000000000000    ");
  }
  EXPECT_EQ(read_file("veltra.tpl").find("iw_"), std::string::npos);
  // Rows beyond nsup are never written and rows bnstmp+1..nsup hold zeros from now on.
  EXPECT_EQ(svd_parm_data.tbx(4, 1), 0.0);
  EXPECT_EQ(svd_parm_data.tbx(6, 1), 16.0);
}

TEST_F(SvdAssistFilesTest, VeltraTemplateNamesTheOrmideFilesWhenPriorIsComputed) {
  set_parameters({{"sp1"}});
  set_svalues({1.0});
  set_base_parameters({{"p1", 0}});
  set_base_templates({{"a.tpl", "a.in"}});
  svd_parm_data.include_prior = 1;
  set_definition(1, 1);
  ASSERT_EQ(write_veltra(0, 0), 0);
  const std::vector<std::string> lines = read_lines("veltra.tpl");
  // The count is one more than the templates set above, since the ormide pair is added after them.
  EXPECT_EQ(lines[3], "           2");
  EXPECT_EQ(lines[10], " ormide.tpl  ormide.in");
}

TEST_F(SvdAssistFilesTest, VeltraTemplateThatCannotBeWrittenOrIsShortOfCoefficientsFails) {
  set_parameters({{"sp1"}, {"sp2"}});
  set_svalues({1.0, 2.0});
  set_base_parameters({{"p1", 0}});
  set_definition(1, 1);  // two super parameters need two rows
  EXPECT_EQ(write_veltra(0, 0), 1);
  EXPECT_EQ(message(), "Cannot write to VELTRA template file veltra.tpl to update this file.");

  // The matrix is now large enough, so the second failure can come only from the directory that
  // blocks the file name. Both faults give the same message.
  set_definition(2, 1);
  std::filesystem::create_directory("veltra.tpl");
  EXPECT_EQ(write_veltra(0, 0), 1);
  EXPECT_EQ(message(), "Cannot write to VELTRA template file veltra.tpl to update this file.");
}

TEST_F(SvdAssistFilesTest, BaseParameterValueFileAndItsNumberedCopy) {
  // Of p1's numbers, the bounds 0.1 and 10.0 do not appear in this file; the value, scale and
  // offset do.
  set_base_parameters({{"p1", 0, 1.5, 0.1, 10.0, 2.0, 0.5}, {"abcdefghijkl", 1, 0.001}});
  svd_parm_data.baseparfile = "base.bpa";
  std::int32_t ifail = -1;
  bprmsav_(ifail, 0);
  ASSERT_EQ(ifail, 0) << message();
  const std::string expected =
      "single point\n"
      " p1             1.500000        2.00000       0.500000    \n"
      " abcdefghijkl  1.0000000E-03    1.00000        0.00000    \n";
  EXPECT_EQ(read_file("base.bpa"), expected);
  EXPECT_EQ(read_file("base.bpa.0"), expected);

  // The first call already made this file, so it is removed to show that the call with -1 writes
  // it again, this time without a numbered copy.
  std::filesystem::remove("base.bpa");
  bprmsav_(ifail, -1);
  EXPECT_TRUE(std::filesystem::exists("base.bpa"));
  EXPECT_FALSE(std::filesystem::exists("base.bpa.-1"));
}

TEST_F(SvdAssistFilesTest, ParetoModeWritesOnlyTheCopyAndAppendsTheValuesUnframed) {
  set_base_parameters({{"p1", 0, 1.5}, {"p2", 1, 3.0}});
  svd_parm_data.baseparfile = "base.bpa";
  kalddata.kaldmode = 4;
  ASSERT_EQ(kald_units().open(kalddata.ippd, "case.ppd", FileAction::write, FileForm::stream), 0);
  std::int32_t ifail = -1;
  // In mode 4 iteration 0 writes its numbered copy but adds nothing to the open unit; iteration 3
  // below does add the values.
  bprmsav_(ifail, 0);
  ASSERT_EQ(ifail, 0);
  EXPECT_FALSE(std::filesystem::exists("base.bpa"));
  EXPECT_TRUE(std::filesystem::exists("base.bpa.0"));
  EXPECT_EQ(read_file("case.ppd"), "");

  bprmsav_(ifail, 3);
  ASSERT_EQ(ifail, 0);
  EXPECT_TRUE(std::filesystem::exists("base.bpa.3"));
  // The values are expected as 16 raw bytes with no record lengths around them. The unit is still
  // open when the file is read, so the bytes must have left any buffer by the time bprmsav_
  // returns.
  const double values[] = {1.5, 3.0};
  const std::string expected(reinterpret_cast<const char*>(values), sizeof values);
  EXPECT_EQ(read_file("case.ppd"), expected);
}

TEST_F(SvdAssistFilesTest, BaseParameterValueFileThatCannotBeWrittenIsNamedQuoted) {
  set_base_parameters({{"p1", 0}});
  svd_parm_data.baseparfile = "my base.bpa";
  std::filesystem::create_directory("my base.bpa");
  std::int32_t ifail = -1;
  bprmsav_(ifail, -1);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot write to parameter value file \"my base.bpa\"");
}

// Supplies a small, fixed resolution case of two parameters, three observations and one group. The
// expected file sizes and offsets in the tests are worked out from these counts.
class ResolutionDataTest : public SvdAssistFilesTest {
 protected:
  void SetUp() override {
    SvdAssistFilesTest::SetUp();
    case_block() = "case";
    items_.nespar = 2;
    // This count has to match the lengths of `weights_` and `groups_`, and `nobsgp` that of
    // `flags_`; changing one without the other breaks the layout.
    items_.nxrow = 3;
    items_.nobsgp = 1;
    items_.rlambda1 = 10.0;
    items_.owght = weights_;
    items_.nobgnm = groups_;
    items_.group_flags = flags_;
  }
  std::int32_t write(std::string& text) {
    std::int32_t ifail = -1;
    FixedText<200> buffer;
    resdat_(ifail, kalddata.irsf, items_, kalddata.cline.span(), buffer.span());
    text = buffer.str();
    return ifail;
  }

  const double weights_[3] = {1.0, 4.0, 0.0};
  const std::int32_t groups_[3] = {1, 1, 1};
  const std::int32_t flags_[1] = {1};
  ResolutionData items_;
};

TEST_F(ResolutionDataTest, WithoutSvdAssistEndsAfterTheGroupFlags) {
  std::string text;
  ASSERT_EQ(write(text), 0);
  const std::string bytes = read_file("case.rsd");
  // The first six items take 88 bytes; three weights of 8, three group numbers of 4 and one flag
  // of 4 add 40, which makes 128.
  ASSERT_EQ(bytes.size(), 128u);
  std::int32_t first[3];
  std::memcpy(first, bytes.data(), sizeof first);
  EXPECT_EQ(first[0], 2);
  EXPECT_EQ(first[1], 3);
  EXPECT_EQ(first[2], 1);
  double w = 0.0;
  std::memcpy(&w, bytes.data() + 96,
              sizeof w);  // the second weight, after 88 bytes of items 1 to 6
  EXPECT_EQ(w, 4.0);
}

TEST_F(ResolutionDataTest, WithSvdAssistAddsTheBaseCase) {
  set_base_parameters({{"p1", 0}, {"p2", 1}});
  SvdParmData& s = svd_parm_data;
  // Four base observations against three in the main case, so a mix-up of the two counts would
  // change the file size.
  s.bnxrow = 4;
  s.bnespar = 2;
  s.bowght.allocate(1, 4, 1.0);
  items_.svda = 1;
  std::string text;
  ASSERT_EQ(write(text), 0);
  const std::string bytes = read_file("case.rsd");
  // After the 128 bytes come 20 of fixed size, 4 for each of two parameters, 8 for each of four
  // weights, 8 and then a 12-character name for each parameter, and a 200-character file name: 428
  // in all.
  ASSERT_EQ(bytes.size(), 128u + 20 + 2 * 4 + 4 * 8 + 2 * 8 + 2 * 12 + 200);
  // Counted from the end, the 200-character file name comes last, and the two blank-padded names
  // fill the 24 bytes before it.
  EXPECT_EQ(bytes.substr(bytes.size() - 224, 24), "p1          p2          ");
  EXPECT_EQ(bytes.substr(bytes.size() - 200, 8), "k###.jco");
}

}  // namespace
}  // namespace kald
