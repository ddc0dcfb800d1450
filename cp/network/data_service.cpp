#include "cp/network/data_service.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "location/services/small_services.h"
#include "platform/hal/hal.h"

namespace {

struct LinkClient {
  uint32_t id;  // 0: free
  PdLinkClientFn on_state;
  PdLinkClientFn on_event;
  PdLinkClientFn on_flush;
};

DataServiceEntry g_entries[PD_SERVICE_ENTRIES];
uint8_t g_gate;
LinkClient g_clients[PD_LINK_CLIENTS];
uint32_t g_holder;
PdServiceTap g_tap;

DataServiceEntry* Find(uint32_t sap, uint32_t mfid) {
  for (DataServiceEntry& e : g_entries)
    if (e.in_use != 0 && e.sap == sap && e.mfid == mfid) return &e;
  return nullptr;
}

LinkClient* Client(uint32_t id) {
  if (id == 0) return nullptr;
  for (LinkClient& c : g_clients)
    if (c.id == id) return &c;
  return nullptr;
}

void ClearEntry(DataServiceEntry* e) {
  *e = DataServiceEntry{};
  e->task = TASK_PERS;
}

// A closed gate lets only entries in state 1 through.
bool GateLets(const DataServiceEntry* e) { return g_gate == 0 || e->state == 1; }

// A heap message of id carrying body (host words), handed to the task.
void SendBody(uint32_t task, uint16_t id, const void* body, uint32_t size) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(sizeof(TaskMessage) + size));
  std::memset(m, 0, sizeof(TaskMessage) + size);
  m->size = static_cast<uint16_t>(sizeof(TaskMessage) + size);
  m->id = id;
  m->kind = MSG_KIND_HEAP_BUILT;
  std::memcpy(m + 1, body, size);
  if (g_tap != nullptr) g_tap(task, id, m + 1, size);
  sys_SendMessage(task, id, m);  // frees m
}

uint16_t Readable(ByteStream* datagram) { return sys_StreamAvailable(datagram); }

// The link client's call-backs run on the PERS task.
struct ClientCall {
  uint32_t value;
  uint32_t which;  // 0 on_state, 1 on_event, 2 on_flush (then the holder is cleared)
};

void RunClientCall(void* args) {
  ClientCall c;
  std::memcpy(&c, args, sizeof c);
  const LinkClient* holder = Client(g_holder);
  if (c.which == 2) g_holder = 0;
  if (holder == nullptr) return;
  const PdLinkClientFn fn = c.which == 0 ? holder->on_state : c.which == 1 ? holder->on_event : holder->on_flush;
  if (fn != nullptr) fn(c.value);
}

void PostClientCall(uint32_t which, uint32_t value) {
  const ClientCall c{value, which};
  void* args = sys_PostCall(TASK_PERS, RunClientCall, sizeof c);
  std::memcpy(args, &c, sizeof c);
  sys_PostCommit(TASK_PERS);
}

// A call-back of a given client (not necessarily the holder), on the PERS task.
struct DirectCall {
  PdLinkClientFn fn;
  uint32_t value;
};

void PostDirect(PdLinkClientFn fn, uint32_t value) {
  if (fn == nullptr) return;
  const DirectCall c{fn, value};
  void* args = sys_PostCall(
      TASK_PERS,
      [](void* a) {
        DirectCall d;
        std::memcpy(&d, a, sizeof d);
        d.fn(d.value);
      },
      sizeof c);
  std::memcpy(args, &c, sizeof c);
  sys_PostCommit(TASK_PERS);
}

template <typename Body>
bool TakeBody(TaskMessage* m, Body* out) {
  if (m->size < sizeof(TaskMessage) + sizeof(Body)) {
    log_Error(PD_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
    return false;
  }
  std::memcpy(out, m + 1, sizeof(Body));
  return true;
}

}  // namespace

uint32_t pd_ServiceRegister(uint32_t sap, uint32_t mfid, uint32_t task, PdConfirmFn confirm, PdReceiveFn receive) {
  if (Find(sap, mfid) != nullptr) return 0;
  for (DataServiceEntry& e : g_entries) {
    if (e.in_use != 0) continue;
    e = DataServiceEntry{1, sap, mfid, confirm, receive, task, 0};
    return 1;
  }
  return 0;
}

void pd_ServiceUnregister(uint32_t sap, uint32_t mfid) {
  DataServiceEntry* e = Find(sap, mfid);
  if (e != nullptr) ClearEntry(e);
}

void pd_ServiceStateSet(uint32_t sap, uint32_t mfid, uint32_t state) {
  DataServiceEntry* e = Find(sap, mfid);
  if (e != nullptr) e->state = state;
}

void pd_ServiceGateSet(uint8_t gate) { g_gate = gate; }

void pd_ServiceSend(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid,
                    uint32_t key_ref) {
  if (datagram == nullptr) sys_Fatal(sap, mfid, HAL_HERE());
  pd_ServiceLogRecord(0, Readable(datagram));
  const DataServiceEntry* e = Find(sap, mfid);
  if (e != nullptr) {
    if (e->confirm == nullptr) log_Error(PD_LOG_NO_CONFIRM_HANDLER, HAL_HERE(), sap, mfid);
    if (!GateLets(e)) {
      pd_ServiceConfirm(sap, mfid, datagram, 2);
      return;
    }
  }
  const PdSendEntry body{sap, mfid, datagram, dest_llid, key_ref, mode, 0};
  SendBody(TASK_CP, PD_MSG_SEND, &body, sizeof body);
}

void pd_ServiceConfirm(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t status) {
  const DataServiceEntry* e = Find(sap, mfid);
  if (e == nullptr) return;
  if (e->confirm == nullptr) {
    log_Error(PD_LOG_NO_CONFIRM_HANDLER, HAL_HERE(), sap, mfid);
    return;
  }
  const CpConfirmation body{sap, datagram, status, e->confirm};
  SendBody(e->task, e->task == TASK_CP ? PD_MSG_CP_CONFIRM : PD_MSG_CONFIRM, &body, sizeof body);
}

void pd_ServiceDeliver(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t source_llid, uint32_t llid,
                       uint32_t key_ref) {
  if (datagram == nullptr) sys_Fatal(sap, mfid, HAL_HERE());
  pd_ServiceLogRecord(1, Readable(datagram));
  const DataServiceEntry* e = Find(sap, mfid);
  if (e != nullptr && e->receive == nullptr) log_Error(PD_LOG_NO_RECEIVE_HANDLER, HAL_HERE(), sap, mfid);
  if (e == nullptr || !GateLets(e) || e->receive == nullptr) {
    pd_DatagramRelease(datagram, 1);
    return;
  }
  const CpDelivery body{mfid, sap, datagram, source_llid, llid, key_ref, e->receive};
  SendBody(e->task, e->task == TASK_CP ? PD_MSG_CP_DELIVERY : PD_MSG_DELIVERY, &body, sizeof body);
}

void pd_DatagramRelease(ByteStream* datagram, uint32_t flag) {
  const PdReleaseBody body{datagram, flag};
  SendBody(TASK_CP, PD_MSG_RELEASE, &body, sizeof body);
}

uint32_t pd_LinkClientRegister(uint32_t id, PdLinkClientFn on_state, PdLinkClientFn on_event, PdLinkClientFn on_flush) {
  if (id == 0 || Client(id) != nullptr) return 0;
  for (LinkClient& c : g_clients) {
    if (c.id != 0) continue;
    c = LinkClient{id, on_state, on_event, on_flush};
    sys_SendEvent(TASK_CP, PD_EVT_LINK_CLIENT_ADDED, 0);
    return 1;
  }
  return 0;
}

void pd_LinkClientUnregister(uint32_t id) {
  LinkClient* c = Client(id);
  if (c == nullptr) return;
  *c = LinkClient{};
  sys_SendEvent(TASK_CP, PD_EVT_LINK_CLIENT_REMOVED, 0);
  if (g_holder == id) g_holder = 0;
}

void pd_LinkAcquire(uint32_t id) {
  if (g_holder == 0) {
    g_holder = id;
    sys_SendEvent(TASK_CP, PD_EVT_LINK_ACQUIRE, 0);
    return;
  }
  const LinkClient* holder = Client(g_holder);
  if (holder != nullptr) PostDirect(holder->on_event, 1);
}

void pd_LinkFlush(uint32_t id) {
  if (g_holder != 0 && g_holder == id) {
    sys_SendEvent(TASK_CP, PD_EVT_LINK_FLUSH, 0);
    return;
  }
  const LinkClient* holder = Client(g_holder);
  if (holder != nullptr) PostDirect(holder->on_flush, 1);
  g_holder = 0;
}

void pd_LinkCommand(uint32_t id, uint32_t command) {
  if (g_holder == 0 || id != g_holder || command > 3) return;
  sys_SendEvent(TASK_CP, static_cast<uint16_t>(PD_EVT_LINK_COMMAND_0 + command), 0);
}

void pd_LinkStateNotify(uint32_t value) { PostClientCall(0, value); }
void pd_ServiceLinkEventPost(uint32_t value) { PostClientCall(1, value); }
void pd_LinkFlushNotify(uint32_t value) { PostClientCall(2, value); }

void pd_ServiceDeliveryMessage(TaskMessage* m) {
  CpDelivery d;
  if (!TakeBody(m, &d)) return;
  if (d.handler != nullptr) d.handler(d.datagram, d.source_llid, d.llid, d.key_ref);
}

void pd_ServiceConfirmMessage(TaskMessage* m) {
  CpConfirmation c;
  if (!TakeBody(m, &c)) return;
  if (c.handler != nullptr) c.handler(c.datagram, c.status);
}

const DataServiceEntry* pd_ServiceEntryGet(uint32_t sap, uint32_t mfid) { return Find(sap, mfid); }
uint32_t pd_LinkHolderGet() { return g_holder; }
void pd_ServiceTap(PdServiceTap tap) { g_tap = tap; }

void pd_ServiceReset() {
  for (DataServiceEntry& e : g_entries) ClearEntry(&e);
  for (LinkClient& c : g_clients) c = LinkClient{};
  g_gate = 0;
  g_holder = 0;
}
