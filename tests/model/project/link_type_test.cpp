/*
 * Checks the link-type predicates against a truth table and the flooded-flag setters against exact
 * word values. The first test runs each case word through the functions in kPredicates and
 * compares every result with the set of names listed for that word, so false results are checked
 * as well as true ones. The second test changes a word in place through the setters and reads it
 * back both as a number and through the predicates.
 */
#include "link_type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

// The name is both the key looked up in a case's set and the label in a failure trace, so it must
// match the spelling used in the cases.
struct named_predicate {
  const char* name;
  bool (*test)(int64_t);
};

// A predicate left out of this table goes untested, and its name in a case's set would be ignored
// without a failure.
const named_predicate kPredicates[] = {
    {"is_subsurface", is_subsurface},
    {"is_erodible", is_erodible},
    {"is_trapezoid", is_trapezoid},
    {"is_breakpoint", is_breakpoint},
    {"is_double_trap", is_double_trap},
    {"is_lake", is_lake},
    {"is_structure", is_structure},
    {"is_stream", is_stream},
    {"is_erodible_stream", is_erodible_stream},
    {"is_erodible_trapezoid", is_erodible_trapezoid},
    {"is_erodible_breakpoint", is_erodible_breakpoint},
    {"is_subsurface_stream", is_subsurface_stream},
    {"is_subsurface_lake", is_subsurface_lake},
    {"is_flooded_stream", is_flooded_stream},
    {"is_lake_or_structure", is_lake_or_structure},
    {"is_lake_or_flooded", is_lake_or_flooded},
    {"is_structure_lake_or_flooded", is_structure_lake_or_flooded},
    {"is_not_structure_lake_or_flooded", is_not_structure_lake_or_flooded},
    {"is_overbank", is_overbank},
    {"is_backwater", is_backwater},
};

// Every predicate not listed for a word must be false for it.
TEST(LinkTypeTest, EachWordSatisfiesExactlyItsPredicates) {
  struct word_case {
    int64_t word;
    std::set<std::string> true_for;
  };
  // Each word is a sum of bits: 7 is 4 + 2 + 1, a trapezoid that is also erodible and subsurface,
  // while 576 is 64 + 512, a structure on which the 512 bit does not give is_backwater.
  const word_case cases[] = {
      {0, {"is_not_structure_lake_or_flooded"}},
      {16, {"is_double_trap", "is_stream", "is_not_structure_lake_or_flooded"}},
      {17, {"is_subsurface", "is_double_trap", "is_stream", "is_not_structure_lake_or_flooded"}},
      {18, {"is_erodible", "is_double_trap", "is_stream", "is_not_structure_lake_or_flooded"}},
      {7,
       {"is_subsurface", "is_erodible", "is_trapezoid", "is_stream", "is_erodible_stream",
        "is_erodible_trapezoid", "is_subsurface_stream", "is_not_structure_lake_or_flooded"}},
      {11,
       {"is_subsurface", "is_erodible", "is_breakpoint", "is_stream", "is_erodible_stream",
        "is_erodible_breakpoint", "is_subsurface_stream", "is_not_structure_lake_or_flooded"}},
      {33,
       {"is_subsurface", "is_lake", "is_subsurface_lake", "is_lake_or_structure",
        "is_lake_or_flooded", "is_structure_lake_or_flooded"}},
      // Flooded, overbank and backwater bits count only on streams.
      {32 + 128 + 256 + 512,
       {"is_lake", "is_lake_or_structure", "is_lake_or_flooded", "is_structure_lake_or_flooded"}},
      {132,
       {"is_trapezoid", "is_stream", "is_flooded_stream", "is_lake_or_flooded",
        "is_structure_lake_or_flooded"}},
      {576, {"is_structure", "is_lake_or_structure", "is_structure_lake_or_flooded"}},
      {8 + 256 + 512,
       {"is_breakpoint", "is_stream", "is_overbank", "is_backwater",
        "is_not_structure_lake_or_flooded"}},
  };
  for (const word_case& c : cases) {
    for (const named_predicate& p : kPredicates) {
      SCOPED_TRACE(std::to_string(c.word) + " " + p.name);
      EXPECT_EQ(p.test(c.word), c.true_for.count(p.name) == 1);
    }
  }
}

TEST(LinkTypeTest, FloodedFlagSettersTouchOnlyTheirBit) {
  int64_t word = 4 + 256 + 512;
  set_flooded_flag(word);
  EXPECT_EQ(word, 4 + 128 + 256 + 512);
  EXPECT_TRUE(is_flooded_stream(word));
  // Setting a bit that is already set must change nothing; adding 128 again would give 1028
  // instead of 900.
  set_flooded_flag(word);
  EXPECT_EQ(word, 4 + 128 + 256 + 512);
  clear_flooded_flag(word);
  EXPECT_EQ(word, 4 + 256 + 512);
  clear_flooded_flag(word);
  EXPECT_EQ(word, 4 + 256 + 512);

  // 132 is 128 + 4, so clearing leaves the bare trapezoid 4.
  int64_t flooded = 132;
  clear_flooded_flag(flooded);
  EXPECT_EQ(flooded, 4);
  EXPECT_TRUE(is_not_structure_lake_or_flooded(flooded));
}

}  // namespace
