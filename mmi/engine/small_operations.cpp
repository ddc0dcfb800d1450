#include "mmi/engine/small_operations.h"

#include "mmi/engine/engine_modes.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/indications.h"

namespace {

constexpr uint32_t kRecordingStop = 1;
constexpr uint32_t kIndicationClear = 133;
constexpr uint32_t kIndicationHeld = 11;
constexpr uint32_t kIndicationStopped = 14;

}  // namespace

void mmi_RecordingStopRequest() { mmi_PostPersRequest1D18(kRecordingStop); }

void mmi_RequestEnd(uint32_t) {
  mmi_IndicationEvent(1, mmi_State1D01Clear() ? kIndicationClear : kIndicationHeld, 0);
  mmi_FeatureEndCheck();
  if (mmi_FeatureOn()) mmi_IndicatorOnAt(MMI_REQUEST_END_POSITION);
}

void mmi_IndicatorsOffAndStop() {
  mmi_IndicatorListsClear();
  mmi_BacklightStop();
  mmi_IndicationEvent(1, kIndicationStopped, 0);
}

uint32_t mmi_AnswerZero() { return 0; }
uint32_t mmi_AnswerArgument(uint32_t value) { return value; }
