#include "mmi/engine/home_services.h"

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/indications.h"
#include "ui/framework/screens.h"

namespace {

struct HomeServices {
  uint32_t scanKind;
  uint32_t scanArg;
};

HomeServices g;

constexpr uint32_t kNoIndication = MMI_INDICATION_COUNT;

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

void mmi_HomeServicesInit() { g = {}; }
