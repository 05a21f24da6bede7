#include "date_radar_records.h"

#include <gtest/gtest.h>

#include <string>

#include "allocators.h"
#include "replace_io.h"
#include "temp_folder.h"

namespace {

TEST(DateRadarRecords, FreshRecordsAreEmpty) {
  const date d;
  EXPECT_EQ(sizeof d, 6 * sizeof(int64_t));
  for (const int64_t field : {d.year, d.month, d.day, d.hour, d.minute, d.second}) {
    EXPECT_EQ(field, 0);
  }

  const radar_container radar;
  EXPECT_EQ(radar.cell_map, nullptr);
  EXPECT_EQ(radar.grid, nullptr);
  EXPECT_EQ(radar.model_rain, nullptr);
  EXPECT_EQ(radar.cell_count, 0);
  EXPECT_EQ(radar.radar_nodata, 0.0);

  replace_io rio;
  const daily_data daily(&rio);
  EXPECT_EQ(daily.daily_output, 0);
  EXPECT_EQ(static_cast<FILE*>(daily.daily_output_fp), nullptr);
  EXPECT_EQ(daily.daily_output_file[0], '\0');
}

// The container frees its own two tables and leaves the model rainfall array, which belongs to
// the model-state record, alone (a free of the stack array would abort the sanitizer build).
TEST(DateRadarRecords, RadarReleasesItsTablesButNotTheModelRain) {
  double model_rain[4] = {0.0, 1.0, 2.0, 3.0};
  {
    radar_container radar;
    radar.model_rain = model_rain;
    radar.cell_count = 3;
    l_alloc(&radar.cell_map, 3, "veska_to_precip");
    g_realloc(2 * 5, &radar.grid, "precip_data");
  }
  EXPECT_EQ(model_rain[3], 3.0);
}

class DailyDataTest : public TempFolderTest {};

// The handle is bound to the run's layer, so its name is mapped (here with a batch prefix).
TEST_F(DailyDataTest, HandleOpensThroughTheRunLayerAndClosesWithTheRecord) {
  replace_io rio;
  rio.SetBatchMode(1);
  rio.SetBatchNum(7);
  std::string name = "daily.out";
  std::string mapped;
  rio.getGopenName(name, "w", mapped, true);
  ASSERT_NE(mapped, "daily.out");
  {
    daily_data daily(&rio);
    ASSERT_TRUE(daily.daily_output_fp.open("daily.out", "w"));
    EXPECT_EQ(std::string(daily.daily_output_fp.name()), mapped);
  }
  EXPECT_TRUE(std::filesystem::exists(mapped));
}

}  // namespace
