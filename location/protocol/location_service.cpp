#include "location/protocol/location_service.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/netscan/net_scan_queries.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/transports/transport_select.h"
#include "location/protocol/exi_bridge.h"
#include "location/protocol/loc_messages.h"
#include "location/protocol/loc_xml_read.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"

namespace {

constexpr uint8_t kConfigInstance = 1;
constexpr uint16_t kTriggeredAnswerMissingId = LOC_REQUEST_ID_MISSING;
constexpr uint32_t kResultCodeRegisterAgainA = 3;
constexpr uint32_t kResultCodeRegisterAgainB = 4;
constexpr uint32_t kStaleCode = 15;

struct Endpoint {
  uint8_t client = NET_CLIENT_NONE;
  uint8_t socket = NET_SOCKET_NONE;
  uint32_t state = LOC_UDP_CLOSED;
  uint16_t localPort = 0;
  SwTimer* sendTimer = nullptr;
  SwStartCount sendStarts = {};
  LocSendDone pending = nullptr;
  bool receiveHook = false;
  // A registration attempt came while the socket was still being created or
  // bound: its REG goes out as soon as the endpoint is bound.
  bool regAwaitsBind = false;
};

struct Service {
  uint16_t regState = LOC_REG_IDLE;
  uint16_t attempts = 0;
  SwTimer* retryTimer = nullptr;
  SwStartCount retryStarts = {};
  SwTimer* refreshTimer = nullptr;
  SwStartCount refreshStarts = {};
  uint8_t deregistering = 0, powerDown = 0, linkReleasePending = 0, handlersRegistered = 0;
  uint16_t service = LOC_SERVICE_NONE;
  uint8_t skip = 0;
  LocServerConfig config = {};
  // The send slot: the document being sent and where answers go.
  xmlDocPtr document = nullptr;
  uint32_t sendAddress = 0;
  uint16_t sendPort = 0;
  uint32_t sendTimeoutMs = LOC_SEND_TIMEOUT_MS;
  LocTriggeredRequest table[LOC_TRIGGERED_RECORDS] = {};
  bool loaded = false;
  bool withoutFix = false;
  LocationQueryDoneFn reportNowDone = nullptr;
  uint8_t reportNowPort = 0;
  uint32_t handledRoots = 0;
};

Service g;
Endpoint u;

bool Registered() { return g.regState == LOC_REG_REGISTERED; }

void Post(DeferredFn fn) { sys_PostCallNoArgs(TASK_PERS, fn); }
void PostAttempt() {
  Post([](void*) { loc_RegistrationAttempt(); });
}
void PostReregister() {
  Post([](void*) { loc_Reregister(); });
}

/// Timers: expiries post their start count; a stale one is dropped ///

void RetryRun(void* args) {
  if (sys_StartCountCurrent(&g.retryStarts, sys_ValueOf<uint32_t>(args))) loc_RegistrationAttempt();
}
void RetryExpired() { sys_PostValue(TASK_PERS, RetryRun, sys_StartCountNow(&g.retryStarts)); }
void RefreshRun(void* args) {
  if (sys_StartCountCurrent(&g.refreshStarts, sys_ValueOf<uint32_t>(args))) loc_Reregister();
}
void RefreshExpired() { sys_PostValue(TASK_PERS, RefreshRun, sys_StartCountNow(&g.refreshStarts)); }

void RetryStop() {
  sys_StartCountBump(&g.retryStarts);
  sys_TimerStopIfActive(g.retryTimer);
}
void RefreshDelete() {
  sys_StartCountBump(&g.refreshStarts);
  if (g.refreshTimer != nullptr) sys_TimerDelete(&g.refreshTimer);
}

/// Completions ///

// A report's outcome for the report engine: sent is delivered, else failed.
void ResultAdapter(uint8_t result) { loc_ReportResult(result == 1 ? LOC_RESULT_DELIVERED : LOC_RESULT_FAILED); }
void DeregisterAfterSend(uint8_t) { loc_Deregister(0); }
void ReportNowDone(uint8_t result) {
  const LocationQueryDoneFn done = g.reportNowDone;
  g.reportNowDone = nullptr;
  if (done != nullptr) done(&result, g.reportNowPort);
}
void Complete(LocSendDone done, uint8_t result) {
  if (done != nullptr) done(result);
}

// Sends a new document from the send slot (refused while one is pending).
void SendFromSlot(xmlDocPtr doc, uint32_t address, uint16_t port, LocSendDone done) {
  if (g.document != nullptr) {
    xmlFreeDoc(doc);
    Complete(done, 0);
    return;
  }
  g.document = doc;
  loc_SendDocument(address, port, &g.document, done);
}
void Answer(xmlDocPtr doc) { SendFromSlot(doc, g.sendAddress, g.sendPort, nullptr); }

/// The triggered request table ///

void ClearRecord(LocTriggeredRequest* r) { *r = {}; }

int32_t FindById(uint32_t id) {
  for (uint32_t i = 0; i < LOC_TRIGGERED_RECORDS; ++i)
    if (g.table[i].requestId == id && (g.table[i].flags & LOC_TRIGGERED_ACTIVE) != 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t FindFree() {
  for (uint32_t i = 0; i < LOC_TRIGGERED_RECORDS; ++i)
    if ((g.table[i].flags & LOC_TRIGGERED_ACTIVE) == 0) return static_cast<int32_t>(i);
  return -1;
}

/// Received messages ///

void HandleProtocolReport(xmlDocPtr doc) {
  LocProtocolReport r;
  loc_ReadProtocolReport(doc, &r);
  if (r.hasResult && r.resultCode != 0) {
    if (r.resultCode == kResultCodeRegisterAgainA || r.resultCode == kResultCodeRegisterAgainB) {
      if (g.regState != LOC_REG_REGISTERING) {
        g.regState = LOC_REG_REGISTERING;
        PostAttempt();
      }
    } else {
      log_Error(LOC_LOG_RESULT_CODE, HAL_HERE(), r.resultCode, 0);
    }
    return;
  }
  const uint32_t hours = r.hasApplication ? loc_ApplicationHours(r.application) : 0;
  if (hours == 0) return;
  g.attempts = 0;
  RetryStop();
  sys_StartCountBump(&g.refreshStarts);
  sys_TimerStartPeriodic(sys_TimerEnsureFn(&g.refreshTimer, RefreshExpired), hours * LOC_HOUR_MS);
  if (Registered()) return;
  static const LocReportSink kSink = {loc_ReportSinkSend, nullptr, nullptr};
  // A server's message never stops the radio: with the report engine taken
  // by another sink the registration waits for the next answer.
  if (!loc_ReportSinkSet(&kSink)) {
    log_Error(LOC_LOG_SINK_REFUSED, HAL_HERE(), 0, 0);
    return;
  }
  g.regState = LOC_REG_REGISTERED;
  g.skip = 1;
  loc_TriggeredLoad();
  loc_ProtocolChanged();
}

void HandleTriggeredRequest(xmlDocPtr doc) {
  LocTriggeredRequestFields q;
  loc_ReadTriggeredRequest(doc, &q);
  if (!q.hasRequestId || q.requestId == 0) {
    Answer(loc_BuildTriggeredAnswer(kTriggeredAnswerMissingId, LOC_CODE_SYNTAX));
    return;
  }
  const auto answer = [&q](uint32_t code) { Answer(loc_BuildTriggeredAnswer(q.requestId, code)); };
  if (!gps_IsReceiverInUse()) return answer(LOC_CODE_GPS_OFF);
  GpsFix fix;
  (void)gps_GetLatestFix(&fix);
  if (fix.status != GPS_FIX_VALID && !g.withoutFix) return answer(LOC_CODE_NO_FIX);
  if (q.periodicTrigger == q.oneshotTrigger) return answer(LOC_CODE_SYNTAX);
  if (g.loaded) {
    const int32_t same = FindById(q.requestId);
    if (same >= 0) ClearRecord(&g.table[same]);
  }
  const int32_t free = FindFree();
  if (free < 0) return answer(LOC_CODE_NO_RESOURCES);
  LocTriggeredRequest& r = g.table[free];
  ClearRecord(&r);
  r.requestId = q.requestId;
  r.address = g.sendAddress;
  r.port = g.sendPort;
  if (q.requestSpeed) r.flags |= LOC_TRIGGERED_SPEED;
  if (q.requestDirection) r.flags |= LOC_TRIGGERED_HEADING;
  if (q.retInfoTime) r.flags |= LOC_TRIGGERED_TIME;
  if (q.retInfoAccuracy) r.flags |= LOC_TRIGGERED_ACCURACY;
  if (q.periodicTrigger) {
    if (!q.hasInterval && !q.hasDistance && !q.hasCondition) return answer(LOC_CODE_SYNTAX);
    if (q.hasInterval && q.interval != 0) {
      if (q.interval < LOC_INTERVAL_MIN || q.interval > LOC_INTERVAL_MAX) {
        ClearRecord(&r);
        return answer(LOC_CODE_NO_RESOURCES);
      }
      r.interval = q.interval;
      r.triggers |= LOC_REPORT_PERIODIC;
      r.flags |= LOC_TRIGGERED_ACTIVE;
    }
    if (q.hasDistance && q.distance != 0) {
      r.distance = q.distance;
      r.triggers |= LOC_REPORT_DISTANCE;
      r.flags |= LOC_TRIGGERED_ACTIVE;
    }
    if (q.hasCondition && q.condition == 2) {
      r.triggers |= LOC_REPORT_EMERGENCY;
      r.flags |= LOC_TRIGGERED_ACTIVE;
    }
  }
  if ((r.flags & LOC_TRIGGERED_ACTIVE) == 0) ClearRecord(&r);
  loc_TriggeredSave();
  answer(LOC_CODE_OK);
}

void HandleTriggeredStop(xmlDocPtr doc) {
  uint32_t id = 0;
  if (!loc_XmlHex32(doc, "request-id", &id) || id == 0) {
    Answer(loc_BuildTriggeredAnswer(kTriggeredAnswerMissingId, LOC_CODE_SYNTAX));
    return;
  }
  if (g.loaded) {
    const int32_t same = FindById(id);
    if (same >= 0) ClearRecord(&g.table[same]);
  }
  Answer(loc_BuildTriggeredStopAnswer(id));
}

void Dispatch(xmlDocPtr doc) {
  if (loc_XmlRootIs(doc, "Immediate-Location-Request")) {
    ++g.handledRoots;
    Answer(loc_BuildImmediateReport(doc));
  } else if (loc_XmlRootIs(doc, "Location-Protocol-Report")) {
    ++g.handledRoots;
    HandleProtocolReport(doc);
  } else if (loc_XmlRootIs(doc, "Location-Protocol-Request")) {
    ++g.handledRoots;
    Answer(loc_BuildProtocolReport(doc));
  } else if (!Registered()) {
    PostReregister();
  } else if (loc_XmlRootIs(doc, "Triggered-Location-Request")) {
    ++g.handledRoots;
    HandleTriggeredRequest(doc);
    loc_ProtocolChanged();
  } else if (loc_XmlRootIs(doc, "Triggered-Location-Stop-Request")) {
    ++g.handledRoots;
    HandleTriggeredStop(doc);
    loc_ProtocolChanged();
  }
}

/// The UDP endpoint: the socket layer's call-backs copy and post to PERS ///

struct Datagram {
  uint8_t socket;
  uint32_t address;
  uint16_t port;
  uint8_t* block;
  uint32_t length;
};

void CreatedOnPers(void* args) {
  const auto e = sys_ValueOf<NetCreatedEvent>(args);
  if (e.status != 0) SYS_FATAL(LOC_FATAL_SOCKET, e.status);
  if (u.state != LOC_UDP_SOCKET_REQUESTED) {
    net_SocketClosePost(e.socket);
    return;
  }
  u.socket = e.socket;
  u.state = LOC_UDP_BIND_REQUESTED;
  const NetAddrRequest req = {u.socket, 0, u.localPort};
  net_SocketBindPost(&req);
}

void BoundOnPers(void* args) {
  const auto e = sys_ValueOf<NetBoundEvent>(args);
  if (u.state != LOC_UDP_BIND_REQUESTED || e.socket != u.socket) return;
  if (e.status != 0 || e.port != u.localPort) SYS_FATAL(LOC_FATAL_BIND, e.status << 16 | e.port);
  u.state = LOC_UDP_BOUND;
  if (u.regAwaitsBind) {
    u.regAwaitsBind = false;
    if (!Registered() && g.deregistering == 0) loc_SendProtocolRequest(LOC_APPLICATION_REG, nullptr);
  }
}

void SendFinished(uint8_t result) {
  sys_StartCountBump(&u.sendStarts);
  if (u.sendTimer != nullptr) sys_TimerDelete(&u.sendTimer);
  const LocSendDone done = u.pending;
  u.pending = nullptr;
  Complete(done, result);
}

void ConfirmOnPers(void* args) {
  const auto e = sys_ValueOf<NetConfirmEvent>(args);
  if (u.state != LOC_UDP_BOUND || e.socket != u.socket || u.pending == nullptr) return;
  // A datagram the bearer could not deliver is not reported as sent.
  SendFinished(e.status == 0 ? 1 : 0);
}

void SendTimeoutOnPers(void* args) {
  if (!sys_StartCountCurrent(&u.sendStarts, sys_ValueOf<uint32_t>(args))) return;
  if (u.pending != nullptr) SendFinished(0);
}
void SendTimerExpired() { sys_PostValue(TASK_PERS, SendTimeoutOnPers, sys_StartCountNow(&u.sendStarts)); }

void DatagramOnPers(void* args) {
  const auto d = sys_ValueOf<Datagram>(args);
  if (u.state != LOC_UDP_BOUND) {
    log_Error(LOC_LOG_NOT_BOUND, HAL_HERE(), u.state, d.length);
    sys_Free(d.block);
    return;
  }
  if (d.socket != u.socket || !u.receiveHook) {
    sys_Free(d.block);
    return;
  }
  loc_HandleDatagram(d.address, d.port, d.block, d.length);
}

void OnCreated(const NetCreatedEvent* e) { sys_PostValue(TASK_PERS, CreatedOnPers, *e); }
void OnBound(const NetBoundEvent* e) { sys_PostValue(TASK_PERS, BoundOnPers, *e); }
void OnSentTo(const NetStatusEvent*) {}
void OnConfirm(const NetConfirmEvent* e) { sys_PostValue(TASK_PERS, ConfirmOnPers, *e); }
void OnReceived(const NetDatagramEvent* e) {
  if (e->pbuf == nullptr) return;
  const uint32_t length = net_PbufTotalLength(e->pbuf);
  if (length < LOC_DATAGRAM_MIN || length > LOC_DATAGRAM_MAX) {
    net_PbufFree(e->pbuf);
    return;
  }
  auto* block = static_cast<uint8_t*>(sys_Malloc(length));
  const uint16_t copied = net_PbufCopyOut(e->pbuf, block, static_cast<uint16_t>(length));
  net_PbufFree(e->pbuf);
  sys_PostValue(TASK_PERS, DatagramOnPers, Datagram{e->socket, e->address, e->port, block, copied});
}

const NetClientCallbacks kUdpCallbacks = {
    OnCreated, OnBound, nullptr, nullptr, OnSentTo, OnConfirm, nullptr, nullptr, nullptr, nullptr, OnReceived,
    nullptr,
};

/// Bearer client operations: they post to PERS ///

void BearerUpOnPers(void*) {
  loc_ServerConfigLoad(&g.config);
  if (!g.config.complete) return;
  g.sendAddress = g.config.address;
  g.sendPort = g.config.serverPort;
  if (u.state == LOC_UDP_CLOSED && u.client == NET_CLIENT_NONE) loc_UdpOpen(g.config.localPort);
  if (!Registered()) loc_Reregister();
}

void BearerEndOnPers(void*) {
  if (!Registered()) {
    pd_BearerClientDone();
    return;
  }
  g.linkReleasePending = 1;
  if (g.powerDown == 0) loc_Deregister(0);
}

void BearerGoneOnPers(void*) {
  loc_UdpClose();
  g.deregistering = 0;
  g.powerDown = 0;
  g.sendTimeoutMs = LOC_SEND_TIMEOUT_MS;
}

const PdBearerClientOps kClientOps = {loc_BearerChanged, loc_BearerGoingDown, loc_BearerReset};

struct ReportPost {
  uint32_t value;
  GpsFix fix;
};

uint32_t Be32(const uint8_t* p) { return sys_GetBe32(p); }

}  // namespace

// ---- Start, stop, configuration -----------------------------------------------------

bool loc_ProtocolStart(uint16_t network) {
  g.service = network;
  u.receiveHook = true;
  loc_RegistrationStart();
  pers_SetLocationQueryHook(loc_ReportNow);
  return true;
}

void loc_ProtocolStop(uint32_t) {
  if (!(g.deregistering != 0 && g.powerDown != 0)) loc_Deregister(0);
  g.service = LOC_SERVICE_NONE;
  u.receiveHook = false;
}

void loc_ProtocolChanged() {
  if (g.service != LOC_SERVICE_NONE) loc_ReportingReconfigure(g.service);
}

bool loc_ReportConfigPrepare(LocReportConfig* out, uint16_t network) {
  *out = {};
  const uint8_t key = static_cast<uint8_t>(cfg_GetNetworkOption11553(network));
  const bool profile = loc_ReportProfileLoad(out, key, pers_IsLocationReportingOn(), true);
  const bool merged = loc_TriggersMerge(out);
  if (cfg_GetNetworkType(network) != CFG_NETWORK_P25_TRUNKED) out->emergencyEnabled = 0;
  return profile || merged;
}

bool loc_TriggersMerge(LocReportConfig* cfg) {
  if (!g.loaded) return false;
  g.withoutFix = cfg->anyWithoutFix != 0;
  bool contributed = false;
  for (const LocTriggeredRequest& r : g.table) {
    if ((r.flags & LOC_TRIGGERED_ACTIVE) == 0) continue;
    if ((r.triggers & LOC_REPORT_EMERGENCY) != 0) {
      cfg->emergencyEnabled = 1;
      contributed = true;
    }
    if ((r.triggers & LOC_REPORT_PERIODIC) != 0) {
      if (cfg->periodicSeconds == 0 || cfg->periodicSeconds > r.interval) cfg->periodicSeconds = r.interval;
      contributed = true;
    }
    if ((r.triggers & LOC_REPORT_DISTANCE) != 0) {
      if (cfg->speedPoints[0].distance == 0 || cfg->speedPoints[0].distance > r.distance) {
        std::memset(cfg->speedPoints, 0, sizeof cfg->speedPoints);
        cfg->speedPoints[0].speed = 0;
        cfg->speedPoints[0].distance = r.distance;
      }
      contributed = true;
    }
  }
  return contributed;
}

bool loc_AnyTriggerActive(uint32_t mask) {
  for (const LocTriggeredRequest& r : g.table)
    if ((r.flags & LOC_TRIGGERED_ACTIVE) != 0 && (r.triggers & mask) != 0) return true;
  return false;
}

void loc_ServerConfigLoad(LocServerConfig* out) {
  *out = {};
  if (!db_IsInstanceOpen(kConfigInstance)) return;
  uint8_t address[4] = {};
  const uint16_t n = db_ReadArray(nullptr, LOC_FIELD_SERVER_ADDRESS, 0, 4, DB_ARRAY_BYTES, address, 0);
  out->address = Be32(address);
  out->serverPort = static_cast<uint16_t>(db_ReadField(nullptr, LOC_FIELD_SERVER_PORT, 0, 0, 16, 0, 0));
  out->localPort = static_cast<uint16_t>(db_ReadField(nullptr, LOC_FIELD_LOCAL_PORT, 0, 0, 16, 0, 0));
  out->replyToSender = static_cast<uint8_t>(db_ReadField(nullptr, LOC_FIELD_REPLY_TO_SENDER, 0, 0, 1, 0, 0));
  out->complete = n >= 4 && out->serverPort != 0;
}

// ---- Bearer client ------------------------------------------------------------------

void loc_BearerChanged(const PdBearerUpInfo*) { Post(BearerUpOnPers); }
void loc_BearerGoingDown(const uint32_t*) { Post(BearerEndOnPers); }
void loc_BearerReset() { Post(BearerGoneOnPers); }

// ---- Registration -------------------------------------------------------------------

void loc_RegistrationStart() {
  if (g.handlersRegistered == 0) {
    pd_BearerClientRegister(&kClientOps);
    g.handlersRegistered = 1;
  }
  g.regState = LOC_REG_REGISTERING;
}

void loc_RegistrationAttempt() {
  if (Registered()) return;
  ++g.attempts;
  sys_StartCountBump(&g.retryStarts);
  sys_TimerStart(sys_TimerEnsureFn(&g.retryTimer, RetryExpired),
                 g.attempts <= LOC_RETRY_SHORT_ATTEMPTS ? LOC_RETRY_SHORT_MS : LOC_RETRY_LONG_MS);
  // The bearer's first attempt comes while the endpoint opens: sent now it
  // would be dropped as not ready and the server would hear the radio only
  // at the retry.
  if (u.state == LOC_UDP_SOCKET_REQUESTED || u.state == LOC_UDP_BIND_REQUESTED) {
    u.regAwaitsBind = true;
    return;
  }
  loc_SendProtocolRequest(LOC_APPLICATION_REG, nullptr);
}

void loc_SendProtocolRequest(uint64_t applicationId, LocSendDone done) {
  if (g.document != nullptr) {
    Complete(done, 0);
    return;
  }
  SendFromSlot(loc_BuildProtocolRequest(applicationId), g.sendAddress, g.sendPort, done);
}

void loc_Reregister() {
  RetryStop();
  RefreshDelete();
  if (Registered()) {
    loc_SendProtocolRequest(LOC_APPLICATION_DEREG, loc_DeregisterDone);
    return;
  }
  g.attempts = 0;
  g.regState = LOC_REG_IDLE;
  PostAttempt();
}

void loc_Deregister(uint32_t) {
  if (g.deregistering != 0) return;
  g.deregistering = 1;
  RetryStop();
  RefreshDelete();
  if (Registered()) {
    loc_SendProtocolRequest(LOC_APPLICATION_DEREG, loc_DeregisterDone);
    return;
  }
  g.deregistering = 0;
  g.powerDown = 0;
}

void loc_DeregisterDone(uint8_t) {
  if (Registered()) {
    loc_TriggeredSave();
    g.loaded = false;
    loc_ReportSinkClear();
    g.attempts = 0;
    g.regState = LOC_REG_IDLE;
  }
  if (g.linkReleasePending != 0) {
    g.linkReleasePending = 0;
    pd_BearerClientDone();
  }
  if (g.deregistering == 0) PostAttempt();
}

// ---- Reports ------------------------------------------------------------------------

void loc_ReportSinkSend(const LocReportTriggers* triggers, const GpsFix* fix) {
  const uint32_t mask = triggers->triggers;
  int32_t code = loc_UnsolicitedRequestId(mask, fix);
  if (code == static_cast<int32_t>(LOC_CODE_CHANNEL_CHANGE)) {
    // Channel-change reports go every other time, starting with a skip.
    if (g.skip != 0) {
      --g.skip;
      loc_ReportResult(LOC_RESULT_BUSY);
      return;
    }
    g.skip = 1;
  }
  if (code < 0 || !Registered()) {
    loc_ReportResult(LOC_RESULT_FAILED);
    return;
  }
  // The power-down report de-registers when it has gone, whichever bit
  // names its request-id.
  if ((mask & LOC_REPORT_POWER_DOWN) != 0) {
    code = LOC_CODE_POWER_DOWN;
    g.powerDown = 1;
    g.sendTimeoutMs = LOC_SEND_TIMEOUT_POWER_DOWN_MS;
  }
  if (loc_AnyTriggerActive(mask)) {
    sys_PostValue(TASK_PERS, [](void* a) {
      const auto p = sys_ValueOf<ReportPost>(a);
      loc_SendTriggeredReports(p.value, &p.fix);
    }, ReportPost{mask, *fix});
  } else {
    sys_PostValue(TASK_PERS, [](void* a) {
      const auto p = sys_ValueOf<ReportPost>(a);
      loc_SendUnsolicitedReport(p.value, &p.fix);
    }, ReportPost{static_cast<uint32_t>(code), *fix});
  }
}

void loc_SendTriggeredReports(uint32_t mask, const GpsFix* fix) {
  if (fix->status > GPS_FIX_NONE) SYS_FATAL(LOC_FATAL_FIX_STATUS, fix->status);
  if (fix->status == GPS_FIX_INVALID || fix->status == GPS_FIX_NONE) {
    if ((mask & LOC_REPORT_POWER_DOWN) != 0) loc_Deregister(0);
    loc_ReportResult(LOC_RESULT_FAILED);
    return;
  }
  const LocSendDone done = (mask & LOC_REPORT_POWER_DOWN) != 0 ? DeregisterAfterSend : ResultAdapter;
  for (LocTriggeredRequest& r : g.table) {
    if ((r.flags & LOC_TRIGGERED_ACTIVE) == 0) {
      ClearRecord(&r);
      continue;
    }
    if ((r.triggers & mask) == 0) continue;
    SendFromSlot(loc_BuildTriggeredReport(r.requestId, fix, (r.flags & LOC_TRIGGERED_TIME) != 0,
                                          (r.flags & LOC_TRIGGERED_SPEED) != 0,
                                          (r.flags & LOC_TRIGGERED_HEADING) != 0),
                 r.address, r.port, done);
  }
}

void loc_SendUnsolicitedReport(uint32_t code, const GpsFix* fix) {
  const LocSendDone done = code == LOC_CODE_POWER_DOWN ? DeregisterAfterSend
                           : code == LOC_CODE_REPORT_NOW ? ReportNowDone
                                                         : ResultAdapter;
  if (g.document != nullptr) return Complete(done, 0);
  if (fix->status > GPS_FIX_NONE) SYS_FATAL(LOC_FATAL_FIX_STATUS, fix->status);
  int32_t id = code == LOC_CODE_REPORT_NOW ? -1 : static_cast<int32_t>(code);
  if (fix->status == GPS_FIX_STALE && id >= 0) id = kStaleCode;
  if ((fix->status == GPS_FIX_INVALID || fix->status == GPS_FIX_NONE) && !g.withoutFix) return Complete(done, 0);
  SendFromSlot(loc_BuildUnsolicitedReport(id, fix, true, true, true), g.sendAddress, g.sendPort, done);
}

void loc_ReportNow(uint32_t, uint8_t port, LocationQueryDoneFn done) {
  if (g.reportNowDone != nullptr) {
    // One report-now at a time: a second one is answered "not sent".
    const uint8_t result = 0;
    if (done != nullptr) done(&result, port);
    return;
  }
  g.reportNowDone = done;
  g.reportNowPort = port;
  GpsFix fix;
  (void)gps_GetLatestFix(&fix);
  loc_SendUnsolicitedReport(LOC_CODE_REPORT_NOW, &fix);
}

// ---- Sending ------------------------------------------------------------------------

void loc_SendDocument(uint32_t address, uint16_t port, xmlDocPtr* slot, LocSendDone done) {
  if (slot == nullptr || *slot == nullptr) SYS_FATAL(LOC_FATAL_NO_DOCUMENT, 0);
  uint8_t result = 0;
  if (loc_UdpIsReady()) {
    static uint8_t buffer[LOC_SEND_BUFFER_BYTES];
    const int32_t n = exi_EncodeFromXml(*slot, buffer);
    if (n <= 0) {
      log_Error(LOC_LOG_ENCODE, HAL_HERE(), static_cast<uint32_t>(n), 0);
    } else if (loc_UdpSend(address, port, buffer, static_cast<uint32_t>(n), done, g.sendTimeoutMs)) {
      xmlFreeDoc(*slot);
      *slot = nullptr;
      return;
    }
  }
  xmlFreeDoc(*slot);
  *slot = nullptr;
  Complete(done, result);
}

// ---- Receiving ----------------------------------------------------------------------

void loc_HandleDatagram(uint32_t address, uint16_t port, uint8_t* block, uint32_t length) {
  if (block == nullptr) {
    log_Error(LOC_LOG_NO_BLOCK, HAL_HERE(), length, 0);
    return;
  }
  if (g.config.replyToSender != 0) {
    g.sendAddress = address;
    g.sendPort = port;
  }
  xmlDocPtr doc = exi_DecodeToXml(block, length);
  if (doc != nullptr) {
    Dispatch(doc);
    xmlFreeDoc(doc);
    exi_MessageCleanup();
  }
  sys_Free(block);
}

// ---- Persistence --------------------------------------------------------------------

void loc_TriggeredEncode(const LocTriggeredRequest (&table)[LOC_TRIGGERED_RECORDS],
                         uint8_t (&out)[LOC_TRIGGERED_TABLE_BYTES]) {
  std::memset(out, 0, sizeof out);
  for (uint32_t i = 0; i < LOC_TRIGGERED_RECORDS; ++i) {
    const LocTriggeredRequest& r = table[i];
    uint8_t* p = out + i * LOC_TRIGGERED_RECORD_BYTES;
    p[0] = r.flags;
    sys_PutBe32(p + 4, r.requestId);
    sys_PutBe16(p + 8, r.interval);
    sys_PutBe32(p + 12, r.distance);
    sys_PutBe32(p + 16, r.address);
    sys_PutBe16(p + 20, r.port);
    sys_PutBe32(p + 24, r.triggers);
  }
}

void loc_TriggeredDecode(const uint8_t (&in)[LOC_TRIGGERED_TABLE_BYTES],
                         LocTriggeredRequest (&table)[LOC_TRIGGERED_RECORDS]) {
  for (uint32_t i = 0; i < LOC_TRIGGERED_RECORDS; ++i) {
    const uint8_t* p = in + i * LOC_TRIGGERED_RECORD_BYTES;
    table[i] = {p[0], Be32(p + 4), sys_GetBe16(p + 8), Be32(p + 12), Be32(p + 16), sys_GetBe16(p + 20),
                Be32(p + 24)};
  }
}

void loc_TriggeredLoad() {
  uint8_t bytes[LOC_TRIGGERED_TABLE_BYTES] = {};
  const bool stored = nv_Read(LOC_TRIGGERED_NV_INDEX, bytes, sizeof bytes);
  loc_TriggeredDecode(bytes, g.table);
  for (LocTriggeredRequest& r : g.table)
    if (!stored || (r.flags & LOC_TRIGGERED_ACTIVE) == 0) ClearRecord(&r);
  g.loaded = true;
}

void loc_TriggeredSave() {
  uint8_t bytes[LOC_TRIGGERED_TABLE_BYTES];
  loc_TriggeredEncode(g.table, bytes);
  if (!nv_BeginUpdate()) return;
  nv_Write(LOC_TRIGGERED_NV_INDEX, bytes, sizeof bytes);
  nv_EndUpdate(nullptr);
}

// ---- The UDP endpoint ---------------------------------------------------------------

void loc_UdpOpen(uint16_t localPort) {
  u.client = net_ClientRegister(&kUdpCallbacks);
  if (u.client >= NET_CLIENTS) SYS_FATAL(LOC_FATAL_CLIENTS, u.client);
  u.state = LOC_UDP_SOCKET_REQUESTED;
  u.localPort = localPort;
  const NetCreateRequest req = {u.client, 0, NET_SOCKET_UDP};
  net_SocketCreatePost(&req);
}

bool loc_UdpIsReady() {
  if (u.pending != nullptr || u.client == NET_CLIENT_NONE) return false;
  if (!pers_IsTrunkedInService()) return false;
  if (u.state == LOC_UDP_BOUND) return true;
  log_Error(LOC_LOG_NOT_READY, HAL_HERE(), u.state, 0);
  return false;
}

bool loc_UdpSend(uint32_t address, uint16_t port, const uint8_t* data, uint32_t length, LocSendDone done,
                 uint32_t timeoutMs) {
  if (u.pending != nullptr || (u.sendTimer != nullptr && sys_TimerActive(u.sendTimer)))
    SYS_FATAL(LOC_FATAL_SEND_PENDING, 0);
  NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(length));
  if (p == nullptr) return false;
  const bool whole = net_PbufCopyIn(p, data, static_cast<uint16_t>(length)) == length;
  if (done != nullptr && timeoutMs != 0) {
    u.pending = done;
    sys_StartCountBump(&u.sendStarts);
    sys_TimerStart(sys_TimerEnsureFn(&u.sendTimer, SendTimerExpired), timeoutMs);
  }
  const NetSendToRequest req = {u.socket, p, address, port};
  net_SocketSendToPost(&req);
  return whole;
}

// A send still waiting for its confirm completes as not sent: its confirm
// and its time-out can no longer come, and the report engine holds its next
// report until it hears the outcome.
void loc_UdpClose() {
  const LocSendDone pending = u.pending;
  u.pending = nullptr;
  u.regAwaitsBind = false;
  if (u.client != NET_CLIENT_NONE) net_ClientUnregister(u.client);
  u.client = NET_CLIENT_NONE;
  u.socket = NET_SOCKET_NONE;
  u.state = LOC_UDP_CLOSED;
  sys_StartCountBump(&u.sendStarts);
  if (u.sendTimer != nullptr) sys_TimerDelete(&u.sendTimer);
  Complete(pending, 0);
}

// ---- Test support -------------------------------------------------------------------

LocProtocolView loc_ProtocolTestView() {
  LocProtocolView v{};
  v.regState = g.regState;
  v.attempts = g.attempts;
  v.service = g.service;
  v.deregistering = g.deregistering, v.powerDown = g.powerDown, v.linkReleasePending = g.linkReleasePending;
  v.handlersRegistered = g.handlersRegistered, v.skip = g.skip;
  v.loaded = g.loaded, v.withoutFix = g.withoutFix;
  v.retryRunning = g.retryTimer != nullptr && sys_TimerActive(g.retryTimer);
  v.refreshRunning = g.refreshTimer != nullptr && sys_TimerActive(g.refreshTimer);
  v.retryRemainingMs = v.retryRunning ? sys_TimerRemainingMs(g.retryTimer) : 0;
  v.refreshRemainingMs = v.refreshRunning ? sys_TimerRemainingMs(g.refreshTimer) : 0;
  v.sendTimeoutMs = g.sendTimeoutMs;
  v.sendAddress = g.sendAddress;
  v.sendPort = g.sendPort;
  v.udpState = u.state;
  v.udpClient = u.client;
  v.udpSocket = u.socket;
  v.localPort = u.localPort;
  v.sendPending = u.pending != nullptr;
  std::memcpy(v.table, g.table, sizeof v.table);
  v.handledRoots = g.handledRoots;
  return v;
}

void loc_ProtocolTestReset() {
  if (g.document != nullptr) xmlFreeDoc(g.document);
  g = Service{};
  u = Endpoint{};
}
