#include "pers/services/programmable_actions.h"

#include <array>
#include <cstring>

#include "Bluetooth/bt_pers_services.h"
#include "calls/service_sessions.h"
#include "calls/call_pending.h"
#include "calls/call_pers_services.h"
#include "calls/call_requests.h"
#include "calls/channel_memories.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/emergency/monitor_request.h"
#include "calls/indications.h"
#include "calls/message_service.h"
#include "calls/service_requests.h"
#include "calls/slots/alert_service.h"
#include "calls/slots/power_limit.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_profiles.h"
#include "cp/core/shared_state.h"
#include "cp/network/selected_channel.h"
#include "packet_data/accessory/acc_connection.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/io_functions.h"
#include "pers/services/position_feeds.h"
#include "pers/services/report_cycle.h"
#include "pers/status/small_services.h"
#include "pers/timed_switch.h"
#include "pers/trunked/call_mark.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "ui/lists/zone_lists.h"

namespace {

// ---- Codeplug ------------------------------------------------------------------------

constexpr uint32_t kFieldId = 0x10C00;
constexpr uint32_t kFieldEnabled = 0x10C01;
constexpr uint32_t kFieldCode = 0x10C03;
constexpr uint32_t kFieldParam1 = 0x10C04;
constexpr uint32_t kFieldParam2 = 0x10C05;
constexpr uint32_t kFieldLabel = 0x10C06;
constexpr uint32_t kFieldCount = 0x10CFF;
constexpr uint32_t kFieldEmergencyToggle = 0x1C809;  // network, 1 bit

struct ActionRecord {
  uint16_t code;
  uint16_t param1;
  uint16_t param2;
};

ActionRecord ReadRecord(uint16_t r) {
  return {static_cast<uint16_t>(db_ReadField(nullptr, kFieldCode, r, 0, 16, 0, 0)),
          static_cast<uint16_t>(db_ReadField(nullptr, kFieldParam1, r, 0, 16, 0, 0)),
          static_cast<uint16_t>(db_ReadField(nullptr, kFieldParam2, r, 0, 16, 0, 0))};
}

// ---- Key table -----------------------------------------------------------------------

struct KeyCode {
  uint8_t key;
  uint8_t code;
};
// Key numbers 9..97 that run an action; every other number runs none.
constexpr KeyCode ACTION_KEY_TABLE[] = {
    {9, 30},  {10, 1},  {11, 2},  {12, 3},  {13, 4},  {14, 5},  {15, 6},  {16, 7},  {17, 8},  {18, 9},
    {19, 10}, {20, 11}, {21, 12}, {22, 13}, {23, 14}, {24, 36}, {25, 37}, {26, 15}, {27, 16}, {28, 17},
    {29, 19}, {30, 20}, {31, 21}, {32, 22}, {34, 24}, {35, 29}, {36, 25}, {37, 26}, {39, 27}, {40, 28},
    {43, 38}, {50, 31}, {51, 32}, {52, 33}, {57, 35}, {94, 48}, {96, 50}, {97, 52},
};
constexpr bool KeysAscend() {
  for (size_t i = 1; i < std::size(ACTION_KEY_TABLE); ++i)
    if (ACTION_KEY_TABLE[i - 1].key >= ACTION_KEY_TABLE[i].key) return false;
  return true;
}
static_assert(KeysAscend(), "ACTION_KEY_TABLE sorted by key, each key once");
static_assert(std::size(ACTION_KEY_TABLE) == 38);

// ---- State ---------------------------------------------------------------------------

constexpr uint32_t kNoMode = 0xFFFF;

struct State {
  uint8_t run_flag;            // 0x1CCB acted on (set by 0x1C08)
  uint16_t listen_mask;        // bit 0 sub-command 37, bit 1 the listen request
  uint32_t mode_flag_a;
  uint32_t mode_flag_b;
  uint16_t remembered_mode = kNoMode;  // of pers_ActionChannelFlagA
  uint32_t remembered_value;
  uint8_t sub23_on;
  uint16_t sub23_value;
  uint16_t value2840;
  uint8_t output_notice;
};
State g;

struct Args {
  uint8_t node;
  uint8_t port;
  uint16_t channel;
  uint32_t code;
  uint32_t param1;
  uint32_t param2;
  uint8_t byte;
  uint16_t id;
};

bool CodeplugOpen() { return db_IsInstanceOpen(1); }

// ---- Messages ------------------------------------------------------------------------

const uint8_t* In(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

void PutHead(uint8_t* b, uint32_t size, uint16_t id) {
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, 0};
}
// A reply: the requester at 8 and 9, this node and the given port at 10 and 11.
void PutReply(uint8_t* b, uint8_t node, uint8_t port, uint8_t own_port) {
  b[8] = node;
  b[9] = port;
  b[10] = sys_LocalNodeId();
  b[11] = own_port;
}
void Send(uint8_t* b) { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); }

void SendResult(uint8_t node, uint8_t port, uint16_t id, uint32_t result) {
  alignas(8) uint8_t b[PERS_ACTION_RESULT_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_ACTION_RESULT);
  PutReply(b, node, port, 2);
  sys_PutBe16(b + PERS_ACTION_RESULT_AT_ID, id);
  sys_PutBe32(b + PERS_ACTION_RESULT_AT_RESULT, result);
  Send(b);
}

void SendHeldInput(uint32_t flag, uint32_t value) {
  alignas(8) uint8_t b[HELD_INPUT_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_HELD_INPUT);
  b[8] = b[10] = sys_LocalNodeId();
  io_HeldInputPut(b, 1 - flag, value);
  Send(b);
}

void SendAlertToggle(uint8_t node, uint8_t port) {
  alignas(8) uint8_t b[12] = {};
  PutHead(b, sizeof b, PERS_MSG_ALERT_TOGGLE);
  b[8] = node;
  b[9] = port;
  sys_PutBe16(b + 10, 0x402);
  Send(b);
}

void SendHandedOn(const Args& a) {
  alignas(8) uint8_t b[PERS_HANDED_ON_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_ACTION_HANDED_ON);
  PutReply(b, a.node, 0, sys_LocalPortId());
  sys_PutBe16(b + PERS_HANDED_ON_AT_CHANNEL, a.channel);
  sys_PutBe32(b + PERS_HANDED_ON_AT_RESULT, PERS_HANDED_ON_RESULT);
  b[PERS_HANDED_ON_AT_BYTE] = a.byte;
  sys_PutBe32(b + PERS_HANDED_ON_AT_PARAM1, a.param1);
  sys_PutBe32(b + PERS_HANDED_ON_AT_PARAM2, a.param2);
  Send(b);
}

// A CP message of two words (0x182E / 0x182F).
void SendCpWords(uint16_t id, uint32_t a, uint32_t b) {
  alignas(8) uint8_t m[16] = {};
  PutHead(m, sizeof m, id);
  sys_PutBe32(m + 8, a);
  sys_PutBe32(m + 12, b);
  sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(m));
}

void ModeFlag(uint32_t bit, uint32_t on) { cp_ModeFlagRequestPost({bit, on != 0 ? 1u : 0u}); }

// ---- Action bodies ---------------------------------------------------------------------

// Emergency requests name kinds 0..2; a device's 0x1D52 can carry any word.
uint32_t EmergencyRequest(const Args& a) {
  if (a.param1 > 2) {
    log_Error(PERS_LOG_ACTION_KIND, HAL_HERE(), a.param1, a.code);
    return ACTION_REFUSED;
  }
  return call_EmergencyRequest(a.param1, a.node, a.port, a.param2, 1) ? ACTION_DONE : ACTION_REFUSED;
}

void CallRequest(const Args& a, uint16_t address, uint32_t user, CallRequestCompletion done) {
  uint8_t busy = call_IsChannelBusy() ? 1 : 0;
  if (busy == 0 && (!CodeplugOpen() || cfg_GetEntryNetworkType(address) != TRK_NETWORK_P25_TRUNKED)) busy = 1;
  call_SubmitCallRequest(1, a.node, a.port, 1, nullptr, done, nullptr, address, busy, 0, 0xFFFF, user);
}

void CallDone(uint32_t result, uint32_t node, uint32_t port, uint32_t user, bool reply) {
  const uint32_t r = result == 2 ? ACTION_FAILED : ACTION_DONE;
  if (r == ACTION_DONE && reply) {
    pers_PostReply1C7B(static_cast<uint8_t>(node), static_cast<uint8_t>(port), static_cast<uint16_t>(user >> 16 & 0xFF));
    sys_IntervalServiceOnMode(0);
  }
  const auto id = static_cast<uint16_t>(user & 0xFFFF);
  if (id != 0) SendResult(static_cast<uint8_t>(node), static_cast<uint8_t>(port), id, r);
}

uint32_t Category12(const Args&) {
  uint16_t network = 0;
  if (call_IsCallPending() || call_IsSelectionHeld() || !call_GetTrackedNetwork(&network)) return ACTION_REFUSED;
  if (!CodeplugOpen() || cfg_IsNetworkNonPlain(network)) return ACTION_REFUSED;
  return pers_Category12Toggle();
}

uint32_t PowerLimit(const Args&) {
  call_PowerLimitToggle();
  return ACTION_DONE;
}

uint32_t ReportJob(const Args&) {
  call_ReportJobRequest(0, 0, 0);
  if (call_ReportJobActive() != 0) {
    if (call_MsgServiceReady()) call_MessageServiceContinue();
  } else {
    call_OnRequest1400A(1);
  }
  return ACTION_DONE;
}

uint32_t CallAddress(const Args& a) {
  CallRequest(a, static_cast<uint16_t>(a.param1), a.param2 << 16 | a.id, pers_ActionCallDone4);
  return ACTION_PENDING;
}

uint32_t AlertMode(const Args&) { return alert_ModeToggle(); }

uint32_t Monitor(const Args& a) {
  if (call_MonitorIsOn(a.channel)) {
    call_MonitorOff(a.channel);
  } else {
    call_MonitorOn(0, a.channel);
  }
  return ACTION_DONE;
}

uint32_t SelectAddress(const Args& a) {
  call_SelectAddress(a.node, a.port, static_cast<uint16_t>(a.param1), 0);
  sys_IntervalServiceOnMode(0);
  return ACTION_DONE;
}

uint32_t Action8(const Args& a) {
  call_RequestAction8(a.node, a.port);
  return ACTION_DONE;
}

// Codes 9, 10, 20, 21 and 24: the channel service with (type, flag).
template <uint32_t Type, uint32_t Flag>
uint32_t ChannelService(const Args& a) {
  pers_ActionChannelService(a.node, a.port, a.channel, Type, Flag, a.param1);
  return ACTION_DONE;
}

uint32_t ReportJob3(const Args&) {
  if (call_IsSelectionHeld()) return ACTION_REFUSED;
  call_ReportJobRequest(3, 0, 0);
  return ACTION_DONE;
}

uint32_t ReportJobEnd(const Args&) {
  call_ReportJobRequest(5, 0, 0);
  call_ReportJobRequest(2, 0, 0);
  call_OnRequest1400A(1);
  pers_CallMarkClear();
  return ACTION_DONE;
}

uint32_t Nothing(const Args&) { return ACTION_DONE; }

uint32_t AlertToggle(const Args& a) {
  SendAlertToggle(a.node, a.port);
  return ACTION_DONE;
}

uint32_t ServiceA(const Args& a) {
  call_ServiceRequestA(pers_ActionRequestDoneB, a.node, a.port, a.channel, a.param2);
  return ACTION_DONE;
}

uint32_t ServiceB(const Args& a) {
  return call_ServiceRequestB(pers_ActionRequestDoneB, a.node, a.port, a.channel, a.param2) != 0 ? ACTION_DONE
                                                                                                  : ACTION_REFUSED;
}

uint32_t ServiceC(const Args& a) {
  call_ServiceRequestC(pers_ActionRequestDoneB, a.node, a.port, a.channel, a.param2);
  return ACTION_DONE;
}

uint32_t Refresh(const Args&) {
  cp_PostRefresh();
  return ACTION_DONE;
}

uint32_t PositionFeed(const Args&) {
  pers_PositionFeedToggle();
  return ACTION_DONE;
}

template <uint32_t Up>
uint32_t ZoneStep(const Args& a) {
  return ui_ZoneStep(a.node, a.port, Up);
}

uint32_t EmergencyToggle(const Args& a) {
  if (!CodeplugOpen()) return ACTION_FAILED;
  const uint16_t network = trk_GetCurrentNetworkIndex();
  if (!cfg_HasRecord(kFieldEmergencyToggle, network) || cfg_Read(kFieldEmergencyToggle, network, 1) == 0)
    return ACTION_FAILED;
  pers_EmergencyToggle(2, 1, a.node, a.port);
  return ACTION_DONE;
}

uint32_t SecureToggle(const Args&) { return trk_ActionToggle(); }

uint32_t LedPair(const Args&) {
  pers_IoLedPairToggle(0);
  return ACTION_DONE;
}

uint32_t PacketService(const Args&) {
  if (trk_UsesSecondServiceFlag()) {
    pd_AccRestartCommandPost();
  } else {
    const uint16_t step = 2;
    pd_AccConnRequestPost(&step);
  }
  return ACTION_DONE;
}

uint32_t Bluetooth39(const Args&) { return bt_ConnectRequest() != 0 ? ACTION_DONE : ACTION_FAILED; }
uint32_t Bluetooth40(const Args&) { return bt_DisconnectRequest(0) != 0 ? ACTION_DONE : ACTION_FAILED; }

// Codes 41, 42 (value 1) and 45, 46 (value 2); the second of each pair sets the flag.
template <uint32_t Flag, uint32_t Value>
uint32_t HeldInput(const Args&) {
  SendHeldInput(Flag, Value);
  return ACTION_DONE;
}

uint32_t IntervalStart(const Args&) {
  sys_IntervalServiceStart(0);
  return ACTION_DONE;
}

uint32_t StoreAddress(const Args& a) {
  if (a.byte >= CALL_CHANNEL_MEMORY_ROWS) return ACTION_FAILED;
  SessionSummary s = {};
  if (call_GetSessionSummary(&s) == 0 || s.trunked != 0) return ACTION_FAILED;
  call_AddressSlotSet(a.byte, s.address);
  return ACTION_DONE;
}

uint32_t CallStored(const Args& a) {
  if (a.byte >= CALL_CHANNEL_MEMORY_ROWS) return ACTION_FAILED;
  const uint16_t address = call_AddressSlotGet(a.byte);
  if (address == CALL_CHANNEL_MEMORY_EMPTY) return ACTION_FAILED;
  CallRequest(a, address, static_cast<uint32_t>(a.byte) << 16 | a.id, pers_ActionCallDone49);
  return ACTION_PENDING;
}

using ActionFn = uint32_t (*)(const Args&);
constexpr uint32_t kCodes = 50;
// Action codes 0..49; null: refused.
constexpr std::array<ActionFn, kCodes> kActions = {
    nullptr,          Category12,       PowerLimit,       ReportJob,        CallAddress,      // 0-4
    AlertMode,        Monitor,          SelectAddress,    Action8,          ChannelService<1, 1>,  // 5-9
    // 12: the emergency request (no module registers an alternate
    // emergency handler with the GPS module, so none runs in its place).
    ChannelService<0, 1>, ReportJob3,   EmergencyRequest, ReportJobEnd,     Nothing,          // 10-14
    AlertToggle,      ServiceA,         ServiceB,         nullptr,          Refresh,          // 15-19
    ChannelService<2, 1>, ChannelService<3, 1>, ServiceC, nullptr,          ChannelService<4, 0>,  // 20-24
    nullptr,          nullptr,          nullptr,          nullptr,          Nothing,          // 25-29
    PositionFeed,     ZoneStep<0>,      ZoneStep<1>,      EmergencyToggle,  SecureToggle,     // 30-34
    nullptr,          LedPair,          Nothing,          PacketService,    Bluetooth39,      // 35-39
    Bluetooth40,      HeldInput<0, 1>,  HeldInput<1, 1>,  nullptr,          nullptr,          // 40-44
    HeldInput<0, 2>,  HeldInput<1, 2>,  IntervalStart,    StoreAddress,     CallStored,       // 45-49
};

// ---- Request completions -------------------------------------------------------------

void SendRequestResultPosted(void* args) {
  const auto r = sys_ValueOf<CallServiceRecord>(args);
  call_SendRequestResult(r.node, r.port, r.kind, r.code, 1);
}

void RequestDone(const CallServiceRecord* record) {
  if (record == nullptr) return;
  sys_PostValue(TASK_PERS, SendRequestResultPosted, *record);
}

// ---- Hardware flags --------------------------------------------------------------------

void ListenerPosted(void*) {}
// CP task: the changes are not used; the PERS task only hears that one came.
void HwFlagsListener(uint32_t, const uint16_t*, const uint16_t*) { sys_PostCallNoArgs(TASK_PERS, ListenerPosted); }

// ---- Sub-commands ----------------------------------------------------------------------

void Sub23(uint8_t flag, uint16_t value) {
  if (flag != 0 && g.sub23_on == 0) {
    g.sub23_on = 1;
    g.sub23_value = value;
    alignas(8) uint8_t b[PERS_SUB23_ON_BYTES] = {};
    PutHead(b, sizeof b, PERS_MSG_ACTION_SUB23_ON);
    b[8] = b[10] = 6;
    b[9] = b[11] = 1;
    sys_PutBe32(b + PERS_SUB23_ON_AT_VALUE, value);
    sys_PutBe32(b + PERS_SUB23_ON_AT_SECOND, 0xFFFF);
    Send(b);
  } else if (flag == 0 && g.sub23_on != 0) {
    g.sub23_on = 0;
    alignas(8) uint8_t b[PERS_SUB23_OFF_BYTES] = {};
    PutHead(b, sizeof b, PERS_MSG_ACTION_SUB23_OFF);
    b[8] = b[10] = 3;
    b[9] = b[11] = 1;
    sys_PutBe16(b + PERS_SUB23_OFF_AT_VALUE, g.value2840);
    Send(b);
  }
}

void Sub37(uint8_t flag) {
  alignas(8) uint8_t b[PERS_SUB37_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_ACTION_SUB37);
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = 2;
  b[PERS_SUB37_AT_FLAG] = flag;
  Send(b);
  sys_SendEvent(TASK_CP, CP_EVT_OUTPUT_STAGE, flag);
  pers_HwListenMaskSet(flag != 0, 0);
}

void Value2840(TaskMessage* m) {
  if (!pers_MessageHas(m, 20)) return;
  if (pers_MsgU32(m, 8) == 6) g.value2840 = static_cast<uint16_t>(pers_MsgU32(m, 16));
}

}  // namespace

// ---- Lookups ---------------------------------------------------------------------------

uint16_t pers_ActionFindRecord(uint16_t id) {
  if (pers_GetMode() > 2) log_Error(PERS_LOG_ACTION_LOOKUP_MODE, HAL_HERE(), id, pers_GetMode());
  if (!CodeplugOpen()) return PERS_ACTION_NONE;
  const uint16_t count = db_GetRecordCount(nullptr, kFieldCount);  // 0 without the table
  for (uint16_t r = 0; r < count; ++r) {
    if (db_ReadField(nullptr, kFieldEnabled, r, 0, 8, 0, 0) != 1) continue;
    if (db_ReadField(nullptr, kFieldId, r, 0, 16, 0, 0) == id) return r;
  }
  return PERS_ACTION_NONE;
}

uint32_t pers_ActionKeyCode(uint32_t key) {
  for (const KeyCode& k : ACTION_KEY_TABLE)
    if (k.key == key) return k.code;
  return 0;
}

// ---- Execution -------------------------------------------------------------------------

uint32_t pers_ActionExecute(uint8_t node, uint8_t port, uint16_t channel, uint32_t code, uint32_t param1,
                            uint32_t param2, uint8_t byte, uint16_t id) {
  const Args a = {node, port, channel, code, param1, param2, byte, id};
  // While an emergency procedure runs only a further emergency request is
  // taken, and not while it is one of kind 1.
  if (call_EmergencyIsBusy()) {
    if (code != 12 || call_EmergencyKindGet() == 1) return ACTION_REFUSED;
    return EmergencyRequest(a);
  }
  if (code >= kCodes || kActions[code] == nullptr) return ACTION_REFUSED;
  return kActions[code](a);
}

uint32_t pers_ActionExecuteOrPost(uint8_t node, uint8_t port, uint16_t channel, uint32_t code, uint32_t param1,
                                  uint32_t param2, uint8_t byte, uint16_t id) {
  if (code == 48) {
    SendHandedOn({node, port, channel, code, param1, param2, byte, id});
    return ACTION_DONE;
  }
  return pers_ActionExecute(node, port, channel, code, param1, param2, byte, id);
}

void pers_ActionCallDone4(uint32_t result, uint32_t, uint32_t node, uint32_t port, uint32_t user) {
  CallDone(result, node, port, user, true);
}

void pers_ActionCallDone49(uint32_t result, uint32_t, uint32_t node, uint32_t port, uint32_t user) {
  CallDone(result, node, port, user, false);
}

void pers_ActionRequestDoneA(const CallServiceRecord* record, uint32_t, uint32_t) { RequestDone(record); }
void pers_ActionRequestDoneB(const CallServiceRecord* record, uint32_t, uint32_t) { RequestDone(record); }

void pers_ActionChannelService(uint8_t node, uint8_t port, uint16_t channel, uint32_t type, uint32_t flag,
                               uint32_t param1) {
  constexpr uint32_t kWordBase = 0x07FF0000;
  constexpr uint32_t kGroupBit = 0x80000000;
  uint32_t word = 0, ok = 0, level = 0;
  if (flag == 0) {
    ok = 1;
  } else if (type != 4 && CodeplugOpen() && cfg_GetChannelNetworkType(channel) != CFG_NONE) {
    word = channel | kWordBase | (cfg_GetChannelSubtype(channel) == 1 ? kGroupBit : 0);
    level = 100;
    ok = 1;
    if (cfg_GetChannelNetworkType(channel) == 1) {
      uint32_t found = level;
      if (type == 1) {
        ok = call_ChannelAddressLookup(channel, param1, &found) ? 1 : 0;
        if (ok != 0) word = channel | kWordBase;
      } else if (type == 0 || type > 4) {
        ok = call_ChannelGroupLookup(channel, static_cast<uint8_t>(param1), &found) ? 1 : 0;
        if (ok != 0) word = channel | kWordBase | kGroupBit;
      }
      if (ok != 0) level = found;
    }
  }
  const CallMessage1C29 m = {channel, 255, type, static_cast<uint8_t>(flag), 1, static_cast<uint16_t>(param1), 1,
                             static_cast<uint8_t>(level), word, static_cast<uint8_t>(ok)};
  call_SendMessage1C29(node, port, m);
}

void pers_ActionModeFlagSet(uint32_t type, uint32_t flag) {
  if (type == 0 || type == 4) ModeFlag(2, flag);
  if (type == 3 || type == 4) ModeFlag(4, flag);
}

void pers_ActionChannelFlagA(uint32_t mode, uint32_t value) {
  g.remembered_mode = static_cast<uint16_t>(mode);
  g.remembered_value = value;
  if (mode != 0 && g.mode_flag_a == 0) ModeFlag(1, value);
  if (mode == 1) return;
  if (g.mode_flag_b == 0) SendCpWords(PERS_MSG_CP_WORDS_B, 3, value != 0 ? 1 : 0);
}

void pers_ActionChannelFlagB(uint32_t mode, uint32_t value) {
  g.mode_flag_b = 0;
  bool last_step_only = false;
  if (mode != 0) {
    g.mode_flag_a = value;
    ModeFlag(0, value);
    if (mode == 1) {
      if (value != 0) return;
      last_step_only = true;
    }
  } else {
    g.mode_flag_a = 0;
  }
  if (!last_step_only) {
    g.mode_flag_b = value;
    SendCpWords(PERS_MSG_CP_WORDS, 4, value != 0 ? 1 : 0);
    if (value != 0) return;
  }
  if (g.remembered_mode != kNoMode) pers_ActionChannelFlagA(g.remembered_mode, g.remembered_value);
}

void pers_HwListenMaskSet(bool on, uint32_t bit) {
  const uint16_t before = g.listen_mask;
  const auto b = static_cast<uint16_t>(1u << (bit & 15));
  g.listen_mask = on ? static_cast<uint16_t>(before | b) : static_cast<uint16_t>(before & ~b);
  if (before == 0 && g.listen_mask != 0) cp_HwFlagsListenerAddPost(HwFlagsListener);
  if (before != 0 && g.listen_mask == 0) cp_HwFlagsListenerRemovePost(HwFlagsListener);
}

// ---- Handlers --------------------------------------------------------------------------

void pers_ActionMessage1C76(TaskMessage* m) {
  if (!pers_MessageHas(m, 14)) return;
  const uint8_t* in = In(m);
  const uint32_t n = in[12];
  if (14 + 4 * n > m->size) {
    log_Error(PERS_LOG_ACTION_DESCRIBE_SHORT, HAL_HERE(), n, m->size);
    return;
  }
  uint32_t described = n;
  if (n > PERS_ACTION_DESCRIBE_MAX) {
    log_Error(PERS_LOG_ACTION_DESCRIBE_MANY, HAL_HERE(), n, PERS_ACTION_DESCRIBE_MAX);
    described = PERS_ACTION_DESCRIBE_MAX;
  }
  alignas(8) uint8_t b[528] = {};
  PutHead(b, sizeof b, PERS_MSG_ACTION_DESCRIPTION);
  PutReply(b, in[8], in[9], 2);
  b[12] = static_cast<uint8_t>(described);
  for (uint32_t i = 0; i < described; ++i) {
    const uint8_t* e = in + 14 + 4 * i;
    uint8_t* out = b + 14 + 8 * i;
    const uint16_t id = sys_GetBe16(e);
    sys_PutBe16(out, id);
    out[2] = e[2];
    const uint16_t r = pers_ActionFindRecord(id);
    if (r == PERS_ACTION_NONE) continue;
    const ActionRecord rec = ReadRecord(r);
    out[3] = static_cast<uint8_t>(rec.code);
    sys_PutBe16(out + 4, rec.param1);
    out[6] = static_cast<uint8_t>(rec.param2);
    if (rec.code == 36) {
      g.output_notice = 1;
      sys_SendEvent(TASK_PERS, PERS_EVT_ACTION_OUTPUT_NOTICE, 0);
    }
  }
  if (described > 0) Send(b);
}

void pers_ActionMessage1C78(TaskMessage* m) {
  if (!pers_MessageHas(m, ACTION_RUN_AT_FLAG + 1)) return;
  const uint8_t* in = In(m);
  const uint8_t node = in[8], port = in[9];
  const uint16_t id = pers_MsgU16(m, ACTION_RUN_AT_ID);
  const uint32_t mode = pers_MsgU32(m, ACTION_RUN_AT_MODE);
  const uint16_t r = mode <= 1 ? pers_ActionFindRecord(id) : PERS_ACTION_NONE;
  if (mode == 0) {
    uint32_t result = ACTION_FAILED;
    if (r != PERS_ACTION_NONE) {
      const ActionRecord rec = ReadRecord(r);
      result = pers_ActionExecuteOrPost(node, port, cp_SelectedChannelGet(), rec.code, rec.param1, rec.param2, in[ACTION_RUN_AT_FLAG],
                                        id);
      if (result == ACTION_PENDING) return;
    }
    if (id != 0) SendResult(node, port, id, result);
  } else if (mode == 1) {
    if (r == PERS_ACTION_NONE) return;
    alignas(8) uint8_t b[PERS_ACTION_LABEL_BYTES] = {};
    PutHead(b, sizeof b, PERS_MSG_ACTION_LABEL);
    PutReply(b, node, port, 2);
    sys_PutBe16(b + PERS_ACTION_LABEL_AT_ID, id);
    char label[PERS_ACTION_LABEL_CHARS] = {};
    const uint16_t length = db_ReadString(nullptr, kFieldLabel, r, PERS_ACTION_LABEL_CHARS, 0, label, 0);
    std::memcpy(b + PERS_ACTION_LABEL_AT_TEXT, label, length);  // the byte after stays the terminator
    b[PERS_ACTION_LABEL_AT_LENGTH] = static_cast<uint8_t>(length);
    b[PERS_ACTION_LABEL_AT_BUTTON] = in[20];
    Send(b);
  } else {
    log_Error(PERS_LOG_ACTION_RUN_MODE, HAL_HERE(), mode, id);
  }
}

void pers_ActionMessage1D21(TaskMessage* m) {
  if (!pers_MessageHas(m, REQUEST_WORDS_AT_SECOND + 1)) return;
  const uint8_t* in = In(m);
  const uint32_t code = pers_ActionKeyCode(pers_MsgU32(m, REQUEST_WORDS_AT_FIRST));
  // The reserved word's first byte is the action's flag byte.
  (void)pers_ActionExecute(in[8], in[9], cp_SelectedChannelGet(), code, 0, 0, in[REQUEST_WORDS_AT_SECOND], 0);
}

void pers_ActionMessage1D52(TaskMessage* m) {
  if (!pers_MessageHas(m, LOCATION_INFO_BYTES)) return;
  const uint8_t* in = In(m);
  const uint32_t key = pers_MsgU32(m, LOCATION_INFO_AT_KEY);
  const uint32_t code = pers_ActionKeyCode(key);
  const uint32_t result = code != 0 ? pers_ActionExecute(in[8], in[9], pers_MsgU16(m, LOCATION_INFO_AT_CHANNEL), code,
                                                         pers_MsgU32(m, LOCATION_INFO_AT_PARAM1),
                                                         pers_MsgU32(m, LOCATION_INFO_AT_PARAM2),
                                                         in[LOCATION_INFO_AT_BYTE], 0)
                                    : ACTION_REFUSED;
  alignas(8) uint8_t b[PERS_KEY_RESULT_BYTES] = {};
  PutHead(b, sizeof b, PERS_MSG_ACTION_KEY_RESULT);
  PutReply(b, in[8], in[9], 0);
  sys_PutBe32(b + PERS_KEY_RESULT_AT_KEY, key);
  sys_PutBe32(b + PERS_KEY_RESULT_AT_RESULT, result);
  Send(b);
}

void pers_ActionMessage280F(TaskMessage* m) {
  if (!pers_MessageHas(m, PERS_FORWARD_ACTION_AT_ARG2 + 2)) return;
  const uint32_t sub = pers_MsgU32(m, PERS_FORWARD_ACTION_AT_OP);
  const uint8_t flag = pers_MsgU8(m, PERS_FORWARD_ACTION_AT_ASSERTED);
  const uint16_t value = pers_MsgU16(m, PERS_FORWARD_ACTION_AT_ARG1), second = pers_MsgU16(m, PERS_FORWARD_ACTION_AT_ARG2);
  switch (sub) {
    case 3:
    case 5: {
      const uint16_t address = flag != 0 ? value : second;
      if (address == 0xFFFF) return;
      const auto request = sub == 3 ? call_ServiceRequestD : call_ServiceRequestE;
      request(pers_ActionRequestDoneA, 6, 0, cp_SelectedChannelGet(), address, 16);
      return;
    }
    case 6: return pers_ActionModeFlagSet(value, flag);
    case 7: return pers_ActionChannelFlagB(value, flag);
    case 8: return pers_ActionChannelFlagA(value, flag);
    case 23: return Sub23(flag, value);
    case 34: return flag != 0 ? pers_ReportCycleStart() : pers_ReportCycleStop();
    case 37: return Sub37(flag);
    default: log_Error(PERS_LOG_ACTION_SUBCOMMAND, HAL_HERE(), sub, flag);
  }
}

void pers_ActionMessage1C80(TaskMessage* m) { Value2840(m); }
void pers_ActionMessage2C03(TaskMessage* m) { Value2840(m); }

void pers_ActionSetFlag(uint32_t flag) { g.run_flag = static_cast<uint8_t>(flag); }
bool pers_ActionFlag() { return g.run_flag != 0; }
// The listen request is the listen mask's bit 1.
void pers_ActionRun(bool on) { pers_HwListenMaskSet(on, 1); }
bool pers_ActionOutputFlag() { return g.output_notice != 0; }

void pers_ActionServiceNotice(uint32_t on, bool value) {
  sys_SendEvent(TASK_PERS, on != 0 ? PERS_EVT_ACTION_NOTICE_ON : PERS_EVT_ACTION_NOTICE_OFF, value ? 1 : 0);
  g.output_notice = 1;
  sys_SendEvent(TASK_PERS, PERS_EVT_ACTION_OUTPUT_NOTICE, 0);
}

ActionStateView pers_ActionStateView() {
  return {g.run_flag,  g.listen_mask, g.mode_flag_a, g.mode_flag_b,  g.remembered_mode,
          g.remembered_value, g.sub23_on, g.value2840, g.output_notice};
}

void pers_ActionsTestReset() { g = State{}; }
