// Count notifiers: a one-shot call-back when a device's 16-bit count (bytes
// waiting, or free transmit space) reaches a threshold, or when a timeout
// expires first.
//
// The device reports every change of its count with io_CountNotifierUpdate.
// The condition holds when count >= threshold, or, for threshold 0xFFFF,
// when the count is back at the reference given at creation (a transmit side
// whose buffer has drained completely). The call-back runs once per arming,
// after the scheduler lock is released: in the thread that made the
// condition true, in the caller's thread when it already holds at arming, or
// in timer context on a timeout. It is not told which of these fired it.
//
// The notifier is caller storage; it owns one software timer from
// io_CountNotifierInit until io_CountNotifierDestroy. Fields change only
// under the scheduler lock.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"
#include "drivers/dev_object.h"

constexpr uint16_t IO_NOTIFIER_MAGIC = 0x5327;
constexpr uint16_t IO_NOTIFIER_DEAD = 0xACD8;
constexpr uint16_t IO_NOTIFIER_AT_REFERENCE = 0xFFFF;

struct CountNotifier {
  uint16_t magic;      // IO_NOTIFIER_MAGIC while alive
  uint16_t timeout;    // ms of the armed request, 0 = none
  uint16_t threshold;
  uint16_t count;      // last count reported by the device
  uint16_t reference;  // the count at creation
  IoNotifyFn callback; // null when nothing is armed
  uint32_t user;
  SwTimer* timer;
  CountNotifier* next; // list of live notifiers, which the timer expiry searches
};

// Fatal stops: a wrong magic on arm, update, disarm or destroy (0x5327, magic
// found); arming with threshold 0 (0, 0); destroying without a timer (0x5327, 0).
void io_CountNotifierInit(CountNotifier* n, uint16_t initial);
// A null call-back only records the fields.
void io_CountNotifierArm(CountNotifier* n, IoNotifyFn fn, uint16_t timeout_ms, uint16_t threshold, uint32_t user);
void io_CountNotifierUpdate(CountNotifier* n, uint16_t count);
void io_CountNotifierDisarm(CountNotifier* n);
void io_CountNotifierDestroy(CountNotifier* n);
