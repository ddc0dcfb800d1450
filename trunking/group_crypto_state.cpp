#include "trunking/group_crypto_state.h"

#include <cstring>
#include <initializer_list>

#include "calls/channel_selection.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "drivers/radio_inhibit.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/core/pers_startup.h"
#include "pers/services/hub_state.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_network.h"
#include "trunking/group_activity.h"
#include "trunking/identity_texts.h"
#include "trunking/selected_group.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_context.h"
#include "trunking/regroup.h"
#include "trunking/unit_monitor.h"

namespace {

// Network fields (table 0x1C8).
constexpr uint32_t kNetUseAlternate = 0x1C80B;
constexpr uint32_t kNetAlternateKeyMode = 0x1C80C;
constexpr uint32_t kNetGroupKeySources = 0x1C80D;
constexpr uint32_t kNetStickyChoice = 0x1C81C;
constexpr uint32_t kNetPrimaryMode = 0x1C81D;
constexpr uint32_t kNetSecondaryMode = 0x1C81E;
constexpr uint32_t kNetPrimaryKeyGiven = 0x1C81F;
constexpr uint32_t kNetSecondaryKeyGiven = 0x1C820;
constexpr uint32_t kNetPrimaryKeyId = 0x1C821;
constexpr uint32_t kNetAlternateKeyDefault = 0x1C833;
constexpr uint32_t kNetSecondaryKeyId = 0x1C836;
constexpr uint32_t kNetOptionFlag = 0x1C83F;
constexpr uint32_t kNetRegroupMode = 0x1E617;
constexpr uint32_t kNetRegroupKeyId = 0x1E618;
// Talkgroups (table 0x1CA).
constexpr uint32_t kGroupId = 0x1CA02;
constexpr uint32_t kGroupKeyMode = 0x1CA05;
constexpr uint32_t kGroupKeyId = 0x1CA06;
constexpr uint32_t kGroupKeyGiven = 0x1CA07;
constexpr uint32_t kGroupCount = 0x1CAFF;
// Channels.
constexpr uint32_t kChannelGroup = 0x10525;
constexpr uint32_t kChannelNetwork = 0x10518;
// The key list (table 0x1DE).
constexpr uint32_t kKeyListKeyNumber = 0x1DE01;
constexpr uint32_t kKeyListCount = 0x1DEFF;
// Global key settings (table 0x1DF, record 0).
constexpr uint32_t kKeyCodeplugDependent = 0x1DF00;
constexpr uint32_t kKeyEraseOnEmergency = 0x1DF01;
constexpr uint32_t kKeyEraseOnInhibit = 0x1DF02;
constexpr uint32_t kKeyShowName = 0x1DF03;
constexpr uint32_t kCodeplugKeyId = 0x1DF08;
constexpr uint32_t kCodeplugKeyStorage = 0x1DF09;
constexpr uint32_t kCodeplugKeyBytes = 0x1DF0A;
constexpr uint32_t kCodeplugKeyKind = 0x1DF0B;
// The emergency profile's forced clear (table 0x135).
constexpr uint32_t kEmergencyForcedClear = 0x13521;

constexpr uint16_t kNetworkTypeConventionalPlain = 1;
// The key commands' fields: 0x2808's (messages/pers.h); 0x2809 carries its
// record where 0x2808 does.
constexpr uint32_t kKeyCommandRecordOffset = KEY_LIST_DEFAULT_AT_RECORD;
constexpr uint32_t kKeyCommandFlagOffset = KEY_LIST_DEFAULT_AT_FLAG;
constexpr uint32_t kEraseCheckType = 3;
constexpr uint32_t kMaxCodeplugKey = 32;

// The codeplug key kinds: algorithm id and key length.
struct CodeplugKeyKind {
  uint8_t algorithm;
  uint16_t length;
};
constexpr CodeplugKeyKind kCodeplugKeyKinds[] = {{0xAA, 5}, {0x81, 8}, {0x84, 32}};

struct State {
  KeySelection main;
  KeySelection alternate;
  KeySelectionExtras x;
  uint8_t lastCapability[TRK_CRYPTO_CAPABILITY_SIZE];
  bool capabilitySent;
  uint8_t lastState[TRK_CRYPTO_STATE_SIZE];
  uint32_t lastReason;
  bool stateSent;
  uint8_t lastCpReport[TRK_CRYPTO_CP_REPORT_SIZE];
  uint32_t cpReports;
};
State g;
void NoticeOwn(const char*, uint32_t, const uint32_t*) {}
TrkCryptoNoticeFn g_notice = NoticeOwn;

// Every entry of another module starts here: the entry notice told.
void Entry(const char* name, std::initializer_list<uint32_t> args = {}) {
  g_notice(name, static_cast<uint32_t>(args.size()), args.begin());
}

uint32_t Field(uint32_t id, uint16_t record, uint32_t bits) { return cfg_Read(id, record, bits); }

bool IsPlainNetwork(uint16_t network) {
  return network == CFG_NONE || cfg_GetNetworkType(network) == kNetworkTypeConventionalPlain;
}

void PutAddress(uint8_t* b) {
  b[8] = 4;
  b[9] = 2;
  b[10] = sys_LocalNodeId();
  b[11] = 2;
}

template <uint32_t N>
void Send(uint32_t task, uint16_t id, uint8_t (&b)[N]) {
  auto* head = reinterpret_cast<TaskMessage*>(b);
  *head = {static_cast<uint16_t>(N), id, MSG_KIND_PLAIN};
  sys_SendCopy(task, head);
}

/// Loading ///

void ResetMain(uint32_t kind) {
  KeySelection& m = g.main;
  m.mode = 0;
  m.keyGiven = 1;
  m.keyId = 0;
  m.pending = kind == TRK_KEY_LOAD_PLAIN ? 1 : 0;
  m.inGroupCall = 0;
  m.groupId = 0;
}

// The key sources of a talkgroup record on a network into sel. Records come
// from the codeplug and the selection modules; one beyond the table is
// logged and loads nothing (a read there would stop the radio).
void LoadRecord(KeySelection* sel, uint16_t record, uint16_t network) {
  if (IsPlainNetwork(network)) return;
  cfg_CheckOpen(kGroupCount);
  const uint16_t count = db_GetRecordCount(nullptr, kGroupCount);
  if (record >= count) {
    log_Error(TRK_LOG_CRYPTO_GROUP_RECORD, HAL_HERE(), record, count);
    return;
  }
  const auto group = static_cast<uint16_t>(Field(kGroupId, record, 16));
  sel->inGroupCall = trk_IsMemberOfGroupCall(group) ? 1 : 0;
  if (Field(kNetGroupKeySources, network, 1) == 0 && sel->inGroupCall == 0) {
    trk_LoadNetworkKeySelection(1, network, sel);
    sel->groupId = group;
    return;
  }
  sel->groupId = 0;
  uint32_t kind = 0;
  uint32_t value = 0;
  if (trk_GetActivityAlias(record, network, &kind, &value)) {
    sel->mode = kind;
    sel->keyId = static_cast<uint16_t>(value);
    return;
  }
  if (trk_IsOnRegroupChannel()) {
    sel->mode = Field(kNetRegroupMode, network, 8);
    if (sel->mode != 0) sel->keyId = static_cast<uint16_t>(Field(kNetRegroupKeyId, network, 16));
    return;
  }
  sel->mode = Field(kGroupKeyMode, record, 8);
  if (sel->mode != 0) {
    sel->keyGiven = Field(kGroupKeyGiven, record, 1);
    sel->keyId = static_cast<uint16_t>(Field(kGroupKeyId, record, 16));
  }
  sel->groupId = group;
}

void ReadNetworkOptions(uint16_t network) {
  KeySelectionExtras& x = g.x;
  g.alternate.mode = 0;
  g.alternate.keyGiven = 0;
  g.alternate.keyId = 0;
  if (IsPlainNetwork(network)) {
    x.useAlternate = x.alternateKeyMode = x.stickyChoice = x.optionFlag = 0;
    x.alternateKeyDefault = 0;
    return;
  }
  x.useAlternate = static_cast<uint8_t>(Field(kNetUseAlternate, network, 1));
  trk_LoadNetworkKeySelection(x.useAlternate, network, &g.alternate);
  x.alternateKeyMode = static_cast<uint8_t>(Field(kNetAlternateKeyMode, network, 1));
  x.alternateKeyDefault =
      x.alternateKeyMode == 0 ? static_cast<uint16_t>(Field(kNetAlternateKeyDefault, network, 16)) : uint16_t{0};
  x.stickyChoice = static_cast<uint8_t>(Field(kNetStickyChoice, network, 1));
  x.optionFlag = static_cast<uint8_t>(Field(kNetOptionFlag, network, 1));
}

/// Resolution and reports ///

void SendCpReport();

void Resolve(KeySelection* sel, bool report) {
  const TrkKeyResolution r = trk_ResolveKeySelection(*sel, g.x);
  sel->keyState = r.keyState;
  sel->keyRef = r.keyRef;
  if (r.keyState != 0 && r.keyRef == 0) log_Error(TRK_LOG_CRYPTO_NO_KEY_NUMBER, HAL_HERE(), sel->mode, 0);
  if (!report) return;
  if (sel == &g.alternate) log_Error(TRK_LOG_CRYPTO_ALTERNATE_REPORT, HAL_HERE(), sel->mode, sel->keyRef);
  SendCpReport();
}

// Message 0x1861 (28 bytes, to the CP task), from the main record:
//   OFFSET SIZE FIELD
//   0      8    head
//   8      2    keyRef
//   12     4    keyState
//   16     2    groupId
//   20     4    1 when keyState is not 0, else 1 when the selection is held
//               and secureSwitch is set, else 0
//   24     1    pending
//   25     1    selection held
// Not sent in PERS mode 1 (see the header).
void SendCpReport() {
  const KeySelection& m = g.main;
  const bool held = call_IsSelectionHeld();
  uint8_t b[TRK_CRYPTO_CP_REPORT_SIZE] = {};
  sys_PutBe16(b + 8, m.keyRef);
  sys_PutBe32(b + 12, m.keyState);
  sys_PutBe16(b + 16, m.groupId);
  sys_PutBe32(b + 20, m.keyState != 0 || (held && m.secureSwitch != 0) ? 1 : 0);
  b[24] = m.pending;
  b[25] = held ? 1 : 0;
  auto* head = reinterpret_cast<TaskMessage*>(b);
  *head = {static_cast<uint16_t>(sizeof b), TRK_MSG_CRYPTO_CP_REPORT, MSG_KIND_PLAIN};
  std::memcpy(g.lastCpReport, b, sizeof b);
  if (pers_GetMode() == PERS_MODE_RADIO) return;
  ++g.cpReports;
  sys_SendCopy(TASK_CP, head);
}

bool ToggleAllowed() { return g.x.hwSwitchPresent == 0 && (g.main.mode == 1 || call_IsSelectionHeld()); }

void WriteVariable(uint16_t index, const KeySelection& sel) {
  uint8_t b[4];
  trk_EncodeKeySelectionVariable({sel.secureSwitch, sel.spare, sel.defaultKey}, b);
  if (!nv_BeginUpdate()) return;  // the store is not loaded yet: nothing can be kept
  nv_Write(index, b, sizeof b);
  nv_EndUpdate(nullptr);
}

void ReadVariable(uint16_t index, KeySelection* sel) {
  uint8_t b[4] = {};
  (void)nv_Read(index, b, sizeof b);
  const TrkKeySelectionVariable v = trk_DecodeKeySelectionVariable(b);
  sel->secureSwitch = v.secureSwitch;
  sel->spare = v.spare;
  sel->defaultKey = v.defaultKey;
}

void SendKeyCommandReport(uint32_t code) {
  uint8_t b[TRK_CRYPTO_KEY_COMMAND_SIZE] = {};
  PutAddress(b);
  sys_PutBe32(b + 28, code);
  Send(TASK_PERS, TRK_MSG_CRYPTO_KEY_COMMAND, b);
}

void EndKeyCommand(uint32_t code) {
  SendKeyCommandReport(code);
  trk_SendCryptoCapability();
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
}

// The key number of a key list record named by a request (user interface,
// serial command protocol): one at or beyond the table's count is refused.
bool KeyListKey(uint32_t record, uint16_t* key) {
  cfg_CheckOpen(kKeyListCount);
  const uint16_t count = db_GetRecordCount(nullptr, kKeyListCount);
  if (record >= count) {
    log_Error(TRK_LOG_KEY_LIST_RECORD, HAL_HERE(), record, count);
    return false;
  }
  *key = static_cast<uint16_t>(Field(kKeyListKeyNumber, static_cast<uint16_t>(record), 16));
  return true;
}

bool KeyCommandHas(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(TRK_LOG_KEY_COMMAND_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

void EraseAllKeys() {
  kmm_KeyRefErase(KMM_ERASE_ALL);
  kmm_KeyRefSave();
}

void ReportAfterChange() {
  Resolve(&g.main, true);
  trk_SendCryptoCapability();
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
}

void InhibitOnPers(void* args) {
  uint32_t state = 0;
  std::memcpy(&state, args, sizeof state);
  if (state == IO_INHIBIT_KILLED && Field(kKeyEraseOnInhibit, 0, 1) != 0) EraseAllKeys();
}

// CP task: only posts.
void InhibitChanged(const uint32_t* state) {
  void* args = sys_PostCall(TASK_PERS, InhibitOnPers, sizeof *state);
  std::memcpy(args, state, sizeof *state);
  sys_PostCommit(TASK_PERS);
}

void RegisterInhibitOnCp(void*) { io_AddInhibitListener(InhibitChanged); }

void SetSwitch(uint8_t on) {
  g.main.secureSwitch = on;
  Resolve(&g.main, true);
  WriteVariable(TRK_NV_MAIN_KEY_SELECTION, g.main);
  pers_SendStatusEvent(13, on != 0 ? 0 : 1, 0, 1);
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
}

void ResetMainForCall() {
  ResetMain(TRK_KEY_LOAD_GROUP_CHANGE);
  g.main.groupRecord = 0;
}

void LoadGroupKeySelection(uint16_t groupRecord, uint32_t kind, uint16_t choice);

void ReportCallSelection() {
  Resolve(&g.main, true);
  trk_SendCryptoCapability();
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
  pers_NotifyGroupApplied();
}

}  // namespace

TrkKeyResolution trk_ResolveKeySelection(const KeySelection& sel, const KeySelectionExtras& x) {
  uint32_t secure = sel.mode;
  if (x.forcedClear != 0) {
    secure = 0;
  } else if (sel.mode == 1) {
    secure = (x.hwSwitchPresent != 0 ? x.hwSwitch : sel.secureSwitch) != 0 ? 1 : 0;
  }
  const uint16_t key = sel.keyGiven != 0 ? sel.keyId : sel.defaultKey != 0 ? sel.defaultKey : sel.keyId;
  if (secure == 0) return {0, key};
  uint32_t ref = 0;
  return {kmm_KeyRefFindByStorage(&ref, key, 0, 1, 1) ? 1u : 2u, key};
}

void trk_LoadNetworkKeySelection(uint32_t primary, uint16_t network, KeySelection* sel) {
  sel->mode = Field(primary != 0 ? kNetPrimaryMode : kNetSecondaryMode, network, 8);
  if (sel->mode == 0) return;
  sel->keyGiven = Field(primary != 0 ? kNetPrimaryKeyGiven : kNetSecondaryKeyGiven, network, 1);
  sel->keyId = static_cast<uint16_t>(Field(primary != 0 ? kNetPrimaryKeyId : kNetSecondaryKeyId, network, 16));
}

void trk_LoadGroupKeySelection(uint16_t groupRecord, uint32_t kind, uint16_t choice) {
  Entry("trk_LoadGroupKeySelection", {groupRecord, kind, choice});
  LoadGroupKeySelection(groupRecord, kind, choice);
}

void trk_ApplySelectedGroup(uint16_t groupRecord) {
  Entry("trk_ApplySelectedGroup", {groupRecord});
  LoadGroupKeySelection(groupRecord, TRK_KEY_LOAD_GROUP_CHANGE, 0);
  // This one report carries name state 3.
  const uint8_t show = g.x.showKeyName;
  g.x.showKeyName = 0;
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
  g.x.showKeyName = show;
  pers_NotifyGroupApplied();
}

namespace {

void LoadGroupKeySelection(uint16_t groupRecord, uint32_t kind, uint16_t choice) {
  ResetMain(kind);
  KeySelection& m = g.main;
  if (kind == TRK_KEY_LOAD_UNIT_MONITOR) {
    m.groupId = groupRecord;
    g.x.stickyChoice = 0;
    m.keyId = trk_GetRadioUnitMonitorKeyRef();
    if (m.keyId != 0) m.mode = 2;
    Resolve(&m, true);
    return;
  }
  const uint16_t network = trk_GetCurrentNetworkIndex();
  LoadRecord(&m, groupRecord, network);
  if (kind != TRK_KEY_LOAD_PLAIN && !trk_IsP25DigitalActive()) m.mode = 0;
  ReadNetworkOptions(network);
  Resolve(&g.alternate, false);
  if (kind == TRK_KEY_LOAD_GROUP_CHANGE) {
    Resolve(&m, true);
    m.groupRecord = groupRecord;
  } else if (choice == 0) {
    m.keyState = 0;
    m.keyRef = 0;
  } else if (choice == TRK_KEY_NONE_ALLOWED) {
    m.keyState = 2;
    m.keyRef = TRK_KEY_NONE_ALLOWED;
  } else {
    Resolve(&m, true);
    if (g.x.stickyChoice != 0 && choice != m.keyRef) {
      m.keyRef = TRK_KEY_CHOICE_REFUSED;
      if (choice != TRK_KEY_CHOICE_REFUSED) m.keyState = 1;
    } else {
      m.keyRef = choice;
      m.keyState = 1;
    }
  }
  trk_SendCryptoCapability();
}

}  // namespace

uint16_t trk_ReapplySelectedGroup() {
  const uint16_t record = trk_GetSelectedGroupRecord();
  trk_ApplySelectedGroup(record);
  return record;
}

void trk_SetChosenKey(uint16_t key) {
  g.main.keyState = key == 0 ? 0 : 1;
  g.main.keyRef = key;
  SendCpReport();
}

uint16_t trk_GetSelectedKeyRef() { return g.main.keyRef; }

uint16_t trk_GetAlternateKeyRef() {
  if (g.x.alternateKeyMode == 0) return g.x.alternateKeyDefault;
  return g.alternate.keyState != 0 ? g.alternate.keyRef : uint16_t{0};
}

// The answer (8 bytes): byte 1, byte 0, u16 channel, byte (keyState != 0),
// byte stickyChoice, u16 keyRef. A channel beyond the table loads nothing.
void trk_AnswerChannelKeyQuery(uint16_t* channel) {
  Entry("trk_AnswerChannelKeyQuery", {static_cast<uint32_t>(*channel)});
  KeySelection copy = g.main;
  if (cfg_IsValidChannelIndex(*channel, nullptr)) {
    const auto record = static_cast<uint16_t>(Field(kChannelGroup, *channel, 16));
    const auto network = static_cast<uint16_t>(Field(kChannelNetwork, *channel, 16));
    LoadRecord(&copy, record, network);
  }
  Resolve(&copy, false);
  uint8_t b[TRK_CHANNEL_KEY_RECORD_SIZE] = {};
  b[0] = 1;
  b[1] = 0;
  sys_PutBe16(b + 2, *channel);
  b[4] = copy.keyState != 0 ? 1 : 0;
  b[5] = g.x.stickyChoice;
  sys_PutBe16(b + 6, copy.keyRef);
  trk_PostChannelKeyRecord(b);
}

bool trk_KeySelectionDefined() { return g.main.keyState != 2; }

void trk_SecureSwitchSet(uint8_t on) { SetSwitch(on != 0 ? 1 : 0); }

uint32_t trk_SecureSwitchToggle() {
  if (!ToggleAllowed() || g.main.pending != 0) return 2;
  SetSwitch(g.main.secureSwitch != 0 ? 0 : 1);
  return 0;
}

void trk_HardwareSwitchSet(uint8_t position) {
  const bool changed = g.x.hwSwitch != position;
  g.x.hwSwitchPresent = 1;
  g.x.hwSwitch = position;
  if (g.main.mode != 1 || !changed) return;
  Resolve(&g.main, true);
  pers_SendStatusEvent(13, position != 0 ? 0 : 1, 15, 1);
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
}

uint32_t trk_GetSecureMode() { return g.main.mode; }
uint8_t trk_GetSecureSwitch() { return g.main.secureSwitch; }

void trk_SetUnitCallKeySelection(uint16_t key) {
  Entry("trk_SetUnitCallKeySelection", {static_cast<uint32_t>(key)});
  ResetMainForCall();
  if (key != 0) {
    g.main.mode = 2;
    g.main.keyId = key;
  }
  ReportCallSelection();
}

void trk_ClearKeySelection(uint8_t forceClear) {
  Entry("trk_ClearKeySelection", {static_cast<uint32_t>(forceClear)});
  // The reset leaves mode 0, which also forces clear off P25 digital operation.
  ResetMainForCall();
  ReportCallSelection();
}

// Message 0x1CBA (36 bytes, to PERS), sent only when it differs from the
// last one sent:
//   OFFSET SIZE FIELD
//   8      4    address {4, 2, local node, 2}
//   12     1    keyState != 0
//   16     4    3 when toggling is allowed, else 0
//   20     4    0 when keyGiven, else 3
//   24     1    key management's key-present flag
//   28     4    0 when keyGiven, else 3 when defaultKey is not 0, else 0
//   32     1    keyState != 0
void trk_SendCryptoCapability() {
  const KeySelection& m = g.main;
  uint8_t b[TRK_CRYPTO_CAPABILITY_SIZE] = {};
  PutAddress(b);
  b[12] = m.keyState != 0 ? 1 : 0;
  sys_PutBe32(b + 16, ToggleAllowed() ? 3 : 0);
  sys_PutBe32(b + 20, m.keyGiven != 0 ? 0 : 3);
  b[24] = kmm_KeyPresentFlag();
  sys_PutBe32(b + 28, m.keyGiven != 0 ? 0 : m.defaultKey != 0 ? 3 : 0);
  b[32] = m.keyState != 0 ? 1 : 0;
  if (g.capabilitySent && std::memcmp(b + 8, g.lastCapability + 8, sizeof b - 8) == 0) return;
  std::memcpy(g.lastCapability, b, sizeof b);
  g.capabilitySent = true;
  Send(TASK_PERS, TRK_MSG_CRYPTO_CAPABILITY, b);
}

// Message 0x1CBB (48 bytes, to PERS):
//   OFFSET SIZE FIELD
//   8      4    address {4, 2, local node, 2}
//   12     4    name state: 0 named, 1 unnamed, 3 names not shown
//   16     1    name length
//   17     14   name
//   32     4    flags: bit 0 key missing, bit 1 the unused alternate's key missing
//   36     4    1 when no key is allowed for a pending selection or its key is missing
//   40     4    secure: 3 when a key is chosen, else 0
//   44     2    0xFFFF
// Not sent when reason and content equal the last ones sent, nor while an
// announced radio unit monitor runs.
void trk_ReportGroupCryptoState(uint32_t reason, uint16_t key) {
  KeySelection& m = g.main;
  const bool held = call_IsSelectionHeld();
  uint32_t nameState = 1;
  char name[TRK_KEY_NAME_MAX + 1] = {};
  uint8_t nameLength = 0;
  uint32_t flags = 0;
  uint32_t word36 = 0;
  bool chosen = false;
  auto lookUpName = [&](uint16_t k) {
    uint8_t length = 0;
    if (!trk_GetKeyName(k, name, sizeof name, &length)) return false;
    nameLength = length > TRK_KEY_NAME_MAX ? uint8_t{TRK_KEY_NAME_MAX} : length;
    nameState = 0;
    return true;
  };
  if (reason == TRK_CRYPTO_KEY_PENDING || reason == TRK_CRYPTO_KEY_CONFIRMED) {
    if (key != 0 && key != TRK_KEY_NONE_ALLOWED) (void)lookUpName(key);
    if (reason == TRK_CRYPTO_KEY_PENDING) {
      if (key == TRK_KEY_NONE_ALLOWED) {
        m.keyState = 2;
        word36 = 1;
      } else {
        m.keyState = key == 0 ? 0 : 1;
      }
      m.pending = 1;
    } else {
      if (key == TRK_KEY_NONE_ALLOWED) {
        log_Error(TRK_LOG_CRYPTO_CONFIRM_NONE, HAL_HERE(), m.keyState, 0);
      } else {
        m.keyState = key == 0 ? 0 : 1;
      }
      m.pending = 0;
    }
    chosen = key != 0;
  } else if (reason == TRK_CRYPTO_GROUP_CHANGED) {
    if (m.pending != 0 && m.groupId != 0) LoadGroupKeySelection(m.groupRecord, TRK_KEY_LOAD_GROUP_CHANGE, 0);
    if (m.keyState == 2 && m.pending == 0) flags |= 1;
    m.pending = 0;
    chosen = m.keyState != 0 && !held;
  } else if (m.keyState != 0) {
    const bool considered = !held || (m.pending != 0 && m.keyState == 1);
    if (considered) {
      if (m.keyRef == TRK_KEY_CHOICE_REFUSED) return;
      if (m.keyRef != TRK_KEY_NONE_ALLOWED) {
        if (key == 0) log_Error(TRK_LOG_CRYPTO_NO_KEY_NAME, HAL_HERE(), key, reason);
        if (!lookUpName(key) && m.inGroupCall == 0 && m.pending == 0)
          log_Error(TRK_LOG_CRYPTO_NO_KEY_NAME, HAL_HERE(), key, reason);
      }
      chosen = true;
    }
    if (m.keyState == 2) {
      if (m.pending != 0) {
        word36 = 1;
      } else {
        flags |= 1;
      }
    }
  }
  if (g.x.showKeyName == 0) nameState = 3;
  if (g.x.useAlternate == 0 && g.alternate.keyState == 2) flags |= 2;
  uint32_t secure = chosen ? 3 : 0;
  if (!trk_IsP25DigitalActive() && m.pending == 0) {
    flags = 0;
    secure = 0;
  }
  uint8_t b[TRK_CRYPTO_STATE_SIZE] = {};
  PutAddress(b);
  sys_PutBe32(b + 12, nameState);
  b[16] = nameLength;
  std::memcpy(b + 17, name, nameLength);
  sys_PutBe32(b + 32, flags);
  sys_PutBe32(b + 36, word36);
  sys_PutBe32(b + 40, secure);
  sys_PutBe16(b + 44, 0xFFFF);
  if (g.stateSent && reason == g.lastReason && std::memcmp(b + 8, g.lastState + 8, sizeof b - 8) == 0) return;
  if (trk_IsRadioUnitMonitorAnnounced()) return;
  std::memcpy(g.lastState, b, sizeof b);
  g.lastReason = reason;
  g.stateSent = true;
  Send(TASK_PERS, TRK_MSG_CRYPTO_STATE, b);
}

// 0x2808: with the flag, the key list record's key number becomes the
// default key (variable 13 written, report 0); in both cases the key is
// resolved again and reported.
void trk_KeyListDefaultMessage(TaskMessage* m) {
  if (!KeyCommandHas(m, kKeyCommandFlagOffset + 1)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  uint16_t key = 0;
  if (!KeyListKey(sys_GetBe16(b + kKeyCommandRecordOffset), &key)) return EndKeyCommand(TRK_KEY_CMD_FAILED);
  if (b[kKeyCommandFlagOffset] != 0) {
    g.main.defaultKey = key;
    WriteVariable(TRK_NV_MAIN_KEY_SELECTION, g.main);
    SendKeyCommandReport(TRK_KEY_CMD_DEFAULT_RESTORED);
  }
  Resolve(&g.main, true);
  trk_SendCryptoCapability();
  trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, g.main.keyRef);
}

// 0x2809: the key of the key list record is marked in key management and the
// table saved (report 3); no such key: report 5.
void trk_KeyListSelectMessage(TaskMessage* m) {
  if (!KeyCommandHas(m, kKeyCommandRecordOffset + 2)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  uint16_t key = 0;
  uint32_t ref = 0;
  if (!KeyListKey(sys_GetBe16(b + kKeyCommandRecordOffset), &key) || !kmm_KeyRefFindByStorage(&ref, key, 0, 1, 1))
    return EndKeyCommand(TRK_KEY_CMD_FAILED);
  kmm_KeyRefMark(ref);
  kmm_KeyRefSave();
  EndKeyCommand(TRK_KEY_CMD_SELECTED);
}

void trk_KeyDefaultClear() {
  g.main.defaultKey = 0;
  g.alternate.defaultKey = 0;
  WriteVariable(TRK_NV_MAIN_KEY_SELECTION, g.main);
  WriteVariable(TRK_NV_ALTERNATE_KEY_SELECTION, g.alternate);
  EndKeyCommand(TRK_KEY_CMD_DEFAULT_CLEARED);
}

void trk_KeysErase() {
  KmmEraseCheck check{};
  kmm_KeyEraseCheck(kEraseCheckType, &check);
  if (check.ok == 0) return EndKeyCommand(TRK_KEY_CMD_FAILED);
  // Saved before "erased" is reported, so a restart cannot bring them back.
  EraseAllKeys();
  EndKeyCommand(TRK_KEY_CMD_ERASED);
}

// A wrong kind or length is a codeplug fault and stops the radio; a full key
// table is a run-time state: logged, and the radio goes on without the key.
void trk_LoadCodeplugKey() {
  const auto keyId = static_cast<uint16_t>(Field(kCodeplugKeyId, 0, 16));
  if (keyId == 0) return;
  const auto storage = static_cast<uint16_t>(Field(kCodeplugKeyStorage, 0, 16));
  const uint32_t kind = Field(kCodeplugKeyKind, 0, 8);
  if (kind >= sizeof kCodeplugKeyKinds / sizeof kCodeplugKeyKinds[0]) SYS_FATAL(TRK_FATAL_CODEPLUG_KEY_KIND, kind);
  const CodeplugKeyKind k = kCodeplugKeyKinds[kind];
  uint8_t key[kMaxCodeplugKey + 1] = {};
  const uint16_t length = db_ReadArray(nullptr, kCodeplugKeyBytes, 0, sizeof key, DB_ARRAY_BYTES, key, 0);
  if (length != k.length) {
    std::memset(key, 0, sizeof key);
    SYS_FATAL(TRK_FATAL_CODEPLUG_KEY_LENGTH, length);
  }
  uint32_t ref = 0;
  const bool created = kmm_KeyRefCreate(&ref, 1, k.algorithm, storage, keyId, 4, key, length, nullptr, 0);
  std::memset(key, 0, sizeof key);
  if (!created) log_Error(TRK_LOG_KEY_TABLE_FULL, HAL_HERE(), storage, keyId);
}

void trk_NoteEmergencyStart(const EmergencyRecord*) {
  Entry("trk_NoteEmergencyStart");
  if (Field(kKeyEraseOnEmergency, 0, 1) == 0) return;
  EraseAllKeys();
  g.x.forcedClear = 1;
  ReportAfterChange();
}

void trk_GroupOverrideApply() {
  Entry("trk_GroupOverrideApply");
  const uint16_t network = trk_GetCurrentNetworkIndex();
  if (!cfg_HasRecord(kEmergencyForcedClear, network) || Field(kEmergencyForcedClear, network, 16) == 0) return;
  g.x.forcedClear = 1;
  ReportAfterChange();
}

void trk_GroupOverrideRemove() {
  Entry("trk_GroupOverrideRemove");
  if (g.x.forcedClear == 0) return;
  g.x.forcedClear = 0;
  ReportAfterChange();
}

void trk_GroupCryptoStartup() {
  kmm_KeyTableLoad();
  if (Field(kKeyCodeplugDependent, 0, 1) != 0) kmm_KeyTableStartupAction();
  ReadVariable(TRK_NV_MAIN_KEY_SELECTION, &g.main);
  ReadVariable(TRK_NV_ALTERNATE_KEY_SELECTION, &g.alternate);
  g.x.showKeyName = static_cast<uint8_t>(Field(kKeyShowName, 0, 1));
  sys_PostCallNoArgs(TASK_CP, RegisterInhibitOnCp);
  g.x.hwSwitchPresent = 0;
  g.x.forcedClear = 0;
  // Nothing else loads the codeplug key: it is loaded with the key tables.
  trk_LoadCodeplugKey();
}

void trk_EncodeKeySelectionVariable(const TrkKeySelectionVariable& v, uint8_t* out) {
  out[0] = v.secureSwitch;
  out[1] = v.spare;
  sys_PutBe16(out + 2, v.defaultKey);
}

TrkKeySelectionVariable trk_DecodeKeySelectionVariable(const uint8_t* in) {
  return {in[0], in[1], sys_GetBe16(in + 2)};
}

TrkCryptoView trk_GroupCryptoTestView() {
  TrkCryptoView v{g.main, g.alternate, g.x, {}, g.cpReports};
  std::memcpy(v.lastCpReport, g.lastCpReport, sizeof v.lastCpReport);
  return v;
}

void trk_GroupCryptoTestSet(const KeySelection& main, const KeySelectionExtras& extras) {
  g.main = main;
  g.x = extras;
}

void trk_GroupCryptoPowerUp() { g = State{}; }
void trk_GroupCryptoTestReset() { trk_GroupCryptoPowerUp(); }
TrkCryptoNoticeFn trk_GroupCryptoNoticeOwn() { return NoticeOwn; }
TrkCryptoNoticeFn trk_GroupCryptoNoticeTestSet(TrkCryptoNoticeFn fn) { return sys_HookSet(g_notice, fn, NoticeOwn); }
