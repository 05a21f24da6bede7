/*
 * Runs the in-place token, text and line readers on small writable buffers. A token reader cuts
 * its token and the separators after it off the front of the caller's line, so repeated calls walk
 * along the line, and the tests check the remaining text as well as the token. The return value
 * tells whether a token was found, and the failing cases pin down what happens to the line and the
 * output then. The line readers run on a scratch file with lines longer than the buffer.
 */
#include "token_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "g_file.h"
#include "scratch_folder.h"

namespace {

// Reads until the first false. An empty quoted token also gives false, so it would end the list
// early with text still left in the line. The text is copied because the reader edits its buffer.
std::vector<std::string> all_strings(std::string text, std::string* rest = nullptr) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  std::vector<std::string> tokens;
  char token[kTokenLength];
  while (daReadString(line.data(), token)) tokens.emplace_back(token);
  if (rest != nullptr) *rest = line.data();
  return tokens;
}

TEST(TokenReaders, ReadsPlainAndQuotedTokensInTurn) {
  std::string rest;
  EXPECT_EQ(all_strings("  abc, 12.5 \"two words\" x", &rest),
            (std::vector<std::string>{"abc", "12.5", "two words", "x"}));
  EXPECT_EQ(rest, "");
  // A quote inside a word is an ordinary character, and a quoted token without a closing quote
  // runs to the end of the line.
  EXPECT_EQ(all_strings("say\"hi\" \"open to end"),
            (std::vector<std::string>{"say\"hi\"", "open to end"}));
}

TEST(TokenReaders, LineWithoutTokenIsLeftAsItWas) {
  // Separators are consumed only along with a token, so a line of nothing else comes back
  // unchanged.
  for (const std::string text : {"", "  ", ",,, ,", "\t\n"}) {
    std::string rest;
    EXPECT_TRUE(all_strings(text, &rest).empty());
    EXPECT_EQ(rest, text);
  }
  char line[] = " ,";
  // The old content must go even though the call returns false.
  char token[kTokenLength] = "stale";
  EXPECT_FALSE(daReadString(line, token));
  EXPECT_STREQ(token, "");
}

TEST(TokenReaders, EmptyQuotedTokenGivesFalseAndBlanksItsQuotes) {
  char line[] = "\"\" x";
  char token[kTokenLength];
  EXPECT_FALSE(daReadString(line, token));
  // The two quotes become blanks and nothing is shifted: the four characters \"\" x turn into
  // three blanks and x.
  EXPECT_STREQ(line, "   x");
  EXPECT_STREQ(token, "");
}

// True means that a token was there, not that it was a number: abc gives true and 0.
TEST(TokenReaders, NumberReadersConvertTheFrontOfTheToken) {
  struct row {
    const char* text;
    bool result;
    double dvalue;
    // The integer conversion stops at the first character that is no digit, so 1e3 gives 1 here
    // while the double reader gives 1000. The value -5000000000 needs more than 32 bits.
    int64_t ivalue;
    const char* rest;
  };
  const row rows[] = {
      {"abc 3", true, 0.0, 0, "3"},      {"12.9", true, 12.9, 12, ""},
      {"12abc, 4", true, 12.0, 12, "4"}, {"-5000000000 x", true, -5e9, -5000000000, "x"},
      {" ,, ", false, 0.0, 0, " ,, "},   {"\r", false, 0.0, 0, "\r"},
      {"1e3", true, 1000.0, 1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<char> a(r.text, r.text + std::strlen(r.text) + 1);
    // Both readers consume their line, so each gets its own copy.
    std::vector<char> b = a;
    // The rows without a token expect 0, so 99 shows that the readers clear the output on failure
    // too.
    double d = 99.0;
    int64_t i = 99;
    EXPECT_EQ(daReadDouble(a.data(), d), r.result);
    EXPECT_EQ(daReadInt(b.data(), i), r.result);
    EXPECT_DOUBLE_EQ(d, r.dvalue);
    EXPECT_EQ(i, r.ivalue);
    EXPECT_STREQ(a.data(), r.rest);
    EXPECT_STREQ(b.data(), r.rest);
  }
}

TEST(TokenReaders, CarriageReturnEndsTheLineAsAToken) {
  char line[] = "5 \r";
  int64_t value = 0;
  char token[kTokenLength];
  EXPECT_TRUE(daReadLong(line, value));
  EXPECT_EQ(value, 5);
  // The number reader refuses the carriage return and leaves it in the line, where the string
  // reader then takes it as a token.
  EXPECT_FALSE(daReadLong(line, value));
  EXPECT_STREQ(line, "\r");
  EXPECT_TRUE(daReadString(line, token));
  EXPECT_STREQ(token, "\r");
}

TEST(TokenReaders, DelimitedStringTakesTextUpToTheClosingQuote) {
  char line[] = " \"a, b\" next";
  char token[kTokenLength];
  EXPECT_TRUE(daReadDelimitedString(line, token));
  EXPECT_STREQ(token, "a, b");
  EXPECT_STREQ(line, "next");
  // Here an empty quoted string counts as found, unlike in daReadString.
  char empty[] = "\"\", y";
  EXPECT_TRUE(daReadDelimitedString(empty, token));
  EXPECT_STREQ(token, "");
  EXPECT_STREQ(empty, "y");
  char none[] = " , ";
  EXPECT_FALSE(daReadDelimitedString(none, token));
  EXPECT_STREQ(none, " , ");
}

TEST(TokenReaders, OverlongTokenIsCutAndConsumedWhole) {
  std::string text = std::string(3000, 'a') + " b";
  text += '\0';
  char token[kTokenLength];
  ASSERT_TRUE(daReadString(text.data(), token));
  // The last place in the buffer is kept for the terminator. The 3000 letters are consumed
  // although only the front is stored, so the next token is b and not the remainder of the long
  // one.
  EXPECT_EQ(std::string(token), std::string(kTokenLength - 1, 'a'));
  EXPECT_STREQ(text.c_str(), "b");
  // Too long and without a closing quote: the call still succeeds, with the token cut.
  std::string quoted = "\"" + std::string(2000, 'q');
  quoted += '\0';
  ASSERT_TRUE(daReadDelimitedString(quoted.data(), token));
  EXPECT_EQ(std::strlen(token), static_cast<std::size_t>(kTokenLength - 1));
}

// With three arguments only the first tokens count, and true as the last argument makes case
// matter.
TEST(TokenReaders, CmpComparesFirstTokensWithOrWithoutCase) {
  EXPECT_TRUE(cmp("ROUGHNESS 0.05", "roughness", false));
  EXPECT_FALSE(cmp("ROUGHNESS 0.05", "roughness", true));
  EXPECT_TRUE(cmp("  roughness", "roughness extra", true));
  EXPECT_FALSE(cmp("ROUGH", "roughness", false));
  // Two strings without a token count as equal.
  EXPECT_TRUE(cmp("", " ,", false));
  const std::string long_a = std::string(1500, 'x') + "a";
  const std::string long_b = std::string(1500, 'x') + "b";
  EXPECT_TRUE(cmp(long_a.c_str(), long_b.c_str(), false));  // both cut at 1023 characters
  // Tokens of 1023 characters are compared whole.
  const std::string full_a = std::string(1022, 'x') + "a";
  const std::string full_b = std::string(1022, 'x') + "b";
  EXPECT_FALSE(cmp(full_a.c_str(), full_b.c_str(), false));
  // The two-argument form looks further than the first token: a b and a c share the token a and
  // still differ.
  EXPECT_TRUE(cmp("a b", "a b"));
  EXPECT_FALSE(cmp("a b", "a c"));
}

TEST(TokenReaders, PointerToXthWordFindsWordStarts) {
  const char* text = "ab  cd";
  EXPECT_EQ(*PointerToXthWord(2, text), 'c');
  const char* lead = "  ab";
  EXPECT_EQ(PointerToXthWord(1, lead), lead + 2);
  const char* comma = "a,b c";
  // A comma does not separate words here, so a,b is one word and the second starts at index 4.
  EXPECT_EQ(PointerToXthWord(2, comma), comma + 4);
  EXPECT_EQ(PointerToXthWord(5, text), text + 5);  // fewer words: the last character
}

TEST(TokenReaders, TextUtilitiesEditInPlace) {
  char text[] = "abcde";
  // The position counts from 0 and a count past the end is clipped: 10 characters from position 3
  // of abcde removes de. A start beyond the text gives -1 and changes nothing.
  EXPECT_EQ(daInDelete(text, 3, 10), 0);
  EXPECT_STREQ(text, "abc");
  char same[] = "abcde";
  EXPECT_EQ(daInDelete(same, 7, 1), -1);
  EXPECT_STREQ(same, "abcde");
  EXPECT_EQ(daInDelete(same, 1, 2), 0);
  EXPECT_STREQ(same, "ade");
  EXPECT_EQ(daInDelete(same, 0, 1), 0);
  EXPECT_STREQ(same, "de");

  char quoted[] = "\"in.dat\"";
  daRemoveQuote(quoted);
  EXPECT_STREQ(quoted, "in.dat");
  char lone[] = "\"";
  daRemoveQuote(lone);
  EXPECT_STREQ(lone, "");

  char eoln[] = "x\r\n";
  daRemoveEoln(eoln);
  // Only the newline goes; the carriage return before it stays.
  EXPECT_STREQ(eoln, "x\r");
  char only[] = "\n";
  daRemoveEoln(only);
  EXPECT_STREQ(only, "");
  char lower[] = "MiXeD 1";
  daMakeLowercase(lower);
  EXPECT_STREQ(lower, "mixed 1");
}

TEST(TokenReaders, LineReadersReturnLinesWithoutNewlineAndLongLinesInPieces) {
  const scratch_folder folder;
  const std::string path = folder.file("lines.txt");
  {
    // Binary mode keeps the bytes as written, so the carriage return and the newlines reach the
    // reader unchanged.
    std::ofstream out(path, std::ios::binary);
    out << "first\r\n" << std::string(30000, 'z') << "\n\nq\nlast";
  }
  gFILE file;
  ASSERT_TRUE(file.open(path.c_str(), "r"));
  std::vector<char> buffer(kLineLength);
  ASSERT_TRUE(daGetLine_noreplace(buffer.data(), file));
  EXPECT_STREQ(buffer.data(), "first\r");
  ASSERT_TRUE(daGetLine_noreplace(buffer.data(), file));
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(kLineLength - 1));
  ASSERT_TRUE(daGetLine_noreplace(buffer.data(), file));
  // The first piece took kLineLength - 1 characters of the 30000; this one takes the others and
  // the newline. The blank line after it still counts as a line.
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(30000 - kLineLength + 1));
  ASSERT_TRUE(daGetLine_noreplace(buffer.data(), file));
  EXPECT_STREQ(buffer.data(), "");
  // Room for one character and the terminator, so the newline after q is left for the next call.
  char one[2];
  ASSERT_TRUE(daGetDataLine_noreplace(one, file, sizeof one));
  EXPECT_STREQ(one, "q");
  ASSERT_TRUE(daGetDataLine_noreplace(one, file, sizeof one));
  EXPECT_STREQ(one, "");  // the rest of that line: its newline
  char small[4];
  ASSERT_TRUE(daGetDataLine_noreplace(small, file, sizeof small));
  EXPECT_STREQ(small, "las");
  ASSERT_TRUE(daGetDataLine_noreplace(small, file, sizeof small));
  // The last line has no newline and is still returned before the reader reports the end.
  EXPECT_STREQ(small, "t");
  EXPECT_FALSE(daGetLine_noreplace(buffer.data(), file));
  file.close();
  EXPECT_FALSE(daGetLine_noreplace(buffer.data(), file));

  std::ofstream(folder.file("empty.txt")).close();
  ASSERT_TRUE(file.open(folder.file("empty.txt").c_str(), "r"));
  EXPECT_FALSE(daGetLine_noreplace(buffer.data(), file));
}

}  // namespace
