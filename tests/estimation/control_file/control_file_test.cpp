/*
 * Checks how a control file is read, by writing small files and comparing the return flag, the
 * exact message and the values left in global state. Most tests start from one reference file and
 * change a few of its lines, so a failure points at the changed entry. A table covers refusals;
 * the tests after it cover accepted variants, optional sections, prior information and the order
 * in which conflicting switches are reported. The last ones call the line-level helpers directly.
 * Because the results are global, a test that reads several times resets them before each further
 * read.
 */
#include "control_file.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "control_reading_fixture.h"
#include "run_manager_state.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// Lines are numbered from 1, as in the messages, so line n sits at index n - 1. The file must have
// at least n lines.
Edit remove_line(int n) {
  return [n](Lines& lines) { lines.erase(lines.begin() + (n - 1)); };
}
// Cuts the file off after line n, to test an early end. An n beyond the length would add empty
// lines instead.
Edit keep_lines(int n) {
  return [n](Lines& lines) { lines.resize(static_cast<std::size_t>(n)); };
}

// The base case read with the given switches.
class FrameReadingTest : public ControlReadingTest {
 protected:
  // Takes the same kinds of edit as the refusal table, but also passes the restart, p1 and f
  // switches. An empty edit leaves the reference file as it is.
  int read_reference(const Edit& edit = {}, std::int32_t restart = 0, std::int32_t p1 = 0,
                     std::int32_t fswitch = 0) {
    Lines lines = reference_lines();
    if (edit) edit(lines);
    write_lines("case.kld", lines);
    // Starts at a value that is neither success (0) nor refusal (1), so a reader that does not set
    // the flag fails the test.
    std::int32_t ifail = -1;
    read_kald_data_(ifail, restart, p1, fswitch, "case.kld");
    return ifail;
  }
};

// One row of the table. The first member becomes part of the test's name, so it has to be unique
// and made of letters, digits and underscores. The message is compared in full, including its
// punctuation.
struct RefusedCase {
  const char* what;
  Edit edit;
  const char* message;
};

// The parameter interface is added as a second base because the shared fixture has none of its
// own.
class ControlFileRefusal : public ControlReadingTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ControlFileRefusal, NamesTheLineAndTheFault) {
  EXPECT_EQ(read_case(GetParam().edit), 1);
  EXPECT_EQ(message(), GetParam().message);
}

const RefusedCase refused_cases[] = {
    {"no_kcf", remove_line(1), "KALD control file case.kld should begin with \"kcf\"."},
    {"no_control_data_header", remove_line(2),
     "Cannot find \"control data\" section header in KALD control file case.kld."},
    {"ends_in_control_data", keep_lines(6), "Unexpected end encountered to file case.kld."},
    {"comment_lines_counted",
     both(insert_after(2, {"# note", "++x"}), set_line(5, "maybe estimation")),
     "Illegal entry on line 5 of file case.kld. Check with TIRSOK."},
    {"hash_after_character_is_data", set_line(4, "2 3 1 0 1#x"),
     "Illegal entry on line 4 of file case.kld. Check with TIRSOK."},
    {"four_sizes", set_line(4, "2 3 1 0"),
     "Number of observation groups (NOBSGP) must be provided on line 4 of file case.kld."},
    {"three_sizes", set_line(4, "2 3 1"), "Insufficient entries on line 4 of file case.kld."},
    {"too_many_parameters", set_line(4, "1000000 3 1 0 1"),
     "Number of parameters exceeds upper limit of 1000000."},
    {"zero_parameters", set_line(4, "0 3 1 0 1"),
     "Illegal entry on line 4 of file case.kld. Check with TIRSOK."},
    {"negative_nparsec", set_line(4, "2 3 1 0 1 nparsec=-1"),
     "NPARSEC must be either zero or greater at line 4 of file case.kld."},
    {"unquoted_fileparfile_missing_quote", set_line(4, "2 3 1 0 1 fileparfile='a b"),
     "Cannot read FILEPARFILE filename on line 4 of file case.kld."},
    {"obsreref_without_number", set_line(5, "1 1 single point obsreref_"),
     "Cannot read integer following \"obseref_\" string."},
    {"obsreref_zero", set_line(5, "1 1 single point obsreref_0"),
     "Integer following \"obsreref_\" string must be positive."},
    {"obsreref_contradicted", set_line(5, "1 1 single point obsreref noobsreref"),
     "Contradictory values have been supplied for the \"obsreref\" variable."},
    {"orr_not_first_alone", set_line(5, "1 1 single point orr_not_first"),
     "\"ORR_NOT_FIRST appears on line 5 of KALD control file. However observation "
     "re-referencing is not switched on."},
    {"bad_precision", set_line(5, "1 1 quad point"),
     "Illegal entry on line 5 of file case.kld. Check with TIRSOK."},
    {"bad_jacfile", set_line(5, "1 1 single point 1 3 0"),
     "Illegal entry on line 5 of file case.kld. Check with TIRSOK."},
    {"slow_run_factor_too_small", set_line(6, "10.0 2.0 0.3 0.03 10 run_slow_fac=1.1"),
     "RUN_SLOW_FAC must be greater than 1.2 at line 6 of file case.kld."},
    {"slow_run_factor_twice",
     set_line(6, "10.0 2.0 0.3 0.03 10 run_slow_fac = 1.3 run_slow_fac=1.4"),
     "RUN_SLOW_FAC variable appears twice on line 6 of file case.kld."},
    {"keyword_among_first_five", set_line(6, "run_slow_fac=1.3 10.0 2.0 0.3 0.03 10"),
     "Illegal entry on line 6 of file case.kld. Check with TIRSOK."},
    {"lambda_factor_one", set_line(6, "10.0 1.0 0.3 0.03 10"),
     "The absolute value of RLAMFAC must be greater than 1.0 at line 6 of file case.kld."},
    {"zero_lambda_many_trials", set_line(6, "0.0 2.0 0.3 0.03 10"),
     "If RLAMBDA1 is supplied as zero then NUMLAM must be one at line 6 of file case.kld."},
    {"seventh_item_on_lambda_line", set_line(6, "10.0 2.0 0.3 0.03 10 1 1"),
     "Illegal entry on line 6 of file case.kld. Check with TIRSOK."},
    {"negative_jacupdate", set_line(6, "10.0 2.0 0.3 0.03 10 -1"),
     "JACUPDATE must be zero or positive at line 6 of file case.kld."},
    {"jacupdate_with_compression",
     both(set_line(4, "2 3 1 0 1 2"), set_line(6, "10.0 2.0 0.3 0.03 10 1")),
     "If JACUPDATE is greater than zero at line 6 of file case.kld then MAXCOMPDIM should be set "
     "to zero, thereby disabling Jacobian matrix compression."},
    {"absparmax_index_eleven", set_line(7, "5.0 5.0 0.001 absparmax(11)=1"),
     "ABSPARMAX index out of range at line 7 of file case.kld."},
    {"absparmax_zero", set_line(7, "5.0 5.0 0.001 absparmax(2)=0"),
     "ABSPARMAX variable negative at line 7 of file case.kld."},
    {"absparmax_twice", set_line(7, "5.0 5.0 0.001 absparmax(2)=1 absparmax(2)=3"),
     "ABSPARMAX index referenced twice at line 7 of file case.kld."},
    {"absparmax_without_index", set_line(7, "5.0 5.0 0.001 absparmax=1"),
     "Incorrect specification of ABSPARMAX data line 7 of file case.kld."},
    {"absparmax_leaves_two_items", set_line(7, "5.0 5.0 absparmax(1)=2"),
     "Insufficient non-ABSPARMAX entries on line 7 of file case.kld."},
    {"two_limits_only", set_line(7, "5.0 5.0"), "Insufficient entries on line 7 of file case.kld."},
    {"aui_twice", set_line(8, "0.1 aui aui"),
     "Illegal entry on line 8 of file case.kld. Check with TIRSOK."},
    {"unknown_switch_word", set_line(8, "0.1 3 maybe"),
     "Illegal entry on line 8 of file case.kld. Check with TIRSOK."},
    {"boundscale_and_noboundscale", set_line(8, "0.1 noboundscale boundscale"),
     "Illegal entry on line 8 of file case.kld. Check with TIRSOK."},
    {"zerosenval_single_command", set_line(8, "0.1 zerosenval=1e-5"),
     "SORVAN cannot be provided with a value for ZEROSENVAL unless it uses multiple model "
     "commands for derivatives calculation or employs observation re-referencing."},
    {"zero_threshold_below_warning", set_line(8, "0.1 jcowarnthresh=2 jcozerothresh=1"),
     " If values are supplied for both JCOWARNTHRESH and JCOZEROTHRESH, then the value supplied "
     "for the latter must exceed that supplied for the former."},
    {"hard_and_soft_stop", set_line(9, "30 0.01 3 3 0.01 3 hardstophours=1 softstophours=2"),
     "Either \"HARDSTOPHOURS\" or \"SOFTSTOPHOURS\" can appear on line 9 of file case.kld, but "
     "not both."},
    {"zero_stop_hours", set_line(9, "30 0.01 3 3 0.01 3 hardstophours=0"),
     "HARDSTOPHOURS must be greater than zero at line 9 of file case.kld."},
    {"lastrun_two", set_line(9, "30 0.01 3 3 0.01 3 0 2"),
     "LASTRUN control variable must be set to either 1 or 0 on line 9 of KALD control file."},
    {"schedule_file_missing", set_line(9, "30 0.01 3 3 0.01 3 0 1 nothere.txt"),
     "Cannot open file nothere.txt cited at line 9 of KALD control file."},
    {"five_stop_settings", set_line(9, "30 0.01 3 3 0.01"),
     "Insufficient entries on line 9 of file case.kld."},
    {"jcosave_contradicted", set_line(10, "1 1 1 jcosave nojcosave"),
     "Contradictory entries on line 10 of KALD control file case.kld."},
    {"parameter_data_first", set_line(11, "* parameter data"),
     "\"Parameter groups\" header expected at line 11 of file case.kld."},
    {"no_groups_header_at_end", keep_lines(10), "Unexpected end encountered to file case.kld."},
};

// The names come from the rows, so inserting a row does not rename the others as index-based names
// would.
INSTANTIATE_TEST_SUITE_P(Table, ControlFileRefusal, ::testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ControlReadingTest, RefusesMissingControlFile) {
  // Begins as success, so the 1 expected below has to come from the reader itself.
  std::int32_t ifail = 0;
  read_kald_data_(ifail, 0, 0, 0, "missing.kld");
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(), "Cannot open KALD control file missing.kld.");
}

// Three sizes are too few, which serves here to provoke a message. The same refusal in the table
// shows the name without quotes; the blank is what adds them.
TEST_F(ControlReadingTest, QuotesAFileNameWithABlank) {
  EXPECT_EQ(read_case(set_line(4, "2 3 1"), "my case.kld"), 1);
  EXPECT_EQ(message(), "Insufficient entries on line 4 of file \"my case.kld\".");
}

// The counterpart to the table: forms close to refused ones that must pass. For example, a slow
// run factor of 1.2 is accepted where 1.1 is refused, and a # after a blank starts a comment where
// 1#x is refused. Free text before the control data header is passed over, and so is a prior
// information section while its count is 0.
TEST_F(FrameReadingTest, AcceptsVariantsOfTheFrame) {
  const Edit accepted[] = {
      set_line(1, "KCF extra words"),
      set_line(4, "2 3 1 0 1  # sizes"),
      set_line(6, "10.0 2.0 0.3 0.03 10 run_slow_fac=1.2"),
      set_line(6, "10.0 2.0 0.3 0.03 10 lamforgive nolamforgive 2"),
      insert_after(1, {"", "   ", "  # indented comment", "anything before the header"}),
      set_line(11, "* GROUP DEFINITIONS"),
      insert_after(26, {"* prior information", "never read while NPRIOR is 0"}),
  };
  for (const Edit& edit : accepted) {
    // Each read leaves its results in global state, so every variant starts from a reset one.
    kald_data_reset();
    EXPECT_EQ(read_reference(edit), 0) << message();
  }
}

// Every line gets a carriage return, as when a Windows file is read elsewhere. One that was not
// removed would show at the end of the model command.
TEST_F(FrameReadingTest, ReadsWindowsLineEnds) {
  EXPECT_EQ(read_reference([](Lines& lines) {
              for (std::string& line : lines) line += '\r';
            }),
            0)
      << message();
  EXPECT_EQ(kalddata.kaldmode, 1);
  EXPECT_EQ(kalddata.comlin(1).trimmed(), "model.sh");
}

TEST_F(FrameReadingTest, PassesOverSimultaneousIncrementsSection) {
  EXPECT_EQ(
      read_reference(insert_after(10, {"* simultaneous increments", "1 2 3", "# x", "4 5 6"})), 0)
      << message();
  EXPECT_EQ(kalddata.has_simul_section, 1);
  EXPECT_EQ(kalddata.has_rsi_section, 0);
}

// Two sections in a row come before the groups. The first one's values are stored; the second has
// a line that is no valid data, so it must be passed over.
TEST_F(FrameReadingTest, ReadsMethodSectionsBeforeTheGroups) {
  EXPECT_EQ(read_reference(insert_after(
                10, {"* singular value decomposition", "1", "10 1e-6", "0", "* rsi", "skipped"})),
            0)
      << message();
  EXPECT_EQ(kalddata.svdmode, 1);
  EXPECT_EQ(kalddata.maxsing, 10);
  EXPECT_EQ(kalddata.has_rsi_section, 1);
}

// The weight 3.0 is stored as 9.0. The first observation's weight is 1 either way, so the second
// one carries the proof.
TEST_F(FrameReadingTest, SquaresTheWeightsAtTheEnd) {
  ASSERT_EQ(read_reference(set_line(20, "o2 2.0 3.0 obsgp")), 0) << message();
  EXPECT_EQ(kalddata.owght(1), 1.0);
  EXPECT_EQ(kalddata.owght(2), 9.0);
  EXPECT_EQ(kalddata.di_par.size(), 1);
  EXPECT_EQ(kalddata.di_parent.size(), 1);
}

// A slave stops after the model input and output files: the prior information is never read.
TEST_F(FrameReadingTest, SlaveReadsNoPriorInformation) {
  const Edit with_prior = [](Lines& lines) {
    lines[3] = "2 3 1 1 1";
    lines.insert(lines.end(), {"* prior information", "pi1 2*p1 = 1 1 obsgp"});
  };
  EXPECT_EQ(read_reference(with_prior), 1);
  EXPECT_EQ(message(), "Error reading prior information from line 28 of file case.kld");

  kald_data_reset();
  // Set after the reset, so the reset cannot undo it. The same file now passes, which shows that
  // the bad item was not read.
  qorkald.qorslave = 1;
  EXPECT_EQ(read_reference(with_prior), 0) << message();
  EXPECT_EQ(kalddata.x.rows(), 1);
  EXPECT_EQ(kalddata.x.cols(), 1);
  EXPECT_EQ(kalddata.maxcompdim, 1);
  EXPECT_EQ(kalddata.owght(3), 1.0);
}

// MAXCOMPDIM 2 is the general compressed layout with room for one element.
TEST_F(FrameReadingTest, StoresPriorInformationWithRoomForOneElement) {
  // Builds an edit around one prior information item. The sixth size is MAXCOMPDIM.
  const auto with_prior = [](const std::string& item) {
    return [item](Lines& lines) {
      lines[3] = "2 3 1 1 1 2";
      lines.insert(lines.end(), {"* prior information", item});
    };
  };
  ASSERT_EQ(read_reference(with_prior("pi1 2.0 * p1 = 1 1 obsgp")), 0) << message();
  EXPECT_EQ(kalddata.ncompdim, 1);
  // The item's row follows the three observations, so it is row 4, and p1 is the first parameter;
  // its single element therefore has index 4. Its weight also stands at position 4.
  EXPECT_EQ(kalddata.ixc(1), 4);
  EXPECT_EQ(kalddata.xc(1), 2.0);
  EXPECT_EQ(kalddata.owght(4), 1.0);

  // Two parameters in the item need two elements. The second finds no room, and the read is
  // refused instead of writing past the end.
  kald_data_reset();
  EXPECT_EQ(read_reference(with_prior("pi1 1.0 * p1 + 2.0 * log(p2) = 3 1 obsgp")), 1);
  EXPECT_EQ(message(), "MAXCOMPDIM must be set larger for greater compressed storage capacity.");
}

// Each refused row sets the p1 switch as well, so several conflicts are present at once and the
// message shows which is checked first: re-referencing, then the restart values, then p1. The last
// row has p1 alone. Moving a check in the reader changes these messages.
TEST_F(FrameReadingTest, ChecksTheFileSuiteSwitchInItsOrder) {
  const struct {
    Edit edit;
    std::int32_t restart;
    std::int32_t p1;
    const char* message;
  } cases[] = {
      {set_line(5, "1 1 single point obsreref"), 1, 1,
       "KALD cannot be run using the \"/f\" switch if observation re-referencing functionality is "
       "implemented."},
      {{}, 5, 1, "KALD cannot be run with both the \"/i\" and \"/f\" switches."},
      {{}, 6, 1, "KALD cannot be started with both the \"/f\" and \"/i\" switches."},
      {{},
       4,
       1,
       "KALD cannot be restarted if run with the \"/f\" switch. See KALD documentation for other "
       "ways in which a prematurely-terminated \"/f-switch\" run can be restarted."},
      {{}, 0, 1, "KALD cannot be run with both the \"/f\" and \"/p1\" switches."},
  };
  for (const auto& c : cases) {
    kald_data_reset();
    EXPECT_EQ(read_reference(c.edit, c.restart, c.p1, 1), 1);
    EXPECT_EQ(message(), c.message);
  }
  // Without any conflict the f switch is accepted, and noptmax has to end at -3.
  kald_data_reset();
  EXPECT_EQ(read_reference({}, 0, 0, 1), 0) << message();
  EXPECT_EQ(kalddata.noptmax, -3);
}

TEST_F(FrameReadingTest, ChecksMultipleCommandsBeforeTheRestartSwitch) {
  EXPECT_EQ(read_reference(
                [](Lines& lines) {
                  lines[4] = "1 1 single point 2 0 0";
                  lines.insert(lines.begin() + 23, "model2.sh");
                },
                1, 0, 1),
            1);
  EXPECT_EQ(message(),
            "If multiple model command lines are employed KALD cannot be run using the \"/f\" "
            "switch.");
}

// The refusal needs four things together: MAXCOMPDIM above 1, more than one prior item, external
// derivatives and restart value 2. The first read has all four.
TEST_F(FrameReadingTest, RestartFromJacobianNeedsUncompressedPriorWithExternalDerivatives) {
  const std::string only_r =
      "If MAXCOMPDIM is greater than 1, and if NPRIOR is greater than 1 and if derivatives are "
      "read from an external derivatives file then the only allowed KALD restart setting is "
      "\"/r\".";
  const auto lines = [](const char* sizes, const char* files) {
    return both(set_line(4, sizes), set_line(5, files));
  };
  EXPECT_EQ(read_reference(lines("2 3 1 2 1 2", "1 1 single point 1 1 0"), 2), 1);
  EXPECT_EQ(message(), only_r);
  // Each row takes away one of the four conditions: MAXCOMPDIM 1, no external derivatives, one
  // prior item, or restart value 1.
  for (const auto& [sizes, files, restart] :
       {std::tuple{"2 3 1 2 1 1", "1 1 single point 1 1 0", 2},
        std::tuple{"2 3 1 2 1 2", "1 1 single point 1 0 0", 2},
        std::tuple{"2 3 1 1 1 2", "1 1 single point 1 1 0", 2},
        std::tuple{"2 3 1 2 1 2", "1 1 single point 1 1 0", 1}}) {
    kald_data_reset();
    // The result is ignored because these files announce prior information without containing it,
    // so the read may stop for another reason. What counts is that the reason is a different one.
    read_reference(lines(sizes, files), restart);
    EXPECT_NE(message(), only_r) << sizes << " / " << files << " / " << restart;
  }
}

// A # opens a comment at the start of the text or after a blank or tab, but not directly after a
// character or inside quotes. A line holding just a tab counts as data, and a tab before a comment
// stays, since trimming removes blanks only.
TEST(SkipLine, ClassifiesLinesAndCutsComments) {
  const struct {
    const char* line;
    bool skipped;
    const char* kept;
  } cases[] = {
      {"", true, ""},
      {"    ", true, ""},
      {"  # comment", true, ""},
      {"++ note", true, ""},
      {"   1 2 # three", false, "1 2"},
      {"1 2\t# tab", false, "1 2\t"},
      {"1 2#3", false, "1 2#3"},
      {"file 'a # b' x", false, "file 'a # b' x"},
      {"file \"a # b\" # c", false, "file \"a # b\""},
      {"\t", false, "\t"},
  };
  for (const auto& c : cases) {
    FixedText<40> line(c.line);
    EXPECT_EQ(skipline_(line.span()), c.skipped) << c.line;
    // For a skipped line the expected text is a placeholder, so what remains in the buffer is not
    // checked.
    if (!c.skipped) {
      EXPECT_EQ(line.trimmed(), c.kept) << c.line;
    }
  }
}

// Either spelling in the file has to match, and the stored line then carries the spelling that was
// asked for. The line number shows that the search stopped on the header itself.
TEST_F(ControlReadingTest, FindsRegularizationHeaderAsRegularisation) {
  write_lines("h.kld", {"x", "* REGULARIZATION", "y"});
  ControlFile file;
  ASSERT_TRUE(file.open("h.kld"));
  file.set_quoted_name("h.kld");
  std::int32_t ifail = -1;
  find_header_(ifail, file, "* regularisation", kalddata.cline.span());
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(kalddata.cline.trimmed(), "* regularisation");
  EXPECT_EQ(file.line_number(), 2);
  // The header does not occur in the file, so this search runs to the end. The message gives its
  // name without the leading asterisk.
  find_header_(ifail, file, "* prior information", kalddata.cline.span());
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(message(),
            "Cannot find \"prior information\" section header in KALD control file "
            "h.kld.");
}

// The first line has 2500 characters for a buffer of 2000. The other 500 must be dropped: if they
// came back as the next read, the second text and the line count of 2 would both be wrong.
TEST_F(ControlReadingTest, CutsLinesLongerThanTheLineBuffer) {
  write_lines("long.kld", {std::string(2500, 'a'), "next"});
  ControlFile file;
  ASSERT_TRUE(file.open("long.kld"));
  FixedText<2000> line;
  ASSERT_EQ(file.read_line(line.span()), ReadStatus::ok);
  EXPECT_EQ(line.len_trim(), 2000u);
  ASSERT_EQ(file.read_line(line.span()), ReadStatus::ok);
  EXPECT_EQ(line.trimmed(), "next");
  EXPECT_EQ(file.line_number(), 2);
}

}  // namespace
}  // namespace kald::testing
