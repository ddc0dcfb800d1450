#include "location/report/loc_speed_table.h"

#include <cmath>
#include <cstring>

#include "core/fault_log.h"
#include "platform/hal/hal.h"

void loc_SpeedTableBuild(LocSpeedTable* table, const LocSpeedPoint (&points)[LOC_SPEED_POINTS]) {
  std::memset(table, 0, sizeof *table);
  uint32_t xs[LOC_SPEED_POINTS];
  uint32_t ys[LOC_SPEED_POINTS];
  uint32_t n = 0;
  for (; n < LOC_SPEED_POINTS; n++) {
    if (points[n].distance == 0 || (n > 0 && points[n].speed == 0)) break;
    xs[n] = points[n].speed;
    ys[n] = points[n].distance;
  }
  if (n == 0) return;
  if (n == 1) {
    table->segments[0] = {xs[0], ys[0], 0.0f, static_cast<float>(ys[0])};
    table->count = 1;
    return;
  }
  if (sys_LinearTableInit(n, xs, ys, table->segments) == 0) {
    log_Error(LOC_LOG_SPEED_TABLE, HAL_HERE(), n, 0);
    return;
  }
  table->count = n;
}

uint32_t loc_SpeedTableDistance(const LocSpeedTable* table, uint32_t speed) {
  const uint32_t n = table->count;
  if (n == 0) return 0;
  if (speed <= table->segments[0].x) return table->segments[0].y;
  if (speed >= table->segments[n - 1].x) return table->segments[n - 1].y;
  uint32_t i = 0;
  while (i + 2 < n && speed >= table->segments[i + 1].x) i++;
  const LinearSegment& s = table->segments[i];
  const float v = s.slope * static_cast<float>(speed) + s.offset;
  return v <= 0.0f ? 0 : static_cast<uint32_t>(std::lround(v));
}
