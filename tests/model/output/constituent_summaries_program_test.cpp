// The constituent summaries of whole runs: the pond's end-of-run overland and global sections,
// its event-report block and the end-of-run files around them, the decaying pond's closing
// balance, the infiltrating pond's soil column, the valley's channel section of the event report
// and the shipped example's closing summaries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "pond_project.h"
#include "program_folder_test.h"
#include "program_runner.h"
#include "valley_project.h"

namespace {

// Either sign of a zero error is accepted.
std::string unsigned_zeros(std::string text) {
  // Only the sign is overwritten, with a blank, so the text keeps its length and columns: "-0.0000
  // percent" becomes " 0.0000 percent". The search can resume at the same position because the
  // blank no longer matches. The pattern needs four decimals, so a two-decimal "-0.00" is left as
  // it is.
  for (std::size_t at = text.find("-0.0000"); at != std::string::npos;
       at = text.find("-0.0000", at)) {
    text[at] = ' ';
  }
  return text;
}

// The number after `label` (and its blanks or fill) on the first line that starts with it.
double value_after(const std::string& text, const std::string& label) {
  // The leading newline ties the label to the start of a line. A label on the very first line of
  // the text is therefore not found, which matters when the text was cut by from().
  const std::size_t at = text.find("\n" + label);
  // NaN fails every near, less-than and greater-than check, so a missing label shows up as a test
  // failure and not as a zero.
  if (at == std::string::npos) return std::nan("");
  // The extra 1 steps over the newline that was part of the search. The loop below also swallows
  // dots, so the number must begin with a digit or sign: "0.50" reads correctly, while ".50" would
  // read as 50.
  std::size_t p = at + 1 + label.size();
  while (p < text.size() && (text[p] == ' ' || text[p] == '.')) ++p;
  // Parsing stops at the first character that is not part of a number, so a trailing "percent"
  // does no harm. If a word follows the label instead of a number, the result is 0, so labels must
  // be given in full.
  return std::strtod(text.c_str() + p, nullptr);
}

std::string from(const std::string& text, const std::string& start) {
  // The last occurrence is taken, which selects the closing section when the same heading or line
  // turns up earlier in the summary. An absent start gives an empty string, which value_after()
  // then turns into NaN.
  const std::size_t at = text.rfind(start);
  return at == std::string::npos ? std::string() : text.substr(at);
}

// Each test runs the real program in the fixture's folder dir_ and then compares the files it
// leaves there. The helpers cover the pond runs that must succeed; tests that expect a failure or
// use another project call the runner themselves.
class ConstituentSummariesProgramTest : public program_folder_test {
 protected:
  // Writes the pond inputs with the given decay, appends the cards to the common project text,
  // runs it and returns the summary. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value, so after a failed run the caller still goes on with whatever
  // q.sum holds.
  std::string run_pond(const std::string& decay, const std::string& cards) {
    pond_project::write_inputs(dir_, decay);
    write("q.prj", pond_project::kBase + pond_project::kStill + cards);
    const program_runner::program_result r = run_in_folder(VESKA_BIN, "q.prj");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A zero exit status is not enough here: a message about something "not built" on the error
    // stream fails the test as well.
    EXPECT_EQ(r.err.find("not built"), std::string::npos) << r.err;
    return read("q.sum");
  }
  std::string run_a() { return run_pond("0", pond_project::kRunA); }
};

TEST_F(ConstituentSummariesProgramTest, PondSummaryEndsWithItsOverlandAndGlobalSummaries) {
  const std::string summary = run_a();
  const std::string overland =
      " *************   Overland Transport Summaries   **************** \n\n";
  // The comparison covers everything from the last overland heading to the end of the file, so any
  // text added after the global balance line breaks it too. With no decay, infiltration or
  // outflow, the 80.00 Kg stay in place in both sections.
  EXPECT_EQ(unsigned_zeros(from(summary, "\n\n" + overland)),
            "\n\n" + overland +
                "\n\nOverland Constituent Transport Summary for Constituent     1 (Tracer)\n"
                "Amounts are total for simulations in (Kg) \n \n"
                "Initial Dissolved mass on ov           80.00 \n"
                "Final Dissolved mass on ov             80.00 \n\n"
                "Initial undissolved mass                0.00 \n"
                "Final undissolved mass                  0.00 \n\n"
                "Point source mass gain                  0.00 \n"
                "Precipitation mass gain                 0.00 \n"
                "Uptake from soil                        0.00 \n\n"
                "Mass loss to infiltration               0.00 \n"
                "Outlet mass flux                        0.00 \n"
                "Mass decay loss on overland             0.00 \n\n\n"
                "Contam mass balance error               0.0000 percent \n"
                "\n\n *************   Global Transport Summaries   **************** \n\n"
                "\n \nContaminant Transport Global Summary for Contaminant     1 \n"
                "Amounts are total for simulations in (Kg) \n \n"
                "Total initial mass                     80.00 \n"
                "Total final Mass                       80.00 \n \n"
                "Point source inputs                     0.00\n"
                "Precipitation inputs                    0.00 \n"
                "Flux from GW to streams                 0.00 \n"
                "Total mass out of system                0.00 \n \n"
                "Mass decay loss                         0.00 \n\n"
                "Contam mass balance error               0.0000 percent \n");
  // The header spans 30 in both directions over 3 rows and 3 columns, so a cell is 10 wide.
  EXPECT_EQ(read("satsource_file"),
            "north:   1030.00\nsouth:   1000.00\neast:    530.00\nwest:    500.00\nrows:     3\n"
            "cols:     3\n0 0 0 \n0 0 0 \n0 0 0 \n");
  std::string outlet;
  // Values are laid out ten to a line: the 10th is followed by a newline and the others by a
  // blank. The 13 values give lines of ten and three, and the file ends in a blank without a
  // closing newline.
  for (int k = 1; k <= 13; ++k) outlet += std::string("     0.0000") + (k == 10 ? "\n" : " ");
  EXPECT_EQ(read("v.hyd"), "VEISKA_VUL_HYDROGRAPH_FILE\n0\n20050601\n0\n30\n13\n" + outlet);
}

TEST_F(ConstituentSummariesProgramTest, UnwritableSatSourceMapComesAfterTheSummariesAndDepthMap) {
  // A directory already holding the output name makes opening it for writing fail, which provokes
  // the error without touching permissions.
  std::filesystem::create_directory(dir_ / "satsource_file");
  pond_project::write_inputs(dir_);
  // The project is the same as in run_a(), but that helper expects exit status 0 and so cannot be
  // used for this run.
  write("q.prj", pond_project::kBase + pond_project::kStill + pond_project::kRunA);
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "q.prj");
  EXPECT_EQ(r.status, 160) << r.out << r.err;
  EXPECT_NE(r.out.find("Can't open map for writing out sat. source info: satsource_file\n"),
            std::string::npos)
      << r.out;
  // Finding the finished global balance in q.sum shows that the summaries were written before the
  // run stopped.
  const std::string global = from(unsigned_zeros(read("q.sum")), " *************   Global");
  EXPECT_NE(global.find("Mass decay loss                         0.00 \n\n"
                        "Contam mass balance error               0.0000 percent \n"),
            std::string::npos)
      << global;
  // The two files fix the order of the output steps: the depth map already exists when the map
  // fails to open, and the hydrograph, which would come later, was never written.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "fg.asc"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "v.hyd"));
}

TEST_F(ConstituentSummariesProgramTest, PondEventBlockKeepsEveryDecimalPointInColumn66) {
  const std::string summary = run_a();
  const std::string title =
      "Overland Contaminant Transport Summary for Tracer \n"
      "Amounts are total mass for event in (Kg) \n \n";
  const std::size_t at = summary.find(title);
  ASSERT_NE(at, std::string::npos) << summary;
  struct value_line {
    const char* label;  // empty: an empty line
    double value;
  };
  // The table follows the printed order, empty lines included, because the loop below consumes
  // exactly one line of the summary per entry.
  const value_line lines[] = {{"Initial Dissolved Mass on Overland", 80.0},
                              {"Final Dissolved Mass on Overland", 80.0},
                              {"", 0.0},
                              {"Initial undissolved mass", 0.0},
                              {"Final undissolved mass", 0.0},
                              {"", 0.0},
                              {"Point source mass gain", 0.0},
                              {"Precipitation gain", 0.0},
                              {"Uptake from soil", 0.0},
                              {"", 0.0},
                              {"Infiltration", 0.0},
                              {"Outlet flux", 0.0},
                              {"Decay loss", 0.0},
                              {"Negative mass", 0.0},
                              {"", 0.0},
                              {"Dissolved mass balance error %", 0.0}};
  // p is the start of the next unread line. It moves past the newline before the checks, so the
  // continue for an empty line cannot leave it behind.
  std::size_t p = at + title.size();
  for (const value_line& l : lines) {
    const std::size_t end = summary.find('\n', p);
    ASSERT_NE(end, std::string::npos);
    const std::string line = summary.substr(p, end - p);
    p = end + 1;
    SCOPED_TRACE(line);
    if (l.label[0] == '\0') {
      EXPECT_TRUE(line.empty());
      continue;
    }
    const std::string label = l.label;
    ASSERT_TRUE(line.starts_with(label + " .")) << line;
    // The fill dots run from one blank after the label up to index 49, so whatever the label's
    // length, the number field begins at index 50.
    EXPECT_EQ(line.find_first_not_of('.', label.size() + 1), 50u);
    // Searching from index 50 skips the fill, which consists of dots itself and would otherwise be
    // taken for the decimal point.
    const std::size_t point = line.find('.', 50);
    EXPECT_EQ(point + 1, 66u);
    // With the point at index 65, two decimals end the line at 68 characters. The percentage line
    // carries four decimals and so has 70.
    EXPECT_EQ(line.size(), label.back() == '%' ? 70u : 68u);
    EXPECT_NEAR(std::strtod(line.c_str() + 50, nullptr), l.value, 1e-9);
  }
}

TEST_F(ConstituentSummariesProgramTest, DecayingPondClosesItsOverlandAndGlobalBalances) {
  const std::string summary =
      run_pond("8.64", pond_project::kTransport + "FLOOD_GRID \"fg.vul\"\n");
  const std::string overland = from(summary, "Overland Constituent Transport Summary for");
  const double initial = value_after(overland, "Initial Dissolved mass on ov");
  const double final_mass = value_after(overland, "Final Dissolved mass on ov");
  const double decay = value_after(overland, "Mass decay loss on overland");
  const double outlet = value_after(overland, "Outlet mass flux");
  EXPECT_DOUBLE_EQ(initial, 80.0);
  // Each of the three summed values is printed with two decimals and can be off by 0.005, which
  // gives the tolerance of 0.015.
  EXPECT_NEAR(final_mass + decay + outlet, initial, 0.015);
  // First-order decay with exponent 0.366 leaves about 69.35 % of the mass, so 80 Kg lose about
  // 24.52 Kg. The tolerance is one percent of that loss.
  EXPECT_NEAR(decay, 80.0 * (1.0 - std::exp(-0.366)), 0.01 * 24.52);
  const std::string errors = unsigned_zeros(summary.substr(summary.rfind("Overland Transport")));
  // The same error line closes both sections. The start of the next heading after it identifies
  // the overland one; the check on the end of the text below covers the global one.
  EXPECT_NE(errors.find("Contam mass balance error               0.0000 percent \n\n\n *****"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(errors.ends_with("Contam mass balance error               0.0000 percent \n"))
      << errors;
  // The summary is cut at the global section first because the overland line "Mass decay loss on
  // overland" starts with the same label and would be matched instead, giving 0.
  EXPECT_NEAR(value_after(from(summary, "Total initial mass"), "Mass decay loss"), decay, 0.005);
  const std::string flood = read("fg.vul");
  EXPECT_TRUE(
      flood.starts_with("DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1021\nND 9\nNC 9\n"
                        "NAME flood_grid\nTS 1 61.000000\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"))
      << flood;
  EXPECT_TRUE(flood.ends_with("\n0.000000\nENDDS\n")) << flood;
}

TEST_F(ConstituentSummariesProgramTest, BinaryMaxDepthDatasetOfThePondEndsWith210) {
  run_pond("8.64", "MAPPING_TABLE \"mt.cmt\"\nOV_CON_TRANS\nMAP_TYPE 2\nFLOOD_GRID \"fg.vul\"\n");
  const std::string flood = read("fg.vul");
  // The exact size is asserted first, since the copy below reads the last eight bytes, from 268 to
  // 276, and would run past the end of a shorter file.
  ASSERT_EQ(flood.size(), 276u);
  int64_t end = 0;
  // Copying the bytes avoids reading an integer through a pointer that may be misaligned.
  std::memcpy(&end, flood.data() + 268, sizeof end);
  EXPECT_EQ(end, 210);
}

TEST_F(ConstituentSummariesProgramTest, SoilColumnBooksWhatTheOverlandLosesToInfiltration) {
  // Naming the type of the first pair settles the element type of the list, so the remaining
  // entries can be plain braces.
  for (const auto& [name, value] :
       {std::pair{"ks.asc", "1.0"}, {"hc.asc", "10"}, {"phi.asc", "0.45"}, {"thi.asc", "0.25"}}) {
    write(name, pond_project::map_of(value, value));
  }
  const std::string summary =
      run_pond("0", pond_project::kTransport +
                        "GREEN_AMPT\nCONDUCTIVITY \"ks.asc\"\nCAPILLARY \"hc.asc\"\n"
                        "POROSITY \"phi.asc\"\nMOISTURE \"thi.asc\"\nSOIL_CON_TRANS\n");
  EXPECT_NE(summary.find("\n\nSoil Contaminant Transport Summary for Tracer \n\n"),
            std::string::npos)
      << summary;
  // The event report has its own soil block, titled "Soil Contaminant"; the "Soil Constituent"
  // title picks the end-of-run one.
  const std::string soil = from(summary, "Soil Constituent Transport Summary for Tracer \n");
  const std::string overland = from(summary, "Overland Constituent Transport Summary for");
  const double into_soil = value_after(soil, "Mass added by infiltration");
  const double off_surface = value_after(overland, "Mass loss to infiltration");
  // Unless a real amount infiltrates, the comparisons below would hold trivially with zeros on
  // both sides.
  ASSERT_GT(off_surface, 1.0) << summary;
  EXPECT_NEAR(into_soil, off_surface, 0.005 * off_surface);
  // Decay is set to 0 in this run, so the mass that entered the soil must still be there at the
  // end, to within print rounding.
  EXPECT_NEAR(value_after(soil, "Final Mass in Soil Column"), into_soil, 0.005);
  EXPECT_LT(std::fabs(value_after(soil, "Soil mass balance error")), 0.5) << soil;
  EXPECT_LT(
      std::fabs(value_after(from(summary, "Total initial mass"), "Contam mass balance error")), 0.5)
      << summary;
}

TEST_F(ConstituentSummariesProgramTest, ValleyChannelSectionListsItsLinesAndCloses) {
  valley_project::tracer::write_inputs(dir_, "60", true, "10.0");
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "valley.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string summary = read("valley.sum");
  const std::string title =
      "Channel Contaminant Transport Summary for tracer \n"
      "Amounts are total for event in (Kg) \n \n"
      "Dissolved State Mass Balance... \n \n";
  const std::size_t at = summary.find(title);
  ASSERT_NE(at, std::string::npos) << summary;
  // The section is cut before the next "THE FOLLOWING", so that labels repeated later in the
  // summary cannot satisfy the checks.
  const std::string section = summary.substr(at, summary.find("THE FOLLOWING", at) - at);
  std::size_t previous = 0;
  for (const char* label :
       {"Initial Dissolved Mass in Channels", "Final Dissolved Mass in Channels",
        "Mass gain from overland", "Point source mass gain", "Outlet mass flux", "Mass decay loss",
        "Contam mass balance error %"}) {
    const std::size_t p = section.find(std::string("\n") + label + " ");
    ASSERT_NE(p, std::string::npos) << label << "\n" << section;
    // Each label must start further on than the one before it, which checks the printed order as
    // well as the presence of the lines. The title precedes the first label, so that position is
    // above 0 too.
    EXPECT_GT(p, previous) << label;
    previous = p;
  }
  EXPECT_NEAR(value_after(section, "Point source mass gain"), 1.80, 0.005);
  // The percent sign belongs to the label here: without it, parsing would begin at "%" and return
  // 0 whatever the error was.
  EXPECT_LT(std::fabs(value_after(section, "Contam mass balance error %")), 0.5) << section;
}

TEST_F(ConstituentSummariesProgramTest, ShippedExampleSummaryEndsWithItsTransportSummaries) {
  // The example is run from a copy, so its outputs land in the test folder and not in the source
  // tree.
  std::filesystem::copy(std::filesystem::path(SUITE_SOURCE_DIR) / "examples" / "watershed", dir_,
                        std::filesystem::copy_options::recursive);
  const program_runner::program_result r = run_in_folder(VESKA_BIN, "example.prj");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string summary = read("example.sum");
  const std::size_t overland = summary.rfind("Overland Transport Summaries");
  const std::size_t global = summary.rfind("Global Transport Summaries");
  ASSERT_NE(overland, std::string::npos) << summary;
  // This has to stop the test when the heading is missing, because substr(global) below would
  // throw for a position past the end.
  ASSERT_NE(global, std::string::npos) << summary;
  EXPECT_LT(overland, global);
  // The contaminant comes first, then the nutrient species from the module's first one.
  EXPECT_NE(summary.find("Overland Constituent Transport Summary for Constituent     1 (Tracer)\n",
                         overland),
            std::string::npos)
      << summary;
  EXPECT_LT(summary.find("(Tracer)\n", overland),
            summary.find("Overland Constituent Transport Summary for Nitrite (NO2-) \n", overland));
  const std::string tail = summary.substr(global);
  EXPECT_NE(tail.find("Contaminant Transport Global Summary for Contaminant     1 \n"),
            std::string::npos)
      << tail;
  EXPECT_NE(tail.find("Contaminant Transport Global Summary for Ammonium (NH4+) \n"),
            std::string::npos)
      << tail;
  EXPECT_TRUE(
      tail.ends_with("DLV dm/dt Summary\n  Total dm/dt in:          0.0000\n"
                     "  Total dm/dt out:         0.0000\n\n"))
      << tail;
  // Every balance of the example's transport closes.
  int balances = 0;
  // The search starts at the last overland heading, so it takes in the balance lines of the
  // overland and global sections for each constituent, whatever words precede "mass balance
  // error".
  for (std::size_t at = summary.find("mass balance error", overland); at != std::string::npos;
       at = summary.find("mass balance error", at + 1)) {
    // The phrase is 18 characters long, so at + 18 is the first position after it; the blanks that
    // follow are skipped to reach the number.
    const double error =
        std::strtod(summary.c_str() + summary.find_first_not_of(' ', at + 18), nullptr);
    EXPECT_LT(std::fabs(error), 0.5) << summary.substr(at, 60);
    ++balances;
  }
  // A loop that finds no balance line would pass silently, so a minimum count is required.
  EXPECT_GE(balances, 2);
}

}  // namespace
