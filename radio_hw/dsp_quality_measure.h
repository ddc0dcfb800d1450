// The DSP link's quality measurement switch: no step of the DSP link measures
// yet, so the switch keeps its last setting and counts the switches.
#pragma once

#include <cstdint>

void dsp_QualityMeasureSwitch(uint8_t on);

struct DspQualityMeasure {
  uint8_t on;
  uint32_t switches;
};
DspQualityMeasure dsp_QualityMeasureGet();
void dsp_QualityMeasureTestReset();
