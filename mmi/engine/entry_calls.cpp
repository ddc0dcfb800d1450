#include "mmi/engine/entry_calls.h"

#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"

namespace {

uint32_t gCallClass = 0;
char gBlocked[MMI_BLOCKED_NUMBER_CHARS + 1];  // the stored blocked number, "" none

constexpr uint32_t kItemStatusList = 415;

// The dial request of a number on a channel, on the head's selected slot.
void Dial(uint16_t channel, const char* text) {
  mmi_PostPersRequest1C3CShort(channel, 0, text, 0, 0, 0, MMI_SLOT_NONE);
}

}  // namespace

uint32_t mmi_EntryCallRequest(uint32_t, const char* text) {
  if (text == nullptr || text[0] == '\0') return 1;
  Dial(mmi_CurrentChannel(), text);
  return 0;
}

void mmi_CallRequestUnit(uint32_t unit) {
  char text[12];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(unit));
  Dial(mmi_CurrentChannel(), text);
}

void mmi_CallRequestCancel() { mmi_PostRequest1C15(MMI_CALL_CANCEL_ACTION, 0, 0); }

void mmi_EntryCallEnd() { mmi_CallRequestCancel(); }

void mmi_SendDigit(uint16_t channel, uint32_t on, char digit) {
  if (on == 0 || digit == '\0') return;
  const char text[2] = {digit, '\0'};
  Dial(channel, text);
}

void mmi_RequestByNumber(uint32_t kind, uint32_t number, uint32_t flag) {
  if (number > MMI_REQUEST_ROW_MAX) {
    log_Error(MMI_LOG_REQUEST_NUMBER, HAL_HERE(), number, kind);
    return;
  }
  mmi_PostPersRequest1C16(kind, mmi_CurrentChannel(), static_cast<uint8_t>(number), 0, static_cast<uint8_t>(flag), 0);
}

void mmi_BlockedNumberSet(const char* text) {
  const size_t n = text != nullptr ? strnlen(text, MMI_BLOCKED_NUMBER_CHARS) : 0;
  if (n != 0) std::memcpy(gBlocked, text, n);
  gBlocked[n] = '\0';
}

bool mmi_NumberBlocked(const char* text) {
  return text != nullptr && gBlocked[0] != '\0' && std::strncmp(text, gBlocked, sizeof gBlocked) == 0;
}

void mmi_BlockedAction(uint32_t action) {
  if (action != MMI_BLOCKED_ACTION_NUMBER) {
    log_Error(MMI_LOG_BLOCKED_ACTION, HAL_HERE(), action, 0);
    return;
  }
  mmi_IndicateReject();
  (void)ui_ShowPopupText(MMI_BUTTON_NOT_AVAILABLE_TEXT);
}

void mmi_EntryCallPrepare(uint32_t callClass) { gCallClass = callClass; }

uint32_t mmi_CallStateClass() { return gCallClass; }

void mmi_EntryPrepareEnd() { gCallClass = 0; }

bool mmi_CallSetupFree() { return !mmi_CallStateIs1(); }

bool mmi_CallRecordPrepare() { return mmi_CallRecordSlotFree(); }

bool mmi_CallRecordValid() { return gCallClass == MMI_CALL_CLASS_NUMBER; }

MmiIdCallRecord mmi_CallRecord() {
  MmiIdCallRecord r{};
  r.limit = MMI_ID_DIGITS;
  return r;
}

bool mmi_CallIsUnit() { return !mmi_CallDisplayBit5Active(); }

uint32_t mmi_MessageMaxLength() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->persLimit : 0;
}

bool mmi_MessageAllowed() { return mmi_MessageMaxLength() != 0; }

void mmi_StatusScreenOpen() { (void)ui_ScreenOpen(nullptr, kItemStatusList, 0); }
