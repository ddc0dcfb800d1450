#include "pers/status/dsp_requests.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/kernel/kernel.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"

namespace {

// A request B waiting for its slot.
struct WaitingB {
  PersDspHandlerB handler;
  uint16_t length;
  uint8_t selector;
};

// One selector class: the request whose command 144 is out, and those
// queued behind it in order. busy stays set until the answer has been handed
// on, so a registration made by the handler itself queues behind the others.
struct BSlot {
  bool busy;
  PersDspHandlerB sent;  // null while its answer is handed on
  WaitingB waiting[PERS_DSP_B_QUEUE];
  uint8_t head;
  uint8_t count;
};

struct State {
  bool initialised;
  PersDspHandlerA slot_a[PERS_DSP_A_IDS];
  BSlot slot_b[2];  // selector 0, selector not 0
  SwTimer* watchdog;          // created on first use
  SwStartCount starts;        // bumped at every start and stop of the watchdog
  uint16_t last_status;
};
State g;

uint32_t SlotB(uint8_t selector) { return selector != 0 ? 1 : 0; }

// CP task: the watchdog's expiry, carrying the start count it was posted with.
void WatchdogFired(void* args) {
  uint32_t count;
  std::memcpy(&count, args, sizeof count);
  if (!sys_StartCountCurrent(&g.starts, count)) return;  // a later report restarted or stopped it
  if (g.watchdog != nullptr) sys_TimerDelete(&g.watchdog);
  sys_Fatal(g.last_status, 0, HAL_HERE());
}

// Timer context: hand the expiry to the CP task.
void WatchdogExpired() {
  const uint32_t count = sys_StartCountNow(&g.starts);
  void* args = sys_PostCall(TASK_CP, WatchdogFired, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_CP);
}

}  // namespace

void pers_DspRequestsInit() {
  if (g.initialised) return;
  dsp_Cmd107();
  // A report that came before the start-up keeps its watchdog and status:
  // dropping it would hide a DSP stuck since power-up.
  if (g.watchdog != nullptr) {
    log_Error(PERS_LOG_WATCHDOG_AT_INIT, HAL_HERE(), g.last_status, 0);
  } else {
    g.last_status = 0;
  }
  for (PersDspHandlerA& h : g.slot_a) h = nullptr;
  for (BSlot& b : g.slot_b) b = BSlot{};
  g.initialised = true;
}

void pers_DspKeyRecordEncode(const PersDspKeyRecord& r, uint8_t (&out)[PERS_DSP_RECORD_A_BYTES]) {
  const uint16_t length = r.key != nullptr ? r.key_length : 0;
  if (length > PERS_DSP_KEY_MAX) sys_Fatal(length, 0, HAL_HERE());
  std::memset(out, 0, sizeof out);
  sys_PutBe16(out, r.id);
  sys_PutBe16(out + 2, r.algorithm);
  sys_PutBe16(out + 4, r.operation);
  sys_PutBe16(out + 6, r.key_id);
  std::memcpy(out + 8, r.indicator, sizeof r.indicator);
  for (uint32_t i = 0; i < length; ++i) out[16 + 2 * i + 1] = r.key[i];
  sys_PutBe16(out + 80, length);
}

void pers_RegisterDspHandlerA(const uint8_t* record, PersDspHandlerA handler) {
  if (record == nullptr) sys_Fatal(0, 0, HAL_HERE());
  const uint16_t id = sys_GetBe16(record);
  if (id >= PERS_DSP_A_IDS) sys_Fatal(id, 0, HAL_HERE());
  if (g.slot_a[id] != nullptr) sys_Fatal(id, 1, HAL_HERE());
  g.slot_a[id] = handler;
  uint8_t block[PERS_DSP_RECORD_A_BYTES];
  std::memcpy(block, record, sizeof block);
  dsp_Cmd108(block);
  std::memset(block, 0, sizeof block);  // key bytes leave no copy behind
}

void pers_DspReplyA(const uint8_t* record) {
  if (record == nullptr) sys_Fatal(0, 0, HAL_HERE());
  const uint16_t id = sys_GetBe16(record);
  const uint16_t status = sys_GetBe16(record + 2);
  if (id >= PERS_DSP_A_IDS) {
    log_Error(PERS_LOG_REPLY_A_ID, HAL_HERE(), id, status);
    return;
  }
  const PersDspHandlerA handler = g.slot_a[id];
  if (handler == nullptr) return;  // nobody waits for this id
  g.slot_a[id] = nullptr;
  if (status != 0) log_Error(PERS_LOG_REPLY_A_STATUS, HAL_HERE(), id, status);
  handler(id, status);
}

namespace {

void SendB(uint16_t length, uint8_t selector) {
  uint8_t block[4] = {};
  sys_PutBe16(block, length);
  block[2] = selector;
  dsp_Cmd144(block);
}

// CP task: a request refused for a full queue fails as a DSP failure does.
void FailB(void* args) {
  PersDspHandlerB handler;
  std::memcpy(&handler, args, sizeof handler);
  handler(nullptr);
}

// After an answer was handed on: the next waiting request's command goes out.
void SendNextB(BSlot& slot) {
  WaitingB next;
  {
    KernSchedLockGuard lock;
    if (slot.count == 0) {
      slot.busy = false;
      return;
    }
    next = slot.waiting[slot.head];
    slot.head = static_cast<uint8_t>((slot.head + 1) % PERS_DSP_B_QUEUE);
    --slot.count;
    slot.sent = next.handler;
  }
  SendB(next.length, next.selector);
}

}  // namespace

void pers_RegisterDspHandlerB(const PersDspRecordB* record, PersDspHandlerB handler) {
  if (record == nullptr || handler == nullptr) sys_Fatal(0, 0, HAL_HERE());
  BSlot& slot = g.slot_b[SlotB(record->selector)];
  bool send = false;
  bool full = false;
  {
    // Registrations come from the CP and PERS tasks, answers on the CP task.
    KernSchedLockGuard lock;
    if (!slot.busy) {
      slot.busy = true;
      slot.sent = handler;
      send = true;
    } else if (slot.count < PERS_DSP_B_QUEUE) {
      slot.waiting[(slot.head + slot.count) % PERS_DSP_B_QUEUE] = {handler, record->length, record->selector};
      ++slot.count;
    } else {
      full = true;
    }
  }
  if (send) {
    SendB(record->length, record->selector);
    return;
  }
  if (!full) return;
  log_Error(PERS_LOG_REQUEST_B_FULL, HAL_HERE(), record->selector, PERS_DSP_B_QUEUE);
  void* args = sys_PostCall(TASK_CP, FailB, sizeof handler);
  std::memcpy(args, &handler, sizeof handler);
  sys_PostCommit(TASK_CP);
}

void pers_DspReplyB(const uint8_t* record) {
  if (record == nullptr) sys_Fatal(0, 0, HAL_HERE());
  const uint16_t status = sys_GetBe16(record);
  const uint8_t selector = record[2];
  BSlot& slot = g.slot_b[SlotB(selector)];
  PersDspHandlerB handler;
  {
    KernSchedLockGuard lock;
    handler = slot.sent;
    slot.sent = nullptr;
  }
  if (handler == nullptr) {
    log_Error(PERS_LOG_REPLY_B_NO_HANDLER, HAL_HERE(), selector, status);
    return;
  }
  if (status != 0) {
    log_Error(PERS_LOG_REPLY_B_STATUS, HAL_HERE(), selector, status);
    handler(nullptr);
  } else {
    handler(record + 4);
  }
  SendNextB(slot);
}

void pers_DspStatusReport(uint16_t status) {
  g.last_status = status;
  if (status == 1) {
    sys_TimerStopIfActive(g.watchdog);
    sys_StartCountBump(&g.starts);
    return;
  }
  if (g.watchdog == nullptr) g.watchdog = sys_TimerCreateFn(WatchdogExpired);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.watchdog, PERS_DSP_WATCHDOG_MS);
}

void pers_ReadDspIdText(char* out) {
  uint8_t words[26] = {};
  dsp_Cmd143(words);
  // The DSP's 13 words arrive big-endian: each word's high byte comes first.
  for (uint32_t i = 0; i < 13; ++i) {
    const uint16_t w = sys_GetBe16(words + 2 * i);
    out[2 * i] = static_cast<char>(w >> 8);
    out[2 * i + 1] = static_cast<char>(w & 0xFF);
  }
  out[26] = 0;
}

bool pers_DspHandlerBPending(uint8_t selector) { return g.slot_b[SlotB(selector)].busy; }
uint16_t pers_DspLastStatus() { return g.last_status; }
bool pers_DspWatchdogRunning() { return sys_TimerActive(g.watchdog); }
uint32_t pers_DspWatchdogStale() { return g.starts.stale; }
void pers_DspWatchdogExpireNow() { WatchdogExpired(); }

// Forgets the watchdog without deleting it: after a power-up of the test
// machine the handle belongs to an earlier heap. A timer still running posts
// an expiry that is stale by the bumped count.
void pers_DspRequestsReset() {
  const uint32_t count = g.starts.count;
  g = State{};
  g.starts.count = count + 1;  // an expiry still queued stays stale
}
