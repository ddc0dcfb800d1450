// The unit-to-unit script of the P25 site model (platform/board/p25_site_model.h):
// what the site sends the radio from another unit, how it answers the
// radio's unit-to-unit requests, and the log of those requests.
//
// Sending: each call queues one TSBK as a one-shot extra of the site's next
// control channel cycle, addressed to `target` (the radio's unit or a group
// address 0xFEF000 + group) from `source`:
//   CallAlert 0x1F, MessageUpdate 0x1C (code), StatusUpdate 0x18 (unit and
//   user status octets), StatusQuery 0x1A, ExtendedFunction 0x24 (function
//   0x0000 radio check, 0x007F inhibit, 0x007E uninhibit; argument = the
//   commanding unit), RadioUnitMonitor 0x1D (transmit time in s, the
//   multiplier, the announce flag).
//
// Answering: the radio's inbound 0x1F, 0x1C, 0x18, 0x1A and 0x24 (single
// block, CRC good, standard MFID) are answered per opcode at the model's
// next step with ACK_RSP 0x20 (service type = the request's opcode, no
// additional information), DENY_RSP 0x27 (service type, the chosen reason,
// no additional information) or not at all. Initially every opcode is
// answered with an ACK.
//
// Log: every inbound 0x00, 0x13 (the data page response), 0x18, 0x19, 0x1A,
// 0x1C, 0x1D, 0x1F, 0x20, 0x24 and 0x27 with its argument octets 2..9, in
// order, with the virtual time in ms.
//
// Page after registration: when set, the first registration request the
// radio sends starts a clock; `after_ms` later a call alert from `source`
// to the requesting unit goes out once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/board/p25_tsbk.h"

enum class P25UnitAnswer : uint8_t { kAck, kDeny, kSilence };

void board_P25SiteUnitAnswer(uint8_t opcode, P25UnitAnswer answer, uint8_t reason = 0);

void board_P25SiteSendCallAlert(uint32_t target, uint32_t source);
void board_P25SiteSendMessage(uint16_t code, uint32_t target, uint32_t source);
void board_P25SiteSendStatus(uint8_t unit_status, uint8_t user_status, uint32_t target, uint32_t source);
void board_P25SiteSendStatusQuery(uint32_t target, uint32_t source);
void board_P25SiteSendExtendedFunction(uint16_t function, uint32_t argument, uint32_t target);
void board_P25SiteSendRadioUnitMonitor(uint8_t tx_time, uint8_t multiplier, bool announce, uint32_t target,
                                       uint32_t source);

void board_P25SitePageAfterRegistration(uint32_t source, uint64_t after_ms);

// The unit of the last registration request (0x2C) the site heard: the
// radio on the air. False before any.
bool board_P25SiteRadioUnit(uint32_t* unit);

struct P25SiteUnitRequest {
  uint64_t ms;
  uint8_t opcode;
  std::array<uint8_t, 8> args;  // octets 2..9
};
const std::vector<P25SiteUnitRequest>& board_P25SiteUnitLog();
void board_P25SiteUnitLogClear();

// The model's hooks. A single-block request of the radio (12 octets): true
// with the answer in *reply when one is owed.
bool board_P25SiteUnitsOnRequest(const uint8_t* tsbk, uint64_t now_ms, p25model::Tsbk* reply);
// Extras due at this step (the page after registration).
void board_P25SiteUnitsStep(uint64_t now_ms, std::vector<p25model::Tsbk>* extras);
// Back to the initial answers, no page, an empty log.
void board_P25SiteUnitsReset();
