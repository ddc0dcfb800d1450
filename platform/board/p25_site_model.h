// A model of the air around the radio: one P25 trunked site with its control
// channel and, on request, a group call on a traffic channel. Off until
// turned on; written from the air formats alone (frames built with
// p25_tsbk.h) and includes nothing of the firmware.
//
// While on, every 100 ms of virtual time the model looks at the RF FPGA
// model's receive frequency (board_RfFpgaRxFrequency, within 50 Hz):
//   - on the control channel's receive frequency it appends one cycle of
//     TSBK frames to the DSP receive script (dsp_p25_rx_model.h): RFSS_STS
//     (0x3A), NET_STS (0x3B), one identifier update per plan in its own form
//     (0x3D, 0x34 or 0x33), SYS_SRV (0x38), then 0x39 for each pair of
//     secondary control channels and 0x3C for each adjacent site, then the
//     one-shot extra TSBKs; a cycle is appended only while fewer than one
//     cycle's frames wait unread, so a radio that stops reading does not
//     grow the script;
//   - on the scripted call's traffic frequency it appends the call once: a
//     header (HDU), superframes of LDU1 (group voice user link control) and
//     LDU2 (both with the call's encryption sync), and a terminator with
//     link control format 15 addressed to the group (0xFEF000 + group);
//   - on the granted data channel's receive frequency (the data answers'
//     channel), from a grant to the radio's cancellation (0x23) and
//     between the data blocks owed there, the identifier updates alone
//     (one per plan), on the same unread-frames rule;
//   - on any other frequency, and while silenced, nothing.
// A frame's frame word is the site's NAC.
//
// The radio's group voice requests and its voice on a granted traffic
// channel: platform/board/p25_site_group_calls.h.
//
// Log (virtual time in ms since power-up): every block sent ('S', the DUID
// and the block's bytes: 12 for a TSBK, 18 for a voice frame's block; a
// short data message's packet: its 12-octet header and 18-octet blocks) and
// every block the radio hands the DSP to transmit ('T', DSP command 102 or
// 103 and its bytes). Kept only while board_ModelLogsKept().
//
// Lifetime: the air outlives the radio. board_Init re-arms the cycle of a
// model that is on (kern_Init forgot its event); board_P25SiteOff stops it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/p25_tsbk.h"
#include "platform/board/sndcp_fne_model.h"

// A channel identifier plan as the site announces it.
struct P25SitePlan {
  uint8_t identifier;    // 0..15
  uint8_t form;          // 0x3D, 0x34 (VHF/UHF) or 0x33 (TDMA)
  uint8_t channel_type;  // 0x33: access type and slots (0..5); others: unused
  uint16_t bandwidth;    // 0x3D: 9 bits; 0x34: 4 bits; 0x33: unused
  uint32_t base_hz;
  uint32_t spacing_hz;
  int64_t tx_offset_hz;
};

struct P25SiteSecondary {
  p25model::Channel channel;
  uint8_t service_class;
};

struct P25SiteAdjacent {
  uint8_t lra;
  uint8_t flags;
  uint16_t system;
  uint8_t rfss;
  uint8_t site;
  p25model::Channel channel;
  uint8_t service_class;
};

struct P25SiteScenario {
  uint32_t wacn;  // 20 bits
  uint16_t system;  // 12 bits
  uint8_t rfss;
  uint8_t site;
  uint8_t lra;
  uint16_t nac;
  uint8_t service_class;
  bool active;  // the RFSS status's A flag
  p25model::Channel control;
  std::vector<P25SitePlan> plans;
  std::vector<P25SiteSecondary> secondary;  // sent in pairs (0x39); an odd last one alone
  std::vector<P25SiteAdjacent> adjacent;    // one 0x3C each
  // The secondary control channels are live frequencies too: the cycle also
  // goes out while the receiver is on one of them.
  bool secondary_live = false;
};

// The factory codeplug's trunked system: WACN 0xABCDE, System 0x123, RFSS 1,
// site 1, LRA 1, NAC 0x293, service class 0x70, A flag 1, control channel
// {1, 200} (452.5 MHz) on identifier 1 (0x3D: base 450 MHz, 12.5 kHz
// spacing, +5 MHz transmit offset, bandwidth 0x64), no secondary channels,
// no adjacent sites.
P25SiteScenario board_P25SiteDefaultScenario();
// The default scenario with its control channel on the radio's fallback
// frequency, the factory codeplug's lower band edge: channel {2, 0} of
// identifier 2 (0x3D: base 380 MHz, 12.5 kHz spacing, +5 MHz transmit
// offset, which keeps transmit in the band, bandwidth 0x64); identifier 1
// stays for traffic channels. A radio with an empty trunked channel table
// finds it by learning there.
P25SiteScenario board_P25SiteFallbackScenario();

void board_P25SiteOn(const P25SiteScenario& scenario);
void board_P25SiteOff();
bool board_P25SiteIsOn();
// Silence: the control channel sends nothing (the call still plays).
void board_P25SiteSilence(bool on);
// TSBKs sent once, after the next cycle's broadcasts.
void board_P25SiteExtra(const std::vector<p25model::Tsbk>& tsbks);

// The encryption sync of a voice transmission (its header and every LDU2):
// the 9-octet message indicator, the algorithm id (0x80 clear) and the key id.
struct P25SiteCrypto {
  std::array<uint8_t, 9> mi{};
  uint8_t algorithm = 0x80;
  uint16_t key_id = 0;
};

// A group call heard on the traffic channel: played once, the first time
// the radio listens on the channel's receive frequency.
struct P25SiteCall {
  p25model::Channel channel;
  uint16_t group;
  uint32_t source;       // 24 bits
  uint32_t superframes;  // LDU1 + LDU2 pairs
  P25SiteCrypto crypto{};  // clear unless set
};
void board_P25SiteScriptCall(const P25SiteCall& call);
bool board_P25SiteCallPlayed();

// A group call the site sets up itself at a time: at the first step at or
// after at_ms the control channel carries GRP_V_CH_GRANT {options 0, the
// traffic channel, the group, the source}, and every cycle after it
// GRP_V_CH_GRANT_UPDT for the call, until its voice has played (or 5 s after
// the grant when nobody listens); the voice is a scripted voice
// (board_P25SiteScriptVoice) on the traffic channel's receive frequency with
// the group voice link control {group, source}, superframes long, with its
// terminator.
struct P25SiteIncomingCall {
  uint64_t at_ms;
  uint16_t group;
  uint32_t source;  // 24 bits
  uint32_t superframes;
  p25model::Channel traffic = {1, 300};
};
void board_P25SiteScheduleCall(const P25SiteIncomingCall& call);

// The receive (outbound) frequency of a channel under the scenario's plans;
// 0 when no plan has its identifier.
int64_t board_P25SiteRxHz(p25model::Channel channel);

struct P25SiteLogEntry {
  uint64_t ms;
  char dir;        // 'S' sent by the site, 'T' transmitted by the radio
  uint16_t code;   // 'S': the frame's DUID; 'T': the DSP command
  std::vector<uint8_t> bytes;
};
const std::vector<P25SiteLogEntry>& board_P25SiteLog();
void board_P25SiteLogClear();

// Registration answers. The model reads each single-block request the
// radio transmits (a TSBK start, 102 with DUID 7, and its block, 103: CRC
// good, standard MFID) and answers on the control channel at the next step,
// before that step's broadcasts (lost when the radio then listens elsewhere
// or the site is silenced):
//   U_REG_REQ 0x2C    -> UREG_RSP 0x2C {value, the site's System ID, the
//                        requesting unit, the assigned address}
//   GRP_AFF_REQ 0x28  -> GRP_AFF_RSP 0x28 {value, announcement group, the
//                        group} to the requesting (assigned) address
//   LOC_REG_REQ 0x2D  -> LOC_REG_RSP 0x2B {value, the group, the site's RFSS
//                        and Site ID} to the requesting address
//   U_DE_REG_REQ 0x2B -> U_DE_REG_ACK 0x2F {the request's WACN, System ID
//                        and unit}
//   AUTH_RESP 0x38    -> to a demand sent by the model: ACK_RSP 0x20
//                        (service 0x38) when the response is the one the
//                        scenario key gives, else DENY_RSP 0x27 (service
//                        0x38, reason 0x22); ignored without a demand.
// A request the model does not answer (another opcode, MFID or a multi-block
// request) is only logged. Unsolicited commands (UREG_CMD 0x2D, GRP_AFF_Q
// 0x2A) go out as one-shot extras built with p25_tsbk.h.
struct P25SiteAnswers {
  uint8_t registration = 0;   // response values: 0 accepted, 1 failed, 2 denied, 3 refused
  uint32_t assigned = 0;      // the assigned address; 0: the requesting unit's own
  uint8_t affiliation = 0;
  uint16_t announcement = 0;  // the announcement group of every affiliation
  uint8_t location = 0;
};
void board_P25SiteAnswers(const P25SiteAnswers& answers);
// Silence per answer: requests of this inbound opcode stay unanswered.
void board_P25SiteAnswerSilence(uint8_t request_opcode, bool on);
// The first octet of the system service broadcast (0x38): the factor of the
// radio's periodic re-registration.
void board_P25SiteReRegistration(uint8_t factor);

// Link authentication. The scenario key is test data, held by the model only
// (zeroed when the model is turned off). A demand (0x31, multi-block) goes
// out at the next step; the expected response is the first four octets of
// AES-128(AES-128(key, seed | 6 zero octets), challenge | 11 zero octets).
void board_P25SiteAuthKey(const std::array<uint8_t, 16>& key);
void board_P25SiteDemandAuth(p25model::Suid unit, const p25model::AuthSeed& seed,
                             const p25model::AuthChallenge& challenge);
// The verdict on the last response checked: 0 none yet, 1 accepted, 2 denied.
uint8_t board_P25SiteAuthVerdict();

// Call requests of the radio, as the model reads them from its single-block
// requests (CRC good, standard MFID): the unit-to-unit voice request (0x04,
// the target), the unit-to-unit answer response (0x05, the answer code and
// the target) and the interconnect answer response (0x0A, the answer code),
// with the virtual time in ms. The calls themselves are scripted: the
// answer requests, grants, updates and the queued and deny responses go out
// as one-shot extras built with p25_tsbk.h.
// Also the radio's manufacturer unit-service requests and answers (MFID
// 0x90, opcode 0x01: octet 3 the code, 4-5 the value); the model answers
// none of them: a test scripts the acknowledgement (0x90 0x08) or the deny
// (0x90 0x07) as a one-shot extra, or leaves them unanswered.
struct P25SiteInbound {
  uint64_t ms;
  uint8_t opcode;
  uint8_t answer;   // 0x05, 0x0A: 32 proceed, 33 deny, 34 wait
  uint32_t target;  // 0x04, 0x05
  uint8_t mfid = 0;    // 0x90 for the unit services
  uint8_t code = 0;    // unit services: 4 query, 128..131 answers
  uint16_t value = 0;  // unit services
  std::array<uint8_t, 10> octets{};  // packet data requests (below): the block's octets 0..9
};
const std::vector<P25SiteInbound>& board_P25SiteInbound();
void board_P25SiteInboundClear();

/// Packet data signalling ///
//
// The radio's data channel requests (SN-DATA_CHN_REQ 0x12), reconnect
// requests (SN-REC_REQ 0x14), page responses (SN-DATA_PAGE_RES 0x13) and
// cancel service requests (0x23), single-block with CRC good and the
// standard MFID, go to the inbound log with their ten octets and the time.
// The model answers at the next step as scripted (board_P25SiteAnswerSilence
// silences an opcode as for registration):
//   0x12, 0x14 -> a grant SN-DATA_CHN_GNT 0x14 {the request's options octet,
//                 the data channel, the receive channel or 0xFFFF}, a queued
//                 QUE_RSP 0x21 or a deny DENY_RSP 0x27 {service type = the
//                 request's opcode, the reason}, or nothing; to the
//                 requesting unit (octets 7-9)
//   0x23       -> ACK_RSP 0x20 {service type 0x23} or DENY_RSP 0x27 {service
//                 type 0x23, the reason}, or nothing
//   0x13       -> nothing
// Pages (0x15), explicit announcements (0x16) and grants nobody asked for go
// out as one-shot extras (board_P25SiteExtra) built with
// p25model::DataPageRequest, DataChannelAnnouncementExplicit and
// DataChannelGrant.
enum class P25SiteDataReply : uint8_t { kGrant, kQueued, kDeny, kSilence };
enum class P25SiteCancelReply : uint8_t { kAcknowledge, kDeny, kSilence };
struct P25SiteDataAnswers {
  P25SiteDataReply request = P25SiteDataReply::kGrant;  // to 0x12 and 0x14
  p25model::Channel channel = {1, 300};                 // the granted data channel
  p25model::Channel receive = p25model::kNoChannel;     // its explicit receive channel, or none
  uint8_t reason = 0x10;                                // of a queued or deny response
  P25SiteCancelReply cancel = P25SiteCancelReply::kAcknowledge;  // to 0x23
  uint8_t cancel_reason = 0x10;
};
void board_P25SiteDataAnswers(const P25SiteDataAnswers& answers);

// The FNE behind the data channel: off until turned on (and again after
// board_P25SiteOff). While on, the model rebuilds the packets the radio
// transmits (DSP commands 102 with DUID 12, then 103 blocks) and hands each
// whole one to the FNE model's link (sndcp_fne_model.h): the acknowledgement
// of a confirmed packet and the responder's answers (ActivationAccept with
// the script's address, 10.1.2.3 by default, and MTU code 4) go to the
// radio at the next step while it listens on the granted data channel
// (lost otherwise, as on the air). The log holds every SNDCP PDU received,
// user data on SAP 0 included.
void board_P25SiteSndcpOn(const sndcpfne::Script& script);
// Datagrams the radio sent on SAPs other than SNDCP's (0 and 6), whole and
// with their checks good, FNE on or off: the header's logical link id, the
// SAP and the user octets. A confirmed one is acknowledged (ACK) as the
// FNE's link does.
struct P25SiteHeardData {
  uint64_t ms;
  uint32_t llid;
  uint8_t sap;
  std::vector<uint8_t> octets;
};
const std::vector<P25SiteHeardData>& board_P25SiteHeardData();

// A short data message from unit `source` to the radio's unit `target` (a
// text: SAP 50, MFID 0xD8). The site pages the radio for data
// (SN-DATA_PAGE_REQ 0x15 {options 0, the page data access control, the
// target}) at its next control channel cycle, again every 2 s while
// unanswered; five unanswered pages give the message up. The radio's page
// response (SN-DATA_PAGE_RES 0x13) with proceed (0x20) is answered with a
// data channel grant (0x14 {the response's options octet, the scripted data
// channel and receive channel}); any other answer drops the message. Once
// the radio listens on the data channel the message goes out as a
// confirmed packet to the target with the source in its extended address
// header, N(S) counting messages; sent again 1.5 s after each send the
// radio left unacknowledged while listening there, four sends at most. The
// radio's ACK (response class 0, type 1, its N(S)) delivers it. Messages go
// one at a time, in order.
constexpr uint8_t P25_SITE_TEXT_SAP = 50;
constexpr uint8_t P25_SITE_TEXT_MFID = 0xD8;
void board_P25SiteDataSend(uint32_t target, uint32_t source, const std::vector<uint8_t>& octets);
// Messages not yet delivered nor given up.
size_t board_P25SiteDataWaiting();
// The page's data access control word (0xFFFF until set, and again after
// board_P25SiteOff): a radio answers a page whose word shares a bit with
// the one its context activation gave it.
void board_P25SitePageDac(uint16_t dac);
// Every response packet the radio sent on the data channel: its logical
// link id and response octet (0x08 | N(R): ACK).
struct P25SiteHeardResponse {
  uint64_t ms;
  uint32_t llid;
  uint8_t response;
};
const std::vector<P25SiteHeardResponse>& board_P25SiteHeardResponses();
const std::vector<sndcpfne::LogEntry>& board_P25SiteSndcpLog();
// An IPv4 packet of a host behind the FNE to the radio (Script::host's
// own, not an answer): kept until a step finds the radio listening on the
// data channel (a radio in Standby comes back there with its next packet),
// then sent as the answers are.
void board_P25SiteSndcpSend(const sndcpfne::Bytes& packet);

/// Roaming air (off until a test uses it) ///
//
// A site's live frequencies: its control channel and, with secondary_live,
// its secondary control channels; the status broadcasts (0x3A, 0x3B) name
// the channel they go out on. A second site with its own scenario
// broadcasts only while the receiver is on one of its live frequencies;
// while both sites are on, each cycle ends with an adjacent status (0x3C,
// flags 0) naming the other site. Registration answers name the site the
// receiver is on.
void board_P25SiteSecondOn(const P25SiteScenario& scenario);
void board_P25SiteSecondOff();
// One live frequency silent (the others go on); within 50 Hz.
void board_P25SiteSilenceAt(int64_t rx_hz, bool on);
// The signal level (tenths of a dBm) on a frequency: the DSP model's level
// answer there (board_DspSetLevelAt) and the receiver's level report when it
// locks there (board_RfFpgaSetAirAt, with a carrier).
void board_P25SiteLevelAt(int64_t rx_hz, int16_t level);

// Voice frames heard on a frequency with a chosen link-control word: played
// once, the first time the receiver listens there (before any broadcast of
// that step): a header, superframes of LDU1 carrying the word and LDU2, and
// with terminator a call termination (format 15) to all units. The frames go
// out at air time, one per 180 ms from the step that starts them (a
// superframe lasts 360 ms); frames due while the receiver listens elsewhere
// are lost. Scripted voices on one frequency follow each other; no
// broadcast goes out there while one plays. A voice without terminator that
// nothing follows fades: at the next step, with the receiver still there,
// the DSP reports that the signal ended (message 46).
struct P25SiteVoice {
  int64_t rx_hz;
  p25model::LcWord lc;
  uint32_t superframes;
  bool terminator;
};
void board_P25SiteScriptVoice(const P25SiteVoice& voice);
// Scripted voice frames played so far.
uint32_t board_P25SiteVoicePlayed();
// Frame k of a voice transmission as the site model sends it, with frame
// word nac: 0 the header for group, then superframes of LDU1 carrying lc and
// LDU2 (clear), then with a terminator word the terminator;
// board_P25VoiceFrameCount frames in all.
uint32_t board_P25VoiceFrameCount(uint32_t superframes, bool terminated);
DspP25RxFrame board_P25VoiceFrame(uint16_t nac, uint16_t group, const p25model::LcWord& lc, uint32_t superframes,
                                  const p25model::LcWord* end, uint32_t k);
// A manufacturer's link-control word: format (6 bits), the MFID, then seven
// octets (group voice: p25model::GroupVoiceUserLc).
p25model::LcWord board_P25SiteMfrLc(uint8_t mfid, uint8_t format, const std::array<uint8_t, 7>& payload);

// Every receiver lock while the model is on, with the virtual time in ms
// (kept while board_ModelLogsKept).
struct P25SiteTuning {
  uint64_t ms;
  int64_t rx_hz;
};
const std::vector<P25SiteTuning>& board_P25SiteTunings();
void board_P25SiteTuningsClear();

// board_Init's call: re-arms the cycle of a model that is on.
void board_P25SitePowerUp();

/// Data service broadcasts ///

// The services available and supported words of every system service
// broadcast (0x38, 24 bits each; both 0xFFFFFF until set, and again after
// board_P25SiteOff).
void board_P25SiteDataServices(uint32_t available, uint32_t supported);
// The system service class byte of the RFSS and network status broadcasts
// (0x3A, 0x3B) in place of the scenario's; a negative value gives the
// scenario's back.
void board_P25SiteServiceClass(int16_t service_class);
