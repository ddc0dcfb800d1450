// The start steps and message handlers of the trunking services that PERS
// operating mode 2 calls and that the trunking layer has not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that only record
// their calls. The trunking layer owns each behaviour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

// Start steps 7, 9 (the radio unit monitor, then the unit services' second
// step), 13 and 19 (the channel grant handling with its record).
void trk_UnitServicesStart();
void trk_RadioUnitMonitorStart();
void trk_UnitServicesStart2();
void trk_EventSubscriberStart2();
struct TrkGrantHandling {
  uint32_t a;              // 0
  void (*registration)();  // the trunking registration function it calls
};
void trk_ChannelGrantStart(const TrkGrantHandling* record);
// The current channel and network context reloaded for the current channel
// (mode 2's deferred initialisation). The start-up's own load
// (trk_LoadStartupChannelContext) must not run twice: a second load reports
// the context again before the CP task's answer to the channel request.
void trk_ChannelContextReload();

// Handlers: a flag of the channel and zone selection control (0x0C4D set,
// 0x0C4E clear); a value posted to the event subscriber (0x0C4F..0x0C52: 2..5);
// message 0x1C15's trunking parts (the event subscriber, the radio unit
// monitor and the data packet path).
void trk_SelectionControlFlagSet(uint8_t on);
void trk_EventSubscriberPost(uint32_t value);
void trk_EventSubscriberMessage(TaskMessage* m);
void trk_RadioUnitMonitorMessage(TaskMessage* m);
void trk_DataPacketPathMessage(TaskMessage* m);

// Test support: the calls ("name args"), also appended to log when set.
struct TrkMode2Fake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
TrkMode2Fake* trk_Mode2Fake();
