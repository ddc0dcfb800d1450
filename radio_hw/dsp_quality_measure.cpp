#include "radio_hw/dsp_quality_measure.h"

namespace {
DspQualityMeasure g;
}  // namespace

void dsp_QualityMeasureSwitch(uint8_t on) {
  g.on = on;
  g.switches++;
}
DspQualityMeasure dsp_QualityMeasureGet() { return g; }
void dsp_QualityMeasureTestReset() { g = DspQualityMeasure{}; }
