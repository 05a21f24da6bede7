/*
 * Checks helpers that split, quote and search text lines. Word positions are columns counted from
 * 1, with both ends included, and they are handed on to text_columns to cut out the word. File
 * names with blanks take three steps: spacesub_ hides the blanks inside quotes, linspl_ finds the
 * words, and remchar_ brings the blanks back. The name search and the item walk use an argument
 * both as starting point and as result, so its value before a call matters.
 */
#include "text_utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_text.h"

namespace kald {
namespace {

struct Words {
  int ifail = -1;
  std::vector<int> left = std::vector<int>(8, 0);
  std::vector<int> right = std::vector<int>(8, 0);
};

Words split(std::string_view line, int n) {
  Words w;
  linspl_(w.ifail, n, w.left, w.right, line);
  return w;
}

TEST(Linspl, FindsWordColumnsAcrossSeparatorRuns) {
  // A run of separators counts as one, so the two commas enclose no empty word: b is word 2 at
  // column 4, and asking for three words fails.
  Words w = split("a,,b", 2);
  ASSERT_EQ(w.ifail, 0);
  EXPECT_EQ(w.left[0], 1);
  EXPECT_EQ(w.right[0], 1);
  EXPECT_EQ(w.left[1], 4);
  EXPECT_EQ(w.right[1], 4);
  EXPECT_EQ(split("a,,b", 3).ifail, 1);

  w = split(" \tpar1 ,\t 2.5e3   log  ", 3);
  ASSERT_EQ(w.ifail, 0);
  EXPECT_EQ(text_columns(" \tpar1 ,\t 2.5e3   log  ", w.left[2], w.right[2]), "log");
  // The blank, tab, par1, blank, comma, tab and blank before it take 10 columns.
  EXPECT_EQ(w.left[1], 11);
  EXPECT_EQ(w.right[1], 15);
}

TEST(Linspl, FailsOnBlankAndTabOnlyLines) {
  EXPECT_EQ(split("      ", 1).ifail, 1);
  // A blank line fails even when no words are asked for, while a line with a word in it passes.
  EXPECT_EQ(split("      ", 0).ifail, 1);
  EXPECT_EQ(split("\t\t\t", 1).ifail, 1);
  EXPECT_EQ(split("word", 0).ifail, 0);
  EXPECT_EQ(split("one two", 2).ifail, 0);
  // The blank at the end does not start a third word.
  EXPECT_EQ(split("one two ", 3).ifail, 1);
}

TEST(Spacesub, KeepsQuotedFileNameAsOneWord) {
  FixedText<40> line("m.tpl \"my file.in\" x");
  spacesub_(line);
  Words w;
  linspl_(w.ifail, 3, w.left, w.right, line);
  ASSERT_EQ(w.ifail, 0);
  FixedText<40> middle(text_columns(line, w.left[1], w.right[1]));
  // Has to come after the split, since a real blank inside the name would have cut it in two.
  remchar_(middle, substitute_char);
  EXPECT_EQ(middle, "my file.in");
  EXPECT_EQ(text_columns(line, w.left[0], w.right[0]), "m.tpl");
  EXPECT_EQ(text_columns(line, w.left[2], w.right[2]), "x");
}

TEST(Spacesub, EitherQuoteClosesAndOpenStretchEndsAtLineEnd) {
  FixedText<20> line("'a b\" c 'd e");
  spacesub_(line);
  const std::string s(line.trimmed());
  const std::string sub(1, substitute_char);
  // Quotes turn into blanks, and blanks between them into the substitute. The double quote closes
  // the stretch opened by the single one; the last stretch stays open up to the e.
  EXPECT_EQ(s, " a" + sub + "b  c  d" + sub + "e");
}

TEST(CaseAndShift, ChangeOnlyLettersWithinTrimmedLength) {
  // The byte D3 is not an ASCII letter and must pass through both conversions unchanged.
  FixedText<12> t("Ab-9_zY\xD3");
  lowcas_(t);
  EXPECT_EQ(t, "ab-9_zy\xD3");
  upcas_(t);
  EXPECT_EQ(t, "AB-9_ZY\xD3");

  FixedText<8> s(" \t ab c");
  shiftl_(s);
  EXPECT_EQ(s.view(), "ab c    ");
  FixedText<4> only(" \t \t");
  shiftl_(only);
  // A text of just blanks and tabs has nothing to shift and keeps its tabs.
  EXPECT_EQ(only.view(), " \t \t");
}

TEST(Which1, FindsNameFromHintForwardsThenBackwards) {
  const std::vector<FixedText<12>> list = {"par1", "par2", "par3"};
  int ifail = -1;
  int hint = 3;
  FixedText<12> name("PAR1");
  // From entry 3 the search finds nothing forwards and then goes back to entry 1. The name itself
  // is changed to lower case in place.
  which1_(ifail, 3, hint, list.data(), name);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(hint, 1);
  EXPECT_EQ(name.view(), "par1        ");

  struct Case {
    int hint;
    const char* name;
    int ifail;
    int found;
  };
  // Hints outside the list are accepted: 0 and 7 still lead to the entry. When the name is
  // missing, a hint within the list is kept and -1 comes back as 1.
  for (const Case c : {Case{0, "par2", 0, 2}, Case{7, "par3", 0, 3}, Case{2, "par2", 0, 2},
                       Case{2, "par4", 1, 2}, Case{3, "par4", 1, 3}, Case{-1, "par4", 1, 1}}) {
    hint = c.hint;
    FixedText<20> longer(c.name);  // the sought name may be longer than the entries
    which1_(ifail, 3, hint, list.data(), longer);
    EXPECT_EQ(ifail, c.ifail) << c.name;
    EXPECT_EQ(hint, c.found) << c.name;
  }
  hint = 1;
  which1_(ifail, 0, hint, list.data(), name);
  EXPECT_EQ(ifail, 1);

  // After the hint the search runs forwards first: of two equal names the later one is found.
  const std::vector<FixedText<12>> twice = {"par1", "par2", "par1"};
  hint = 2;
  FixedText<12> again("par1");
  which1_(ifail, 3, hint, twice.data(), again);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(hint, 3);
}

TEST(Addquote, QuotesNamesWithBlanksAndCutsToResult) {
  FixedText<10> result;
  addquote_("plain", result);
  EXPECT_EQ(result, "plain");
  addquote_("a b", result);
  EXPECT_EQ(result, "\"a b\"");
  addquote_(" ab", result);
  EXPECT_EQ(result, "\" ab\"");
  addquote_("my long name", result);
  // The result has 10 characters, so the cut takes the closing quote as well.
  EXPECT_EQ(result.view(), "\"my long n");
  FixedText<12> in_place("a b");
  // Source and result are the same object, so the text must not be overwritten before it has been
  // read.
  addquote_(in_place, in_place);
  EXPECT_EQ(in_place, "\"a b\"");
}

TEST(Getint, WalksItemsOfInstructionLine) {
  const std::string line = "l1 [obs1]10:20 ~some text~  w";
  const int len = static_cast<int>(line.size());
  int ifail = -1;
  int first = 0;
  int last = 0;
  std::vector<std::string> items;
  while (true) {
    // Continues after column last and sets first and last to the next item, so last must start at
    // 0 and be left alone between calls.
    getint_(ifail, line, first, last, len, '~');
    ASSERT_EQ(ifail, 0);
    // A first column of 0 with a zero flag means that no item is left.
    if (first == 0) break;
    items.emplace_back(text_columns(line, first, last));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"l1", "[obs1]10:20", "~some text~", "w"}));

  last = 0;
  getint_(ifail, "~open marker", first, last, 12, '~');
  EXPECT_EQ(ifail, 1);
  // Starting after column 1 skips the a, so the item found is the delimiter that nothing closes.
  last = 1;
  getint_(ifail, "a ~", first, last, 3, '~');
  EXPECT_EQ(ifail, 1);
  last = 0;
  getint_(ifail, "~~ w", first, last, 4, '~');  // the next delimiter closes, even right after
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  last = 0;
  getint_(ifail, "w\t", first, last, 2, '~');  // a tab in the last column still ends the item
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(last, 1);
}

}  // namespace
}  // namespace kald
