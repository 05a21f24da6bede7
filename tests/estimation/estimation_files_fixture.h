// A fresh working folder with `kalddata`, the unit table and the shared blocks at their
// program-start state, for the tests of the files the estimation programs write and read.
#pragma once

#include <filesystem>
#include <string>

#include "case_name.h"
#include "estimation_fixture.h"
#include "file_opening.h"
#include "kalddata.h"
#include "numbered_messages.h"
#include "unit_table.h"

namespace kald::testing {

class EstimationFilesTest : public WorkingFolderTest {
 protected:
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }
};

}  // namespace kald::testing
