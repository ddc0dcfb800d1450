// The DSP link's quality measurement switch. Not built yet: a stand-in with
// its final name that keeps the last setting and counts the calls.
#pragma once

#include <cstdint>

void dsp_QualityMeasureSwitch(uint8_t on);

struct DspQualityMeasureFake {
  uint8_t on;
  uint32_t calls;
};
DspQualityMeasureFake* dsp_QualityMeasureFake();
