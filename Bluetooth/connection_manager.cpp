#include "Bluetooth/connection_manager.h"

#include <cstring>

#include "Bluetooth/accessory_commands.h"
#include "Bluetooth/bt_api.h"
#include "Bluetooth/bt_api_test.h"
#include "Bluetooth/bt_manager_test.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

/// State ///

struct ReconnectEntry {
  uint64_t address;
  uint64_t lossMs;  // 0 until the first look
  uint64_t lastMs;  // the last attempt
  uint8_t attempts;
};

struct ReconnectTable {
  uint8_t count;
  ReconnectEntry entries[BT_RECONNECT_MAX];
  uint8_t runAttempts;
  uint8_t runConnected;
};

enum TableId : uint32_t { kLost = 0, kStartup = 1, kResume = 2 };

struct Manager {
  uint8_t started;
  uint32_t powerState;
  uint32_t phase;
  uint32_t action;
  uint32_t step;  // 0 at an action's first run
  BtDevRecord target;
  uint32_t connState;
  uint64_t targetAddress;
  uint32_t pinSource;
  uint8_t stopRequested;
  uint8_t suspended;
  PathHookDone shutdownDone;
  uint8_t mode;
  uint8_t alwaysConfirm;
  uint8_t multiDevice;
  uint8_t reconnectOnLoss;
  uint8_t askUserForPin;
  ReconnectTable tables[3];
  uint32_t lastFlags;
  uint32_t disconnected;  // action 8's count
};

Manager g;

struct Timer {
  SwTimer* timer;
  SwStartCount starts;
};
Timer g_supervision;
Timer g_retry;
Timer g_second;

enum PowerState : uint32_t { kOff = 0, kPowering = 1, kSearching = 2, kReady = 4 };

enum Event : uint32_t {
  kEvReport = 0,
  kEvConnected = 1,
  kEvFailed = 2,
  kEvCycleEnded = 3,
  kEvPaired = 4,
  kEvPairFailed = 5,
  kEvUnpaired = 6,
  kEvUnpairFailed = 7,
  kEvDisconnected = 8,
  kEvDisconnectFailed = 9,
  kEvAccepted = 10,
  kEvDeclined = 11,
  kEvPinRequested = 12,
  kEvPinAnswered = 13,
  kEvPinCancelled = 14,
  kEvCancel = 15,
  kEvCycleStopped = 16,
};

constexpr uint32_t kReasonConnected = 4;
constexpr uint32_t kReasonFailed = 5;
constexpr uint32_t kReasonLost = 8;
constexpr uint32_t kReasonForgotten = 10;
constexpr uint32_t kReasonNoProfiles = 20;

/// Small helpers ///

bool Supervised(uint32_t cs) {
  return cs == BT_CS_PAIRING || cs == BT_CS_CONNECTING || cs == BT_CS_DISCONNECTING || cs == BT_CS_UNPAIRING ||
         cs == BT_CS_SECOND;
}
bool PinStep(uint32_t cs) {
  return cs == BT_CS_PIN_REQUESTED || cs == BT_CS_PIN_USER || cs == BT_CS_PIN_FAILED || cs == BT_CS_PIN_ANSWERED;
}
bool CycleLike(uint32_t a) { return a == 4 || a == 6 || a == 7 || a == 10; }
bool IsFlagged(uint64_t address) { return (address & BT_DEV_DATA_FLAG) != 0; }

void TimerStart(Timer& t, uint32_t ms) {
  sys_StartCountBump(&t.starts);
  if (t.timer != nullptr) sys_TimerStart(t.timer, ms);
}
void TimerStop(Timer& t) {
  sys_StartCountBump(&t.starts);
  if (t.timer != nullptr) (void)sys_TimerStop(t.timer);
}

void SetPower(uint32_t ps) {
  g.powerState = ps;
  if (ps == kPowering || ps == kSearching) {
    TimerStart(g_supervision, BT_SUPERVISION_MS);
  } else {
    TimerStop(g_supervision);
  }
}

void ListChanged(uint8_t position, uint8_t move);

void SetConn(uint32_t cs) {
  g.connState = cs;
  if (Supervised(cs)) {
    TimerStart(g_supervision, BT_SUPERVISION_MS);
  } else {
    TimerStop(g_supervision);
  }
  if (cs == BT_CS_IDLE) ListChanged(0, 0);
}

uint8_t AnyConnected() {
  uint64_t a;
  return bt_DevFirstConnected(&a);
}

void CopyText(char* dst, const char* src, uint32_t max) {
  uint32_t n = 0;
  if (src != nullptr) {
    while (n < max && src[n] != '\0') n++;
    memcpy(dst, src, n);
  }
  dst[n] = '\0';
}

/// Messages ///

TaskMessage* NewMessage(uint16_t id, uint32_t size, bool address) {
  auto* m = static_cast<TaskMessage*>(sys_Calloc(1, size));
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  m->kind = MSG_KIND_HEAP_BUILT;
  if (address) {
    auto* b = reinterpret_cast<uint8_t*>(m);
    b[8] = b[10] = sys_LocalNodeId();
  }
  return m;
}

void Send(TaskMessage* m) { sys_SendMessage(TASK_PERS, m->id, m); }

void PutName(uint8_t* at, uint8_t* lengthAt, const char* name) {
  char text[BT_TEXT_CHARS + 1];
  CopyText(text, name, BT_TEXT_CHARS);
  const size_t n = strlen(text);
  memcpy(at, text, n);
  *lengthAt = static_cast<uint8_t>(n);
}

void ListChanged(uint8_t position, uint8_t move) {
  if (g.suspended != 0) return;
  TaskMessage* m = NewMessage(BT_MSG_LIST, BT_MSG_SMALL_SIZE, false);
  msg_BtPairedPut(reinterpret_cast<uint8_t*>(m), {position, move, static_cast<uint8_t>(bt_DevStoredCount())});
  Send(m);
}

void SearchProgress(uint8_t running) {
  if (g.suspended != 0) return;
  TaskMessage* m = NewMessage(BT_MSG_SEARCH, BT_MSG_SMALL_SIZE, false);
  msg_BtSearchPut(reinterpret_cast<uint8_t*>(m), {static_cast<uint8_t>(bt_DevSelectableCount()), running});
  Send(m);
}

uint32_t Flags() {
  const bool any = !bt_DevListIsEmpty();
  const bool connected = AnyConnected() != 0;
  uint32_t f = 0x40;
  if (g.multiDevice != 0) f |= 0x80;
  if (connected) f |= 0x08;
  if (g.multiDevice == 0 && any) f |= 0x10;
  if (g.multiDevice != 0 && any) f |= 0x20;
  if (g.multiDevice != 0 && any && !connected) f |= 0x02;
  if (!connected && any && g.tables[kResume].count > 0) f |= 0x04;
  return f;
}

uint32_t LinkIndication() {
  const uint32_t cs = g.connState;
  if (g.powerState == kOff || (g.powerState == kReady && cs == BT_CS_NONE)) return 0;
  if (g.powerState == kPowering) return 1;
  if (g.powerState == kReady) {
    const bool quiet = cs == BT_CS_NONE || cs == BT_CS_DISCONNECTING || cs == BT_CS_IDLE ||
                       cs == BT_CS_UNPAIRING || cs == BT_CS_UNPAIRED;
    if (!quiet) return 1;
    if ((cs == BT_CS_UNPAIRING || cs == BT_CS_UNPAIRED) && g.action == 2) return 1;
  }
  return AnyConnected() != 0 ? 2 : 0;
}

uint32_t StatusCode() {
  switch (g.powerState) {
    case kOff:
      return 12;
    case kPowering:
      return 1;
    case kSearching:
      return 3;
    default:
      break;
  }
  switch (g.connState) {
    case BT_CS_PAIRING:
    case BT_CS_PAIRED:
      return 4;
    case BT_CS_DISCONNECTING:
      return 18;
    case BT_CS_IDLE:
      return 11;
    case BT_CS_CONFIRM:
      return 14;
    case BT_CS_PIN_USER:
      return g.pinSource == 4 ? 7 : 6;
    case BT_CS_CONNECTING:
    case BT_CS_WAIT_SECOND:
      if (CycleLike(g.action) && g.stopRequested != 0) return 15;
      switch (g.action) {
        case 2:
        case 5:
        case 6:
          return 4;
        case 4:
          return 10;
        case 7:
          return 9;
        case 10:
          return 13;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

uint32_t ReasonOf(uint32_t ev, uint32_t own) {
  switch (ev) {
    case kEvConnected:
      return kReasonConnected;
    case kEvFailed:
      return own != 0 ? own : kReasonFailed;
    case kEvCycleEnded:
      return g.action == 4 ? 11 : 14;
    case kEvDisconnected:
      return g.action == 9 ? 12 : 0;
    case kEvDisconnectFailed:
      return 7;
    case kEvPinCancelled:
      return 13;
    case kEvCycleStopped:
      return 18;
    default:
      return own;
  }
}

void SendStatus(uint32_t flags, uint32_t code, uint32_t reason, uint32_t value, const char* name) {
  TaskMessage* m = NewMessage(BT_MSG_STATUS, BT_MSG_STATUS_SIZE, true);
  auto* b = reinterpret_cast<uint8_t*>(m);
  sys_PutBe32(b + MODE_DIALOG_TEXT_AT_FLAGS, flags);
  sys_PutBe32(b + MODE_DIALOG_TEXT_AT_MODE, code);
  sys_PutBe32(b + MODE_DIALOG_TEXT_AT_KIND, reason);
  sys_PutBe32(b + MODE_DIALOG_TEXT_AT_STATE, LinkIndication());
  sys_PutBe32(b + MODE_DIALOG_TEXT_AT_VALUE, value);
  PutName(b + MODE_DIALOG_TEXT_AT_TEXT, b + MODE_DIALOG_TEXT_AT_LENGTH, name);
  sys_PutBe32(b + MODE_DIALOG_TEXT_AT_SELECTION, g.mode);
  b[MODE_DIALOG_TEXT_AT_OPTION] = g.alwaysConfirm;
  Send(m);
}

const char* NameOf(uint64_t address, BtDevRecord* scratch) {
  if (address != 0 && bt_DevCount() > 0 && bt_DevFind(address, scratch)) return scratch->name;
  return g.target.name;
}

// A device event (value 1 unless given) or a plain report (event 0), under
// the sending rule.
void Report(uint32_t ev, uint32_t own, uint64_t address, uint32_t value) {
  uint32_t code = StatusCode();
  uint32_t reason = ReasonOf(ev, own);
  const uint32_t flags = Flags();
  bool always = false;
  bool dropped = false;
  switch (g.action) {
    case 0:
      if (code == 1) code = 0;
      break;
    case 3:
      code = 16;
      if (reason != kReasonForgotten) reason = 0;
      always = true;
      break;
    case 11:
      code = 17;
      always = true;
      break;
    case 4:
    case 6:
    case 7:
    case 10:
      if ((reason == kReasonConnected || reason == kReasonFailed) &&
          (g.stopRequested != 0 || (g.multiDevice != 0 && g.action != 10))) {
        dropped = true;
      }
      break;
    case 5:
      if (reason == kReasonFailed && g.pinSource != 0) dropped = true;
      break;
    default:
      break;
  }
  if (dropped) reason = 0;
  const bool quiet = ev == kEvPairFailed || ev == kEvUnpaired || ev == kEvUnpairFailed ||
                     (ev == kEvDisconnected && g.action != 9) || dropped;
  const bool send = always || !quiet || code != 0 || flags != g.lastFlags;
  g.lastFlags = flags;
  if (!send || g.suspended != 0) return;
  BtDevRecord r;
  SendStatus(flags, code, reason, value, NameOf(address, &r));
}

void DeviceReport(uint32_t ev, uint32_t own, uint64_t address) { Report(ev, own, address, 1); }
void PlainReport() { Report(kEvReport, 0, 0, 0); }

// Power and search reports: always sent (unless suspended).
void PowerReport(uint32_t reason, uint32_t value) {
  uint32_t code;
  if (g.phase == 2) {
    code = g.connState == BT_CS_IDLE ? 11 : 3;
  } else {
    code = StatusCode();
    if (g.action == 0 && code == 1) code = 0;
    if (g.action == 3) code = 16;
    if (g.action == 11) code = 17;
  }
  const uint32_t flags = Flags();
  g.lastFlags = flags;
  if (g.suspended != 0) return;
  SendStatus(flags, code, reason, value, g.target.name);
}

/// Persistent variable 18 ///

void WriteMode() {
  const uint8_t v[2] = {g.mode, g.alwaysConfirm};
  if (!nv_BeginUpdate()) return;
  nv_Write(BT_MODE_NV_INDEX, v, sizeof v);
  nv_EndUpdate(nullptr);
}

uint8_t CheckedMode(uint32_t value) {
  if (value <= 2) return static_cast<uint8_t>(value);
  log_Error(BT_MGR_LOG_MODE, HAL_HERE(), value, 0);
  return 0;
}

void ReadMode() {
  uint8_t v[2];
  if (nv_Read(BT_MODE_NV_INDEX, v, sizeof v)) {
    g.mode = CheckedMode(v[0]);
    g.alwaysConfirm = v[1] != 0 ? 1 : 0;
  } else {
    g.mode = CheckedMode(db_ReadField(nullptr, BT_FIELD_MODE, 0, 0, 8, 0, 0));
    g.alwaysConfirm = g.multiDevice != 0 ? static_cast<uint8_t>(db_ReadField(nullptr, BT_FIELD_CONFIRM, 0, 0, 1, 0, 0))
                                         : 0;
    WriteMode();
  }
  if (g.multiDevice == 0 && g.mode == 1) {
    g.mode = 2;
    WriteMode();
  }
}

/// Reconnect tables ///

void TableAdd(TableId id, uint64_t address) {
  ReconnectTable& t = g.tables[id];
  for (uint32_t i = 0; i < t.count; i++) {
    if (t.entries[i].address == address) {
      t.entries[i] = {address, 0, 0, 0};
      return;
    }
  }
  if (t.count >= BT_RECONNECT_MAX) {
    log_Error(BT_MGR_LOG_TABLE_FULL, HAL_HERE(), id, static_cast<uint32_t>(address));
    return;
  }
  t.entries[t.count++] = {address, 0, 0, 0};
}

void TableRemoveAt(TableId id, uint32_t i) {
  ReconnectTable& t = g.tables[id];
  memmove(&t.entries[i], &t.entries[i + 1], (t.count - i - 1) * sizeof(ReconnectEntry));
  t.count--;
}

void TableRunReset(TableId id) {
  ReconnectTable& t = g.tables[id];
  t.runAttempts = 0;
  t.runConnected = 0;
  for (uint32_t i = 0; i < t.count; i++) {
    t.entries[i].lossMs = 0;
    t.entries[i].lastMs = 0;
    t.entries[i].attempts = 0;
  }
}

TableId TableOfAction(uint32_t action) { return action == 6 ? kResume : (action == 7 ? kStartup : kLost); }

/// Facade call-backs: task 12, they only post ///

enum CallbackKind : uint32_t {
  kCbPower,
  kCbPair,
  kCbPin,
  kCbUnpair,
  kCbConnect,
  kCbLost,
  kCbDisconnect,
  kCbSearch,
  kCbProfile,
  kCbEnded,
};

struct CallbackArgs {
  uint32_t kind;
  uint64_t address;
  uint32_t value;
};

void OnCallback(const CallbackArgs& a);
void CallbackStep(void* args) { OnCallback(sys_ValueOf<CallbackArgs>(args)); }
void PostCallback(uint32_t kind, uint64_t address, uint32_t value) {
  sys_PostValue(TASK_PERS, CallbackStep, CallbackArgs{kind, address, value});
}

void PowerCb(uint32_t result) { PostCallback(kCbPower, 0, result); }
void PairCb(uint64_t address, uint32_t ok) { PostCallback(kCbPair, address, ok); }
void PinCb(uint64_t address) { PostCallback(kCbPin, address, 0); }
void UnpairCb(uint64_t address, uint32_t ok) { PostCallback(kCbUnpair, address, ok); }
void ConnectCb(uint64_t address, uint32_t ok) { PostCallback(kCbConnect, address, ok); }
void LostCb(uint64_t address) { PostCallback(kCbLost, address, 0); }
void DisconnectCb(uint64_t address, uint32_t ok) { PostCallback(kCbDisconnect, address, ok); }
void SearchCb(uint64_t address, uint32_t profiles) { PostCallback(kCbSearch, address, profiles); }
void ProfileCb(uint64_t address, uint32_t ok, uint32_t) { PostCallback(kCbProfile, address, ok); }
void EndedCb(uint32_t, uint32_t) { PostCallback(kCbEnded, 0, 0); }

struct PairedArgs {
  uint8_t count;
  BtDeviceSummary* devices;
};
void OnPairedList(uint8_t count, BtDeviceSummary* devices);
void PairedStep(void* args) {
  const auto a = sys_ValueOf<PairedArgs>(args);
  OnPairedList(a.count, a.devices);
}
void PairedCb(uint8_t count, BtDeviceSummary* devices) {
  sys_PostValue(TASK_PERS, PairedStep, PairedArgs{count, devices});
}

void OnFound(const BtDeviceSummary& s);
void FoundStep(void* args) { OnFound(sys_ValueOf<BtDeviceSummary>(args)); }
void FoundCb(const BtDeviceSummary* s) { sys_PostValue(TASK_PERS, FoundStep, *s); }

/// Operations ///

void Continue();
void EndAction();
void Fail(uint64_t address, uint32_t reason);

void PowerOn() {
  bt_ApiPairedListNotifySet(PairedCb);
  SetPower(kPowering);
  bt_ApiPowerRequest(1, PowerCb);
}

void Disconnect(uint64_t address) {
  g.targetAddress = address;
  SetConn(BT_CS_DISCONNECTING);
  bt_ApiDisconnect(address, DisconnectCb);
}

void Unpair(uint64_t address) {
  g.targetAddress = address;
  SetConn(BT_CS_UNPAIRING);
  bt_ApiUnpair(address, UnpairCb);
}

void Pair(uint64_t address, bool keepPin) {
  if (!keepPin) g.pinSource = 0;
  g.targetAddress = address;
  SetConn(BT_CS_PAIRING);
  bt_ApiPair(address, PairCb, PinCb);
}

// Connects a device of the list with the profile its mask selects.
void ConnectKept(uint64_t address) {
  BtDevRecord r;
  if (!bt_DevFind(address, &r)) {
    Fail(address, kReasonFailed);
    return;
  }
  g.target = r;
  g.targetAddress = address;
  const uint8_t kind = bt_DevProfileKind(address);
  if (kind == 0) {
    Fail(address, kReasonFailed);
    return;
  }
  const bool serial = kind == 2;
  const BtRxFn rx = serial ? bt_SerialBridgeAttach(address) : bt_AccessoryReceiveCall();
  SetConn(BT_CS_CONNECTING);
  bt_ApiSessionConnect(address, serial ? BT_PROFILE_SERIAL_PORT : BT_PROFILE_AUDIO_GATEWAY, rx, LostCb, ConnectCb);
}

// Codeplug PIN table: the exact name first, then "*". True with the PIN.
bool PinLookup(const char* name, char pin[BT_PIN_CHARS + 1], uint32_t* source) {
  const uint16_t records = db_GetRecordCount(nullptr, BT_FIELD_PIN_NAME);
  for (uint32_t pass = 1; pass <= 2; pass++) {
    const char* want = pass == 1 ? name : "*";
    for (uint16_t r = 0; r < records; r++) {
      char text[BT_DEV_NV_NAME + 1] = {};
      const uint16_t n = db_ReadString(nullptr, BT_FIELD_PIN_NAME, r, BT_DEV_NV_NAME, 0, text, 0);
      if (n != strlen(want) || memcmp(text, want, n) != 0) continue;
      memset(pin, 0, BT_PIN_CHARS + 1);
      (void)db_ReadString(nullptr, BT_FIELD_PIN, r, BT_PIN_CHARS, 0, pin, 0);
      *source = pass;
      return true;
    }
  }
  return false;
}

void PinReply(const char* pin) {
  uint8_t record[BT_PIN_REPLY_SIZE] = {};
  if (pin == nullptr) {
    record[0] = 1;
  } else {
    CopyText(reinterpret_cast<char*>(record + 1), pin, BT_PIN_REPLY_SIZE - 2);
  }
  bt_ApiPinReply(record);
}

void PinAnswered(const char* pin) {
  PinReply(pin);
  SetConn(BT_CS_PIN_ANSWERED);
  DeviceReport(kEvPinAnswered, 0, g.targetAddress);
}

/// Actions ///

bool Allowed(uint32_t current, uint32_t next) {
  if (current == 0) return true;
  if (current == 4 || current == 7 || current == 10) return next == 9;
  return next == 0;
}

bool StartAction(uint32_t action, const BtDevRecord* target) {
  const uint64_t address = target != nullptr ? target->address : 0;
  if (action == g.action && address == g.target.address) return true;
  if (!Allowed(g.action, action)) return false;
  g.action = action;
  g.step = 0;
  g.stopRequested = 0;
  g.target = target != nullptr ? *target : BtDevRecord{};
  if (action == 4) bt_DevCycleStart(g.alwaysConfirm, g.multiDevice);
  if (action == 6 || action == 7) TableRunReset(TableOfAction(action));
  Continue();
  return true;
}

void FinishShutdown() {
  if (g.suspended == 0 || g.shutdownDone == nullptr) return;
  PathHookDone done = g.shutdownDone;
  g.shutdownDone = nullptr;
  done();
}

void EndAction() {
  const uint32_t ended = g.action;
  g.action = 0;
  g.step = 0;
  g.stopRequested = 0;
  g.pinSource = 0;
  if (g.connState != BT_CS_IDLE) SetConn(BT_CS_IDLE);
  if (ended == 2 || ended == 3 || ended == 11) bt_DevListSave();
  FinishShutdown();
}

void CycleEnd(uint32_t value) {
  uint64_t first = 0;
  (void)bt_DevFirstConnected(&first);
  SetConn(BT_CS_IDLE);
  Report(kEvCycleEnded, 0, first, value);
  EndAction();
}

void StopRun() {
  SetConn(BT_CS_IDLE);
  DeviceReport(kEvCycleStopped, 0, 0);
  EndAction();
}

void StepConnectFound() {
  const uint64_t address = g.target.address;
  if (g.connState == BT_CS_PAIRED) {
    SetConn(BT_CS_SEARCHING);
    bt_ApiServiceSearch(address, SearchCb);
    return;
  }
  if (g.connState == BT_CS_SEARCHED) {
    ConnectKept(address);
    return;
  }
  if (g.step != 0 && g.connState == BT_CS_IDLE && bt_DevFind(address, nullptr) && bt_DevConnected(address) != 0) {
    EndAction();
    return;
  }
  g.step = 1;
  uint64_t other = 0;
  const uint8_t busy = g.multiDevice != 0 ? bt_DevFirstConnectedLike(address, &other) : bt_DevFirstConnected(&other);
  if (busy != 0 && other != address) {
    Disconnect(other);
    return;
  }
  BtDevRecord t;
  if (!bt_DevFind(address, &t)) {
    Fail(address, kReasonFailed);
    return;
  }
  if (t.stored == 0 && bt_DevStoredCount() >= (g.multiDevice != 0 ? BT_DEV_MAX : 1)) {
    const int32_t i = bt_DevChooseStoredToDrop();
    if (i >= 0) {
      BtDevRecord* victim = bt_DevAt(static_cast<uint32_t>(i));
      if (victim->bonded != 0) {
        Unpair(victim->address);
        return;
      }
      victim->stored = 0;
    }
  }
  if (t.bonded == 0 && !IsFlagged(address)) {
    const bool drop = g.multiDevice != 0 ? bt_DevTooManyBonded() : bt_DevBondedCount() > 0;
    if (drop) {
      const int32_t i = bt_DevChooseBondedToDrop();
      if (i >= 0) {
        Unpair(bt_DevAddressAt(static_cast<uint32_t>(i)));
        return;
      }
    }
  }
  bt_DevSetStored(address, 1);
  if (IsFlagged(address) || t.bonded != 0) {
    ConnectKept(address);
  } else {
    Pair(address, false);
  }
}

// Actions 3 and 11: disconnect, unpair, then stop keeping.
void StepForget() {
  BtDevRecord t;
  if (g.action == 11) {
    if (!bt_DevStoredAt(0, &t)) {
      ListChanged(1, 0);
      SetConn(BT_CS_IDLE);
      EndAction();
      return;
    }
    g.target = t;
  } else if (!bt_DevFind(g.target.address, &t) || t.stored == 0) {
    EndAction();
    return;
  }
  if (t.connected != 0) {
    Disconnect(t.address);
    return;
  }
  if (t.bonded != 0) {
    Unpair(t.address);
    return;
  }
  bt_DevSetStored(t.address, 0);
  DeviceReport(kEvReport, kReasonForgotten, t.address);
  if (g.action == 3) {
    ListChanged(0, 1);
    EndAction();
    return;
  }
  Continue();
}

void StepCycle() {
  if (g.stopRequested != 0) {
    StopRun();
    return;
  }
  for (uint32_t guard = 0; guard <= BT_DEV_MAX; guard++) {
    uint32_t state = 0;
    BtDevRecord r;
    if (bt_DevCycleNext(&state, &r)) {
      CycleEnd(bt_DevCycleConnectedCount());
      return;
    }
    g.target = r;
    if (r.connected != 0) {
      bt_DevCycleResult(true);
      continue;
    }
    if (state == BT_CYCLE_CONNECT) {
      ConnectKept(r.address);
      return;
    }
    SetConn(BT_CS_CONFIRM);
    PlainReport();
    return;
  }
}

void StepConnectKept() {
  if (g.step != 0 || bt_DevConnected(g.target.address) != 0) {
    EndAction();
    return;
  }
  g.step = 1;
  ConnectKept(g.target.address);
}

void StepReconnectTable() {
  const TableId id = TableOfAction(g.action);
  ReconnectTable& t = g.tables[id];
  if (g.stopRequested != 0) {
    StopRun();
    return;
  }
  if (g.step == 0 && t.count == 0) {
    EndAction();
    return;
  }
  g.step = 1;
  int32_t pick = -1;
  for (uint32_t i = 0; i < t.count; i++) {
    BtDevRecord r;
    const ReconnectEntry& e = t.entries[i];
    if (!bt_DevFind(e.address, &r)) continue;
    const bool eligible = r.seen != 0 || IsFlagged(r.address);
    if (r.connected == 0 && r.bonded != 0 && eligible && e.attempts <= 1) pick = static_cast<int32_t>(i);
  }
  if (pick >= 0) {
    ReconnectEntry& e = t.entries[pick];
    e.attempts++;
    t.runAttempts++;
    e.lastMs = sys_NowMs();
    ConnectKept(e.address);
    return;
  }
  SetConn(BT_CS_IDLE);
  if (t.runAttempts > 0) {
    CycleEnd(t.runConnected);
  } else {
    EndAction();
  }
}

void StepLost() {
  ReconnectTable& t = g.tables[kLost];
  const uint64_t now = sys_NowMs();
  for (uint32_t i = t.count; i-- > 0;) {
    ReconnectEntry& e = t.entries[i];
    BtDevRecord r;
    const bool known = bt_DevFind(e.address, &r);
    if (!known || r.connected != 0) {
      TableRemoveAt(kLost, i);
      continue;
    }
    if (e.lossMs == 0) e.lossMs = e.lastMs = now;
    if (now - e.lossMs > BT_LOST_GIVE_UP_MS) {
      const uint64_t address = e.address;
      TableRemoveAt(kLost, i);
      DeviceReport(kEvFailed, kReasonFailed, address);
    }
  }
  int32_t due = -1;
  for (uint32_t i = 0; i < t.count; i++) {
    const ReconnectEntry& e = t.entries[i];
    if (now - e.lastMs < BT_LOST_DUE_MS) continue;
    if (due < 0 || e.lastMs < t.entries[due].lastMs) due = static_cast<int32_t>(i);
  }
  if (due >= 0) {
    ReconnectEntry& e = t.entries[due];
    e.attempts++;
    e.lastMs = now;
    ConnectKept(e.address);
    return;
  }
  if (t.count > 0) {
    if (g.connState != BT_CS_IDLE) SetConn(BT_CS_IDLE);
    TimerStart(g_retry, BT_RETRY_MS);
    return;
  }
  EndAction();
}

void StepDisconnectAll() {
  if (g.step == 0) {
    g.step = 1;
    g.disconnected = 0;
    g.tables[kResume].count = 0;
    for (uint32_t i = 0; i < bt_DevCount(); i++) {
      if (bt_DevConnectedAt(i) != 0) TableAdd(kResume, bt_DevAddressAt(i));
    }
  }
  uint64_t address = 0;
  if (bt_DevFirstConnected(&address) != 0) {
    g.disconnected++;
    Disconnect(address);
    return;
  }
  SetConn(BT_CS_IDLE);
  PowerReport(17, g.disconnected);
  EndAction();
}

void StepDisconnectKept() {
  if (g.step == 0 && bt_DevConnected(g.target.address) != 0) {
    g.step = 1;
    Disconnect(g.target.address);
    return;
  }
  EndAction();
}

// Runs the current action's next step, once Bluetooth is ready.
void Continue() {
  if (g.action == 0) return;
  if (g.powerState == kOff) {
    PowerOn();
    return;
  }
  if (g.powerState == kPowering) return;
  switch (g.action) {
    case 2:
      StepConnectFound();
      return;
    case 3:
    case 11:
      StepForget();
      return;
    case 4:
      StepCycle();
      return;
    case 5:
      StepConnectKept();
      return;
    case 6:
    case 7:
      StepReconnectTable();
      return;
    case 8:
      StepDisconnectAll();
      return;
    case 9:
      StepDisconnectKept();
      return;
    case 10:
      StepLost();
      return;
    default:
      SYS_FATAL(BT_MGR_FATAL_ACTION, g.action << 16 | g.connState);
  }
}

// A failed attempt (event 2): the step ends and the action goes on where it
// can (the cycles and reconnections try the next device).
void Fail(uint64_t address, uint32_t reason) {
  bt_SerialBridgeDetach(address);
  if (g.action == 4) bt_DevCycleResult(false);
  SetConn(BT_CS_FAILED);
  DeviceReport(kEvFailed, reason, address);
  if (CycleLike(g.action)) {
    SetConn(BT_CS_BETWEEN);
    Continue();
  } else {
    EndAction();
  }
}

/// Search phases ///

void RunPhase();

bool RequestPhase(uint32_t phase) {
  if (CycleLike(g.action)) return false;
  if (g.action != 0 && phase != 0) return false;
  if (phase == g.phase) return true;
  if (g.phase == 2 && phase != 4 && phase != 0) return false;
  if (g.phase == 4 && phase != 0) return false;
  g.phase = phase;
  RunPhase();
  return true;
}

void RunPhase() {
  if (PinStep(g.connState)) {
    PlainReport();
    return;
  }
  const uint32_t phase = g.phase;
  if (phase == 2) {
    if (g.powerState == kOff) {
      PowerOn();
      return;
    }
    if (g.powerState == kPowering) return;
    bt_DevAllUnseen();
    SetPower(kSearching);
    bt_ApiInquiryStart(FoundCb, EndedCb);
  } else if (phase == 4 && g.powerState == kSearching) {
    SetPower(kReady);
    SetConn(BT_CS_IDLE);
    bt_ApiInquiryStop(nullptr);
  }
  g.phase = 0;
  Continue();
  PlainReport();
}

/// Call-back events (PERS task) ///

void Unexpected(uint32_t kind) { log_Error(BT_MGR_LOG_EVENT, HAL_HERE(), kind, g.connState); }

void ConnectedComplete(uint64_t address) {
  if (!bt_DevSetConnected(address, 1)) {
    bt_ApiDisconnect(address, DisconnectCb);
    SetConn(BT_CS_IDLE);
    return;
  }
  if ((bt_DevProfiles(address) & (BT_DEV_PROFILE_AUDIO | BT_DEV_PROFILE_OTHER)) != 0) ioapas_PostBtAudioState(1);
  if (g.action == 4) {
    bt_DevCycleResult(true);
    bt_DevCycleCountConnected();
  }
  if (g.action == 6 || g.action == 7) g.tables[TableOfAction(g.action)].runConnected++;
  SetConn(BT_CS_IDLE);
  DeviceReport(kEvConnected, 0, address);
  if (CycleLike(g.action)) SetConn(BT_CS_BETWEEN);
  Continue();
}

void OnConnected(uint64_t address) {
  const uint32_t cs = g.connState;
  if ((cs == BT_CS_CONNECTING || cs == BT_CS_SECOND) && !IsFlagged(address)) {
    bt_AccessoryTableLoad(address);
    const uint32_t p = bt_DevFind(address, nullptr) ? bt_DevProfiles(address) : 0;
    if (cs == BT_CS_CONNECTING && (p & BT_DEV_PROFILE_SERIAL) != 0 &&
        (p & (BT_DEV_PROFILE_AUDIO | BT_DEV_PROFILE_OTHER)) != 0) {
      SetConn(BT_CS_WAIT_SECOND);
      TimerStart(g_second, BT_SECOND_PROFILE_MS);
      return;
    }
  }
  ConnectedComplete(address);
}

void OnLinkLost(uint64_t address) {
  if (g.powerState == kOff || g.powerState == kPowering || g.connState == BT_CS_NONE) return;
  const uint32_t cs = g.connState;
  const bool target = address == g.targetAddress;
  if (cs == BT_CS_DISCONNECTING && target) {
    bt_DevSetConnected(address, 0);
    bt_SerialBridgeDetach(address);
    bt_AccessoryTableRelease(address);
    SetConn(BT_CS_IDLE);
    DeviceReport(kEvDisconnected, 0, address);
    Continue();
    return;
  }
  const bool calm = cs == BT_CS_IDLE || cs == BT_CS_BETWEEN || cs == BT_CS_CONFIRM || cs == BT_CS_UNPAIRING ||
                    cs == BT_CS_UNPAIRED;
  if (!calm && target) {
    if (cs == BT_CS_WAIT_SECOND) TimerStop(g_second);
    bt_DevSetConnected(address, 0);
    Fail(address, kReasonFailed);
    return;
  }
  BtDevRecord r;
  if (!bt_DevFind(address, &r) || r.connected == 0) return;
  bt_DevSetConnected(address, 0);
  bt_SerialBridgeDetach(address);
  bt_AccessoryTableRelease(address);
  if (g.suspended == 0) SendStatus(Flags(), 0, kReasonLost, 1, r.name);
  g.lastFlags = Flags();
  ListChanged(0, 0);
  if (g.reconnectOnLoss != 0) {
    TableAdd(kLost, address);
    TimerStart(g_retry, BT_RETRY_MS);
  }
}

void RetryStep() {
  if (g.powerState == kOff || g.connState == BT_CS_NONE) return;
  if (g.connState == BT_CS_IDLE || g.connState == BT_CS_FAILED) {
    if (g.action == 10) {
      Continue();
      return;
    }
    if (g.action == 0 && StartAction(10, nullptr)) return;
  }
  TimerStart(g_retry, BT_RETRY_MS);
}

void OnPinRequest(uint64_t address) {
  const uint32_t cs = g.connState;
  if ((cs != BT_CS_PAIRING && cs != BT_CS_PAIR_RETRY) || address != g.targetAddress) {
    Unexpected(kCbPin);
    PinReply(nullptr);
    return;
  }
  SetConn(BT_CS_PIN_REQUESTED);
  if (g.pinSource == 0) {
    char pin[BT_PIN_CHARS + 1];
    uint32_t source = 0;
    BtDevRecord r;
    if (PinLookup(NameOf(address, &r), pin, &source)) {
      g.pinSource = source;
      PinAnswered(pin);
      return;
    }
  }
  if (g.askUserForPin == 0) {
    PinReply(nullptr);
    return;
  }
  if (g.pinSource < 3) g.pinSource = 3;
  SetConn(BT_CS_PIN_USER);
  DeviceReport(kEvPinRequested, 0, address);
}

void OnPairResult(uint64_t address, bool ok) {
  const uint32_t cs = g.connState;
  const bool pairing = cs == BT_CS_PAIRING || cs == BT_CS_PIN_REQUESTED || cs == BT_CS_PIN_USER ||
                       cs == BT_CS_PIN_ANSWERED || cs == BT_CS_PAIR_RETRY;
  if (!pairing || address != g.targetAddress) {
    Unexpected(kCbPair);
    return;
  }
  if (ok) {
    bt_DevSetBonded(address, 1);
    SetConn(BT_CS_PAIRED);
    DeviceReport(kEvPaired, 0, address);
    Continue();
    return;
  }
  DeviceReport(kEvPairFailed, 0, address);
  if (g.pinSource == 0 || g.pinSource == 3 || g.pinSource == 5) {
    Fail(address, kReasonFailed);
    return;
  }
  SetConn(BT_CS_PIN_FAILED);
  if ((g.pinSource == 1 || g.pinSource == 2) && g.askUserForPin != 0) {
    g.pinSource = 3;
  } else if (g.pinSource == 4) {
    g.pinSource = 5;
  } else {
    Fail(address, kReasonFailed);
    return;
  }
  SetConn(BT_CS_PAIR_RETRY);
  Pair(address, true);
}

void OnUnpairResult(uint64_t address, bool ok) {
  if (g.connState != BT_CS_UNPAIRING || address != g.targetAddress) {
    Unexpected(kCbUnpair);
    return;
  }
  if (!ok) {
    DeviceReport(kEvUnpairFailed, 0, address);
    Fail(address, kReasonFailed);
    return;
  }
  bt_DevSetBonded(address, 0);
  SetConn(BT_CS_UNPAIRED);
  DeviceReport(kEvUnpaired, 0, address);
  Continue();
}

void OnDisconnectResult(uint64_t address, bool ok) {
  if (g.connState != BT_CS_DISCONNECTING || address != g.targetAddress) {
    Unexpected(kCbDisconnect);
    return;
  }
  if (!ok) {
    SetConn(BT_CS_FAILED);
    DeviceReport(kEvDisconnectFailed, 0, address);
    EndAction();
    return;
  }
  bt_DevSetConnected(address, 0);
  bt_SerialBridgeDetach(address);
  bt_AccessoryTableRelease(address);
  SetConn(BT_CS_IDLE);
  DeviceReport(kEvDisconnected, 0, address);
  Continue();
}

void OnServiceSearch(uint64_t address, uint32_t profiles) {
  if (g.connState != BT_CS_SEARCHING || address != g.targetAddress) {
    Unexpected(kCbSearch);
    return;
  }
  if (profiles == 0 || !bt_DevFind(address, nullptr)) {
    Fail(address, kReasonNoProfiles);
    return;
  }
  bt_DevSetProfiles(address, profiles);
  g.target.profiles = profiles;
  SetConn(BT_CS_SEARCHED);
  Continue();
}

// A session's or a second profile's result, in the state that waits for it.
void OnConnectResult(uint32_t waiting, const CallbackArgs& a) {
  if (g.connState != waiting || a.address != g.targetAddress) {
    Unexpected(a.kind);
    return;
  }
  if (a.value != 0) {
    OnConnected(a.address);
  } else {
    Fail(a.address, kReasonFailed);
  }
}

void OnCallback(const CallbackArgs& a) {
  switch (a.kind) {
    case kCbPower:
      if (g.powerState != kPowering) return;
      if (a.value == 0) {
        PowerReport(1, 0);
        return;
      }
      bt_ApiPairedListNotifyClear();
      SetPower(kOff);
      // Nothing can run without Bluetooth: the waiting action ends.
      g.action = 0;
      g.step = 0;
      PowerReport(2, 0);
      (void)RequestPhase(0);
      FinishShutdown();
      return;
    case kCbPair:
      OnPairResult(a.address, a.value != 0);
      return;
    case kCbPin:
      OnPinRequest(a.address);
      return;
    case kCbUnpair:
      OnUnpairResult(a.address, a.value != 0);
      return;
    case kCbConnect:
      OnConnectResult(BT_CS_CONNECTING, a);
      return;
    case kCbLost:
      OnLinkLost(a.address);
      return;
    case kCbDisconnect:
      OnDisconnectResult(a.address, a.value != 0);
      return;
    case kCbSearch:
      OnServiceSearch(a.address, a.value);
      return;
    case kCbProfile:
      OnConnectResult(BT_CS_SECOND, a);
      return;
    case kCbEnded:
      if (g.powerState != kSearching) return;
      SetPower(kReady);
      SetConn(BT_CS_IDLE);
      SearchProgress(0);
      PowerReport(0, 0);
      (void)RequestPhase(0);
      return;
    default:
      return;
  }
}

void OnPairedList(uint8_t count, BtDeviceSummary* devices) {
  if (g.powerState != kPowering || !g.started) {
    sys_Free(devices);
    return;
  }
  for (uint32_t i = 0; i < bt_DevCount(); i++) {
    BtDevRecord* r = bt_DevAt(i);
    r->seen = r->bonded = r->stored = 0;
  }
  bool added = false;
  for (uint8_t k = 0; k < count; k++) {
    const BtDeviceSummary& s = devices[k];
    bool found = false;
    for (uint32_t i = 0; i < bt_DevCount(); i++) {
      BtDevRecord* r = bt_DevAt(i);
      if (r->address != s.address) continue;
      r->seen = r->bonded = r->stored = 1;
      found = true;
    }
    if (!found && !bt_DevListIsFull()) {
      bt_DevAdd(s.address, 0, 0, 1, 1, 1, 0, s.name);
      added = true;
    }
  }
  sys_Free(devices);
  if (added) bt_DevNamesMakeUnique();
  SetPower(kReady);
  if (g.connState == BT_CS_NONE) SetConn(BT_CS_IDLE);
  PowerReport(0, 0);
  if (g.phase != 0) {
    RunPhase();
  } else {
    Continue();
  }
}

void OnFound(const BtDeviceSummary& s) {
  if (!g.started || g.powerState != kSearching) return;
  bool known = false;
  for (uint32_t i = 0; i < bt_DevCount(); i++) {
    if (bt_DevAddressAt(i) == s.address) {
      bt_DevSetSeenAt(i, 1);
      known = true;
    }
  }
  if (!known && !bt_DevListIsFull()) {
    bt_DevAdd(s.address, 0, 0, 0, 0, 1, 0, s.name);
    bt_DevNamesMakeUnique();
  }
  SearchProgress(1);
}

/// Timers: expiries post to the PERS task with their start count ///

void SupervisionStep(void* args) {
  if (!sys_StartCountCurrent(&g_supervision.starts, sys_ValueOf<uint32_t>(args))) return;
  if (g.powerState == kPowering || g.powerState == kSearching) {
    SYS_FATAL(BT_MGR_FATAL_STUCK, g.powerState << 16 | g.connState);
  }
  log_Error(BT_MGR_LOG_SUPERVISION, HAL_HERE(), g.powerState, g.connState);
  if (!Supervised(g.connState)) return;
  // A remote device that never answers: the step fails, the radio runs on.
  const uint64_t address = g.targetAddress;
  log_Error(BT_MGR_LOG_STEP_STUCK, HAL_HERE(), g.connState, static_cast<uint32_t>(address));
  if (g.connState == BT_CS_SECOND) bt_DevSetConnected(address, 0);
  g.targetAddress = 0;
  Fail(address, kReasonFailed);
}
void SupervisionFired() {
  sys_PostValue(TASK_PERS, SupervisionStep, sys_StartCountNow(&g_supervision.starts));
}

void RetryFiredStep(void* args) {
  if (!sys_StartCountCurrent(&g_retry.starts, sys_ValueOf<uint32_t>(args))) return;
  RetryStep();
}
void RetryFired() { sys_PostValue(TASK_PERS, RetryFiredStep, sys_StartCountNow(&g_retry.starts)); }

void SecondStep(void* args) {
  if (!sys_StartCountCurrent(&g_second.starts, sys_ValueOf<uint32_t>(args))) return;
  if (g.connState != BT_CS_WAIT_SECOND) return;
  const uint64_t address = g.targetAddress;
  if (bt_AccessoryIsRecognised()) {
    bt_DevClearSerial(address);
    ConnectedComplete(address);
    return;
  }
  SetConn(BT_CS_SECOND);
  bt_ApiProfileConnect(address, BT_PROFILE_SERIAL_PORT, bt_AccessoryReceiveCall(), ProfileCb);
}
void SecondFired() { sys_PostValue(TASK_PERS, SecondStep, sys_StartCountNow(&g_second.starts)); }

/// Start and power-down ///

void ShutdownHook(PathHookDone done) {
  if (bt_DevCount() > 0 || g.started) bt_DevListSave();
  if (g.action != 0 || Supervised(g.connState)) {
    g.shutdownDone = done;
    g.suspended = 1;
    return;
  }
  g.action = 0;
  g.phase = 0;
  g.target = BtDevRecord{};
  TimerStop(g_retry);
  TimerStop(g_second);
  done();
}

void Start() {
  if (path_IsShuttingDown() != 0 || g.started != 0) return;
  if (!db_IsInstanceOpen(1)) SYS_FATAL(BT_MGR_FATAL_CODEPLUG, 0);
  g.started = 1;
  g.multiDevice = db_ReadField(nullptr, BT_FIELD_MULTI, 0, 0, 1, 0, 0) == 1 ? 1 : 0;
  g.reconnectOnLoss = db_ReadField(nullptr, BT_FIELD_RECONNECT, 0, 0, 1, 0, 0) == 1 ? 1 : 0;
  g.askUserForPin = db_ReadField(nullptr, BT_FIELD_NO_PIN_ASK, 0, 0, 1, 0, 0) == 0 ? 1 : 0;
  for (ReconnectTable& t : g.tables) t = ReconnectTable{};
  bt_DevListLoad(g.multiDevice);
  for (uint32_t i = 0; i < bt_DevCount(); i++) {
    if (bt_DevTakeConnectedAt(i) == 0) continue;
    TableAdd(kStartup, bt_DevAddressAt(i));
    TableAdd(kResume, bt_DevAddressAt(i));
  }
  BtDevRecord first;
  if (g.multiDevice == 0 && bt_DevStoredAt(0, &first)) {
    TableAdd(kStartup, first.address);
    TableAdd(kResume, first.address);
  }
  ReadMode();
  bt_AccessoryStart();
  bt_ApiPairedListNotifyClear();
  g.powerState = kOff;
  g.suspended = 0;
  g.connState = BT_CS_NONE;
  if (g_supervision.timer == nullptr) g_supervision.timer = sys_TimerCreateFn(SupervisionFired);
  if (g_retry.timer == nullptr) g_retry.timer = sys_TimerCreateFn(RetryFired);
  if (g_second.timer == nullptr) g_second.timer = sys_TimerCreateFn(SecondFired);
  path_AddShutdownHook(ShutdownHook);
  if (g.mode == 1 && bt_DevStoredCount() > 0) {
    (void)StartAction(4, nullptr);
  } else if (g.mode == 2) {
    (void)StartAction(7, nullptr);
  }
}

/// Commands ///

void Refuse(uint32_t command, uint32_t argument) {
  log_Error(BT_MGR_LOG_COMMAND, HAL_HERE(), command, argument);
  bt_ManagerNotice(BT_NOTICE_BUSY, command, nullptr);
}

void Busy(uint32_t command) { bt_ManagerNotice(BT_NOTICE_BUSY, command, nullptr); }

void UserAnswer(bool accepted) {
  if (g.connState != BT_CS_CONFIRM) {
    Unexpected(accepted ? kEvAccepted : kEvDeclined);
    return;
  }
  bt_DevCycleResult(accepted);
  SetConn(BT_CS_BETWEEN);
  DeviceReport(accepted ? kEvAccepted : kEvDeclined, 0, g.target.address);
  Continue();
}

void Cancel(bool duringPairing) {
  if (g.connState == BT_CS_PIN_USER) {
    PinReply(nullptr);
    SetConn(BT_CS_PIN_ANSWERED);
  } else if (!duringPairing && CycleLike(g.action)) {
    g.stopRequested = 1;
  }
  DeviceReport(duringPairing ? kEvPinCancelled : kEvCancel, 0, g.target.address);
}

void Commanded(uint32_t command, uint8_t argument, const char* pin, uint8_t pinLength) {
  const uint32_t kept = bt_DevStoredCount();
  const bool positional = command == 9 || command == 10 || command == 11 || command == 12 || command == 13 ||
                          command == 14 || command == 15 || command == 19;
  if (positional && argument >= kept) {
    Refuse(command, argument);
    return;
  }
  BtDevRecord r{};
  if (positional) (void)bt_DevStoredAt(argument, &r);
  switch (command) {
    case 2:
      g.mode = CheckedMode(argument);
      WriteMode();
      return;
    case 3:
      g.alwaysConfirm = argument != 0 ? 1 : 0;
      if (g.alwaysConfirm == 0) bt_DevAllAutoConnect();
      WriteMode();
      bt_DevCycleStart(g.alwaysConfirm, g.multiDevice);
      return;
    case 4:
      if (!StartAction(4, nullptr)) Busy(command);
      return;
    case 5:
      if (!StartAction(6, nullptr)) Busy(command);
      return;
    case 6:
      if (!StartAction(8, nullptr)) Busy(command);
      return;
    case 7:
      UserAnswer(false);
      return;
    case 8:
      UserAnswer(true);
      return;
    case 9:
      if (!StartAction(5, &r)) Busy(command);
      return;
    case 10:
      if (!StartAction(9, &r)) Busy(command);
      return;
    case 11:
    case 12:
      bt_DevSetAutoConnectAt(static_cast<uint32_t>(bt_DevStoredIndex(argument)), command == 11 ? 1 : 0);
      return;
    case 13:
      if (argument == 0) {
        Refuse(command, argument);
        return;
      }
      (void)bt_DevStoredSwap(argument);
      ListChanged(static_cast<uint8_t>(argument - 1), 1);
      return;
    case 14:
      if (argument + 1u >= kept) {
        Refuse(command, argument);
        return;
      }
      (void)bt_DevStoredSwap(argument + 1u);
      ListChanged(static_cast<uint8_t>(argument + 1), 1);
      return;
    case 15:
      if (!StartAction(3, &r)) Busy(command);
      return;
    case 16:
      if (!StartAction(11, nullptr)) Busy(command);
      return;
    case 17:
      Cancel(g.action == 2);
      return;
    case 18: {
      if (g.connState != BT_CS_PIN_USER) {
        log_Error(BT_MGR_LOG_PIN_STATE, HAL_HERE(), g.connState, 0);
        return;
      }
      char text[BT_PIN_CHARS + 1] = {};
      const uint8_t n = pinLength > BT_PIN_CHARS ? static_cast<uint8_t>(BT_PIN_CHARS) : pinLength;
      if (pin != nullptr) CopyText(text, pin, n);
      if (g.pinSource == 3) g.pinSource = 4;
      PinAnswered(text);
      return;
    }
    case 19:
      bt_ManagerNotice(BT_NOTICE_BUSY, argument, r.name);
      return;
    default:
      return;
  }
}

}  // namespace

void bt_ManagerCommand(uint32_t command, uint8_t argument, const char* pin, uint8_t pinLength) {
  if (command == 1) {
    Start();
    return;
  }
  // Commands come from the user interface and from the serial command
  // protocol's device: a bad one is refused, never fatal.
  if (command == 0 || command > 19 || g.started == 0) {
    Refuse(command, argument);
    return;
  }
  Commanded(command, argument, pin, pinLength);
}

void bt_ManagerNotice(uint32_t notice, uint32_t value, const char* name) {
  if (g.suspended != 0) return;
  TaskMessage* m = NewMessage(BT_MSG_NOTICE, BT_MSG_NOTICE_SIZE, true);
  auto* b = reinterpret_cast<uint8_t*>(m);
  sys_PutBe32(b + MODE_DIALOG_RESULT_AT_NOTICE, notice);
  sys_PutBe32(b + MODE_DIALOG_RESULT_AT_VALUE, value);
  PutName(b + MODE_DIALOG_RESULT_AT_NAME, b + MODE_DIALOG_RESULT_AT_LENGTH, name);
  Send(m);
}

bool bt_IsHeadsetConnected() { return bt_DevListHasConnectedHeadset(); }

bool bt_HeadsetRequired() {
  if (bt_IsHeadsetConnected() || g.suspended != 0) return false;
  bt_ManagerNotice(BT_NOTICE_NO_HEADSET, 0, nullptr);
  return true;
}

void bt_HeadsetAudioRoute(uint32_t callState) {
  if (bt_IsHeadsetConnected()) ioapas_PostBtAudioState(callState == 5 ? 1 : 0);
}

uint32_t bt_ConnectRequest() {
  if (g.started == 0) return 0;
  const bool idle = g.powerState == kReady && g.action == 0 && (g.connState == BT_CS_IDLE || g.connState == BT_CS_NONE);
  if (g.powerState == kOff || (idle && AnyConnected() == 0)) {
    if (bt_DevStoredCount() > 0) return StartAction(4, nullptr) ? 1 : 0;
    return RequestPhase(2) ? 1 : 0;
  }
  if (idle) {
    if (bt_IsHeadsetConnected()) ioapas_PostBtAudioState(1);
    PlainReport();
    return 1;
  }
  if (g.connState == BT_CS_CONFIRM) {
    UserAnswer(true);
    return 1;
  }
  if (g.connState == BT_CS_PIN_USER) {
    PlainReport();
    return 1;
  }
  return 0;
}

uint32_t bt_DisconnectRequest(uint32_t force) {
  if (g.started == 0 || g.powerState == kOff) return 0;
  if (g.connState == BT_CS_CONFIRM && force == 0) {
    UserAnswer(false);
    return 1;
  }
  if (AnyConnected() != 0) return StartAction(8, nullptr) ? 1 : 0;
  return 0;
}

uint32_t bt_SearchStart() { return g.started != 0 && RequestPhase(2) ? 1 : 0; }
void bt_SearchStop() {
  if (g.started != 0) (void)RequestPhase(4);
}

uint8_t bt_PairedDeviceCount() { return static_cast<uint8_t>(bt_DevStoredCount()); }

void bt_PairedDeviceName(uint16_t index, uint8_t maxLen, char* text, uint8_t* len) {
  BtDevRecord r{};
  (void)bt_DevStoredAt(index, &r);
  const size_t n = strnlen(r.name, maxLen);
  memcpy(text, r.name, n);
  *len = static_cast<uint8_t>(n);
}

uint32_t bt_PairedDeviceFlags(uint16_t index) {
  BtDevRecord r{};
  if (!bt_DevStoredAt(index, &r)) return 0;
  uint32_t f = r.connected != 0 ? 0x4 : 0x2;
  if (g.alwaysConfirm == 0) f |= r.autoConnect != 0 ? 0x10 : 0x8;
  if (index > 0) f |= 0x20;
  if (index + 1u < bt_DevStoredCount()) f |= 0x40;
  return f;
}

uint32_t bt_PairedDeviceStatus(uint8_t index) {
  BtDevRecord r{};
  if (!bt_DevStoredAt(index, &r)) return 0;
  uint32_t s = r.connected;
  if (g.alwaysConfirm == 0) s += r.autoConnect != 0 ? 0x2 : 0x4;
  return s;
}

void bt_FoundDeviceText(uint16_t index, uint8_t maxLen, char* text, uint8_t* len) {
  *len = 0;
  if (index >= bt_DevSelectableCount()) return;
  const BtDevRecord* r = bt_DevSelectableAt(index);
  const size_t n = strnlen(r->name, maxLen);
  memcpy(text, r->name, n);
  *len = static_cast<uint8_t>(n);
}

void bt_FoundDeviceSelect(uint8_t index) {
  if (g.started == 0 || index >= bt_DevSelectableCount()) {
    Refuse(0, index);
    return;
  }
  const BtDevRecord r = *bt_DevSelectableAt(index);
  (void)RequestPhase(4);
  if (!StartAction(2, &r)) Busy(0);
}

BtManagerView bt_ManagerView() {
  return {g.started,
          g.powerState,
          g.phase,
          g.action,
          g.connState,
          g.target.address,
          g.pinSource,
          g.suspended,
          g.mode,
          g.alwaysConfirm,
          g.multiDevice,
          g.tables[kLost].count,
          g.tables[kResume].count,
          g.tables[kStartup].count};
}

void bt_ManagerTestReset() {
  g = Manager{};
  g_supervision = Timer{};
  g_retry = Timer{};
  g_second = Timer{};
}

void bt_ManagerTestSetHeadset(bool connected) {
  if (!bt_DevListExists()) bt_DevListInit();
  if (!bt_DevSetConnected(BT_TEST_HEADSET, connected ? 1 : 0) && connected) {
    bt_DevAdd(BT_TEST_HEADSET, 1, 1, 1, 1, 1, BT_DEV_PROFILE_AUDIO, "Headset");
  }
}
