#include "keymgmt/kmm_delayed_ack.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/random.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_rsi.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kMnBits = 0x30;

struct AckState {
  DelayedAckList list;
  SwTimer* timer;       // exists from the schedule until the send
  SwStartCount starts;  // an expiry posted before the last start or delete is stale
};
AckState g;

void AckExpiryOnPers(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  kmm_DelayedAckSend();
}

void StartRequestJob(const void* args) { kmm_StartRequest(static_cast<const KmmRequestItem*>(args)); }

}  // namespace

void kmm_DelayedAckAdd(uint32_t rsi, uint8_t mn_type, uint32_t message_number, uint8_t status) {
  const uint8_t bits = mn_type & kMnBits;
  if (bits == 0) return;
  DelayedAckList& l = g.list;
  for (uint8_t i = 0; i < l.count; ++i) {
    if (l.entries[i].messageNumber == message_number) return;
  }
  l.entries[l.next] = {rsi & 0xFFFFFF, message_number, bits, status};
  l.next = static_cast<uint8_t>((l.next + 1) % KMM_ACK_ENTRIES);
  if (l.count < KMM_ACK_ENTRIES) ++l.count;
}

void kmm_DelayedAckSchedule() {
  SwTimer* t = sys_TimerEnsureFn(&g.timer, kmm_DelayedAckTimerExpired);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(t, sys_RandomRange(KMM_ACK_DELAY_MIN_MS, KMM_ACK_DELAY_MAX_MS));
}

void kmm_DelayedAckTimerExpired() { sys_PostValue(TASK_PERS, AckExpiryOnPers, sys_StartCountNow(&g.starts)); }

void kmm_DelayedAckSend() {
  if (g.timer == nullptr) return;
  // A posted expiry of the deleted timer must not send a second message 7.
  sys_StartCountBump(&g.starts);
  sys_TimerDelete(&g.timer);
  const KmmRequestItem request = {KMM_MESSAGE_DELAYED_ACK, 0, 0, 0, 0};
  if (!kmm_QueueAdd(StartRequestJob, &request, sizeof request)) log_Error(KMM_LOG_ACK_REFUSED, HAL_HERE(), 0, 0);
}

void kmm_WriteDelayedAck() {
  ByteStream* tx = kmm_OutputStream();
  const DelayedAckList& l = g.list;
  // Without a stream every field is logged as cut; the engine still gets
  // the message handed back, so its exchange ends.
  (void)kmm_FieldWrite(tx, l.count, 1, KMM_LOG_ACK_WRITE);
  uint8_t index = l.count < KMM_ACK_ENTRIES ? 0 : l.next;
  for (uint8_t n = 0; n < l.count; ++n) {
    const DelayedAckEntry& e = l.entries[index];
    (void)kmm_FieldWrite(tx, e.rsi, 3, KMM_LOG_ACK_WRITE);
    kmm_WriteMnField(tx, e.mnType, e.messageNumber);
    (void)kmm_FieldWrite(tx, e.status, 1, KMM_LOG_ACK_WRITE);
    index = static_cast<uint8_t>((index + 1) % KMM_ACK_ENTRIES);
  }
  kmm_RequestBuilt();
}

const DelayedAckList& kmm_DelayedAckTestList() { return g.list; }
bool kmm_DelayedAckTestTimerExists() { return g.timer != nullptr; }
uint32_t kmm_DelayedAckTestRemainingMs() { return g.timer != nullptr ? sys_TimerRemainingMs(g.timer) : 0; }
uint32_t kmm_DelayedAckTestStale() { return g.starts.stale; }
// A test's machine is booted afresh, so a timer of an earlier test is not
// touched; the count moves on so that an expiry it posted is stale.
void kmm_DelayedAckTestReset() {
  const SwStartCount starts = g.starts;
  g = {};
  g.starts = {starts.count + 1, 0};
}
