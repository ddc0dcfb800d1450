#include "pers/core/pers_request_dispatch.h"

#include "calls/call_pers_services.h"
#include "calls/emergency/emergency_alarm.h"
#include "messages/pers.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_exit.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/emergency_cycle.h"
#include "core/bitfield.h"
#include "core/msg_forms.h"
#include "messages/pers.h"
#include "pers/core/pers_hub.h"
#include "core/task.h"
#include "cp/core/cp_pers_services.h"
#include "cp/network/inband_service.h"
#include "cp/network/service_records.h"
#include "cp/scan/scan_reports.h"
#include "location/loc_pers_reporting.h"
#include "location/requests/request_sequencer.h"
#include "location/units/received_positions.h"
#include "packet_data/accessory/acc_traffic.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_routing.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/data_jobs.h"
#include "pers/services/report_cycle.h"
#include "pers/services/sentence_query.h"
#include "pers/services/short_data.h"
#include "pers/status/request_services.h"
#include "pers/status/status_event.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "serial_cmd/remote_session.h"
#include "serial_cmd/text_send.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "trunking/site_events.h"
#include "trunking/trk_pers_services.h"

namespace {

struct Flags {
  bool suspended;
  uint8_t service_a;
  uint8_t service_b;
};
Flags g;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t W(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }
uint16_t U16(const TaskMessage* m, uint32_t at) { return sys_GetBe16(Bytes(m) + at); }
uint8_t B(const TaskMessage* m, uint32_t at) { return Bytes(m)[at]; }

using Handler = void (*)(TaskMessage* m);
struct Row {
  uint16_t id;
  uint16_t need;  // bytes read, head included; 0 marks an empty slot
  Handler fn;
};

constexpr uint16_t H = 8;

void SendCp16(uint16_t id, uint32_t a, uint32_t b) {
  alignas(8) uint8_t buf[16] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, id, 0};
  sys_PutBe32(buf + 8, a);
  sys_PutBe32(buf + 12, b);
  sys_SendCopy(TASK_CP, m);
}

void Nothing(TaskMessage*) {}

void SubmitOrMessage2800(TaskMessage* m) {
  if (B(m, 9) == 1) {
    call_SubmitCallRequest(1, B(m, 8), 1, 1, nullptr, call_CallRequestResultToPers, nullptr, U16(m, 14), B(m, 16), 0, 0xFFFF, 0);
    return;
  }
  call_OnMsg2800(m);
  if (B(m, 8) != 6) sys_IntervalServiceOnMode(0);
}

void Service2822(TaskMessage* m) {
  if (trk_GetReportedServiceMode() != 0) return;
  const uint8_t flag = trk_UsesSecondServiceFlag() ? g.service_b : g.service_a;
  if ((flag & 1) != 0) {
    const MessageAddress a = sys_AddressedAddress(m);
    call_OnMsg2822(sys_AddressedWord(m, LOC_CALL_COMMAND_AT_CODE), a.sender_node, a.sender_port);
  }
}

void Words2838(TaskMessage* m) {
  const uint32_t v = W(m, DATA_LINK_SETTING_AT_VALUE);
  if (v <= 1) {
    SendCp16(PERS_MSG_CP_WORDS, 6, v);
  } else if (v <= 3) {
    SendCp16(PERS_MSG_CP_WORDS_B, 5, v == 3 ? 1 : 0);
  }
}

constexpr Row kEvents[] = {
    {0x0C00, H, [](TaskMessage*) { call_OnEvent0C00(); }},
    {0x0C01, H, [](TaskMessage*) { call_OnEvent0C01(); }},
    {0x0C02, H, [](TaskMessage*) { call_OnEvent0C02(); }},
    {MSG_ID_TX_LOCKOUT, H, call_OnEvent0C03},
    {0x0C04, H, [](TaskMessage*) { call_OnEvent0C04(0); }},
    {0x0C05, H, [](TaskMessage*) { call_OnEvent0C04(1); }},
    {0x0C06, H, [](TaskMessage*) {
       call_OnEvent0C06();
       pers_OnEvent0C06();
     }},
    {0x0C07, H, call_OnEvent0C07},
    {0x0C08, H, pers_OnEvent0C08},
    {0x0C09, H, pers_OnEvent0C09},
    {0x0C0A, H, pers_OnRequest141E},
    {0x0C0B, H, pers_OnEvent0C0B},
    {0x0C0D, H, [](TaskMessage*) { call_OnEvent0C0D(); }},
    {0x0C0E, H, pers_OnEvent0C0E},
    {0x0C0F, H, [](TaskMessage*) { call_OnEvent0C0F(); }},
    {0x0C10, H, [](TaskMessage*) { call_OnEvent0C10(); }},
    {MSG_ID_CHANNEL_REFUSED, H, call_OnEvent0C12},
    {0x0C13, H, [](TaskMessage*) { call_OnEvent0C13(); }},
    {0x0C14, H, [](TaskMessage*) { call_OnEvent0C14(); }},
    // The scan reports (cp/scan/scan_reports.h): each row needs its report's
    // whole size and reads it through the shared definition.
    {0x0C17, CP_SCAN_REP_BYTES_STARTED, [](TaskMessage* m) {
       const ScanReport r = cp_ScanReportGet(m);
       call_OnEvent0C17(static_cast<uint16_t>(r.list), r.entry, r.selected);
     }},
    {0x0C18, CP_SCAN_REP_BYTES_REFUSED, [](TaskMessage* m) {
       const ScanReport r = cp_ScanReportGet(m);
       call_OnEvent0C18(static_cast<uint16_t>(r.list), r.word);
     }},
    {0x0C19, CP_SCAN_REP_BYTES_LIST,
     [](TaskMessage* m) { call_OnEvent0C19(static_cast<uint16_t>(cp_ScanReportGet(m).list)); }},
    {0x0C1A, CP_SCAN_REP_BYTES_LIST, [](TaskMessage*) { call_OnEvent0C1A(); }},
    {0x0C1B, CP_SCAN_REP_BYTES_LIST,
     [](TaskMessage* m) { call_OnEvent0C1B(static_cast<uint16_t>(cp_ScanReportGet(m).list)); }},
    {0x0C1C, CP_SCAN_REP_BYTES_HOME, [](TaskMessage* m) { call_OnEvent0C1C(cp_ScanReportGet(m).entry); }},
    {0x0C1D, 16, [](TaskMessage* m) { call_OnEvent0C1D(U16(m, 8), W(m, 12)); }},
    {0x0C1E, CP_SCAN_REP_BYTES_NONE, [](TaskMessage*) { call_OnEvent0C1E(); }},
    {0x0C1F, CP_SCAN_REP_BYTES_WORD, [](TaskMessage* m) { call_OnEvent0C1F(cp_ScanReportGet(m).word); }},
    {0x0C20, CP_SCAN_REP_BYTES_ACTIVITY, [](TaskMessage* m) {
       const ScanReport r = cp_ScanReportGet(m);
       call_OnEvent0C20(r.entry, r.word, r.side, r.flag, 1);
     }},
    {0x0C21, CP_SCAN_REP_BYTES_NONE, [](TaskMessage*) { call_OnEvent0C21(); }},
    {0x0C22, CP_SCAN_REP_BYTES_MEMBER, call_OnEvent0C22},
    {0x0C23, CP_SCAN_REP_BYTES_NONE, [](TaskMessage*) { call_OnEvent0C23(); }},
    // The end of a modem transmission or of the data bridge's send: taken;
    // no service of the radio mode acts on it.
    {0x0C24, H, [](TaskMessage*) {}},
    {0x0C25, H, [](TaskMessage* m) {
       if (!g.suspended) cp_InbandFrameReceived(m);
     }},
    {0x0C26, H, [](TaskMessage*) { cp_OnEvent0C26(); }},
    {0x0C27, H, [](TaskMessage*) { cp_OnEvent0C27(); }},
    {0x0C30, H, [](TaskMessage*) { call_OnEvent0C30(); }},
    {0x0C31, H, call_OnEvent0C31},
    {0x0C32, H, call_OnEvent0C32},
    {0x0C33, H, [](TaskMessage*) { call_OnEvent0C33(); }},
    {0x0C34, H, [](TaskMessage*) { call_OnEvent0C34(); }},
    {MSG_ID_REMOTE_SESSION_GRANTED, H, [](TaskMessage*) { scp_RemoteReady(); }},
    {0x0C37, H, [](TaskMessage* m) {
       if (!g.suspended) call_OnEvent0C37(m);
     }},
    {0x0C38, H, [](TaskMessage*) { call_OnEvent0C38(); }},
    {0x0C3D, H, [](TaskMessage*) { pers_ReportCategory4On(); }},
    {0x0C3E, H, [](TaskMessage*) { pers_ReportCategory4Off(); }},
    {0x0C3F, H, [](TaskMessage*) { pers_ReportCategory4Code4(); }},
    {0x0C40, H, call_OnEvent0C40},
    {0x0C45, H, [](TaskMessage*) { call_OnEvent0C45(); }},
};

constexpr Row kRequests[] = {
    {0x1400, H, [](TaskMessage*) {
       call_OnRequest1400();
       call_OnRequest1400A(0);
       call_OnRequest1400B();
     }},
    {0x1401, H, [](TaskMessage*) { call_OnRequest1401(); }},
    {0x1402, H, call_OnRequest1402},
    {0x1403, H, call_OnRequest1403},
    {0x1404, H, call_OnRequest1404},
    {0x1405, H, call_OnRequest1405},
    {0x1406, H, call_OnRequest1406},
    {0x1407, H, [](TaskMessage*) { call_OnRequest1407(); }},
    {0x1408, H, [](TaskMessage*) { call_OnRequest1408(); }},
    {0x1409, H, [](TaskMessage*) { call_OnRequest1409(); }},
    {0x140A, H, [](TaskMessage*) { call_OnRequest140A(); }},
    {0x140B, H, [](TaskMessage*) { call_OnRequest140B(); }},
    {0x140C, H, [](TaskMessage*) { call_OnRequest140C(); }},
    {0x140D, H, [](TaskMessage*) { call_OnRequest140D(); }},
    {0x140E, H, [](TaskMessage*) { call_OnRequest140E(); }},
    {0x140F, H, call_OnRequest140F},
    {0x1411, H, [](TaskMessage* m) { call_OnRequest1411(m); }},
    {0x1412, H, [](TaskMessage*) { call_OnRequest1412(); }},
    {MSG_ID_EMERGENCY_START, H, [](TaskMessage*) { call_OnRequest1413(); }},
    {MSG_ID_EMERGENCY_CHANNEL_READY, H, [](TaskMessage*) { call_OnRequest1414(); }},
    {MSG_ID_EMERGENCY_TEARDOWN_DONE, H, [](TaskMessage*) { call_OnRequest1415(); }},
    {MSG_ID_EMERGENCY_ALARM_RETRY, H, call_OnRequest1416},
    {MSG_ID_EMERGENCY_PAUSE_EXPIRED, H, [](TaskMessage*) { call_OnRequest1417(); }},
    {MSG_ID_EMERGENCY_ACTIVE_EXPIRED, H, [](TaskMessage*) { call_OnRequest1418(); }},
    {MSG_ID_EMERGENCY_CHANNEL_REFUSED, H, [](TaskMessage*) { call_OnRequest1419(); }},
    {MSG_ID_EMERGENCY_GRANTED, H, call_OnRequest141A},
    {MSG_ID_EMERGENCY_WAIT_MASK, H, call_EmergencyWaitMask},
    {0x141C, H, [](TaskMessage*) { call_OnRequest141C(); }},
    {MSG_ID_NETWORK_CHANGED, H, call_OnRequest141D},
    {MSG_ID_ALERT_MODE_END, H, [](TaskMessage*) { call_OnRequest141F(); }},
    {0x1420, H, pers_DataJobProgress},
    {0x1421, H, pers_DataJobFailQueued},
    {0x1422, H, [](TaskMessage*) { pers_LocationPollReply(); }},
    {0x1423, H, pers_SentenceQueryRequest},
    {0x1424, H, [](TaskMessage*) { pers_SentenceQueryDelayDone(); }},
    {0x1425, H, [](TaskMessage*) { pers_SentenceQueryTimeout(); }},
    {0x1426, H, [](TaskMessage*) { pers_SentenceQueryReplyIn(); }},
    {0x1427, H, [](TaskMessage*) { pers_ReportCycleTick(); }},
    {MSG_ID_SESSION_CLOSE, H, call_OnRequest142A},
    {0x142C, H, [](TaskMessage*) { loc_RequestSeqNext(); }},
    {0x142D, H, [](TaskMessage*) { loc_RequestSeqFail(); }},
    {0x1436, H, call_OnRequest1436},
    {0x1437, H, call_OnRequest1437},
};

constexpr Row kMessages[] = {
    {MSG_ID_PREVIEW_REQUEST, H, call_OnMsg1C10},
    {MSG_ID_CALL_ACTION, H, call_OnMsg1C15},
    {MSG_ID_NUMBERED_REQUEST, NUMBERED_REQUEST_AT_KIND + 4, [](TaskMessage* m) {
       if (W(m, NUMBERED_REQUEST_AT_KIND) == NUMBERED_REQUEST_KIND_CALL) {
         call_OnMsg1C16(m);
       } else {
         loc_RequestSeqFromMessage(m);
       }
     }},
    {MSG_ID_UNIT_SEND, H, Nothing},
    {MSG_ID_STATUS_SET, H, call_OnMsg1C24},
    {0x1C28, H, [](TaskMessage*) { call_OnMsg1C28(); }},
    {0x1C3C, H, [](TaskMessage* m) { cp_OnServiceRecordsQuery(m); }},
    {0x1C3E, H, [](TaskMessage* m) { cp_OnServiceRecordsUpdate(m); }},
    {MSG_ID_STATUS_SEND, H, call_OnMsg1C43},
    {MSG_ID_SESSION_REOPEN, H, [](TaskMessage*) { call_OnMsg1C44(1); }},
    {MSG_ID_UNIT_SERVICE_REQUEST, H, Nothing},
    {MSG_ID_SESSION_REQUEST, SESSION_REQUEST_AT_COMMAND + 4, [](TaskMessage* m) {
       if (W(m, SESSION_REQUEST_AT_COMMAND) == 1) {
         call_OnMsg1C4DA(m);
       } else if (W(m, SESSION_REQUEST_AT_COMMAND) == 2) {
         call_OnMsg1C4DB(m);
       }
     }},
    {0x1C71, H, [](TaskMessage* m) {
       alert_Command(m);
       pers_OnMsg1C71(m);
       pers_MessageDispatch(m);
     }},
    {MSG_ID_KEY_REQUEST, KEY_REQUEST_AT_SECOND, [](TaskMessage* m) {
       if (W(m, KEY_REQUEST_AT_TYPE) == 1) call_OnMsg1C7E(U16(m, KEY_REQUEST_AT_FIRST) != 0, B(m, 8), B(m, 9));
     }},
    {0x1C88, 16, [](TaskMessage* m) {
       call_EmergencyOnIntent(m);
       if (W(m, 12) == 2) call_OnMsg1C88();
     }},
    {MSG_ID_ZONE_LIST_REQUEST, 10, [](TaskMessage* m) {
       call_OnMsg1CA9(m);
       if (B(m, 9) != 1 && B(m, 8) != 6) sys_IntervalServiceOnMode(0);
     }},
    {MSG_ID_ENTRY_ANSWER, ENTRY_ANSWER_NEEDS, [](TaskMessage* m) {
       const EntryAnswer a = msg_EntryAnswerGet(m);
       call_OnMsg1CAC(a.id, a.value, a.code, B(m, 8), B(m, 9), a.lookup);
     }},
    {MSG_ID_ROUTE_VALUE, REQUEST_WORDS_BYTES,
     [](TaskMessage* m) { SendCp16(PERS_MSG_CP_WORDS, msg_RequestFirstWord(m), msg_RequestSecondWord(m)); }},
    {MSG_ID_PAIRING_REQUEST, PAIRING_REQUEST_NEEDS_WHAT, [](TaskMessage* m) {
       if (W(m, PAIRING_REQUEST_AT_WHAT) == PAIRING_REQUEST_RELAY) call_OnMsg1CED(m);
     }},
    {MSG_ID_HEAD_CONTROL, ENGINE_BYTES_AT_SECOND + 1, [](TaskMessage* m) {
       g.service_a = B(m, ENGINE_BYTES_AT_FIRST);
       g.service_b = B(m, ENGINE_BYTES_AT_SECOND);
     }},
    {0x1D1A, 10, [](TaskMessage* m) { call_OnMsg1D1A(m, B(m, 8), B(m, 9)); }},
    {MSG_ID_LIST_CAPABILITY, LIST_CAPABILITY_AT_BYTE + 1, [](TaskMessage* m) {
       call_OnMsg1D4E(U16(m, LIST_CAPABILITY_AT_LIST), B(m, 8), B(m, 9), B(m, LIST_CAPABILITY_AT_BYTE));
     }},
    {0x1D62, H, pd_AccPersNoopA},
    {0x1D63, H, pd_AccPersNoopB},
    {0x1D64, H, pd_AccPersNoopC},
    {MSG_ID_CHANNEL_REQUEST, CHANNEL_REQUEST_AT_FLAG + 1, SubmitOrMessage2800},
    {0x2801, H, Nothing},
    {MSG_ID_UNIT_IDENTITY, H, Nothing},
    {0x2803, H, Nothing},
    {0x2806, H, Nothing},
    {0x2810, H, call_OnMsg2810},
    {0x2814, H, [](TaskMessage*) { call_OnMsg2814(pers_GetNv58Cached()); }},
    {MSG_ID_PAIRING_CHOICE, H, call_OnMsg2815},
    {MSG_ID_RECORD_INFO, LIST_VALUE_BYTES,
     [](TaskMessage* m) { call_OnMsg2821(msg_ListValueGet(m), B(m, LIST_VALUE_AT_NODE), B(m, LIST_VALUE_AT_PORT)); }},
    {0x2822, 16, Service2822},
    {0x2828, PERS_CHANNEL_RECORD_AT_ROUTE + 1, [](TaskMessage* m) {
       if (B(m, PERS_CHANNEL_RECORD_AT_ROUTE) != 0) {
         loc_RequestSeqFromTextMessage(m);
       } else {
         scp_TextRequestFromMessage(m);
       }
     }},
    {0x282E, H, call_OnMsg282E},
    {MSG_ID_CALL_CANCEL, H, [](TaskMessage*) {
       call_OnMsg282F();
       pers_PostSessionFlag(pers_SessionStateWord() == 1);
     }},
    {MSG_ID_CALL_END, H, [](TaskMessage*) {
       call_OnMsg2830();
       (void)call_IsServiceActivityPresent();
       call_OnMsg2830A();
     }},
    {MSG_ID_LEVEL_ON, H, pers_OnMsg2831},
    {MSG_ID_LEVEL_OFF, H, [](TaskMessage*) { pers_OnMsg2832(); }},
    {0x2833, H, linksvc_Open},
    {0x2834, H, linksvc_Send},
    {0x2835, H, linksvc_Close},
    {0x2836, H, [](TaskMessage*) { cp_InbandSessionRequest(); }},
    {MSG_ID_SESSION_FLAG_SET, H, pers_OnMsg2837},
    {MSG_ID_DATA_LINK_SETTING, DATA_LINK_SETTING_BYTES, Words2838},
    {0x283D, H, [](TaskMessage*) { call_OnMsg283D(); }},
    {0x283E, H, call_OnMsg283E},
    {MSG_ID_SERVICE_SESSION_OPEN, SERVICE_SESSION_OPEN_NEEDS, call_OnMsg283F},
    {0x2840, 14, call_OnMsg2840},
    {0x2841, H, call_OnMsg2841},
    {MSG_ID_REMOTE_READY_B, H, [](TaskMessage*) { call_OnMsg2845(); }},
    {MSG_ID_REMOTE_END_A, H, [](TaskMessage*) { call_OnMsg2846(); }},
    {MSG_ID_REMOTE_CODE, H, [](TaskMessage*) { g.suspended = false; }},
    {MSG_ID_REMOTE_READY_A, H, [](TaskMessage*) { g.suspended = true; }},
    {MSG_ID_REMOTE_MONITOR, H, [](TaskMessage*) { call_OnMsg2849(); }},
    {MSG_ID_REMOTE_END_B, H, [](TaskMessage*) { call_OnMsg284A(); }},
};

constexpr uint16_t kEventFirst = 0x0C00;
constexpr uint16_t kEventLast = 0x0C45;
constexpr uint16_t kRequestFirst = 0x1400;
constexpr uint16_t kRequestLast = 0x1437;

template <size_t N, size_t S>
struct Indexed {
  Row rows[N];
};

// The sparse rows spread over an array indexed by id - first.
template <size_t N, size_t S>
constexpr Indexed<N, S> Spread(const Row (&rows)[S], uint16_t first) {
  Indexed<N, S> t{};
  for (const Row& r : rows) t.rows[r.id - first] = r;
  return t;
}

template <size_t S>
constexpr bool Ascending(const Row (&rows)[S], uint16_t first, uint16_t last) {
  for (size_t i = 0; i < S; i++) {
    if (rows[i].id < first || rows[i].id > last || rows[i].need < 8) return false;
    if (i > 0 && rows[i - 1].id >= rows[i].id) return false;
  }
  return true;
}

static_assert(Ascending(kEvents, kEventFirst, kEventLast));
static_assert(Ascending(kRequests, kRequestFirst, kRequestLast));
static_assert(Ascending(kMessages, 0x1C00, 0x2BFF));
static_assert(sizeof kEvents / sizeof kEvents[0] == 49);
static_assert(sizeof kRequests / sizeof kRequests[0] == 43);
static_assert(sizeof kMessages / sizeof kMessages[0] == 58);

constexpr auto kEventTable = Spread<kEventLast - kEventFirst + 1>(kEvents, kEventFirst);
constexpr auto kRequestTable = Spread<kRequestLast - kRequestFirst + 1>(kRequests, kRequestFirst);

const Row* Find(uint16_t id) {
  if (id >= kEventFirst && id <= kEventLast) {
    const Row& r = kEventTable.rows[id - kEventFirst];
    return r.need != 0 ? &r : nullptr;
  }
  if (id >= kRequestFirst && id <= kRequestLast) {
    const Row& r = kRequestTable.rows[id - kRequestFirst];
    return r.need != 0 ? &r : nullptr;
  }
  size_t lo = 0;
  size_t hi = sizeof kMessages / sizeof kMessages[0];
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kMessages[mid].id == id) return &kMessages[mid];
    if (kMessages[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

}  // namespace

void pers_RequestDispatch(TaskMessage* m) {
  const Row* r = Find(m->id);
  if (r == nullptr) return pers_MessageDispatch(m);
  if (!pers_MessageHas(m, r->need)) return;
  r->fn(m);
}

void pers_RequestSuspendClear() { g.suspended = false; }
bool pers_RequestSuspended() { return g.suspended; }
void pers_RequestSuspendTestSet(bool on) { g.suspended = on; }


void pers_RequestDispatchTestReset() { g = {}; }
