#include "cp/network/data_service.h"
#include "core/start_hook.h"
#include "cp/network/data_service_test_hooks.h"
#include "cp/upcalls.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "cp/upcalls.h"
#include "platform/kernel/kernel.h"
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
void NoticeOwn(uint32_t, uint16_t, const void*, uint32_t) {}
PdServiceNoticeFn g_notice = NoticeOwn;

// The datagram handles: registrants open them on their tasks, the link and
// the endpoints take them on theirs, so the table is read and written under
// the scheduler lock.
struct DatagramHandle {
  uint32_t handle;  // 0: free
  ByteStream* datagram;
};
DatagramHandle g_handles[PD_DATAGRAM_HANDLES];
uint32_t g_next_handle = 1;

void ClearHandles() {
  for (DatagramHandle& h : g_handles) h = DatagramHandle{};
  g_next_handle = 1;
}

DatagramHandle* HandleSlot(uint32_t handle) {
  if (handle == 0) return nullptr;
  for (DatagramHandle& h : g_handles)
    if (h.handle == handle) return &h;
  return nullptr;
}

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

// A heap message of id and size, zeroed, its body put by the caller.
uint8_t* NewMessage(uint16_t id, uint16_t size) {
  auto* m = static_cast<uint8_t*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *reinterpret_cast<TaskMessage*>(m) = {size, id, MSG_KIND_HEAP_BUILT};
  return m;
}

// Hands the message to the task; the notice is told the host record it
// stands for.
void Send(uint32_t task, uint8_t* m, const void* record, uint32_t record_size) {
  auto* head = reinterpret_cast<TaskMessage*>(m);
  g_notice(task, head->id, record, record_size);
  sys_SendMessage(task, head->id, head);  // frees m
}

// The entry a handler travels as (1..PD_SERVICE_ENTRIES).
uint32_t EntryNumber(const DataServiceEntry* e) { return static_cast<uint32_t>(e - g_entries) + 1; }
// The entry a message names, while it still holds the message's SAP (and
// MFID when the message carries it); else logged, null.
const DataServiceEntry* NamedEntry(uint32_t number, uint32_t sap, const uint32_t* mfid) {
  const DataServiceEntry* e = number >= 1 && number <= PD_SERVICE_ENTRIES ? &g_entries[number - 1] : nullptr;
  if (e != nullptr && e->in_use != 0 && e->sap == sap && (mfid == nullptr || e->mfid == *mfid)) return e;
  log_Error(PD_LOG_HANDLER_GONE, HAL_HERE(), number, sap);
  return nullptr;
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

bool Holds(const TaskMessage* m, uint16_t size) {
  if (m->size >= size) return true;
  log_Error(PD_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
  return false;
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
  const uint32_t handle = pd_DatagramHandleOpen(datagram);
  if (handle == 0) {
    log_Error(PD_LOG_HANDLES_FULL, HAL_HERE(), sap, mfid);
    pd_ServiceConfirm(sap, mfid, datagram, 2);
    return;
  }
  uint8_t* m = NewMessage(PD_MSG_SEND, PD_SEND_BYTES);
  pd_SendPut(m, {sap, mfid, handle, dest_llid, key_ref, mode, 0});
  const PdSendEntry record{sap, mfid, datagram, dest_llid, key_ref, mode, 0};
  Send(TASK_CP, m, &record, sizeof record);
}

void pd_ServiceConfirm(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t status) {
  const DataServiceEntry* e = Find(sap, mfid);
  if (e == nullptr) return;
  if (e->confirm == nullptr) {
    log_Error(PD_LOG_NO_CONFIRM_HANDLER, HAL_HERE(), sap, mfid);
    return;
  }
  const uint32_t handle = pd_DatagramHandleOpen(datagram);
  if (handle == 0) {
    log_Error(PD_LOG_HANDLES_FULL, HAL_HERE(), sap, mfid);
    return;
  }
  uint8_t* m = NewMessage(e->task == TASK_CP ? PD_MSG_CP_CONFIRM : PD_MSG_CONFIRM, PD_CONFIRM_BYTES);
  pd_ConfirmPut(m, {sap, handle, status, EntryNumber(e)});
  const CpConfirmation record{sap, datagram, status, e->confirm};
  Send(e->task, m, &record, sizeof record);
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
  const uint32_t handle = pd_DatagramHandleOpen(datagram);
  if (handle == 0) {
    // No room to hand it over: freed here (the link's own free).
    log_Error(PD_LOG_HANDLES_FULL, HAL_HERE(), sap, mfid);
    pd_DatagramFree(datagram);
    return;
  }
  uint8_t* m = NewMessage(e->task == TASK_CP ? PD_MSG_CP_DELIVERY : PD_MSG_DELIVERY, PD_DELIVERY_BYTES);
  pd_DeliveryPut(m, {mfid, sap, handle, source_llid, llid, key_ref, EntryNumber(e)});
  const CpDelivery record{mfid, sap, datagram, source_llid, llid, key_ref, e->receive};
  Send(e->task, m, &record, sizeof record);
}

void pd_DatagramRelease(ByteStream* datagram, uint32_t flag) {
  const uint32_t handle = pd_DatagramHandleOpen(datagram);
  if (handle == 0) {
    log_Error(PD_LOG_HANDLES_FULL, HAL_HERE(), 0, 0);
    return;
  }
  uint8_t* m = NewMessage(PD_MSG_RELEASE, PD_RELEASE_BYTES);
  pd_ReleasePut(m, {handle, flag});
  const PdReleaseBody record{datagram, flag};
  Send(TASK_CP, m, &record, sizeof record);
}

uint32_t pd_DatagramHandleOpen(ByteStream* datagram) {
  if (datagram == nullptr) return 0;
  uint32_t handle = 0;
  kern_SchedLock();
  for (DatagramHandle& h : g_handles) {
    if (h.handle != 0) continue;
    // Skips 0 and any handle still open.
    do {
      handle = g_next_handle++;
    } while (handle == 0 || HandleSlot(handle) != nullptr);
    h = {handle, datagram};
    break;
  }
  kern_SchedUnlock();
  return handle;
}

ByteStream* pd_DatagramHandleTake(uint32_t handle) {
  kern_SchedLock();
  DatagramHandle* h = HandleSlot(handle);
  ByteStream* d = h != nullptr ? h->datagram : nullptr;
  if (h != nullptr) *h = DatagramHandle{};
  kern_SchedUnlock();
  if (d == nullptr) log_Error(PD_LOG_HANDLE_UNKNOWN, HAL_HERE(), handle, 0);
  return d;
}

ByteStream* pd_DatagramHandlePeek(uint32_t handle) {
  kern_SchedLock();
  const DatagramHandle* h = HandleSlot(handle);
  ByteStream* d = h != nullptr ? h->datagram : nullptr;
  kern_SchedUnlock();
  return d;
}

uint32_t pd_DatagramHandleCount() {
  uint32_t n = 0;
  kern_SchedLock();
  for (const DatagramHandle& h : g_handles) n += h.handle != 0 ? 1 : 0;
  kern_SchedUnlock();
  return n;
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
  if (!Holds(m, PD_DELIVERY_BYTES)) return;
  const PdDeliveryWire w = pd_DeliveryGet(reinterpret_cast<const uint8_t*>(m));
  ByteStream* d = pd_DatagramHandleTake(w.datagram);
  if (d == nullptr) return;
  const DataServiceEntry* e = NamedEntry(w.handler, w.sap, &w.mfid);
  if (e == nullptr || e->receive == nullptr) {
    pd_DatagramRelease(d, 1);  // nobody takes it
    return;
  }
  e->receive(d, w.source_llid, w.llid, w.key_ref);
}

void pd_ServiceConfirmMessage(TaskMessage* m) {
  if (!Holds(m, PD_CONFIRM_BYTES)) return;
  const PdConfirmWire w = pd_ConfirmGet(reinterpret_cast<const uint8_t*>(m));
  ByteStream* d = pd_DatagramHandleTake(w.datagram);
  if (d == nullptr) return;
  const DataServiceEntry* e = NamedEntry(w.handler, w.sap, nullptr);
  if (e != nullptr && e->confirm != nullptr) e->confirm(d, w.status);
}

const DataServiceEntry* pd_ServiceEntryGet(uint32_t sap, uint32_t mfid) { return Find(sap, mfid); }
uint32_t pd_LinkHolderGet() { return g_holder; }
PdServiceNoticeFn pd_ServiceNoticeOwn() { return NoticeOwn; }

PdServiceNoticeFn pd_ServiceNoticeTestSet(PdServiceNoticeFn notice) { return sys_HookSet(g_notice, notice, NoticeOwn); }

void pd_ServiceReset() {
  for (DataServiceEntry& e : g_entries) ClearEntry(&e);
  for (LinkClient& c : g_clients) c = LinkClient{};
  g_gate = 0;
  g_holder = 0;
  ClearHandles();
}

void pd_DatagramHandlesTestReset() { ClearHandles(); }
