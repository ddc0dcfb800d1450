// The PERS socket service's state listeners: the service keeps two state
// values and calls every registered listener, in registration order, with
// both whenever either changes. The service itself is the packet data
// socket service's (packet_data/), not built yet: its start, a stand-in,
// creates the listener list.
#pragma once

#include <cstdint>

using PersSocketStateFn = void (*)(uint32_t a, uint32_t b);

void pers_SocketStateStart();
// Calls fn at once with the two current values, then moves it to the end of
// the list (appends it when absent); without the list the system stops.
void pers_SocketStateListenerAdd(PersSocketStateFn fn);

// Test view: the listener list (null before the start) and its reset.
struct PtrArray;
PtrArray* pers_SocketStateListeners();
void pers_SocketStateTestReset();
