#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program_entry.h"

namespace {

struct parsed {
  int64_t result = 0;
  int64_t threads = 0;
  command_struct command;
  std::string out;
};

parsed parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  parsed p;
  ::testing::internal::CaptureStdout();
  p.result =
      main_parseflags(static_cast<int>(words.size()), argv.data(), p.command, p.threads, false);
  p.out = ::testing::internal::GetCapturedStdout();
  return p;
}

TEST(MainParseflags, ChoosesTheModeOfTheFirstArgument) {
  struct row {
    const char* flag;
    int64_t mode;
    int64_t runs;
  };
  const row rows[] = {
      {"-slm", 8, 1}, {"-slmx", 8, 1}, {"-ms", 9, 1},    {"-msx", 6, 1},   {"-t", 10, 1},
      {"-tr", 10, 1}, {"-tv", 10, 1},  {"-mlsl", 11, 1}, {"-mlsx", 11, 1}, {"-s", 7, 1},
      {"-sl", 7, 1},  {"-c", 2, 1},    {"-b12", 3, 12},  {"-b", 3, 1},     {"-bx", 3, 1},
      {"-m5", 6, 5},  {"-h", 5, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.flag);
    const parsed p = parse({"veska", r.flag, "in.file", "ignored"});
    EXPECT_EQ(p.command.run_mode, r.mode);
    EXPECT_EQ(p.result, r.runs);
    EXPECT_STREQ(p.command.input_file, "in.file");
    EXPECT_EQ(p.threads, 1);
    EXPECT_EQ(p.out, "");
  }
}

TEST(MainParseflags, VersionLeavesTheInputFileEmpty) {
  const parsed p = parse({"veska", "-v", "x"});
  EXPECT_EQ(p.command.run_mode, 4);
  EXPECT_EQ(p.result, 1);
  EXPECT_STREQ(p.command.input_file, "");
}

TEST(MainParseflags, OneArgumentIsAlwaysTheProjectFile) {
  for (const char* argument : {"p.prj", "-v", "-b12", "-zz"}) {
    SCOPED_TRACE(argument);
    const parsed p = parse({"veska", argument});
    EXPECT_EQ(p.command.run_mode, 1);
    EXPECT_EQ(p.result, 1);
    EXPECT_STREQ(p.command.input_file, argument);
  }
}

TEST(MainParseflags, RefusesNoArgumentAndUnknownSwitchWithTheUsage) {
  // Only an unknown switch is a refusal that fails the program; no argument asks for the usage.
  const struct {
    std::vector<std::string> words;
    bool refused;
  } cases[] = {
      {{"veska"}, false},
      {{"veska", "-zz", "f"}, true},
      {{"veska", "x", "y"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "no argument");
    const parsed p = parse(c.words);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.command.run_mode, 0);
    EXPECT_EQ(p.command.refused, c.refused);
    EXPECT_EQ(p.out.rfind("\nUsage: veska [-option] [inputfile]\n", 0), 0u);
  }
}

TEST(MainParseflags, RefusesAnInputFileNameThatDoesNotFit) {
  const std::string fits(2055, 'f');
  EXPECT_EQ(parse({"veska", fits}).result, 1);
  EXPECT_STREQ(parse({"veska", "-c", fits}).command.input_file, fits.c_str());

  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"veska", "-c", fits + "f"}, {"veska", fits + "f"}}) {
    const parsed too_long = parse(words);
    EXPECT_EQ(too_long.result, -1);
    EXPECT_EQ(too_long.command.run_mode, 0);
    EXPECT_TRUE(too_long.command.refused);
    EXPECT_NE(too_long.out.find("more than 2055 characters"), std::string::npos);
  }
}

TEST(MainParseflags, RefusesARunCountBelowOne) {
  for (const char* flag : {"-b-1", "-b0", "-m-3"}) {
    SCOPED_TRACE(flag);
    const parsed p = parse({"veska", flag, "in.file"});
    EXPECT_EQ(p.result, -1);
    EXPECT_TRUE(p.command.refused);
    EXPECT_EQ(p.out, "Error: the number of batch runs must be at least 1.\n");
  }
}

// The encoded text is given in a buffer of its exact size, so a read past its end is caught by
// the address sanitizer.
std::string decode(const std::string& encoded) {
  std::vector<char> in(encoded.begin(), encoded.end());
  std::vector<char> out(in.size() + 2);
  const std::size_t n = unencode(in.data(), in.data() + in.size(), out.data());
  EXPECT_EQ(out[n], '\0');
  return std::string(out.data(), n);
}

TEST(Unencode, DecodesWithoutReadingPastTheEnd) {
  EXPECT_EQ(decode(""), "\n");
  EXPECT_EQ(decode("a+b%21"), "a b!\n");
  EXPECT_EQ(decode("%41%4a%4A"), "AJJ\n");
  EXPECT_EQ(decode("%"), "?\n");
  EXPECT_EQ(decode("%4"), "\x04\n");
  EXPECT_EQ(decode("%4g."), "\x04.\n");  // two characters consumed even when one is no digit
  EXPECT_EQ(decode("%zz."), "?.\n");
  EXPECT_EQ(decode(std::string("%00", 3)), std::string("\0\n", 2));
}

}  // namespace
