/*
 * Checks how a case name is taken from a control-file path and how file names are built from the
 * case name held in `case_block()`.
 */
#include "case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kald {
namespace {

TEST(CaseNameOf, TakesTheTextBeforeTheLastPoint) {
  const struct {
    const char* control;
    const char* name;
  } cases[] = {
      {"name.ext", "name"},
      {"x.y.ext", "x.y"},
      {"name.", "name"},
      {"../dir/case", "../dir/case"},
      {"./case", "./case"},
      {"d.x/case", "d"},
      {"plain", "plain"},
      {"CASE.KLD", "CASE"},
      {"case.ctl.kld", "case.ctl"},
  };
  // A point in a folder name counts too: `d.x/case` has its last point after `d`, so the name is
  // `d`.
  for (const auto& c : cases) EXPECT_EQ(case_name_of(c.control), c.name) << c.control;
  // The name holds at most 100 characters, so 120 letters lose their last 20.
  EXPECT_EQ(case_name_of(std::string(120, 'a') + ".kld"), std::string(100, 'a'));
}

TEST(CaseFile, FormsNamesInFullFromALongCaseName) {
  case_block() = std::string(90, 'c');
  EXPECT_EQ(case_file(".rmr"), std::string(90, 'c') + ".rmr");
  case_block() = "";
}

}  // namespace
}  // namespace kald
