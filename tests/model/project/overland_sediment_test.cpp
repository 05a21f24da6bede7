/*
 * Checks how the overland sediment records start and how the arrays record is released. A fresh
 * flags record must hold zeros, empty names and null handles, and a fresh arrays record null
 * pointers. The last test fills part of the arrays through the allocators and leaves the rest
 * null, so that deleting the record has to cope with both.
 */
#include "overland_sediment.h"

#include <gtest/gtest.h>

#include "allocators.h"
#include "replace_io.h"

namespace {

TEST(OverlandSediment, FreshFlagsAreZeroWithClosedHandles) {
  replace_io rio;
  const ov_sed_flags flags(&rio);
  EXPECT_EQ(flags.soil_erosion, 0);
  EXPECT_EQ(flags.num_classes, 0);
  EXPECT_EQ(flags.water_temp, 0.0);
  for (const char* name :
       {flags.vol_sed_susp_file, flags.max_sed_flux_file, flags.net_sed_volume_file,
        flags.outlet_sed_flux_file, flags.outlet_sed_tss_file, flags.out_tss_loc_file}) {
    EXPECT_EQ(name[0], '\0');
  }
  for (const gFILE* handle :
       {&flags.vol_sed_susp_fp, &flags.max_sed_flux_fp, &flags.sediment_volume_fp,
        &flags.outlet_sed_flux_fp, &flags.outlet_sed_tss_fp, &flags.out_tss_loc_fp}) {
    EXPECT_EQ(static_cast<FILE*>(*handle), nullptr);
  }
}

TEST(OverlandSediment, FreshArraysRecordReleasesNothing) {
  auto* sed = new ov_sed_var_struct;
  EXPECT_EQ(sed->spec_grav, nullptr);
  EXPECT_EQ(sed->sed_fract, nullptr);
  EXPECT_EQ(sed->output_filename, nullptr);
  EXPECT_EQ(sed->sed_class, nullptr);
  delete sed;
}

// A sediment reader that stopped part-way leaves some arrays null; the sanitizer build shows
// a leak or a double release of any of the others.
TEST(OverlandSediment, ReleasesEveryAllocatedClassAndCellArrayOnce) {
  const long cells = 6;
  const long classes = 3;
  auto* sed = new ov_sed_var_struct;
  d_alloc(&sed->spec_grav, classes, "spec_grav");
  c2_alloc(classes, 1024, &sed->output_filename, "output_filename");
  d_alloc(&sed->splash_K, cells, "splash_K");
  d3_alloc(cells, classes, 4, &sed->sed_fract, "sed_fract");
  d2_alloc(cells, classes, &sed->ov_qsvol, "ov_sed->ov_qsvol");
  d2_alloc(classes, 4, &sed->tot_sed, "tot_sed");
  l_alloc(&sed->sed_class, classes, "sed_class");
  // The cube holds one zero-filled plane of classes 0..3 by 0..4 per cell.
  EXPECT_EQ(sed->sed_fract[cells][classes][4], 0.0);
  // Upper bounds are inclusive, so 3 classes and the bound 4 take 4 * 5 = 20 values per cell; the
  // distance also shows that neighbouring planes lie directly behind each other.
  EXPECT_EQ(sed->sed_fract[1][0] - sed->sed_fract[0][0], (classes + 1) * (4 + 1));
  EXPECT_EQ(sed->ov_qsvol[1] - sed->ov_qsvol[0], classes + 1);
  // Capturing starts just before the delete, so a message printed while releasing an array fails
  // the test.
  testing::internal::CaptureStdout();
  delete sed;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
