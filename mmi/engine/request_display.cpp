#include "mmi/engine/request_display.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/engine_helpers.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kStartTextLength = 300;
constexpr uint32_t kStartPartyShort = 348;
constexpr uint32_t kStartAliasId = 350;

bool g_shown;

}  // namespace

void mmi_RequestShow() { g_shown = true; }
void mmi_RequestHide() { g_shown = false; }
bool mmi_RequestShown() { return g_shown; }

uint8_t mmi_RequestStep(uint32_t kind) { return g_shown && (kind == 2 || kind == 13) ? 1 : 0; }

void mmi_RequestForward(const TaskMessage* m) {
  if (m->size < MMI_REQUEST_START_MIN) {
    log_Error(MMI_LOG_REQUEST_SHORT, HAL_CALLER(), m->id, m->size);
    return;
  }
  const auto* in = reinterpret_cast<const uint8_t*>(m);
  MmiCallShowRecord record{};
  std::memcpy(record.address, in + 8, sizeof record.address);  // the same head
  // The text is cut to its field (the message holds all 45 characters).
  const uint32_t length = in[kStartTextLength];
  record.count = static_cast<uint8_t>(length < sizeof record.text ? length : sizeof record.text);
  std::memcpy(record.text, in + kStartTextLength + 1, record.count);
  record.value = static_cast<uint32_t>(sys_GetBe16(in + kStartPartyShort)) << 16 | sys_GetBe16(in + kStartAliasId);
  mmi_CallRecordShow(record);
}

void mmi_RequestDisplayInit() { g_shown = false; }
