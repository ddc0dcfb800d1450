#include "trunking/trk_pers_services.h"

#include <cstdio>
#include <cstring>

#include "storage/codeplug_db.h"
#include "trunking/announce_queue.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"
#include "trunking/identity_texts.h"
#include "trunking/isp_builders.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kUnitServicesStartup = 0x1DF00;  // global bit
constexpr uint32_t kNetworkListKey = 0x11550;       // network: its group list
constexpr uint8_t kCodeplug = 1;

TrkUnitServiceCounts g_counts;

// The group list of the channel's network; the selected one without a
// network.
uint16_t ChannelListKey(uint16_t channel) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return trk_GetSelectedGroupListKey();
  const uint16_t network = cfg_GetChannelNetworkRaw(channel);
  if (network == CFG_NONE || !cfg_HasRecord(kNetworkListKey, network)) return trk_GetSelectedGroupListKey();
  return static_cast<uint16_t>(cfg_Read(kNetworkListKey, network, 16));
}

}  // namespace

void trk_UnitServiceCountsTestReset() { g_counts = {}; }

void trk_UnitServicesStartupHook() {
  // Service mode also runs this step, and a codeplug that no longer opens is
  // one way into it: nothing is read then.
  if (!db_IsInstanceOpen(1)) return;
  if (cfg_HasRecord(kUnitServicesStartup, 0) && cfg_Read(kUnitServicesStartup, 0, 1) != 0) trk_GroupCryptoStartup();
}

void trk_RequestBookkeeping(TaskMessage*) { ++g_counts.bookkeeping; }
TrkUnitServiceCounts trk_UnitServiceCounts() { return g_counts; }

void zone_Message1C6E(TaskMessage* m) { trk_AnnounceMessage1C6E(m); }
void zone_Message1CA0(TaskMessage* m) { trk_AnnounceMessage1CA0(m); }
void zone_Message1CA1(TaskMessage* m) { trk_AnnounceMessage1CA1(m); }
void zone_Select1CC5(uint8_t value) { trk_AnnounceSetQuiet(value); }
// No effect on the announcement queue.
void zone_Message1CCA(TaskMessage*) {}

void trk_FormatMessageParty(uint32_t party, uint16_t channel, uint8_t group, uint8_t alias, TrkMessageParty* out) {
  *out = {};
  constexpr uint32_t kRoom = sizeof out->text;
  // Without the codeplug nothing names the party: its number.
  const bool open = db_IsInstanceOpen(kCodeplug);
  out->groupList = open ? ChannelListKey(channel) : trk_GetSelectedGroupListKey();
  uint8_t length = 0;
  bool found = false;
  if (!open) {
    found = false;
  } else if (group != 0 && alias != 0) {
    const Sgid sgid = {static_cast<uint16_t>(party), trk_GetOwnSystemId(), trk_GetOwnWacnId()};
    found = trk_FindGroupAlias(&sgid, out->groupList, 1, out->text, kRoom, &length);
  } else {
    const Suid suid = {party, trk_GetOwnSystemId(), trk_GetOwnWacnId()};
    uint16_t textNumber = 0;
    found = trk_FormatSuid(&suid, channel, kRoom - 1, out->text, &length, &textNumber);
  }
  out->text[kRoom - 1] = '\0';
  if (!found || out->text[0] == '\0')
    (void)snprintf(out->text, kRoom, "%lu", static_cast<unsigned long>(party));
}
