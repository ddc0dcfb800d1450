#include "keymgmt/kmm_inhibit.h"

#include <cstring>
#include <initializer_list>

#include "core/msg.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/core/pdu_fields.h"
#include "cp/core/shared_state.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "radio_hw/shared_state_record.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_channel_context.h"
#include "trunking/unit_services_receive.h"

namespace {

constexpr uint8_t kCodeplugInstance = 1;
constexpr uint8_t kAccepted = 0;
constexpr uint8_t kRefused = 1;
constexpr uint8_t kAnswerInhibit = 0xFF;
constexpr uint8_t kAnswerUninhibit = 0xFE;
constexpr uint32_t kEventKeyManagementFlag = 46;

struct ExtFunctionState {
  uint8_t inhibitPending;
  uint8_t uninhibitPending;
  uint8_t uninhibitPermitted;
  uint8_t inhibitPermitted;
  uint8_t lastCommand[KMM_EXTFN_COMMAND_OCTETS];       // every message 160, refused ones too
  uint8_t inhibitCommand[KMM_EXTFN_COMMAND_OCTETS];    // the accepted inhibit's own copy
  uint8_t uninhibitCommand[KMM_EXTFN_COMMAND_OCTETS];  // the accepted uninhibit's own copy
  uint32_t schedules;
};
ExtFunctionState g;
void ExtFunctionNoticeOwn(const TrkEvent*) {}
KmmExtFunctionNoticeFn g_notice = ExtFunctionNoticeOwn;


void WriteOctet(ByteStream* tx, uint8_t value) { (void)kmm_FieldWrite(tx, value, 1, KMM_LOG_EXTFN_WRITE); }

void UninhibitOnPers(void*) { kmm_UninhibitRunPending(); }

// A permission field of the current network; the flag keeps its value when
// the field cannot be read.
void LoadPermission(uint32_t field, uint8_t* flag) {
  uint16_t v = 0;
  if (db_ReadArray(nullptr, field, trk_GetCurrentNetworkIndex(), 1, DB_ARRAY_U16, &v, 0) == 1)
    *flag = v != 0 ? 1 : 0;
}

}  // namespace

void kmm_RespondExtFunction() {
  g.inhibitPending = 0;
  ByteStream* rx = kmm_InputStream();
  for (uint8_t& octet : g.lastCommand) octet = static_cast<uint8_t>(kmm_FieldRead(rx, 1, KMM_LOG_EXTFN_READ));
  const uint8_t* c = g.lastCommand;
  const uint8_t op = c[3];
  if (op == EXTFN_RADIO_UNINHIBIT && g.uninhibitPermitted != 0) {
    g.uninhibitPending = 1;
    std::memcpy(g.uninhibitCommand, c, KMM_EXTFN_COMMAND_OCTETS);
  } else if (op == EXTFN_RADIO_INHIBIT && g.inhibitPermitted != 0) {
    g.inhibitPending = 1;
    std::memcpy(g.inhibitCommand, c, KMM_EXTFN_COMMAND_OCTETS);
  } else {
    kmm_ExtFunctionRefuse();
    return;
  }
  ByteStream* tx = kmm_OutputStream();
  WriteOctet(tx, kAccepted);
  for (uint32_t i = 0; i < 3; ++i) WriteOctet(tx, c[i]);
  WriteOctet(tx, op == EXTFN_RADIO_INHIBIT ? kAnswerInhibit : kAnswerUninhibit);
  const uint32_t unit = pers_SharedStateSnapshotGet()->OwnUnitId;
  for (uint32_t shift : {16u, 8u, 0u}) WriteOctet(tx, static_cast<uint8_t>(unit >> shift));
  for (uint32_t i = 4; i < 7; ++i) WriteOctet(tx, c[i]);
  WriteOctet(tx, 0);
  WriteOctet(tx, 0);
  kmm_HandlerDone(0, 0);
}

void kmm_ExtFunctionRefuse() {
  WriteOctet(kmm_OutputStream(), kRefused);
  kmm_HandlerDone(0, 0);
}

void kmm_ExtFunctionExecute(const uint8_t* command) {
  // The 24-bit fields are read with the call processing core's reader of
  // octets held one to a 16-bit slot.
  uint16_t octets[KMM_EXTFN_COMMAND_OCTETS];
  for (uint32_t i = 0; i < KMM_EXTFN_COMMAND_OCTETS; ++i) octets[i] = command[i];
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, KMM_EXTFN_EVENT_ID);
  trk_EventWrite(&e, TRK_EV_TARGET, 4, cp_BytesToU24(octets, 7));
  trk_EventWrite(&e, TRK_EV_PAYLOAD, 4, command[3]);
  trk_EventWrite(&e, TRK_EV_PAYLOAD + 4, 4, cp_BytesToU24(octets, 4));
  e.bytes[kEventKeyManagementFlag] = 1;
  g_notice(&e);
  trk_ExtFunctionPost(&e);
}

void kmm_InhibitRunPending() {
  if (g.inhibitPending == 0) return;
  kmm_ExtFunctionExecute(g.inhibitCommand);
  g.inhibitPending = 0;
}

void kmm_UninhibitSchedule() {
  ++g.schedules;
  sys_PostCallNoArgs(TASK_PERS, UninhibitOnPers);
}

void kmm_UninhibitRunPending() {
  if (g.uninhibitPending == 0) return;
  kmm_ExtFunctionExecute(g.uninhibitCommand);
  g.uninhibitPending = 0;
}

void kmm_PacketDataStandbyNotify() { kmm_UninhibitSchedule(); }

void kmm_ExtFunctionLoadPermissions() {
  if (!db_IsInstanceOpen(kCodeplugInstance)) return;
  LoadPermission(KMM_FIELD_INHIBIT_PERMITTED, &g.inhibitPermitted);
  LoadPermission(KMM_FIELD_UNINHIBIT_PERMITTED, &g.uninhibitPermitted);
}

KmmExtFunctionView kmm_ExtFunctionTestView() {
  KmmExtFunctionView v{g.inhibitPending, g.uninhibitPending, g.inhibitPermitted, g.uninhibitPermitted, {},
                       g.schedules};
  std::memcpy(v.lastCommand, g.lastCommand, sizeof v.lastCommand);
  return v;
}
void kmm_ExtFunctionTestSetPermitted(uint8_t inhibit, uint8_t uninhibit) {
  g.inhibitPermitted = inhibit;
  g.uninhibitPermitted = uninhibit;
}
void kmm_ExtFunctionTestReset() { g = {}; }
KmmExtFunctionNoticeFn kmm_ExtFunctionNoticeOwn() { return ExtFunctionNoticeOwn; }
KmmExtFunctionNoticeFn kmm_ExtFunctionNoticeTestSet(KmmExtFunctionNoticeFn notice) {
  return sys_HookSet(g_notice, notice, ExtFunctionNoticeOwn);
}
