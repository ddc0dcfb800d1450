#include "pers/pers_dsp_requests.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "pers/pers_cp_services.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"

namespace {

PersDspHandlerA g_slot_a[PERS_DSP_A_IDS];
PersDspHandlerB g_slot_b[2];  // selector 0, selector not 0

uint32_t SlotB(uint8_t selector) { return selector != 0 ? 1 : 0; }

}  // namespace

void pers_RegisterDspHandlerA(const uint8_t* record, PersDspHandlerA handler) {
  PLACEHOLDER("pers_RegisterDspHandlerA");
  if (record == nullptr) sys_Fatal(0, 0, HAL_HERE());
  const uint16_t id = sys_GetBe16(record);
  if (id >= PERS_DSP_A_IDS || g_slot_a[id] != nullptr) sys_Fatal(id, 0, HAL_HERE());
  g_slot_a[id] = handler;
  uint8_t block[PERS_DSP_RECORD_A_BYTES];
  std::memcpy(block, record, sizeof block);
  dsp_Cmd108(block);
  std::memset(block, 0, sizeof block);  // key bytes leave no copy behind
  // The DSP program does not answer a key load: the reply is the stand-in's.
  void* args = sys_PostCall(
      TASK_CP,
      [](void* a) {
        uint16_t v;
        std::memcpy(&v, a, sizeof v);
        pers_DspReplyA(v, 0);
      },
      sizeof id);
  std::memcpy(args, &id, sizeof id);
  sys_PostCommit(TASK_CP);
}

void pers_DspReplyA(uint16_t id, uint16_t status) {
  PLACEHOLDER("pers_DspReplyA");
  if (status != 0 || id >= PERS_DSP_A_IDS) sys_Fatal(id, status, HAL_HERE());
  const PersDspHandlerA handler = g_slot_a[id];
  if (handler == nullptr) return;
  g_slot_a[id] = nullptr;
  handler(id);
}

void pers_RegisterDspHandlerB(const PersDspRecordB* record, PersDspHandlerB handler) {
  PLACEHOLDER("pers_RegisterDspHandlerB");
  if (record == nullptr || handler == nullptr) sys_Fatal(0, 0, HAL_HERE());
  PersDspHandlerB& slot = g_slot_b[SlotB(record->selector)];
  if (slot != nullptr) sys_Fatal(record->selector, 1, HAL_HERE());
  slot = handler;
  uint8_t block[4] = {};
  sys_PutBe16(block, record->length);
  block[2] = record->selector;
  dsp_Cmd144(block);
}

// Message 102: {u16 status, u8 selector, u8 0, payload}. DSP bytes never stop
// the radio here: a failure or a reply nobody waits for is logged and dropped.
void pers_DspReply102(const uint8_t* record) {
  PLACEHOLDER("pers_DspReply102");
  const uint16_t status = sys_GetBe16(record);
  const uint8_t selector = record[2];
  PersDspHandlerB& slot = g_slot_b[SlotB(selector)];
  const PersDspHandlerB handler = slot;
  if (handler == nullptr) {
    log_Error(PERS_LOG_REPLY_B_NO_HANDLER, HAL_HERE(), selector, status);
    return;
  }
  slot = nullptr;
  if (status != 0) {
    log_Error(PERS_LOG_REPLY_B_STATUS, HAL_HERE(), selector, status);
    handler(nullptr);
    return;
  }
  handler(record + 4);
}

bool pers_DspHandlerBPending(uint8_t selector) { return g_slot_b[SlotB(selector)] != nullptr; }

void pers_DspRequestsReset() {
  for (PersDspHandlerA& h : g_slot_a) h = nullptr;
  for (PersDspHandlerB& h : g_slot_b) h = nullptr;
}
