#include "p25/diag/link_override.h"

#include <cstdio>

#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/fault_log.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/operation_state.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"

namespace {

constexpr uint32_t kP25Trunked = 3;
constexpr uint32_t kHuntControl = 1;

LinkOverrideConfig Defaults() {
  LinkOverrideConfig c{};
  c.number = P25_OVERRIDE_DEFAULT_NUMBER;
  return c;
}

LinkOverrideView g{Defaults(), 0, 0, {0, 0}, {0, 0}};

// The report's lines: the console keeps pointers to them until the last part
// went out.
constexpr uint32_t kReportLines = 16;
constexpr uint32_t kReportWidth = 80;
char g_report_text[kReportLines][kReportWidth];
const char* g_report[kReportLines];

bool OnTrunkedSystem() { return cp_SharedStateGet()->NetworkType == kP25Trunked; }

TrkTuneChannel ControlChannel() {
  TrkTuneChannel ch{};
  ch.control = 1;
  ch.index = trk_CurrentChannelEntry();
  return ch;
}

// The frequency of a channel table entry in a direction (1 downlink).
uint32_t EntryFrequency(uint32_t index, uint32_t direction) {
  const auto entry = static_cast<uint16_t>(index);
  return direction != 0 ? trk_EntryRxFrequency(entry) : trk_EntryTxFrequency(entry);
}

// Trunking runs again: an operation never started initialises, any other
// leaves its hold.
void OperationRestart() {
  if (trk_GetTrunkingOperation() == 0) {
    trk_SetOperationInitialise();
  } else {
    trk_SetOperationUnlocked();
  }
}

void Decode(const uint8_t* b, LinkOverrideConfig* c) {
  c->downlink = b[0];
  c->control = b[1];
  c->remain = b[2];
  c->fixed = b[3];
  c->identifier = b[4];
  c->number = sys_GetBe16(b + 6);
}

}  // namespace

const LinkOverrideView& p25_LinkOverrideView() { return g; }
LinkOverrideView* p25_LinkOverrideTestEdit() { return &g; }

void p25_LinkOverrideEncode(const LinkOverrideConfig& c, uint8_t* out) {
  out[0] = c.downlink;
  out[1] = c.control;
  out[2] = c.remain;
  out[3] = c.fixed;
  out[4] = c.identifier;
  out[5] = 0;
  sys_PutBe16(out + 6, c.number);
}

void p25_LinkOverrideReset() { g = LinkOverrideView{Defaults(), 0, 0, {0, 0}, {0, 0}}; }

void p25_LinkOverrideLoad() {
  uint8_t b[P25_OVERRIDE_NV_BYTES];
  if (nv_Read(P25_OVERRIDE_NV_INDEX, b, sizeof b)) Decode(b, &g.config);
}

uint32_t p25_LinkOverrideApply() {
  if (!OnTrunkedSystem() || cp_IsChannelModeBusy()) return 0;
  const LinkOverrideConfig& c = g.config;
  // Decide the target before anything changes.
  TrkTuneChannel target = ControlChannel();
  uint32_t direction = 1;
  uint32_t kind = g.link_kind;
  bool control_link = true;
  if (c.control) {
    direction = c.downlink;
    if (!trk_IsFrequencyInBand(EntryFrequency(target.index, direction))) return 0;
    kind = c.downlink ? P25_OVR_LINK_CONTROL_DOWN : P25_OVR_LINK_CONTROL_UP;
  } else if (c.fixed) {
    direction = c.downlink;
    if (!trk_IsFrequencyInBand(trk_IdenFrequencyGet(c.identifier, c.number, direction))) return 0;
    target = TrkTuneChannel{0, 0, c.identifier, c.number, 0};
    control_link = false;
  } else {
    kind = P25_OVR_LINK_CONTROL_DOWN;
  }
  if (trk_GetTrunkingOperation() == 0) trk_SetOperationInitialise();
  g.active = 1;
  if (trk_Tune(target, direction) != 0) {
    g.active = 0;
    return 0;
  }
  g.link_kind = kind;
  if (control_link) trk_SetHuntState(kHuntControl);
  trk_SetOperationLocked();
  return 1;
}

uint32_t p25_LinkOverrideSet(uint8_t downlink, uint8_t control, uint8_t remain, uint8_t fixed, uint8_t identifier,
                             uint16_t number) {
  g.config = LinkOverrideConfig{downlink, control, remain, fixed, identifier, number};
  uint32_t r = p25_LinkOverrideApply();
  if (r == 0) {
    p25_LinkOverrideLoad();
    return 0;
  }
  if (nv_BeginUpdate()) {
    uint8_t b[P25_OVERRIDE_NV_BYTES];
    p25_LinkOverrideEncode(g.config, b);
    nv_Write(P25_OVERRIDE_NV_INDEX, b, sizeof b);
    nv_EndUpdate(nullptr);
  }
  return r;
}

void p25_LinkOverrideStop() {
  g.active = 0;
  g.link_kind = P25_OVR_LINK_UNKNOWN;
  if (!OnTrunkedSystem()) return;
  OperationRestart();
  if (cp_IsChannelModeBusy()) {
    log_Error(P25_LOG_OVR_STOP_BUSY, HAL_HERE(), 0, 0);
    return;
  }
  TrkTuneChannel control = ControlChannel();
  uint32_t r = trk_Tune(control, 1);
  if (r != 0) log_Error(P25_LOG_OVR_STOP_TUNE, HAL_HERE(), r, control.index);
}

void p25_LinkOverrideCommand(uint8_t value) {
  if (value != 0) {
    p25_LinkOverrideStop();
    return;
  }
  if (p25_LinkOverrideSet(1, 1, 0, 0, 0, 0) == 0) log_Error(P25_LOG_OVR_COMMAND_SET, HAL_HERE(), 0, 0);
}

uint32_t p25_LinkOverrideListen() {
  if (!g.active) return 1;
  return g.config.control ? 0 : g.config.downlink;
}

uint32_t p25_LinkOverrideTalk() {
  if (!g.active) return 0;
  return g.config.control ? 0 : (g.config.downlink ? 0 : 1);
}

uint32_t p25_LinkOverrideFollowGrants() {
  if (!g.active) return 1;
  return g.config.control ? 0 : (g.config.remain ? 0 : 1);
}

void p25_LinkOverrideSetLinkKind(uint32_t kind) {
  if (g.active) g.link_kind = kind;
}

void p25_LinkOverrideSetTrafficChannel(uint8_t identifier, uint16_t number) {
  if (!g.active) return;
  g.traffic_identifier[0] = identifier;
  g.traffic_number[0] = number;
}

void p25_LinkOverrideSetTrafficChannel2(uint8_t identifier, uint16_t number) {
  if (!g.active) return;
  g.traffic_identifier[1] = identifier;
  g.traffic_number[1] = number;
}

uint32_t p25_LinkOverrideIsActive() { return g.active; }

uint32_t p25_LinkOverrideOnUplink() {
  return g.active && (g.link_kind == P25_OVR_LINK_CONTROL_UP || g.link_kind == P25_OVR_LINK_TRAFFIC_UP);
}

void p25_LinkOverrideShow() {
  uint32_t n = 0;
  auto add = [&](const char* format, auto... args) {
    std::snprintf(g_report_text[n], kReportWidth, format, args...);
    g_report[n] = g_report_text[n];
    n++;
  };
  static constexpr const char* kKindNames[] = {"Unknown", "Control Channel Downlink", "Control Channel Uplink",
                                               "Traffic Channel Downlink", "Traffic Channel Uplink"};
  const LinkOverrideConfig& c = g.config;
  const uint32_t operation = trk_GetTrunkingOperation();
  const char* direction = c.downlink ? "Downlink" : "Uplink";
  add("TRUNKING LINK CONTROL OVERRIDE = %s", g.active ? "ON" : "OFF");
  add("%s", " ");
  add("%s", "CURRENT RADIO STATE:");
  add("Trunking Operation = %s", (operation != 0 && operation != 2) ? "Active" : "Inactive");
  add("Hunt State = %s", trk_TrunkingOperationName(operation));
  if (g.active) {
    add("Link = %s", kKindNames[g.link_kind <= P25_OVR_LINK_TRAFFIC_UP ? g.link_kind : 0]);
  } else {
    add("Link = %s", trk_HuntStateName(trk_GetHuntState()));
  }
  add("Freq = %lu", static_cast<unsigned long>(cp_GetRxFrequency()));
  if (g.active && (g.link_kind == P25_OVR_LINK_TRAFFIC_DOWN || g.link_kind == P25_OVR_LINK_TRAFFIC_UP)) {
    const uint32_t pair = g.link_kind == P25_OVR_LINK_TRAFFIC_DOWN ? 0 : 1;
    add("Traffic Channel Ident:%u Num:%u", unsigned{g.traffic_identifier[pair]}, unsigned{g.traffic_number[pair]});
  }
  add("%s", " ");
  add("%s", "REQUIRED RADIO STATE:");
  add("Link = %s Channel %s", c.control ? "Control" : "Traffic", direction);
  uint32_t hz = 0;
  if (c.control) {
    hz = EntryFrequency(trk_CurrentChannelEntry(), c.downlink);
  } else {
    add("Remain on Traffic Channel = %s", c.remain ? "Yes" : "No");
    if (!c.fixed) {
      add("%s", "Traffic Channel Dynamic: Follows Rx Traffic Channel Grants");
      cctm_PrintLines(P25_OVERRIDE_REPORT_ID, g_report, n);
      return;
    }
    add("Traffic Channel Fixed: Ident:%u Num:%u", unsigned{c.identifier}, unsigned{c.number});
    hz = trk_IdenFrequencyGet(c.identifier, c.number, c.downlink);
  }
  add("%s Freq = %lu", direction, static_cast<unsigned long>(hz));
  cctm_PrintLines(P25_OVERRIDE_REPORT_ID, g_report, n);
}
