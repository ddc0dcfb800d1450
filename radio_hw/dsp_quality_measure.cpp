#include "radio_hw/dsp_quality_measure.h"

#include "platform/hal/hal.h"

namespace {
DspQualityMeasureFake g_fake;
}  // namespace

DspQualityMeasureFake* dsp_QualityMeasureFake() { return &g_fake; }

void dsp_QualityMeasureSwitch(uint8_t on) {
  PLACEHOLDER("dsp_QualityMeasureSwitch");
  g_fake.on = on;
  g_fake.calls++;
}
