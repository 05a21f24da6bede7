/*
 * Exercises growable arrays of one, two and three dimensions whose elements count from 1, with
 * element 0 allocated as well. Growing keeps old content, and rows or planes passed in by pointer
 * are adopted rather than copied. Before growing, the arrays check their pointers and counts
 * against their own records; on a mismatch they print a message, throw an int and change nothing.
 * Several tests cause such a mismatch through the public fields and must undo it before the array
 * is destroyed, because the destructor frees through those same fields.
 */
#include "flex_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "captured_stdout.h"

namespace {

struct Counted {  // a class-type cell: default-constructed and copied on growth
  int value = 7;
};

TEST(FlexArray1d, GrowsExactlyAndKeepsOldCells) {
  flex_array_1d<double> a(0);
  // Adding no cells still allocates the array, because cell 0 comes on top of the count.
  a.add_cells(0);  // only cell 0
  EXPECT_EQ(a.get_num_cells(), 0);
  ASSERT_NE(a.cells, nullptr);
  a[0] = 9.0;
  a.add_cells(2, 1.5);
  a.add_cells(1, -2.0);
  ASSERT_EQ(a.get_num_cells(), 3);
  EXPECT_EQ(a[0], 9.0);  // cell 0 travels with the array
  EXPECT_EQ(a[1], 1.5);
  EXPECT_EQ(a[2], 1.5);
  EXPECT_EQ(a[3], -2.0);
  EXPECT_EQ(static_cast<double*>(a), a.cells);
  EXPECT_TRUE(a.check_pointers());

  flex_array_1d<Counted> objects(0);
  objects.add_cells(2);
  objects[1].value = 3;
  objects.add_cells(1);
  // Cell 0 was default-constructed, then copied when the array grew, and still has its 7; cell 1
  // shows that a changed value is copied too.
  EXPECT_EQ(objects[0].value, 7);
  EXPECT_EQ(objects[1].value, 3);
  EXPECT_EQ(objects[3].value, 7);
}

TEST(FlexArray1d, IndexRangeSetsBadRangeReportedOnceAtDestruction) {
  struct Case {
    // With from_zero set, index 0 means cells[1], so three cells accept 0 to 2. Otherwise 0 to 3
    // are valid, cell 0 included.
    bool from_zero;
    long index;
    bool bad;
  };
  const Case cases[] = {{false, 0, false}, {false, 3, false}, {false, -1, true}, {false, 4, true},
                        {true, 0, false},  {true, 2, false},  {true, 3, true},   {true, -2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_zero) + " " + std::to_string(c.index));
    // The array lives inside the lambda so that the message from its destructor is captured. The
    // read and the write below are both out of range in a bad case, yet one message is expected.
    std::string out = captured([&] {
      flex_array_1d<long> a(3);
      a.set_name("X");
      a.set_start_at_zero(c.from_zero);
      // Filled through the raw pointer, so that no index check takes part.
      for (long i = 0; i <= 3; ++i) a.cells[i] = 10 * i;
      // The element of cells that the index should reach. For the bad cases this is -1 or 4, which
      // matches no i in the loop below, so all four cells must be unchanged.
      const long k = c.from_zero ? c.index + 1 : c.index;
      const long seen = a[c.index];
      a[c.index] = seen + 1;  // a stray write lands outside the cells it must not touch
      EXPECT_EQ(a.bad_range != 0, c.bad);
      for (long i = 0; i <= 3; ++i) EXPECT_EQ(a.cells[i], i == k ? 10 * i + 1 : 10 * i);
    });
    EXPECT_EQ(out, c.bad ? "Error: bad range addressed in array X\n" : "");
  }
}

TEST(FlexArray1d, EmptyArrayHasNoCellToAddress) {
  std::string out = captured([] {
    // No add_cells call follows, so unlike after add_cells(0) there is not even a cell 0 to write
    // to.
    flex_array_1d<double> a(0);
    a.set_name("E");
    a[0] = 1.0;
  });
  EXPECT_EQ(out, "Error: bad range addressed in array E\n");
}

TEST(FlexArray1d, AddValueFillsTheRoomMadeAndStoresNothingBeyond) {
  std::string out = captured([] {
    flex_array_1d<double> a(0);
    a.set_name("P");
    a.add_cells(2);
    a.add_value(4.0);
    a.add_value(5.0);
    // The refused value must not advance fill_count. Otherwise 7.0 below would miss cell 3, the
    // first free one.
    a.add_value(6.0);  // no room left
    EXPECT_EQ(a.fill_count, 2);
    EXPECT_TRUE(a.bad_range);
    a.add_cells(1);
    a.add_value(7.0);  // continues right after the values actually stored
    EXPECT_EQ(a[1], 4.0);
    EXPECT_EQ(a[2], 5.0);
    EXPECT_EQ(a[3], 7.0);
  });
  EXPECT_EQ(out, "Error: bad range addressed in array P\n");
}

TEST(FlexArray1d, AssignmentCopiesTheCommonCellsOnly) {
  flex_array_1d<double> big(4), small(2);
  for (long i = 0; i <= 4; ++i) big[i] = i;
  small[0] = -1.0;
  small[1] = -1.0;
  small[2] = -1.0;
  // Copies cells 1 to the smaller of the two counts. Sizes stay as they are, and cell 0 is left
  // out, so small[0] keeps its -1.
  small = big;
  EXPECT_EQ(small.get_num_cells(), 2);
  EXPECT_EQ(small[0], -1.0);
  EXPECT_EQ(small[1], 1.0);
  EXPECT_EQ(small[2], 2.0);
  big = small;
  // Assigning an array to itself must leave its content intact.
  big = big;
  EXPECT_EQ(big[3], 3.0);
}

TEST(FlexArray1d, DamagedShadowsRefuseGrowthAndLeaveTheArrayAsItWas) {
  flex_array_1d<double> a(0);
  a.set_name("X");
  a.add_cells(2, 1.0);
  double* const before = a.cells;

  // The allocation holds cells 0 to 2. Growth that trusted this count would copy from beyond it,
  // so add_cells has to refuse before it touches anything.
  a.num_cells = 5;  // written over from outside
  std::string out = captured([&] { EXPECT_THROW(a.add_cells(3), int); });
  EXPECT_EQ(out, "\n\nError!! Bad pointers found in array X.\n\n");
  EXPECT_EQ(a.cells, before);
  EXPECT_EQ(a.num_cells, 5);

  out = captured([&] {
    try {
      // The form with a fill value must refuse in the same way, and the thrown int is 400.
      a.add_cells(1, 0.0);
    } catch (int code) {
      EXPECT_EQ(code, 400);
    }
  });
  EXPECT_EQ(out, "\n\nError!! Bad pointers found in array X.\n\n");  // refused again
  a.num_cells = 2;                                                   // undo, so the test frees
}

TEST(FlexArray2d, RowWidthIsFixedByTheFirstResizeAndIsAtLeastOne) {
  struct Case {
    long first_width;
    long second_width;
    long width;
  };
  // A width below 1 becomes 1 and then sticks: -1 followed by 4 gives 1, while 3 followed by 5
  // stays 3.
  const Case cases[] = {{-1, 4, 1}, {3, 5, 3}, {0, 2, 1}, {7, -1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_width) + " " + std::to_string(c.second_width));
    flex_array_2d<double> t(0);
    t.add_arrays(0, c.first_width);  // appends none, still fixes a width when usable
    EXPECT_EQ(t.row_count, 0);
    t.add_arrays(1, c.second_width);
    EXPECT_EQ(t.row_width, c.width);
  }
}

TEST(FlexArray2d, ValueAndSourceFormsAppendAtLeastOneRow) {
  flex_array_2d<double> t(0);
  // The form with a fill value appends one row even for a count of 0.
  t.add_arrays(0, 2.5, 3);
  ASSERT_EQ(t.row_count, 1);
  EXPECT_EQ(t[1][1], 2.5);
  EXPECT_EQ(t[1][3], 2.5);
  t.add_arrays(2, 1.0, 2);  // fills only the two columns asked for
  EXPECT_EQ(t.row_count, 3);
  EXPECT_EQ(t[3][2], 1.0);
  // The rest, element 0 with its running totals included, starts at 0.
  EXPECT_EQ(t[1][0], 0.0);
  EXPECT_EQ(t[3][0], 0.0);
  EXPECT_EQ(t[3][3], 0.0);
  // A marker that must survive the next growth; it is read again at the end of the test.
  t[3][3] = 8.0;

  double caller_row[4] = {0, 7, 7, 7};
  // Source rows count from 1, so slot 0 is a placeholder.
  double* src[2] = {nullptr, caller_row};
  t.add_arrays(0, src, -1);
  ASSERT_EQ(t.row_count, 4);
  EXPECT_EQ(t[4], caller_row);  // adopted, not copied, and not freed by the table
  EXPECT_EQ(t.row_owned[4], 0);
  // The slots before the first row and after the last one stay null.
  EXPECT_EQ(t[0], nullptr);
  EXPECT_EQ(t[5], nullptr);
  EXPECT_EQ(static_cast<double**>(t)[1], t[1]);
  EXPECT_EQ(t[3][3], 8.0);
}

TEST(FlexArray2d, MakeAtleastSizeWidensInPlaceAndAppendsFilledRows) {
  flex_array_2d<double> t(0);
  t.add_arrays(2, 0.0, 2);
  t[1][1] = 1.1;
  t[1][2] = 1.2;
  t[2][1] = 2.1;
  t[2][2] = 2.2;
  // This row has room for two columns besides element 0, so widening to three must copy it to new
  // storage instead of writing into it.
  double adopted_row[3] = {0, 3.1, 3.2};
  double* src[2] = {nullptr, adopted_row};
  t.add_arrays(1, src, -1);

  // From 3 rows by 2 columns to 4 by 3: rows 1 to 3 keep their values and get -9 in column 3, and
  // row 4 is filled with -9 throughout.
  t.make_atleast_size(4, 3, -9.0);
  ASSERT_EQ(t.row_count, 4);
  ASSERT_EQ(t.row_width, 3);
  const double expected[5][4] = {
      {}, {0, 1.1, 1.2, -9.0}, {0, 2.1, 2.2, -9.0}, {0, 3.1, 3.2, -9.0}, {-9.0, -9.0, -9.0, -9.0}};
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(t[i][j], expected[i][j]) << i << "," << j;
    EXPECT_EQ(t.row_owned[i], 1);
  }
  EXPECT_NE(t[3], adopted_row);  // the widened copy belongs to the table now
  EXPECT_TRUE(t.check_pointers());

  double* const row1 = t[1];
  for (const auto& [rows, width] : {std::pair{2L, 2L}, std::pair{4L, 3L}}) {
    t.make_atleast_size(rows, width, 5.0);  // already large enough, or exactly: nothing moves
    EXPECT_EQ(t.row_count, 4);
    EXPECT_EQ(t[1], row1);
    EXPECT_EQ(t.row_width, 3);
    EXPECT_TRUE(t.check_pointers());
  }

  flex_array_2d<double> empty(0);
  empty.make_atleast_size(2, 4, 1.0);  // an empty table just gets its rows
  EXPECT_EQ(empty.row_count, 2);
  EXPECT_EQ(empty.row_width, 4);
}

TEST(FlexArray2d, DamagedRowTableRefusesEveryResize) {
  flex_array_2d<double> t(0);
  t.add_arrays(2, 1.0, 2);
  // Kept so that the real row can be put back; the destructor would otherwise be given the stack
  // array and lose its own row.
  double* const row2 = t.row_table[2];
  const std::string message = "\n\nError!! Bad pointers found in 2D array.\n\n";
  double stray[3] = {};
  t.row_table[2] = stray;
  double* src[2] = {nullptr, stray};
  // Each way of growing the table is tried against the same damage, and the counts are checked
  // after each to show that nothing was half done.
  for (const auto& resize : std::initializer_list<std::function<void()>>{
           [&] { t.add_arrays(1, 2); }, [&] { t.add_arrays(1, 0.0, 2); },
           [&] { t.add_arrays(1, src, 2); }, [&] { t.make_atleast_size(5, 5, 0.0); }}) {
    EXPECT_EQ(captured([&] { EXPECT_THROW(resize(), int); }), message);
    EXPECT_EQ(t.row_count, 2);
    EXPECT_EQ(t.row_width, 2);
  }
  t.row_count = 3;  // a count written over is caught before any slot is compared
  EXPECT_EQ(captured([&] { EXPECT_FALSE(t.check_pointers()); }), message);
  t.row_count = 2;
  t.row_table[2] = row2;
  EXPECT_TRUE(t.check_pointers());
  t.row_table[0] = stray;  // the spare slot is compared too
  EXPECT_EQ(captured([&] { EXPECT_FALSE(t.check_pointers()); }), message);
  t.row_table[0] = nullptr;
  // Holds equal row pointers at a different address, so comparing the slots alone would find
  // nothing wrong.
  double* same_slots[3] = {t.row_table[0], t.row_table[1], t.row_table[2]};
  double** const table = t.row_table;
  t.row_table = same_slots;  // the same rows under another table
  EXPECT_EQ(captured([&] { EXPECT_FALSE(t.check_pointers()); }), message);
  t.row_table = table;
}

TEST(FlexArray3d, PlanesAreFilledAdoptedAndChecked) {
  // Allocated by the caller and later adopted by the array. It is created outside the block so
  // that it can be inspected and freed after the array is gone.
  double** caller = flex_array_3d::malloc_2d(2, 3, 4.0);
  {
    flex_array_3d a(0, 0);
    a.set_name("pools");
    a.add_arrays(2, 0.5, 2, 3);
    ASSERT_EQ(a.plane_count, 2);
    EXPECT_EQ(a[2][2][3], 0.5);
    EXPECT_EQ(a[1][1][1], 0.5);
    EXPECT_EQ(a[0], nullptr);
    EXPECT_EQ(a[3], nullptr);

    double** src[2] = {nullptr, caller};
    // Sizes of -1 leave the current 2 by 3 in place.
    a.add_arrays(1, src, -1, -1);
    EXPECT_EQ(a[3], caller);
    EXPECT_EQ(static_cast<double***>(a)[3], caller);

    a.add_arrays(1, 1.0, 4, 1);  // later planes may have another size
    EXPECT_EQ(a[4][4][1], 1.0);
    EXPECT_TRUE(a.check_pointers(false));

    // Every slot of the plane table is compared, the spare and the last one included; the rows
    // of an adopted plane only when all planes are checked.
    const std::string message = "\n\nError!!!  Bad pointers found in 3D array.\n\n";
    // Plane 4 has four rows, so its row table has five slots with slot 0.
    double* same_rows[5];
    std::copy(a[4], a[4] + 5, same_rows);
    double** const plane4 = a.planes[4];
    a.planes[4] = same_rows;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(a.check_pointers(false)); }), message);
    a.planes[4] = plane4;
    a.planes[0] = same_rows;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(a.check_pointers(false)); }), message);
    a.planes[0] = nullptr;
    double* const caller_row = caller[1];
    double stray_row[4] = {};
    caller[1] = stray_row;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(a.check_pointers(false)); }), message);
    // With true the rows of the adopted plane are not compared, so the same stray row that failed
    // the check above passes here.
    EXPECT_TRUE(a.check_pointers(true));
    caller[1] = caller_row;
    a.plane_rows = 9;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(a.check_pointers(false)); }), message);
    a.plane_rows = 4;
    EXPECT_TRUE(a.check_pointers(false));

    double* const row = a[1][2];
    double stray[4] = {};
    // This plane belongs to the array itself. Growth runs the check first and throws with
    // plane_count still at 4.
    a[1][2] = stray;
    EXPECT_EQ(captured([&] { EXPECT_THROW(a.add_arrays(1, 0.0, -1, -1), int); }), message);
    EXPECT_EQ(a.plane_count, 4);
    a[1][2] = row;

    a.add_arrays(1, 1.0, 0, 0);  // sizes of 0 replace the old ones too
    EXPECT_EQ(a.plane_rows, 0);
    EXPECT_EQ(a.plane_cols, 0);
    EXPECT_TRUE(a.check_pointers(false));
  }
  EXPECT_EQ(caller[1][1], 4.0);  // the caller's plane outlives the array
  // Freed by the caller, since the array's destructor leaves an adopted plane alone.
  flex_array_3d::free_2d(caller, 2);
}

}  // namespace
