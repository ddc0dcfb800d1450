// Trunking state for tests of the modules that read the current site and
// the channel identifier table: the radio on a P25 trunked system whose
// network status is known (the system its home system), and channel plans
// stored for it. CP task.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "trunking/channel_table.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_site.h"

// The network set-up's home system taken from the shared state's home WACN
// and System ID (NAC check off, no roaming list).
inline void TrkHomeFromSharedState() {
  const RadioSharedState* s = cp_SharedStateGet();
  trk_NetworkSetupTestSetHome({s->HomeWacn, s->HomeSystem, 1, 0});
}

// The network status of (wacn, system) applied as a control channel would
// give it; the radio's NAC is kept.
inline void TrkSiteOnSystem(uint32_t wacn, uint16_t system) {
  RadioSharedState* s = cp_SharedStateModify();
  s->NetworkType = 3;
  s->HomeWacn = wacn;
  s->HomeSystem = system;
  TrkHomeFromSharedState();
  SiteRecord r = trk_SiteTestCurrent();
  r.wacn = wacn;
  r.systemId = system;
  r.nac = s->RxNac;
  trk_SiteApplyNetworkStatus(&r);
}

// Every identifier of the system with one frequency pair whatever the
// channel number (spacing 0).
inline void TrkPlansFixed(uint32_t wacn, uint16_t system, uint32_t rx_hz, uint32_t tx_hz) {
  for (uint8_t id = 0; id < 16; ++id) trk_IdenStore({rx_hz, tx_hz, 0, 1}, id, system, wacn);
}

// The site of the kit: WACN 0xBEE00, System 0x123, LRA 1, RFSS 2, site 3,
// control channel {1, 10} on a 12.5 kHz plan from 851.00625 MHz, A flag 1.
constexpr uint32_t kKitWacn = 0xBEE00;
constexpr uint16_t kKitSystem = 0x123;
constexpr TrkChannel kKitChannel = {1, 10};
constexpr IdenEntry kKitPlan = {851'006'250, 806'006'250, 12'500, 1};
constexpr uint32_t kKitRxHz = 851'006'250 + 10 * 12'500;

inline SiteRecord TrkKitSite() {
  SiteRecord r = trk_SiteTestCurrent();
  r.wacn = kKitWacn;
  r.systemId = kKitSystem;
  r.lra = 1;
  r.rfssId = 2;
  r.siteId = 3;
  r.serviceClass = 0x70;
  r.networkActive = 1;
  r.nac = 0x293;
  r.explicitChannels = 0;
  r.channelT = r.channelR = kKitChannel;
  return r;
}

// The kit's plan moved inside the factory band (450 MHz, transmit 5 MHz
// above): its control channel {1, 10} is 450125000 / 455125000.
constexpr IdenEntry kKitUhfPlan = {450'000'000, 455'000'000, 12'500, 1};
constexpr uint32_t kKitUhfRxHz = 450'000'000 + 10 * 12'500;
constexpr uint32_t kKitUhfTxHz = 455'000'000 + 10 * 12'500;

// The kit's site known: its plan stored, the radio tuned to its control
// channel, its network and RFSS status applied.
inline void TrkSiteMakeKnown(const IdenEntry& plan = kKitPlan) {
  RadioSharedState* s = cp_SharedStateModify();
  s->NetworkType = 3;
  s->HomeWacn = kKitWacn;
  s->HomeSystem = kKitSystem;
  TrkHomeFromSharedState();
  trk_IdenStore(plan, kKitChannel.identifier, kKitSystem, kKitWacn);
  cp_SetRxFrequency(plan.baseFrequency + kKitChannel.number * plan.spacing);
  const SiteRecord r = TrkKitSite();
  trk_SiteApplyNetworkStatus(&r);
  trk_SiteApplyRfssStatus(&r);
}

// The trunked channel table loaded with the kit's site alone (the kit plan
// gives its frequencies) as the current entry, with the given control
// channel type; its index.
inline uint16_t TrkKitTableEntry(uint32_t cch_type = 0, TrkChannel channel = kKitChannel,
                                 const IdenEntry& plan = kKitPlan) {
  trk_IdenStore(plan, channel.identifier, kKitSystem, kKitWacn);
  trk_ChannelTableLoad();
  trk_ChannelTableReset();
  const auto word = static_cast<uint16_t>(channel.identifier << 12 | channel.number);
  const uint16_t i = trk_AddChannelEntry({trk_ChannelKey(kKitWacn, kKitSystem), 3, 2, word, word, cch_type},
                                         trk_DefaultChannelRuntime());
  trk_SetCurrentChannelEntry(i, 0);
  return i;
}

// The current site's table entry no longer confirmed (control state 8,
// unknown): a supervision expiry no longer keeps the radio on its control
// channel for sync alone.
inline void TrkUnconfirmCurrentSiteEntry() {
  const SiteRecord s = trk_SiteGetCurrent();
  trk_SetControlState(trk_FindChannelEntry(s.siteId, s.rfssId, s.systemId, s.wacn), TRK_ENTRY_STATE_UNKNOWN);
}
