#include "trunking/trk_config.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/p25_cp_handlers.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldRxNac = 0x10522;
constexpr uint32_t kFieldTxNac = 0x10523;
constexpr uint32_t kFieldGroupRecord = 0x10525;
constexpr uint32_t kFieldChannelWord = 0x10526;
constexpr uint32_t kFieldChannelFlag = 0x1052B;
constexpr uint32_t kFieldNetFlag00 = 0x11500;
constexpr uint32_t kFieldNetFlag60 = 0x11560;
constexpr uint32_t kFieldOwnUnit = 0x1C801;
constexpr uint32_t kFieldNetFlag06 = 0x1C806;
constexpr uint32_t kFieldUnmuteWord = 0x1C814;
constexpr uint32_t kFieldDigitalMode = 0x1C815;
constexpr uint32_t kFieldNetWords[4] = {0x1C816, 0x1C817, 0x1C818, 0x1C819};
constexpr uint32_t kFieldTime1 = 0x1C824;
constexpr uint32_t kFieldTime2 = 0x1C825;
constexpr uint32_t kFieldRetries = 0x1C827;
constexpr uint32_t kFieldResponseTime = 0x1C828;
constexpr uint32_t kFieldTalkgroup = 0x1CA02;

struct State {
  TrunkingConfig applied;
  bool has_applied;
  uint32_t talkaround;
};
State g;

uint32_t Read(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

bool IsP25Type(uint32_t type) { return type == 0 || type == 2 || type == 3 || type == 6; }

}  // namespace

// The conventional fill of the trunking completion (network types 0, 1, 2
// and 6); types 3, 4 and 5 get the fields every type has.
void trk_CompleteNetworkRecord(NetworkRecord* r) {
  PLACEHOLDER("trk_CompleteNetworkRecord");
  TrunkingConfig& t = r->trunking;
  const uint16_t channel = r->channel;
  const uint16_t network = r->network;
  const uint32_t type = cfg_GetNetworkType(network);
  t = TrunkingConfig{};
  t.network_type = type;
  t.own_unit_id = Read(kFieldOwnUnit, network);
  t.time1 = trk_SymbolPeriods(Read(kFieldTime1, network));
  t.time2 = trk_SymbolPeriods(Read(kFieldTime2, network));
  t.flag_1052b = Read(kFieldChannelFlag, channel) != 0 ? 1 : 0;
  for (uint32_t i = 0; i < 4; i++) t.net_words[i] = static_cast<uint16_t>(Read(kFieldNetWords[i], network));
  t.channel = channel;
  t.network = network;
  if (type != 3) t.simplex = r->conv.base.rx_frequency == r->conv.base.tx_frequency ? 1 : 0;
  if (type != 1) r->conv.base.kind = 1;
  pd_ArqSetTimeout(Read(kFieldResponseTime, network));
  pd_ArqSetRetries(Read(kFieldRetries, network));
  if (type != 0 && type != 1 && type != 2 && type != 6) return;

  uint32_t mode_report = 0;
  if (type == 6) {
    mode_report = cp_SharedStateGet()->TrunkWord4;
    if (mode_report > 2) SYS_FATAL(mode_report, network);
  }
  const uint32_t subtype = r->params.subtype;
  switch (type) {
    case 0:
      t.p25_digital = 1;
      break;
    case 1:
    case 2:
      t.second_digital = subtype == 5 ? 1 : 0;
      break;
    default:  // 6
      t.p25_digital = mode_report == 2 ? 1 : 0;
      t.second_digital = mode_report <= 1 ? 1 : 0;
      break;
  }
  t.rx_nac = static_cast<uint16_t>(Read(kFieldRxNac, channel));
  t.flag_11560 = Read(kFieldNetFlag60, network) != 0 ? 1 : 0;
  t.word_1c814 = Read(kFieldUnmuteWord, network) & 0xFFFF;
  if (type == 0 && t.word_1c814 == 0) t.flag_11500 = Read(kFieldNetFlag00, network) != 0 ? 1 : 0;
  t.tx_nac = static_cast<uint16_t>(Read(kFieldTxNac, channel));
  t.flag_1c806 = Read(kFieldNetFlag06, network) != 0 ? 1 : 0;
  if (type == 2) t.digital_mode = Read(kFieldDigitalMode, network) & 0xFFFF;
  if (type == 6) t.digital_mode = mode_report == 2 ? 1 : 0;
  t.talkgroup = static_cast<uint16_t>(Read(kFieldTalkgroup, static_cast<uint16_t>(Read(kFieldGroupRecord, channel))));
  t.channel_word = Read(kFieldChannelWord, channel) & 0xFFFF;
}

void trk_ApplyConfiguration(const TrunkingConfig* c) {
  PLACEHOLDER("trk_ApplyConfiguration");
  g.applied = *c;
  g.has_applied = true;
  RadioSharedState* s = cp_SharedStateModify();
  s->NetworkType = c->network_type;
  s->RegisteredUnitId = c->own_unit_id;
  if (c->network_type != 3) {
    s->OwnUnitId = c->own_unit_id;
    s->TxTalkgroup = c->talkgroup;
  }
  s->HomeSystem = c->system_id;
  s->HomeWacn = c->wacn;
  s->RxNac = c->rx_nac;
  s->TxNac = c->tx_nac;
  s->TxNacCopy = c->tx_nac;
  s->NetFlag = c->flag_11500;
  s->NetWord2 = c->word_1c814;
  s->NetWord1 = c->net_words[0];
  s->DigitalActive = c->digital_mode;
  s->DigitalCapable = c->digital_mode;
  s->NetWord3 = static_cast<uint16_t>(c->word_o);
  s->ChannelConfigWord = c->channel_word;
  if (c->network_type != 6) s->NacOverride = 0xFFFF;
  if (IsP25Type(c->network_type)) {
    p25_LinkInit();
    (void)cp_SetLinkUpcall(trk_LinkUpcall);
  }
}

// Kind 5 (a decoded event) is published on the event bus; the record lives
// only during this call, the bus takes a copy. The other kinds come with the
// trunking core and are ignored until then.
void trk_LinkUpcall(uint32_t, uint32_t kind, uint32_t data) {
  PLACEHOLDER("trk_LinkUpcall");
  if (kind != P25_UP_EVENT) return;
  const auto* event = static_cast<const TrkEvent*>(p25_LinkReportRecord(data));
  if (event == nullptr) SYS_FATAL(TRK_FATAL_UPCALL_NO_RECORD, kind);
  trk_EventPublish(event);
}

void trk_ChannelSelectRequest(uint16_t channel, uint8_t talkaround) {
  PLACEHOLDER("trk_ChannelSelectRequest");
  const uint16_t type = cfg_GetChannelNetworkType(channel);
  if (type == 3) {
    log_Error(TRK_LOG_TRUNKED_SELECT, HAL_HERE(), channel, type);
    return;
  }
  (void)cp_NetworkChannelSelect(channel, talkaround, nullptr);
}

void trk_ChannelActivityReset(uint16_t) { PLACEHOLDER("trk_ChannelActivityReset"); }

void trk_TalkaroundSet() {
  PLACEHOLDER("trk_TalkaroundSet");
  g.talkaround = 1;
}

void trk_TalkaroundClear() {
  PLACEHOLDER("trk_TalkaroundClear");
  g.talkaround = 0;
}

uint32_t trk_TalkaroundGet() { return g.talkaround; }

const TrunkingConfig* trk_AppliedConfig() { return g.has_applied ? &g.applied : nullptr; }
void trk_ConfigTestReset() { g = {}; }
