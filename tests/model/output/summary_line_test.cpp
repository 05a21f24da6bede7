// The aligned value line of the summary file: label, fill and a number whose decimal point
// stands in one column.

#include "summary_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string line_of(const char* label, double value, const char* format, long extra_lines = 0) {
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  fprintline(out, label, value, 50, format, '.', 14, extra_lines);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// 1-based column of the value's decimal point, the last point of the line.
std::size_t point_column(const std::string& line) { return line.rfind('.') + 1; }

TEST(FprintLine, DecayLossExampleHasItsPointInColumn66) {
  const std::string line = line_of("Decay loss", 12.5, "%14.2lf");
  EXPECT_EQ(line, "Decay loss " + std::string(39, '.') + std::string(4, ' ') + "         12.50\n");
  EXPECT_EQ(line.size(), 69u);
  EXPECT_EQ(point_column(line), 66u);
}

TEST(FprintLine, PointStaysInOneColumnUntilLabelOrNumberOverflow) {
  const std::string label48(48, 'c');
  const std::string label49(49, 'a');
  const std::string label55(55, 'b');
  struct row {
    std::string label;
    double value;
    const char* format;
    std::size_t column;
  };
  const row rows[] = {
      {"Initial mass", 1234.5678, "%14.4lf", 66},
      {"Initial mass", 0.25, "%14.2lf", 66},
      {"Initial mass", -98765.0, "%14.2lf", 66},
      {label48, 3.0, "%14.2lf", 66},  // one fill character
      {label49, 3.0, "%14.2lf", 66},
      {label55, 3.0, "%14.2lf", 72},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label + " " + r.format);
    const std::string line = line_of(r.label.c_str(), r.value, r.format);
    EXPECT_EQ(line.find(r.label + " "), 0u);
    EXPECT_EQ(point_column(line), r.column);
  }
  // Fifteen digits before the point: one blank, nothing cut.
  const std::string wide = line_of("Big", 123456789012345.0, "%14.2lf");
  EXPECT_NE(wide.find(". 123456789012345.00\n"), std::string::npos) << wide;
}

TEST(FprintLine, ExtraLinesAddEmptyLinesAndNegativeCountsActAsNone) {
  EXPECT_TRUE(line_of("x", 1.0, "%14.2lf", 1).ends_with("1.00\n\n"));
  EXPECT_EQ(line_of("x", 1.0, "%14.2lf", -3), line_of("x", 1.0, "%14.2lf", 0));
}

TEST(FprintLine, NumberWithoutPointKeepsLabelFillAndLineEnd) {
  const std::string line = line_of("Decay loss", std::nan(""), "%14.2lf");
  EXPECT_EQ(line.substr(0, 50), "Decay loss " + std::string(39, '.'));
  EXPECT_TRUE(line.ends_with("nan\n")) << line;
}

}  // namespace
