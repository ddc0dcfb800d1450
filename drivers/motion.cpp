// Motion and tilt detector; message layouts in motion.h.
#include "drivers/motion.h"

#include "core/fatal.h"
#include "core/task.h"
#include "drivers/accel.h"
#include "drivers/motion_test_hooks.h"

namespace {

constexpr uint32_t kRing = 8;
constexpr int16_t kAtRestSpread = 4;
constexpr int16_t kMoveSpread = 45;
constexpr int16_t kRestLimitZ = 115;
constexpr int16_t kTiltSpread = 50;
constexpr uint32_t kStillReportMs = 999;
constexpr uint8_t kKeys[6] = {25, 30, 40, 45, 55, 60};

enum : uint32_t { kMovement = 0, kTilt = 1 };

struct Sample {
  int16_t x, y, z;
};

int16_t g_table[8];  // T0, T1, then the readings at 25, 30, 40, 45, 55, 60 degrees
uint32_t g_mode = 2;
uint16_t g_report_id;
int16_t g_lower;
int16_t g_upper;
bool g_active;
int16_t g_fx, g_fy, g_fz;
int16_t g_divisor = 5;
Sample g_ring[kRing];
uint32_t g_index;
uint32_t g_fill;
uint32_t g_last;
uint32_t g_still_ms;
uint8_t g_tilt = 1;

void Report(uint32_t s) {
  if (s == g_last) return;
  if (s == 2) {
    g_still_ms += IO_MOTION_POLL_MS;
    if (g_still_ms <= kStillReportMs) return;
    g_still_ms = 0;
  }
  g_last = s;
  alignas(8) uint8_t r[IO_MOTION_REPORT_BYTES];
  sys_WordPut(r, g_report_id, s);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(r));
}

}  // namespace

int16_t io_TiltSetting(uint8_t key) {
  for (uint32_t i = 0; i < 6; ++i) {
    if (kKeys[i] == key) return g_table[2 + i];
  }
  return 0;
}

void io_MotionConfigure(const TaskMessage* m) {
  if (m->size < IO_MOTION_CONFIGURE_SIZE) return;
  const MotionConfigure c = io_MotionConfigureGet(reinterpret_cast<const uint8_t*>(m));
  const uint32_t mode = c.mode;
  const uint16_t id = c.report_id;
  if (id == 0) SYS_FATAL(0, mode);
  g_mode = mode;
  g_report_id = id;
  if (mode == kMovement || mode == kTilt) {
    io_AccelStart(g_table);
    g_active = true;
    // T1 > V25 > ... > V60 > T0.
    const int16_t order[8] = {g_table[1], g_table[2], g_table[3], g_table[4],
                              g_table[5], g_table[6], g_table[7], g_table[0]};
    for (uint32_t i = 1; i < 8; ++i) {
      if (order[i] >= order[i - 1]) SYS_FATAL(i, static_cast<uint16_t>(order[i]));
    }
    g_lower = io_TiltSetting(c.lower_key);
    g_upper = io_TiltSetting(c.upper_key);
    g_divisor = 5;
  }
  g_index = 0;
  g_fill = 0;
  for (Sample& s : g_ring) s = {};
  g_last = 0;
  g_fx = g_fy = g_fz = 0;
}

void io_MotionPoll() {
  if (!g_active) return;
  int16_t xyz[3];
  uint32_t events = 0;
  if (io_AccelPoll(xyz, &events) != IO_ACCEL_SAMPLE) return;
  if (g_fill < kRing) g_fill++;
  g_fx = static_cast<int16_t>(g_fx - (g_fx - xyz[0]) / 2);
  g_fy = static_cast<int16_t>(g_fy - (g_fy - xyz[1]) / 2);
  g_fz = static_cast<int16_t>(g_fz - (g_fz - xyz[2]) / g_divisor);
  g_ring[g_index] = {g_fx, g_fy, g_fz};

  Sample hi = {g_table[0], g_table[0], g_table[0]};
  Sample lo = {g_table[1], g_table[1], g_table[1]};
  for (uint32_t i = 0; i < g_fill; ++i) {
    const Sample& s = g_ring[i];
    if (s.x > hi.x) hi.x = s.x;
    if (s.y > hi.y) hi.y = s.y;
    if (s.z > hi.z) hi.z = s.z;
    if (s.x < lo.x) lo.x = s.x;
    if (s.y < lo.y) lo.y = s.y;
    if (s.z < lo.z) lo.z = s.z;
  }
  const auto dx = static_cast<int16_t>(hi.x - lo.x);
  const auto dy = static_cast<int16_t>(hi.y - lo.y);
  const auto dz = static_cast<int16_t>(hi.z - lo.z);

  if (g_mode == kMovement) {
    int16_t limit = kRestLimitZ;
    if (dx <= kAtRestSpread && dy <= kAtRestSpread) {
      g_divisor = 5;
    } else {
      g_divisor = 2;
      limit = kMoveSpread;
    }
    Report(dx > kMoveSpread || dy > kMoveSpread || dz > limit ? 1 : 2);
  } else if (g_mode == kTilt) {
    if (dx <= kTiltSpread) {
      const int32_t a = (int32_t{hi.x} + lo.x) / 2;
      if (a > g_upper) {
        g_tilt = 1;
      } else if (a < g_lower) {
        g_tilt = 0;
      }
    }
    Report(g_tilt == 1 ? 1 : 2);
  }
  g_index = (g_index + 1) % kRing;
}

uint32_t io_MotionLastReported() { return g_last; }

void io_MotionTestReset() {
  for (int16_t& t : g_table) t = 0;
  g_mode = 2;
  g_report_id = 0;
  g_active = false;
  g_divisor = 5;
  g_last = 0;
  g_still_ms = 0;
  g_tilt = 1;
  g_fill = 0;
  g_index = 0;
}
