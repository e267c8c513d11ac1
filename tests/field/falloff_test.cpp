/*
 * Compares the falloff tables of the eight screens with spot values, and checks what holds over
 * whole tables: which screens share one, where zeros lie and the range of values. build() makes a
 * fresh table for one screen, and the profiles list expected entries for the four even screens.
 * The odd screens are covered by being equal to them.
 */
#include "field/falloff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace wj {
namespace {

FalloffTable build(int screen) {
  FalloffTable table;
  // No built entry may be negative, so one the builder skipped stands out as -1.
  table.fill(-1);
  build_falloff_table(screen, table);
  return table;
}

struct Profile {
  int screen;
  std::vector<std::pair<int, int>> entries;  // entry number, value
  int largest;
  std::pair<int, int> largest_at;  // first and last entry holding the largest value
};

// The values listed for screen 0 fit 2040 * (1 - entry / 1000) squared, cut to a whole number:
// entry 750 gives 127.5, kept as 127. The same square explains the rise past entry 1000, as 1045
// gives 4.13.
const Profile profiles[] = {
    {0,
     {{0, 2040}, {1, 2035}, {2, 2031}, {10, 1999}, {100, 1652}, {250, 1147}, {500, 510}, {750, 127}, {900, 20},
      {977, 1}, {978, 0}, {999, 0}},
     2040,
     {0, 0}},
    {2, {{0, 244}, {10, 274}, {100, 474}, {250, 579}, {500, 397}, {750, 120}, {900, 20}, {999, 0}}, 579, {235, 257}},
    {4,
     {{0, 0}, {1, 1}, {2, 3}, {10, 67}, {50, 1007}, {100, 1326}, {250, 707}, {500, 299}, {750, 84}, {999, 0}},
     1445,
     {82, 84}},
    {6,
     {{0, 1669}, {1, 1637}, {2, 1636}, {10, 1674}, {50, 1533}, {100, 923}, {250, 205}, {500, 556}, {750, 76},
      {999, 0}},
     1701,
     {20, 22}},
};

TEST(FalloffTable, ProfilesHoldTheirDocumentedValues) {
  for (const Profile& profile : profiles) {
    SCOPED_TRACE(profile.screen);
    const FalloffTable table = build(profile.screen);
    for (const auto& [entry, value] : profile.entries) EXPECT_EQ(table[entry], value) << "entry " << entry;
    const auto largest = std::max_element(table.begin(), table.end());
    EXPECT_EQ(*largest, profile.largest);
    EXPECT_EQ(largest - table.begin(), profile.largest_at.first);
    const auto last = std::find_if(table.rbegin(), table.rend(), [&](int v) { return v == profile.largest; });
    // A reverse iterator counts from the back: for the last entry, rend() - last is the table's
    // size, so 1 is taken off to get its index.
    EXPECT_EQ(table.rend() - last - 1, profile.largest_at.second);
  }
}

TEST(FalloffTable, ScreenBitOneLeavesTheTableAlone) {
  for (int screen = 0; screen < 8; screen += 2) EXPECT_EQ(build(screen), build(screen + 1)) << screen;
}

TEST(FalloffTable, RebuildOverwritesEveryEntry) {
  FalloffTable table;
  build_falloff_table(4, table);
  build_falloff_table(0, table);
  EXPECT_EQ(table, build(0));
}

TEST(FalloffTable, ZerosAndTailsPastTheRim) {
  const FalloffTable plain = build(0);
  const FalloffTable hollow = build(2);
  for (int i = 978; i < 1000; ++i) {
    EXPECT_EQ(plain[i], 0) << i;
    EXPECT_EQ(hollow[i], 0) << i;
  }
  // Past the rim the plain and hollow profiles rise 0, 1, 2, 3, 4; the ripples stay 0.
  for (int i = 1000; i < falloff_entries; ++i) {
    EXPECT_EQ(hollow[i], plain[i]) << i;
    EXPECT_GE(plain[i], plain[i - 1]) << i;
    EXPECT_LE(plain[i], 4) << i;
  }
  EXPECT_EQ(plain[1022], 0);
  EXPECT_EQ(plain[1044], 3);
  EXPECT_EQ(plain[1045], 4);
  for (int screen : {4, 6}) {
    const FalloffTable ripple = build(screen);
    for (int i = 899; i < falloff_entries; ++i) EXPECT_EQ(ripple[i], 0) << screen << " entry " << i;
  }
  const FalloffTable ripple = build(4);
  // The ripple also touches 0 well before the rim: between 1326 at entry 100 and 707 at 250, and
  // again before 299 at 500.
  for (int i : {182, 185, 420, 425}) EXPECT_EQ(ripple[i], 0) << i;
}

TEST(FalloffTable, EveryEntryStaysBelowTheUpperLimit) {
  for (int screen = 0; screen < 8; ++screen) {
    const FalloffTable table = build(screen);
    for (int v : table) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 2047);
    }
  }
}

}  // namespace
}  // namespace wj
