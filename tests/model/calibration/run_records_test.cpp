// The ranked run records: rankings by each criterion and the all-criteria table.

#include "run_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

using program_runner::read_file;

// The print test compares whole file texts, so every dash, tab and the closing newline counts.
const std::string kHeading =
    "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: params\n";

// Identifies records by cost alone, so the costs within one test must differ. A null head gives an
// empty list.
std::vector<double> costs_of(const results_ctr* node) {
  std::vector<double> costs;
  for (; node != nullptr; node = node->next.get()) costs.push_back(node->record->cost);
  return costs;
}

TEST(RunRecords, EachRankingListsTheRecordsByAscendingCriterionTiesInScoringOrder) {
  results_wrapper records;
  const double values[] = {0.0, 1.0, 2.0};
  // cost, HMLE, RMSE, log error, peak, volume
  records.add_log(3.0, 1.0, 5.0, 0.1, 9.0, 30.0, values, 2);
  // Ties with the first record on RMSE 5.0. The RMSE ranking must then give cost 3.0 before 1.0,
  // which is scoring order and the reverse of cost order.
  records.add_log(1.0, 2.0, 5.0, 0.3, 7.0, 10.0, values, 2);
  records.add_log(2.0, 0.5, 4.0, 0.2, 8.0, 20.0, values, 2);
  EXPECT_EQ(costs_of(records.ranking(R_COST)), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(costs_of(records.ranking(R_HMLE)), (std::vector<double>{2.0, 3.0, 1.0}));
  EXPECT_EQ(costs_of(records.ranking(R_RMSE)), (std::vector<double>{2.0, 3.0, 1.0}));
  EXPECT_EQ(costs_of(records.ranking(R_LOG_ERROR)), (std::vector<double>{3.0, 2.0, 1.0}));
  EXPECT_EQ(costs_of(records.ranking(R_MAX_PEAK)), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(costs_of(records.ranking(R_MAX_VOL)), (std::vector<double>{1.0, 2.0, 3.0}));
  // The chain keeps the scoring order and its own copies of the values.
  EXPECT_EQ(records.head()->cost, 3.0);
  // Parameter values are 1-based: a count of 2 covers indices 1 and 2 of the three-element array,
  // and element 0 is a placeholder.
  EXPECT_EQ(records.head()->params[2], 2.0);
  records.restart_logs();
  EXPECT_EQ(records.head(), nullptr);
  EXPECT_EQ(records.ranking(R_COST), nullptr);
}

TEST(RunRecords, PrintWritesTheHeadingOnlyWhenItCreatesTheFile) {
  working_folder folder;
  results_wrapper records;
  // Printing with no records still creates the file, holding just the heading. The second call
  // finds it there and must not write another.
  EXPECT_EQ(records.print(R_ALL, "results_all.out"), 0);
  EXPECT_EQ(read_file("results_all.out"), kHeading);

  const double values[] = {0.0, 36.0, 0.25};
  records.add_log(0.5, 10.0, 2.0, 0.125, 3.0, 90.0, values, 2);
  // A null array is accepted with a count of 0; the row then ends right after the colon and space.
  records.add_log(0.25, 1.0, 1.0, 0.5, 4.0, 80.0, nullptr, 0);
  EXPECT_EQ(records.print(R_ALL, "results_all.out"), 0);
  EXPECT_EQ(
      read_file("results_all.out"),
      kHeading +
          "0.25    \t1.0000      \t1.00        \t0.500000    \t4.00        \t80.00       \t: \n"
          "0.50    \t10.0000     \t2.00        \t0.125000    \t3.00        \t90.00       \t: "
          "36.0000  0.2500  \n");
  // Nothing but the file that is written appears in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
  // The missing folder is not created, so the file cannot be opened and the call reports -1.
  EXPECT_EQ(records.print(R_ALL, "no_folder/results_all.out"), -1);
}

}  // namespace
