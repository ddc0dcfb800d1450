#include "cp/core/radio_owner.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/upcalls.h"
#include "drivers/dev_object.h"
#include "platform/hal/hal.h"
#include "cp/core/radio_owner_test_hooks.h"

namespace {

uint32_t g_owner;
RadioOwnerCallbacks g_slots;
uint8_t g_echo_words;
uint8_t g_echo_frames;

void Call(RadioOwnerFn fn) {
  if (fn != nullptr) fn();
}

void WriteConsole(const uint8_t* bytes, uint16_t n) {
  IoDevice* port = cctm_ConsolePortGet();
  if (port != nullptr) (void)io_DevWrite(port, bytes, n);
}

void RxWordsEntry(void* record) { cp_RadioOwnerRxWords(static_cast<const uint8_t*>(record)); }
void RxFrameEntry(void* record) { cp_RadioOwnerRxFrame(static_cast<const uint8_t*>(record)); }

}  // namespace

uint32_t cp_RadioOwnerGet() { return g_owner; }

uint32_t cp_RadioOwnerClaim(uint32_t owner, const RadioOwnerCallbacks* set) {
  const bool free_claim = g_owner == 0 && owner != 0;
  if (!free_claim && (owner == 0 || owner != g_owner)) return 0;
  g_slots = set != nullptr ? *set : RadioOwnerCallbacks{};
  g_owner = owner;
  return 1;
}

uint32_t cp_RadioOwnerRelease(uint32_t owner) {
  if (owner == g_owner) {
    g_slots = RadioOwnerCallbacks{};
    g_owner = 0;
  }
  return owner;
}

void cp_RadioOwnerDrop() {
  if (g_owner == 0) return;
  (void)cp_RadioOwnerRelease(g_owner);
  sys_SendEvent(TASK_PERS, CP_EVT_RADIO_OWNER_DROPPED, 0);
}

void cp_RadioOwnerSlot1() { Call(g_slots.more_data); }
void cp_RadioOwnerSlot2() { Call(g_slots.encoder_done); }
void cp_RadioOwnerTxStart() { Call(g_slots.tx_start); }
void cp_RadioOwnerTxStop() { Call(g_slots.tx_stop); }
void cp_RadioOwnerRxStart() { Call(g_slots.rx_start); }
void cp_RadioOwnerRxStop() { Call(g_slots.rx_stop); }
void cp_RadioOwnerSlot11() { Call(g_slots.decoder_command); }

// The signalling burst receiver's view of the registry: a client holds the
// radio, and the hook it calls when a burst ends or is abandoned.
uint32_t cp_SignallingClientActive() { return g_owner != 0 ? 1 : 0; }
void cp_SignallingReleaseHook() { cp_RadioOwnerSlot11(); }

void cp_RadioOwnerRxWordsPost(const uint8_t* record) {
  void* args = sys_PostCall(TASK_CP, RxWordsEntry, CP_OWNER_WORDS_RECORD);
  std::memcpy(args, record, CP_OWNER_WORDS_RECORD);
  sys_PostCommit(TASK_CP);
}

void cp_RadioOwnerRxFramePost(const uint8_t* record) {
  void* args = sys_PostCall(TASK_CP, RxFrameEntry, CP_OWNER_FRAME_RECORD);
  std::memcpy(args, record, CP_OWNER_FRAME_RECORD);
  sys_PostCommit(TASK_CP);
}

// The record carries 12 data bytes whatever its count says: a larger count
// is logged and cut, so neither the owner's copy nor the echo reads past it.
void cp_RadioOwnerRxWords(const uint8_t* record) {
  uint32_t n = sys_GetBe16(record);
  if (n > CP_OWNER_WORDS_DATA) {
    log_Error(CP_LOG_RX_WORDS_LONG, HAL_HERE(), n, CP_OWNER_WORDS_DATA);
    n = CP_OWNER_WORDS_DATA;
  }
  const uint8_t* data = record + 2;
  RadioOwnerRxBuffer* buffer = g_slots.rx_buffer;
  if (g_slots.data_received != nullptr && buffer != nullptr) {
    uint32_t w = n / 2;
    if (w > buffer->capacity) {
      log_Error(CP_LOG_OWNER_CAPACITY, HAL_HERE(), w, buffer->capacity);
      w = buffer->capacity;
    }
    for (uint32_t i = 0; i < w; ++i) buffer->words[i] = sys_GetBe16(data + 2 * i);
    buffer->count = static_cast<uint16_t>(w);
    g_slots.data_received(buffer->words);
  }
  if (g_echo_words != 0) WriteConsole(data, static_cast<uint16_t>(n));
}

void cp_RadioOwnerRxFrame(const uint8_t* record) {
  uint32_t n = sys_GetBe16(record);
  if (n > CP_OWNER_FRAME_DATA) {
    log_Error(CP_LOG_RX_FRAME_LONG, HAL_HERE(), n, CP_OWNER_FRAME_DATA);
    n = CP_OWNER_FRAME_DATA;
  }
  if (g_echo_frames != 0) WriteConsole(record + 2, static_cast<uint16_t>(n));
}

void cp_RadioOwnerEchoRxWordsSet(uint32_t on) { g_echo_words = on != 0 ? 1 : 0; }
void cp_RadioOwnerEchoRxFramesSet(uint32_t on) { g_echo_frames = on != 0 ? 1 : 0; }
void cp_RadioOwnerFlagSet() { g_echo_frames = 1; }

void cp_RadioOwnerTestReset() {
  g_owner = 0;
  g_slots = RadioOwnerCallbacks{};
  g_echo_words = 0;
  g_echo_frames = 0;
}
