// Status listener table: modules register a call-back told whenever one of
// eight binary status inputs changes (events 0..8).
//
// The table is a heap array of call-backs that grows by two when full; the
// last value given to a notification is kept and handed to each new
// listener at once (event 0, flag 0). Creation runs once, under the
// scheduler lock; every other operation holds the table's mutex, and the
// listeners are called with it held: a listener must not add or remove a
// listener (that would deadlock). Before creation every call returns at once.
#pragma once

#include <cstdint>

struct StatusChange {
  uint8_t event;  // 0..8
  uint8_t flag;
  uint16_t value;
};
using StatusListener = void (*)(const StatusChange* change);

enum : uint32_t {
  PERS_LOG_STATUS_EVENT_RANGE = 211,  // a notification with an event above 8 (event, value)
};
constexpr uint32_t PERS_STATUS_LISTENERS_STEP = 2;

void pers_StatusListenersCreate();
// 1 when the table exists and the mutex was taken, else 0.
uint32_t pers_StatusListenerAdd(StatusListener fn);
void pers_StatusListenerRemove(StatusListener fn);
void pers_StatusListenersNotify(uint8_t event, uint8_t flag, uint16_t value);
uint16_t pers_StatusListenersCapacity();
uint16_t pers_StatusListenersCount();
void pers_StatusListenersTestReset();
