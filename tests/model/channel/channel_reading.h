// One reading of a channel input file (and its grid-stream file) through the landed reader
// into a fresh model-state record with a 6 x 3 watershed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "allocators.h"
#include "channel_input.h"
#include "err_struct.h"
#include "g_file.h"
#include "model_state.h"
#include "replace_io.h"
#include "scratch_folder.h"

// One reading of chan.chn (and chan.gst) into a fresh model-state record.
struct channel_reading {
  channel_reading() {
    mv.grid_rows = 6;
    mv.grid_cols = 3;
    l2_alloc(7, 4, &mv.mask, "mask");
    long g = 0;
    for (long r = 1; r <= 6; ++r) {
      for (long c = 1; c <= 3; ++c) mv.mask[r][c] = ++g;
    }
  }
  // Reads chan.chn (and chan.gst when given); returns what was printed.
  std::string read(const std::string& channel, const std::string& gst = "") {
    std::ofstream(folder.file("chan.chn")) << channel;
    gFILE file(&rio);
    file.open(folder.file("chan.chn").c_str(), "r");
    gFILE stream_file(&rio);
    if (!gst.empty()) {
      std::ofstream(folder.file("chan.gst")) << gst;
      stream_file.open(folder.file("chan.gst").c_str(), "r");
      options.grid_stream = &stream_file;
    }
    testing::internal::CaptureStdout();
    try {
      read_chan_input(file, mv, options, result, nullptr, nullptr, &rio);
    } catch (...) {
      printed = testing::internal::GetCapturedStdout();
      throw;
    }
    return testing::internal::GetCapturedStdout();
  }
  // The message of the error record a failing read throws.
  std::string failure(const std::string& channel, const std::string& gst = "") {
    try {
      read(channel, gst);
    } catch (const err_struct& e) {
      EXPECT_EQ(e.code, 400);
      return e.message.str();
    }
    ADD_FAILURE() << "the read did not fail";
    return "";
  }

  scratch_folder folder;
  replace_io rio;
  main_var_struct mv{&rio};
  chan_input_options options;
  chan_input_result result;
  std::string printed;
};
