/*
 * Checks the matrix lookups on small matrices whose cells are easy to trace by hand. Matrix fills
 * a channel row after row; in the 10-column case a cell's value is its index, so a result names
 * the cell it came from. One test covers interpolated values and colours, one the windows, extents
 * and block searches, and the last the channels that count as empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/channel.h"

namespace {

CKVRChannel Matrix(uint32_t columns, const std::vector<double>& cells) {
  CKVRChannel c;
  c.SetXMode(KVR_XMODE_MATRIX);
  c.MatrixColumns = columns;
  for (double v : cells) c.AppendValue(v);
  return c;
}

}  // namespace

TEST(KVRChannelMatrix, BilinearValues) {
  // Rows are 0, 10 and 20, 30 at unit steps. At x 0.25 in the second row the value is 20 + 0.25 *
  // 10 = 22.5.
  const CKVRChannel m = Matrix(2, {0, 10, 20, 30});
  struct Case {
    double x, y, expected;
  } cases[] = {
      {0.5, 0.5, 15},
      {0.5, 0, 5},
      {0, 0, 0},
      {1, 1, 30},
      {0.25, 1, 22.5},
      // Outside the matrix the nearest cells answer.
      {-5, -5, 0},
      {9, 9, 30},
      {0.5, 7, 25},
      {-3, 0.5, 10},
  };
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(m.GetMatrixValueAt(k.x, k.y), k.expected) << k.x << ", " << k.y;

  CKVRChannel rgb = Matrix(2, {0x0000FF, 0xFF0000});
  rgb.MatrixRgb = true;
  // Red and blue each halve to 127.5 and lose the fraction; green stays 0.
  EXPECT_EQ(rgb.GetMatrixValueAt(0.5, 0), static_cast<double>(0x7F007F));
}

TEST(KVRChannelMatrix, RangesAndExtent) {
  std::vector<double> cells;
  for (int i = 0; i < 30; ++i) cells.push_back(i);
  CKVRChannel m = Matrix(10, cells);  // 3 rows
  m.MatrixYOrigin = 100;
  m.MatrixYStep = 10;
  uint32_t first = 0, last = 0;
  ASSERT_TRUE(m.GetMatrixColumnRange(-5, 100, first, last));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 9u);
  ASSERT_TRUE(m.GetMatrixColumnRange(2, 4, first, last));
  // A cell exactly at the window's start is left out, one at its end is kept.
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(last, 4u);
  EXPECT_FALSE(m.GetMatrixColumnRange(9.5, 20, first, last));
  ASSERT_TRUE(m.GetMatrixRowRange(105, 500, first, last));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 2u);
  EXPECT_EQ(m.GetMatrixYOrigin(), 100.0);
  EXPECT_EQ(m.GetMatrixYEnd(), 120.0);
  EXPECT_EQ(m.GetMatrixColumns(), 10u);

  EXPECT_EQ(m.GetMatrixBlockMax(-1, -1, -1, -1), 29.0);
  EXPECT_EQ(m.GetMatrixBlockMin(-1, -1, -1, -1), 0.0);
  // The largest cell is in row 1, column 4: 1 * 10 + 4.
  EXPECT_EQ(m.GetMatrixBlockMax(2, 4, 0, 1), 14.0);
  // Ends of 40 and 9 are cut back to the matrix, so the smallest cell is row 1, column 2.
  EXPECT_EQ(m.GetMatrixBlockMin(2, 40, 1, 9), 12.0);
  EXPECT_EQ(m.GetMatrixBlockMax(0, 9, 3, 5), 0.0);  // row start past the last row
  EXPECT_EQ(m.GetMatrixBlockMax(5, 4, 0, 0), 0.0);

  // y 110 is exactly row 1, whose last cell is 19.
  EXPECT_EQ(m.GetMatrixMaxAlongX(0, 99, 110), 19.0);
  EXPECT_EQ(m.GetMatrixMaxAlongY(3, 0, 99), 23.0);
  EXPECT_EQ(m.GetMatrixMaxAlongX(10, 12, 110), 0.0);
}

TEST(KVRChannelMatrix, EmptyAndNonMatrixChannelsAnswerNothing) {
  // Three ways to have no rows: no columns, fewer cells than one row, and a channel that is not in
  // matrix mode.
  CKVRChannel noColumns = Matrix(0, {1, 2, 3});
  CKVRChannel shortRow = Matrix(5, {1, 2, 3});
  CKVRChannel plain;
  plain.AppendValue(4);
  for (const CKVRChannel* c : {&noColumns, &shortRow, &plain}) {
    uint32_t first = 0, last = 0;
    EXPECT_FALSE(c->GetMatrixColumnRange(0, 10, first, last));
    EXPECT_FALSE(c->GetMatrixRowRange(0, 10, first, last));
    EXPECT_EQ(c->GetMatrixValueAt(0, 0), 0.0);
    EXPECT_EQ(c->GetMatrixBlockMax(-1, -1, -1, -1), 0.0);
    EXPECT_EQ(c->GetMatrixMaxAlongX(0, 5, 0), 0.0);
    EXPECT_EQ(c->GetMatrixMaxAlongY(0, 0, 5), 0.0);
    EXPECT_EQ(c->GetMatrixRows(), 0u);
  }
  EXPECT_EQ(plain.GetMatrixYEnd(), 0.0);
  EXPECT_EQ(plain.GetMatrixColumns(), 0u);
  // Still in matrix mode, so it answers with its origin, where the plain channel answers 0.
  EXPECT_EQ(shortRow.GetMatrixYEnd(), shortRow.MatrixYOrigin);
}
