#include "calls/datalink/link_client.h"

#include "calls/datalink/data_link.h"
#include "core/fault_log.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kNoRecord = 0xFFFF;

struct Entry {
  uint8_t in_use;
  uint32_t link;    // the CP-side link, 0 until created
  uint32_t handle;  // the entry's index
  uint16_t record;
  LinkClientEventFn on_event;
};

struct State {
  Entry entries[LINKC_ENTRIES];
  uint32_t current_client;  // LINKC_NONE when none
  uint32_t current_link;    // LINKC_NO_LINK when none
  LinkSessionHooks hooks;
};
State g = {{}, LINKC_NONE, LINKC_NO_LINK, {}};
void CopyToCp(const TaskMessage* m) { sys_SendCopy(TASK_CP, m); }
LinkCpPostFn g_cp_post = CopyToCp;

void ToCp(uint8_t* b) { g_cp_post(reinterpret_cast<TaskMessage*>(b)); }

Entry* Taken(uint32_t handle) {
  return handle < LINKC_ENTRIES && g.entries[handle].in_use != 0 ? &g.entries[handle] : nullptr;
}

void Notify(uint32_t handle, uint32_t event) {
  const Entry* e = Taken(handle);
  if (e != nullptr && e->on_event != nullptr) e->on_event(handle, event);
}

void Free(uint32_t handle) { g.entries[handle] = Entry{0, LINKC_NO_LINK, handle, kNoRecord, nullptr}; }

// A handle carried in a 0x0C48 value: a taken entry, else logged.
bool ValidHandle(uint32_t code, uint32_t handle) {
  if (Taken(handle) != nullptr) return true;
  log_Error(LINKC_LOG_BAD_HANDLE, HAL_HERE(), code, handle);
  return false;
}

// A link carried in a 0x0C48: its entry's handle, else logged.
uint32_t KnownLink(uint32_t code, uint32_t link) {
  const uint32_t h = linkc_HandleByLink(link);
  if (h == LINKC_NONE) log_Error(LINKC_LOG_UNKNOWN_LINK, HAL_HERE(), code, link);
  return h;
}

}  // namespace

uint32_t linkc_Open(uint16_t record, LinkReceiveFn on_receive, LinkClientEventFn on_event) {
  for (uint32_t h = 0; h < LINKC_ENTRIES; ++h) {
    if (g.entries[h].in_use != 0) continue;
    g.entries[h] = Entry{1, LINKC_NO_LINK, h, record, on_event};
    alignas(8) uint8_t b[LINK_CREATE_BYTES];
    linkmsg_PutCreate(b, {record, link_ReceiverHandle(on_receive), h});
    ToCp(b);
    return h;
  }
  return LINKC_NONE;
}

void linkc_Send(uint16_t record, const uint8_t* bytes, uint32_t length) {
  const uint32_t h = linkc_HandleByRecord(record);
  if (h == LINKC_NONE) {
    log_Error(LINKC_LOG_UNKNOWN_RECORD, HAL_HERE(), record, 0);
    return;
  }
  const uint32_t link = linkc_LinkByHandle(h);
  if (link == LINKC_NO_LINK) return Notify(h, LINKC_EV_NO_LINK);
  const uint16_t n = static_cast<uint16_t>(length < LINK_SEND_BYTES_MAX ? length : LINK_SEND_BYTES_MAX);
  alignas(8) uint8_t b[LINK_DATA_BYTES];
  linkmsg_PutData(b, link, bytes, n);
  ToCp(b);
  Notify(h, LINKC_EV_SENT);
}

void linkc_Close(uint16_t record) {
  const uint32_t h = linkc_HandleByRecord(record);
  if (h == LINKC_NONE) log_Error(LINKC_LOG_UNKNOWN_RECORD, HAL_HERE(), record, 0);
  alignas(8) uint8_t b[LINK_HANDLE_BYTES];
  linkmsg_PutHandle(b, LINK_MSG_CLOSE, linkc_LinkByHandle(h));
  ToCp(b);
}

void linkc_Request(uint32_t request) {
  switch (request) {
    case LINKC_REQ_CLAIM: {
      if (Taken(g.current_client) == nullptr) {
        log_Error(LINKC_LOG_NO_CLIENT, HAL_HERE(), request, 0);
        return;
      }
      alignas(8) uint8_t b[LINK_HANDLE_BYTES];
      linkmsg_PutHandle(b, LINK_MSG_CLAIM, linkc_LinkByHandle(g.current_client));
      return ToCp(b);
    }
    case LINKC_REQ_DROP:
      g.current_link = LINKC_NO_LINK;
      return;
    default:
      log_Error(LINKC_LOG_BAD_REQUEST, HAL_HERE(), request, 0);
      return;
  }
}

void linkc_Control(uint32_t command, uint32_t value) {
  if (command != ')' && command != '+') return;
  if (Taken(g.current_client) == nullptr) {
    log_Error(LINKC_LOG_NO_CLIENT, HAL_HERE(), command, 0);
    return;
  }
  alignas(8) uint8_t b[LINK_CONTROL_BYTES];
  linkmsg_PutControl(b, {command, static_cast<uint8_t>(value), linkc_LinkByHandle(g.current_client)});
  ToCp(b);
}

void linkc_SetHooks(const LinkSessionHooks* hooks) { g.hooks = hooks != nullptr ? *hooks : LinkSessionHooks{}; }

void linkc_OnEvent(TaskMessage* m) {
  LinkEventFields f{};
  if (!linkmsg_GetEvent(m, &f)) {
    log_Error(LINKC_LOG_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  switch (f.code) {
    case LINK_EV_CREATED:
      if (!ValidHandle(f.code, f.value)) return;
      Notify(f.value, LINKC_EV_CREATED);
      g.entries[f.value].link = f.link;
      g.current_client = f.value;
      return;
    case LINK_EV_WANTS_CHANNEL: {
      if (g.current_link != LINKC_NO_LINK) {
        log_Error(LINKC_LOG_BUSY, HAL_HERE(), f.link, g.current_link);
        return;
      }
      g.current_link = f.link;
      if (g.hooks.open != nullptr) g.hooks.open();
      const uint32_t h = linkc_HandleByLink(f.link);
      if (h != LINKC_NONE) Notify(h, LINKC_EV_WANTS_CHANNEL);
      return;
    }
    case LINK_EV_INVALID:
      if (!ValidHandle(f.code, f.value)) return;
      Notify(f.value, LINKC_EV_INVALID);
      Free(f.value);
      return;
    case LINK_EV_RELEASED: {
      if (f.link == LINKC_NO_LINK || f.link != g.current_link) return;
      g.current_link = LINKC_NO_LINK;
      if (g.hooks.close != nullptr) g.hooks.close();
      const uint32_t h = linkc_HandleByLink(f.link);
      if (h != LINKC_NONE) Notify(h, LINKC_EV_RELEASED);
      return;
    }
    case LINK_EV_CLOSED: {
      const uint32_t h = KnownLink(f.code, f.link);
      if (h == LINKC_NONE) return;
      Notify(h, LINKC_EV_CLOSED);
      Free(h);
      g.current_client = LINKC_NONE;
      return;
    }
    case LINK_EV_LENGTH:
    case LINK_EV_END: {
      const uint32_t h = KnownLink(f.code, f.link);
      if (h != LINKC_NONE) Notify(h, f.code);
      return;
    }
    default:
      log_Error(LINKC_LOG_BAD_CODE, HAL_HERE(), f.code, f.link);
      g.current_client = LINKC_NONE;
      return;
  }
}

uint32_t linkc_HandleByLink(uint32_t link) {
  if (link == LINKC_NO_LINK) return LINKC_NONE;
  for (const Entry& e : g.entries)
    if (e.in_use != 0 && e.link == link) return e.handle;
  return LINKC_NONE;
}

uint32_t linkc_HandleByRecord(uint16_t record) {
  for (const Entry& e : g.entries)
    if (e.in_use != 0 && e.record == record) return e.handle;
  return LINKC_NONE;
}

uint32_t linkc_LinkByHandle(uint32_t handle) {
  const Entry* e = Taken(handle);
  return e != nullptr ? e->link : LINKC_NO_LINK;
}

LinkClientEventFn linkc_OnEventByHandle(uint32_t handle) {
  const Entry* e = Taken(handle);
  return e != nullptr ? e->on_event : nullptr;
}

uint16_t linkc_RecordByHandle(uint32_t handle) {
  const Entry* e = Taken(handle);
  return e != nullptr ? e->record : kNoRecord;
}

uint32_t linkc_CurrentClient() { return g.current_client; }
uint32_t linkc_CurrentLink() { return g.current_link; }
LinkCpPostFn linkc_CpPostOwn() { return CopyToCp; }

LinkCpPostFn linkc_CpPostTestSet(LinkCpPostFn post) { return sys_HookSet(g_cp_post, post, CopyToCp); }

void linkc_TestReset() {
  g = State{{}, LINKC_NONE, LINKC_NO_LINK, g.hooks};
  for (uint32_t h = 0; h < LINKC_ENTRIES; ++h) Free(h);
}
