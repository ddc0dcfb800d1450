#include "mmi/engine/operation_modes.h"

#include "mmi/engine/app_services.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/dump_service.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kStartAcceptKey = 14;      // the right soft key
constexpr uint32_t kStartTextViewItem = 376;  // the upgrade text view

}  // namespace

void mmi_StartOperationEnter(int32_t) {
  PLACEHOLDER("mmi_StartOperationEnter");
  // Until the start of operation is built: the panel on and the screens up.
  mmi_DisplayOnNow();
  ui_Start(UI_START_NORMAL);
}

bool mmi_KeyAllowed(uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("mmi_KeyAllowed");
  return true;
}

void mmi_StartOperationKey(const KeyEvent& key) {
  // Only the accept key of the text view that the start may show (item 376)
  // reaches the screens; every other key is handled as in the start-up
  // screen's mode.
  if (key.code == kStartAcceptKey && ui_TopScreenItem() == kStartTextViewItem) {
    ui_KeyEventHandle(key);
    return;
  }
  mmi_StartupScreenKey(key);
}

void mmi_OperationEnter(int32_t) { PLACEHOLDER("mmi_OperationEnter"); }

void mmi_OperationKey(const KeyEvent& key) {
  PLACEHOLDER("mmi_OperationKey");
  // Until normal operation's key gates are built: the keys it hands to the
  // focused screen go there (held keys never; keys 28 and 29 pressed or
  // released only).
  if (key.held != 0) return;
  const bool brightness = (key.code == 28 || key.code == 29) && key.action <= 1;
  if ((key.code >= 1 && key.code <= 22) || brightness) ui_KeyEventHandle(key);
}

void mmi_OperationMessage(const TaskMessage* m) {
  PLACEHOLDER("mmi_OperationMessage");
  switch (m->id) {
    case MSG_ID_LAMP_QUERY:
      mmi_OnLampQuery(m);
      return;
    case MSG_ID_LAMP_COMMAND:
      mmi_OnLampCommand(m);
      return;
    case MSG_ID_LAMP_CONTROL:
      mmi_OnLampControl(m);
      return;
    case MSG_ID_DISPLAY_QUERY:
      mmi_OnDisplayQuery(m);
      return;
    case MSG_ID_DISPLAY_FRAME:
      // In engine mode 11 this unit sends the frames: its own would come
      // back through the PERS task's copy.
      if (mmi_EngineMode() != MMI_DISPLAY_ENGINE_MODE_SENDER) mmi_OnMirrorFrame(m);
      return;
    case MSG_ID_DISPLAY_CONTROL:
      mmi_OnDisplayControl(m);
      return;
    case MSG_ID_SELECTOR_QUERY:
      mmi_OnAccessoryPoll(m);
      return;
    case MSG_ID_SELECTOR_REQUEST:
      mmi_OnSelectorRequest(m);
      return;
    case MSG_ID_ACCESSORY_SWITCH:
      mmi_OnAccessorySwitch(m);
      return;
    case MSG_ID_DUMP_COMMAND:
      mmi_OnDumpCommand(m);
      return;
    default:
      break;
  }
  // Notifications for a registered head (receiver node, byte 10).
  uint8_t head = 0;
  if (m->id >= 0x1C00 && m->id <= 0x1FFF && m->size >= 12 &&
      mmi_HeadIndexForNode(reinterpret_cast<const uint8_t*>(m)[10], &head)) {
    if (mmi_PreviewCapture(m)) return;
    mmi_HeadStateDispatch(m);
    if (mmi_NotificationHandle(m) != 0) return;
  }
  mmi_CommonMessage(m);
}

void mmi_ConditionSet(uint32_t) { PLACEHOLDER("mmi_ConditionSet"); }

void mmi_PostPlatformInfoRequest(uint32_t, uint32_t) { PLACEHOLDER("mmi_PostPlatformInfoRequest"); }
