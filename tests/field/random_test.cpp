#include "field/random.h"

#include <gtest/gtest.h>

namespace wj {
namespace {

TEST(RandomDraw, FollowsTheLinearCongruentialFormula) {
  // From seed 1: next = 1 * 1103515245 + 12345 = 1103527590, and 1103527590 / 65536 % 32768 = 16838;
  // the next three draws follow from the same formula.
  seed_random(1);
  EXPECT_EQ(draw_random(), 16838);
  EXPECT_EQ(draw_random(), 5758);
  EXPECT_EQ(draw_random(), 10113);
  EXPECT_EQ(draw_random(), 17515);
}

TEST(RandomDraw, SameSeedSameSequenceAndPercentIsModulo100) {
  seed_random(54321);
  int first[50];
  for (int& value : first) value = draw_random();
  seed_random(54321);
  for (int value : first) EXPECT_EQ(draw_percent(), value % 100);
}

}  // namespace
}  // namespace wj
