#include "mmi/engine/home_services.h"

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/indications.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"

namespace {

struct HomeServices {
  uint32_t scanKind;
  uint32_t scanArg;
};

HomeServices g;

constexpr uint32_t kNoIndication = MMI_INDICATION_COUNT;
constexpr uint32_t kIndicationAlertEnd = 82;
constexpr uint32_t kFramePartyId = 292;  // u32 in the call display's record
constexpr uint32_t kFeatureAnswer = 2;     // the 0x1C27 value PERS takes as valid

}  // namespace

uint32_t mmi_CallPhase() { return mmi_CallLastIndication().kind; }

bool mmi_CallBusyCondition() { return mmi_LastIndicationIs3_36(); }

bool mmi_CallSetupActive() { return mmi_CallState1Not5(); }

bool mmi_CallListKeyEnabled() { return false; }

uint8_t mmi_HeadChannelSpecialFlag(uint8_t slot) {
  const HeadState* s = mmi_HeadStateOf(slot);
  return s != nullptr ? s->channelFlag2 : 0;
}

bool mmi_HeadSubstituteAllowed() { return mmi_HeadFeature(MMI_FEATURE_SUBSTITUTE); }

uint32_t mmi_Slot18State() { return 0; }

bool mmi_IndicationAnyActive() {
  for (uint32_t channel = 0; channel < MMI_CHANNELS; channel++) {
    if (mmi_IndicatorShown(channel) != kNoIndication) return true;
  }
  return false;
}

bool mmi_HeadAliasFlag() {
  char text[2];
  return mmi_HeadAliasText(mmi_CurrentHeadIndex(), text, sizeof text);
}

uint32_t mmi_HeadSelectedTalkgroup() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->talkgroupValue : 0;
}

bool mmi_EngineHoldsKeyGuard() { return ui_KeyGuardActive(); }

void mmi_AlertStart() { mmi_IndicationOn(MMI_INDICATION_ALERT_START); }

void mmi_PostPartyNotice(uint32_t code) {
  alignas(8) uint8_t p[MMI_PARTY_NOTICE_BYTES] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = sizeof p;
  m->id = MMI_PARTY_NOTICE_ID;
  p[8] = sys_LocalNodeId();
  p[10] = sys_LocalNodeId();
  sys_PutBe32(p + 12, MMI_PARTY_NOTICE_KIND);
  sys_PutBe32(p + 20, code);
  sys_SendCopy(TASK_UIMMI_ENGINE, m);
}

void mmi_ScanDisplay(uint32_t kind, uint32_t arg) {
  g.scanKind = kind;
  g.scanArg = kind == 1 ? arg : 0;
}

bool mmi_ScanLineActive() { return g.scanKind == 1; }

uint32_t mmi_ScanDisplayKind() { return g.scanKind; }

uint32_t mmi_HeadCallState() { return mmi_HeadCallDisplayState(mmi_CurrentHeadIndex()); }

void mmi_HeadCallStateSet(uint32_t state) {
  HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
  if (s != nullptr) s->call.callDisplayState = state;
}

bool mmi_HeadSpecialCallState() {
  const uint8_t head = mmi_CurrentHeadIndex();
  return mmi_HeadCallActive(head) && mmi_HeadChannelSpecialFlag(head) != 0;
}

bool mmi_CallEndKeyCondition() { return mmi_CallActive(); }

uint32_t mmi_HeadCallId() {
  if (mmi_CallIdle()) return 0;
  return sys_GetBe32(mmi_CallRecordCurrent() + kFramePartyId);
}

bool mmi_HeadDirectCallAllowed() { return mmi_CallActive() && mmi_CallIsUnit(); }

void mmi_ChoiceFeatureCall(uint32_t number, uint32_t value, uint32_t flags, uint32_t id, uint32_t feature,
                           uint8_t last) {
  (void)feature;  // the record's own channel service names it to PERS
  mmi_PostPersRequest1C27(static_cast<uint16_t>(number), kFeatureAnswer, id, static_cast<uint16_t>(value), flags,
                          last);
}

void mmi_AlertStop() {
  mmi_IndicationOff(kIndicationAlertEnd);
  mmi_IndicationOff(MMI_INDICATION_ALERT_START);
}

uint32_t mmi_PendingHomeText(uint32_t* indication) {
  if (indication != nullptr) *indication = HOME_NO_INDICATION;
  return 0;
}

void mmi_HomeRefresh(uint32_t force) {
  if (force != 0) {
    ui_HomeUpdate(ui_HomeScreen());
  } else {
    ui_HomeUpdateUnlessIdle();
  }
}

bool mmi_LevelMeterValue(uint32_t* level) {
  constexpr uint32_t kLevelTop = 255;
  constexpr uint32_t kMeterTop = 1000;
  if (level != nullptr) *level = mmi_LevelStateGet().level * kMeterTop / kLevelTop;
  return true;
}

void mmi_HomeServicesInit() { g = {}; }
