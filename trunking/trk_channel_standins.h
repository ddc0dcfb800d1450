// Trunking's channel services that call processing's transmit permission
// check and channel activity monitor use: the trunked permission check and
// its cancel, the control channel type, the trunked-channel test, the channel
// listener table and the channel activity record's notice and verdict. The
// trunking layer is not built yet: each is a stand-in with its final name
// (marked PLACEHOLDER) that records what it was given in a test-visible
// record (trk_ChannelStandinsFake) and answers as conventional operation
// needs.
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"

constexpr uint32_t TRK_CHANNEL_LISTENERS = 6;

// What trunking reports to a channel listener.
struct TrkChannelReport {
  uint32_t kind;
  uint32_t value;
};
using TrkChannelListenerFn = void (*)(const TrkChannelReport* report, uint32_t argument);

// The permission check of network type 0, 2 or 3 (one entry per type), with
// the results of cp_ConvBusyCheck; the stand-in answers as it does.
uint32_t trk_TxPermissionCheck(uint32_t network_type, TxPermissionRequest request);
void trk_TxPermissionCancel();
// Listeners are kept once each; a seventh different one stops the radio.
void trk_AddChannelListener(TrkChannelListenerFn fn, uint32_t argument);
void trk_RemoveChannelListener(TrkChannelListenerFn fn);
// Once per channel activity record: the stored channel to the PERS task.
void trk_ChannelActivityNotify();
// 1 activity, 2 none, other undecided.
uint32_t trk_ChannelActivityVerdict();

// The stand-ins' record.
struct TrkChannelStandinsFake {
  uint32_t checks;     // trk_TxPermissionCheck calls
  uint32_t last_type;  // and the network type of the last
  uint32_t cancels;    // trk_TxPermissionCancel calls
  uint32_t notices;    // trk_ChannelActivityNotify calls
  uint32_t verdict;    // trk_ChannelActivityVerdict's answer
  TrkChannelListenerFn listeners[TRK_CHANNEL_LISTENERS];
  uint32_t arguments[TRK_CHANNEL_LISTENERS];
};
TrkChannelStandinsFake* trk_ChannelStandinsFake();
// Calls every registered channel listener with the report (what trunking
// will do on a channel event).
void trk_ChannelListenersCall(const TrkChannelReport* report);
uint32_t trk_ChannelListenerCount();
void trk_ChannelStandinsTestReset();
