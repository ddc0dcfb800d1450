// The speed table of the location report engine: speed (knots) to distance
// (metres) points for the distance trigger, piecewise linear between them.
//
// Built from at most LOC_SPEED_POINTS pairs: the list ends at the first pair
// whose distance is 0 or, after the first pair, whose speed is 0. One pair is
// kept as the only point (its distance at every speed); two or more go
// through the piecewise-linear table builder, which refuses speeds that
// descend: the table is then empty (distance 0 at every speed) and the
// refusal is logged.
//
// Lookup (speeds compared unsigned): at or below the first point, its
// distance; at or above the last point, the last distance; in between the
// linear interpolation rounded to the nearest metre.
//
// The table is a plain value owned by its caller; PERS task.
#pragma once

#include <cstdint>

#include "core/linear_table.h"

constexpr uint32_t LOC_SPEED_POINTS = 10;

struct LocSpeedPoint {
  uint32_t speed;     // knots
  uint32_t distance;  // metres
};

struct LocSpeedTable {
  uint32_t count;  // 0..LOC_SPEED_POINTS
  LinearSegment segments[LOC_SPEED_POINTS];
};

enum : uint32_t {
  LOC_LOG_SPEED_TABLE = 9380,  // speeds that descend: table dropped (points, 0)
};

void loc_SpeedTableBuild(LocSpeedTable* table, const LocSpeedPoint (&points)[LOC_SPEED_POINTS]);
uint32_t loc_SpeedTableDistance(const LocSpeedTable* table, uint32_t speed);
