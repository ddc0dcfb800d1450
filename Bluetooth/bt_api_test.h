// Test access to the Bluetooth API facade: the table of task-12 operations
// its deferred calls run (the port layer's by default), so a test can see
// which operation ran, on which task, with which arguments.
#pragma once

#include "Bluetooth/bt_api.h"

struct BtApiOps {
  void (*powerRequest)(uint32_t mode, BtPowerCallback cb);
  void (*connectProfile)(uint64_t address, uint32_t profile, BtRxFn rxCb, BtProfileResultFn resultCb);
  void (*pinReply)(const uint8_t pin[BT_PIN_REPLY_SIZE]);
  void (*unpairAll)(BtAllResultFn cb);
  void (*inquiryStart)();
  void (*inquiryStop)();
  void (*serviceSearch)(uint64_t address, BtSearchFn cb);
  void (*connect)(uint64_t address, uint32_t profile, BtRxFn rxCb, BtLostFn lostCb, BtResultFn resultCb);
  void (*disconnect)(uint64_t address, BtResultFn cb);
  void (*pair)(uint64_t address, BtResultFn resultCb, BtPinFn pinCb);
  void (*unpair)(uint64_t address, BtResultFn cb);
  void (*send)(uint64_t address, uint8_t* buf, uint32_t len, BtResultFn cb);
};

// Null restores the port layer's operations. The slots are emptied too.
void bt_ApiTestSetOps(const BtApiOps* ops);
