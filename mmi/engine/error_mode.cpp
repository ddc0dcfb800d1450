#include "mmi/engine/error_mode.h"

#include "core/reboot.h"
#include "core/upcalls.h"
#include "drivers/leds.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/texts/ui_texts.h"
#include "core/startup.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/screens.h"

namespace {

struct MmiError {
  uint32_t errorId;
  uint8_t errorVariant;
  uint8_t shown;
  uint8_t restartOnEnter = 1;
};

MmiError g;

}  // namespace

void mmi_ErrorModeInit() { g = MmiError{}; }

void mmi_ErrorShow(uint32_t errorId) {
  if (g.shown == 0) {
    g.shown = 1;
    g.restartOnEnter = 0;
    g.errorId = errorId;
    g.errorVariant = static_cast<uint8_t>(io_GetPlatformVariant());
    mmi_EngineModeSet(MMI_MODE_ERROR, true);
  }
  ui_DisplayRefresh(false);
  if (sys_TasksReleased() == 0) {
    // The crash path: no task runs and the UILOW task never started the
    // panel. The error screen is drawn and sent from here, at once.
    ui_DisplayOn();
    ui_DisplayActivate();
    ui_DisplayDriverSend();
  }
  io_LightsOffIfSet();
}

void mmi_ErrorModeEnter(int32_t) {
  if (g.restartOnEnter != 0) sys_RebootNow();
  mmi_DisplayFlagsClear();
  mmi_BacklightOff();
  ui_BaseScreenOpen143(g.errorId);
}

void mmi_ErrorModeMessage(const TaskMessage* m) {
  if ((m->id >= 0x8000 && m->id <= 0x83FF) || (m->id >= 0x8400 && m->id <= 0x87FF)) {
    mmi_CommonMessage(m);
    return;
  }
  switch (m->id) {
    case 0x1C03:
      if (!mmi_CallActive()) mmi_DisplayGeometryAnnounce();
      break;
    case 0x1C67:
      mmi_PowerDownOrder(m);
      break;
    case MSG_ID_DISPLAY_FRAME:
      // This mode sends the display's frames: a frame here is its own come
      // back through the PERS task's copy.
      break;
    default:
      break;
  }
}

uint8_t mmi_ErrorNumber() { return g.errorVariant; }
uint32_t mmi_ErrorId() { return g.errorId; }

uint32_t mmi_ErrorTextId(uint32_t code) {
  if (code == MMI_ERROR_FIRMWARE_MISMATCH) return MMI_TEXT_FIRMWARE_MISMATCH;
  if (code == MMI_ERROR_DUPLICATE_MAC) return MMI_TEXT_DUPLICATE_MAC;
  return 0;
}

bool mmi_ErrorText(uint32_t code, char* buffer, uint32_t size) {
  const uint32_t textId = mmi_ErrorTextId(code);
  if (textId == 0 || buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  ui_TextGet(textId, buffer, size);
  return buffer[0] != '\0';
}

[[noreturn]] void mmi_ErrorShutdown() { sys_Shutdown(0); }
