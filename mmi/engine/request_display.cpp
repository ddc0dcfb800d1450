#include "mmi/engine/request_display.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"

namespace {

constexpr uint32_t kEndKind = 24;  // word 3 of 0x1CAA
constexpr uint32_t kStartTextLength = 300;
constexpr uint32_t kStartPartyShort = 348;
constexpr uint32_t kStartAliasId = 350;
constexpr uint32_t kForwardTextLength = 16;
constexpr uint32_t kForwardTextRoom = 45;
constexpr uint32_t kForwardPartyShort = 64;
constexpr uint32_t kForwardAliasId = 66;

bool g_shown;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

}  // namespace

void mmi_RequestShow() { g_shown = true; }
void mmi_RequestShowAll() { g_shown = true; }
bool mmi_RequestShown() { return g_shown; }

uint8_t mmi_RequestStep(uint32_t kind) { return g_shown && (kind == 2 || kind == 13) ? 1 : 0; }

void mmi_RequestStepReset() { g_shown = false; }
void mmi_RequestCancel() { g_shown = false; }

void mmi_RequestFinish(const TaskMessage* m) {
  g_shown = false;
  if (m->size >= kEndKind + 4 && sys_GetBe32(Bytes(m) + kEndKind) == MMI_REQUEST_FINISH_POPUP_KIND)
    ui_ShowPopupText(MMI_REQUEST_FINISH_POPUP);
}

void mmi_RequestForward(const TaskMessage* m) {
  if (m->size < MMI_REQUEST_START_MIN) {
    log_Error(MMI_LOG_REQUEST_SHORT, HAL_CALLER(), m->id, m->size);
    return;
  }
  const uint8_t* in = Bytes(m);
  alignas(8) uint8_t p[MMI_REQUEST_FORWARD_BYTES] = {};
  auto* out = reinterpret_cast<TaskMessage*>(p);
  out->size = sizeof p;
  out->id = MMI_REQUEST_FORWARD_ID;
  std::memcpy(p + 8, in + 8, 4);  // the request's address: the same head
  // The text is cut to its field (the message holds all 45 characters).
  uint32_t length = in[kStartTextLength];
  if (length > kForwardTextRoom) length = kForwardTextRoom;
  p[kForwardTextLength] = static_cast<uint8_t>(length);
  std::memcpy(p + kForwardTextLength + 1, in + kStartTextLength + 1, length);
  sys_PutBe16(p + kForwardPartyShort, sys_GetBe16(in + kStartPartyShort));
  sys_PutBe16(p + kForwardAliasId, sys_GetBe16(in + kStartAliasId));
  sys_SendCopy(TASK_UIMMI_ENGINE, out);
}

void mmi_RequestDisplayInit() { g_shown = false; }
