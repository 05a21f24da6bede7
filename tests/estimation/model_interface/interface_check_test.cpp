/*
 * Checks what ioctl_ accepts and measures before a model is run. Mode 2 examines the template
 * files, giving each parameter's field width and each file's delimiter in tables_; mode 1 examines
 * the instruction files, giving in set_ the sizes of the instruction set. A test writes the files,
 * calls check, and then looks at the return code with its message or at the measured numbers.
 */
#include "interface_check.h"

#include <gtest/gtest.h>

#include "model_interface_fixture.h"

namespace kald {
namespace {

using testing::ModelInterfaceTest;
using testing::write_lines;

// Both result objects live through the whole test, so a second check on changed files also shows
// that the earlier measurements are replaced and not added to.
class InterfaceCheckTest : public ModelInterfaceTest {
 protected:
  int check(int mode) {
    int ifail = 0;
    ioctl_(ifail, mode, tables_, set_);
    return ifail;
  }
  template_tables tables_;
  instruction_set set_;
};

TEST_F(InterfaceCheckTest, TemplateFaultsGiveTheirMessages) {
  set_parameters({{"abcd"}});
  set_templates({{"m.tpl", "m.in"}});
  struct row {
    std::string header;
    std::string line;
    std::string message;  // empty: accepted
  };
  const row rows[] = {
      {"KTF #", "# abcd #", ""},
      {"ktf", "# abcd #", "File m.tpl does not have correct template file header."},
      {"xtf #", "# abcd #", "File m.tpl does not have correct template file header."},
      {"ktf #", "##",
       "Parameter space less than 3 characters wide: line 2 of template file m.tpl."},
      {"ktf #", "#   #", "Blank parameter space: line 2 of template file m.tpl."},
      {"ktf #", "# zz #",
       "Parameter `zz` not cited in KALD control file: line 2 of template file m.tpl."},
      {"ktf #", "# abcd", "Unbalanced parameter delimiter at line 2 of template file m.tpl."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.header + " / " + r.line);
    write_lines("m.tpl", {r.header, r.line});
    const int ifail = check(2);
    EXPECT_EQ(ifail, r.message.empty() ? 0 : 1);
    if (!r.message.empty()) {
      EXPECT_EQ(message(), r.message);
    }
  }
}

TEST_F(InterfaceCheckTest, MissingTemplateGivesItsMessage) {
  set_parameters({{"abcd"}});
  set_templates({{"none.tpl", "m.in"}});
  EXPECT_EQ(check(2), 1);
  EXPECT_EQ(message(), "Cannot open model input template file none.tpl.");
}

TEST_F(InterfaceCheckTest, WidthIsTheNarrowestFieldAndEveryParameterMustBeCited) {
  // The third parameter, with its extra settings, is cited in no template and still passes,
  // keeping the starting width of 1000.
  set_parameters({{"a"}, {"b"}, {"iw_c", 1.0, 0, -1e37}});
  set_templates({{"m.tpl", "m.in"}, {"n.tpl", "n.in"}});
  write_lines("m.tpl", {"ktf #", "#a                  #  #a   #"});
  write_lines("n.tpl", {"ktf !", "!b !"});
  ASSERT_EQ(check(2), 0) << message();
  // Parameter a appears in two fields, and the narrower one, "#a   #", decides because the same
  // value must fit both.
  EXPECT_EQ(tables_.tplwidth(1), 6);
  EXPECT_EQ(tables_.tplwidth(2), 4);
  EXPECT_EQ(tables_.tplwidth(3), 1000);
  EXPECT_EQ(tables_.tpldel(1), '#');
  EXPECT_EQ(tables_.tpldel(2), '!');

  write_lines("n.tpl", {"ktf !", "nothing"});
  EXPECT_EQ(check(2), 1);
  EXPECT_EQ(message(), "Parameter `b` not referenced in any template file.");

  // A field of 1000 columns or more leaves the width of a parameter cited nowhere else.
  write_lines("m.tpl", {"ktf #", "#a" + std::string(997, ' ') + "#"});
  write_lines("n.tpl", {"ktf !", "!b" + std::string(996, ' ') + "!"});
  EXPECT_EQ(check(2), 1);
  EXPECT_EQ(message(), "Parameter `a` not referenced in any template file.");
  write_lines("m.tpl", {"ktf #", "#a" + std::string(996, ' ') + "#"});
  ASSERT_EQ(check(2), 0) << message();
  EXPECT_EQ(tables_.tplwidth(1), 999);
  EXPECT_EQ(tables_.tplwidth(2), 999);
}

TEST_F(InterfaceCheckTest, MeasuresTheInstructionSetAsTheLoaderStoresIt) {
  set_observations({"o1", "o2", "o3"});
  set_instructions({{"m.ins", "m.out"}});
  set_templates({{"none.tpl", "m.in"}});  // not looked at when only instructions are checked
  write_lines("m.ins", {"kif @", "@RESULTS@", "l1   w  !o1!", "", "l1 (o2)5:6", "l1\t(o3)7:8"});
  ASSERT_EQ(check(1), 0) << message();
  // Three lines begin with a line advance.
  EXPECT_EQ(set_.nladv, 3);
  // The blank line is dropped, leaving four instruction lines plus one file-marker line.
  EXPECT_EQ(set_.ninstr, 5);
  EXPECT_EQ(set_.nchar, 45);
  // Blank runs are squeezed before measuring: the raw line "l1   w  !o1!" alone is 12 characters
  // long.
  EXPECT_EQ(set_.maxlen, 11);
  EXPECT_EQ(set_.insmrk(1), '@');

  // A continuation line whose second item is a line advance does not count; a file with its
  // header alone adds its file-marker line only.
  set_instructions({{"m.ins", "m.out"}, {"e.ins", "e.out"}});
  write_lines("m.ins", {"KIF @", "l1 !o1!", "& l1 !o2!"});
  write_lines("e.ins", {"jif ~"});
  ASSERT_EQ(check(1), 0) << message();
  EXPECT_EQ(set_.nladv, 1);
  // Two lines and a marker line from m.ins, plus the marker line of e.ins, make 4.
  EXPECT_EQ(set_.ninstr, 4);

  write_lines("e.ins", {"kif"});
  EXPECT_EQ(check(1), 1);
  EXPECT_EQ(message(), "File e.ins does not have correct instruction file header.");
  set_instructions({{"gone.ins", "m.out"}});
  EXPECT_EQ(check(1), 1);
  EXPECT_EQ(message(), "Cannot open instruction file gone.ins.");
}

}  // namespace
}  // namespace kald
