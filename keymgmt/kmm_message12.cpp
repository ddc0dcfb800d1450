#include "keymgmt/kmm_message12.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "keymgmt/kmm_delayed_ack.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/transport/kmm_registration.h"
#include "packet_data/bearer/bearer_manager.h"
#include "pers/services/pers_posting.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint8_t kCodeplugInstance = 1;
constexpr uint8_t kBodyAnswer = 0;
constexpr uint8_t kBodyKekHeld = 1;
constexpr uint8_t kBodyNoKek = 2;
constexpr uint8_t kResultSenderNode = 4;
constexpr uint8_t kResultSenderPort = 2;

struct Message12State {
  uint8_t pending;  // a user's request is queued and its result not yet posted
  SwTimer* idleTimer;
  uint32_t idlePeriodMs;
  SwStartCount idleStarts;  // an expiry posted before a restart or stop is stale
  KmmIdleTimerCalls calls;
};
Message12State g;

void StartRequestJob(const void* args) { kmm_StartRequest(static_cast<const KmmRequestItem*>(args)); }

void WriteBodyByte(uint8_t value) { (void)kmm_FieldWrite(kmm_OutputStream(), value, 1, KMM_LOG_HELLO_WRITE); }

void IdleExpiryOnPers(void* args) {
  if (!sys_StartCountCurrent(&g.idleStarts, sys_ValueOf<uint32_t>(args))) return;
  kmm_IdleTimerAction();
}

}  // namespace

// ---- Message 12 ----------------------------------------------------------------------

void kmm_AnswerMessage12() {
  kmm_DelayedAckSend();
  WriteBodyByte(kBodyAnswer);
  kmm_HandlerDone(0, 0);
}

void kmm_WriteMessage12Body() {
  uint32_t record = 0;
  const bool kek = kmm_KeyRefFindByStorage(&record, KMM_STORAGE_ANY, 0, KEY_TYPE_KEK, KEYSET_STATE_ANY);
  WriteBodyByte(kek ? kBodyKekHeld : kBodyNoKek);
  kmm_RequestBuilt();
}

void kmm_RequestMessage12() {
  if (kmm_IsBusy()) {
    if (g.pending == 0) kmm_PostMessage12Result(KMM_HELLO_NOT_STARTED);
    return;
  }
  const KmmRequestItem request = {KMM_MESSAGE_HELLO, 0, 0, 0, 0};
  // Pending first: a queue that runs the job at once may finish the
  // exchange, and its result clears the flag, before the call returns.
  const uint8_t was_pending = g.pending;
  g.pending = 1;
  if (!kmm_QueueAdd(StartRequestJob, &request, sizeof request)) {
    g.pending = was_pending;
    if (was_pending == 0) kmm_PostMessage12Result(KMM_HELLO_NOT_STARTED);
  }
}

void kmm_Message12Finished(bool answered) {
  kmm_PostMessage12Result(answered ? KMM_HELLO_ANSWERED : KMM_HELLO_NO_ANSWER);
}

void kmm_PostMessage12Result(uint32_t code) {
  g.pending = 0;
  struct {
    TaskMessage head;
    uint8_t address[4];
    uint8_t code[4];
  } m{};
  m.head = {sizeof m, KMM_MSG_HELLO_RESULT, MSG_KIND_PLAIN};
  m.address[0] = kResultSenderNode;
  m.address[1] = kResultSenderPort;
  m.address[2] = sys_LocalNodeId();
  m.address[3] = sys_LocalPortId();
  sys_PutBe32(m.code, code);
  sys_SendCopy(TASK_PERS, &m.head);
}

void kmm_Message1CBE() { kmm_RequestMessage12(); }

// ---- The idle timer ------------------------------------------------------------------

void kmm_IdleTimerStart(uint32_t period_ms) {
  if (period_ms == 0) {
    // A 0 ms period would fire at every tick.
    kmm_IdleTimerStop();
    return;
  }
  g.idlePeriodMs = period_ms;
  SwTimer* t = sys_TimerEnsureFn(&g.idleTimer, kmm_IdleTimerExpired);
  sys_StartCountBump(&g.idleStarts);
  sys_TimerStartPeriodic(t, period_ms);
  ++g.calls.starts;
}

void kmm_IdleTimerConfigure(uint16_t record) {
  if (!db_IsInstanceOpen(kCodeplugInstance)) SYS_FATAL(KMM_FATAL_IDLE_CONFIG, record);
  uint32_t hours = db_ReadField(nullptr, KMM_FIELD_IDLE_HOURS, record, 0, 16, 0, 0);
  if (hours == 0) {
    log_Error(KMM_LOG_IDLE_STOPPED, HAL_HERE(), record, 0);
    kmm_IdleTimerStop();
    return;
  }
  if (hours > KMM_IDLE_MAX_HOURS) {
    log_Error(KMM_LOG_IDLE_CLAMPED, HAL_HERE(), record, hours);
    hours = KMM_IDLE_MAX_HOURS;
  }
  kmm_IdleTimerStart(hours * KMM_HOUR_MS);
}

void kmm_IdleTimerRestart() {
  if (g.idleTimer == nullptr) return;
  sys_StartCountBump(&g.idleStarts);
  sys_TimerStartPeriodic(g.idleTimer, g.idlePeriodMs);
  ++g.calls.restarts;
}

void kmm_IdleTimerStop() {
  if (g.idleTimer == nullptr) return;
  sys_StartCountBump(&g.idleStarts);
  sys_TimerDelete(&g.idleTimer);
}

void kmm_IdleTimerExpired() { sys_PostValue(TASK_PERS, IdleExpiryOnPers, sys_StartCountNow(&g.idleStarts)); }

void kmm_IdleTimerAction() {
  switch (kmm_TransportKind()) {
    case KMM_TRANSPORT_UDP:
      kmm_QueueMessage37();
      return;
    case KMM_TRANSPORT_LOCAL:
      pers_PostShortMessage(KMM_MSG_POWER_DOWN);  // from node 3, port 0
      return;
    case KMM_TRANSPORT_DATA: {
      const PdBearerUpInfo up = {PD_BEARER_KIND_CONVENTIONAL, trk_GetCurrentNetworkIndex()};
      kmm_RegLinkUpPost(&up);
      return;
    }
    default:
      return;
  }
}

// ---- Test support --------------------------------------------------------------------

KmmIdleTimerCalls kmm_IdleTimerTestCalls() {
  KmmIdleTimerCalls c = g.calls;
  c.lastPeriod = g.idlePeriodMs;
  c.running = g.idleTimer != nullptr;
  return c;
}

// A test's machine is booted afresh: a timer of an earlier test is dropped,
// not deleted, and the count moves on so that whatever it posted is stale.
void kmm_IdleTimerTestReset() {
  const uint32_t count = g.idleStarts.count;
  g.idleTimer = nullptr;
  g.idlePeriodMs = 0;
  g.idleStarts = {count + 1, 0};
  g.calls = {};
}

bool kmm_Message12TestPending() { return g.pending != 0; }
void kmm_Message12TestReset() { g.pending = 0; }
