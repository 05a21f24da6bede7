#include "allocators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include "captured_stdout.h"

namespace {

const std::string kSizeZero = "Error: Attempting to allocate array of size 0\n";

std::string print_err(const char* name) {
  return std::string("Error allocating memory for variable ") + name + "\n";
}

TEST(ArrayAllocators, OneDimensionalCountsGiveZerosNullOrMessages) {
  struct Case {
    long n;
    bool null;
    std::string output;
  };
  // 100000: a grid-sized array, which comes from another source than the small ones.
  const Case cases[] = {
      {3, false, ""}, {100000, false, ""}, {0, true, ""}, {-1, true, kSizeZero + print_err("x")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    double* d = reinterpret_cast<double*>(0x1);  // a stale value must be overwritten
    long* l = reinterpret_cast<long*>(0x1);
    EXPECT_EQ(captured([&] { d_alloc(&d, c.n, "x"); }), c.output);
    EXPECT_EQ(captured([&] { l_alloc(&l, c.n, "x"); }), c.output);
    EXPECT_EQ(d == nullptr, c.null);
    EXPECT_EQ(l == nullptr, c.null);
    for (long i = 0; !c.null && i <= c.n; ++i) {
      EXPECT_EQ(d[i], 0.0);
      EXPECT_EQ(l[i], 0);
    }
    d_free(&d);
    l_free(&l);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(l, nullptr);
  }
}

TEST(ArrayAllocators, TwoDimensionalArrayIsOneZeroedBlockOfRows) {
  double** a = nullptr;
  d2_alloc(2, 3, &a, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[1], a[0] + 4);
  EXPECT_EQ(&a[2][3], a[0] + 11);
  for (long i = 0; i < 12; ++i) EXPECT_EQ(a[0][i], 0.0);

  long** l = nullptr;
  i2_alloc(&l, 3, 1, "l");  // variable first, then rows and columns
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[3], l[0] + 6);

  char** c = nullptr;
  c2_alloc(1, 4, &c, "c");
  EXPECT_EQ(std::string(c[1]), "");
  T_2_free(&c);

  d2_free(&a);
  d2_free(&a);  // second free through the same variable releases nothing
  i2_free(&l);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(l, nullptr);
}

TEST(ArrayAllocators, ZeroDimensionPrintsBothMessagesAndLeavesNull) {
  const std::string both = kSizeZero + print_err("z");
  double** d = nullptr;
  long** l = nullptr;
  long*** l3 = nullptr;
  double*** d3 = nullptr;
  EXPECT_EQ(captured([&] { d2_alloc(0, 3, &d, "z"); }), both);
  EXPECT_EQ(captured([&] { i2_alloc(&l, 2, 0, "z"); }), both);
  EXPECT_EQ(captured([&] { l2_alloc(0, 0, &l, "z"); }), both);
  EXPECT_EQ(captured([&] { i3_alloc(1, 0, 1, &l3, "z"); }), both);
  EXPECT_EQ(captured([&] { d3_alloc(1, 1, 0, &d3, "z"); }), both);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(l3, nullptr);
  EXPECT_EQ(d3, nullptr);
  d2_free(&d);  // freeing a null variable does nothing
  i3_free(&l3);
}

TEST(ArrayAllocators, ThreeDimensionalArrayIndexesOneBlock) {
  double*** a = nullptr;
  d3_alloc(2, 1, 3, &a, "a");
  ASSERT_NE(a, nullptr);
  // [i][j][k] is element (m + 1) * ((n + 1) * i + j) + k of the block.
  EXPECT_EQ(&a[2][1][3], a[0][0] + 4 * (2 * 2 + 1) + 3);
  EXPECT_EQ(&a[1][0][0], a[0][0] + 8);
  for (long i = 0; i < 24; ++i) EXPECT_EQ(a[0][0][i], 0.0);
  d3_free(&a);
  EXPECT_EQ(a, nullptr);

  long*** l = nullptr;
  i3_alloc(1, 1, 1, &l, "l");
  EXPECT_EQ(l[1][1][1], 0);
  i3_free(&l);
}

TEST(ArrayAllocators, PointerMatricesHaveTheirRowRangesAllNull) {
  ts_struct*** ts = nullptr;
  EXPECT_EQ(captured([&] { ts2DMalloc(&ts, 0, 2, "ts"); }), kSizeZero + print_err("ts"));
  ASSERT_NE(ts, nullptr);  // rows 0 and 1, columns 0 to 2
  EXPECT_EQ(ts[1], ts[0] + 3);
  for (long i = 0; i < 6; ++i) EXPECT_EQ(ts[0][i], nullptr);
  ts_2_free(0, &ts);
  EXPECT_EQ(ts, nullptr);

  pump_struct*** pm = nullptr;
  pm2DMalloc(&pm, 2, 1, "pm");
  ASSERT_NE(pm, nullptr);  // rows 0 to 2, columns 0 to 1
  EXPECT_EQ(&pm[2][1], pm[0] + 5);
  for (long i = 0; i < 6; ++i) EXPECT_EQ(pm[0][i], nullptr);
  pm_2_free(2, &pm);

  // n of 0 leaves no pump rows: the size-0 message comes twice and the variable stays null.
  EXPECT_EQ(captured([&] { pm2DMalloc(&pm, 0, 2, "pm"); }),
            kSizeZero + print_err("pm") + kSizeZero);
  EXPECT_EQ(pm, nullptr);
}

TEST(ArrayAllocators, ReallocReplacesTheArrayWithExactlyTheCount) {
  for (const long first : {2L, 100000L}) {
    double* a = nullptr;
    d_alloc(&a, first, "a");
    a[first] = 1.0;
    g_realloc(5, &a, "a");
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 5; ++i) a[i] = i;  // all five elements are writable (checked by ASan)
    EXPECT_EQ(a[4], 4.0);
    d_free(&a);
  }
}

// A count so large that the size with its spare element, the product of the counts or the
// bytes of the elements overflow is refused before anything is allocated, naming the variable
// and the counts; the caller's variable is left as it was.
TEST(ArrayAllocators, CountsWhoseSizeOverflowsAreRefusedByName) {
  constexpr long kMax = std::numeric_limits<long>::max();
  const auto refusal = [](const std::function<void()>& allocation) -> std::string {
    try {
      allocation();
    } catch (const array_size_overflow& too_large) {
      return too_large.what();
    }
    return "not refused";
  };
  const auto text = [](const std::string& name, const std::string& counts) {
    return "Error: array " + name + " of " + counts + " elements is more than can be allocated.\n";
  };
  double* d = nullptr;
  long* l = nullptr;
  double** d2 = nullptr;
  long*** l3 = nullptr;
  ts_struct*** ts = nullptr;
  EXPECT_EQ(refusal([&] { d_alloc(&d, kMax, "depth"); }), text("depth", "9223372036854775807"));
  EXPECT_EQ(refusal([&] { l_alloc(&l, kMax / 4, "ids"); }), text("ids", "2305843009213693951"));
  EXPECT_EQ(refusal([&] { d2_alloc(6, kMax, &d2, "grid-stream table"); }),
            text("grid-stream table", "6 x 9223372036854775807"));
  EXPECT_EQ(refusal([&] { d2_alloc(kMax / 2, 3, &d2, "wide"); }),
            text("wide", "4611686018427387903 x 3"));
  EXPECT_EQ(refusal([&] { i3_alloc(2, 3, kMax, &l3, "cube"); }),
            text("cube", "2 x 3 x 9223372036854775807"));
  EXPECT_EQ(refusal([&] { ts2DMalloc(&ts, kMax, 2, "series"); }),
            text("series", "9223372036854775807 x 2"));
  EXPECT_EQ(refusal([&] { g_realloc(kMax, &d, "scratch"); }),
            text("scratch", "9223372036854775807"));
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(d2, nullptr);
  EXPECT_EQ(l3, nullptr);
  EXPECT_EQ(ts, nullptr);
  // Handlers of exhausted memory still catch it.
  EXPECT_THROW(d_alloc(&d, kMax, "depth"), std::bad_alloc);
}

}  // namespace
