#include "calls/selection_persistence.h"

#include "calls/data_support.h"
#include "calls/call_features.h"
#include "calls/call_pending.h"
#include "calls/channel_selection.h"
#include "calls/call_requests.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "pers/call_service_hooks.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/cfg_zones.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint8_t kDbInstance = 1;
constexpr uint32_t kOwnNode = 4;
constexpr uint32_t kOwnPort = 2;
constexpr uint32_t kEntryCount = 0x107FF;
constexpr uint32_t kListCount = 0x110FF;
constexpr uint32_t kFieldPowerUpMode = 0x19100;
constexpr uint32_t kFieldPowerUpEntry = 0x19101;
constexpr uint32_t kFieldPowerUpList = 0x19102;
constexpr uint32_t kFieldDefaultNode = 0x14F00;
constexpr uint16_t kDefaultNodeRecord = 1;
constexpr uint32_t kFieldNodeKind = 0x14901;
constexpr uint32_t kFieldNodeValue = 0x14904;
constexpr uint32_t kNodeChannel = 2;

struct Copy {
  uint16_t saved = kNone;  // item 65; 0xFFFF when never stored
  uint16_t address = kNone;
  uint8_t listFlag;        // item 64
  uint16_t list = kNone;   // item 66
};
Copy g;
CallAddressHook g_hook;

// Saved values come from an earlier codeplug: what this one does not hold
// counts as not saved (a codeplug read beyond a table stops the radio).
bool ValidEntry(uint16_t entry) {
  return db_IsInstanceOpen(kDbInstance) && cfg_IsValidChannelIndex(entry, nullptr) &&
         entry < db_GetRecordCount(nullptr, kEntryCount);
}
bool ValidList(uint16_t list) { return db_IsInstanceOpen(kDbInstance) && list < db_GetRecordCount(nullptr, kListCount); }

bool ReadU16(uint16_t item, uint16_t* out) {
  uint16_t v = kNone;
  if (!nv_Read(item, &v, sizeof v)) return false;
  *out = v;
  return true;
}

// Item 65 when stored and an entry of this codeplug.
bool SavedEntry(uint16_t* out) {
  uint16_t v = kNone;
  if (!ReadU16(CALL_NV_ADDRESS, &v) || !ValidEntry(v)) return false;
  *out = v;
  return true;
}

// The first non-trunked member of the list's zone, 0xFFFF when none.
uint16_t NonTrunkedMember(uint16_t list) {
  uint16_t member = kNone;
  return cfg_FindNonTrunkedMember(cfg_GetZoneListZoneId(list), &member) ? member : kNone;
}

void SubmitListChange(uint16_t list) { call_SubmitChangeDefault(kOwnNode, kOwnPort, list, nullptr, 0); }

// A restore refused at run time keeps the current selection: it runs at
// every power-up, and a stop here would restart the radio for ever.
void RestoreCompleted(uint32_t result, uint32_t handle, uint32_t, uint32_t, uint32_t) {
  if (result == CALL_OPEN_REFUSED) log_Error(CALL_LOG_RESTORE_REFUSED, HAL_HERE(), result, handle);
}

uint32_t ReadCodeplug(uint32_t id, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

// Step 5: the codeplug's default node.
void SelectDefault() {
  if (!db_IsInstanceOpen(kDbInstance)) SYS_FATAL(kDbInstance, kFieldDefaultNode);
  const auto head = static_cast<uint16_t>(ReadCodeplug(kFieldDefaultNode, kDefaultNodeRecord, 16));
  const auto node = static_cast<uint16_t>(ReadCodeplug(kFieldNodeValue, head, 16));
  const uint32_t kind = ReadCodeplug(kFieldNodeKind, node, 8);
  const auto value = static_cast<uint16_t>(ReadCodeplug(kFieldNodeValue, node, 16));
  if (kind == kNodeChannel) return call_SubmitChannelRestore(value);
  uint16_t member = kNone;
  if (cfg_FindNonTrunkedMember(node, &member)) call_SubmitChannelRestore(member);
  SubmitListChange(value);
}

}  // namespace

void call_LoadSelectionCopy() {
  // The network-change machine and its shutdown hook, once, whichever
  // start comes first: the session machine's changes run through it.
  trk_ChannelContextInit();
  call_SessionTableReset();
  call_SessionMachineReset();
  call_CallPendingReset();
  call_FeatureStateReset();
  g = {};
  g_hook = nullptr;
  uint16_t v = kNone;
  if (ReadU16(CALL_NV_ADDRESS, &v)) g.saved = g.address = v;
  uint8_t flag = 0;
  if (nv_Read(CALL_NV_LIST_FLAG, &flag, sizeof flag)) g.listFlag = flag;
  if (ReadU16(CALL_NV_LIST, &v)) g.list = v;
}

void call_SaveAddress(uint16_t address) {
  if (address == g.saved || !nv_BeginUpdate()) return;
  nv_Write(CALL_NV_ADDRESS, &address, sizeof address);
  nv_EndUpdate(nullptr);
  g.saved = g.address = address;
}

uint16_t call_GetSavedAddress() {
  uint16_t v = kNone;
  return ReadU16(CALL_NV_ADDRESS, &v) ? v : g.address;
}

uint8_t call_ReadSavedList(uint16_t* list) {
  uint8_t flag = 0;
  if (!nv_Read(CALL_NV_LIST_FLAG, &flag, sizeof flag) || flag == 0) return 0;
  uint16_t v = 0;
  if (!ReadU16(CALL_NV_LIST, &v)) v = 0;
  if (!ValidList(v)) return 0;
  *list = v;
  return 1;
}

void call_SetListFlag(uint8_t flag) {
  if (!nv_BeginUpdate()) {
    log_Error(CALL_LOG_LIST_FLAG_UNSAVED, HAL_HERE(), flag, 0);
    return;
  }
  nv_Write(CALL_NV_LIST_FLAG, &flag, sizeof flag);
  nv_EndUpdate(nullptr);
  g.listFlag = flag;
}

void call_SetSavedList(uint16_t list) {
  if (!nv_BeginUpdate()) {
    log_Error(CALL_LOG_LIST_UNSAVED, HAL_HERE(), list, 0);
    return;
  }
  nv_Write(CALL_NV_LIST, &list, sizeof list);
  nv_EndUpdate(nullptr);
  g.list = list;
}

uint16_t call_GetAlternateList(uint16_t list) {
  uint16_t v = kNone;
  if (!ReadU16(CALL_NV_ALTERNATE_LIST, &v) || v == kNone || !ValidList(v)) return list;
  return v;
}

void call_SetAlternateList(uint16_t list, uint32_t node, uint32_t port) {
  if (nv_BeginUpdate()) {
    nv_Write(CALL_NV_ALTERNATE_LIST, &list, sizeof list);
    nv_EndUpdate(nullptr);
  }
  call_SendAlternateList(list, static_cast<uint8_t>(node), static_cast<uint8_t>(port));
}

uint8_t call_RestoreSavedSelection() {
  uint16_t list = kNone;
  const bool has_list = call_ReadSavedList(&list) != 0;
  uint16_t address = kNone;
  if (!SavedEntry(&address)) {
    if (!has_list) return 0;
    address = NonTrunkedMember(list);
  }
  if (address != kNone && !cfg_IsEntryChannelExcluded(address)) call_SubmitChannelRestore(address);
  if (has_list) SubmitListChange(list);
  return 1;
}

void call_SubmitChannelRestore(uint16_t address) {
  if (address == kNone) return;
  call_SubmitCallRequest(1, kOwnNode, kOwnPort, 0, nullptr, RestoreCompleted, &RestoreSessionOps, address, 0, 0,
                         kNone, 0);
}

void call_SetAddressHook(CallAddressHook hook) {
  g_hook = hook;
  SessionSummary s{};
  if (call_GetSessionSummary(&s) == 0) return;
  uint16_t entry = kNone;
  if (s.trunked != 0) {
    entry = call_GetCurrentChannel();
  } else if (s.addrState == 0) {
    entry = s.address;
  }
  if (entry == kNone) return;
  const uint16_t network = cfg_GetEntryNetwork(entry);
  if (network != kNone) call_ApplyAddress(network);
}

void call_ApplyAddress(uint16_t network) {
  if (!cfg_IsNetworkNonPlain(network) && pers_IsHookArmed() && !call_IsSelectionHeld()) pers_FireHook();
  if (g_hook != nullptr) g_hook(network);
}

void call_SelectAtPowerUp(uint8_t flag) {
  // The network-change machine and its shutdown hook, once, whichever
  // start comes first.
  trk_ChannelContextInit();
  uint16_t address = kNone;
  uint16_t list = kNone;
  const bool open = db_IsInstanceOpen(kDbInstance);
  const uint32_t mode = open ? ReadCodeplug(kFieldPowerUpMode, 0, 8) : 0;
  if (flag != 0 && call_RestoreSavedSelection() != 0) return;
  uint16_t v = kNone;
  switch (pers_GetPowerUpSource()) {
    case 0:
    case 5:
      if (pers_GetPowerUpSourceFlag() != 0 || mode == 3) {
        if (SavedEntry(&address)) {
          (void)call_ReadSavedList(&list);
        } else if (call_ReadSavedList(&list) != 0) {
          address = NonTrunkedMember(list);
        }
      } else if (mode == 2) {
        v = static_cast<uint16_t>(ReadCodeplug(kFieldPowerUpList, 0, 16));
        if (ValidList(v)) {
          list = v;
          if (!SavedEntry(&address)) {
            uint16_t member = kNone;
            address = call_IsChannelUsable(list) && cfg_FindListTrunkedMember(list, &member) ? member
                                                                                              : NonTrunkedMember(list);
          }
          if (!ValidEntry(address)) address = kNone;
        }
      } else if (mode == 1) {
        v = static_cast<uint16_t>(ReadCodeplug(kFieldPowerUpEntry, 0, 16));
        if (ValidEntry(v)) address = v;
      }
      break;
    case 2:
    case 7:
      if (ReadU16(CALL_NV_POWERUP, &v) && ValidList(v)) {
        list = v;
        if (!SavedEntry(&address)) address = NonTrunkedMember(list);
      }
      break;
    case 1:
    case 6:
      if (ReadU16(CALL_NV_POWERUP, &v) && ValidEntry(v)) address = v;
      break;
    default:
      break;
  }
  if (address == kNone && list == kNone) return SelectDefault();
  if (address != kNone && !cfg_IsEntryChannelExcluded(address)) {
    call_SaveAddress(address);
    call_SubmitChannelRestore(address);
  }
  if (list == kNone) return call_SetListFlag(0);
  SubmitListChange(list);
}

void call_OnMsg2814(uint8_t flag) { call_SelectAtPowerUp(flag); }

void call_SelectionPersistenceTestReset() {
  g = {};
  g_hook = nullptr;
}
