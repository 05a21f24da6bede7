#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <string>

#include "elevation_series.h"
#include "err_struct.h"
#include "option_records.h"
#include "project_reader.h"
#include "replace_io.h"
#include "temp_folder.h"
#include "time_series.h"

// Reads project files in a fresh temporary folder into the fixture's records.
class ProjectReaderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    threads_ = omp_get_max_threads();
    rio.SetErrorPtr(&err);
  }

  void TearDown() override {
    omp_set_num_threads(threads_);
    TempFolderTest::TearDown();
  }

  // Reads the project through a fresh layer and stores and gives what the reader printed.
  std::string read(const std::string& text, int64_t quiet = 0) {
    write_file("p.prj", text);
    testing::internal::CaptureStdout();
    try {
      caReadTAVRINProject("p.prj", *options, job, precip, quiet, rio, series, elev);
    } catch (...) {
      printed = testing::internal::GetCapturedStdout();
      throw;
    }
    printed = testing::internal::GetCapturedStdout();
    return printed;
  }

  // Reads a project that must fail with the integer 400 and gives the error record's text.
  std::string failure(const std::string& text) {
    try {
      read(text);
    } catch (int code) {
      EXPECT_EQ(code, 400);
      return err.message.str();
    }
    ADD_FAILURE() << "no failure thrown";
    return {};
  }

  err_struct err;
  replace_io rio;
  timeseries series;
  elevseries elev{&err, &series, &rio};
  std::unique_ptr<tavrinoptions> options = std::make_unique<tavrinoptions>(&rio);
  tavrinjobcontrolrecord job;
  tavrinprecip precip;
  std::string printed;

 private:
  int threads_ = 1;
};
