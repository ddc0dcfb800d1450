#include "radio_hw/iotxrx_band.h"

#include <cstring>

#include "core/fatal.h"
#include "core/identity.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_band_test_hooks.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldRangeLow = 0x02B14;
constexpr uint32_t kFieldRangeHigh = 0x02B13;
constexpr uint32_t kFieldIf = 0x02B0F;
constexpr uint32_t kFieldInjection = 0x02B0C;
constexpr uint8_t kInstance = 0;
constexpr uint32_t kCodeAt = 7;  // index of the code's first character in the platform name

struct State {
  uint32_t band = IOTXRX_BAND_UNRESOLVED;
  bool low_read = false;
  bool high_read = false;
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t if_hz = 0;
  uint32_t injection = 0;
};

State g_s;

uint32_t ReadRange(uint32_t id) { return db_IsInstanceOpen(kInstance) ? db_ReadField(nullptr, id, 0, 0, 32, 0, 0) : 0; }

bool NearStep(uint32_t hz, uint32_t step) {
  const uint64_t n = (uint64_t{hz} + step / 2) / step;
  const int64_t d = static_cast<int64_t>(hz) - static_cast<int64_t>(n * step);
  return (d < 0 ? -d : d) < IOTXRX_SPUR_DISTANCE_HZ;
}

}  // namespace

// Codes: V = the 21.4 MHz IF bands, U = the 45.1 MHz IF bands below 800 MHz,
// S = the split bands; the second letter numbers the variants.
const IotxrxBand g_IotxrxBands[IOTXRX_BANDS] = {
    {{'V', 'A'}, 21'400'000, 2'000'000, {128'000, 128'000}, {0, 0, 0}},
    {{'V', 'B'}, 21'400'000, 3'000'000, {128'000, 128'000}, {2750, 4750, 7000}},
    {{'V', 'C'}, 21'400'000, 4'000'000, {128'000, 128'000}, {2500, 4750, 6750}},
    {{'V', 'D'}, 21'400'000, 4'000'000, {128'000, 128'000}, {0, 0, 0}},
    {{'U', 'A'}, 45'100'000, 4'000'000, {128'000, 128'000}, {3250, 5250, 7750}},
    {{'U', 'B'}, 45'100'000, 4'000'000, {128'000, 128'000}, {0, 0, 0}},
    {{'U', 'C'}, 45'100'000, 5'000'000, {128'000, 128'000}, {3250, 5250, 7750}},
    {{'U', 'D'}, 45'100'000, 5'000'000, {128'000, 128'000}, {3250, 5250, 7750}},
    {{'U', 'E'}, 45'100'000, 5'000'000, {128'000, 128'000}, {3250, 5250, 7750}},
    {{'U', 'F'}, 45'100'000, 5'000'000, {128'000, 128'000}, {0, 0, 0}},
    {{'U', 'G'}, 45'100'000, 5'000'000, {128'000, 128'000}, {3250, 5250, 7750}},
    {{'U', 'H'}, 45'100'000, 5'625'000, {128'000, 128'000}, {0, 0, 0}},
    {{'U', 'J'}, 45'100'000, 5'625'000, {128'000, 128'000}, {3250, 5250, 7750}},
    {{'S', 'A'}, 45'100'000, 1'500'000, {128'000, 128'000}, {1750, 2000, 6250}},
    {{'S', 'B'}, 45'100'000, 1'500'000, {128'000, 128'000}, {1750, 2000, 6250}},
};

uint32_t iotxrx_GetBandIndex() {
  if (g_s.band != IOTXRX_BAND_UNRESOLVED) return g_s.band;
  const char* name = sys_PlatformName();
  if (name == nullptr || name[0] == '\0') SYS_FATAL(0, 0);
  // A name too short to hold both characters matches no band: the code is
  // never read past the name's end.
  int32_t code = 0;
  if (strlen(name) > kCodeAt + 1) {
    code = static_cast<int32_t>(static_cast<int8_t>(name[kCodeAt])) * 256 |
           static_cast<int32_t>(static_cast<int8_t>(name[kCodeAt + 1]));
    for (uint32_t b = 0; b < IOTXRX_BANDS; b++) {
      const IotxrxBand& row = g_IotxrxBands[b];
      if (code == (row.code[0] << 8 | row.code[1])) {
        g_s.band = b;
        return b;
      }
    }
  }
  SYS_FATAL(code, IOTXRX_BAND_UNRESOLVED);
}

const IotxrxBand& iotxrx_GetBand(uint32_t index) {
  if (index >= IOTXRX_BANDS) SYS_FATAL(index, IOTXRX_BANDS);
  return g_IotxrxBands[index];
}

const uint16_t* iotxrx_GetTestLevels(uint32_t band) {
  const IotxrxBand& row = iotxrx_GetBand(band);
  if (row.test_level[0] == 0) SYS_FATAL(band, 3);
  return row.test_level;
}

uint32_t iotxrx_GetRangeLow() {
  if (!g_s.low_read) {
    g_s.low = ReadRange(kFieldRangeLow);
    g_s.low_read = true;
  }
  return g_s.low;
}

uint32_t iotxrx_GetRangeHigh() {
  if (!g_s.high_read) {
    g_s.high = ReadRange(kFieldRangeHigh);
    g_s.high_read = true;
  }
  return g_s.high;
}

void iotxrx_IfRead() {
  if (!db_IsInstanceOpen(kInstance)) {
    g_s.if_hz = g_IotxrxBands[iotxrx_GetBandIndex()].if_hz;
    g_s.injection = 0;
    return;
  }
  g_s.if_hz = db_ReadField(nullptr, kFieldIf, 0, 0, 32, 0, 0);
  g_s.injection = db_ReadField(nullptr, kFieldInjection, 0, 0, 32, 0, 0);
}

uint32_t iotxrx_GetIfHz() { return g_s.if_hz; }
uint32_t iotxrx_GetInjectionFlag() { return g_s.injection; }

uint32_t iotxrx_IfClassOf(uint32_t if_hz) {
  if (if_hz >= 21'395'000 && if_hz <= 21'405'000) return IOTXRX_IF_CLASS_21M4;
  if (if_hz >= 45'095'000 && if_hz <= 45'105'000) return IOTXRX_IF_CLASS_45M1;
  return IOTXRX_IF_CLASS_OTHER;
}

uint32_t iotxrx_GetIfClass() { return iotxrx_IfClassOf(g_s.if_hz); }

bool iotxrx_IsHighSide(uint32_t rx_hz) {
  if (iotxrx_GetBandIndex() == IOTXRX_BAND_SPLIT) return rx_hz <= IOTXRX_BAND_SPLIT_HZ;
  return g_s.injection == 0;
}

bool iotxrx_IsFrequencyOnRaster(uint32_t hz) {
  if (hz == 0) return false;
  const IotxrxBand& row = g_IotxrxBands[iotxrx_GetBandIndex()];
  if (NearStep(hz, row.spur_step[0])) return true;
  if (row.spur_step[1] == row.spur_step[0]) return false;
  return NearStep(hz, row.spur_step[1]);
}

uint32_t iotxrx_GetLimit74M() { return IOTXRX_LIMIT_74M; }
uint32_t iotxrx_GetLimit776M() { return IOTXRX_LIMIT_776M; }
uint32_t iotxrx_GetLimit850M() { return IOTXRX_LIMIT_850M; }
uint32_t iotxrx_GetRangeSpan() { return iotxrx_GetRangeHigh() - iotxrx_GetRangeLow() - IOTXRX_LIMIT_74M; }

void iotxrx_BandTestReset() { g_s = State{}; }
