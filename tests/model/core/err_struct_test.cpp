/*
 * Checks how err_struct turns an error code into text and flags. A caller sets code, and where
 * needed values, file texts or free text in the message stream; main_err then prints the text and
 * sets stop and fatal. Some codes add their text to the stream and print all of it, while others
 * print a text of their own and leave the stream alone, so the state left by one call matters to
 * the next. The sweep holds the code tables below against the behaviour of the catalogue, and the
 * later tests look at single codes, copies and the log file.
 */
#include "err_struct.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_catalogue.h"
#include "g_file.h"
#include "scratch_folder.h"

namespace {

// Returns what main_err prints. The call also updates err's flags and, for some codes, its stream,
// so calling it twice on one record is not the same as calling it on two.
std::string issue(err_struct& err) {
  testing::internal::CaptureStdout();
  err.main_err();
  return testing::internal::GetCapturedStdout();
}

// Codes with a catalogue entry: 1 to 147 except 129, and four special ones. A new entry has to be
// added here, and to the sets below that apply to it.
bool has_entry(int64_t code) {
  return (code >= 1 && code <= 147 && code != 129) || code == 200 || code == 300 || code == 301 ||
         code == 400;
}

// Warnings leave stop at 0. An entry in neither this set nor the special case 301 must request a
// stop.
const std::set<int64_t> kWarnings = {14, 16, 17, 38, 39, 40, 41, 55, 95, 96};
const std::set<int64_t> kFatal = {200, 300, 400};
// Entries that add their text to the message stream and then print the whole stream, earlier
// content included.
const std::set<int64_t> kAppended = {
    12,  47,  48,  49,  50,  51,  54,  59,  60,  61,  62,  63,  64,  65,  66,  67,  70,  71,
    72,  73,  74,  75,  76,  77,  78,  79,  80,  91,  98,  106, 115, 116, 117, 118, 119, 120,
    127, 128, 132, 134, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 200, 300};
// Entries whose text does not end its line; the sweep checks both directions, so a newline gained
// or lost shows up.
const std::set<int64_t> kNoFinalNewline = {61, 63, 77, 86, 88, 90, 141, 142, 143};

TEST(ErrStruct, SweepOfCodesGivesEachItsFlagsAndWayOfBuildingText) {
  // 4000 lies far beyond the catalogue and 129 is the gap inside it; the loop below adds the range
  // from -2 to 500.
  std::vector<int64_t> codes = {4000, 129};
  for (int64_t code = -2; code <= 500; ++code) codes.push_back(code);
  for (const int64_t code : codes) {
    SCOPED_TRACE(code);
    err_struct err;
    err.code = code;
    // Marks the stream so that the output reveals whether an entry prints it, adds to it or
    // ignores it.
    err.message << "pre|";
    const std::string out = issue(err);
    // Zero and negative codes mean nothing to report: no output, not even the leading newline, and
    // no flag changes.
    if (code <= 0) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(err.stop, 0);
      EXPECT_EQ(err.code, code);
      continue;
    }
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], '\n');
    EXPECT_EQ(err.fatal, kFatal.count(code) ? 1 : 0);
    // Code 301 clears itself once issued; other positive codes stay in the record.
    EXPECT_EQ(err.code, code == 301 ? 0 : code);
    EXPECT_EQ(err.stop, kWarnings.count(code) || code == 301 ? 0 : 1);
    if (!has_entry(code)) {
      // Without an entry just the leading newline appears, yet stop is set as for any other error.
      EXPECT_EQ(out, "\n");
      EXPECT_EQ(err.message.str(), "pre|");
    } else if (code == 301 || code == 400) {
      EXPECT_EQ(out, "\npre|");
    } else if (kAppended.count(code)) {
      EXPECT_EQ(out.substr(0, 5), "\npre|");
      EXPECT_GT(out.size(), 5u);
      EXPECT_EQ(err.message.str(), out.substr(1));
    } else if (code == 4) {
      // Code 4 prints the stream followed by its own text, but does not store that text in the
      // stream.
      EXPECT_EQ(out.substr(0, 5), "\npre|");
      EXPECT_EQ(err.message.str(), "pre|");
    } else {
      EXPECT_EQ(out.find("pre|"), std::string::npos);
      EXPECT_GT(out.size(), 1u);
      EXPECT_EQ(err.message.str(), "pre|");
    }
    // 301 and 400 have no text of their own, so their last character is whatever the caller put in
    // the stream, here the bar.
    if (has_entry(code) && code != 301 && code != 400) {
      EXPECT_EQ(out.back() != '\n', kNoFinalNewline.count(code) == 1);
    }
  }
}

TEST(ErrStruct, SharedTextsAreIssuedAlike) {
  for (const auto& [a, b] : {std::pair<int64_t, int64_t>{28, 29}, {138, 140}}) {
    // Two fresh records are needed: 138 and 140 add to the stream, so a shared record would print
    // the first text again with the second.
    err_struct first;
    first.code = a;
    err_struct second;
    second.code = b;
    EXPECT_EQ(issue(first), issue(second));
  }
}

TEST(ErrStruct, CodeFourBuildsItsTextApartFromTheStream) {
  err_struct err;
  err.code = 4;
  err.set_file_kind("watershed mask");
  err.set_file_name("m.asc");
  // The first newline comes before any issued text; the second belongs to the text of code 4.
  EXPECT_EQ(issue(err), "\n\nError: Unable to open watershed mask file.\n  (File: m.asc)\n");
  EXPECT_EQ(err.stop, 1);
  EXPECT_EQ(err.message.str(), "");
}

TEST(ErrStruct, WarningLeavesItsCodePendingAndRepeats) {
  err_struct err;
  err.code = 55;
  const std::string text =
      "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n";
  EXPECT_EQ(issue(err), text);
  EXPECT_EQ(err.stop, 0);
  EXPECT_EQ(err.code, 55);
  EXPECT_EQ(issue(err), text);
}

// A reader that finds a code in the record must tell a warning still pending from its own
// failure: only an error code or a stop request counts.
TEST(ErrStruct, PendingWarningIsNoPendingError) {
  err_struct err;
  EXPECT_FALSE(error_pending(err));
  err.code = 55;
  issue(err);
  EXPECT_FALSE(error_pending(err));
  err.code = 4;
  EXPECT_TRUE(error_pending(err));
  err.code = 4000;  // no catalogue entry: an error all the same
  EXPECT_TRUE(error_pending(err));
  err.code = 0;
  err.stop = 1;
  EXPECT_TRUE(error_pending(err));
}

TEST(ErrStruct, ValuesAndFileTextsGoBetweenThePieces) {
  err_struct err;
  err.code = 12;
  err.value1 = 5;
  err.value2 = 3;
  EXPECT_EQ(issue(err),
            "\nError: The number of X-windows plot ordinates 5 is greater than the dimension of "
            "the array 3\n");

  err_struct big;
  big.code = 71;
  // Beyond 32 bits, to show that the value is printed in full.
  big.value1 = 5000000000;
  big.value2 = -7;
  big.set_file_name("ids.asc");
  EXPECT_EQ(issue(big), "\nIndex ID exceeds table limit, file: ids.asc [row 5000000000:col -7]\n");
}

TEST(ErrStruct, FreeTextIsIssuedUnchanged) {
  err_struct cleared;
  cleared.code = 301;
  cleared.message << "abc\n";
  EXPECT_EQ(issue(cleared), "\nabc\n");
  EXPECT_EQ(cleared.code, 0);
  EXPECT_EQ(cleared.stop, 0);

  err_struct fatal;
  fatal.code = 400;
  // The percent signs must come out as they are, so the free text cannot be used as a format.
  fatal.message << "50% done %s %d\n";
  EXPECT_EQ(issue(fatal), "\n50% done %s %d\n");
  EXPECT_EQ(fatal.fatal, 1);
  EXPECT_EQ(fatal.stop, 1);
}

TEST(ErrStruct, SecondAppendedCodeRepeatsTheFirstText) {
  err_struct err;
  err.code = 64;
  err.set_file_name("a.cmt");
  const std::string first = issue(err);
  EXPECT_EQ(first, "\nUnable to open Mapping Table file: a.cmt\n");
  // The record is reused and its stream still holds the first text, which is why the second output
  // begins with it.
  err.code = 65;
  err.set_file_name("b.asc");
  EXPECT_EQ(issue(err),
            "\nUnable to open Mapping Table file: a.cmt\nUnable to open index file b.asc\n");
}

TEST(ErrStruct, ThrownCopyCarriesTheAccumulatedTextAndKeepsAppending) {
  err_struct err;
  err.code = 400;
  err.stop = 1;
  err.value1 = 9;
  err.set_file_kind("kind");
  err.message << "Error: x\n";
  err_struct copy;
  try {
    // Throwing copies the record, and the handler then assigns it to copy, so both ways of copying
    // must carry the text. The copied stream must also write at its end: a string stream given
    // initial text normally writes from the start, which would let the next insertion overwrite
    // it.
    throw err_struct(err);
  } catch (const err_struct& thrown) {
    copy = thrown;
  }
  EXPECT_EQ(copy.value1, 9);
  EXPECT_STREQ(copy.file_kind, "kind");
  copy.message << "more\n";
  EXPECT_EQ(copy.message.str(), "Error: x\nmore\n");
  // The copies have streams of their own, so the source keeps its shorter text.
  EXPECT_EQ(err.message.str(), "Error: x\n");
  err_struct constructed(copy);
  constructed.message << "end\n";
  EXPECT_EQ(issue(constructed), "\nError: x\nmore\nend\n");
}

TEST(ErrStruct, LogFileReceivesTheSameBytes) {
  const scratch_folder folder;
  const std::string path = folder.file("summary.out");
  std::string printed;
  {
    // log is declared before err, which holds a pointer to it, and so outlives it. Leaving the
    // block closes the file before it is read back.
    gFILE log;
    ASSERT_TRUE(log.open(path.c_str(), "w"));
    err_struct err;
    err.log_file = &log;
    err.code = 400;
    err.message << "50% done\n";
    printed = issue(err);
    err.code = 55;
    printed += issue(err);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream logged;
  logged << in.rdbuf();
  EXPECT_EQ(logged.str(), printed);
}

TEST(ErrStruct, FileTextsAreCutToTheirFields) {
  err_struct err;
  // 3000 characters exceed the field. The first 2055 are kept, still ending in a null, since the
  // comparison below reads them as a C string.
  err.set_file_kind(std::string(3000, 'k').c_str());
  err.set_file_name(std::string(3000, 'n').c_str());
  EXPECT_EQ(std::string(err.file_kind), std::string(2055, 'k'));
  EXPECT_EQ(std::string(err.file_name), std::string(2055, 'n'));
}

}  // namespace
