// Radio event listeners: a broadcast list of call-backs that hear numeric
// event codes about the radio's situation (channel and network context,
// registration, sessions, data port links, activity changes). Shared by all
// tasks and guarded by a kernel mutex; the initialised flag is read under the
// scheduler lock.
//
// The array is a heap block of function pointers in registration order,
// 2 entries at creation and grown by 2 when full (copied, the old block
// freed). Listeners run in the notifying task with the mutex held: one must
// not add or remove listeners (the mutex is not recursive) nor block long.
#pragma once

#include <cstdint>

using PathEventListenerFn = void (*)(uint32_t code);

constexpr uint16_t PATH_EVENT_LISTENERS_INITIAL = 2;
constexpr uint16_t PATH_EVENT_LISTENERS_GROWTH = 2;

void path_EventListenersInit();
// 1 when fn is on the list (appended unless already there); 0 before the
// list is initialised or when the mutex cannot be taken.
uint8_t path_AddEventListener(PathEventListenerFn fn);
void path_RemoveEventListener(PathEventListenerFn fn);
void path_NotifyEventListeners(uint32_t code);

// Test view.
uint16_t path_EventListenerCapacity();
uint16_t path_EventListenerCount();
