#include "calls/service_sessions.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/session_objects.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/msg_forms.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/network_context.h"
#include "cp/network/selected_channel.h"
#include "cp/network/service_records.h"
#include "cp/scan/scan_list_edit.h"
#include "location/loc_network_use.h"
#include "messages/pers.h"
#include "pers/pers_post.h"
#include "pers/services/pers_posting.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/cfg_zones.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint8_t kDbInstance = 1;
constexpr uint32_t kListCount = 0x110FF;
constexpr uint32_t kEntryCount = 0x107FF;
constexpr uint32_t kListEditable = 0x11024;
constexpr uint32_t kListMode = 0x11006;
constexpr uint32_t kListKindA = 0x11007;
constexpr uint32_t kListKindB = 0x11008;
constexpr uint32_t kListType = 0x1100A;
constexpr uint32_t kListMinFlag = 0x1100C;
constexpr uint32_t kListRingHead = 0x11019;
constexpr uint32_t kListLimit = 0x1102C;
constexpr uint32_t kEntryChannel = 0x10701;
constexpr uint32_t kChannelNetwork = 0x10518;
constexpr uint32_t kEntryAffiliated = 0x10527;
constexpr uint32_t kNetCallFlag = 0x11570;
constexpr uint32_t kNetCallValue = 0x11572;
constexpr uint32_t kNetCallBit = 0x11509;
constexpr uint32_t kNetStatusBit22 = 0x1156E;
constexpr uint32_t kNetStatusBit13 = 0x11554;

constexpr uint32_t kStatusBit22 = 1u << 22;
constexpr uint32_t kStatusTrunked = 1u << 18;
constexpr uint32_t kStatusBit13 = 1u << 13;

constexpr uint32_t kReasonRefused = 2;
constexpr uint32_t kKindEnded = 1;
constexpr uint32_t kKindClosed = 2;
constexpr uint32_t kKindWaiting = 4;
constexpr uint32_t kMaxRechangeResult = 5;  // a member answer up to this lets the trunked list change again

struct MemberRequest {
  uint8_t pending;
  uint16_t list;
  uint16_t member;
  uint32_t word;
  uint8_t node;
  uint8_t port;
  uint32_t kept;   // the scan layer's last answer
  uint32_t state;  // 0 idle, 1 waiting for the scan layer
  SwTimer* timer;
  SwStartCount starts;
};

// A service request of the call services: its session's completion and
// requester, by session handle.
struct ServiceRequestEntry {
  CallServiceDone done;
  uint8_t node;
  uint8_t port;
  uint8_t used;
};

struct State {
  uint8_t serviceBusy;  // the priority-6 session waits or is suspended
  MemberRequest member;
  uint32_t toggle;
  ServiceRequestEntry requests[CALL_SESSIONS];
  ServiceRequestEntry opening;  // the request whose session is being opened
  uint32_t openingHandle;       // its handle, as the table gives it during the open
};
State g;

uint8_t* Bytes(TaskMessage* m) { return reinterpret_cast<uint8_t*>(m); }

bool InstanceOpen() { return db_IsInstanceOpen(kDbInstance); }

// Indices named by requesters are checked against the table before any read
// (a read beyond a table stops the radio).
bool IsListIndex(uint16_t list) { return InstanceOpen() && list < db_GetRecordCount(nullptr, kListCount); }
bool IsEntryIndex(uint16_t entry) {
  return InstanceOpen() && cfg_IsValidChannelIndex(entry, nullptr) && entry < db_GetRecordCount(nullptr, kEntryCount);
}

uint32_t Read(uint32_t id, uint16_t record, uint32_t bits) { return cfg_Read(id, record, bits); }

// The list's array 0x11024, read with room for one element, gives one
// non-zero element.
bool IsEditable(uint16_t list) {
  if (!IsListIndex(list)) return false;
  uint16_t v = 0;
  return db_ReadArray(nullptr, kListEditable, list, 1, DB_ARRAY_U16, &v, 0) == 1 && v != 0;
}

// Heap message of kind 0x7E to the PERS task.
void SendHeap(uint16_t id, const uint8_t* built, uint32_t size) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memcpy(m, built, size);
  m->kind = MSG_KIND_HEAP_BUILT;
  sys_SendMessage(TASK_PERS, id, m);  // frees m
}

void PutHead(uint8_t* out, uint32_t size, uint16_t id) {
  std::memset(out, 0, size);
  const TaskMessage head = {static_cast<uint16_t>(size), id, 0};
  std::memcpy(out, &head, sizeof head);
}

void PutRequester(uint8_t* out, uint8_t node, uint8_t port) {
  out[8] = node;
  out[9] = port;
  out[10] = sys_LocalNodeId();
  out[11] = sys_LocalPortId();
}

// A u32 answer of another task (or of a timer) carried to the PERS task.
void PostWord(DeferredFn fn, uint32_t value) {
  void* args = sys_PostCall(TASK_PERS, fn, sizeof value);
  std::memcpy(args, &value, sizeof value);
  sys_PostCommit(TASK_PERS);
}
uint32_t Word(const void* args) {
  uint32_t v = 0;
  std::memcpy(&v, args, sizeof v);
  return v;
}

void KindThreeReport(uint32_t h, uint8_t node, uint8_t port) {
  pers_SendCallResult(node, port, 0, 3, h, 0);
  pers_SendTrunkingState(0, 3);
}

// ---- Priority-6 service session ---------------------------------------------------

void Service6Active(uint32_t h, uint32_t node, uint32_t port) {
  SessionSummary s{};
  const bool summary = call_GetSessionSummary(&s) != 0;
  alignas(8) uint8_t out[CALL_SERVICE_GRANTED_BYTES];
  call_EncodeServiceGranted(out, static_cast<uint8_t>(node), static_cast<uint8_t>(port), summary ? s.address : 0,
                            h);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(out));
  if (summary && s.addrState == 0) {
    call_ObjectsTellAddress(s.address);
  } else {
    call_ObjectsTellNoAddress();
  }
  g.serviceBusy = 0;
}
void Service6Waits(uint32_t, uint32_t, uint32_t, uint32_t) { g.serviceBusy = 1; }
void Service6Suspended(uint32_t, uint32_t, uint32_t) { g.serviceBusy = 1; }
void Service6Gone(uint32_t h, uint32_t node, uint32_t port) {
  pers_SendCallResult(static_cast<uint8_t>(node), static_cast<uint8_t>(port), 0, kKindClosed, h, 1);
  g.serviceBusy = 0;
}
void Service6Superseded(uint32_t h, uint32_t node, uint32_t port, uint32_t, uint32_t) { Service6Gone(h, node, port); }
void Service6Closed(uint32_t h, uint32_t node, uint32_t port, void*) { Service6Gone(h, node, port); }

constexpr SessionOps kService6Ops = {Service6Active, Service6Waits, Service6Suspended, Service6Active,
                                     Service6Superseded};

// ---- Priority-7 service session ---------------------------------------------------

void Service7Granted(uint32_t, uint32_t, uint32_t) {
  call_ObjectsTellNoAddress();
  call_ObjectsRefresh();
}
void Service7Ended(uint32_t, uint32_t, uint32_t, uint32_t) { *call_ServiceHandleSlot() = CALL_NO_SESSION; }

constexpr SessionOps kService7Ops = {Service7Granted, Service7Ended, nullptr, nullptr, nullptr};

// ---- Service requests of the call services --------------------------------------------

void RequestEnds(CallServiceDone done, uint8_t node, uint8_t port, uint32_t kind, uint32_t code) {
  if (done == nullptr) return;
  CallServiceRecord r = {};
  r.kind = kind;
  r.code = code;
  r.node = node;
  r.port = port;
  done(&r, kind, code);
}

// The request of session h, taken from its slot (or from the open still
// running when the machine answers at once); empty when it has ended.
ServiceRequestEntry TakeRequest(uint32_t h) {
  ServiceRequestEntry e = {};
  if (h < CALL_SESSIONS && g.requests[h].used != 0) {
    e = g.requests[h];
    g.requests[h] = {};
  } else if (g.opening.used != 0 && g.openingHandle == h) {
    e = g.opening;
    g.opening = {};
  }
  return e;
}

void RequestGranted(uint32_t h, uint32_t node, uint32_t port) {
  const ServiceRequestEntry e = TakeRequest(h);
  if (e.used == 0) return;
  RequestEnds(e.done, e.node, e.port, 0, 0);
  (void)call_CloseSession(h, node, port, nullptr);
}
void RequestEnded(uint32_t h, uint32_t reason, uint32_t, uint32_t) {
  const ServiceRequestEntry e = TakeRequest(h);
  if (e.used != 0) RequestEnds(e.done, e.node, e.port, 1, call_ReasonCode(reason));
}
void RequestSuperseded(uint32_t h, uint32_t node, uint32_t port, uint32_t, uint32_t) {
  RequestEnded(h, kReasonRefused, node, port);
}

constexpr SessionOps kServiceRequestOps = {RequestGranted, RequestEnded, nullptr, nullptr, RequestSuperseded};

void StartServiceRequest(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel) {
  // The channel comes from the requester: one this codeplug lacks is
  // refused as the table refuses an open.
  if (!IsEntryIndex(channel)) {
    RequestEnds(done, node, port, 1, call_ReasonCode(kReasonRefused));
    return;
  }
  g.opening = {done, node, port, 1};
  g.openingHandle = CALL_NO_SESSION;
  const uint32_t result = call_OpenSession(CALL_SERVICE_REQUEST_PRIORITY, node, port, 0, &g.openingHandle,
                                           &kServiceRequestOps, channel, 0, 0);
  const uint32_t h = g.openingHandle;
  const ServiceRequestEntry e = g.opening;
  g.opening = {};
  g.openingHandle = CALL_NO_SESSION;
  if (e.used == 0) return;  // answered while opening
  if (result == CALL_OPEN_REFUSED || h >= CALL_SESSIONS) {
    RequestEnds(done, node, port, 1, call_ReasonCode(kReasonRefused));
    return;
  }
  g.requests[h] = e;
}

// ---- List member request -------------------------------------------------------------

void ReportMember(uint8_t node, uint8_t port, uint16_t list, uint32_t result, uint32_t word) {
  uint8_t out[CALL_MEMBER_RESULT_BYTES];
  call_EncodeMemberResult(out, node, port, list, result, word);
  SendHeap(CALL_MSG_MEMBER_RESULT, out, sizeof out);
}

// True when entry is already a member of the list's ring.
bool IsListMember(uint16_t list, uint16_t entry) {
  uint16_t head = 0;
  if (db_ReadArray(nullptr, kListRingHead, list, 1, DB_ARRAY_U16, &head, 0) != 1) {
    log_Error(CALL_LOG_MEMBER_RING, HAL_HERE(), list, 0);
    return false;
  }
  uint16_t node = 0;
  return head != 0 && cfg_FindListMember(list, entry, &node);
}

// What a request finds before the scan layer is asked: 0 when it goes on,
// with the member entry in *member.
uint32_t CheckMember(uint16_t list, uint16_t number, uint8_t lookup, uint16_t* member) {
  if (!IsEditable(list)) return CALL_MEMBER_NOT_EDITABLE;
  *member = number;
  if (lookup == 0) return 0;
  *member = cfg_FindZoneChannelEntry(ui_ListProviderZone(list), number, false);
  if (*member == CFG_NONE) return CALL_MEMBER_NO_ENTRY;
  if (IsListMember(list, *member)) return CALL_MEMBER_PRESENT;
  if (!call_IsChannelUsable(list) && cfg_GetEntryNetworkType(*member) == CFG_NETWORK_P25_TRUNKED)
    return CALL_MEMBER_TRUNKED;
  return 0;
}

void MemberAnswerOnPers(void* args) { call_OnListMemberAnswer(Word(args)); }
// The scan list edit's answer, on the CP task: posted to the PERS task.
void MemberEditDone(const uint32_t* result) { PostWord(MemberAnswerOnPers, *result); }

void MemberTimerOnPers(void* args) {
  MemberRequest& r = g.member;
  if (!sys_StartCountCurrent(&r.starts, Word(args))) return;
  r.pending = 0;
  sys_StartCountBump(&r.starts);
  if (r.timer != nullptr) sys_TimerDelete(&r.timer);
  if (call_IsSelectionHeld() && r.list == call_GetTrunkList() && r.kept <= kMaxRechangeResult)
    call_SubmitChangeDefault(r.node, r.port, r.list, nullptr, 1);  // the change of the list with rechange 1
}
// Timer context.
void MemberTimerExpired() { PostWord(MemberTimerOnPers, sys_StartCountNow(&g.member.starts)); }

// ---- List capability -------------------------------------------------------------------

void CapabilityFlags(uint16_t list, uint8_t flags[7]) {
  std::memset(flags, 0, 7);
  if (!IsEditable(list)) return;
  const uint32_t mode = Read(kListMode, list, 16);
  const uint32_t count = cfg_CountListMembers(list);
  const uint32_t minimum = (mode >= 1 && mode <= 3 && Read(kListMinFlag, list, 1) != 0) ? 1 : 2;
  flags[0] = 1;
  flags[1] = mode != 2 ? 1 : 0;
  flags[2] = count < Read(kListLimit, list, 16) ? 1 : 0;
  flags[3] = count > minimum ? 1 : 0;
  flags[4] = Read(kListKindA, list, 16) == 3 ? 1 : 0;
  flags[5] = Read(kListKindB, list, 16) == 3 ? 1 : 0;
  flags[6] = Read(kListType, list, 16) == 0 ? 1 : 0;
}

// ---- Toggle -----------------------------------------------------------------------------

void ToggleAnswerOnPers(void* args) { call_OnToggleAnswer(Word(args)); }
// The talkaround switch answers on the CP task with its status word (0 done,
// 1 busy).
void ToggleDone(const TalkaroundResult* result) { PostWord(ToggleAnswerOnPers, result->status); }

void RequestToggle(uint32_t to, uint32_t argument) {
  if (g.toggle == CALL_TOGGLE_TURNING_ON || g.toggle == CALL_TOGGLE_TURNING_OFF) {
    log_Error(CALL_LOG_TOGGLE, HAL_HERE(), g.toggle, argument);
    return;
  }
  g.toggle = to;
  cp_TalkaroundRequest(argument, ToggleDone);  // 0 on, non-zero off
}

}  // namespace

// ---- Encoders ------------------------------------------------------------------------------

void call_EncodeServiceGranted(uint8_t out[CALL_SERVICE_GRANTED_BYTES], uint8_t node, uint8_t port,
                               uint16_t address, uint32_t handle) {
  PutHead(out, CALL_SERVICE_GRANTED_BYTES, CALL_MSG_SERVICE_GRANTED);
  out[8] = node;
  out[9] = port;
  sys_PutBe16(out + 12, address);
  sys_PutBe32(out + 16, handle);
}

void call_EncodeMemberResult(uint8_t out[CALL_MEMBER_RESULT_BYTES], uint8_t node, uint8_t port, uint16_t list,
                             uint32_t result, uint32_t word) {
  PutHead(out, CALL_MEMBER_RESULT_BYTES, CALL_MSG_MEMBER_RESULT);
  PutRequester(out, node, port);
  sys_PutBe16(out + 12, list);
  sys_PutBe32(out + 16, result);
  sys_PutBe32(out + 20, word);
}

void call_EncodeListCapability(uint8_t out[CALL_LIST_CAPABILITY_BYTES], uint8_t node, uint8_t port, uint16_t list,
                               const uint8_t flags[7], uint8_t value) {
  PutHead(out, CALL_LIST_CAPABILITY_BYTES, CALL_MSG_LIST_CAPABILITY);
  PutRequester(out, node, port);
  sys_PutBe16(out + 12, list);
  std::memcpy(out + 14, flags, 7);
  out[21] = value;
}

// ---- Service sessions --------------------------------------------------------------------------

void call_OnMsg283F(TaskMessage* m) {
  if (g.serviceBusy != 0) return;
  const MessageAddress from = sys_AddressedAddress(m);
  const uint8_t node = from.sender_node;
  const uint8_t port = from.sender_port;
  const uint32_t value = sys_AddressedWord(m, SERVICE_SESSION_OPEN_AT_VALUE);
  const auto channel = static_cast<uint16_t>(value);
  // The entry comes from the requester: one this codeplug does not have (a
  // value beyond 16 bits names none) is refused as the table refuses an open.
  if (value > 0xFFFF || !IsEntryIndex(channel)) {
    pers_SendCallResult(node, port, call_ReasonCode(kReasonRefused), kKindEnded, CALL_NO_SESSION, 0);
    return;
  }
  uint32_t h = CALL_NO_SESSION;
  switch (call_OpenSession(CALL_SERVICE6_PRIORITY, node, port, 0, &h, &kService6Ops, channel, 0, 0)) {
    case CALL_OPEN_STARTED:
      call_StartEntryService(channel, channel, 1);
      KindThreeReport(h, node, port);
      return;
    case CALL_OPEN_WAITING:
      pers_SendCallResult(node, port, 0, kKindWaiting, h, 1);
      g.serviceBusy = 1;
      return;
    default:
      pers_SendCallResult(node, port, call_ReasonCode(kReasonRefused), kKindEnded, h, 0);
      return;
  }
}

void call_OnMsg2840(TaskMessage* m) {
  (void)call_CloseSession(sys_GetBe16(Bytes(m) + 12), Bytes(m)[8], Bytes(m)[9], Service6Closed);
}

void call_OnMsg1C7E(bool open, uint8_t node, uint8_t port) {
  uint32_t* handle = call_ServiceHandleSlot();  // the handle lives in the selection record
  if (open) {
    if (*handle != CALL_NO_SESSION) return;
    if (call_OpenSession(CALL_SERVICE7_PRIORITY, node, port, 1, handle, &kService7Ops, CALL_NO_CHANNEL, 0, 0) ==
        CALL_OPEN_REFUSED) {
      *handle = CALL_NO_SESSION;
      return;
    }
    pers_PostIndicatorEvent(CALL_SERVICE7_INDICATOR, 0);
    return;
  }
  if (call_CloseSession(*handle, node, port, nullptr) != 0) pers_PostIndicatorEvent(CALL_SERVICE7_INDICATOR, 1);
  *handle = CALL_NO_SESSION;
}

uint32_t call_GetServiceHandle() { return *call_ServiceHandleSlot(); }

// ---- Service requests ---------------------------------------------------------------------------

void call_ServiceRequestA(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t) {
  StartServiceRequest(done, node, port, channel);
}

uint32_t call_ServiceRequestB(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t) {
  constexpr uint32_t kNoServiceSubtype = 6;
  uint16_t network = 0;
  if (!InstanceOpen() || !cfg_GetChannelNetwork(channel, &network) ||
      cfg_GetChannelSubtype(channel) == kNoServiceSubtype)
    return 0;
  StartServiceRequest(done, node, port, channel);
  return 1;
}

void call_ServiceRequestC(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t) {
  StartServiceRequest(done, node, port, channel);
}

void call_ServiceRequestD(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t, uint32_t) {
  StartServiceRequest(done, node, port, channel);
}

void call_ServiceRequestE(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t, uint32_t) {
  StartServiceRequest(done, node, port, channel);
}

// ---- List member request --------------------------------------------------------------------------

void call_RequestListMember(uint16_t list, uint16_t number, uint32_t word, uint8_t node, uint8_t port,
                            uint8_t lookup) {
  MemberRequest& r = g.member;
  uint16_t member = CFG_NONE;
  uint32_t found = CheckMember(list, number, lookup, &member);
  if (found == 0 && r.pending != 0 && r.list != list) found = CALL_MEMBER_OTHER_PENDING;
  if (found != 0) {
    ReportMember(node, port, list, found, word);
    return;
  }
  r.list = list;
  r.member = member;
  r.word = word;
  r.node = node;
  r.port = port;
  r.pending = 1;
  if (r.timer == nullptr) r.timer = sys_TimerCreate(MemberTimerExpired);
  if (r.state == 0) {
    r.state = 1;
    const ScanListEditRequest edit = {list, member, word, MemberEditDone};  // the word is the operation
    cp_ScanListEditPost(&edit);
  } else {
    log_Error(CALL_LOG_MEMBER_STATE, HAL_HERE(), r.state, list);
  }
  sys_StartCountBump(&r.starts);
  sys_TimerStart(r.timer, CALL_MEMBER_TIMER_MS);
}

void call_OnMsg1CAC(uint16_t list, uint16_t number, uint32_t word, uint8_t node, uint8_t port, uint8_t lookup) {
  call_RequestListMember(list, number, word, node, port, lookup);
}

void call_OnListMemberAnswer(uint32_t result) {
  MemberRequest& r = g.member;
  if (r.state == 0) {
    log_Error(CALL_LOG_MEMBER_STATE, HAL_HERE(), r.state, r.list);
    return;
  }
  r.state = 0;
  r.kept = result;
  ReportMember(r.node, r.port, r.list, result, r.word);
}

// ---- List capability ---------------------------------------------------------------------------------

void call_ReportListCapability(uint16_t list, uint8_t node, uint8_t port, uint8_t value) {
  uint8_t flags[7];
  CapabilityFlags(list, flags);
  uint8_t out[CALL_LIST_CAPABILITY_BYTES];
  call_EncodeListCapability(out, node, port, list, flags, value);
  SendHeap(CALL_MSG_LIST_CAPABILITY, out, sizeof out);
}

void call_OnMsg1D4E(uint16_t list, uint8_t node, uint8_t port, uint8_t value) {
  call_ReportListCapability(list, node, port, value);
}

// ---- Channel service start --------------------------------------------------------------------------

void call_StartEntryService(uint16_t entry, uint16_t selectEntry, uint8_t doSelect) {
  cfg_CheckOpen(kEntryChannel);
  if (doSelect == 0) return;
  const uint16_t channel = cfg_GetEntryChannel(entry);
  cp_SelectedChannelSet(cfg_ChannelIndexToId(selectEntry));
  uint16_t network = CFG_NONE;
  (void)cfg_GetChannelNetwork(channel, &network);
  call_ObjectsNetworkReset(network);
  call_StartChannelService(channel, 0);
}

void call_StartChannelService(uint16_t channel, uint32_t value) {
  cfg_CheckOpen(kChannelNetwork);
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network) || network == CFG_NONE) return;
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  const uint8_t loc_a = loc_QueryChannelFlagA();
  const uint8_t loc_b = loc_QueryChannelFlagB();
  call_PostCallParameters(Read(kNetCallFlag, network, 16) != 0 ? 1 : 0,
                          static_cast<uint16_t>(Read(kNetCallValue, network, 16)),
                          static_cast<uint8_t>(Read(kNetCallBit, network, 1)), loc_a, loc_b);
  const bool trunked = cfg_GetNetworkType(network) == CFG_NETWORK_P25_TRUNKED;
  uint32_t word = 0;
  if (Read(kNetStatusBit22, network, 1) != 0) word |= kStatusBit22;
  if (trunked) word |= kStatusTrunked;
  if (Read(kNetStatusBit13, network, 8) != 0) word |= kStatusBit13;
  const uint32_t mode = subtype == 1 ? 6 : subtype == 6 ? 1 : 0;
  const uint8_t p25 = !call_IsSelectionHeld() && trunked ? 1 : 0;
  pers_PostChannelStatus(cfg_ChannelIndexToId(channel), mode, word, 0, p25, 0, static_cast<uint8_t>(value));
  cp_ServiceRequestStart(network, 0, 0);
}

// ---- Toggle ---------------------------------------------------------------------------------------------

void call_RequestToggleOn() { RequestToggle(CALL_TOGGLE_TURNING_ON, 0); }
void call_RequestToggleOff() { RequestToggle(CALL_TOGGLE_TURNING_OFF, 1); }

void call_OnToggleAnswer(uint32_t answer) {
  switch (g.toggle) {
    case CALL_TOGGLE_TURNING_ON:
      if (answer == 0) g.toggle = CALL_TOGGLE_ON;
      return;
    case CALL_TOGGLE_TURNING_OFF:
      if (answer == 0) g.toggle = CALL_TOGGLE_OFF;
      return;
    default:
      log_Error(CALL_LOG_TOGGLE, HAL_HERE(), g.toggle, answer);
      return;
  }
}

uint32_t call_GetToggleState() { return g.toggle; }

// ---- Affiliation flag -------------------------------------------------------------------------------------

uint8_t call_IsAddressAffiliated() {
  const uint16_t entry = call_GetSelectedAddressIndex();
  uint8_t v = 0;
  const uint16_t n = InstanceOpen() ? db_ReadArray(nullptr, kEntryAffiliated, entry, 1, DB_ARRAY_BYTES, &v, 0) : 0;
  if (n != 1) {
    log_Error(CALL_LOG_AFFILIATED_READ, HAL_HERE(), entry, n);
    return 0;
  }
  return v;
}

// The timer is dropped, not deleted: the test machine may have restarted.
void call_ServiceSessionsTestReset() { g = {}; }
