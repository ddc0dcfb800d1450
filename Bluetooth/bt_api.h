// Bluetooth API facade: the one way from other tasks into the Bluetooth
// layer, which runs on the BLUETOOTH_MAIN task (12).
//
// Every request copies its arguments into one deferred call to task 12
// (sys_PostCall / sys_PostCommit) and returns at once; there the operation of
// the port layer runs (bt_power.h, bt_gap.h, bt_session.h) and its result
// comes back later through the call-back the caller passed, called on task
// 12 (a caller on another task posts from its call-back).
//
// The facade also keeps three notification slots, read and written on task
// 12 only (no lock): the paired-list handler (stays until replaced or
// cleared), and the device-found and discovery-ended handlers (from an
// inquiry start until the end of that discovery, which empties both, so a
// late device report after the end reaches no handler). bt_ApiInit installs
// the notifications the GAP layer calls (bt_GapSetNotify).
//
// Ownership:
// - bt_ApiPairedList's array (sys_Calloc, `count` summaries) belongs to the
//   handler it is given to, which frees it with sys_Free; count 0 gives a null
//   array.
// - bt_ApiSend takes the data block (sys_Malloc): the port frees it once the
//   stack has copied it, or at once when it cannot be sent.
// - The summary given to a device-found handler is valid during the call.
#pragma once

#include <cstdint>

#include "Bluetooth/port/bt_gap.h"
#include "Bluetooth/port/bt_power.h"
#include "Bluetooth/port/bt_session.h"

// A found or paired device as the facade reports it: the first two fields of
// BtDeviceInfo.
struct BtDeviceSummary {
  char name[BT_NAME_CHARS];  // NUL-terminated
  uint64_t address;          // 48 bits
};

using BtApiPairedListFn = void (*)(uint8_t count, BtDeviceSummary* devices);  // the handler owns devices
using BtApiFoundFn = void (*)(const BtDeviceSummary* device);
using BtApiEndedFn = void (*)(uint32_t a, uint32_t b);

// The paired list as the GAP layer reports it: a count and six records.
struct BtPairedListRecord {
  uint8_t count;  // 0..6
  BtDeviceInfo devices[BT_PAIRED_MAX];
};

// Requests (any task; each posts one deferred call to task 12).
void bt_ApiPowerRequest(uint32_t mode, BtPowerCallback cb);
void bt_ApiProfileConnect(uint64_t address, uint32_t profile, BtRxFn rxCb, BtProfileResultFn resultCb);
void bt_ApiPinReply(const uint8_t pin[BT_PIN_REPLY_SIZE]);
void bt_ApiUnpairAll(BtAllResultFn cb);
void bt_ApiPairedListNotifyClear();
void bt_ApiPairedListNotifySet(BtApiPairedListFn handler);
void bt_ApiInquiryStart(BtApiFoundFn found, BtApiEndedFn ended);
void bt_ApiInquiryStop(BtApiEndedFn ended);  // null keeps the handler given at the start
void bt_ApiServiceSearch(uint64_t address, BtSearchFn cb);
void bt_ApiSessionConnect(uint64_t address, uint32_t profile, BtRxFn rxCb, BtLostFn lostCb, BtResultFn resultCb);
void bt_ApiDisconnect(uint64_t address, BtResultFn cb);
void bt_ApiPair(uint64_t address, BtResultFn resultCb, BtPinFn pinCb);
void bt_ApiUnpair(uint64_t address, BtResultFn cb);
void bt_ApiSend(uint64_t address, uint8_t* data, uint32_t length, BtResultFn cb);  // takes data

// Notifications from the lower layer (any task; each posts to task 12).
void bt_ApiDeviceFound(const BtDeviceInfo* info);
void bt_ApiInquiryDone();
void bt_ApiPairedList(const BtPairedListRecord* record);

// Task 12 start: the GAP layer's notifications lead here.
void bt_ApiInit();
