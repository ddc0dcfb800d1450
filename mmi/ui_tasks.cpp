#include "mmi/ui_tasks.h"

#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/clock_time.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/dump_service.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/notice_machine.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/unit_position.h"
#include "mmi/low/backlight.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/low/indications.h"
#include "mmi/low/key_input.h"
#include "mmi/low/user_feedback.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"

namespace {

MmiMessageTap g_tap;

// Another unit's location session event and its position report.
constexpr uint16_t kLocationSessionEvent = 0x1CFA;
constexpr uint16_t kUnitPosition = 0x1CFB;

}  // namespace

void mmi_EngineMessageTap(MmiMessageTap tap) { g_tap = tap; }

void mmi_EngineTaskStart() {
  pers_StatusSlotsInit();
  // The display first: the backlight's start may already ask for a light level.
  mmi_DisplayInit();
  mmi_MessageServicesInit();
  mmi_ServiceAReset();
  mmi_KeyLinkReset();
  mmi_KeyInit();
  mmi_IndicationInit();
  mmi_CallRecordsInit();
  mmi_BacklightInit();
  mmi_S1Init();
  mmi_S2Init();
  mmi_T1Init();
  mmi_T2Init();
  mmi_RadioEnableInit();
  mmi_SelectorInit();
  mmi_LevelInit();
  mmi_RouteInit();
  mmi_NoticeMachineInit();
  mmi_ClockInit();
  mmi_ModeDialogsInit();
  // The persistent feature switch once the indications and the backlight
  // have started: codeplug instance 2 and the persistent store are readable
  // by the time the engine task runs.
  mmi_FeatureSwitchInit();
  mmi_FeatureToggleLoad();
  PLACEHOLDER("mmi_EngineTaskStart");
}

void mmi_StatusActivityNote(uint8_t) { PLACEHOLDER("mmi_StatusActivityNote"); }

void mmi_ModeMessage(TaskMessage* m) {
  if (g_tap != nullptr) {
    const uint32_t size = m->size >= sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
    g_tap(m->id, reinterpret_cast<const uint8_t*>(m + 1), size);
  }
  PLACEHOLDER("mmi_ModeMessage");
  if (mmi_KeyMessage(m)) return;
  switch (m->id) {
    // The accessory link's, the selectors', the remote positions' and the
    // level's messages are the engine's own, not notifications to dispatch.
    case MSG_ID_KEY_QUERY:
      mmi_AccessoryReport(m);
      return;
    case MSG_ID_KEY_REPORT:
      mmi_OnKeyReport(m);
      return;
    case MSG_ID_ACCESSORY_LIGHT:
      mmi_OnAccessoryLight(m);
      return;
    case MSG_ID_SELECTOR_QUERY:
      mmi_OnAccessoryPoll(m);
      return;
    case MSG_ID_SELECTOR_REPORT:
      mmi_OnSelectorReport(m);
      return;
    case MSG_ID_SELECTOR_REQUEST:
      mmi_OnSelectorRequest(m);
      return;
    case MSG_ID_SELECTOR_EVENT:
      mmi_SelectorMessage(m);
      return;
    case MSG_ID_ACCESSORY_SWITCH:
      mmi_OnAccessorySwitch(m);
      return;
    case kLocationSessionEvent:
      mmi_LocationSessionEvent(m);
      return;
    case kUnitPosition:
      mmi_UnitPositionMessage(m);
      return;
    case MSG_ID_LEVEL_REPORT:
      mmi_LevelMessage(m);
      return;
    case MSG_ID_DUMP_COMMAND:
      mmi_OnDumpCommand(m);
      return;
    case MSG_ID_LAMP_QUERY:
      mmi_OnLampQuery(m);
      return;
    case MSG_ID_LAMP_REPORT:
      mmi_OnLampReport(m);
      return;
    case MSG_ID_LAMP_COMMAND:
      mmi_OnLampCommand(m);
      return;
    case MSG_ID_LAMP_CONTROL:
      mmi_OnLampControl(m);
      return;
    case MSG_ID_INDICATION_EXPIRED:
      mmi_OnIndicationExpired(m);
      return;
    case MSG_ID_MODE_REQUEST_1C67:
      mmi_OnModeRequest1C67(m);
      return;
    // The two records the connection dialogs keep for the screens.
    case MSG_ID_RECORD_1D13:
      mmi_OnNotify1D13(m);
      return;
    case MSG_ID_RECORD_1D15:
      mmi_OnNotify1D15(m);
      return;
    case MSG_ID_DISPLAY_QUERY:
      mmi_OnDisplayQuery(m);
      return;
    case MSG_ID_DISPLAY_GEOMETRY:
      mmi_OnDisplayGeometry(m);
      return;
    case MSG_ID_DISPLAY_FRAME:
      // In engine mode 11 this unit sends the frames: its own would come
      // back through the PERS task's copy.
      if (mmi_EngineMode() != MMI_DISPLAY_ENGINE_MODE_SENDER) mmi_OnMirrorFrame(m);
      return;
    case MSG_ID_DISPLAY_CONTROL:
      mmi_OnDisplayControl(m);
      return;
    case MSG_ID_DISPLAY_REPLY:
      mmi_OnDisplayReply(m);
      return;
    default:
      break;
  }
  // Notifications for this unit's head (receiver node, byte 10).
  uint8_t head = 0;
  if (m->id >= 0x1C00 && m->id <= 0x1FFF && m->size >= 12 &&
      mmi_HeadIndexOf(reinterpret_cast<const uint8_t*>(m)[10], &head)) {
    if (mmi_PreviewCapture(m)) return;
    (void)mmi_OnPersNotification(m);
  }
}
