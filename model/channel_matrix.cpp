// CKVRChannel: lookups of matrix channels (cells stored row after row), used
// by the chart's colour maps. A matrix without columns, or with fewer samples
// than one row, is empty.
#include <algorithm>
#include <cmath>

#include "foundation/numeric.h"
#include "model/channel.h"

namespace {

// Start value for the searches below. A cell beyond it in magnitude would not be found as an
// extreme.
constexpr double kHuge = 1e300;

// The index range [first, last] of a window along one matrix axis; a cell
// exactly at the window's start lies outside unless the window starts before
// the matrix.
bool AxisRange(double v1, double v2, double origin, double step, uint32_t cells, uint32_t& first,
               uint32_t& last) {
  // Takes the step to be positive. The outputs are meaningful only when the result is true.
  if (cells == 0) return false;
  const double top = static_cast<double>(cells - 1);
  // Window ends are turned into cell positions. With origin 100, step 10 and 3 rows, 105 to 500
  // gives 0.5 and 40, hence rows 1 to 2. A window from 2 to 4 at origin 0 and step 1 gives 3 to 4.
  const double q1 = (v1 - origin) / step;
  if (q1 < 0) {
    first = 0;
  } else {
    if (q1 > top) return false;
    first = static_cast<uint32_t>(DoubleToInt64(q1)) + 1;
  }
  const double q2 = (v2 - origin) / step;
  if (q2 < 0) return false;
  last = q2 > top ? cells - 1 : static_cast<uint32_t>(DoubleToInt64(q2));
  // Also rejects a window that falls between two cells, or one starting exactly on the last cell,
  // where first is already one past the end.
  return last >= first;
}

// The cell index of v along one axis, limited to the matrix.
uint32_t CellIndex(double v, double origin, double step, uint32_t cells) {
  const int64_t i = DoubleToInt64((v - origin) / step);
  // Clamped while still signed, so a position before the matrix becomes 0 instead of wrapping to a
  // huge index. There must be at least one cell, which the caller checks.
  return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(cells) - 1));
}

double Clamp01(double f) {
  // Written as a negation so that NaN gives 0 as well.
  if (!(f > 0.0)) return 0.0;
  return f > 1.0 ? 1.0 : f;
}

double Bilinear(double a, double b, double c, double d, double fx, double fy) {
  // a and b are neighbours in one row, c and d those in the next. Equal ends return unchanged,
  // which avoids rounding and keeps two equal infinities from turning into NaN. Cells 0, 10, 20,
  // 30 at 0.5, 0.5 give 5 and 25, then 15.
  const double top = a == b ? a : a + fx * (b - a);
  const double bottom = c == d ? c : c + fx * (d - c);
  return top == bottom ? top : top + (bottom - top) * fy;
}

}  // namespace

uint32_t CKVRChannel::GetMatrixRows() const {
  // The column test guards the division below. An unfinished last row is not counted. The other
  // lookups use a result of 0 as their sign that there is nothing to read.
  if (XMode != KVR_XMODE_MATRIX || MatrixColumns == 0) return 0;
  return Length / MatrixColumns;
}

bool CKVRChannel::GetMatrixColumnRange(double x1, double x2, uint32_t& first, uint32_t& last) const {
  if (GetMatrixRows() == 0) return false;
  return AxisRange(x1, x2, XOffset, Interval, MatrixColumns, first, last);
}

bool CKVRChannel::GetMatrixRowRange(double y1, double y2, uint32_t& first, uint32_t& last) const {
  const uint32_t rows = GetMatrixRows();
  if (rows == 0) return false;
  return AxisRange(y1, y2, MatrixYOrigin, MatrixYStep, rows, first, last);
}

double CKVRChannel::GetMatrixYOrigin() const { return XMode == KVR_XMODE_MATRIX ? MatrixYOrigin : 0.0; }

double CKVRChannel::GetMatrixYEnd() const {
  if (XMode != KVR_XMODE_MATRIX) return 0.0;
  const uint32_t rows = GetMatrixRows();
  if (rows == 0) return MatrixYOrigin;
  // The position of the last row itself, not one step past it: three rows from 100 at step 10 end
  // at 120.
  return MatrixYOrigin + MatrixYStep * (rows - 1);
}

namespace {

// Resolves an inclusive block range against `cells`; false when it is empty.
bool BlockRange(int32_t start, int32_t end, uint32_t cells, uint32_t& first, uint32_t& last) {
  // The pair -1, -1 means the whole axis. A negative start with any other end counts as 0. cells
  // must not be 0, or cells - 1 would wrap.
  if (start == -1 && end == -1) {
    first = 0;
    last = cells - 1;
    return true;
  }
  if (start < 0) start = 0;
  if (end < start) return false;
  if (static_cast<uint32_t>(start) >= cells) return false;
  first = static_cast<uint32_t>(start);
  // An end past the axis is cut back, whereas a start past it makes the block empty.
  last = std::min(static_cast<uint32_t>(end), cells - 1);
  return true;
}

}  // namespace

namespace {

// The extreme cell of a block by better(candidate, best), or 0 when the block
// is empty.
template <class Better>
double BlockExtreme(const double* cells, uint32_t columns, uint32_t rows, int32_t columnStart,
                    int32_t columnEnd, int32_t rowStart, int32_t rowEnd, double start, Better better) {
  uint32_t c0, c1, r0, r1;
  // Rows are tested first: a row count above 0 implies at least one column, which BlockRange
  // needs.
  if (rows == 0 || !BlockRange(columnStart, columnEnd, columns, c0, c1) ||
      !BlockRange(rowStart, rowEnd, rows, r0, r1))
    return 0.0;
  double best = start;
  for (uint32_t r = r0; r <= r1; ++r) {
    // Widened before multiplying, so the cell offset does not overflow 32 bits in a large matrix.
    const double* row = cells + static_cast<size_t>(r) * columns;
    for (uint32_t c = c0; c <= c1; ++c)
      if (better(row[c], best)) best = row[c];
  }
  return best;
}

}  // namespace

double CKVRChannel::GetMatrixBlockMin(int32_t columnStart, int32_t columnEnd, int32_t rowStart,
                                      int32_t rowEnd) const {
  return BlockExtreme(values_, MatrixColumns, GetMatrixRows(), columnStart, columnEnd, rowStart, rowEnd,
                      kHuge, [](double a, double b) { return a < b; });
}

double CKVRChannel::GetMatrixBlockMax(int32_t columnStart, int32_t columnEnd, int32_t rowStart,
                                      int32_t rowEnd) const {
  return BlockExtreme(values_, MatrixColumns, GetMatrixRows(), columnStart, columnEnd, rowStart, rowEnd,
                      -kHuge, [](double a, double b) { return a > b; });
}

double CKVRChannel::GetMatrixValueAt(double x, double y) const {
  const uint32_t rows = GetMatrixRows();
  if (rows == 0) return 0.0;
  const uint32_t cols = MatrixColumns;
  const uint32_t ix = CellIndex(x, XOffset, Interval, cols);
  // In the last column the neighbour is the cell itself, so nothing is read past the row; r2 does
  // the same for the last row.
  const uint32_t ix2 = ix + 1 < cols ? ix + 1 : ix;
  const uint32_t iy = CellIndex(y, MatrixYOrigin, MatrixYStep, rows);
  const size_t r = static_cast<size_t>(iy) * cols;
  const size_t r2 = iy + 1 < rows ? r + cols : r;
  // Points outside the matrix take the value at its edge.
  const double fx = Clamp01((x - (XOffset + Interval * ix)) / Interval);
  // The fraction is limited to 0..1, so a point far below the matrix does not extrapolate. With
  // rows at 0 and 1, y = 7 counts as y = 1.
  const double fy = Clamp01((y - (MatrixYOrigin + MatrixYStep * iy)) / MatrixYStep);
  const double a = values_[r + ix], b = values_[r + ix2];
  const double c = values_[r2 + ix], d = values_[r2 + ix2];
  if (!MatrixRgb) return Bilinear(a, b, c, d, fx, fy);
  // Colours are blended byte by byte, because mixing the packed numbers would carry from one
  // component into another. 0x0000FF and 0xFF0000 halfway give 127.5 in two bytes, cut to 0x7F, so
  // 0x7F007F.
  const int64_t ca = DoubleToInt64(a), cb = DoubleToInt64(b);
  const int64_t cc = DoubleToInt64(c), cd = DoubleToInt64(d);
  int64_t colour = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    auto byte = [shift](int64_t cell) { return static_cast<double>((cell >> shift) & 0xFF); };
    const double v = Bilinear(byte(ca), byte(cb), byte(cc), byte(cd), fx, fy);
    // The highest byte is handled first and moved up by each later one, which restores the
    // original layout.
    colour = colour * 256 + (DoubleToInt64(v) & 0xFF);
  }
  return static_cast<double>(colour);
}

double CKVRChannel::GetMatrixMaxAlongX(uint32_t columnStart, uint32_t columnEnd, double y) const {
  if (GetMatrixRows() == 0 || columnStart >= MatrixColumns) return 0.0;
  // A column start inside the matrix with an end beyond it is searched up to the last column. The
  // subtraction cannot wrap, since a matrix with rows has columns.
  columnEnd = std::min(columnEnd, MatrixColumns - 1);
  if (columnEnd < columnStart) return 0.0;
  double best = -kHuge;
  // Looks exactly at column positions, so x is not interpolated, while y between two rows is.
  for (uint32_t c = columnStart; c <= columnEnd; ++c)
    best = std::max(best, GetMatrixValueAt(XOffset + Interval * c, y));
  return best;
}

double CKVRChannel::GetMatrixMaxAlongY(double x, uint32_t rowStart, uint32_t rowEnd) const {
  const uint32_t rows = GetMatrixRows();
  if (rows == 0 || rowStart >= rows) return 0.0;
  rowEnd = std::min(rowEnd, rows - 1);
  if (rowEnd < rowStart) return 0.0;
  double best = -kHuge;
  // Reads at row positions, with x interpolated between columns. rowEnd is below rows, so r cannot
  // wrap round past it.
  for (uint32_t r = rowStart; r <= rowEnd; ++r)
    best = std::max(best, GetMatrixValueAt(x, MatrixYOrigin + MatrixYStep * r));
  return best;
}
