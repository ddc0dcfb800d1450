#include "trunking/text_service.h"

#include <cstring>

#include "calls/arbiter/message_lists.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/data_service.h"
#include "drivers/radio_inhibit.h"
#include "drivers/rtc.h"
#include "platform/hal/hal.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/unit_services_send.h"

namespace {

constexpr uint32_t kGroupBase = 0xFEF000;
constexpr uint32_t kAllUnits = 0xFFFFFF;
constexpr uint32_t kFailed = 5;
constexpr uint32_t kKindGroup = 0;
constexpr uint32_t kKindUnit = 3;
constexpr uint32_t kLastFailure = 5;  // confirm statuses 1..5 are failures

struct State {
  uint32_t handle;  // 0: not registered
  uint16_t key = TRK_TEXT_NO_KEY;
  uint8_t listenerInstalled;
  uint8_t hasCallbacks;
  uint8_t individual;
  TextSendCallbacks callbacks;
};
State g;

void Unregister() {
  pd_ServiceUnregister(TRK_TEXT_SAP, TRK_TEXT_MFID);
  g.handle = 0;
  g.key = TRK_TEXT_NO_KEY;
}

// Runs in the task that changed the inhibit state.
void OnInhibit(const uint32_t* state) {
  if (*state == IO_INHIBIT_NORMAL) return;
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    if (g.handle != 0) Unregister();
  });
}

void ClearCallbacks() {
  g.callbacks = {};
  g.hasCallbacks = 0;
}

void Fail(bool clear) {
  const TextSendCallbacks cb = g.callbacks;
  if (clear) ClearCallbacks();
  if (cb.onFailed != nullptr) cb.onFailed(kFailed);
}

// The data service's confirm of a send (PERS task).
void Confirmed(ByteStream* stream, uint32_t status) {
  sys_StreamFree(stream);
  if (status > kLastFailure) return;
  const TextSendCallbacks cb = g.callbacks;
  const bool had = g.hasCallbacks != 0;
  const bool individual = g.individual != 0;
  ClearCallbacks();
  if (!had) return;
  if (status != 0) {
    if (cb.onDeliveryFailed != nullptr) cb.onDeliveryFailed(kFailed);
  } else if (individual) {
    if (cb.onUnitDelivered != nullptr) cb.onUnitDelivered(1);
  } else if (cb.onGroupDelivered != nullptr) {
    cb.onGroupDelivered(0);
  }
}

// A received datagram (PERS task): source and target are 24-bit addresses.
void Received(ByteStream* stream, uint32_t source, uint32_t target, uint32_t) {
  const uint16_t n = sys_StreamAvailable(stream);
  if (n == 0 || source == trk_GetOwnUnitId() || !trk_IsUnitServiceFieldEnabled(TRK_FIELD_TEXT_ALLOWED)) {
    pd_DatagramRelease(stream, 0);
    return;
  }
  auto* text = static_cast<char*>(sys_Malloc(uint32_t{n} + 1));
  const uint16_t got = sys_StreamReadBytes(stream, text, n);
  text[got] = '\0';
  pd_DatagramRelease(stream, 0);
  const uint32_t isGroup = target >= kGroupBase ? 1 : 0;
  const uint32_t to = isGroup != 0 && target != kAllUnits ? target - kGroupBase : target;
  call_StoreReceivedMessage(text, source, to, static_cast<uint8_t>(isGroup), static_cast<uint32_t>(io_RtcGetTime(nullptr)),
                            trk_GetCurrentChannelIndex());
}

}  // namespace

void trk_TextServiceUpdate(bool disable, uint16_t key) {
  if (g.listenerInstalled == 0) {
    io_AddInhibitListener(OnInhibit);
    g.listenerInstalled = 1;
  }
  if (disable) {
    if (g.handle != 0) Unregister();
    return;
  }
  if (g.handle != 0) {
    if (g.key == key) return;
    Unregister();
  }
  if (io_IsInhibited()) return;
  g.handle = pd_ServiceRegister(TRK_TEXT_SAP, TRK_TEXT_MFID, TASK_PERS, Confirmed, Received);
  if (g.handle == 0) {
    log_Error(TRK_LOG_TEXT_REGISTER, HAL_HERE(), key, 0);
    return;
  }
  g.key = key;
}

void trk_TextSend(uint32_t target, bool isGroup, const uint8_t* data, uint32_t length,
                  const TextSendCallbacks* callbacks) {
  g.callbacks = callbacks != nullptr ? *callbacks : TextSendCallbacks{};
  g.hasCallbacks = 1;
  g.individual = isGroup ? 0 : 1;
  if (target != kAllUnits) {
    if (isGroup) {
      if (target == 0) target = trk_GetActiveGroupId();
      if (target > 0xFFFF) return Fail(false);
      target += kGroupBase;
    } else if (target == 0 || target == trk_GetActiveUnitId()) {
      return Fail(true);
    }
  }
  // The CP task routes the packet data messages only in its alternate
  // state; a send in another state would stop the radio there.
  if (cp_CpStateGet() != CP_STATE_ALTERNATE) {
    log_Error(TRK_LOG_TEXT_NO_PATH, HAL_HERE(), target, cp_CpStateGet());
    return Fail(true);
  }
  // A stream holds at most 65535 bytes; a longer one would stop the radio.
  if (length > STREAM_MAX_LENGTH || (data == nullptr && length != 0)) {
    log_Error(TRK_LOG_TEXT_LENGTH, HAL_HERE(), target, length);
    return Fail(true);
  }
  auto* copy = static_cast<uint8_t*>(sys_Malloc(length != 0 ? length : 1));
  if (length != 0) std::memcpy(copy, data, length);
  ByteStream* stream = sys_StreamNewReader(copy, length, 0);  // takes the copy
  const uint32_t kind = isGroup ? kKindGroup : kKindUnit;
  pd_ServiceSend(TRK_TEXT_SAP, TRK_TEXT_MFID, stream, kind, target, 0);
  if (g.callbacks.onSent != nullptr) g.callbacks.onSent(0, TRK_TEXT_MFID, stream, kind, target, 0);
}

TextServiceView trk_TextServiceView() { return {g.handle, g.key, g.listenerInstalled, g.hasCallbacks, g.individual}; }

void trk_TextServicePowerUp() { g = {}; }

void trk_TextServiceTestReset() {
  // The registry outlives a test's machine: the previous machine's pair goes.
  pd_ServiceUnregister(TRK_TEXT_SAP, TRK_TEXT_MFID);
  g = {};
}
