/*
 * Gives each blob in slots 1..blob_count a random size, speed, place and stretch, then moves it
 * pass by pass and recycles it once it has dropped out below. Values come from successive
 * draw_percent calls, so adding or moving a draw shifts what later fields and blobs get.
 * create_blobs must run first, since update_blobs divides by y_scale but never sets it.
 */
#include "field/blobs.h"

#include "field/random.h"
#include "field/sizes.h"

namespace wj {

BlobTable blobs{};

namespace {

using real = long double;  // the blob formulas' working precision: 64-bit significand

// The constants 0.1 and 0.01 are the double values, widened.
constexpr real tenth = static_cast<real>(0.1);
constexpr real hundredth = static_cast<real>(0.01);

float draw_radius() {
  const real first = static_cast<real>(draw_percent()) * 7 / 100 + 5;
  return static_cast<float>(first + static_cast<real>(draw_percent()) * 7 / 100);
}

float draw_y_velocity() { return static_cast<float>((static_cast<real>(draw_percent()) / 100 * 5 + 10) / 15); }

float draw_x_velocity() {
  return static_cast<float>((static_cast<real>(draw_percent()) / 100 * 10 - 5) / 5 * tenth);
}

float draw_x() { return static_cast<float>(static_cast<real>(draw_percent()) / 100 * field_width); }

float draw_scale() {
  // Separate statements fix which draw goes to the numerator; within one expression the two calls
  // could run in either order.
  const real numerator = static_cast<real>(draw_percent()) / 100 * 0.25L + 1;
  const real denominator = static_cast<real>(draw_percent()) / 100 * 0.25L + 1;
  return static_cast<float>(numerator / denominator);
}

}  // namespace

void create_blobs() {
  for (int i = 1; i <= blob_count; ++i) {
    blobs.radius[i] = draw_radius();
    blobs.y_velocity[i] = draw_y_velocity();
    blobs.x_velocity[i] = draw_x_velocity();
    blobs.x[i] = draw_x();
    blobs.y[i] = static_cast<float>(static_cast<real>(draw_percent()) / 100 * (field_height + 15) - 10);
    blobs.x_scale[i] = draw_scale();
    blobs.y_scale[i] = draw_scale();
  }
}

void update_blobs(int screen) {
  for (int i = 1; i <= blob_count; ++i) {
    const real y_scale = blobs.y_scale[i];
    // True only once the whole blob is below the field: with radius 10 and y_scale 1, when y
    // passes field_height + 10.
    if (static_cast<real>(blobs.y[i]) > static_cast<real>(blobs.radius[i]) / y_scale + field_height) {
      blobs.radius[i] = draw_radius();
      if (screen & 4) {
        const int d = draw_percent();
        blobs.radius[i] = static_cast<float>((static_cast<real>(d * 10) / 100 + 10) + blobs.radius[i]);
      }
      blobs.y_velocity[i] = draw_y_velocity();
      blobs.x_velocity[i] = draw_x_velocity();
      blobs.x[i] = draw_x();
      const real above = -5 - static_cast<real>(draw_percent()) * hundredth * 9;
      // Uses the new, possibly enlarged radius: with radius 10, y_scale 1 and a draw of 0, y
      // becomes -15, wholly above row 0.
      blobs.y[i] = static_cast<float>(above - static_cast<real>(blobs.radius[i]) / y_scale);
    }
    blobs.y[i] = static_cast<float>(static_cast<real>(blobs.y[i]) + blobs.y_velocity[i]);
    blobs.x[i] = static_cast<float>(static_cast<real>(blobs.x[i]) + blobs.x_velocity[i]);
  }
}

}  // namespace wj
