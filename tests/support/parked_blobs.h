#pragma once
// A blob table in which every blob sits far outside the grid, so that a test can place a few.
#include "field/blobs.h"

namespace wj::test {

inline void park_blobs() {
  for (int i = 0; i < blob_slots; ++i) {
    blobs.radius[i] = 5;
    blobs.x[i] = -1000;
    blobs.y[i] = -1000;
    blobs.x_scale[i] = 1;
    blobs.y_scale[i] = 1;
    blobs.x_velocity[i] = 0;
    blobs.y_velocity[i] = 1;
  }
}

inline void place_blob(int slot, float radius, float x, float y, float x_scale = 1, float y_scale = 1) {
  blobs.radius[slot] = radius;
  blobs.x[slot] = x;
  blobs.y[slot] = y;
  blobs.x_scale[slot] = x_scale;
  blobs.y_scale[slot] = y_scale;
}

}  // namespace wj::test
