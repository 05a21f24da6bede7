// qorkald's start-up on the straight-line case: the mode checks after the run record is open,
// the rounding of starting values to the template fields, and the restart data at start-up.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_runner.h"
#include "driver_program_fixture.h"
#include "estimation_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

namespace fs = std::filesystem;

// The lambda keeps its own copy of the lines, so the edit can be stored in a table row and applied
// later. Adding at the end leaves the numbers of the earlier lines as they were.
Edit append_lines(Lines text) {
  return [text](Lines& l) { l.insert(l.end(), text.begin(), text.end()); };
}

// Fixture R: the straight line in regularisation mode with one prior-information item.
Edit regularisation_case(const std::string& third_parameter = "") {
  Edit edit = both(set_line(3, "norestart regularisation"),
                   set_line(4, third_parameter.empty() ? "2 5 1 1 2" : "3 5 1 1 2"));
  edit = both(
      edit, append_lines({"* prior information", "pr1 1.0 * a = 1.0 1.0 regul", "* regularisation",
                          "1.107 1.15", "1.0 1.0e-10 1.0e10", "1.3 1.0e-6"}));
  // Insertions from the end backwards keep the earlier line numbers.
  edit = both(edit, insert_before(18, {"regul"}));
  if (!third_parameter.empty()) edit = both(edit, insert_before(16, {third_parameter}));
  return edit;
}

// Checks start-up by its exit status, its screen text and the files left in the master's folder.
// Messages are compared after flat(), so an expected message is written as one line with single
// spaces, however the program wraps it.
class QorkaldStartup : public QorkaldDriver {
 protected:
  // A refusal after the run record is open: exit 1, framed on the screen and in the record
  // without the record's opening part, no model run.
  void expect_stage_three_refusal(const Edit& edit, const std::string& args,
                                  const std::string& message) const {
    write_cases(edit);
    const auto result = run_alone(args);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(flat(result.out).find(message), std::string::npos) << result.out;
    // Joined with line ends so that flat() can split it again, while the unflattened text still
    // serves the search for the heading.
    std::string rec;
    for (const std::string& line : record()) rec += line + "\n";
    EXPECT_NE(flat(rec).find(message), std::string::npos) << rec;
    EXPECT_EQ(rec.find("Case dimensions:-"), std::string::npos) << rec;
    EXPECT_EQ(calls(), 0);
    EXPECT_TRUE(no_register_files());
  }
  // The screen text with its line breaks and frame indents taken out.
  static std::string flat(const std::string& text) {
    std::string out;
    for (const std::string& line : split(text)) {
      const std::size_t first = line.find_first_not_of(' ');
      // A blank line has no first character to start from, and substr(npos) would throw.
      if (first == std::string::npos) continue;
      if (!out.empty()) out += ' ';
      out += line.substr(first);
    }
    // Trailing blanks of a line survive the first pass: "lower " and "  upper" join as "lower
    // upper" with two spaces, and this pass leaves "lower upper".
    std::string squeezed;
    for (const char c : out) {
      // The empty test must come first, as back() on an empty string is undefined.
      if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
      squeezed += c;
    }
    return squeezed;
  }

  static std::vector<unsigned char> bytes(const fs::path& name) {
    const std::string text = read_file(name.string());
    return {text.begin(), text.end()};
  }
  // Reads four bytes in the machine's own byte order; memcpy avoids any alignment demand on the
  // offset. There is no range check, so the caller must make sure that at + 4 does not pass the
  // end.
  static std::int32_t int_at(const std::vector<unsigned char>& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(QorkaldStartup, RefusesModeSettingsAfterTheRunRecordIsOpen) {
  const std::string iw = "iw_obsgp none relative 1.0 0.1 10.0 g1 1.0 0.0";
  const Lines predict_obs = {"y6 0.0 1.0 predict"};
  const Edit prediction =
      both(both(set_line(3, "norestart prediction"), set_line(4, "2 6 1 0 2")),
           both(both(set_line(23, "y5 10.1 1.0 predict"), insert_before(24, predict_obs)),
                both(insert_before(18, {"predict"}),
                     append_lines({"* predictive analysis", "1", "1.207 1.25 2.0", "0.0 0.005",
                                   "0.0 0.05", "4 0.0 0.005 4"}))));
  // Each row should fail on its own check alone. The inverse weight without a group is therefore
  // set up in regularisation mode, since the mode check would otherwise refuse it first.
  const struct {
    std::string what;
    Edit edit;
    std::string message;
  } rows[] = {
      {"inverse weight outside regularisation",
       both(set_line(4, "3 5 1 0 1"), insert_before(16, {iw})),
       "At least one parameter defined in KALD control file is an inverse weight (\"iw_\") "
       "parameter. This is not allowed unless KALD runs in regularisation mode."},
      {"inverse weight of no group",
       regularisation_case("iw_nogroup none relative 1.0 0.1 10.0 g1 1.0 0.0"),
       "At least one parameter defined in KALD control file is an inverse weight parameter. "
       "However its corresponding observation group has not been defined."},
      {"two predictions", prediction,
       "Only one observation can belong to group `predict` in `* observation data` section of "
       "KALD control file case.kld."},
      {"as many re-used sensitivities as adjustable parameters",
       both(set_line(8, "0.1 senreuse"),
            insert_before(11, {"* sensitivity reuse", "0.5 2", "3 -1.0 no"})),
       "SENMAXREUSE must not be set higher than the number of adjustable parameters minus 1 in "
       "\"sensitivity reuse\" section of KALD control file."},
      {"covariance group with a prior-information item",
       both(both(set_line(4, "2 5 1 1 1"), set_line(17, "obsgp cov.mat")),
            append_lines({"* prior information", "pr1 1.0 * a = 1.0 1.0 obsgp"})),
       "If a covariance matrix is supplied, then an observation group can pertain to "
       "observations or prior information, but not both."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The covariance row's group has five observations and one prior-information item.
    fs::create_directories(m());
    // Removes the previous row's record, so that the text examined comes from this row's run.
    // Removing a file that does not exist is no error.
    fs::remove(m() / "case.rec");
    Lines identity;
    for (int i = 0; i < 6; ++i) {
      std::string line;
      for (int j = 0; j < 6; ++j) line += i == j ? " 1" : " 0";
      identity.push_back(line);
    }
    // Written for every row, though it matters to the row whose edit names cov.mat.
    write_lines((m() / "cov.mat").string(), identity);
    expect_stage_three_refusal(row.edit, "case", row.message);
  }
}

TEST_F(QorkaldStartup, StartingValuesAndBoundsTakeTheTemplatePrecision) {
  // The field of a in the template below, "$a   $", is six characters wide with its delimiters. So
  // 1.23456789 becomes 1.2346, -9.87654321 becomes -9.877 because the sign takes a place, and
  // 9.87654321 becomes 9.8765; the record shows these padded with zeros.
  write_cases(set_line(14, "a none relative 1.23456789 -9.87654321 9.87654321 g1 1.0 0.0"));
  for (const fs::path& dir : {m(), s()}) {
    write_lines((dir / "in.tpl").string(), {"ktf $", "$a   $ $b                    $"});
  }
  const Outcome o = run_pair({"case"});
  Lines rec = record();
  // On a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
  // emptied.
  for (std::string& line : rec) line.erase(line.find_last_not_of(' ') + 1);
  EXPECT_TRUE(in_order(rec, {" a            none              relative    1.23460       "
                             "-9.87700        9.87650"}))
      << o.out;
  EXPECT_GE(calls(), 1) << "the run goes on";
}

TEST_F(QorkaldStartup, BoundBeyondSinglePrecisionIsRefused) {
  // 1e40 fits a double but exceeds the largest single-precision value, about 3.4e38.
  write_cases(both(set_line(5, "1 1 single point"),
                   set_line(14, "a none relative 1.0 -10.0 1e40 g1 1.0 0.0")));
  const auto result = run_alone("case");
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_NE(flat(result.out)
                .find("Error writing parameter `a` lower or upper bound: exponent too "
                      "large or small for single precision protocol."),
            std::string::npos)
      << result.out;
  EXPECT_EQ(calls(), 0);
  // The run management record has its header but no settings lines yet.
  const Lines rmr_lines = rmr();
  // Without this check an empty record would pass the loop below unnoticed.
  EXPECT_TRUE(in_order(rmr_lines, {" RUN MANAGEMENT UNDERTAKEN USING QORKALD."}));
  for (const std::string& line : rmr_lines) {
    EXPECT_EQ(line.find("SLOW RUN DECLARATION FACTOR"), std::string::npos) << line;
  }
}

TEST_F(QorkaldStartup, FreshStartWritesTheFirstRestartRecord) {
  // With norestart on this line there would be no restart file to examine.
  write_cases(set_line(3, "restart estimation"));
  end_before_model_runs();
  (void)run_alone("case");
  const std::vector<unsigned char> b = bytes(m() / "case.rst");
  // Must stop the test on a wrong size, as int_at() below reads up to byte 36 unchecked.
  ASSERT_EQ(b.size(), 36u);
  // The outer values equal the byte length of the seven integers between them, 7 * 4 = 28; with
  // the two themselves that makes 36 bytes. The second value is 0 here and -6 after a finished
  // run.
  const std::int32_t wanted[9] = {28, 0, 2, 0, 0, 0, 0, 1, 28};
  for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(int_at(b, 4 * k), wanted[k]) << k;
}

TEST_F(QorkaldStartup, RestartRefusalsComeBeforeTheRunRecordIsReopened) {
  const std::string never =
      "Cannot restart: KALD was not instructed to record restart file on previous run.";
  const struct {
    std::string line3;
    std::string args;
    std::int32_t saved_iteration;  // 0: no case.rst
    std::string message;
  } rows[] = {
      {"norestart estimation", "case /r", 0, never},
      {"norestart estimation", "case /j", 0, never},
      {"restart estimation", "case /s", 0, "Cannot open file case.rst to read restart data."},
      {"restart estimation", "case /r", -6,
       "Cannot restart: previous KALD run was not halted "
       "prematurely."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args + " " + row.line3);
    write_cases(set_line(3, row.line3));
    if (row.saved_iteration != 0) {
      // The same nine integers that a finished run leaves, with -6 in second place.
      const std::int32_t mark[9] = {28, row.saved_iteration, 2, 0, 0, 0, 0, 1, 28};
      // The stream closes at the end of this block, so the bytes are on disk before the program
      // starts.
      std::ofstream out((m() / "case.rst").string(), std::ios::binary);
      out.write(reinterpret_cast<const char*>(mark), sizeof mark);
    }
    const auto result = run_alone(row.args);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(flat(result.out).find(row.message), std::string::npos) << result.out;
    // Holds across the rows because each of them is refused before a record could be created.
    EXPECT_FALSE(fs::exists(m() / "case.rec"));
    EXPECT_TRUE(no_register_files());
    // Keeps a written mark from reaching a later row that expects no restart file.
    fs::remove(m() / "case.rst");
  }
}

}  // namespace
}  // namespace kald::testing

#endif
