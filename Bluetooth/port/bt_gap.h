// Bluetooth discovery, pairing and the stack's application events.
//
// Task 12 owns the found list (at most 15 devices of kinds 1, 2 and 4 from
// the current inquiry), the paired list (at most 6, as the stack last
// reported it), the pending pairing / unpairing / unpair-all slots (one
// request of each kind) and the inquiry flag with its 30 s timer.
//
// bt_KitAppCallback runs in the stack's thread: it touches none of that
// state, only converts the event's data into fresh blocks and posts the step
// to task 12 (or logs). Fault-log lines: a non-zero event status
// (BT_GAP_LOG_STATUS, event, status), the link information event
// (BT_GAP_LOG_LINK_INFO), a failed access / remote-name event
// (BT_GAP_LOG_ACCESS), an event it does not know (BT_GAP_LOG_UNKNOWN, the
// callback answers false), a paired list longer than 6 (BT_GAP_LOG_PAIRED_MAX:
// the first 6 are kept, since the stack's bond store would bring the same
// report back at every start).
//
// Addresses are 48 bits in a u64; their byte form is 6 bytes, least
// significant first. A device id is the stack's 16-bit handle in a u64; all
// ones (and the stack's 0) mean none.
//
// Ownership: a paired-list array posted by the call-back is a sys_Malloc
// block that bt_PairedListSet frees. Facade notifications get pointers valid
// during the call only.
#pragma once

#include <cstdint>

#include "Bluetooth/host_stack/host_stack.h"

constexpr uint64_t BT_DEVICE_NONE = ~uint64_t{0};
constexpr uint32_t BT_FOUND_MAX = 15;
constexpr uint32_t BT_PAIRED_MAX = 6;
constexpr uint32_t BT_NAME_CHARS = 33;
constexpr uint32_t BT_INQUIRY_MS = 30000;
constexpr uint32_t BT_PIN_REPLY_SIZE = 18;

// The form in which devices are kept and reported (64 bytes).
struct BtDeviceInfo {
  char name[BT_NAME_CHARS];  // NUL-terminated
  uint64_t address;
  uint64_t deviceId;  // BT_DEVICE_NONE when none
  uint32_t kind;
};
static_assert(sizeof(BtDeviceInfo) == 64);

// Fault-log lines (the stack events' places).
enum : uint32_t {
  BT_GAP_LOG_STATUS = 582,
  BT_GAP_LOG_LINK_INFO = 663,
  BT_GAP_LOG_ACCESS = 669,
  BT_GAP_LOG_UNKNOWN = 681,
  BT_GAP_LOG_PAIRED_MAX = 1910501,  // (count reported, 6)
};

// Fatal stops (info1, info2); a pair (a, b) is info2 = a << 16 | b.
enum : uint32_t {
  BT_GAP_FATAL_NOT_STARTED = 0x19105001,  // an operation before the stack started (flag, 0)
  BT_GAP_FATAL_RESULT = 0x19105002,       // a stack operation answered unexpectedly (operation, result)
  BT_GAP_FATAL_EVENT = 0x19105003,        // an event that must not come, or its bad status (event, status)
  BT_GAP_FATAL_TIMER = 0x19105004,        // the inquiry timer made a second time (0, 0)
};

using BtResultFn = void (*)(uint64_t address, uint32_t ok);
using BtPinFn = void (*)(uint64_t address);
using BtAllResultFn = void (*)(uint32_t ok);

// Facade notifications (the Bluetooth API facade sets them; null: none).
struct BtGapNotify {
  void (*discoveryEnded)();
  void (*deviceFound)(const BtDeviceInfo* info);
  void (*pairedListChanged)(uint32_t count, const BtDeviceInfo* list);
};
void bt_GapSetNotify(const BtGapNotify& notify);

// Operations on task 12 (results through their call-backs).
void bt_InquiryStart();
void bt_InquiryStop();
void bt_Pair(uint64_t address, BtResultFn resultCb, BtPinFn pinCb);
void bt_Unpair(uint64_t address, BtResultFn resultCb);
void bt_UnpairAll(BtAllResultFn resultCb);
void bt_PinReply(const uint8_t pin[BT_PIN_REPLY_SIZE]);
void bt_SetAccessible();
void bt_PairedListRequest();

// The stack's application call-back (stack threads).
bool bt_KitAppCallback(void* context, void* ignored, uint32_t event, void* data, uint32_t status);

// Steps on task 12.
void bt_GapInquiryStop(bool notify);
void bt_DeviceFound(const BtDeviceInfo* info);
void bt_PairedListSet(uint32_t count, BtDeviceInfo* entries);  // frees entries
void bt_BondComplete(bool ok);
void bt_UnbondComplete(bool ok);
void bt_UnbondAllComplete(bool ok);
void bt_PinRequest(uint64_t deviceId);

// Power-up's needs: every pending slot cleared (a power-on request), the
// inquiry timer made (the stack start; a second one stops the system).
void bt_GapClearPending();
void bt_GapTimersCreate();

// Lists as task 12 holds them.
uint32_t bt_FoundCount();
const BtDeviceInfo* bt_FoundList();
uint32_t bt_PairedCount();
const BtDeviceInfo* bt_PairedList();
bool bt_InquiryRunning();
// The paired entry of an address, null when not paired.
const BtDeviceInfo* bt_PairedFind(uint64_t address);
// The stack handle of a running stack; stops the system otherwise.
BthsHandle bt_GapHandle();

// Address and name helpers.
uint64_t bt_AddressFromBytes(const uint8_t bytes[6]);
void bt_AddressToBytes(uint64_t address, uint8_t bytes[6]);
void bt_AddressFormat(uint64_t address, char out[18]);     // "00:1B:DC:0F:10:20", "ADDRESS UNDEFINED"
void bt_AddressFormatUpper(uint64_t address, char out[7]);  // "001BDC", "" for 0
void bt_NameCopy(char* dst, const char* src);              // at most 33 bytes; "NAME UNKNOWN" for null
// A stack device record as kept here.
BtDeviceInfo bt_DeviceInfoFromRecord(const BthsDeviceRecord* record);

// Tests: the state a machine start finds.
void bt_GapTestReset();
