#include "calls/datalink/link_session.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

struct State {
  uint16_t record;   // the current record, LINKSVC_NO_RECORD when none
  uint32_t session;  // the call session, LINKSVC_NO_SESSION when none
  uint8_t send[LINK_SEND_BYTES_MAX];
};
State g = {LINKSVC_NO_RECORD, LINKSVC_NO_SESSION, {}};

bool Record(TaskMessage* m, uint16_t* record) {
  if (linkmsg_GetRecordRequest(m, record)) return true;
  log_Error(LINKSVC_LOG_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

}  // namespace

const LinkSessionHooks linksvc_SessionHooks = {linksvc_OpenSession, linksvc_CloseSession};
const SessionOps linksvc_SessionOps = {linksvc_SessionGranted, linksvc_SessionLost, nullptr, nullptr, nullptr};

void linksvc_Open(TaskMessage* m) {
  uint16_t record = 0;
  if (!Record(m, &record)) return;
  if (linkc_Open(record, linksvc_RelayData, linksvc_OnClientEvent) == LINKC_NONE)
    linksvc_Report(record, LINK_RP_NO_ENTRY);
}

void linksvc_Send(TaskMessage* m) {
  LinkSendRequestFields f{};
  if (!linkmsg_GetSendRequest(m, &f)) {
    log_Error(LINKSVC_LOG_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  if (f.record != g.record || g.record == LINKSVC_NO_RECORD)
    return linksvc_Report(f.record, LINK_RP_SEND_REFUSED);
  const uint32_t n = f.length < LINK_SEND_BYTES_MAX ? f.length : LINK_SEND_BYTES_MAX;
  std::memcpy(g.send, f.bytes, n);
  linkc_Send(f.record, g.send, n);
}

void linksvc_Close(TaskMessage* m) {
  uint16_t record = 0;
  if (!Record(m, &record)) return;
  if (record != g.record || record == LINKSVC_NO_RECORD) return linksvc_Report(record, LINK_RP_NOT_CURRENT);
  linkc_Close(record);
}

void linksvc_Report(uint16_t record, uint8_t code) {
  alignas(8) uint8_t b[LINK_REPORT_BYTES];
  linkmsg_PutReport(b, record, code);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
}

void linksvc_RelayData(uint32_t length, const uint8_t* bytes) {
  if (length > LINK_RELAY_BYTES_MAX) {
    log_Error(LINKSVC_LOG_RELAY_LONG, HAL_HERE(), length, LINK_RELAY_BYTES_MAX);
    length = LINK_RELAY_BYTES_MAX;
  }
  auto* m = static_cast<uint8_t*>(sys_Malloc(LINK_RELAY_AT + length));
  linkmsg_PutRelay(m, {bytes, length});
  reinterpret_cast<TaskMessage*>(m)->kind = MSG_KIND_HEAP_BUILT;
  sys_SendMessage(TASK_PERS, LINK_MSG_RELAY, reinterpret_cast<TaskMessage*>(m));
}

void linksvc_OnClientEvent(uint32_t handle, uint32_t event) {
  const uint16_t record = linkc_RecordByHandle(handle);
  switch (event) {
    case LINKC_EV_CREATED:
      if (g.record != LINKSVC_NO_RECORD) log_Error(LINKSVC_LOG_RECORD_HELD, HAL_HERE(), g.record, record);
      g.record = record;
      return linksvc_Report(record, LINK_RP_CREATED);
    case LINKC_EV_INVALID:
      return linksvc_Report(record, LINK_RP_INVALID);
    case LINKC_EV_CLOSED:
      if (g.record != record) log_Error(LINKSVC_LOG_CLOSED_OTHER, HAL_HERE(), g.record, record);
      g.record = LINKSVC_NO_RECORD;
      return linksvc_Report(record, LINK_RP_CLOSED);
    case LINKC_EV_SENT:
      return linksvc_Report(record, LINK_RP_SENT);
    case LINKC_EV_NO_LINK:
      return linksvc_Report(record, LINK_RP_SEND_REFUSED);
    case LINKC_EV_LENGTH:
      return linksvc_Report(record, LINK_RP_LENGTH);
    case LINKC_EV_END:
      return linksvc_Report(record, LINK_RP_END);
    default:
      return;  // 1, 3 and 4 give no report
  }
}

void linksvc_OpenSession() {
  if (g.session != LINKSVC_NO_SESSION) log_Error(LINKSVC_LOG_SESSION_HELD, HAL_HERE(), g.session, 0);
  const uint32_t r = call_OpenSession(LINKSVC_SESSION_PRIORITY, LINKSVC_SESSION_NODE, LINKSVC_SESSION_PORT, 1,
                                      &g.session, &linksvc_SessionOps, CALL_NO_CHANNEL, 0, 0);
  if (r != CALL_OPEN_REFUSED) return;
  linksvc_Report(g.record, LINK_RP_SESSION_ENDED);
  linkc_Request(LINKC_REQ_DROP);
}

void linksvc_CloseSession() {
  if (g.session == LINKSVC_NO_SESSION) {
    log_Error(LINKSVC_LOG_NO_SESSION, HAL_HERE(), 0, 0);
  } else if (call_CloseSession(g.session, LINKSVC_SESSION_NODE, LINKSVC_SESSION_PORT, nullptr) != 0) {
    g.session = LINKSVC_NO_SESSION;
  } else {
    log_Error(LINKSVC_LOG_CLOSE_FAILED, HAL_HERE(), g.session, 0);
  }
  linksvc_Report(g.record, LINK_RP_SESSION_CLOSED);
}

void linksvc_SessionGranted(uint32_t, uint32_t, uint32_t) {
  linksvc_Report(g.record, LINK_RP_GRANTED);
  linkc_Request(LINKC_REQ_CLAIM);
}

void linksvc_SessionLost(uint32_t, uint32_t, uint32_t, uint32_t) {
  // The session is gone: its handle may name another session later.
  g.session = LINKSVC_NO_SESSION;
  linksvc_Report(g.record, LINK_RP_SESSION_ENDED);
  linkc_Request(LINKC_REQ_DROP);
}

uint16_t linksvc_CurrentRecord() { return g.record; }
uint32_t linksvc_SessionHandle() { return g.session; }
void linksvc_TestReset() { g = State{LINKSVC_NO_RECORD, LINKSVC_NO_SESSION, {}}; }
