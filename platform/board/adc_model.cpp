// ADC model; frame format in adc_model.h.
#include "platform/board/adc_model.h"

#include <deque>

#include "platform/board/rf_fpga_model.h"
#include "platform/board/spi_controller.h"
#include "platform/hal/hal.h"

namespace {

bool VcoOn();
uint16_t VcoRaw();

struct Adc : SpiPeripheral {
  uint16_t held[ADC_MODEL_INPUTS];
  std::deque<uint16_t> queued[ADC_MODEL_INPUTS];
  uint32_t conversions[ADC_MODEL_INPUTS];
  uint32_t next;      // input of the next conversion
  uint16_t result;    // result the current frame returns
  uint32_t position;  // byte within the frame

  uint16_t Convert(uint32_t input) {
    conversions[input]++;
    if (!queued[input].empty()) {
      const uint16_t v = queued[input].front();
      queued[input].pop_front();
      return v;
    }
    if (input == 3 && VcoOn()) return VcoRaw();
    return held[input];
  }
  void Begin() override { position = 0; }
  uint8_t Exchange(uint8_t tx) override {
    if (position == 0) {
      result = Convert(next);
      next = (tx >> 3) & 7;
      position = 1;
      return static_cast<uint8_t>(result >> 8);
    }
    position = 0;
    return static_cast<uint8_t>(result);
  }
  void End(uint32_t, KernCounts) override {}
};

Adc g_adc;

struct Vco {
  bool on;
  uint32_t f0;
  uint32_t v0;
  uint32_t seg;
  uint32_t k[ADC_MODEL_VCO_SEGMENTS];
};
Vco g_vco;

bool VcoOn() { return g_vco.on; }

// Pin raw value of input 3 for the synthesizer's frequency.
uint16_t VcoRaw() {
  const int64_t f = board_RfFpgaTxState() != 1 ? board_RfFpgaTxFrequency() : board_RfFpgaRxFrequency();
  double mv = g_vco.v0;
  int64_t left = f - g_vco.f0;
  for (uint32_t i = 0; i < ADC_MODEL_VCO_SEGMENTS && left > 0; i++) {
    const int64_t part = left < g_vco.seg ? left : g_vco.seg;
    if (g_vco.k[i] != 0) mv += static_cast<double>(part) / g_vco.k[i];
    left -= part;
  }
  double pin = mv * 22 / 122;
  if (pin < 0) pin = 0;
  if (pin > 3000) pin = 3000;
  const double raw = pin * 4096 / 3000 + 0.5;
  return static_cast<uint16_t>(raw > 4095 ? 4095 : raw);
}

uint32_t Check(uint32_t input) {
  if (input >= ADC_MODEL_INPUTS) hal_Panic("ADC model: no input %u", input);
  return input;
}

}  // namespace

SpiPeripheral* board_AdcPeripheral() { return &g_adc; }

void board_AdcModelPowerUp() {
  for (uint32_t i = 0; i < ADC_MODEL_INPUTS; ++i) {
    g_adc.held[i] = 0;
    g_adc.queued[i].clear();
    g_adc.conversions[i] = 0;
  }
  g_adc.next = 0;
  g_adc.result = 0;
  board_AdcVcoFollow(false);
  g_adc.position = 0;
  // The board as it powers up on the bench: temperature sensor at about 25
  // degrees, a charged battery in the supply's middle band, no accessory on
  // the detection input (both windows empty) and the knob half way.
  board_AdcSetPinMv(0, ADC_MODEL_TEMPERATURE_PIN_MV);
  board_AdcSetInputMv(2, ADC_MODEL_SUPPLY_MV);
  board_AdcSetPinMv(4, 0);
  board_AdcSetPinMv(5, ADC_MODEL_KNOB_PIN_MV);
}

void board_AdcSetPinMv(uint32_t input, uint32_t mv) {
  uint32_t raw = (mv * 4096 + 1500) / 3000;
  if (raw > 4095) raw = 4095;
  g_adc.held[Check(input)] = static_cast<uint16_t>(raw);
}

void board_AdcSetInputMv(uint32_t input, uint32_t mv) {
  constexpr uint32_t kDivider[ADC_MODEL_INPUTS][2] = {{1, 1}, {56, 100}, {82, 262}, {22, 122},
                                                      {1, 1}, {1, 1},    {1, 1},    {1, 1}};
  const uint32_t i = Check(input);
  const uint32_t pin = (mv * kDivider[i][0] + kDivider[i][1] / 2) / kDivider[i][1];
  board_AdcSetPinMv(i, pin > 3000 ? 3000 : pin);
}

void board_AdcSetRaw(uint32_t input, uint16_t raw12) { g_adc.held[Check(input)] = raw12 & 0xFFF; }
void board_AdcQueueRaw(uint32_t input, uint16_t raw12) { g_adc.queued[Check(input)].push_back(raw12 & 0xFFF); }
uint32_t board_AdcConversions(uint32_t input) { return g_adc.conversions[Check(input)]; }

void board_AdcVcoFollow(bool on, uint32_t f0_hz, uint32_t v0_mv, uint32_t seg_hz) {
  g_vco = Vco{on, f0_hz, v0_mv, seg_hz, {}};
  for (uint32_t& k : g_vco.k) k = ADC_MODEL_VCO_K;
}

void board_AdcVcoSlope(uint32_t segment, uint32_t k_hz_per_mv) {
  if (segment >= ADC_MODEL_VCO_SEGMENTS) hal_Panic("ADC model: no VCO segment %u", segment);
  g_vco.k[segment] = k_hz_per_mv;
}
