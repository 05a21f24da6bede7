/*
 * Checks text of fixed length that is padded with blanks, cut when too long and compared as if
 * both sides were padded alike. Only blanks count as padding; a tab is content.
 */
#include "fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kald {
namespace {

TEST(FixedText, PadsCutsAndKeepsItsLength) {
  FixedText<6> t("ab");
  EXPECT_EQ(t.view(), "ab    ");
  EXPECT_EQ(t.len_trim(), 2u);
  t = "abcdefgh";
  EXPECT_EQ(t.view(), "abcdef");
  t = "";
  EXPECT_TRUE(t.blank());
  // An object is just its characters, with no length field or terminator beside them.
  EXPECT_EQ(sizeof(FixedText<12>), 12u);

  const FixedText<20> longer("name_twenty_chars_xx");
  const FixedText<12> cut = longer;
  EXPECT_EQ(cut.view(), "name_twenty_");
}

TEST(FixedText, TrimmedLengthCountsOnlyBlanks) {
  EXPECT_EQ(FixedText<5>("a\t").len_trim(), 2u);
  EXPECT_EQ(FixedText<5>("  a").trimmed(), "  a");
  EXPECT_EQ(FixedText<5>().len_trim(), 0u);
  // Both ends lose their blanks only; a tab stays.
  EXPECT_EQ(trim_blanks("  1.5E+02 "), "1.5E+02");
  EXPECT_EQ(trim_blanks("\ta b\t"), "\ta b\t");
  EXPECT_EQ(trim_blanks("   "), "");
}

TEST(FixedText, ComparesIgnoringTrailingBlanks) {
  const FixedText<12> a("par1");
  const FixedText<20> b("par1");
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "par1   ");
  EXPECT_TRUE("par1" == a);
  EXPECT_FALSE(a == " par1");
  EXPECT_FALSE(a == "par1\t");
  EXPECT_TRUE(FixedText<4>("ab") < FixedText<8>("ab!"));
  // The shorter text is compared as if padded: its blank (32) sorts above the tab (9) but below
  // the `!` (33).
  EXPECT_TRUE(FixedText<4>("ab") > FixedText<8>("ab\t"));  // padding blank after a tab
}

TEST(FixedText, CaseChangesOnlyLetters) {
  FixedText<10> t("Par_1 \xC4Z");
  t.to_lower();
  // The byte C4 lies outside the plain letters and must pass unchanged in both directions.
  EXPECT_EQ(t, "par_1 \xC4z");
  t.to_upper();
  EXPECT_EQ(t, "PAR_1 \xC4Z");
}

TEST(FixedText, ColumnsAreOneBasedAndClipped) {
  const FixedText<8> t("abcdefgh");
  EXPECT_EQ(t.columns(2, 4), "bcd");
  // An end beyond the text is pulled back to column 8; an end before the start gives an empty
  // text.
  EXPECT_EQ(t.columns(7, 20), "gh");
  EXPECT_EQ(t.columns(5, 4), "");
  EXPECT_EQ(t.column(1), 'a');
}

}  // namespace
}  // namespace kald
