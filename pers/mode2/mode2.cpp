#include "pers/mode2/mode2.h"

#include <cstring>

#include "calls/call_features.h"
#include "messages/pers.h"
#include "calls/call_pers_services.h"
#include "calls/data_bearer.h"
#include "calls/data_support.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/transport/kmm_registration.h"
#include "location/datalink/conventional_bearer.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/pd_pers_services.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/pers_post.h"
#include "pers/status/request_services.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/activity_links.h"
#include "trunking/announce_queue.h"
#include "trunking/group_activity.h"
#include "trunking/group_crypto_state.h"
#include "trunking/group_listeners.h"
#include "trunking/proxy_units.h"
#include "trunking/registration_machine.h"
#include "trunking/selected_group.h"
#include "trunking/site_events.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_pers_services.h"
#include "trunking/selection_control.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "trunking/unit_services_receive.h"
#include "trunking/unit_services_send.h"
#include "messages/pers.h"

namespace {

void StepNoticeOwn(uint32_t) {}
void SendNoticeOwn(uint32_t, const TaskMessage*) {}

struct State {
  uint8_t once;  // pers_Mode2InitOnce ran since the last restart
  void (*hook)();
  PersMode2StepNoticeFn stepNotice = StepNoticeOwn;
  PersMode2SendNoticeFn sendNotice = SendNoticeOwn;
  void (*dispatch)(TaskMessage* m) = pers_RequestDispatch;
};
State g;

/// Start-up ///

void ChannelContext() {
  trk_ChannelContextInit();
  trk_LoadStartupChannelContext();
}
void EventSubscriber() {
  // The conventional group listeners, empty before the network scan and the
  // packet data bearer register.
  trk_GroupListenersInit();
  trk_ProxyUnitsClear();
}
void Hook() {
  if (g.hook != nullptr) g.hook();
}
void KeyManagement() {
  kmm_TransportStart();
  kmm_EngineStart();
}
void UnitServicesLast() {
  trk_SelectedGroupInit(0);
  trk_CallTargetStart();
}
// Steps whose services start themselves: the unit services (set up by
// step 5), the radio unit monitor (at every network change the channel
// context reports), the event subscriber (the trunking event bus takes
// subscriptions at any time), the call activity reports and the channel
// grants (the hunt controller and the site list start the registration).
void Nothing() {}

constexpr void (*kSteps[])() = {
    ChannelContext,          // 1
    trk_AnnounceStart,       // 2
    loc_Sap29Register,       // 3
    Nothing,                 // 4
    trk_UnitServicesInit,    // 5
    trk_SiteEventsInit,      // 6
    Nothing,                 // 7
    EventSubscriber,         // 8
    Nothing,                 // 9
    trk_GroupActivityInit,   // 10
    Hook,                    // 11
    pers_NetScanSessionClientRegister,  // 12: the network scan, ready to run
    Nothing,                 // 13
    sndcp_Init,              // 14
    pd_BearerManagerInit,    // 15
    KeyManagement,           // 16
    UnitServicesLast,        // 17
    trk_PathOwnerRegister,   // 18
    Nothing,                 // 19
};
static_assert(sizeof kSteps / sizeof kSteps[0] == PERS_MODE2_STEPS);
constexpr uint32_t kStepRequestServices = 10;  // they start after this step

/// Messages it builds ///

// A heap message of its sender's kind (sys_SendMessage logs any other).
uint8_t* NewMessage(uint32_t size) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  m->size = static_cast<uint16_t>(size);
  m->kind = MSG_KIND_HEAP_BUILT;
  return reinterpret_cast<uint8_t*>(m);
}
// A heap message in the addressed form, from and to this node's own port.
uint8_t* NewAddressed(uint16_t size, uint16_t id) {
  auto* b = static_cast<uint8_t*>(sys_Malloc(size));
  sys_AddressedPut(b, size, id, MSG_KIND_HEAP_BUILT,
                   {sys_LocalNodeId(), sys_LocalPortId(), sys_LocalNodeId(), sys_LocalPortId()});
  return b;
}
void Notice(uint32_t task, const TaskMessage* m) { g.sendNotice(task, m); }
void Send(uint32_t task, uint16_t id, uint8_t* b) {
  auto* m = reinterpret_cast<TaskMessage*>(b);
  m->id = id;
  Notice(task, m);
  sys_SendMessage(task, id, m);
}
void SendCopy(uint32_t task, const TaskMessage& m) {
  Notice(task, &m);
  sys_SendCopy(task, &m);
}
void SendEvent(uint32_t task, uint16_t id, uint8_t value) {
  uint8_t b[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(b);
  m->size = sizeof b;
  m->id = id;
  b[8] = value;
  Notice(task, m);
  sys_SendEvent(task, id, value);
}

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
constexpr uint32_t kData = sizeof(TaskMessage);
bool Has(const TaskMessage* m, uint32_t data_bytes) { return m->size >= kData + data_bytes; }
uint32_t Word(const TaskMessage* m, uint32_t n) { return sys_GetBe32(Bytes(m) + kData + 4 * n); }

void TextNotice(TaskMessage* m) {
  uint8_t* b = NewAddressed(PERS_TEXT_NOTICE_BYTES, PERS_MSG_TEXT_NOTICE);
  b[PERS_TEXT_NOTICE_AT_FLAG] = Bytes(m)[kData];
  uint32_t n = 0;
  const uint32_t available = m->size - kData - 1;
  while (n < PERS_MODE2_TEXT_MAX && n < available && Bytes(m)[kData + 1 + n] != 0) {
    b[PERS_TEXT_NOTICE_AT_TEXT + n] = Bytes(m)[kData + 1 + n];
    ++n;
  }
  b[PERS_TEXT_NOTICE_AT_LENGTH] = static_cast<uint8_t>(n);
  Send(TASK_PERS, PERS_MSG_TEXT_NOTICE, b);
}

void KmmModeNotice() {
  uint8_t* b = NewMessage(16);
  sys_PutBe16(b + 8, 0x402);
  b[10] = sys_LocalNodeId();
  b[11] = 2;
  sys_PutBe32(b + 12, 10);
  Send(TASK_PERS, PERS_MSG_KMM_MODE, b);
}

void WordToCp(uint16_t id, uint32_t word) {
  uint8_t b[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(b);
  m->size = sizeof b;
  m->id = id;
  sys_PutBe32(b + 8, word);
  Notice(TASK_CP, m);
  sys_SendWord(TASK_CP, id, word);
}

/// Routing ///

using Action = void (*)(TaskMessage* m);

// What a row does when the message is too short for what it reads.
void Dispatch(TaskMessage* m) { g.dispatch(m); }
void Consume(TaskMessage*) {}
// The event subscriber's values (0x0C4F..0x0C52) and the call activity
// reports (0x1440..0x1442) have no service that takes them: logged and
// dropped, so a sender's request is not lost unseen.
void Untaken(TaskMessage* m) { log_Error(PERS_MODE2_LOG_UNTAKEN, HAL_HERE(), m->id, Has(m, 4) ? Word(m, 0) : 0); }
// The activity report settings log the value in the width their sender
// gives it (messages/pers.h).
void UntakenSetting(TaskMessage* m) {
  const uint32_t value = m->size >= ACTIVITY_SETTING_BYTES ? msg_ActivitySettingGet(m) : 0;
  log_Error(PERS_MODE2_LOG_UNTAKEN, HAL_HERE(), m->id, value);
}

template <uint32_t DataBytes, Action Body>
void Needs(TaskMessage* m) {
  if (Has(m, DataBytes)) {
    Body(m);
  } else {
    Dispatch(m);
  }
}

void Sub1C15(TaskMessage* m) {
  const uint32_t sub = Word(m, 1);
  // Sub-code 0 and the notices of 1, 4 and 5 have no taker among the
  // message, data and monitor services: only the pending mode is reset.
  if (sub == 1 || sub == 4 || sub == 5) {
    trk_ResetPendingMode();
  } else if (sub == 3) {
    (void)call_IsServiceActivityPresent();
  }
}

void Sub1C88(TaskMessage* m) {
  const uint32_t sub = Word(m, 1);
  if (sub == 5 || sub == 6) {
    pers_EmergencyToggleRequest(m);
  } else {
    Dispatch(m);
  }
}

void Sub1CBE(TaskMessage* m) {
  const uint32_t sub = Word(m, 1);
  if (sub == 8 || sub == 9) {
    kmm_EngineModePost(sub == 9 ? 1 : 0);
    KmmModeNotice();
  } else if (sub == 10) {
    pd_BearerManagerStartPost();
  } else {
    Dispatch(m);
  }
}

void Sub1CDA(TaskMessage* m) {
  constexpr uint16_t kHeaderOnly[] = {0x186C, 0x186F, 0x186D, 0x186E};
  const uint32_t sub = msg_ValueRequestGet(m);
  if (sub < 4) {
    pers_SendToCp(kHeaderOnly[sub]);
  } else if (sub == 4 || sub == 5) {
    SendEvent(TASK_CP, 0x1870, sub == 4 ? 1 : 0);
  } else {
    log_Error(PERS_MODE2_LOG_SUBCODE, HAL_HERE(), sub, 0);
  }
}

void Sub1CF4(TaskMessage* m) {
  if (Word(m, 1) != 0) return;
  const uint8_t first_of_third = Bytes(m)[WORD_BYTE_AT_BYTE];
  SendEvent(TASK_CP, first_of_third != 0 ? 0x1876 : 0x1877, 0);
}

template <uint16_t Id>
void ToCpWord(TaskMessage* m) {
  WordToCp(Id, sys_WordValue(m));
}
template <uint8_t On>
void SelectionFlag(TaskMessage*) {
  trk_SelectionControlFlagSet(On);
}

// The unit-to-unit service command: a status update (type 8) while the
// radio is not in trunked scope goes to the call services, which send it as
// a data request over the channel (the unit services need the control
// channel and would fail it at once); every other command, and a status on
// a trunked system, to the unit-to-unit services.
void ServiceCommand(TaskMessage* m) {
  if (Has(m, 8) && Word(m, 1) == CALL_STATUS_REQUEST_TYPE && !pers_IsTrunkedScope()) {
    call_OnStatusRequest1435(m, pers_PostUnitReply1C48);
  } else {
    trk_HandleServiceCommand(m);
  }
}

void Keepalive(TaskMessage* m) { pd_AccKeepaliveRxPost(msg_ValueRequestGet(m)); }
void InitOncePost(TaskMessage*) {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_Mode2InitOnce(); });
}
void GroupAgain(TaskMessage*) { trk_ApplySelectedGroup(trk_GetSelectedGroupRecord()); }

// The unit-to-unit services' handlers take a const message.
template <void (*Fn)(const TaskMessage*)>
void Const(TaskMessage* m) {
  Fn(m);
}

struct Route {
  uint16_t id;
  Action action;
};

// One row per id; the rows are in id order (checked below) and every other
// id goes to the dispatcher. The sub-code rows read words 0 and 1; 0x1CF4
// reads the third word's first byte.
constexpr Route kRoutes[] = {
    {TRK_MSG_KEY_REPORT, trk_RequestBookkeeping},      // 0x0C4C
    {0x0C4D, SelectionFlag<1>},
    {0x0C4E, SelectionFlag<0>},
    {0x0C4F, Untaken},
    {0x0C50, Untaken},
    {0x0C51, Untaken},
    {0x0C52, Untaken},
    {0x0C53, Needs<1, TextNotice>},
    {PD_MSG_DELIVERY, pd_ServiceDeliveryMessage},       // 0x0C54
    {PD_MSG_CONFIRM, pd_ServiceConfirmMessage},        // 0x0C55
    {0x0C56, loc_Sap29Send},
    {0x1435, ServiceCommand},
    {0x143F, Consume},
    {MSG_ID_ACTIVITY_SETTING_0, UntakenSetting},
    {MSG_ID_ACTIVITY_SETTING_2, UntakenSetting},
    {MSG_ID_ACTIVITY_SETTING_1, UntakenSetting},
    {MSG_ID_CALL_ACTION, Needs<8, Sub1C15>},
    {MSG_ID_UNIT_SEND, Const<trk_SendPreparedToConfigured>},
    {MSG_ID_UNIT_SERVICE_REQUEST, Const<trk_HandleUiServiceRequest>},
    {MSG_ID_KEY_REQUEST, Consume},
    {0x1C88, Needs<8, Sub1C88>},
    {MSG_ID_UNIT_SERVICES, Needs<8, Sub1CBE>},
    {MSG_ID_STEP_REQUEST, Needs<VALUE_REQUEST_BYTES - sizeof(TaskMessage), Sub1CDA>},
    {MSG_ID_RADIO_ENABLE, Needs<12, Sub1CF4>},
    {MSG_ID_ANSWER_REQUEST, Needs<VALUE_REQUEST_BYTES - sizeof(TaskMessage), Keepalive>},
    {TRK_MSG_SELECT_GROUP_RECORD, trk_SelectGroupRecord},  // 0x2801
    {MSG_ID_UNIT_IDENTITY, Const<trk_HandlePreparedSendRequest>},
    {MSG_ID_UNIT_CALL_START, Const<trk_HandleUnitCallStart>},
    {0x2805, Consume},
    {0x2806, Const<trk_HandleSelectStatus>},
    {0x2807, Const<trk_HandleSelectMessage>},
    {TRK_MSG_KEY_LIST_DEFAULT, trk_KeyListDefaultMessage},  // 0x2808
    {TRK_MSG_KEY_LIST_SELECT, trk_KeyListSelectMessage},    // 0x2809
    {MSG_ID_REMOTE_TX_NAC, Needs<4, ToCpWord<0x1867>>},
    {MSG_ID_REMOTE_RX_NAC, Needs<4, ToCpWord<0x1868>>},
    {MSG_ID_REMOTE_UNIT_ID, Needs<4, ToCpWord<0x1869>>},
    {MSG_ID_REMOTE_FORCED_MODE, Needs<4, ToCpWord<0x186A>>},
    {MSG_ID_KEY_SET_AGAIN, GroupAgain},
    {PERS_MSG_MODE2_INIT, InitOncePost},  // 0x2843
};

constexpr bool InIdOrder() {
  for (size_t i = 1; i < sizeof kRoutes / sizeof kRoutes[0]; ++i)
    if (kRoutes[i - 1].id >= kRoutes[i].id) return false;
  return true;
}
static_assert(InIdOrder(), "one row per id, in id order");
static_assert(TRK_MSG_KEY_REPORT == 0x0C4C && PD_MSG_DELIVERY == 0x0C54 && PD_MSG_CONFIRM == 0x0C55 &&
              TRK_MSG_SELECT_GROUP_RECORD == 0x2801 && TRK_MSG_KEY_LIST_DEFAULT == 0x2808 &&
              TRK_MSG_KEY_LIST_SELECT == 0x2809);

bool UnitServicesEnabled() {
  uint16_t v = 0;
  return db_IsInstanceOpen(1) && db_FieldExists(nullptr, PERS_FIELD_UNIT_SERVICES, 0) &&
         db_ReadArray(nullptr, PERS_FIELD_UNIT_SERVICES, 0, 1, DB_ARRAY_U16, &v, 0) == 1 && v != 0;
}

}  // namespace

void pers_Mode2Start() {
  for (uint32_t i = 0; i < PERS_MODE2_STEPS; ++i) {
    g.stepNotice(i + 1);
    kSteps[i]();
    if (i + 1 == kStepRequestServices) {
      pers_RequestServicesStart();
      pers_SetRequestServicesReady();
    }
  }
  // The packet data bearer: no client, empty queues, its layer tables in place.
  pd_DataServiceReset();
  SendCopy(TASK_PERS, {sizeof(TaskMessage), PERS_MSG_MODE2_INIT, 0});
}

void pers_Mode2Restart() {
  g.once = 0;
  pers_Mode2Start();
  // The PERS services keep no state a restart must clear, and the activity
  // arbiter takes no hold or guard times: only the call features reset.
  call_ResetCallFeatures();
}

void pers_Mode2Handle(TaskMessage* m) {
  for (const Route& r : kRoutes) {
    if (r.id == m->id) return r.action(m);
    if (r.id > m->id) break;
  }
  Dispatch(m);
}

void pers_Mode2InitOnce() {
  if (g.once != 0) return;
  g.once = 1;
  pers_ReportMode();
  uint8_t* b = NewAddressed(PERS_SERVICE_MASK_BYTES, PERS_MSG_SERVICE_MASK);
  sys_PutBe32(b + PERS_SERVICE_MASK_AT_MASK,
              PERS_SERVICE_MASK_BASE | (UnitServicesEnabled() ? PERS_SERVICE_MASK_UNIT : 0));
  Send(TASK_PERS, PERS_MSG_SERVICE_MASK, b);
  // The channel context was loaded for the current channel by start step 1;
  // loading it again would report it before the CP task's answer to the
  // channel request.
}

void pers_SendToCp(uint16_t id) {
  SendCopy(TASK_CP, {sizeof(TaskMessage), id, 0});
}

void pers_Mode2HookSet(void (*hook)()) { g.hook = hook; }
PersMode2StepNoticeFn pers_Mode2StepNoticeTestSet(PersMode2StepNoticeFn fn) {
  return sys_HookSet(g.stepNotice, fn, &StepNoticeOwn);
}
PersMode2SendNoticeFn pers_Mode2SendNoticeTestSet(PersMode2SendNoticeFn fn) {
  return sys_HookSet(g.sendNotice, fn, &SendNoticeOwn);
}
void pers_Mode2DispatchSet(void (*dispatch)(TaskMessage* m)) {
  g.dispatch = dispatch != nullptr ? dispatch : pers_RequestDispatch;
}
void pers_Mode2TestReset() { g = State{}; }
