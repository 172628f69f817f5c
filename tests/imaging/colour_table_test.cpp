#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/ColourTable.h"

namespace {

// The smallest 15-bit value on grid line i (i x 32768 / 15, rounded up).
int32_t GridValue(int i) { return (i * 32768 + 14) / 15; }

const uint8_t* Entry(const uint8_t* table, int i, int j, int k) {
  return table + 3 * i + 48 * j + 768 * k;
}

struct Anchor {
  int grid[3];
  int bytes[3];
};

// The rows the tables must reproduce; they are rounded, so one step off is
// allowed.
TEST(ColourTableTest, TablesMatchTheirAnchorRows) {
  const Anchor kForward[] = {
      {{0, 0, 0}, {0, 128, 128}},     {{15, 15, 15}, {255, 128, 128}}, {{8, 8, 8}, {163, 128, 128}},
      {{15, 0, 0}, {144, 208, 208}},  {{0, 15, 0}, {214, 51, 207}},    {{0, 0, 15}, {104, 158, 33}},
      {{8, 4, 2}, {113, 157, 165}},
  };
  const Anchor kInverse[] = {
      {{15, 8, 8}, {255, 249, 237}}, {{0, 8, 8}, {15, 0, 1}}, {{0, 0, 0}, {0, 0, 181}},
  };
  for (const Anchor& a : kForward) {
    const uint8_t* e = Entry(kForwardColourTable, a.grid[0], a.grid[1], a.grid[2]);
    for (int n = 0; n < 3; ++n)
      EXPECT_LE(std::abs(e[n] - a.bytes[n]), 1)
          << "forward (" << a.grid[0] << ", " << a.grid[1] << ", " << a.grid[2] << ") channel " << n;
  }
  for (const Anchor& a : kInverse) {
    const uint8_t* e = Entry(kInverseColourTable, a.grid[0], a.grid[1], a.grid[2]);
    for (int n = 0; n < 3; ++n)
      EXPECT_LE(std::abs(e[n] - a.bytes[n]), 1)
          << "inverse (" << a.grid[0] << ", " << a.grid[1] << ", " << a.grid[2] << ") channel " << n;
  }
}

TEST(ColourTableTest, GrayMapsToNeutralWithRisingLightness) {
  int last = -1;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* e = Entry(kForwardColourTable, i, i, i);
    EXPECT_EQ(e[1], 128) << i;
    EXPECT_EQ(e[2], 128) << i;
    EXPECT_GT(e[0], last) << i;
    last = e[0];
  }
}

// Forward then inverse brings a colour back roughly: the 16-step opponent
// grid is coarse, but channels swapped or an axis read backwards in either
// table would be far off.
TEST(ColourTableTest, InverseUndoesForward) {
  int64_t total = 0;
  int worst = 0;
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const int32_t c[3] = {GridValue(i), GridValue(j), GridValue(k)};
        int32_t lab[3], back[3];
        ColourTableLookup(c[0], c[1], c[2], kForwardColourTable, lab);
        ColourTableLookup(lab[0], lab[1], lab[2], kInverseColourTable, back);
        for (int n = 0; n < 3; ++n) {
          const int e = std::abs(back[n] - c[n]);
          total += e;
          if (e > worst) worst = e;
        }
      }
  EXPECT_LT(total / (16 * 16 * 16 * 3), 400) << "mean error in 15-bit units";
  EXPECT_LT(worst, 6000);
}

TEST(ColourTableLookupTest, GridPointsGiveTheEntryExactly) {
  for (const uint8_t* table : {kForwardColourTable, kInverseColourTable})
    for (int k = 0; k < 16; ++k)
      for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
          int32_t out[3];
          ColourTableLookup(GridValue(i), GridValue(j), GridValue(k), table, out);
          const uint8_t* e = Entry(table, i, j, k);
          for (int n = 0; n < 3; ++n)
            ASSERT_EQ(out[n], e[n] * 2184 / 17) << i << ", " << j << ", " << k << " channel " << n;
        }
  int32_t out[3];
  ColourTableLookup(32768, 32768, 32768, kForwardColourTable, out);
  EXPECT_EQ(out[0], 32760) << "255 maps to 32760";
}

// A table that is linear along each axis (channel n = 17 x its own grid
// index) is reproduced exactly, so each output shows the fraction of its
// own axis: the weights must go to the corners of the right axes.
TEST(ColourTableLookupTest, LinearTablesInterpolateExactly) {
  std::vector<uint8_t> table(kColourTableBytes);
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        uint8_t* e = table.data() + 3 * i + 48 * j + 768 * k;
        e[0] = uint8_t(17 * i), e[1] = uint8_t(17 * j), e[2] = uint8_t(17 * k);
      }
  // 10000 is index 4 with fraction trunc(10000 - 4 x 2184.5334) = 1261;
  // 20000 index 9, fraction 339; 5000 index 2, fraction 630.
  int32_t out[3];
  ColourTableLookup(10000, 20000, 5000, table.data(), out);
  EXPECT_EQ(out[0], 4 * 2184 + 1261);
  EXPECT_EQ(out[1], 9 * 2184 + 339);
  EXPECT_EQ(out[2], 2 * 2184 + 630);
  ColourTableLookup(5000, 10000, 20000, table.data(), out);
  EXPECT_EQ(out[0], 2 * 2184 + 630);
  EXPECT_EQ(out[1], 4 * 2184 + 1261);
  EXPECT_EQ(out[2], 9 * 2184 + 339);
}

// On a curved table the four corners of the tetrahedron matter: for
// fractions 1261 (first axis) > 630 (third) > 339 (second) the corners are
// (4, 9, 2), (5, 9, 2), (5, 9, 3), (5, 10, 3) with weights 923, 631, 291, 339.
TEST(ColourTableLookupTest, WeightsTheFourCornersOfTheTetrahedron) {
  std::vector<uint8_t> table(kColourTableBytes);
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        uint8_t* e = table.data() + 3 * i + 48 * j + 768 * k;
        e[0] = uint8_t(i * j), e[1] = uint8_t(j * k), e[2] = uint8_t(15 * k - i * k / 2);
      }
  int32_t out[3];
  ColourTableLookup(10000, 20000, 5000, table.data(), out);
  // i x j: 36, 45, 45, 50.
  EXPECT_EQ(out[0], (923 * 36 + 631 * 45 + 291 * 45 + 339 * 50) / 17);
  // j x k: 18, 18, 27, 30.
  EXPECT_EQ(out[1], (923 * 18 + 631 * 18 + 291 * 27 + 339 * 30) / 17);
  // 15k - ik/2: 26, 25, 38, 38.
  EXPECT_EQ(out[2], (923 * 26 + 631 * 25 + 291 * 38 + 339 * 38) / 17);
}

TEST(ColourTableLookupTest, InputsOutsideTheGridAreClamped) {
  int32_t low[3], zero[3], high[3], full[3];
  ColourTableLookup(-5, -40000, INT32_MIN, kInverseColourTable, low);
  ColourTableLookup(0, 0, 0, kInverseColourTable, zero);
  ColourTableLookup(40000, INT32_MAX, 32769, kInverseColourTable, high);
  ColourTableLookup(32768, 32768, 32768, kInverseColourTable, full);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(low[n], zero[n]);
    EXPECT_EQ(high[n], full[n]);
  }
}

// One 15-bit step in any channel moves the output by at most a table step
// over 17 (plus rounding), across cell walls and tetrahedron faces alike.
TEST(ColourTableLookupTest, NeighbouringInputsGiveNeighbouringOutputs) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> value(0, 32767);
  for (const uint8_t* table : {kForwardColourTable, kInverseColourTable}) {
    for (int trial = 0; trial < 20000; ++trial) {
      int32_t c[3] = {value(random), value(random), value(random)};
      if (trial % 4 == 0) c[trial / 4 % 3] = GridValue(1 + trial % 15) - 1;  // just below a wall
      int32_t here[3];
      ColourTableLookup(c[0], c[1], c[2], table, here);
      for (int axis = 0; axis < 3; ++axis) {
        int32_t d[3] = {c[0], c[1], c[2]};
        ++d[axis];
        int32_t next[3];
        ColourTableLookup(d[0], d[1], d[2], table, next);
        for (int n = 0; n < 3; ++n)
          ASSERT_LE(std::abs(next[n] - here[n]), 255 / 17 + 1)
              << c[0] << ", " << c[1] << ", " << c[2] << " axis " << axis << " channel " << n;
      }
    }
  }
}

}  // namespace
