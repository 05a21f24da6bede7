// The base of the test fixtures that fill in a blank model-state record by hand, with the
// arrays and values the member under test reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "model_state.h"
#include "replace_io.h"

class ModelStateTest : public ::testing::Test {
 protected:
  replace_io rio_;
  // On the heap: the record is too large for a test's stack.
  std::unique_ptr<main_var_struct> s_ = std::make_unique<main_var_struct>(&rio_);
};
