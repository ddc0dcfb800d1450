// Fuzz target: the manufacturer unit commands and answers heard on a trunked
// control channel (events 0x9004, 0x9007, 0x9008 with payloads from the
// input) and the unit-to-unit services' query, to the dynamic regroup
// module of a radio in its alternate state. The request queue is a tap that
// completes every request as sent in a later deferred call, as the queue
// does.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "trunking/isp_queue.h"
#include "trunking/regroup.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint16_t kTrunkedNetwork = 2;  // the factory codeplug's trunked network
constexpr uint32_t kOwnUnit = 0x000321;
constexpr uint32_t kIds[] = {TRK_EV_ID_UNIT_COMMAND, TRK_EV_ID_UNIT_DENY, TRK_EV_ID_UNIT_ACK};
constexpr uint32_t kIdCount = sizeof kIds / sizeof kIds[0];
constexpr uint32_t kPayloadBytes = 12;  // offsets 36..47: every field the module reads

struct RegroupRun {
  bool ready;
  bool answered;  // a unit-service packet went out
  bool result;    // the query's requester heard a result
};
RegroupRun g_regroup;

struct RegroupSent {
  IspDoneFn done;
  IspResult result;
};

void RegroupComplete(void* args) {
  RegroupSent sent;
  std::memcpy(&sent, args, sizeof sent);
  if (sent.done != nullptr) sent.done(&sent.result);
}

void RegroupQueue(const IspRequest* request, uint32_t handle, IspDoneFn done) {
  if (request->mfid == 0x90) g_regroup.answered = true;
  const RegroupSent sent = {done, {handle, ISP_STATUS_SENT}};
  void* args = sys_PostCall(TASK_PERS, RegroupComplete, sizeof sent);
  std::memcpy(args, &sent, sizeof sent);
  sys_PostCommit(TASK_PERS);
}

void RegroupQueryResult(uint8_t) { g_regroup.result = true; }

void RegroupSetupPers(void*) {
  ChannelContext* c = trk_ChannelContextTestEdit();
  c->networkType = TRK_NETWORK_P25_TRUNKED;
  c->ownSuid.unitId = kOwnUnit;
  trk_RegroupTestReset();
  trk_RegroupSetup(kTrunkedNetwork);
  trk_IspSetQueueTap(RegroupQueue);
  g_regroup.ready = true;
}

void RegroupEvent(void* args) {
  TrkEvent e;
  std::memcpy(e.bytes, args, TRK_EVENT_BYTES);
  trk_RegroupOnEvent(&e);
}

// Input: records of a kind byte k and 12 payload bytes (event offsets
// 36..47). k mod 4 below 3: the event kIds[k mod 4], addressed to the radio
// when k bit 7 is set, else to the unit the payload's first bytes give; 3:
// the query starts (k bit 6) or is cancelled. The machine runs
// (k >> 4 & 3) x 100 + 10 ms after each record.
void RunRegroupInput(const uint8_t* data, size_t size) {
  g_regroup = RegroupRun{};
  try {
    sys_PostCallNoArgs(TASK_PERS, RegroupSetupPers);
    tk::RunUntil([] { return g_regroup.ready; }, 1'000);
    size_t at = 0;
    while (at < size) {
      const uint8_t k = data[at++];
      uint8_t p[kPayloadBytes] = {};
      for (uint32_t i = 0; i < kPayloadBytes && at < size; ++i) p[i] = data[at++];
      const uint32_t kind = k % 4;
      if (kind < kIdCount) {
        TrkEvent e{};
        trk_EventWrite(&e, TRK_EV_ID, 4, kIds[kind]);
        std::memcpy(e.bytes + TRK_EV_PAYLOAD, p, sizeof p);
        const uint32_t target = (k & 0x80) != 0 ? kOwnUnit : static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
        trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
        void* args = sys_PostCall(TASK_PERS, RegroupEvent, TRK_EVENT_BYTES);
        std::memcpy(args, e.bytes, TRK_EVENT_BYTES);
        sys_PostCommit(TASK_PERS);
      } else if ((k & 0x40) != 0) {
        sys_PostCallNoArgs(TASK_PERS, [](void*) { trk_StartUnitQuery(RegroupQueryResult); });
      } else {
        sys_PostCallNoArgs(TASK_PERS, [](void*) { trk_CancelUnitQuery(); });
      }
      tk::RunFor((k >> 4 & 3) * 100 + 10);
    }
    tk::RunFor(2'000);  // the regroup timer and the queue's last completions
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("regroup_events", "events", stop);
  }
  trk_IspSetQueueTap(nullptr);
  if (g_regroup.answered) fz::Reach("regroup: unit-service packet sent");
  if (g_regroup.result) fz::Reach("regroup: query result");
}

}  // namespace

int kr_FuzzRegroupEvents(const uint8_t* data, size_t size) {
  fz::RunOnCopy("regroup_events", fz::kRadioAlternate, RunRegroupInput, data, size);
  return 0;
}
