#include "calls/channel_selection.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/call_features.h"
#include "calls/call_pending.h"
#include "calls/data_support.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/call_requests.h"
#include "calls/selection_persistence.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "calls/session_objects.h"
#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_select.h"
#include "cp/network/selected_channel.h"
#include "pers/call_service_hooks.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/cfg_zones.h"
#include "trunking/trk_channel_context.h"
#include "messages/cp.h"
#include "messages/pers.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kListTable = 0x110FF;
constexpr uint32_t kFieldListKind = 0x11002;
constexpr uint32_t kFieldSystemFlag = 0x11003;
constexpr uint32_t kFieldListMode = 0x11006;
constexpr uint32_t kFieldListType = 0x1100A;
constexpr uint32_t kFieldListFlag = 0x1100B;
constexpr uint32_t kFieldOneMember = 0x1100C;
constexpr uint32_t kFieldListNumber = 0x11020;
constexpr uint32_t kFieldGlobalTrunked = 0x1110A;
constexpr uint32_t kFieldEntryNetwork = 0x10518;

constexpr uint8_t kPersNode = 4;
constexpr uint8_t kPersPort = 2;
constexpr uint32_t kNoHandle = CALL_NO_SESSION;
constexpr uint32_t kCloseSelected = 26;
constexpr uint32_t kCloseDone = 27;

// Result words of a change result.
constexpr uint32_t kWordNone = 0;
constexpr uint32_t kWordOne = 1;

ChannelSelection Initial() {
  ChannelSelection s{};
  s.selectHandle = kNoHandle;
  s.trunkHandle = kNoHandle;
  s.currentChannel = CALL_SEL_NONE;
  s.loadedList = CALL_SEL_NONE;
  s.loadedMember = CALL_SEL_NONE;
  s.memberNetwork = CALL_SEL_NONE;
  s.pendingChannel = CALL_SEL_NONE;
  s.pendingAddress = CALL_SEL_NONE;
  s.serviceHandle = kNoHandle;
  s.usableChannel = CALL_SEL_NONE;
  s.lastSelectedEntry = CALL_SEL_NONE;
  return s;
}

ChannelSelection g = Initial();

CallScanNote ScanNoteInitial() {
  CallScanNote n{};
  n.list = CALL_SEL_NONE;
  n.selected = CALL_SEL_NONE;
  n.landedEntry = CALL_SEL_NONE;
  return n;
}
CallScanNote g_scan = ScanNoteInitial();
void SendNoticeOwn(uint32_t, const TaskMessage*) {}
CallSelectionSendNoticeFn g_send_notice = SendNoticeOwn;
// The held-address report as last announced, for a 0x2C19 that waits for
// PERS to become ready.
struct Held2C19 {
  uint16_t address;
  uint32_t word;
  uint32_t kind;
  uint8_t byte;
};
Held2C19 g_held2C19{};
uint16_t g_homeEntry = CALL_SEL_NONE;  // the second channel provider's answer

// Change listeners: records the callers keep; forgotten at power-up.
const CallChangeListener* g_listeners[CALL_CHANGE_LISTENERS_MAX] = {};

// ---- Codeplug -----------------------------------------------------------------------

void NeedInstance(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
}
uint32_t Field(uint32_t id, uint16_t record) {
  NeedInstance(id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}
// Lists come from requesters and from persistent items written under an
// earlier codeplug: one at or beyond the list count is never read.
bool ValidList(uint16_t list) {
  if (list == CALL_SEL_NONE || !db_IsInstanceOpen(kInstance)) return false;
  return list < db_GetRecordCount(nullptr, kListTable);
}
uint32_t ListKindOf(uint16_t list) { return Field(kFieldListKind, list); }
uint32_t ListModeOf(uint16_t list) { return Field(kFieldListMode, list); }
bool ValidEntry(uint16_t entry) { return entry != CALL_SEL_NONE && cfg_IsValidChannelIndex(entry, nullptr); }

// ---- Messages -----------------------------------------------------------------------

void SendNotice(uint32_t task, const uint8_t* b) { g_send_notice(task, reinterpret_cast<const TaskMessage*>(b)); }

// A copy message of `size` bytes with its head and the address (node, port).
struct Out {
  alignas(8) uint8_t b[32] = {};
  // A report to the PERS task (its size from the catalogue).
  Out(uint16_t id, uint8_t node, uint8_t port) { msg_ChannelReportPut(b, id, node, port); }
  // A message to the CP task: the head and the zeroed body.
  Out(uint16_t id, uint16_t size) { *reinterpret_cast<TaskMessage*>(b) = {size, id, 0}; }
  void Send(uint32_t task) {
    SendNotice(task, b);
    sys_SendCopy(task, reinterpret_cast<const TaskMessage*>(b));
  }
};

bool PersReady() { return pers_IsCallReportReady() != 0; }

void Send2C16() {
  Out m(MSG_ID_TRUNKED_LIST_GRANTED, static_cast<uint8_t>(g.reqNode), static_cast<uint8_t>(g.reqPort));
  sys_PutBe16(m.b + CHANNEL_REPORT_AT_VALUE, g.trunkList);
  sys_PutBe16(m.b + TRUNKED_LIST_AT_CHANNEL, g.currentChannel);
  sys_PutBe16(m.b + TRUNKED_LIST_AT_ADDRESS, g.selectedAddress);
  m.Send(TASK_PERS);
}
void Send2C17(uint16_t list, uint32_t node, uint32_t port) {
  Out m(MSG_ID_TRUNKED_LIST_SUPERSEDED, static_cast<uint8_t>(node), static_cast<uint8_t>(port));
  sys_PutBe16(m.b + CHANNEL_REPORT_AT_VALUE, list);
  m.Send(TASK_PERS);
}
void Send2C18(uint16_t address) {
  Out m(MSG_ID_LIST_MEMBER_REQUEST, static_cast<uint8_t>(g.reqNode), static_cast<uint8_t>(g.reqPort));
  sys_PutBe16(m.b + CHANNEL_REPORT_AT_VALUE, g.trunkList);
  sys_PutBe16(m.b + LIST_MEMBER_AT_ADDRESS, address);
  m.Send(TASK_PERS);
}
void Send2C19() {
  Out m(MSG_ID_HELD_ADDRESS, kPersNode, kPersPort);
  sys_PutBe16(m.b + CHANNEL_REPORT_AT_VALUE, g_held2C19.address);
  sys_PutBe32(m.b + HELD_ADDRESS_AT_WORD, g_held2C19.word);
  sys_PutBe32(m.b + HELD_ADDRESS_AT_KIND, g_held2C19.kind);
  m.b[HELD_ADDRESS_AT_BYTE] = g_held2C19.byte;
  m.Send(TASK_PERS);
}
void SendChannelReport(uint16_t id, uint16_t channel) {
  Out m(id, kPersNode, kPersPort);
  sys_PutBe16(m.b + CHANNEL_REPORT_AT_VALUE, channel);
  m.Send(TASK_PERS);
}

constexpr uint32_t kEntryNumberField = 0x10704;
void SendChannelInfo(uint16_t entry) {
  uint8_t source[PERS_TEXT_SOURCE_BYTES] = {};
  uint8_t length = 0;
  cfg_GetEntryAliasText(entry, reinterpret_cast<char*>(source + 1), 46, &length);
  source[0] = length;
  sys_PutBe32(source + 48, Field(kEntryNumberField, entry) & 0xFFFF);
  pers_PostText1C7F(sys_LocalNodeId(), sys_LocalPortId(), source, 0, 0, cfg_ChannelIndexToId(entry), 0, 0, 0, 0);
}

void CpEvent(uint16_t id) {
  alignas(8) uint8_t b[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(b);
  *m = {12, id, 0};
  SendNotice(TASK_CP, b);
  sys_SendEvent(TASK_CP, id, 0);
}
void Cp1825(uint16_t size, uint16_t channel) {
  Out m(MSG_ID_SCAN_SELECTION, size);
  sys_PutBe16(m.b + SCAN_SELECTION_AT_CHANNEL, channel);
  m.Send(TASK_CP);
}
void Cp1826(uint16_t first, uint16_t second) {
  Out m(MSG_ID_SCAN_VOTE_LIST, SCAN_VOTE_LIST_BYTES);
  sys_PutBe16(m.b + SCAN_VOTE_LIST_AT_LIST, first);
  sys_PutBe16(m.b + SCAN_VOTE_LIST_AT_SECOND, second);
  m.Send(TASK_CP);
}

void CloseTop(uint32_t reason) { (void)call_RequestActivityClose(reason); }

// ---- Usability and list loading (steps A and B) ----------------------------------------

bool CachedUsable(uint16_t list) {
  if (list == CALL_SEL_NONE) {
    g.usableChannel = CALL_SEL_NONE;
    g.usableFlag = 0;
    return false;
  }
  if (!ValidList(list)) return false;
  if (list != g.usableChannel) {
    g.usableChannel = list;
    uint16_t member = CALL_SEL_NONE;
    g.usableFlag = ListKindOf(list) != 0 ? 0 : (cfg_FindListTrunkedMember(list, &member) ? 1 : 0);
  }
  return g.usableFlag != 0;
}

bool Usable(uint16_t list) {
  if (list == g.loadedList && g.selectionChanged == 0) return g.listMode == 3 || g.memberState != 0;
  if (!ValidList(list)) return false;
  if (ListModeOf(list) == 3) return true;
  return CachedUsable(list);
}

uint64_t SuidOfNetwork(uint16_t network) {
  return network == CALL_SEL_NONE ? 0 : cfg_GetNetworkOwnSuid(network);
}

void LoadList(uint16_t list) {
  g.memberSuid = 0;
  g.listKind = ListKindOf(list);
  g.listMode = ListModeOf(list);
  uint16_t trunked = 0;
  uint16_t other = 0;
  g.loadedMember = cfg_ScanListTrunkedMembers(list, &trunked, &other);
  g.memberState = 0;
  g.memberNetwork = CALL_SEL_NONE;
  if (g.loadedMember != CALL_SEL_NONE) {
    if (trunked == 0) log_Error(CALL_LOG_LIST_NO_TRUNKED, HAL_HERE(), list, 0);
    g.memberState = other == 0 ? 1 : 2;
    NeedInstance(kFieldEntryNetwork);
    g.memberNetwork = cfg_GetEntryNetwork(g.loadedMember);
    g.memberSuid = SuidOfNetwork(g.memberNetwork);
  }
  g.loadedList = list;
}

bool Acceptable(uint16_t list, uint16_t member) {
  if (list != g.loadedList) LoadList(list);
  g.memberIsTrunked = 0;
  if (g.listKind != 0) return true;
  const uint16_t network = ValidEntry(member) ? cfg_GetEntryNetwork(member) : CALL_SEL_NONE;
  g.memberIsTrunked = network != CALL_SEL_NONE && cfg_GetNetworkType(network) == CFG_NETWORK_P25_TRUNKED ? 1 : 0;
  switch (g.listMode) {
    case 0:
      if (g.memberState != 0) log_Error(CALL_LOG_MODE0_TRUNKED, HAL_HERE(), list, member);
      return true;
    case 1:
      if (g.memberIsTrunked != 0) return false;
      if (g.memberState != 0) log_Error(CALL_LOG_MODE1_TRUNKED, HAL_HERE(), list, member);
      return true;
    case 2:
    case 3:
      if (g.memberState == 0) {
        if (g.memberIsTrunked == 0) return true;
        if (g.listMode == 2) return false;
        g.memberSuid = SuidOfNetwork(network);
        return true;
      }
      if (g.memberIsTrunked != 0) return network == g.memberNetwork || SuidOfNetwork(network) == g.memberSuid;
      return g.memberState != 1 || pers_NetScanTrunkedSide();
    default:
      // The mode is a codeplug value: a damaged one refuses the member
      // instead of stopping the radio.
      log_Error(CALL_LOG_CHANGE_KIND, HAL_HERE(), g.listMode, list);
      return false;
  }
}

// ---- Change results ------------------------------------------------------------------------

void Report(uint32_t node, uint32_t port, uint16_t channel, uint32_t w1, uint32_t w2, uint32_t w3) {
  call_SendChangeResult(node, port, channel, w1, w2, w3, 1);
}

// A failed change: the result (2 while calls are blocked) and the top closed.
void Fail(uint32_t node, uint32_t port, uint32_t result) {
  g.selectHandle = kNoHandle;
  Report(node, port, 0, kWordOne, kWordOne, call_IsCallBlocked() != 0 ? CALL_CHANGE_BLOCKED : result);
  CloseTop(kCloseDone);
}

uint16_t HomeProvider() { return g_homeEntry; }
void RegisterHome(uint16_t list) {
  if (g.listType != 2) return;
  uint16_t home = CALL_SEL_NONE;
  g_homeEntry = cfg_GetListHomeEntry(list, &home) ? home : CALL_SEL_NONE;
  cp_SelectedChannelProvider2Set(HomeProvider);
}

void OpenAnswer(uint32_t node, uint32_t port, uint16_t list, uint32_t answer) {
  switch (answer) {
    case CALL_OPEN_STARTED:
      Report(node, port, list, kWordOne, kWordNone, kWordNone);
      RegisterHome(list);
      return;
    case CALL_OPEN_WAITING:
      Report(node, port, list, kWordOne, CALL_CHANGE_BLOCKED, kWordNone);
      CloseTop(kCloseDone);
      return;
    case CALL_OPEN_REFUSED:
      Fail(node, port, CALL_CHANGE_BUSY);
      return;
    case CALL_OPEN_DIRECT_FAILED:
      return;
    default:
      log_Error(CALL_LOG_OPEN_ANSWER, HAL_HERE(), answer, list);
  }
}

// Opens the trunked selection session for list.
void OpenTrunked(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops) {
  const uint16_t least = Field(kFieldOneMember, list) != 0 ? 1 : 2;
  if (cfg_CountListMembers(list) < least) {
    Fail(node, port, CALL_CHANGE_TOO_FEW);
    return;
  }
  if (g.selectHandle != kNoHandle) {
    Fail(node, port, CALL_CHANGE_BUSY);
    return;
  }
  g.pendingList = list;
  g.listType = Field(kFieldListType, list);
  const uint32_t answer =
      call_OpenTrunkedSession(node, port, list, address, g.listKind, g.listMode, &g.selectHandle, ops);
  OpenAnswer(node, port, list, answer);
}

bool InService() { return g.trunkedActive != 0; }

// The network scan re-selects when the trunked list is usable; else the CP
// task hears the event.
void ReselectOr(uint16_t event) {
  if (CachedUsable(g.trunkList)) {
    pers_NetScanReselect();
  } else {
    CpEvent(event);
  }
}

void PlainChange(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops,
                 uint8_t rechange) {
  if (g.rechangeBlocked != 0) {
    Report(node, port, 0, kWordOne, kWordOne, CALL_CHANGE_RECHANGE_BLOCKED);
    CloseTop(kCloseDone);
    return;
  }
  if (ListModeOf(list) == 2) {
    const uint16_t alternate = call_GetAlternateList(CALL_SEL_NONE);
    if (alternate != list && ValidList(alternate) && ListModeOf(alternate) == 2)
      call_SetAlternateList(list, node, port);
  }
  if (list == g.pendingChannel && rechange == 0) return;
  if (InService() && list == g.trunkList && rechange == 0) {
    if (g.reselectArmed != 0 && g.listFlag != 0) ReselectOr(MSG_ID_SCAN_HOLD_END);
    g.reselectArmed = 0;
    if (g.listMode != 0) {
      CloseTop(kCloseDone);
      return;
    }
  }
  if (InService() && (Usable(list) || Usable(g.trunkList))) {
    g.pendingChannel = list;
    call_RequestTrunkedChange(node, port, address);
    return;
  }
  if (!Acceptable(list, address)) {
    if (InService() && g.listKind == 0 && ValidEntry(address))
      (void)call_StartCallSession(1, node, port, 0, &g.selectHandle, nullptr, address, 0, 0, address);
    Fail(node, port, CALL_CHANGE_NOT_USABLE);
    return;
  }
  if (cfg_IsEntryP25Trunked(g.lastSelectedEntry) || !Usable(list) ||
      (g.memberState == 0 && g.memberIsTrunked == 0)) {
    OpenTrunked(node, port, list, address, ops);
    return;
  }
  g.pendingChannel = list;
  g.pendingAddress = address;
  const uint16_t target = g.loadedMember != CALL_SEL_NONE ? g.loadedMember : address;
  if (!ValidEntry(target)) {
    g.pendingChannel = CALL_SEL_NONE;
    Fail(node, port, CALL_CHANGE_BUSY);
    return;
  }
  const uint32_t answer =
      call_StartCallSession(0, node, port, 1, &g.selectHandle, &ChangeSessionOps, target, 0, 0, address);
  if (answer == CALL_OPEN_REFUSED) {
    g.pendingChannel = CALL_SEL_NONE;
    Fail(node, port, CALL_CHANGE_BUSY);
    return;
  }
  g.busy = 1;
  OpenAnswer(node, port, list, answer);
}

// Whether the list's number array gives exactly one entry.
bool OneListNumber(uint16_t list) {
  if (!db_IsInstanceOpen(kInstance)) return false;
  uint16_t numbers[2] = {};
  return db_ReadArray(nullptr, kFieldListNumber, list, 2, DB_ARRAY_U16, numbers, 0) == 1;
}

void TrunkedListChange(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops) {
  g.holdFlag = cfg_IsListOnOneNetwork(list, 0) || cfg_IsListOnOneNetwork(list, 2) ? 1 : 0;
  if (InService() && CachedUsable(g.trunkList)) {
    g.pendingChannel = list;
    call_RequestTrunkedChange(node, port, address);
    return;
  }
  if (g.selectHandle != kNoHandle) {
    Fail(node, port, CALL_CHANGE_BUSY);
    return;
  }
  g.pendingList = list;
  (void)Acceptable(list, address);
  if (cfg_GetGlobalFlag11103() && InService() && g.listMode == 1) {
    if (!OneListNumber(list)) {
      Fail(node, port, CALL_CHANGE_BUSY);
      return;
    }
    Cp1826(list, address);
    Report(node, port, list, kWordOne, kWordNone, kWordNone);
    RegisterHome(list);
    return;
  }
  OpenTrunked(node, port, list, address, ops);
}

// ---- Change request activity (type 45) -------------------------------------------------------

struct ChangeRequest {
  uint32_t node;
  uint32_t port;
  uint16_t channel;
  uint16_t address;
  uint8_t flag;
  uint8_t useSelected;
  const SessionOps* ops;
  CallChangeAction action;
};

void ChangeStarted(void* user, uint32_t) {
  const auto* r = static_cast<const ChangeRequest*>(user);
  r->action(r->node, r->port, r->channel, r->address, r->ops, r->flag);
}
void ChangeEnded(uint32_t, uint32_t, void* user) {
  const auto* r = static_cast<const ChangeRequest*>(user);
  if (r->ops != nullptr && r->ops->ended != nullptr) r->ops->ended(kNoHandle, 6, r->node, r->port);
}
void ChangeFinished(uint32_t a, uint32_t b, void* user, uint32_t) { ChangeEnded(a, b, user); }
uint32_t ChangeMayClose(uint32_t reason, void*) { return reason >= 23 && reason <= 27 ? 1 : 0; }
void ChangeClosing(void* user) { call_ChangeTimer(static_cast<const ChangeRequest*>(user)->channel, 1); }
uint32_t ChangeChannelOfSelected(void*, uint16_t* channel) {
  *channel = cfg_ChannelIndexToId(g.lastSelectedEntry);
  return 0;
}
uint32_t ChangeChannelOfHome(void* user, uint16_t* channel) {
  const auto* r = static_cast<const ChangeRequest*>(user);
  uint16_t home = CALL_SEL_NONE;
  if (*channel != CALL_SEL_NONE || !ValidList(r->channel) || !cfg_GetListHomeEntry(r->channel, &home)) return 0;
  *channel = cfg_ChannelIndexToId(home);
  return 1;
}

constexpr CallActivityOps kChangeOpsSelected = {ChangeStarted, ChangeFinished, ChangeMayClose, nullptr,
                                                ChangeEnded,   nullptr,        ChangeClosing,  ChangeChannelOfSelected};
constexpr CallActivityOps kChangeOpsHome = {ChangeStarted, ChangeFinished, ChangeMayClose, nullptr,
                                            ChangeEnded,   nullptr,        ChangeClosing,  ChangeChannelOfHome};

// ---- Trunked selection session (TrunkSessionOps) ----------------------------------------------

void TrunkGranted(uint32_t h, uint32_t node, uint32_t port) {
  g.trunkedActive = 1;
  g.selectHandle = kNoHandle;
  g.trunkList = g.pendingList;
  g.trunkHandle = h;
  g.reqNode = node;
  g.reqPort = port;
  call_RefreshSavedAddress();
  call_ObjectsTellNoAddress();
  trk_SelectChannel(g.currentChannel, g.currentChannel, 1, 1, 0, 1);
  call_ObjectsRefresh();
  g.systemFlag = Field(kFieldSystemFlag, 0) != 0 ? 1 : 0;
  g.listFlag = g.listKind != 0 ? 0 : (Field(kFieldListFlag, g.trunkList) != 0 ? 1 : 0);
  call_SetListFlag(1);
  call_SetSavedList(g.trunkList);
  pers_ReportAddress(g.currentChannel);
  if (PersReady()) {
    Send2C16();
  } else {
    g.pending2C16 = 1;
  }
  CloseTop(kCloseDone);
}

void TrunkEnded(uint32_t, uint32_t reason, uint32_t node, uint32_t port) {
  g.selectHandle = kNoHandle;
  Report(node, port, 0, kWordOne, kWordOne, reason);
}

void TrunkSuspended(uint32_t, uint32_t, uint32_t) { g.trunkSuspended = 1; }

void TrunkResumed(uint32_t h, uint32_t node, uint32_t port) {
  g.trunkSuspended = 0;
  if (g.held == 0) call_ObjectsTellNoAddress();
  call_CallRequestResultToPers(CALL_OPEN_STARTED, h, node, port, 0);
  if (g.refreshPending != 0) {
    g.refreshPending = 0;
    trk_SelectChannel(g.selectedAddress, g.currentChannel, 1, 1, 0, 1);
  }
}

void TrunkSuperseded(uint32_t h, uint32_t node, uint32_t port, uint32_t, uint32_t byPort) {
  if (h == g.trunkHandle) {
    g.trunkHandle = kNoHandle;
    g.trunkedActive = 0;
    g.held = 0;
    g.heldPending = 0;
    call_SetListFlag(0);
    g.pending2C16 = 0;
    if (PersReady()) Send2C17(g.trunkList, node, port);
    call_SendChangeResult(node, port, g.trunkList, kWordNone, kWordNone, kWordNone, byPort != 1 ? 1 : 0);
    if (g.pendingChannel != CALL_SEL_NONE) {
      call_RepostChange({node, port, g.pendingChannel, g.lastSelectedEntry, 0});
      g.pendingChannel = CALL_SEL_NONE;
    }
    return;
  }
  if (h == g.selectHandle) g.selectHandle = kNoHandle;
}

// ---- Change sessions (ChangeSessionOps) --------------------------------------------------------

void ChangeGranted(uint32_t h, uint32_t node, uint32_t port) {
  CallSessionOps.granted(h, node, port);
  if (g.pendingChannel == CALL_SEL_NONE) return;
  g.selectHandle = kNoHandle;
  g.pendingList = g.pendingChannel;
  g.pendingChannel = CALL_SEL_NONE;
  call_ChangeChannel(node, port, g.pendingList, g.pendingAddress, &TrunkSessionOps, 0);
}
void ChangeEndedOp(uint32_t, uint32_t reason, uint32_t node, uint32_t port) {
  Report(node, port, 0, kWordOne, kWordOne, reason);
}
void ChangeResumed(uint32_t h, uint32_t node, uint32_t port) { CallSessionOps.resumed(h, node, port); }

// ---- Channel hold activity (type 46) -------------------------------------------------------------

struct HoldRequest {
  uint32_t node;
  uint32_t port;
};
// The hold has taken the selection: its talkgroup change goes out, and an
// emergency that asked for the hold because the channel was busy goes on
// (its own activity then queues behind the hold until the hold closes).
void HoldStarted(void* user, uint32_t) {
  const auto* r = static_cast<const HoldRequest*>(user);
  call_RequestTrunkedChange(r->node, r->port, g.lastSelectedEntry);
  call_EmergencyChannelResume();
}
void HoldEnded(uint32_t, uint32_t, void* user) {
  const auto* r = static_cast<const HoldRequest*>(user);
  Report(r->node, r->port, 0, kWordNone, kWordOne, CALL_CHANGE_NOT_USABLE);
}
void HoldFinished(uint32_t a, uint32_t b, void* user, uint32_t) { HoldEnded(a, b, user); }
uint32_t HoldMayClose(uint32_t reason, void*) {
  if (reason < 23 || reason > 27) return 0;
  if (reason <= 25) call_ObjectsLinkedClose(reason);
  return 1;
}
constexpr CallActivityOps kHoldOps = {HoldStarted, HoldFinished, HoldMayClose, nullptr,
                                      HoldEnded,   nullptr,      nullptr,      nullptr};

// ---- Other entries -------------------------------------------------------------------------------

void ListChangeAction(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops,
                      uint8_t rechange) {
  if (!InService()) {
    call_ChangeChannel(node, port, list, address, ops, rechange);
    return;
  }
  const bool bothMode2 = ValidList(list) && g.listMode == 2 && ListModeOf(list) == 2;
  if (list == g.trunkList || bothMode2) {
    if (g.reselectArmed != 0 && g.listFlag != 0) {
      ReselectOr(MSG_ID_SCAN_HOLD_END_HANG);
      CloseTop(kCloseDone);
    } else {
      call_RequestTrunkedChange(node, port, address);
    }
  } else if (g.listKind == 0) {
    call_ChangeChannel(node, port, list, address, ops, rechange);
  } else if (g.listKind == 1) {
    if (Field(kFieldGlobalTrunked, 0) != 0) {
      call_ChangeChannel(node, port, list, address, ops, rechange);
    } else {
      Report(node, port, 0, kWordOne, kWordOne, CALL_CHANGE_RECHANGE_BLOCKED);
      CloseTop(kCloseDone);
    }
  } else {
    log_Error(CALL_LOG_LIST_CHANGE_KIND, HAL_HERE(), g.listKind, list);
  }
  g.reselectArmed = 0;
}

void AlternateAction(uint32_t node, uint32_t port, uint16_t list, uint16_t, const SessionOps* ops, uint8_t) {
  call_SetAlternateList(list, node, port);
  if (InService() && g.listKind == 0 && g.listMode != 0) {
    call_ChangeChannel(node, port, list, g.lastSelectedEntry, ops, 0);
    return;
  }
  CloseTop(kCloseDone);
}

}  // namespace

const SessionOps TrunkSessionOps = {TrunkGranted, TrunkEnded, TrunkSuspended, TrunkResumed, TrunkSuperseded};
const SessionOps ChangeSessionOps = {ChangeGranted, ChangeEndedOp, nullptr, ChangeResumed, nullptr};

// ---- Getters ---------------------------------------------------------------------------------------

uint16_t call_GetSelectedChannel() { return g.selectedAddress; }
uint16_t call_GetCurrentChannel() { return g.currentChannel; }
uint16_t call_GetTrunkList() { return g.trunkList; }
uint16_t call_GetHeldAddress() { return g.heldAddress; }
bool call_IsCallActive() { return g.held != 0; }
bool call_IsHeldPending() { return g.heldPending != 0; }
bool call_IsSelectionHeld() { return g.trunkedActive != 0; }
bool call_IsSelectionBusy() { return g.busy != 0; }
uint32_t call_SessionZoneChange(uint8_t, uint8_t, uint16_t) {
  return g.held != 0 && g.pendingChannel != CALL_SEL_NONE ? 1 : 0;
}
uint32_t call_GetListKind() { return g.listKind; }
uint32_t call_GetListMode() { return g.listMode; }
uint32_t call_GetSelectionHandle() { return g.selectHandle == kNoHandle ? g.trunkHandle : g.selectHandle; }
uint8_t call_GetHoldFlag() { return g.holdFlag; }
uint16_t call_GetSelectedAddressIndex() { return g.lastSelectedEntry; }
bool call_IsTrunkBusy() {
  return InService() && g.loadedList != CALL_SEL_NONE && (g.listMode == 3 || g.memberState != 0);
}
bool call_IsChannelUsable(uint16_t channel) { return Usable(channel); }
bool call_IsListUsableCached(uint16_t list) { return CachedUsable(list); }
bool call_IsChannelHeld() { return (InService() && CachedUsable(g.trunkList)) || pers_NetScanHomeIsTrunked(); }
bool call_IsChannelBusy() { return call_IsChannelHeld() || call_IsTrunkBusy(); }
bool call_IsListMode3(uint16_t list) {
  if (list != g.loadedList) return ValidList(list) && ListModeOf(list) == 3;
  return g.listMode == 3;
}
bool call_IsScanHolding() { return pers_NetScanHomeIsTrunked(); }

// ---- Setters -----------------------------------------------------------------------------------------

void call_ClearSelectionHeld() { g.trunkedActive = 0; }
void call_SetSelectionHeld() { g.trunkedActive = 1; }
void call_ClearSelectionBusy() { g.busy = 0; }
void call_SetSelectedChannel(uint16_t address) { g.selectedAddress = address; }
void call_RefreshSavedAddress() {
  if (InService() && g.listMode >= 1 && g.listMode <= 3) call_SaveAddress(g.selectedAddress);
}
// A new selection starts: the network it will land on is not known until the
// channel has been applied, so the tracked network stops counting till then.
void call_SetSelectedAddressIndex(uint16_t entry) {
  g.lastSelectedEntry = entry;
  call_NetworkTrackingInvalidate();
}

void call_SetCurrentChannel(uint16_t channel) {
  if (channel == CALL_SEL_NONE || !ValidEntry(channel)) return;
  const uint16_t network = cfg_GetEntryNetwork(channel);
  if (network == CALL_SEL_NONE) return;
  cp_SelectedChannelSet(cfg_ChannelIndexToId(channel));
  if (channel != g.currentChannel) {
    g.currentChannel = channel;
    SendChannelReport(MSG_ID_CURRENT_CHANNEL_CHANGED, channel);
    call_SendChannelInfo(channel);
    // The data path's channel mode latch follows every change of channel.
    msg_ChannelModeChange(channel, false);
  }
  // The channel is applied: the tracked network follows it (an ordinary
  // change, not a forced one).
  call_NetworkTrackingApply(channel, 0);
  call_ApplyAddress(network);
}

void call_SendChannelInfo(uint16_t entry) {
  if (!ValidEntry(entry)) return;
  SendChannelInfo(entry);
  for (const CallChangeListener* l : g_listeners)
    if (l != nullptr && l->fn != nullptr) l->fn();
}

void call_AddListener(const CallChangeListener* listener) {
  if (listener == nullptr) return;
  for (const CallChangeListener*& slot : g_listeners) {
    if (slot == listener) return;
    if (slot == nullptr) {
      slot = listener;
      return;
    }
  }
  SYS_FATAL(CALL_CHANGE_LISTENERS_MAX, 0);
}

void call_ArmReselect() {
  if (InService() && g.listFlag != 0 && g.systemFlag != 0 && g.held != 0) g.reselectArmed = 1;
}
void call_MarkRefresh() {
  if (g.trunkSuspended != 0) g.refreshPending = 1;
}
void call_ClearServiceHandle() { g.serviceHandle = kNoHandle; }
uint32_t* call_ServiceHandleSlot() { return &g.serviceHandle; }

// ---- Requests ----------------------------------------------------------------------------------------

void call_SubmitChannelChange(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops,
                              uint8_t flag, uint8_t useSelected, CallChangeAction action) {
  auto* r = static_cast<ChangeRequest*>(sys_Calloc(1, sizeof(ChangeRequest)));
  *r = {node, port, list, address, flag, useSelected, ops, action};
  (void)call_PushActivity(CALL_SEL_NONE, CALL_TYPE_CHANNEL_CHANGE, node, port, r,
                          useSelected != 0 ? &kChangeOpsSelected : &kChangeOpsHome);
}

void call_SubmitChangeDefault(uint32_t node, uint32_t port, uint16_t list, const SessionOps* ops, uint8_t flag) {
  call_SubmitChannelChange(node, port, list, g.lastSelectedEntry, ops != nullptr ? ops : &TrunkSessionOps, flag,
                           0, call_ChangeChannel);
}

void call_SubmitListChange(uint32_t node, uint32_t port, uint16_t list, uint8_t flag) {
  if (flag == 0 && ValidList(list) && ListModeOf(list) != 0) {
    const uint16_t alternate = call_GetAlternateList(list);
    list = alternate;
    uint16_t zone = CALL_SEL_NONE;
    if (ValidList(alternate) && ListModeOf(alternate) == 2 && ValidEntry(g.lastSelectedEntry) &&
        cfg_FindZoneListOfEntry(g.lastSelectedEntry, &zone)) {
      list = zone;
      if (zone != alternate) call_SetAlternateList(zone, node, port);
    }
  }
  call_SubmitChannelChange(node, port, list, g.lastSelectedEntry, &TrunkSessionOps, 0, g.trunkedActive,
                           ListChangeAction);
}

void call_ChangeChannel(uint32_t node, uint32_t port, uint16_t list, uint16_t address, const SessionOps* ops,
                        uint8_t rechange) {
  if (g.selectionChanged != 0) {
    g.selectionChanged = 0;
    (void)CachedUsable(CALL_SEL_NONE);
    g.loadedList = CALL_SEL_NONE;
  }
  if (!ValidList(list)) {
    Fail(node, port, CALL_CHANGE_BUSY);
    return;
  }
  const uint32_t kind = ListKindOf(list);
  if (kind == 0) {
    PlainChange(node, port, list, address, ops, rechange);
  } else if (kind == 1) {
    TrunkedListChange(node, port, list, address, ops);
  } else {
    log_Error(CALL_LOG_CHANGE_KIND, HAL_HERE(), kind, list);
    Fail(node, port, CALL_CHANGE_BUSY);
  }
}

bool call_LoadSelectionList(uint16_t list, uint16_t member) { return ValidList(list) && Acceptable(list, member); }

void call_RequestTrunkedChange(uint32_t node, uint32_t port, uint16_t address) {
  if (address == CALL_SEL_NONE || !ValidEntry(address)) {
    Report(node, port, 0, kWordNone, kWordOne, CALL_CHANGE_NO_ADDRESS);
    CloseTop(kCloseDone);
    return;
  }
  uint32_t handle = kNoHandle;
  const uint8_t cls = g.pendingChannel == CALL_SEL_NONE ? 1 : 0;
  const uint32_t answer = call_StartCallSession(cls, node, port, 0, &handle, nullptr, address, 0, 0, address);
  if (answer == CALL_OPEN_REFUSED) {
    Report(node, port, 0, kWordNone, kWordOne,
           call_IsCallBlocked() != 0 ? CALL_CHANGE_BLOCKED : CALL_CHANGE_NOT_USABLE);
    CloseTop(kCloseDone);
  } else if (answer == CALL_OPEN_STARTED || answer == CALL_OPEN_WAITING) {
    g.busy = 1;
  }
  cp_SelectedChannelProvider2Clear();
}

void call_SelectAddress(uint32_t node, uint32_t port, uint16_t address, uint32_t flag) {
  // Only a member naming a list (its item the list) changes the address;
  // that list is checked first, as the codeplug's rings are not trusted.
  uint16_t member = 0;
  if (flag == 0 && call_IsSelectionHeld() && ValidList(g.trunkList) && ValidList(address) &&
      cfg_FindListMember(g.trunkList, address, &member)) {
    uint8_t trunked = 0;
    uint16_t count = 0;
    address = cfg_ResolveListMember(member, &trunked, &count);
  }
  call_RequestTrunkedChange(node, port, address);
}

bool call_DirectTrunkedChange(uint32_t node, uint32_t port, uint16_t channel, uint8_t member, uint16_t address) {
  if (call_IsChannelBusy() && g.memberState == 0) {
    const uint16_t network = ValidEntry(channel) ? cfg_GetEntryNetwork(channel) : CALL_SEL_NONE;
    const uint64_t suid = network != CALL_SEL_NONE && cfg_GetNetworkType(network) == CFG_NETWORK_P25_TRUNKED
                              ? cfg_GetNetworkOwnSuid(network)
                              : 0;
    if (suid != g.memberSuid) {
      call_RepostChange({sys_LocalNodeId(), sys_LocalPortId(), g.trunkList, channel, 1});
      return false;
    }
  }
  g.reqNode = node;
  g.reqPort = port;
  switch (g.listMode) {
    case 1:
      if (member == 0) {
        Cp1825(16, channel);
      } else {
        // The request comes from PERS message 0x2800: an address whose list
        // number array does not give one entry is refused, not a stop.
        if (!ValidList(address) || !OneListNumber(address)) {
          log_Error(CALL_LOG_DIRECT_NO_ENTRY, HAL_HERE(), address, member);
          return false;
        }
        Cp1826(address, channel);
      }
      if (g.listType == 3) call_SetCurrentChannel(channel);
      return true;
    case 2: {
      uint16_t zone = CALL_SEL_NONE;
      if (!ValidEntry(channel) || !cfg_FindZoneListOfEntry(channel, &zone)) {
        call_RequestTrunkedChange(node, port, channel);
      } else if (zone != g.trunkList) {
        call_ChangeChannel(node, port, zone, channel, &TrunkSessionOps, 0);
      } else if (Acceptable(g.trunkList, channel)) {
        if (CachedUsable(g.trunkList)) {
          pers_NetScanSelectMember(channel);
        } else {
          Cp1825(12, channel);
        }
        if (g.listType == 3) call_SetCurrentChannel(channel);
      } else {
        call_RequestTrunkedChange(node, port, channel);
      }
      return true;
    }
    case 3:
      if (ValidList(g.trunkList) && Acceptable(g.trunkList, channel)) {
        pers_NetScanSelectMember(channel);
      } else {
        call_RequestTrunkedChange(node, port, channel);
      }
      return true;
    default:
      log_Error(CALL_LOG_DIRECT_MODE, HAL_HERE(), g.listMode, channel);
      return true;
  }
}

void call_RepostChange(const CallRepost& record) {
  auto* block = static_cast<CallRepost*>(sys_PostCall(TASK_PERS, [](void* arg) {
    const CallRepost r = *static_cast<const CallRepost*>(arg);
    call_ChangeChannel(r.node, r.port, r.list, r.address, &TrunkSessionOps, r.rechange);
  }, sizeof(CallRepost)));
  *block = record;
  sys_PostCommit(TASK_PERS);
}

void call_SetRechangeBlocked(uint8_t flag) {
  const uint8_t blocked = flag != 0 ? 1 : 0;
  if (blocked == g.rechangeBlocked) return;
  g.rechangeBlocked = blocked;
  if (blocked != 0 && InService() && g.listKind != 1) call_PushChannelHold(sys_LocalNodeId(), sys_LocalPortId());
}

void call_PushChannelHold(uint32_t node, uint32_t port) {
  auto* r = static_cast<HoldRequest*>(sys_Calloc(1, sizeof(HoldRequest)));
  *r = {node, port};
  (void)call_PushActivity(CALL_SEL_NONE, CALL_TYPE_CHANNEL_HOLD, node, port, r, &kHoldOps);
}

void call_OnFirstActivation() {
  if (g.firstActivation != 0) return;
  g.firstActivation = 1;
  if (g.pending2C16 != 0) {
    g.pending2C16 = 0;
    Send2C16();
  }
  if (g.pending2C19 != 0) {
    g.pending2C19 = 0;
    Send2C19();
  }
  call_SendAlternateList(call_GetAlternateList(CALL_SEL_NONE), kPersNode, kPersPort);
}

void call_RetrySelection() {
  if (InService() && g.reselectArmed != 0) ReselectOr(MSG_ID_SCAN_HOLD);
}
void call_ReselectIfNoSystemFlagA() {
  if (InService() && g.systemFlag == 0) ReselectOr(MSG_ID_SCAN_HOLD);
}
void call_ReselectIfNoSystemFlagB() {
  if (InService() && g.systemFlag == 0) ReselectOr(MSG_ID_SCAN_HOLD_END);
}

void call_RequestTrunkedScan(uint32_t node, uint32_t port) {
  constexpr uint32_t kCode = 4;
  if (!InService()) {
    call_SendAddressResult(node, port, kCode, 1);
    return;
  }
  if (call_IsCallPending() || call_IsBlockingCondition() != 0) {
    call_SendAddressResult(node, port, kCode, 3);
    return;
  }
  if (g.listKind == 1) {
    CpEvent(MSG_ID_SCAN_NUISANCE);
  } else if (g.listKind == 0 && g.held != 0) {
    ReselectOr(MSG_ID_SCAN_NUISANCE);
  } else if (g.listKind == 0) {
    if (g.listMode == 0) {
      call_SendAddressResult(node, port, kCode, 0);
    } else if (g.listMode <= 3) {
      g.reqNode = node;
      g.reqPort = port;
      // The list member request with word 2, no lookup.
      call_RequestListMember(g.trunkList, g.selectedAddress, 2, static_cast<uint8_t>(node), static_cast<uint8_t>(port), 0);
    } else {
      log_Error(CALL_LOG_SCAN_MODE, HAL_HERE(), g.listMode, g.trunkList);
    }
  } else {
    log_Error(CALL_LOG_SCAN_KIND, HAL_HERE(), g.listKind, g.trunkList);
    call_SendAddressResult(node, port, kCode, 9);
  }
}

void call_OnChannelDataChanged(uint16_t list) {
  if (InService()) {
    g.selectionChanged = 1;
    return;
  }
  (void)CachedUsable(CALL_SEL_NONE);
  if (list == g.loadedList) g.loadedList = CALL_SEL_NONE;
}

// ---- CP task's reports ----------------------------------------------------------------------------------

void call_OnHeldAddress(uint16_t address, uint32_t word, uint32_t kind, uint8_t byte) {
  if (!(g.held != 0 && g.heldAddress == address && g.heldAnnounced != 0)) {
    g.heldAnnounced = 1;
    call_ObjectsTellAddress(address);
    trk_SelectChannel(address, g.currentChannel, 1, 1, 1, kind == 0 ? 1 : 0);
    call_DataPathChannel(address, 0);
    g_held2C19 = {address, word, kind, byte};
    if (PersReady()) {
      Send2C19();
    } else {
      g.pending2C19 = 1;
    }
    if (g.listKind == 0 && g.listType == 1) call_SetCurrentChannel(address);
  }
  g.heldAddress = address;
  g.heldKind = kind;
  g.held = 1;
  if (g.trunkSuspended != 0) g.heldPending = 1;
  if (g.heldKind == 0) call_OnAddressGranted(g.heldAddress);
  uint16_t pending = CALL_SEL_NONE;
  if (pers_IsHookArmed() && call_GetPendingAddress(&pending) && ValidEntry(pending)) {
    const uint16_t network = cfg_GetEntryNetwork(pending);
    if (network != CALL_SEL_NONE && cfg_IsNetworkNonPlain(network)) pers_FireHook();
  }
}

void call_OnAddressSelected(uint16_t address) {
  g.selectedAddress = address;
  call_RefreshSavedAddress();
  alignas(8) uint8_t b[20] = {};
  call_EncodeCallStart(b, g.reqNode, g.reqPort, address, 0);
  SendNotice(TASK_CP, b);
  sys_SendCopy(TASK_CP, reinterpret_cast<const TaskMessage*>(b));
  Send2C18(address);
  trk_SelectChannel(address, g.currentChannel, 1, 1, 0, 1);
  CloseTop(kCloseSelected);
}

void call_OnChannelReported(uint16_t value) {
  call_SetCurrentChannel(value);
  g.selectedAddress = value;
  SendChannelReport(MSG_ID_CHANNEL_REPORTED, value);
}

void call_ReportChannel(uint16_t channel) { SendChannelReport(MSG_ID_CHANNEL_REPORTED, channel); }

void call_OnEvent0C1C(uint16_t address) { call_OnAddressSelected(address); }

void call_OnEvent0C1D(uint16_t, uint32_t value) {
  pers_SendCallResult(static_cast<uint8_t>(g.reqNode), static_cast<uint8_t>(g.reqPort), call_ReasonCode(value), 1,
                      99, 0);
}

void call_OnEvent0C1E() {
  g.held = 0;
  call_SendAddressResult(g.reqNode, g.reqPort, 3, 0);
}

void call_OnEvent0C1F(uint32_t value) { call_SendAddressResult(g.reqNode, g.reqPort, 4, static_cast<uint16_t>(value)); }

void call_OnEvent0C20(uint16_t address, uint32_t word, uint32_t kind, uint8_t byte, uint32_t) {
  call_OnHeldAddress(address, word, kind, byte);
}

void call_OnEvent0C21() {
  const bool service = InService() && g.trunkSuspended == 0;
  if (service) {
    call_ObjectsTellNoAddress();
    if (g.listKind != 1 && !CachedUsable(g.trunkList)) call_ObjectsRefresh();
  }
  const bool keep = CachedUsable(g.trunkList) && cfg_IsEntryP25Trunked(g.heldAddress) &&
                    cfg_IsEntryP25Trunked(g.selectedAddress);
  if (!keep) {
    if (g.listKind != 1 && g.listMode != 0) {
      trk_SelectChannel(g.selectedAddress, g.currentChannel, 1, 1, 0, 0);
    } else if (g.listKind == 0 && g.listMode == 0) {
      trk_SelectChannel(g.currentChannel, g.currentChannel, 1, 1, 0, 0);
      call_SetCurrentChannel(g.currentChannel);
    }
  }
  g.held = 0;
  g.heldPending = 0;
  if (InService() && pers_IsHookArmed()) pers_FireHook();
  g.pending2C19 = 0;
  g.heldAnnounced = 0;
  if (PersReady()) {
    call_SendAddressResult(g.reqNode, g.reqPort, 0, 0);
    Out m(MSG_ID_HELD_ADDRESS_LOST, kPersNode, kPersPort);
    m.Send(TASK_PERS);
  }
}

void call_OnEvent0C22(TaskMessage* m) {
  if (m->size < 10) return;
  call_OnChannelReported(pers_MsgU16(m, 8));
}

void call_OnEvent0C23() { call_ObjectsRefresh(); }

void call_OnMsg2821(uint16_t list, uint8_t node, uint8_t port) {
  // The list comes from a requester: one the codeplug does not have is
  // refused before anything is read or pushed.
  if (!ValidList(list)) {
    call_SendChangeResult(node, port, 0, kWordOne, kWordOne, CALL_CHANGE_BUSY, 1);
    return;
  }
  call_SubmitChannelChange(node, port, list, CALL_SEL_NONE, &TrunkSessionOps, 0, 0, AlternateAction);
}

// ---- Messages ---------------------------------------------------------------------------------------------

void call_SendChangeResult(uint32_t node, uint32_t port, uint16_t channel, uint32_t w1, uint32_t w2, uint32_t w3,
                           uint8_t flag) {
  uint8_t* b = pers_ReplyAlloc(MSG_ID_CHANGE_RESULT, CHANGE_RESULT_BYTES, static_cast<uint8_t>(node),
                               static_cast<uint8_t>(port));
  msg_ChangeResultPut(b, {channel, w1, w2, w3, flag});
  SendNotice(TASK_PERS, b);
  pers_ReplySend(b);
}

void call_SendAddressResult(uint32_t node, uint32_t port, uint32_t code, uint16_t value) {
  uint8_t* b = pers_ReplyAlloc(MSG_ID_ADDRESS_RESULT, ADDRESS_RESULT_BYTES, static_cast<uint8_t>(node),
                               static_cast<uint8_t>(port));
  sys_PutBe32(b + ADDRESS_RESULT_AT_KIND, code);
  sys_PutBe16(b + ADDRESS_RESULT_AT_VALUE, value);
  SendNotice(TASK_PERS, b);
  pers_ReplySend(b);
}

void call_SendAlternateList(uint16_t list, uint8_t node, uint8_t port) {
  Out m(MSG_ID_ALTERNATE_LIST, node, port);
  sys_PutBe16(m.b + CHANNEL_REPORT_AT_VALUE, list);
  m.Send(TASK_PERS);
}

// ---- The network scan's reports --------------------------------------------------------------------------

const CallScanNote& call_ScanNote() { return g_scan; }

void call_ScanStartReport(uint16_t list, uint16_t selected, uint16_t /*selected2*/) {
  g_scan.list = list;
  g_scan.selected = selected;
  g_scan.refusal = 0;
  g_scan.active = 1;
}

void call_ScanRefuse(uint16_t list, uint32_t code) {
  g_scan.list = list;
  g_scan.refusal = code;
}

void call_ScanEndReport(uint16_t list) {
  g_scan.list = list;
  g_scan.active = 0;
}

void call_ScanLandingReport(uint16_t entry, uint32_t cls, uint32_t from_grant, uint32_t /*one*/, uint8_t first) {
  g_scan.landedEntry = entry;
  g_scan.landedClass = cls;
  g_scan.fromGrant = from_grant;
  g_scan.firstLanding = first;
  if (!ValidEntry(entry)) return;
  if (entry != g.currentChannel) {
    call_SetCurrentChannel(entry);
    const uint16_t network = cfg_GetEntryNetwork(entry);
    if (network != CALL_SEL_NONE && cfg_GetNetworkType(network) == CFG_NETWORK_P25_TRUNKED) {
      call_RequestTrunkedChange(4, 2, entry);
    }
  }
  call_ReportChannel(entry);
}

void call_CallEndReport(uint32_t reason) { pers_SendCallResult(4, 2, reason, 4, 0, 0); }

void call_CallReleaseReport() { pers_SendCallResult(4, 2, 0, 3, 0, 0); }

void call_ReleaseNotify() {
  ++g_scan.releases;
  (void)call_RequestActivityClose(22);
}

// ---- Test support -------------------------------------------------------------------------------------------

ChannelSelection* call_SelectionTestRecord() { return &g; }
void call_SelectionTestReset() {
  g = Initial();
  g_held2C19 = {};
  g_homeEntry = CALL_SEL_NONE;
  g_scan = ScanNoteInitial();
  for (const CallChangeListener*& slot : g_listeners) slot = nullptr;
}
CallSelectionSendNoticeFn call_SelectionSendNoticeOwn() { return SendNoticeOwn; }
CallSelectionSendNoticeFn call_SelectionSendNoticeTestSet(CallSelectionSendNoticeFn fn) {
  return sys_HookSet(g_send_notice, fn, SendNoticeOwn);
}
CallScanNote* call_ScanNoteTestEdit() { return &g_scan; }
