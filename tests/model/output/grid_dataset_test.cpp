// output_2dg_dataset: one grid quantity written through a run as per-step files or as one
// ASCII or binary dataset.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model_state.h"
#include "model_state_test.h"
#include "output_datasets.h"
#include "program_runner.h"
#include "replace_io.h"
#include "scratch_folder.h"

namespace {

// Drives a dataset object through its life: init_data binds the values and the mask, init_file
// sets the form and the name, write_ts adds a step and end_file closes the series. The fixture
// holds a grid of a single active cell, so whole files can be compared as short strings. bind does
// both init calls and step returns what a write prints.
class GridDatasetTest : public ModelStateTest {
 protected:
  working_folder here_;  // the per-step names are relative, as the project gives them
  std::vector<std::vector<long>> rows_{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  std::vector<long*> mask_{rows_[0].data(), rows_[1].data(), rows_[2].data()};
  std::vector<double> values_{0.0, 0.25};
  output_2dg_dataset dataset_{&rio_};

  void bind(int64_t type, const char* base) {
    s_->grid_rows = 1;
    s_->grid_cols = 1;
    // Type 1 is a file per step, 2 the ASCII dataset and 3 the binary one. The state's flags are
    // set to agree with the type before init_file is handed the state.
    s_->maps_per_step = type == 1 ? 1 : 0;
    s_->map_dataset_binary = type == 3 ? 1 : 0;
    // The edges go in as north, east, south, west, unlike the free map writers, which take north,
    // south, east, west.
    dataset_.init_data(values_.data(), mask_.data(), 1010, 510, 1000, 500, 1, 1, -999.99, 1.0, 4,
                       10);
    dataset_.init_file(type, base, "", "", 1060, "Snow_Temperature", *s_);
  }
  std::string step(double time) {
    testing::internal::CaptureStdout();
    dataset_.write_ts(time);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(GridDatasetTest, PerStepFilesAreNumberedFromOneUnderTheBaseName) {
  bind(1, "out");
  // The number is padded to four digits and goes up with every step. Where the backslash is an
  // ordinary character, this is one file name in the working folder and no folder "out" is needed.
  EXPECT_EQ(step(1.0), "opening file out\\Snow_Temperature.0001\n");
  EXPECT_EQ(step(2.0), "opening file out\\Snow_Temperature.0002\n");
  EXPECT_EQ(program_runner::read_file("out\\Snow_Temperature.0002"),
            "ncols \t1\nnrows \t1\nxllcenter    505.00\nyllcenter   1005.00\n"
            "cellsize     10.00\nNODATA_value -9999.9999\n0.2500 \n");
  // step_number is the number of the next file. Past 9999 the name grows to five digits and is not
  // cut.
  dataset_.step_number = 10000;
  EXPECT_EQ(step(3.0), "opening file out\\Snow_Temperature.10000\n");
  // Per-step files need no end record.
  dataset_.end_file();
  // Both files hold the same one-cell grid, so an end record would show as a difference in size.
  EXPECT_EQ(std::filesystem::file_size("out\\Snow_Temperature.10000"),
            program_runner::read_file("out\\Snow_Temperature.0002").size());
}

TEST_F(GridDatasetTest, BaseNameGetsOneBackslashAtMost) {
  struct name_case {
    const char* base;
    const char* first_file;
  };
  s_->maps_per_step = 1;
  // An empty base adds no separator, a bare base gets one backslash, and a base that already ends
  // in one is left alone.
  for (const name_case& c :
       {name_case{"", "Snow_Temperature.0001"}, name_case{"o", "o\\Snow_Temperature.0001"},
        name_case{"out\\", "out\\Snow_Temperature.0001"}}) {
    output_2dg_dataset fresh(&rio_);
    fresh.init_data(values_.data(), mask_.data(), 1010, 510, 1000, 500, 1, 1, -999.99, 1.0, 4, 10);
    fresh.init_file(1, c.base, "", "", 1060, "Snow_Temperature", *s_);
    testing::internal::CaptureStdout();
    fresh.write_ts(0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("opening file ") + c.first_file + "\n");
  }
}

TEST_F(GridDatasetTest, UnopenablePerStepFileThrows4000) {
  // The forward slash names a real folder that does not exist, so the open fails. A backslash is
  // still added, as the base does not end in one.
  bind(1, "nodir/");
  testing::internal::CaptureStdout();
  EXPECT_THROW(dataset_.write_ts(0.0), int);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't open map for writing: nodir/\\Snow_Temperature.0001\n"),
            std::string::npos)
      << out;
}

TEST_F(GridDatasetTest, DatasetsEndWithTheirEndRecord) {
  bind(2, "snow.vul");
  step(5.0);
  dataset_.end_file();
  dataset_.fp.close();
  EXPECT_EQ(program_runner::read_file("snow.vul"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1060\nND 1\nNC 1\nNAME Snow_Temperature\n"
            "TS 1 5.000000\n1\n0.250000\nENDDS\n");

  output_2dg_dataset binary(&rio_);
  s_->map_dataset_binary = 1;
  binary.init_data(values_.data(), mask_.data(), 1010, 510, 1000, 500, 1, 1, -999.99, 1.0, 4, 10);
  // The base and the suffix are joined into the file name snow.bin.
  binary.init_file(3, "snow", ".bin", "", 1060, "Snow_Temperature", *s_);
  binary.write_ts(5.0);
  binary.end_file();
  binary.fp.close();
  const std::string b = program_runner::read_file("snow.bin");
  // A header of 160 bytes, a step head of 18, one cell with a 2-byte flag and an 8-byte value, and
  // an end record of 8.
  ASSERT_EQ(b.size(), 160u + 18u + 10u + 8u);
  EXPECT_EQ(b.substr(b.size() - 8), std::string("\xd2\0\0\0\0\0\0\0", 8));
}

// A per-class source is written as the per-cell sum over its classes, or as the difference of
// the sums of two sources.
TEST_F(GridDatasetTest, PerClassSourcesWriteTheirCellSumsOrTheDifferenceOfTwoSums) {
  std::vector<std::vector<long>> rows{{0, 0, 0}, {0, 1, 1}};
  std::vector<long*> mask{rows[0].data(), rows[1].data()};
  // The first index is the cell and the second the class, both from 1. Cell 1 sums to 1 + 2 = 3
  // and cell 2 to 0.5 + 0.25 = 0.75.
  std::vector<std::vector<double>> first{{0, 0, 0}, {0, 1.0, 2.0}, {0, 0.5, 0.25}};
  std::vector<std::vector<double>> second{{0, 0, 0}, {0, 0.5, 0.5}, {0, 0.125, 0.125}};
  std::vector<double*> first_rows{first[0].data(), first[1].data(), first[2].data()};
  std::vector<double*> second_rows{second[0].data(), second[1].data(), second[2].data()};
  s_->grid_rows = 1;
  s_->grid_cols = 2;
  s_->maps_per_step = 0;
  s_->map_dataset_binary = 0;
  struct sum_case {
    bool difference;
    const char* values;
  };
  // The second source sums to 1 and 0.25, so the differences are 3 - 1 = 2 and 0.75 - 0.25 = 0.5.
  for (const sum_case& c :
       {sum_case{false, "3.000000\n0.750000\n"}, sum_case{true, "2.000000\n0.500000\n"}}) {
    SCOPED_TRACE(c.difference);
    output_2dg_dataset dataset(&rio_);
    if (c.difference) {
      dataset.init_sed_2d_diff_data(first_rows.data(), second_rows.data(), mask.data(), 10, 20, 0,
                                    0, 1, 2, -999.99, 1.0, 4, 10, 2, 2);
    } else {
      dataset.init_sed_2d_data(first_rows.data(), mask.data(), 10, 20, 0, 0, 1, 2, -999.99, 1.0, 4,
                               10, 2, 2);
    }
    dataset.init_file(2, "sums.vul", "", "", 1070, "sums", *s_);
    dataset.write_ts(1.0);
    dataset.fp.close();
    const std::string text = program_runner::read_file("sums.vul");
    // Compares from the step line on, which leaves the header out of this test.
    EXPECT_EQ(text.substr(text.find("TS 1 ")), std::string("TS 1 1.000000\n1\n1\n") + c.values);
  }
}

}  // namespace
