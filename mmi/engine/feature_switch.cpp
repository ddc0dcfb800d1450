#include "mmi/engine/feature_switch.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/trk_channel_context.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/entry_screens.h"

namespace {

constexpr uint32_t kChannelTable = 0x105FF;  // the codeplug's channel records

// A setting read once and kept.
struct Cached {
  uint8_t read;
  uint8_t value;
};

struct State {
  uint8_t allowed;
  uint8_t on;
  uint8_t nvOn;  // last value read from or written to variable 104
  uint8_t started;
  Cached indexSetting;    // 0x2261E
  Cached channelSetting;  // 0x22620
  Cached levelGate;       // 0x22624
  uint8_t storedLevel;
  SwTimer* startTimer;
  SwStartCount startRun;
};

constexpr State kPowerUp{0, 0, 0, 0, {}, {}, {}, MMI_FEATURE_LEVEL_NONE, nullptr, {}};
State g = kPowerUp;

constexpr uint8_t kSettingsInstance = 2;

uint8_t Setting(uint32_t field) {
  if (!db_IsInstanceOpen(kSettingsInstance)) SYS_FATAL(field, 0);
  return static_cast<uint8_t>(db_ReadField(nullptr, field, 0, 0, 1, 0, 0));
}

uint8_t CachedSetting(Cached* cell, uint32_t field) {
  if (cell->read == 0) {
    cell->value = Setting(field);
    cell->read = 1;
  }
  return cell->value;
}

// Timer context: the start is the engine's, with the count it was armed with.
void PostStart() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&g.startRun, *static_cast<uint32_t*>(args))) mmi_FeatureStart();
      },
      sizeof(uint32_t)));
  *run = sys_StartCountNow(&g.startRun);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void StartTimerDelete() {
  if (g.startTimer == nullptr) return;
  sys_StartCountBump(&g.startRun);
  sys_TimerDelete(&g.startTimer);
}

}  // namespace

// ---- Queries -------------------------------------------------------------------

bool mmi_FeatureAllowed() { return g.allowed != 0; }
bool mmi_FeatureOn() { return g.on != 0; }
bool mmi_FeatureStarted() { return g.started != 0; }

uint32_t mmi_FeatureIndex() {
  uint8_t index = 0;
  if (!mmi_HeadChannelIndex(mmi_CurrentHeadIndex(), &index)) return 0;
  return index + 1u;
}

uint32_t mmi_FeatureLevel() { return mmi_StatusLevel(); }

bool mmi_FeatureIndexSetting() {
  return g.allowed != 0 && CachedSetting(&g.indexSetting, MMI_FIELD_FEATURE_INDEX) != 0;
}

bool mmi_FeatureChannelSetting() {
  return g.allowed != 0 && CachedSetting(&g.channelSetting, MMI_FIELD_FEATURE_CHANNEL) != 0;
}

bool mmi_FeatureEndLevelSetting() { return g.allowed != 0 && Setting(MMI_FIELD_FEATURE_END_LEVEL) != 0; }

// The current channel (trunking's channel index) has no record in the
// codeplug's channel table (none while the codeplug is closed).
bool mmi_ChannelRecordMissing() {
  return trk_GetCurrentChannelIndex() >= db_GetRecordCount(nullptr, kChannelTable);
}

bool mmi_FeatureModeSetting() {
  if (g.on == 0 || mmi_ChannelRecordMissing()) return false;
  return Setting(MMI_FIELD_FEATURE_MODE) != 0;
}

bool mmi_FeatureStartModeSetting() {
  if (g.on == 0 || mmi_ChannelRecordMissing()) return false;
  return Setting(MMI_FIELD_FEATURE_MODE_START) != 0;
}

uint8_t mmi_FeatureStoredLevel() { return g.storedLevel; }

// ---- Operations ----------------------------------------------------------------

void mmi_FeatureSwitchInit() { g = kPowerUp; }

void mmi_FeatureToggleLoad() {
  g.allowed = db_IsInstanceOpen(kSettingsInstance) && Setting(MMI_FIELD_FEATURE_ALLOWED) != 0 ? 1 : 0;
  if (g.allowed == 0) return;
  (void)nv_Read(MMI_NV_FEATURE, &g.nvOn, 1);
  uint8_t state = g.nvOn;
  if (!mmi_State1D01Clear() && Setting(MMI_FIELD_FEATURE_KEEP) == 0) state = Setting(MMI_FIELD_FEATURE_DEFAULT);
  g.on = state != 0 ? 1 : 0;
  mmi_FeatureStore(g.on);
}

void mmi_FeatureStore(uint8_t value) {
  if (value == g.nvOn || !nv_BeginUpdate()) return;
  nv_Write(MMI_NV_FEATURE, &value, 1);
  nv_EndUpdate(nullptr);
  g.nvOn = value;
}

void mmi_FeatureSet(uint8_t value) {
  if (g.allowed == 0) return;
  const uint8_t on = value != 0 ? 1 : 0;
  if (on != 0) {
    mmi_FeatureChannelInit();
    mmi_IndicatorOnAt(MMI_FEATURE_LIGHT);
    mmi_IndicationEvent(1, MMI_FEATURE_IND_ON, 0);
    ui_ShowPopupText(MMI_FEATURE_POPUP_ON);
  } else {
    // The forced reports go out while the feature is still on.
    mmi_FeatureIndicatorsRefresh();
    mmi_IndicatorOffAt(MMI_FEATURE_LIGHT);
    mmi_IndicationEvent(1, MMI_FEATURE_IND_OFF, 0);
    ui_ShowPopupText(MMI_FEATURE_POPUP_OFF);
  }
  g.on = on;
  mmi_FeatureStore(on);
}

void mmi_FeatureToggle() {
  if (g.allowed != 0) mmi_FeatureSet(g.on == 0 ? 1 : 0);
}

void mmi_FeatureLevelUpdate() {
  const uint32_t level = mmi_StatusLevel();
  if (g.allowed != 0) (void)CachedSetting(&g.levelGate, MMI_FIELD_FEATURE_LEVEL_GATE);
  if (g.levelGate.value != 0 && g.storedLevel != MMI_FEATURE_LEVEL_NONE && level < g.storedLevel &&
      mmi_FeatureLevelCheck(level) == 0)
    return;
  g.storedLevel = static_cast<uint8_t>(level);
}

void mmi_FeatureAutoCheck() {
  if (g.started != 0) {
    mmi_FeatureAutoStart();
    return;
  }
  // The first request notification arms the start; later ones leave it running.
  if (g.startTimer != nullptr) return;
  g.startTimer = sys_TimerCreateFn(PostStart);
  sys_StartCountBump(&g.startRun);
  sys_TimerStart(g.startTimer, MMI_FEATURE_START_MS);
}

void mmi_FeatureAutoStart() {
  if (mmi_FeatureIndexSetting()) (void)mmi_FeatureIndexCheck();
  if (mmi_FeatureChannelSetting() && !ui_EntryScreenActive()) mmi_FeatureChannelCheck(0);
}

void mmi_FeatureEndCheck() {
  if (!mmi_State1D01Clear() && mmi_FeatureEndLevelSetting()) (void)mmi_FeatureLevelCheck(mmi_StatusLevel());
  if (!mmi_HeadClassIsNot1()) g.started = 1;
}

void mmi_FeatureStart() {
  StartTimerDelete();
  const bool clear = mmi_State1D01Clear();
  if (clear) {
    if (mmi_HeadClassIsNot1()) {
      mmi_FeatureAutoStart();
      g.started = 1;
    }
  } else if (mmi_HeadClassIsNot1()) {
    if (g.allowed != 0) {
      if (g.on != 0 && Setting(MMI_FIELD_FEATURE_RESET_START) != 0) mmi_FeatureReset();
      if (Setting(MMI_FIELD_FEATURE_INDEX_START) != 0) {
        mmi_FeatureIndexForget();
        (void)mmi_FeatureIndexCheck();
      }
      if (Setting(MMI_FIELD_FEATURE_CHANNEL_START) != 0) mmi_FeatureChannelCheck(0);
    }
    mmi_FeatureChannelInit();
    g.started = 1;
  }
  const uint32_t active = mmi_AnySupervisionPhase() != 0 ? 1 : 0;
  uint32_t startFlag = 0;
  if (clear) {
    startFlag = active ^ (mmi_AnySupervisionRunning() ? 1u : 0u);
  } else if (g.allowed != 0) {
    startFlag = Setting(MMI_FIELD_FEATURE_START_FLAG);
  }
  mmi_FeatureStartEvent(startFlag, active);
  // The report carries mode 1, the answer for a channel without a mode byte:
  // no module keeps a mode byte in the channel record.
  if (mmi_FeatureStartModeSetting()) mmi_FeatureModeReport(1);
}

// ---- Tests -----------------------------------------------------------------------

void mmi_FeatureSwitchTestReset() {
  if (g.startTimer != nullptr) sys_TimerDelete(&g.startTimer);
  g = kPowerUp;
}

uint32_t mmi_FeatureStartStaleExpiries() { return g.startRun.stale; }

void mmi_FeatureStartExpireNow() { PostStart(); }
