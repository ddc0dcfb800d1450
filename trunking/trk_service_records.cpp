#include "trunking/trk_service_records.h"

#include <algorithm>

#include "trunking/activity_links.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kFieldDigitalWord = 0x1C815;
constexpr uint32_t kFieldUnitDialling = 0x1154B;
constexpr uint32_t kFieldTrunkedService = 0x11576;
constexpr uint32_t kFieldOption = 0x11577;

struct Kind {
  bool digital;
  bool trunked;
};

Kind KindOf(uint16_t network) {
  switch (cfg_GetNetworkType(network)) {
    case 0:
      return {true, false};
    case 2:
      return {cfg_Read(kFieldDigitalWord, network, 16) == 1, false};
    case 3:
      return {true, true};
    case 6:
      return {trk_GetSwitchableMode() == 2, false};
    default:
      return {false, false};
  }
}

}  // namespace

uint32_t trk_ServiceSendUnitId(uint16_t, const char* text, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t) {
  return trk_DialUnitId(trk_GetCurrentChannelIndex(), text);
}

uint32_t trk_ServiceSendDigits(uint16_t request_id, const char* text, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint8_t) {
  return trk_DialDigitString(request_id, text);
}

uint16_t trk_FillChannelServiceEntries(ChannelServiceRecord* entries, uint16_t max, uint16_t network) {
  if (max == 0) return 0;
  const Kind k = KindOf(network);
  if (!k.digital) return 0;
  uint16_t n = 0;
  auto add = [&](uint32_t service, uint32_t kind, ServiceSendOp op, uint8_t code, uint32_t a, uint32_t b) {
    if (n >= max) return;
    ChannelServiceRecord r{};
    r.kind = service;
    r.scheme = kind;
    r.send = op;
    r.parameter = code;
    r.variant = a;
    r.service_class = b;
    entries[n++] = r;
  };
  if (cfg_Read(kFieldUnitDialling, network, 1) != 0) add(1, 3, trk_ServiceSendUnitId, 8, 1, 1);
  if (k.trunked) {
    const uint32_t option = cfg_Read(kFieldOption, network, 16);
    if (option == 3 || option == 4) add(3, 1, trk_ServiceSendDigits, 34, 1, 1);
    if (cfg_Read(kFieldTrunkedService, network, 1) != 0) add(2, 0, trk_ServiceSendDigits, 34, 0, 1);
  }
  return n;
}

uint8_t trk_ServiceRecordsFill(ChannelServiceRecord* records, uint32_t max, uint16_t network) {
  return static_cast<uint8_t>(
      trk_FillChannelServiceEntries(records, static_cast<uint16_t>(std::min<uint32_t>(max, 0xFFFF)), network));
}
