/*
 * Runs the project reader inside the test process on short project texts and compares what it
 * prints, the records it fills and the errors it throws. Most tests go through the fixture's
 * read(), which captures the output; others call the reader directly to use a fresh replacement
 * layer or to inspect a thrown record. A bad header or a project file that does not open throws an
 * err_struct, while a replacement failure throws the integer 400 and leaves its text in the
 * fixture's err. The records, layer and series stores last for a whole test, so a second read
 * starts from what the first one left.
 */
#include "project_reader.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "err_struct.h"
#include "project_reader_fixture.h"

namespace {

// Counts the entries of Linux's /proc/self/fd. The listing holds a descriptor of its own while it
// runs, which adds the same amount to each count, so two results can be compared directly.
size_t open_descriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Only FooBar is an unknown card here. The comment, the blank line, the line of separators and the
// three lines after it must cause no output.
constexpr const char* kIgnoredLines =
    "VESKAPROJECT\n"
    "# comment [x]\n"
    "\n"
    " , ,\n"
    "VUL\n"
    "metric 3\n"
    "Simulation_Input x\n"
    "FooBar 1\n"
    "NUM_THREADS 0\n"
    "num_threads 3\n";

// A quiet value of 1 drops the unknown-card warning but keeps both thread messages.
TEST_F(ProjectReaderTest, WarnsOnlyAboutUnknownCardsAndSetsTheThreadLevel) {
  EXPECT_EQ(read(kIgnoredLines),
            "Warning: unknown card found in the project file: foobar\n"
            "WARNING: unable to set the thread level to 0.\n"
            "Setting the thread level to 3.\n");
  // Goes back to one thread so that the second read has to set the level of 3 itself.
  omp_set_num_threads(1);
  EXPECT_EQ(read(kIgnoredLines, 1),
            "WARNING: unable to set the thread level to 0.\n"
            "Setting the thread level to 3.\n");
  // The team size can only be seen inside a parallel region, as omp_get_num_threads() gives 1
  // outside it. The single construct lets one thread do the write.
  int team = 0;
#pragma omp parallel
  {
#pragma omp single
    team = omp_get_num_threads();
  }
  EXPECT_EQ(team, 3);
}

// Blanks, tabs and commas separate tokens, and the whole first token must match, so num_threadsx
// is not num_threads. OUTPUT_FOLDER and REPLACE_FOLDER share a code, as do PROJECT_PATH and
// PROJECT_FOLDER. simulation_input gives kNone although the reader does not warn about it.
TEST_F(ProjectReaderTest, LooksUpCardsByTheirFirstTokenWithoutRegardToCase) {
  const struct {
    const char* line;
    int64_t code;
  } cases[] = {
      {"REPLACE_PARAMS pars.in", project_card::kReplaceParams},
      {"  Replace_Vals,vals.in", project_card::kReplaceVals},
      {"replace_line 2", project_card::kReplaceLine},
      {"OUTPUT_FOLDER out", project_card::kReplaceFolder},
      {"replace_folder out", project_card::kReplaceFolder},
      {"Project_Path p", project_card::kProjectFolder},
      {"PROJECT_FOLDER p", project_card::kProjectFolder},
      {"\tTIME_SERIES_FILE ts.dat", project_card::kTimeSeriesFile},
      {"elev_series_file es.dat", project_card::kElevSeriesFile},
      {"num_threads 2", project_card::kNumThreads},
      {"#num_threads 2", project_card::kNone},
      {"simulation_input", project_card::kNone},
      {"num_threadsx 2", project_card::kNone},
      {"", project_card::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The lookup changes the text it is given, so each case passes a writable copy and not the
    // literal.
    std::string line = c.line;
    EXPECT_EQ(caGetTAVRINCommand(line.data(), 1), c.code);
  }
  // After a match the buffer holds only what follows the card name, ready for its value to be
  // read.
  std::string line = "Replace_Line 2 x";
  caGetTAVRINCommand(line.data(), 1);
  EXPECT_STREQ(line.c_str(), "2 x");
}

// The fields are first given values that differ from their defaults, so that a reset which skips
// one of them shows up.
TEST_F(ProjectReaderTest, ResetsTheRecordsAndSetsTheDefaults) {
  options->watershed_mask_file[0] = 'm';
  options->richards_weight = 7.0;
  options->nutrient_properties = std::make_unique<DLVNutrientProperties>();
  options->nutrient_object = std::make_unique<nutr_main>(&rio);
  options->xyoutput.SetInput("pts.xy", kXYOutputPoints);
  options->lumo.lumo_input = 1;
  // A value set over its default goes back to the default.
  options->max_courant_number = 9.0;
  options->x_freq = 5;
  job.rows = 5;
  job.infiltration_method = 3;
  precip.rain_intensity = 2.0;
  precip.precip_file_name[0] = 'r';
  // The project holds nothing but the header, so what is checked below comes from the reset and
  // not from a card.
  read("TAVRINPROJECT\n");
  EXPECT_STREQ(options->watershed_mask_file, "");
  EXPECT_EQ(options->nutrient_properties, nullptr);
  EXPECT_EQ(options->nutrient_object, nullptr);
  // The kind set by SetInput() survives, since the reset leaves the state of the held xyoutput and
  // lumo objects alone.
  EXPECT_EQ(options->xyoutput.kind, kXYOutputPoints);
  EXPECT_EQ(options->lumo.lumo_input, 1);  // held objects keep their state
  EXPECT_EQ(job.rows, 0);
  EXPECT_EQ(job.infiltration_method, 0);
  EXPECT_EQ(precip.rain_intensity, 0.0);
  EXPECT_STREQ(precip.precip_file_name, "");
  EXPECT_EQ(options->long_term, 0);
  EXPECT_EQ(options->gw_leakage_rate, 0.0);

  // Defaults that are not zero. Projects without the matching card run with these numbers, so
  // changing one changes their results.
  EXPECT_DOUBLE_EQ(options->max_courant_number, 0.04);
  EXPECT_DOUBLE_EQ(options->m_river, 1.0);
  EXPECT_DOUBLE_EQ(options->m_lake_value, 10.0);
  EXPECT_DOUBLE_EQ(options->event_min_q, 0.1);
  EXPECT_DOUBLE_EQ(options->soil_moist_depth, 0.4);
  EXPECT_EQ(options->soil_erosion_method, 1);
  EXPECT_EQ(options->overtype, 2);
  EXPECT_DOUBLE_EQ(options->richards_weight, 1.0);
  EXPECT_DOUBLE_EQ(options->richards_dtheta_max, 0.0025);
  EXPECT_EQ(options->richards_k_option, 2);
  EXPECT_EQ(options->richards_iter_max, 1);
  EXPECT_EQ(options->richards_upper_option, 1);
  EXPECT_DOUBLE_EQ(options->aquifer_delta_z, -999.9);
  EXPECT_DOUBLE_EQ(options->gw_timestep, 1.0);
  EXPECT_DOUBLE_EQ(options->gw_lsor_con, 0.00001);
  EXPECT_DOUBLE_EQ(options->single_unsat_sat, 0.75);
  EXPECT_DOUBLE_EQ(options->kinetics_timestep_factor, 1.0);
  EXPECT_DOUBLE_EQ(options->chan_ph, 7.2);
  EXPECT_DOUBLE_EQ(options->cfgi_index, 83.0);
  EXPECT_DOUBLE_EQ(options->cfgi_k, 0.5);
  EXPECT_EQ(options->yrm_event_num, -1);
  EXPECT_EQ(options->x_freq, -1);
  EXPECT_EQ(options->xwin_width, 1000);
  EXPECT_EQ(options->xwin_height, 660);
  EXPECT_EQ(options->calib_comp_data, 2);
  EXPECT_EQ(options->calib_obj_func, 2);
}

// A blank before or after the header word is refused just like a carriage return or lower case:
// the line must match exactly.
TEST_F(ProjectReaderTest, RefusesAFileWithoutAValidHeader) {
  const char* refused[] = {"VESKAPROJECT\r\nNUM_THREADS 2\r\n", "veskaproject\n", "",
                           " VESKAPROJECT\n", "VESKAPROJECT \n"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    // A marker that differs from the default of 1.0. If it is still 7.0 after the refusal, the
    // header was checked before the records were reset.
    options->richards_weight = 7.0;
    write_file("p.prj", text);
    try {
      caReadTAVRINProject("p.prj", *options, job, precip, 0, rio, series, elev);
      ADD_FAILURE() << "accepted";
    } catch (const err_struct& thrown) {
      EXPECT_EQ(thrown.code, 400);
      EXPECT_EQ(thrown.message.str(),
                "File p.prj does not Appear to be a Valid VESKA/TAVRIN Project file\n"
                "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix machine?\n");
    }
    EXPECT_EQ(options->richards_weight, 7.0);
  }
  // The lookup message goes to stdout and the opening error travels in the thrown record, so the
  // two are compared separately.
  testing::internal::CaptureStdout();
  try {
    caReadTAVRINProject("nope.prj", *options, job, precip, 0, rio, series, elev);
    ADD_FAILURE() << "opened";
  } catch (const err_struct& thrown) {
    EXPECT_EQ(thrown.code, 400);
    EXPECT_EQ(thrown.message.str(), "Error opening project file named: nope.prj\n");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error getting new filename from nope.prj\n");
}

TEST_F(ProjectReaderTest, ReplacesTagsOnLinesAfterTheValueFile) {
  const std::string head = "VESKAPROJECT\nREPLACE_PARAMS pars.in\n";
  const struct {
    const char* name;
    std::string project;
    const char* printed;
  } cases[] = {
      {"chosen line", head + "REPLACE_LINE 2\nREPLACE_VALS vals.in\nNUM_THREADS [B]\n",
       "Setting the thread level to 4.\n"},
      {"past the last line", head + "REPLACE_LINE 9\nREPLACE_VALS vals.in\nNUM_THREADS [B]\n",
       "Setting the thread level to 4.\n"},
      {"line below 1", head + "REPLACE_LINE 0\nREPLACE_VALS vals.in\nNUM_THREADS [B]\n",
       "Setting the thread level to 7.\n"},
      {"line after values", head + "REPLACE_VALS vals.in\nREPLACE_LINE 2\nNUM_THREADS [B]\n",
       "Setting the thread level to 7.\n"},
      {"no line card", head + "REPLACE_VALS vals.in\nNUM_THREADS [B]\n",
       "Setting the thread level to 7.\n"},
      {"tag before values", head + "NUM_THREADS [B]\nREPLACE_VALS vals.in\n",
       "WARNING: unable to set the thread level to 0.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layer for each case keeps a chosen line or loaded values from reaching the next case.
    replace_io layer;
    layer.SetErrorPtr(&err);
    write_file("pars.in", "2\n[A] \"%6.2lf\"\n[B] \"%ld\"\n");
    write_file("vals.in", "1.5 7\n2.5 4\n");
    write_file("p.prj", c.project);
    testing::internal::CaptureStdout();
    caReadTAVRINProject("p.prj", *options, job, precip, 0, layer, series, elev);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

// Both failures are thrown in the middle of a read, one from a project line and one from the
// parameter list. Equal descriptor counts before and after show that the open files are closed as
// the exception passes.
TEST_F(ProjectReaderTest, EndsAtATagThatMatchesNoParameterAndClosesItsFiles) {
  const size_t descriptors = open_descriptors();
  write_file("pars.in", "2\n[A] \"%6.2lf\"\n[B] \"%ld\"\n");
  write_file("vals.in", "1.5 7\n");
  EXPECT_EQ(failure("VESKAPROJECT\nREPLACE_PARAMS pars.in\nREPLACE_VALS vals.in\nFOO [C]\n"),
            "Error: unable to match replace pair: \nFOO [C]\n");
  write_file("bad.in", "1\n[A] \"%4.2e\"\n");
  // The error text accumulates in a stream, and failure() in this fixture does not clear it.
  // Without this line the second text would follow the first.
  err.message.str("");
  EXPECT_EQ(failure("VESKAPROJECT\nREPLACE_PARAMS bad.in\n"),
            "Error: Improperly formatted line in the replacement parameter file\nline:[A] "
            "\"%4.2e\"\n---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n");
  EXPECT_EQ(open_descriptors(), descriptors);
}

// Each file is read when its card is met, so the messages follow card order. A series file that
// cannot be found, of either kind, is reported and the next card is read.
TEST_F(ProjectReaderTest, ReadsTimeSeriesFilesAsTheCardsComeAndGoesOnAfterAMissingOne) {
  write_file("ts.dat",
             "notes before the first block\nVESKA_TS\nA\nABSOLUTE\n2000 1 1 0 0 1.0\n"
             "2000 1 2 0 0 3.0\nEND_TS\ntext between blocks\nVESKA_TS\n   \"B b\"\nRELATIVE\n"
             "0 0 0 0 0 5.0\n0 0 1 6 0 7.0\nEND_TS\n");
  EXPECT_EQ(read("VESKAPROJECT\nTIME_SERIES_FILE ts.dat\nTIME_SERIES_FILE x.dat\n"
                 "ELEV_SERIES_FILE es.dat\nNUM_THREADS 2\n"),
            "Read time series A\nRead time series B b\n2 time series read from file ts.dat\n"
            "Error getting new filename from x.dat\nError: Time series file not found [x.dat]\n"
            "Error getting new filename from es.dat\n"
            "Error: Elevation series file not found [es.dat]\n"
            "Setting the thread level to 2.\n");
  // The series announced as "B b" is found here by its first word alone.
  ASSERT_NE(series.tsPointerFromName("B"), nullptr);
  // Julian date 2451545.0 is noon on 1 January 2000. That is halfway between the values 1.0 at
  // midnight and 3.0 a day later, so linear interpolation gives 2.0.
  EXPECT_DOUBLE_EQ(series.tsValFromTime(2451545.0, series.tsPointerFromName("A")), 2.0);
}

// The series file is read through the same layer as the project, so [N] becomes the quoted value
// with its blank kept and its quotes removed.
TEST_F(ProjectReaderTest, ReplacesTagsInsideTheTimeSeriesFile) {
  write_file("pars.in", "1\n[N] \"%s\"\n");
  write_file("vals.in", "\"Rain gauge\"\n");
  write_file("ts.dat", "VESKA_TS\n[N]\nABSOLUTE\n2000 1 1 0 0 1.0\nEND_TS\n");
  EXPECT_EQ(read("VESKAPROJECT\nREPLACE_PARAMS pars.in\nREPLACE_VALS vals.in\n"
                 "TIME_SERIES_FILE ts.dat\n"),
            "Read time series Rain gauge\n1 time series read from file ts.dat\n");
}

// PROJECT_FOLDER must precede the cards whose files it should apply to; ts.dat exists only under
// data. The option keeps the name as written, while the layer adds a closing slash. The output
// folder loses its quotes and is not placed under the project folder.
TEST_F(ProjectReaderTest, LooksForLaterInputsUnderTheProjectFolder) {
  std::filesystem::create_directory("data");
  write_file("data/ts.dat", "VESKA_TS\nS\nABSOLUTE\n2000 1 1 0 0 1.0\nEND_TS\n");
  read("VESKAPROJECT\nPROJECT_FOLDER data\nTIME_SERIES_FILE ts.dat\nOUTPUT_FOLDER \"data/out\"\n");
  EXPECT_STREQ(options->project_folder, "data");
  EXPECT_STREQ(rio.prj_folder, "data/");
  EXPECT_STREQ(rio.out_folder, "data/out/");
  EXPECT_EQ(printed, "Read time series S\n1 time series read from file ts.dat\n");
}

// The card is found even when it is not the first one. Without it the folder comes from the file
// name, but only up to a last backslash, to which a slash is added: a\b\p.prj gives a\b\/. A name
// with forward slashes gives an empty folder.
TEST_F(ProjectReaderTest, FindsTheProjectFolderForTheSceDriver) {
  write_file("card.prj", "VESKAPROJECT\nNUM_THREADS 2\nPROJECT_PATH \"my data\"\n");
  write_file("a\\b\\p.prj", "VESKAPROJECT\n");
  std::filesystem::create_directory("sub");
  write_file("sub/p.prj", "VESKAPROJECT\n");
  const struct {
    const char* file;
    const char* folder;
  } cases[] = {{"card.prj", "my data/"}, {"a\\b\\p.prj", "a\\b\\/"}, {"sub/p.prj", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    replace_io layer;
    // The output is captured only to keep it out of the test log; it is not compared.
    testing::internal::CaptureStdout();
    caReadTAVRINProjectPath(c.file, layer);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(layer.prj_folder, c.folder);
  }
  testing::internal::CaptureStdout();
  try {
    caReadTAVRINProjectPath("nope.prj", rio);
    ADD_FAILURE() << "opened";
  } catch (const err_struct& thrown) {
    EXPECT_EQ(thrown.code, 400);
    EXPECT_EQ(thrown.message.str(), "Error opening project file named: nope.prj\n");
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
