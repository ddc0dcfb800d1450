// ADC; channels, scale and calibration in adc.h.
#include "drivers/adc.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/linear_table.h"
#include "core/mean.h"
#include "drivers/board_identity.h"
#include "drivers/spi_bus.h"
#include "drivers/supply_switch.h"
#include "drivers/adc_test_hooks.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

struct Channel {
  uint8_t input;
  uint8_t cached;
  uint16_t a;
  uint16_t b;
};
constexpr Channel kChannels[IO_ADC_CHANNELS] = {
    {0, 1, 1, 1}, {1, 1, 56, 100}, {2, 1, 82, 262}, {3, 0, 22, 122},
    {4, 0, 1, 1}, {5, 1, 1, 1},    {6, 0, 1, 1},    {7, 0, 1, 1},
};
constexpr uint32_t kCachedCount = 4;
constexpr int32_t kOffsetLimit = 1000;
constexpr uint32_t kTemperatureWindow = 10;
constexpr uint32_t kBandChannel = 2;
struct Band {
  uint32_t low;
  uint32_t high;
};
constexpr Band kBands[3] = {{3800, 5750}, {5750, 9000}, {9000, 18000}};
constexpr uint32_t kVolumeChannel = 5;
constexpr uint32_t kVolumePoints = 3;
constexpr uint32_t kVolumeX[kVolumePoints] = {0, 62, 255};
constexpr uint32_t kVolumeY[kVolumePoints] = {0, 150, 255};
constexpr uint8_t kVolumeSettle = 2;

uint16_t g_cache[IO_ADC_CHANNELS];
int16_t g_offset_mv;
int32_t g_offset_sample;
KernMutex g_mutex;
bool g_mutex_ready;
uint16_t g_temp_samples[kTemperatureWindow];
SlidingMean g_temp{0, 0, kTemperatureWindow, 0, 0};
uint32_t g_band = 2;
uint32_t g_volume_full = 247;
uint8_t g_volume_settle = kVolumeSettle;

void Lock() {
  if (g_mutex_ready) kern_MutexLock(&g_mutex);
}
void Unlock() {
  if (g_mutex_ready) kern_MutexUnlock(&g_mutex);
}

uint16_t ToSample(uint8_t high, uint8_t low) {
  const int32_t raw = static_cast<int32_t>(((high << 8 | low) << 4) & 0xFFF0);
  int32_t s = raw + g_offset_sample;
  if (s < 0) s = 0;
  if (s > 0xFFFF) s = 0xFFFF;
  return static_cast<uint16_t>(s);
}

uint16_t SampleOne(uint32_t channel) {
  const uint8_t tx[4] = {static_cast<uint8_t>(kChannels[channel].input << 3), 0, 0, 0};
  uint8_t rx[4] = {};
  Lock();
  io_SpiTransfer(tx, rx, sizeof tx, IO_ADC_SPI);
  const uint16_t s = ToSample(rx[2], rx[3]);
  g_cache[channel] = s;
  Unlock();
  return s;
}

uint16_t Convert(uint32_t channel, uint16_t sample, uint8_t form) {
  const uint64_t pin_scaled = uint64_t{sample} * 3000;
  if (form == IO_ADC_FORM_PIN_MV) return static_cast<uint16_t>(pin_scaled / 0xFFFF);
  const Channel& c = kChannels[channel];
  return static_cast<uint16_t>(pin_scaled * c.b / (uint64_t{0xFFFF} * c.a));
}

// 64-bit: 1000 mV x 65535 x 82 needs 33 bits.
int32_t SampleOffset(int32_t mv) { return static_cast<int32_t>(int64_t{mv} * 65535 * 82 / 786000); }

}  // namespace

uint16_t io_AdcRead(uint8_t channel, uint8_t form, uint8_t refresh) {
  if (channel > IO_ADC_CHANNELS) SYS_FATAL(channel, IO_ADC_CHANNELS);
  if (form > IO_ADC_FORM_PIN_MV) SYS_FATAL(form, IO_ADC_FORM_PIN_MV);
  if (channel == IO_ADC_CHANNELS) return 0;
  const uint16_t s = kChannels[channel].cached != 0 && refresh == 0 ? g_cache[channel] : SampleOne(channel);
  return form == IO_ADC_FORM_SAMPLE ? s : Convert(channel, s, form);
}

void io_AdcSampleAll(uint8_t notify) {
  uint8_t tx[2 * (kCachedCount + 1)] = {};
  uint8_t rx[sizeof tx] = {};
  uint32_t order[kCachedCount];
  uint32_t n = 0;
  for (uint32_t c = 0; c < IO_ADC_CHANNELS; ++c) {
    if (kChannels[c].cached == 0) continue;
    order[n] = c;
    tx[2 * n] = static_cast<uint8_t>(kChannels[c].input << 3);
    ++n;
  }
  Lock();
  io_SpiTransfer(tx, rx, sizeof tx, IO_ADC_SPI);
  for (uint32_t i = 0; i < n; ++i) g_cache[order[i]] = ToSample(rx[2 + 2 * i], rx[3 + 2 * i]);
  Unlock();
  if (notify != 0) iotxrx_SupervisionSampleDone();
}

void io_AdcCalibrationStart() {
  io_SupplyHoldA(IO_ADC_SUPPLY_HOLD);
  int32_t offset = 0;
  if (db_IsInstanceOpen(0)) {
    offset = static_cast<int32_t>(db_ReadField(nullptr, IO_ADC_CALIBRATION_FIELD, 0, 0, 32, 1, 0));
  }
  io_AdcSetOffset(offset < -kOffsetLimit || offset > kOffsetLimit ? 0 : static_cast<int16_t>(offset));
  kern_MutexInit(&g_mutex);
  g_mutex_ready = true;
  io_SpiSetDeviceGuard(IO_ADC_SPI, &g_mutex);
}

void io_AdcLockRemake() {
  if (!g_mutex_ready) return;
  kern_MutexDestroy(&g_mutex);
  kern_MutexInit(&g_mutex);
}

void io_AdcSetOffset(int16_t mv) {
  if (mv < -kOffsetLimit || mv > kOffsetLimit) mv = 0;
  g_offset_mv = mv;
  g_offset_sample = SampleOffset(mv);
}

int16_t io_AdcGetOffset() { return g_offset_mv; }

uint16_t io_AdcRawFromPinMv(uint16_t mv) {
  if (mv > 3000) return 0xFFFF;
  return static_cast<uint16_t>(uint32_t{mv} * 65535 / 3000);
}

uint16_t io_AdcPinMvFromRaw(uint16_t raw) { return static_cast<uint16_t>(uint32_t{raw} * 3000 / 65535); }

uint16_t io_AdcInputMillivolts(uint8_t channel, uint16_t sample) {
  return channel < IO_ADC_CHANNELS ? Convert(channel, sample, IO_ADC_FORM_INPUT_MV) : 0;
}

bool io_TemperatureSample() {
  g_temp.newest = g_cache[0];
  sys_SlidingMeanAdd(g_temp_samples, &g_temp);
  return g_temp.full != 0;
}

bool io_GetTemperatureSample(uint16_t* raw) {
  *raw = g_temp.mean;
  return g_temp.full != 0;
}

bool io_GetTemperature(int16_t* degrees) {
  uint16_t raw = 0;
  const bool full = io_GetTemperatureSample(&raw);
  const int32_t pin = io_AdcPinMvFromRaw(raw);
  *degrees = static_cast<int16_t>((185770 - pin * 100) / 1177);
  return full;
}

uint32_t io_TemperatureToRaw(int16_t degrees, uint16_t* raw) {
  if (raw == nullptr) {
    log_Error(IO_ADC_LOG_TEMPERATURE_NULL, HAL_HERE(), static_cast<uint32_t>(degrees), 0);
    return 2;
  }
  const int32_t pin = (185770 - int32_t{degrees} * 1177) / 100;
  if (pin < 0) {
    *raw = 0;
    return 1;
  }
  *raw = io_AdcRawFromPinMv(static_cast<uint16_t>(pin > 0xFFFF ? 0xFFFF : pin));
  return 0;
}

bool io_SupplyBandUpdate(uint32_t* band) {
  const uint32_t mv = io_AdcRead(kBandChannel, IO_ADC_FORM_INPUT_MV, 0);
  const uint32_t before = g_band;
  if (mv < kBands[g_band].low && g_band > 0) {
    g_band--;
  } else if (mv > kBands[g_band].high && g_band < 2) {
    g_band++;
  }
  if (band != nullptr) *band = g_band;
  return g_band != before;
}

// In the middle band only when a step from either side lands there: from
// band 2 alone a reading anywhere below 9000 mV would pass.
bool io_IsAdc2InMidBand() {
  g_band = 2;
  io_SupplyBandUpdate(nullptr);
  const bool from_above = g_band == 1;
  g_band = 0;
  io_SupplyBandUpdate(nullptr);
  return from_above && g_band == 1;
}

bool io_IsAdc2StillMid() {
  g_band = 1;
  io_SupplyBandUpdate(nullptr);
  return g_band == 1;
}

uint32_t io_SupplyBand() { return g_band; }

bool io_ReadVolumeKnob(uint8_t* level) {
  const uint32_t kind = io_BoardVolumeKind();
  if (kind != 2) log_Error(IO_ADC_LOG_VOLUME_KIND, HAL_HERE(), kind, 2);
  const uint32_t value = g_cache[kVolumeChannel] >> 8;
  if (value > g_volume_full) g_volume_full = value;
  const uint32_t reading = 255 - (255 * value + g_volume_full / 2) / g_volume_full;
  LinearSegment table[kVolumePoints];
  if (sys_LinearTableInit(kVolumePoints, kVolumeX, kVolumeY, table) == 0) return false;
  *level = static_cast<uint8_t>(sys_LinearTableEval(reading, kVolumePoints, table));
  if (io_SupplyIsOn() == 0) {
    g_volume_settle = kVolumeSettle;
  } else if (g_volume_settle != 0) {
    g_volume_settle--;
  }
  return g_volume_settle == 0;
}

void io_AdcTestReset() {
  for (uint16_t& c : g_cache) c = 0;
  g_offset_mv = 0;
  g_offset_sample = 0;
  g_mutex_ready = false;
  for (uint16_t& s : g_temp_samples) s = 0;
  g_temp = SlidingMean{};
  g_temp.window = kTemperatureWindow;
  g_band = 2;
  g_volume_full = 247;
  g_volume_settle = kVolumeSettle;
}
