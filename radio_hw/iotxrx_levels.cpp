// RF level configuration; tables, load order and requests in iotxrx_levels.h.
#include "radio_hw/iotxrx_levels.h"

#include <algorithm>
#include <iterator>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/linear_table.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_rx.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kLinePoints = 2;
constexpr uint32_t kCurvePoints = 3;
constexpr uint32_t kGainPoints = 5;
constexpr uint8_t kDefaultPoints[IOTXRX_LEVEL_POINTS] = {8, 12, 20};
constexpr int32_t kDefaultLineX[kLinePoints] = {8, 20};
constexpr int32_t kDefaultLineY[IOTXRX_LEVEL_INDEXES][kLinePoints] = {{2583, 555}, {3713, 1536}, {5801, 2400}};
constexpr int32_t kCurveX[kCurvePoints] = {8, 12, 20};
// Band 13's compensation terms per index.
constexpr int64_t kBandE[IOTXRX_LEVEL_INDEXES] = {19'500, 43'670, 60'610};
constexpr int64_t kBandG[IOTXRX_LEVEL_INDEXES] = {343, 958, 1'568};
constexpr uint32_t kPointMin = 4;
constexpr uint32_t kPointMax = 24;
constexpr uint32_t kLevelMin = 8;
constexpr uint32_t kLevelMax = 20;
constexpr uint32_t kTestStepMax = 20;

struct Line {
  bool built;
  int32_t x[kLinePoints];
  int32_t y[kLinePoints];
  LinearSegment table[kLinePoints];
};

struct Curve {
  bool built;
  LinearSegment table[kCurvePoints];
};

struct Pair {
  int32_t total;
  int32_t compensation;
};

struct Levels {
  uint8_t points[IOTXRX_LEVEL_POINTS];
  Line lines[IOTXRX_LEVEL_INDEXES];
  Curve curves[IOTXRX_LEVEL_INDEXES];
  Pair matrix[IOTXRX_LEVEL_POINTS][IOTXRX_LEVEL_INDEXES];
  bool preset_valid;
  Pair preset;
  bool defaults;
  IotxrxRfConfig last;
  uint32_t level;
  uint8_t four_points[4][16];  // filled by nothing: reads as zeros
};

Levels g_l;

bool BuildLine(uint32_t i, const int32_t (&x)[kLinePoints], const int32_t (&y)[kLinePoints]) {
  Line& l = g_l.lines[i];
  l.built = false;
  if (!(y[1] >= 1 && y[1] < y[0] && y[0] < 32768)) return false;
  if (sys_LinearTableInitSigned(kLinePoints, x, y, l.table) == 0) return false;
  std::copy(std::begin(x), std::end(x), l.x);
  std::copy(std::begin(y), std::end(y), l.y);
  l.built = true;
  return true;
}

void ComputeMatrix() {
  for (uint32_t p = 0; p < IOTXRX_LEVEL_POINTS; p++) {
    for (uint32_t i = 0; i < IOTXRX_LEVEL_INDEXES; i++) {
      const int32_t c = iotxrx_LevelCompensation(i, g_l.points[p]);
      g_l.matrix[p][i] = {iotxrx_LevelCurve(i, g_l.points[p]) + c, c};
    }
  }
  g_l.preset_valid = false;
}

void AllDefaults() {
  std::copy(std::begin(kDefaultPoints), std::end(kDefaultPoints), g_l.points);
  for (uint32_t i = 0; i < IOTXRX_LEVEL_INDEXES; i++) (void)BuildLine(i, kDefaultLineX, kDefaultLineY[i]);
  iotxrx_DefaultAgcCurve();
  ComputeMatrix();
  g_l.defaults = true;
}

uint16_t Read(uint32_t id, uint16_t max, uint8_t format, void* out) {
  return db_ReadArray(nullptr, id, 0, max, format, out, 0);
}

// Step 2: the gain-correction points must build a table of at least two.
bool GainPointsBuild() {
  uint32_t x[kGainPoints] = {};
  int16_t y[kGainPoints] = {};
  const uint16_t nx = Read(0x02A02, kGainPoints, DB_ARRAY_U32, x);
  const uint16_t ny = Read(0x02A03, kGainPoints, DB_ARRAY_U16 | DB_ARRAY_SIGNED, y);
  const uint32_t n = std::min(nx, ny);
  if (n < 2) return false;  // the table helper stops the system below two points
  uint32_t scaled[kGainPoints] = {};
  for (uint32_t k = 0; k < n; k++) scaled[k] = static_cast<uint32_t>(int32_t{y[k]} * 10 / 10);
  LinearSegment table[kGainPoints];
  return sys_LinearTableInit(n, x, scaled, table) != 0;
}

// Step 4; false asks for all defaults.
bool LoadLines() {
  int16_t xs[6] = {};
  const uint16_t nx = Read(0x02A06, 6, DB_ARRAY_U16 | DB_ARRAY_SIGNED, xs);
  if (nx != 6) {
    log_Error(IOTXRX_LINE_LEVEL_COMP_SHORT, HAL_HERE(), 0x02A06, nx);
    for (Line& l : g_l.lines) l.built = false;
    for (Curve& c : g_l.curves) c.built = false;
    return true;
  }
  int16_t ys[6] = {};
  const uint16_t ny = Read(0x02A07, 6, DB_ARRAY_U16 | DB_ARRAY_SIGNED, ys);
  if (ny != 6) {
    log_Error(IOTXRX_LINE_LEVEL_COMP_SHORT, HAL_HERE(), 0x02A07, ny);
    return false;
  }
  for (uint32_t i = 0; i < IOTXRX_LEVEL_INDEXES; i++) {
    const int32_t x[kLinePoints] = {xs[2 * i], xs[2 * i + 1]};
    const int32_t y[kLinePoints] = {ys[2 * i], ys[2 * i + 1]};
    if (!BuildLine(i, x, y)) return false;
  }
  for (uint32_t i = 0; i < IOTXRX_LEVEL_INDEXES; i++) {
    int16_t v[kCurvePoints] = {};  // a short read leaves zeros
    (void)Read(0x02A19 + i, kCurvePoints, DB_ARRAY_U16 | DB_ARRAY_SIGNED, v);
    const int32_t y[kCurvePoints] = {v[0], v[1], v[2]};
    Curve& c = g_l.curves[i];
    c.built = sys_LinearTableInitSigned(kCurvePoints, kCurveX, y, c.table) != 0;
    if (!c.built) return false;
  }
  return true;
}

bool Load() {
  if (!db_IsInstanceOpen(0)) return false;
  if (!GainPointsBuild()) return false;
  int16_t agc[kGainPoints];
  for (const uint32_t id : {0x02A04u, 0x02A05u}) {
    const uint16_t n = Read(id, kGainPoints, DB_ARRAY_U16 | DB_ARRAY_SIGNED, agc);
    if (n != kGainPoints) log_Error(IOTXRX_LINE_LEVEL_AGC_SHORT, HAL_HERE(), id, n);
  }
  if (!LoadLines()) return false;
  uint8_t points[IOTXRX_LEVEL_POINTS] = {};  // a short read leaves 0: out of range
  (void)Read(0x02A0A, IOTXRX_LEVEL_POINTS, DB_ARRAY_BYTES, points);
  for (const uint8_t p : points) {
    if (p < kPointMin || p > kPointMax) return false;
  }
  std::copy(std::begin(points), std::end(points), g_l.points);
  ComputeMatrix();
  int16_t v = 0;
  return Read(0x02A08, 1, DB_ARRAY_U16 | DB_ARRAY_SIGNED, &v) == 1 &&
         Read(0x02A09, 1, DB_ARRAY_U16 | DB_ARRAY_SIGNED, &v) == 1;
}

void Send73(uint32_t index, int32_t w1, int32_t w2, uint16_t w3, uint16_t w4) {
  uint8_t bytes[10];
  sys_PutBe16(&bytes[0], static_cast<uint16_t>(index));
  sys_PutBe16(&bytes[2], static_cast<uint16_t>(w1));
  sys_PutBe16(&bytes[4], static_cast<uint16_t>(w2));
  sys_PutBe16(&bytes[6], w3);
  sys_PutBe16(&bytes[8], w4);
  dsp_Cmd73(bytes);
  dsp_Cmd74();
}

Pair LevelPair(uint32_t index, uint32_t level) {
  const int32_t c = iotxrx_LevelCompensation(index, static_cast<int32_t>(level));
  return {iotxrx_LevelCurve(index, static_cast<int32_t>(level)) + c, c};
}

}  // namespace

void iotxrx_LoadRfLevelTables() {
  g_l.defaults = false;
  iotxrx_LoadAgcCurve();
  if (!Load()) AllDefaults();  // level curves built before the failing step stay
  iotxrx_SendAgcCurve();
}

bool iotxrx_LevelDefaultsUsed() { return g_l.defaults; }

int32_t iotxrx_LevelCompensation(uint32_t index, int32_t x) {
  if (index >= IOTXRX_LEVEL_INDEXES) SYS_FATAL(index, IOTXRX_LEVEL_INDEXES - 1);
  const Line& l = g_l.lines[index];
  if (!l.built) return 0;
  if (iotxrx_GetBandIndex() != IOTXRX_COMP_BAND) return sys_LinearTableEvalSigned(x, kLinePoints, l.table);
  if (x == l.x[0]) return l.y[0];
  if (x == l.x[1]) return l.y[1];
  const int64_t x0 = l.x[0];
  const int64_t v = 100 * int64_t{l.y[0]} + kBandE[index] * (x0 - x) + kBandG[index] * (int64_t{x} * x - x0 * x0);
  return static_cast<int32_t>(v / 100);
}

int32_t iotxrx_LevelCurve(uint32_t index, int32_t x) {
  if (index >= IOTXRX_LEVEL_INDEXES) SYS_FATAL(index, IOTXRX_LEVEL_INDEXES - 1);
  const Curve& c = g_l.curves[index];
  return c.built ? sys_LinearTableEvalSigned(x, kCurvePoints, c.table) : 0;
}

void iotxrx_LevelPoints(uint8_t (&out)[IOTXRX_LEVEL_POINTS]) {
  std::copy(std::begin(g_l.points), std::end(g_l.points), out);
}

bool iotxrx_RfConfigInRange(uint32_t kind, uint32_t index, uint32_t value) {
  if (index >= IOTXRX_LEVEL_INDEXES || kind > 3) return false;
  if (kind == 0) return value < IOTXRX_LEVEL_POINTS;
  if (kind == 1) return value >= kLevelMin && value <= kLevelMax;
  return kind != 3 || value <= kTestStepMax;
}

void iotxrx_SetRfConfig(uint32_t kind, uint32_t index, uint32_t value) {
  if (index >= IOTXRX_LEVEL_INDEXES) SYS_FATAL(index, IOTXRX_LEVEL_INDEXES - 1);
  if (kind > 3) SYS_FATAL(kind, 3);
  g_l.last = {kind, index, value};
  if (kind == 0 || kind == 1) {
    if (kind == 0 && value >= IOTXRX_LEVEL_POINTS) SYS_FATAL(value, kind);
    if (kind == 1 && (value < kLevelMin || value > kLevelMax)) SYS_FATAL(value, kind);
    Pair pair = kind == 0 ? g_l.matrix[value][index] : LevelPair(index, value);
    g_l.level = kind == 0 ? g_l.points[value] : value;
    if (g_l.preset_valid) {
      pair = g_l.preset;
      g_l.preset_valid = false;
    }
    Send73(index, pair.compensation, pair.total, 30867, 38);
    return;
  }
  if (kind == 3 && value > kTestStepMax) SYS_FATAL(value, kind);
  const uint16_t* row = iotxrx_GetTestLevels(iotxrx_GetBandIndex());
  int32_t level = row[index];
  if (kind == 3) level += 5000 - 500 * static_cast<int32_t>(value);
  level = std::max(level, 0);
  g_l.level = static_cast<uint32_t>(level);
  Send73(index, level, 32767, 26029, 10);
}

IotxrxRfConfig iotxrx_GetRfConfig() { return g_l.last; }

void iotxrx_PresetLevelPair(uint32_t index, uint32_t value) {
  g_l.preset = LevelPair(index, value);
  g_l.preset_valid = true;
}

uint32_t iotxrx_GetLevel() { return g_l.level; }

void iotxrx_GetFourPointValues(uint16_t (&out)[4]) {
  for (uint32_t i = 0; i < 4; i++) out[i] = sys_GetBe16(&g_l.four_points[i][4]);
}

void iotxrx_LevelsTestReset() { g_l = Levels{}; }
