// Trunking's channel services that call processing's channel activity
// monitor uses: the channel activity record's notice and verdict. Not built
// yet: each is a stand-in with its final name
// (marked PLACEHOLDER) that records what it was given in a test-visible
// record (trk_ChannelStandinsFake). The link listener's types are here; the
// listeners themselves are channel admission's (trunking/trk_admission.h).
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_CHANNEL_LISTENERS = 6;

// What trunking reports to a channel listener.
struct TrkChannelReport {
  uint32_t kind;
  uint32_t value;
};
// Called with the report and the listener's order.
using TrkChannelListenerFn = void (*)(const TrkChannelReport* report, uint32_t order);

// Once per channel activity record: the stored channel to the PERS task.
void trk_ChannelActivityNotify();
// 1 activity, 2 none, other undecided.
uint32_t trk_ChannelActivityVerdict();

// The stand-ins' record.
struct TrkChannelStandinsFake {
  uint32_t notices;    // trk_ChannelActivityNotify calls
  uint32_t verdict;    // trk_ChannelActivityVerdict's answer
};
TrkChannelStandinsFake* trk_ChannelStandinsFake();
void trk_ChannelStandinsTestReset();
