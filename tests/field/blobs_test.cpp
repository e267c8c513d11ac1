/*
 * Checks how the shared blob table is filled and moved on, by replaying the same random sequence
 * beside the code under test. A comparison seeds both generators alike, runs create_blobs or
 * update_blobs, then takes the expected draws in the same order and turns them into floats. A last
 * draw from both sides shows that equally many were used, so an added, dropped or swapped draw
 * breaks these tests.
 */
#include "field/blobs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "field/random.h"
#include "field/sizes.h"
#include "support/draws.h"

namespace wj {
namespace {

using test::Draws;

// The values a draw gives, as exact rationals rounded once to float.
float radius_from(int d1, int d2) { return static_cast<float>((500.0L + 7 * (d1 + d2)) / 100); }
float y_velocity_from(int d) { return static_cast<float>((200.0L + d) / 300); }
float x_velocity_from(int d) { return static_cast<float>((d - 50.0L) / 500); }
// Runs from 400 / 499, about 0.8016, to 499 / 400 = 1.2475; the shapes in the rebirth test use
// both ends.
float scale_from(int numerator, int denominator) { return static_cast<float>((400.0L + numerator) / (400.0L + denominator)); }

TEST(CreateBlobs, EachSlotTakesTenDrawsInOrder) {
  for (std::uint16_t seed : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{1234}, std::uint16_t{4242}, std::uint16_t{65535}}) {
    SCOPED_TRACE(seed);
    seed_random(seed);
    create_blobs();
    Draws draws(seed);
    for (int i = 1; i <= blob_count; ++i) {
      const int d1 = draws.percent(), d2 = draws.percent();
      EXPECT_EQ(blobs.radius[i], radius_from(d1, d2)) << i;
      EXPECT_EQ(blobs.y_velocity[i], y_velocity_from(draws.percent())) << i;
      EXPECT_EQ(blobs.x_velocity[i], x_velocity_from(draws.percent())) << i;
      const int d5 = draws.percent();
      EXPECT_EQ(blobs.x[i], static_cast<float>(d5 / 100.0L * 158)) << i;
      const int d6 = draws.percent();
      EXPECT_EQ(blobs.y[i], static_cast<float>(d6 / 100.0L * 113 - 10)) << i;
      // The numerator's draw comes first. Both are stored before the call because C++ leaves the
      // order of evaluating function arguments open.
      const int d7 = draws.percent(), d8 = draws.percent();
      EXPECT_EQ(blobs.x_scale[i], scale_from(d7, d8)) << i;
      const int d9 = draws.percent(), d10 = draws.percent();
      EXPECT_EQ(blobs.y_scale[i], scale_from(d9, d10)) << i;
    }
    EXPECT_EQ(draw_random(), draws.random()) << "creation took other than 700 draws";
  }
}

TEST(CreateBlobs, ExtremeDrawsGiveTheDocumentedRanges) {
  EXPECT_EQ(radius_from(0, 0), 5.0f);
  EXPECT_FLOAT_EQ(radius_from(99, 99), 18.86f);
  EXPECT_EQ(x_velocity_from(50), 0.0f);
}

class UpdateBlobs : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_random(77);
    create_blobs();
    // Blob 1: radius 10, scales 1, so its rebirth bound is exactly row 108.
    blobs.radius[1] = 10;
    blobs.y_scale[1] = 1;
    blobs.x_scale[1] = 1.25f;
    blobs.x[1] = 30;
    blobs.x_velocity[1] = 0.05f;
    blobs.y_velocity[1] = 0.75f;
    // With a radius of at least 5 and a scale of at most 1.2475, the other bounds all lie above
    // 102.
    for (int i = 2; i <= blob_count; ++i) blobs.y[i] = 0;  // nobody else is reborn
  }
};

TEST_F(UpdateBlobs, MotionAddsTheVelocitiesAsFloats) {
  blobs.y[1] = 40.1f;
  seed_random(5);
  update_blobs(0);
  EXPECT_EQ(blobs.y[1], 40.1f + 0.75f);
  EXPECT_EQ(blobs.x[1], 30.0f + 0.05f);
  Draws draws(5);
  EXPECT_EQ(draw_random(), draws.random()) << "no rebirth, so no draw";
}

TEST_F(UpdateBlobs, RebirthIsStrictlyBeyondTheBound) {
  blobs.y[1] = 108;
  update_blobs(0);
  // The bound is tested before the move, so 108 passes, and the new y of 108.75 would count only
  // in the next pass.
  EXPECT_EQ(blobs.y[1], 108.75f) << "a y equal to the bound is not reborn";
  EXPECT_EQ(blobs.radius[1], 10);
}

// Bounds that no float holds: the floats on either side of the extended-precision bound, and the
// float nearest it, are each reborn exactly when they lie beyond it.
TEST_F(UpdateBlobs, RebirthBoundIsTheExtendedPrecisionQuotient) {
  const struct {
    float radius, y_scale;
  } shapes[] = {{10, 3}, {7.3f, 1.1f}, {18.86f, 0.8016032f}, {38.76f, 1.2475f}, {5, 0.8016032f}, {1e30f, 1e-8f}};
  for (const auto& shape : shapes) {
    const long double bound = static_cast<long double>(shape.radius) / shape.y_scale + 98;
    const float nearest = static_cast<float>(bound);
    for (float y : {std::nextafter(nearest, -INFINITY), nearest, std::nextafter(nearest, INFINITY)}) {
      SCOPED_TRACE(testing::Message() << shape.radius << " / " << shape.y_scale << ", y " << y);
      SetUp();
      blobs.radius[1] = shape.radius;
      blobs.y_scale[1] = shape.y_scale;
      blobs.y[1] = y;
      update_blobs(0);
      // A rebirth is seen only by its new radius, so the draws after seed 77 must not give back a
      // shape's own radius; two draws of 0, say, give 5.
      const bool reborn = blobs.radius[1] != shape.radius;
      EXPECT_EQ(reborn, static_cast<long double>(y) > bound);
    }
  }
}

TEST_F(UpdateBlobs, RebirthRedrawsAllButTheScalesAndMovesOnce) {
  for (int screen : {0, 3, 4, 7}) {
    SCOPED_TRACE(screen);
    SetUp();
    // As a float this is the next value above 108, the smallest y that is reborn.
    blobs.y[1] = 108.00001f;
    const float x_scale = blobs.x_scale[1];
    seed_random(999);
    update_blobs(screen);
    Draws draws(999);
    const int d1 = draws.percent(), d2 = draws.percent();
    float radius = radius_from(d1, d2);
    // The extra draw adds 10 to 19.9, so the radius reaches at most 18.86 + 19.9 = 38.76. It comes
    // before the velocity draws.
    if (screen & 4) radius = static_cast<float>((draws.percent() * 10 / 100.0L + 10) + radius);
    const float y_velocity = y_velocity_from(draws.percent());
    const float x_velocity = x_velocity_from(draws.percent());
    const float x = static_cast<float>(draws.percent() / 100.0L * 158);
    // 0.01 is a double widened to long double, not 0.01L, so it keeps the double's rounding error.
    // The radius has already been rounded to float.
    const float y = static_cast<float>((-5 - draws.percent() * static_cast<long double>(0.01) * 9) - radius / 1.0L);
    EXPECT_EQ(blobs.radius[1], radius);
    EXPECT_EQ(blobs.y_velocity[1], y_velocity);
    EXPECT_EQ(blobs.x_velocity[1], x_velocity);
    EXPECT_EQ(blobs.y[1], y + y_velocity) << "the reborn blob makes its first step at once";
    EXPECT_EQ(blobs.x[1], x + x_velocity);
    EXPECT_EQ(blobs.x_scale[1], x_scale);
    EXPECT_EQ(blobs.y_scale[1], 1.0f);
    EXPECT_EQ(draw_random(), draws.random()) << "six draws, seven on screens 4..7";
  }
}

TEST(UpdateBlobsInARun, NoRebirthInTheFirstPassAndEnlargedBlobsStayInRange) {
  for (std::uint16_t seed = 0; seed < 50; seed = static_cast<std::uint16_t>(seed + 1)) {
    seed_random(seed);
    create_blobs();
    const BlobTable created = blobs;
    update_blobs(0);
    // Created blobs start at y 101.87 or less, and the lowest bound is 98 + 5 / 1.2475, about
    // 102.01, so none can be reborn yet.
    for (int i = 1; i <= blob_count; ++i) ASSERT_EQ(blobs.radius[i], created.radius[i]) << seed << " slot " << i;
  }
  for (int pass = 0; pass < 2000; ++pass) {
    update_blobs(4);
    for (int i = 1; i <= blob_count; ++i) {
      ASSERT_GE(blobs.radius[i], 5.0f);
      ASSERT_LE(blobs.radius[i], 38.77f);
      ASSERT_GE(blobs.y[i], -62.27f);
      // The highest bound is 98 + 38.76 / 0.8016, about 146.35, and one more step of at most 299 /
      // 300 gives about 147.35.
      ASSERT_LE(blobs.y[i], 147.36f);
    }
  }
}

}  // namespace
}  // namespace wj
