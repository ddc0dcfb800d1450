#include "Bluetooth/port/bt_gap.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Bluetooth/port/bsp_os.h"
#include "Bluetooth/port/bt_power.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"

namespace {

// Operation codes of BT_GAP_FATAL_RESULT.
enum : uint32_t {
  kOpInquiry = 1,
  kOpCancel = 2,
  kOpBond = 3,
  kOpUnbond = 4,
  kOpUnbondAll = 5,
  kOpAccess = 6,
  kOpPairedList = 7,
};

struct Pairing {
  uint64_t address;
  uint64_t deviceId;
  BtResultFn result;
  BtPinFn pin;
};
struct Unpairing {
  uint64_t address;
  uint64_t deviceId;
  BtResultFn result;
};

struct PairedPost {
  uint32_t count;  // as the stack reported it
  BtDeviceInfo* entries;
};

BtDeviceInfo g_found[BT_FOUND_MAX];
uint32_t g_foundCount;
BtDeviceInfo g_paired[BT_PAIRED_MAX];
uint32_t g_pairedCount;
Pairing g_pairing;
Unpairing g_unpairing;
BtAllResultFn g_unpairAll;
bool g_inquiry;
SwTimer* g_inquiryTimer;
SwStartCount g_inquiryStarts;
BtGapNotify g_notify;

constexpr Pairing kNoPairing = {0, BT_DEVICE_NONE, nullptr, nullptr};
constexpr Unpairing kNoUnpairing = {0, BT_DEVICE_NONE, nullptr};

uint16_t StackId(uint64_t deviceId) { return deviceId == BT_DEVICE_NONE ? 0 : static_cast<uint16_t>(deviceId); }

void Expect(uint32_t op, uint32_t result, uint32_t want) {
  if (result != want) bt_PortFatal(BT_GAP_FATAL_RESULT, op, result);
}

void TellDiscoveryEnded() {
  if (g_notify.discoveryEnded != nullptr) g_notify.discoveryEnded();
}

const BtDeviceInfo* Find(const BtDeviceInfo* list, uint32_t count, uint64_t address) {
  for (uint32_t i = 0; i < count; i++) {
    if (list[i].address == address) return &list[i];
  }
  return nullptr;
}

// Stops a running inquiry; tell: whether the facade hears of it.
void StopInquiry(bool tell) {
  g_inquiry = false;
  sys_StartCountBump(&g_inquiryStarts);
  sys_TimerStop(g_inquiryTimer);
  Expect(kOpCancel, static_cast<uint32_t>(bths_InquiryCancel(bt_GapHandle(), 1)), 0);
  if (tell) TellDiscoveryEnded();
}

void InquiryExpired(void* args) {
  if (!sys_StartCountCurrent(&g_inquiryStarts, sys_ValueOf<uint32_t>(args))) return;
  bt_GapInquiryStop(false);
}

// Timer context: only posts.
void InquiryTimerFired() {
  sys_PostValue(TASK_BLUETOOTH_MAIN, InquiryExpired, sys_StartCountNow(&g_inquiryStarts));
}

/// Posted steps (task 12) ///

void DiscoveryEndedStep(void*) { TellDiscoveryEnded(); }
void BondStep(void* args) { bt_BondComplete(sys_ValueOf<uint8_t>(args) != 0); }
void UnbondStep(void* args) { bt_UnbondComplete(sys_ValueOf<uint8_t>(args) != 0); }
void UnbondAllStep(void* args) { bt_UnbondAllComplete(sys_ValueOf<uint8_t>(args) != 0); }
void FoundStep(void* args) {
  const auto info = sys_ValueOf<BtDeviceInfo>(args);
  bt_DeviceFound(&info);
}
void PairedStep(void* args) {
  const auto p = sys_ValueOf<PairedPost>(args);
  bt_PairedListSet(p.count, p.entries);
}
void PinStep(void* args) { bt_PinRequest(sys_ValueOf<uint64_t>(args)); }

void PostFlag(DeferredFn fn, bool ok) { sys_PostValue(TASK_BLUETOOTH_MAIN, fn, static_cast<uint8_t>(ok ? 1 : 0)); }

}  // namespace

void bt_GapSetNotify(const BtGapNotify& notify) { g_notify = notify; }

BthsHandle bt_GapHandle() {
  if (bt_StackStartFlag() != 2 || bt_StackHandle() == nullptr) SYS_FATAL(BT_GAP_FATAL_NOT_STARTED, bt_StackStartFlag());
  return bt_StackHandle();
}

/// Operations ///

void bt_InquiryStart() {
  const BthsHandle h = bt_GapHandle();
  // A start while an inquiry runs (a user's search on top of the manager's
  // own) replaces it: the stack refuses a second inquiry, and that refusal
  // would be a fatal stop.
  if (g_inquiry) StopInquiry(false);
  g_foundCount = 0;
  const BthsInquiryParameters zero{};
  Expect(kOpInquiry, static_cast<uint32_t>(bths_InquiryStart(h, &zero)), 0);
  sys_StartCountBump(&g_inquiryStarts);
  sys_TimerStart(g_inquiryTimer, BT_INQUIRY_MS);
  g_inquiry = true;
}

void bt_InquiryStop() { bt_GapInquiryStop(true); }

void bt_Pair(uint64_t address, BtResultFn resultCb, BtPinFn pinCb) {
  const BtDeviceInfo* found = Find(g_found, g_foundCount, address);
  if (bt_PowerState() != BT_POWER_RUNNING || found == nullptr) {
    resultCb(address, 0);
    return;
  }
  g_pairing = {address, found->deviceId, resultCb, pinCb};
  if (g_inquiry) StopInquiry(false);
  Expect(kOpBond, bths_Bond(bt_GapHandle(), StackId(g_pairing.deviceId), BTHS_BOND_MODE), 1);
}

void bt_Unpair(uint64_t address, BtResultFn resultCb) {
  const BtDeviceInfo* paired = Find(g_paired, g_pairedCount, address);
  if (bt_PowerState() != BT_POWER_RUNNING || paired == nullptr) {
    resultCb(address, 0);
    return;
  }
  g_unpairing = {address, paired->deviceId, resultCb};
  Expect(kOpUnbond, bths_Unbond(bt_GapHandle(), StackId(g_unpairing.deviceId)), 1);
}

void bt_UnpairAll(BtAllResultFn resultCb) {
  if (bt_PowerState() != BT_POWER_RUNNING) {
    resultCb(0);
    return;
  }
  g_unpairAll = resultCb;
  Expect(kOpUnbondAll, bths_UnbondAll(bt_GapHandle()), 1);
}

void bt_PinReply(const uint8_t pin[BT_PIN_REPLY_SIZE]) {
  const BthsHandle h = bt_GapHandle();
  char text[BT_PIN_REPLY_SIZE] = {};
  memcpy(text, pin + 1, BT_PIN_REPLY_SIZE - 1);
  const uint32_t length = static_cast<uint32_t>(strnlen(text, BT_PIN_REPLY_SIZE - 1));
  (void)bths_PinReply(h, StackId(g_pairing.deviceId), pin[0] != 0 ? 1 : 0, text, pin[0] != 0 ? 0 : length);
}

void bt_SetAccessible() {
  const BthsHandle h = bt_GapHandle();
  for (uint32_t mode : {BTHS_ACCESS_DISCOVERABLE, BTHS_ACCESS_CONNECTABLE, BTHS_ACCESS_PAIRABLE}) {
    Expect(kOpAccess, static_cast<uint32_t>(bths_SetAccessMode(h, mode, 1, 1)), 0);
  }
}

void bt_PairedListRequest() { Expect(kOpPairedList, bths_PairedListRequest(bt_GapHandle()), 1); }

/// Application call-back (stack threads) ///

bool bt_KitAppCallback(void* context, void*, uint32_t event, void* data, uint32_t status) {
  if (status != 0) log_Error(BT_GAP_LOG_STATUS, HAL_HERE(), event, status);
  switch (event) {
    case 0x4500:
    case 0x450F:
    case 0x8516:
    case 0x85FF:
      SYS_FATAL(event, status);
    case BTHS_EV_INQUIRY_COMPLETE:
      sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, DiscoveryEndedStep);
      return true;
    case BTHS_EV_BOND_COMPLETE:
      PostFlag(BondStep, status == 0);
      return true;
    case BTHS_EV_LINK_INFO:
      log_Error(BT_GAP_LOG_LINK_INFO, HAL_HERE(), event, status);
      return true;
    case BTHS_EV_PAIRED_LIST: {
      if (status != 0 || data == nullptr) bt_PortFatal(BT_GAP_FATAL_EVENT, event, status);
      const auto* list = static_cast<const BthsDeviceList*>(data);
      const uint32_t kept = list->count < BT_PAIRED_MAX ? list->count : BT_PAIRED_MAX;
      PairedPost post = {list->count, nullptr};
      if (kept != 0) {
        post.entries = static_cast<BtDeviceInfo*>(sys_Malloc(kept * sizeof(BtDeviceInfo)));
        for (uint32_t i = 0; i < kept; i++) post.entries[i] = bt_DeviceInfoFromRecord(&list->records[i]);
      }
      sys_PostValue(TASK_BLUETOOTH_MAIN, PairedStep, post);
      return true;
    }
    case BTHS_EV_UNBOND_COMPLETE:
      PostFlag(UnbondStep, status == 0);
      return true;
    case BTHS_EV_UNBOND_ALL_COMPLETE:
      PostFlag(UnbondAllStep, status == 0);
      return true;
    case BTHS_EV_STARTED:
      if (status != 0) bt_PortFatal(BT_GAP_FATAL_EVENT, event, status);
      bt_PostStackStarted(static_cast<BthsHandle>(context));
      return true;
    case BTHS_EV_DEVICE_FOUND:
      if (data != nullptr) {
        sys_PostValue(TASK_BLUETOOTH_MAIN, FoundStep, bt_DeviceInfoFromRecord(static_cast<BthsDeviceRecord*>(data)));
      }
      return true;
    case BTHS_EV_PIN_REQUEST: {
      uint64_t id = BT_DEVICE_NONE;
      if (data != nullptr) {
        const uint16_t raw = static_cast<const BthsDeviceRecord*>(data)->deviceId;
        if (raw != 0) id = raw;
      }
      sys_PostValue(TASK_BLUETOOTH_MAIN, PinStep, id);
      return true;
    }
    case BTHS_EV_ACCESS_INFO:
    case BTHS_EV_REMOTE_NAME:
      if (status != 0) log_Error(BT_GAP_LOG_ACCESS, HAL_HERE(), event, status);
      return true;
    default:
      log_Error(BT_GAP_LOG_UNKNOWN, HAL_HERE(), event, status);
      return false;
  }
}

/// Steps (task 12) ///

void bt_GapInquiryStop(bool notify) {
  if (g_inquiry) {
    StopInquiry(true);
  } else if (notify) {
    TellDiscoveryEnded();
  }
}

void bt_DeviceFound(const BtDeviceInfo* info) {
  const bool kept = info->kind == 1 || info->kind == 2 || info->kind == 4;
  if (g_foundCount >= BT_FOUND_MAX || !kept) return;
  g_found[g_foundCount++] = *info;
  if (g_notify.deviceFound != nullptr) {
    const BtDeviceInfo copy = *info;
    g_notify.deviceFound(&copy);
  }
}

void bt_PairedListSet(uint32_t count, BtDeviceInfo* entries) {
  if (count > BT_PAIRED_MAX) {
    log_Error(BT_GAP_LOG_PAIRED_MAX, HAL_HERE(), count, BT_PAIRED_MAX);
    count = BT_PAIRED_MAX;
  }
  for (uint32_t i = 0; i < count; i++) g_paired[i] = entries[i];
  g_pairedCount = count;
  sys_Free(entries);
  if (g_notify.pairedListChanged != nullptr) g_notify.pairedListChanged(g_pairedCount, g_paired);
}

void bt_BondComplete(bool ok) {
  const Pairing p = g_pairing;
  auto* entry = const_cast<BtDeviceInfo*>(Find(g_paired, g_pairedCount, p.address));
  if (entry != nullptr) {
    entry->deviceId = p.deviceId;
  } else if (g_pairedCount < BT_PAIRED_MAX) {
    BtDeviceInfo added{};
    added.address = p.address;
    added.deviceId = p.deviceId;
    g_paired[g_pairedCount++] = added;
  }
  bt_PairedListRequest();
  g_pairing = kNoPairing;
  if (p.result != nullptr) p.result(p.address, ok ? 1 : 0);
}

void bt_UnbondComplete(bool ok) {
  bt_PairedListRequest();
  const Unpairing u = g_unpairing;
  g_unpairing = kNoUnpairing;
  if (u.result != nullptr) u.result(u.address, ok ? 1 : 0);
}

void bt_UnbondAllComplete(bool ok) {
  bt_PairedListRequest();
  const BtAllResultFn cb = g_unpairAll;
  g_unpairAll = nullptr;
  if (cb != nullptr) cb(ok ? 1 : 0);
}

void bt_PinRequest(uint64_t deviceId) {
  if (g_pairing.deviceId == deviceId && deviceId != BT_DEVICE_NONE && g_pairing.pin != nullptr) {
    g_pairing.pin(g_pairing.address);
    return;
  }
  // Not a rejection: an empty PIN, as the stack expects from a device that
  // did not ask to pair.
  (void)bths_PinReply(bt_GapHandle(), StackId(deviceId), 0, "", 0);
}

void bt_GapClearPending() {
  g_pairing = kNoPairing;
  g_unpairing = kNoUnpairing;
  g_unpairAll = nullptr;
  g_foundCount = 0;
  g_pairedCount = 0;
}

void bt_GapTimersCreate() {
  if (g_inquiryTimer != nullptr) SYS_FATAL(BT_GAP_FATAL_TIMER, 0);
  g_inquiryTimer = sys_TimerCreateFn(InquiryTimerFired);
}

uint32_t bt_FoundCount() { return g_foundCount; }
const BtDeviceInfo* bt_FoundList() { return g_found; }
uint32_t bt_PairedCount() { return g_pairedCount; }
const BtDeviceInfo* bt_PairedList() { return g_paired; }
bool bt_InquiryRunning() { return g_inquiry; }
const BtDeviceInfo* bt_PairedFind(uint64_t address) { return Find(g_paired, g_pairedCount, address); }

/// Helpers ///

uint64_t bt_AddressFromBytes(const uint8_t bytes[6]) {
  uint64_t a = 0;
  for (int i = 5; i >= 0; i--) a = (a << 8) | bytes[i];
  return a;
}

void bt_AddressToBytes(uint64_t address, uint8_t bytes[6]) {
  for (int i = 0; i < 6; i++) bytes[i] = static_cast<uint8_t>(address >> (8 * i));
}

void bt_AddressFormat(uint64_t address, char out[18]) {
  if (address == 0) {
    snprintf(out, 18, "%s", "ADDRESS UNDEFINED");
    return;
  }
  uint8_t b[6];
  bt_AddressToBytes(address, b);
  snprintf(out, 18, "%02X:%02X:%02X:%02X:%02X:%02X", b[5], b[4], b[3], b[2], b[1], b[0]);
}

void bt_AddressFormatUpper(uint64_t address, char out[7]) {
  if (address == 0) {
    out[0] = '\0';
    return;
  }
  uint8_t b[6];
  bt_AddressToBytes(address, b);
  snprintf(out, 7, "%02X%02X%02X", b[5], b[4], b[3]);
}

void bt_NameCopy(char* dst, const char* src) {
  if (src == nullptr) src = "NAME UNKNOWN";
  const size_t n = strnlen(src, BT_NAME_CHARS - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

BtDeviceInfo bt_DeviceInfoFromRecord(const BthsDeviceRecord* record) {
  BtDeviceInfo info{};
  char name[BT_NAME_CHARS] = {};
  memcpy(name, record->name, BT_NAME_CHARS - 1);
  bt_NameCopy(info.name, name);
  info.address = bt_AddressFromBytes(record->address);
  info.deviceId = record->deviceId == 0 ? BT_DEVICE_NONE : record->deviceId;
  info.kind = record->kind;
  return info;
}

void bt_GapTestReset() {
  bt_GapClearPending();
  g_inquiry = false;
  g_inquiryTimer = nullptr;
  g_inquiryStarts = SwStartCount{};
  g_notify = BtGapNotify{};
}
