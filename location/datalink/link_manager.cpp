#include "location/datalink/link_manager.h"

#include "calls/data_bearer.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/ptr_array.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/data_service.h"
#include "p25/upcalls.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

struct AccessBlock {
  uint32_t failed;
  uint8_t sap4Mode;
  uint8_t refuseWithoutChannel;
  uint32_t channel;
};

struct State {
  uint32_t state = LOC_LINK_OFF;
  uint8_t handle = PD_NO_SLOT;
  PtrArray* queue = nullptr;
  SwTimer* timer = nullptr;
  SwStartCount starts{};
  bool timerRunning = false;
  uint8_t holdA = 0, holdB = 0;
  uint8_t sap4Mode = 0, refuseWithoutChannel = 0;
  uint32_t channel = 0;
};
State g;
constexpr LinkClientApi kRealApi = {pd_DataClientOpen, pd_DataClientClose, pd_DataAttach, pd_DataRelease,
                                    pd_DataHoldSet};
const LinkClientApi* g_api = &kRealApi;

bool Waiting() { return g.queue != nullptr && sys_PtrArrayCount(g.queue) != 0; }

void TimerFired(uint32_t*);

void TimerStop() {
  sys_StartCountBump(&g.starts);
  if (g.timer != nullptr) sys_TimerStopIfActive(g.timer);
  g.timerRunning = false;
}

void TimerStart(uint32_t ms) {
  if (g.timer == nullptr) g.timer = sys_TimerCreateArg(TimerFired, 0);
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.timer, ms);
  g.timerRunning = true;
}

void TimerDelete() {
  sys_StartCountBump(&g.starts);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  g.timer = nullptr;
  g.timerRunning = false;
}

void QueueCreate() {
  if (g.queue == nullptr) g.queue = sys_PtrArrayCreateDefault();
}

// Whether the current network carries packet data at all (its field
// 0x1C82A, the one the packet-data call feature checks before it grants).
bool NetworkCarriesData() {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  cfg_CheckOpen(PD_FIELD_DATA_ENABLED);
  return network != CFG_NONE && cfg_HasRecord(PD_FIELD_DATA_ENABLED, network) &&
         cfg_Read(PD_FIELD_DATA_ENABLED, network, 1) != 0;
}

void Refuse(const LinkSendRequest& r) { pd_ServiceConfirm(r.sap, r.mfid, r.stream, LOC_LINK_STATUS_REFUSED); }

void SendNow(const LinkSendRequest& r) {
  if (r.needsLink != 0 && g.refuseWithoutChannel != 0 && g.channel == 0) {
    Refuse(r);
    return;
  }
  uint32_t mode = r.mode;
  uint32_t extra = r.extra;
  if (r.needsLink != 0) {
    extra = g.channel;
    if (r.sap == 4) mode = g.sap4Mode != 0 ? 3 : 0;
  }
  pd_ServiceSend(r.sap, r.mfid, r.stream, mode, r.destination, extra);
}

// Takes every queued request out in order and hands it to fn.
void Drain(void (*fn)(const LinkSendRequest& r)) {
  if (g.queue == nullptr) return;
  while (sys_PtrArrayCount(g.queue) != 0) {
    auto* r = static_cast<LinkSendRequest*>(sys_PtrArrayPopFront(g.queue));
    fn(*r);
    sys_Free(r);
  }
}

// ---- The packet-data call feature's events (any task: posted to CP) ----

void OnAccessResult(uint32_t failed, uint8_t sap4Mode, uint8_t refuse, uint32_t channel);
void OnClosed();
void OnReady();
void OnEnded(uint32_t code);
void OnHold(uint32_t code);

void OpsAccessDone(const DataAccessResult* r) {
  sys_PostValue(TASK_CP, [](void* a) {
    const auto b = sys_ValueOf<AccessBlock>(a);
    OnAccessResult(b.failed, b.sap4Mode, b.refuseWithoutChannel, b.channel);
  }, AccessBlock{r->failed, r->clearData, r->groupKey, r->keyRef});
}
void OpsReleaseDone(uint32_t) { sys_PostCallNoArgs(TASK_CP, [](void*) { OnClosed(); }); }
void OpsBearerUp() { sys_PostCallNoArgs(TASK_CP, [](void*) { OnReady(); }); }
void OpsTornDown(uint32_t code) {
  sys_PostValue(TASK_CP, [](void* a) { OnEnded(sys_ValueOf<uint32_t>(a)); }, code);
}
void OpsLinkStatus(uint32_t code) {
  sys_PostValue(TASK_CP, [](void* a) { OnHold(sys_ValueOf<uint32_t>(a)); }, code);
}
constexpr DataClientOps kOps = {OpsAccessDone, OpsReleaseDone, OpsBearerUp, OpsTornDown, nullptr,
                                nullptr,       nullptr,        nullptr,     OpsLinkStatus};

void RequestLink() {
  g.state = LOC_LINK_REQUESTING;
  if (g.timer == nullptr) g.timer = sys_TimerCreateArg(TimerFired, 0);
  const ChannelContext& ctx = trk_ChannelContextGet();
  const bool digital = trk_IsP25DigitalActive();
  const bool trunked = pers_IsTrunkedScope();
  if (ctx.contextLoaded != 0 && digital && !trunked) {
    if (g.handle == PD_NO_SLOT) {
      uint8_t slot = PD_NO_SLOT;
      if (g_api->open(&kOps, &slot) != 0) g.handle = slot;
    }
    if (g.handle != PD_NO_SLOT) {
      const DataAttachRequest q{g.handle, 0, PD_MODE_CONVENTIONAL, 0, 0};
      g_api->attach(&q);
      return;
    }
  }
  log_Error(LOC_LOG_LINK_REFUSED, HAL_HERE(), digital ? 1 : 0, trunked ? 1 : 0);
  loc_LinkClose();
}

void Idle() {
  g.state = LOC_LINK_IDLE;
  TimerStop();
  QueueCreate();
}

void OnAccessResult(uint32_t failed, uint8_t sap4Mode, uint8_t refuse, uint32_t channel) {
  if (g.state == LOC_LINK_CLOSING) {
    loc_LinkClose();
  } else if (g.state == LOC_LINK_REQUESTING && failed == 0) {
    g.sap4Mode = sap4Mode;
    g.refuseWithoutChannel = refuse;
    g.channel = channel;
    g.state = LOC_LINK_GRANTED;
    TimerStop();
    Drain(SendNow);
    // Without a hold the link goes a second after the last send, even when
    // no hold event ever comes.
    if (g.holdA == 0 && g.holdB == 0) TimerStart(LOC_LINK_IDLE_MS);
  } else if (g.state == LOC_LINK_REQUESTING) {
    Idle();
    // On a network without packet data the refusal cannot end while the
    // radio stays there: the waiting senders hear it now instead of waiting
    // for ever behind retries (a later request asks again).
    if (!NetworkCarriesData()) {
      Drain(Refuse);
    } else if (Waiting()) {
      TimerStart(LOC_LINK_RETRY_MS);
    }
  } else {
    log_Error(LOC_LOG_LINK_STATE, HAL_HERE(), 0, g.state);
  }
}

void OnClosed() {
  if (g.state == LOC_LINK_CLOSING) {
    loc_LinkClose();
  } else {
    log_Error(LOC_LOG_LINK_STATE, HAL_HERE(), 1, g.state);
  }
}

void OnReady() {
  if (g.state == LOC_LINK_REQUESTING) {
    const DataHoldRequest q{g.handle, 1};
    g_api->holdSet(&q);
  } else {
    log_Error(LOC_LOG_LINK_STATE, HAL_HERE(), 2, g.state);
  }
}

void OnEnded(uint32_t code) {
  switch (g.state) {
    case LOC_LINK_OFF:
    case LOC_LINK_CLOSING:
      return;
    case LOC_LINK_RELEASING:
      if (Waiting()) {
        RequestLink();
      } else {
        Idle();
      }
      return;
    default:
      Idle();
      if (code != 5 && Waiting()) TimerStart(LOC_LINK_RETRY_MS);
      return;
  }
}

void OnHold(uint32_t code) {
  switch (code) {
    case 0:
      if (g.state == LOC_LINK_IDLE && Waiting()) RequestLink();
      break;
    case 1: g.holdA = 1; break;
    case 2: g.holdA = 0; break;
    case 3: g.holdB = 1; break;
    case 4: g.holdB = 0; break;
    default:
      log_Error(LOC_LOG_LINK_STATE, HAL_HERE(), 8 << 8 | (code & 0xFF), g.state);
      return;
  }
  if (g.state != LOC_LINK_GRANTED || g.timer == nullptr) return;
  if (g.holdA != 0 || g.holdB != 0) {
    TimerStop();
  } else if (!Waiting() && !g.timerRunning) {
    TimerStart(LOC_LINK_IDLE_MS);
  }
}

void OnTimer() {
  g.timerRunning = false;
  if (g.state == LOC_LINK_IDLE && Waiting()) {
    RequestLink();
  } else if (g.state == LOC_LINK_GRANTED && g.holdA == 0 && g.holdB == 0 && !Waiting()) {
    const DataReleaseRequest q{g.handle, 0};
    g_api->release(&q);
    g.state = LOC_LINK_RELEASING;
  }
}

void TimerFired(uint32_t*) {
  sys_PostValue(TASK_CP, [](void* a) {
    if (sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(a))) OnTimer();
  }, sys_StartCountNow(&g.starts));
}

void Handle(const LinkSendRequest& r) {
  if (g.state == LOC_LINK_OFF || g.state == LOC_LINK_CLOSING) {
    Refuse(r);
    return;
  }
  if (g.state == LOC_LINK_GRANTED) {
    SendNow(r);
    // The idle release counts from the last send.
    if (g.holdA == 0 && g.holdB == 0) TimerStart(LOC_LINK_IDLE_MS);
    return;
  }
  if (g.queue == nullptr) {
    log_Error(LOC_LOG_LINK_QUEUE, HAL_HERE(), r.sap, 0);
    Refuse(r);
    return;
  }
  const bool first = sys_PtrArrayCount(g.queue) == 0;
  auto* copy = static_cast<LinkSendRequest*>(sys_Malloc(sizeof(LinkSendRequest)));
  *copy = r;
  sys_PtrArrayAppend(g.queue, copy);
  if (first && g.state == LOC_LINK_IDLE) RequestLink();
}

}  // namespace

namespace {

void PostToCp(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid, uint32_t key_ref,
              uint8_t needsLink) {
  sys_PostValue(TASK_CP, [](void* a) { Handle(sys_ValueOf<LinkSendRequest>(a)); },
                LinkSendRequest{sap, mfid, datagram, mode, dest_llid, key_ref, needsLink});
}

LocLinkRequestFn g_entry = PostToCp;

}  // namespace

void loc_PostLinkRequest(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid,
                         uint32_t key_ref, uint8_t needsLink) {
  g_entry(sap, mfid, datagram, mode, dest_llid, key_ref, needsLink);
}

void loc_LinkRequestEntryTestSet(LocLinkRequestFn fn) { g_entry = fn != nullptr ? fn : PostToCp; }

bool loc_LinkWithdraw(const ByteStream* datagram) {
  if (datagram == nullptr || g.queue == nullptr) return false;
  auto holds = [](void* element, void* user) -> int {
    return static_cast<const LinkSendRequest*>(element)->stream == user ? 1 : 0;
  };
  void* r = sys_PtrArrayFindIf(g.queue, holds, const_cast<ByteStream*>(datagram));
  if (r == nullptr) return false;
  (void)sys_PtrArrayRemove(g.queue, r);
  sys_Free(r);
  return true;
}

void loc_LinkEnable() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g.state != LOC_LINK_OFF) return;
    g.state = LOC_LINK_IDLE;
    QueueCreate();
  });
}

void loc_LinkDisable() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (g.state == LOC_LINK_RELEASING || g.state == LOC_LINK_REQUESTING) {
      g.state = LOC_LINK_CLOSING;
      TimerDelete();
    } else if (g.state == LOC_LINK_IDLE || g.state == LOC_LINK_GRANTED) {
      loc_LinkClose();
    }
  });
}

void loc_LinkClose() {
  g.state = LOC_LINK_OFF;
  if (g.handle != PD_NO_SLOT) g_api->close(g.handle);
  g.handle = PD_NO_SLOT;
  TimerDelete();
  Drain([](const LinkSendRequest& r) { pd_ServiceConfirm(r.sap, r.mfid, r.stream, LOC_LINK_STATUS_CLOSED); });
  if (g.queue != nullptr) sys_PtrArrayFree(g.queue);
  g.queue = nullptr;
}

LinkManagerView loc_LinkView() {
  return {g.state,    g.handle,   g.queue != nullptr ? sys_PtrArrayCount(g.queue) : 0u,
          g.holdA,    g.holdB,    g.sap4Mode,
          g.refuseWithoutChannel, g.channel, g.timerRunning};
}

// The queue, timer and datagrams lived in the earlier machine's heap: forgotten,
// not freed.
void loc_LinkTestReset() { g = State{}; }

void loc_LinkClientApiTestSet(const LinkClientApi* api) { g_api = api != nullptr ? api : &kRealApi; }
