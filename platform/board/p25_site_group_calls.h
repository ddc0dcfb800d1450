// The group voice calls of the radio on the P25 site model
// (platform/board/p25_site_model.h): how the site answers the radio's group
// voice request and what it hears of the radio's voice on the traffic
// channel.
//
// Request: GRP_V_REQ 0x00 (single block, CRC good, standard MFID; octet 2
// the service options, 5-6 the group, 7-9 the requesting unit) is logged in
// the unit log (board_P25SiteUnitLog, octets 2..9) and answered at the
// model's next step on the control channel:
//   grant  -> GRP_V_CH_GRANT 0x00 {the request's options, the traffic
//             channel, the group, the requesting unit}; while the call lasts
//             every control channel cycle also carries GRP_V_CH_GRANT_UPDT
//             0x02 {the traffic channel, the group} (twice);
//   queued -> QUE_RSP 0x21 {service 0x00, the reason} to the unit;
//   deny   -> DENY_RSP 0x27 {service 0x00, the reason} to the unit;
// and silence with board_P25SiteAnswerSilence(0x00, true).
//
// Voice: while a granted call lasts, each transmit start of the radio (DSP
// command 102) with a voice DUID (0 header, 5 LDU1, 10 LDU2, 3 or 15
// terminator) belongs to the call's traffic channel. A header, or a first
// voice frame, opens a transmission {start, group and source from the first
// LDU1 carrying a group voice link control (format 0), LDU1 + LDU2 count,
// terminated}. After the radio's terminator, or 1 s without frames, the site
// holds the channel for its hang time; a header within it opens the next
// transmission of the same call (a grant nobody transmits on hangs from the
// grant). Then it sends a call termination (link
// control 15 to the group, 0xFEF000 + group) on the traffic channel, which
// the radio hears while its receiver is there, and the call ends.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/board/p25_tsbk.h"

enum class P25SiteGroupReply : uint8_t { kGrant, kQueued, kDeny };

struct P25SiteGroupCallAnswers {
  P25SiteGroupReply reply = P25SiteGroupReply::kGrant;
  p25model::Channel traffic = {1, 300};  // 453.7500 MHz down, 458.7500 MHz up
  uint8_t reason = 0x10;                 // of a queued or deny response
  uint32_t hang_ms = 2000;
};
void board_P25SiteGroupCallAnswers(const P25SiteGroupCallAnswers& answers);

// One transmission the site heard (at most kP25SiteHeardMax kept).
struct P25SiteHeardVoice {
  uint64_t ms;  // its first frame
  p25model::Channel channel;
  uint16_t group;
  uint32_t source;
  uint32_t frames;  // LDU1 + LDU2
  bool terminated;
};
constexpr uint32_t kP25SiteHeardMax = 256;
const std::vector<P25SiteHeardVoice>& board_P25SiteHeardVoices();
// Whether a granted call holds its traffic channel.
bool board_P25SiteGroupCallActive();

// The model's hooks. A single-block request of the radio (12 octets,
// checked): true with the answer in *reply when one is owed.
bool board_P25SiteGroupOnRequest(const uint8_t* tsbk, uint64_t now_ms, p25model::Tsbk* reply);
// A transmit start (102) or block (103) of the radio, as the DSP takes it.
void board_P25SiteGroupOnTransmit(uint16_t opcode, const std::vector<uint8_t>& block, uint64_t now_ms);
// One step: the updates of this cycle go to *updates; true when the call
// ends now, with its traffic channel and termination word.
bool board_P25SiteGroupStep(uint64_t now_ms, std::vector<p25model::Tsbk>* updates, p25model::Channel* channel,
                            p25model::LcWord* termination);
// Back to granting on {1, 300}, no call, an empty log.
void board_P25SiteGroupReset();
