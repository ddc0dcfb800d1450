#include "platform/board/p25_site_model.h"
#include "platform/board/p25_site_group_calls.h"
#include "platform/board/p25_site_units.h"

#include <algorithm>
#include <cstdlib>

#include <openssl/evp.h>

#include "platform/board/board.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/kernel/kernel.h"

namespace {

namespace pm = p25model;

constexpr uint32_t kCycleMs = 100;
constexpr uint64_t kVoiceFrameMs = 180;  // one LDU on the air
constexpr uint16_t kDspSignalEnded = 46;  // the DSP's report that the received signal ended
constexpr int64_t kToleranceHz = 50;  // the synthesizer's rounding
constexpr uint16_t kDuidHdu = 0;
constexpr uint16_t kDuidLdu1 = 5;
constexpr uint16_t kDuidTsdu = 7;
constexpr uint16_t kDuidLdu2 = 10;
constexpr uint16_t kDuidPdu = 12;
constexpr uint16_t kDuidTdulc = 15;
constexpr uint8_t kMfidUnitServices = 0x90;  // the manufacturer unit-service requests
constexpr uint8_t kOpUnitService = 0x01;
constexpr uint32_t kGroupBase = 0xFEF000;

// A frame the site owes the radio: its DUID and 12-octet blocks.
struct Owed {
  uint16_t duid;
  std::vector<pm::Tsbk> blocks;
};

// A short data message waiting for the radio.
struct P25SiteDataOut {
  uint32_t target;
  uint32_t source;
  std::vector<uint8_t> octets;
};

struct Model {
  bool on = false;
  bool silent = false;
  P25SiteScenario scenario;
  std::vector<pm::Tsbk> extra;
  std::vector<pm::Tsbk> group_updates;  // of the granted call, in this step's cycle
  // Registration answers and authentication.
  P25SiteAnswers answers;
  P25SiteDataAnswers data_answers;
  // The FNE behind the data channel.
  bool sndcp_on = false;
  sndcpfne::Link sndcp;
  std::vector<pdmodel::PdPeerFrame> packets;  // the radio's packet being rebuilt
  std::vector<DspP25RxFrame> data_owed;       // answers for the data channel
  std::vector<DspP25RxFrame> data_held;       // a host's own packets: kept until the radio listens there
  bool data_granted = false;  // from a data channel grant to the radio's cancellation
  std::vector<P25SiteHeardData> heard_data;   // datagrams on SAPs other than SNDCP's
  // Short data messages to the radio: paged, granted, then sent.
  std::vector<P25SiteDataOut> outbound;  // the first is in progress
  uint8_t out_state = 0;                 // kOut*
  uint32_t out_tries = 0;                // pages or sends of the first message
  uint64_t out_next_ms = 0;              // the next page or send
  uint8_t out_ns = 0;                    // the next confirmed packet's N(S)
  uint16_t page_dac = 0xFFFF;
  std::vector<P25SiteHeardResponse> heard_responses;
  uint64_t unanswered = 0;  // bit n: requests of opcode n stay unanswered
  uint8_t reregistration = 0;
  std::vector<Owed> owed;
  uint16_t tx_duid = 0xFFFF;  // of the radio's last transmit start
  std::array<uint8_t, 16> key{};
  bool has_key = false;
  bool demand_open = false;
  pm::Suid demanded{};
  pm::AuthSeed seed{};
  pm::AuthChallenge challenge{};
  uint8_t verdict = 0;
  bool has_call = false;
  bool call_played = false;
  P25SiteCall call{};
  std::vector<P25SiteLogEntry> log;
  std::vector<P25SiteInbound> inbound;
  KernEvent cycle{};
  // Roaming air.
  uint16_t nac = 0;  // the frame word of the frames being built
  bool has_second = false;
  P25SiteScenario second;
  std::vector<int64_t> silent_at;
  std::vector<P25SiteVoice> voices;
  std::vector<bool> voice_played;
  uint32_t voices_played = 0;
  int32_t airing = -1;  // the voice on the air (index), -1 none
  uint32_t airing_frame = 0;
  uint64_t airing_due_ms = 0;
  uint16_t airing_nac = 0;
  int64_t fade_hz = 0;  // a voice without terminator ended there, 0 none
  // The site's own call: scheduled, then granted until its voice played.
  bool incoming_scheduled = false;
  bool incoming_granted = false;
  P25SiteIncomingCall incoming{};
  size_t incoming_voice = 0;
  uint64_t incoming_unheard_ms = 0;  // the grant's end when nobody listens
  std::vector<P25SiteTuning> tunings;
  // Data service broadcasts.
  uint32_t services_available = 0xFFFFFF;
  uint32_t services_supported = 0xFFFFFF;
  int16_t service_class = -1;  // -1: the scenario's
};
Model g;

uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

void Log(char dir, uint16_t code, const uint8_t* bytes, uint32_t n) {
  if (!board_ModelLogsKept()) return;
  g.log.push_back({NowMs(), dir, code, std::vector<uint8_t>(bytes, bytes + n)});
}

// The inbound and tuning logs are for the tests alone, kept as the frame log
// is (board_ModelLogsKept).
void KeepInbound(const P25SiteInbound& in) {
  if (board_ModelLogsKept()) g.inbound.push_back(in);
}

// Slots per carrier of a TDMA identifier's channel type.
uint32_t Slots(const P25SitePlan& p) {
  constexpr uint32_t kSlots[6] = {1, 1, 1, 2, 4, 2};
  return p.form == 0x33 && p.channel_type < 6 ? kSlots[p.channel_type] : 1;
}

const P25SitePlan* PlanIn(const P25SiteScenario& s, uint8_t identifier) {
  for (const P25SitePlan& p : s.plans)
    if (p.identifier == identifier) return &p;
  return nullptr;
}

int64_t RxHzIn(const P25SiteScenario& s, pm::Channel c) {
  const P25SitePlan* p = PlanIn(s, c.identifier);
  if (p == nullptr) return 0;
  return static_cast<int64_t>(p->base_hz) + static_cast<int64_t>(c.number / Slots(*p)) * p->spacing_hz;
}

int64_t RxHz(pm::Channel c) { return RxHzIn(g.scenario, c); }

// want is a known frequency (not 0) within the synthesizer's rounding of hz.
bool Near(int64_t want, int64_t hz) { return want != 0 && std::llabs(hz - want) <= kToleranceHz; }

bool Tuned(pm::Channel c) { return Near(RxHz(c), board_RfFpgaRxFrequency()); }

DspP25RxFrame Frame(uint16_t duid, const uint8_t* bytes, uint32_t n) {
  DspP25RxFrame f{};
  f.duid = duid;
  f.frame_word = g.nac;
  DspP25RxBlock b{};
  for (uint32_t i = 0; i < n && i < sizeof b.bytes; ++i) b.bytes[i] = bytes[i];
  f.blocks.push_back(b);
  Log('S', duid, b.bytes, duid == kDuidTsdu ? 12 : sizeof b.bytes);
  return f;
}

DspP25RxFrame TsbkFrame(const pm::Tsbk& t) { return Frame(kDuidTsdu, t.data(), static_cast<uint32_t>(t.size())); }

DspP25RxFrame OwedFrame(const Owed& o) {
  DspP25RxFrame f{};
  f.duid = o.duid;
  f.frame_word = g.nac;
  for (const pm::Tsbk& t : o.blocks) {
    DspP25RxBlock b{};
    for (uint32_t i = 0; i < t.size(); ++i) b.bytes[i] = t[i];
    f.blocks.push_back(b);
    Log('S', o.duid, t.data(), static_cast<uint32_t>(t.size()));
  }
  return f;
}

pm::Tsbk IdenOf(const P25SitePlan& p) {
  switch (p.form) {
    case 0x33:
      return pm::IdenUpTdma(p.identifier, p.channel_type, p.tx_offset_hz, p.spacing_hz, p.base_hz);
    case 0x34:
      return pm::IdenUpVu(p.identifier, static_cast<uint8_t>(p.bandwidth), p.tx_offset_hz, p.spacing_hz, p.base_hz);
    default:
      return pm::IdenUp(p.identifier, p.bandwidth, p.tx_offset_hz, p.spacing_hz, p.base_hz);
  }
}

// One broadcast cycle of site s sent on its control channel `here` (the
// status broadcasts name the channel they go out on); other: the second
// site to name, if any.
std::vector<pm::Tsbk> Cycle(const P25SiteScenario& s, pm::Channel here, const P25SiteScenario* other) {
  std::vector<pm::Tsbk> out;
  const uint8_t service_class = g.service_class >= 0 ? static_cast<uint8_t>(g.service_class) : s.service_class;
  out.push_back(pm::RfssStatus(s.lra, s.active, s.system, s.rfss, s.site, here, service_class));
  out.push_back(pm::NetworkStatus(s.lra, s.wacn, s.system, here, service_class));
  for (const P25SitePlan& p : s.plans) out.push_back(IdenOf(p));
  out.push_back(pm::SystemServices(g.reregistration, g.services_available, g.services_supported, 0));
  for (size_t i = 0; i < s.secondary.size(); i += 2) {
    const P25SiteSecondary& a = s.secondary[i];
    const P25SiteSecondary b = i + 1 < s.secondary.size() ? s.secondary[i + 1] : P25SiteSecondary{a.channel, a.service_class};
    out.push_back(pm::SecondaryControl(s.rfss, s.site, a.channel, a.service_class, b.channel, b.service_class));
  }
  for (const P25SiteAdjacent& a : s.adjacent)
    out.push_back(pm::AdjacentStatus(a.lra, a.flags, a.system, a.rfss, a.site, a.channel, a.service_class));
  if (other != nullptr)
    out.push_back(pm::AdjacentStatus(other->lra, 0, other->system, other->rfss, other->site, other->control,
                                     other->service_class));
  return out;
}

uint32_t CycleFrames(const P25SiteScenario& s, const P25SiteScenario* other) {
  return static_cast<uint32_t>(3 + s.plans.size() + (s.secondary.size() + 1) / 2 + s.adjacent.size() +
                               (other != nullptr ? 1 : 0));
}

// Frame k of a voice transmission: a header for the group (0 none),
// superframes of LDU1 carrying lc and LDU2, then the terminator word when
// given. The header and each LDU2 carry the encryption sync: message
// indicator, algorithm id and key id.
uint32_t VoiceFrameCount(uint32_t superframes, const pm::LcWord* end) {
  return 1 + 2 * superframes + (end != nullptr ? 1 : 0);
}

DspP25RxFrame VoiceFrame(uint16_t group, const pm::LcWord& lc, uint32_t superframes, const pm::LcWord* end,
                         uint32_t k, const P25SiteCrypto& crypto = {}) {
  if (k == 0) {
    uint8_t hdu[18] = {};  // MI 0-8, MFID 9, ALGID 10, KID 11-12, TGID 13-14
    std::copy(crypto.mi.begin(), crypto.mi.end(), hdu);
    hdu[10] = crypto.algorithm;
    hdu[11] = static_cast<uint8_t>(crypto.key_id >> 8);
    hdu[12] = static_cast<uint8_t>(crypto.key_id);
    hdu[13] = static_cast<uint8_t>(group >> 8);
    hdu[14] = static_cast<uint8_t>(group);
    return Frame(kDuidHdu, hdu, sizeof hdu);
  }
  if (k > 2 * superframes && end != nullptr) return Frame(kDuidTdulc, end->data(), static_cast<uint32_t>(end->size()));
  if (k % 2 == 1) return Frame(kDuidLdu1, lc.data(), static_cast<uint32_t>(lc.size()));  // LC 0-8
  uint8_t ldu2[18] = {};  // MI 0-8, ALGID 9, KID 10-11
  std::copy(crypto.mi.begin(), crypto.mi.end(), ldu2);
  ldu2[9] = crypto.algorithm;
  ldu2[10] = static_cast<uint8_t>(crypto.key_id >> 8);
  ldu2[11] = static_cast<uint8_t>(crypto.key_id);
  return Frame(kDuidLdu2, ldu2, sizeof ldu2);
}

std::vector<DspP25RxFrame> VoiceFrames(uint16_t group, const pm::LcWord& lc, uint32_t superframes,
                                       const pm::LcWord* end, const P25SiteCrypto& crypto = {}) {
  std::vector<DspP25RxFrame> frames;
  for (uint32_t k = 0; k < VoiceFrameCount(superframes, end); ++k)
    frames.push_back(VoiceFrame(group, lc, superframes, end, k, crypto));
  return frames;
}

/// Roaming air ///

// The live control channel of s on hz, if any.
bool LiveOn(const P25SiteScenario& s, int64_t hz, pm::Channel* channel = nullptr) {
  pm::Channel found = s.control;
  bool live = Near(RxHzIn(s, s.control), hz);
  for (size_t i = 0; !live && s.secondary_live && i < s.secondary.size(); ++i) {
    found = s.secondary[i].channel;
    live = Near(RxHzIn(s, found), hz);
  }
  if (live && channel != nullptr) *channel = found;
  return live;
}

// The site whose live frequency the receiver is on (the first site first).
const P25SiteScenario* SiteAt(int64_t hz, pm::Channel* channel = nullptr) {
  if (LiveOn(g.scenario, hz, channel)) return &g.scenario;
  if (g.has_second && LiveOn(g.second, hz, channel)) return &g.second;
  return nullptr;
}

const P25SiteScenario* OtherThan(const P25SiteScenario& s) {
  if (!g.has_second) return nullptr;
  return &s == &g.scenario ? &g.second : &g.scenario;
}

bool SilencedAt(int64_t hz) {
  for (int64_t f : g.silent_at)
    if (Near(f, hz)) return true;
  return false;
}

// The first scripted voice not yet played on hz goes on the air now.
bool StartVoiceAt(int64_t hz) {
  for (size_t i = 0; i < g.voices.size(); ++i) {
    if (g.voice_played[i] || !Near(g.voices[i].rx_hz, hz)) continue;
    g.voice_played[i] = true;
    ++g.voices_played;
    const P25SiteScenario* site = SiteAt(hz);
    g.airing = static_cast<int32_t>(i);
    g.airing_frame = 0;
    g.airing_due_ms = NowMs();
    g.airing_nac = site != nullptr ? site->nac : g.scenario.nac;
    return true;
  }
  return false;
}

// The voice on the air sends its frames at air time, one per LDU length;
// frames due while the receiver listens elsewhere are lost, as on the air.
// True while the voice is on hz (no broadcast goes out there then).
bool PlayVoiceAt(int64_t hz) {
  if (g.airing < 0 && !StartVoiceAt(hz)) {
    // The step after a voice without terminator stopped, with nothing
    // following it: the DSP reports that the signal ended.
    if (g.fade_hz != 0 && Near(g.fade_hz, hz)) board_DspInjectUnsolicited(kDspSignalEnded, nullptr, 0);
    g.fade_hz = 0;
    return false;
  }
  g.fade_hz = 0;
  const P25SiteVoice& v = g.voices[static_cast<size_t>(g.airing)];
  const pm::LcWord word = pm::CallTerminationLc(0xFFFFFF);
  const pm::LcWord* end = v.terminator ? &word : nullptr;
  const bool here = Near(v.rx_hz, hz);
  g.nac = g.airing_nac;
  std::vector<DspP25RxFrame> frames;
  const uint32_t count = VoiceFrameCount(v.superframes, end);
  for (; g.airing_frame < count && g.airing_due_ms <= NowMs(); ++g.airing_frame) {
    if (here) frames.push_back(VoiceFrame(0, v.lc, v.superframes, end, g.airing_frame));
    g.airing_due_ms += kVoiceFrameMs;
  }
  if (g.airing_frame >= count) {
    g.airing = -1;
    if (!v.terminator && here) g.fade_hz = v.rx_hz;
  }
  if (!frames.empty()) board_DspP25RxScript(frames);
  return here;
}

void OnRxLock(int64_t hz) {
  if (g.on && board_ModelLogsKept()) g.tunings.push_back({NowMs(), hz});
}

void PlayCall() {
  g.call_played = true;
  const P25SiteCall& c = g.call;
  const pm::LcWord end = pm::CallTerminationLc(kGroupBase + c.group);
  board_DspP25RxScript(
      VoiceFrames(c.group, pm::GroupVoiceUserLc(0, c.group, c.source), c.superframes, &end, c.crypto));
}

// The granted call's step: this cycle's updates, and at its end the call
// termination on the traffic channel, heard when the receiver is there.
void EndGroupCall() {
  g.group_updates.clear();
  pm::Channel channel{};
  pm::LcWord termination{};
  if (!board_P25SiteGroupStep(NowMs(), &g.group_updates, &channel, &termination) || !Tuned(channel)) return;
  board_DspP25RxScript({Frame(kDuidTdulc, termination.data(), static_cast<uint32_t>(termination.size()))});
}

void OnCycle(KernEvent*, uintptr_t);

// The channel the radio listens on for the granted data channel.
pm::Channel DataReceiveChannel() {
  const P25SiteDataAnswers& a = g.data_answers;
  return a.receive.identifier == pm::kNoChannel.identifier && a.receive.number == pm::kNoChannel.number ? a.channel
                                                                                                        : a.receive;
}

/// Short data messages to the radio ///

void Owe(const pm::Tsbk& t);

constexpr uint8_t kOutIdle = 0;
constexpr uint8_t kOutPaging = 1;   // a page due at out_next_ms on the control channel
constexpr uint8_t kOutGranted = 2;  // the packet due at out_next_ms on the data channel
constexpr uint32_t kPagesMax = 5;
constexpr uint64_t kPageEveryMs = 2000;
constexpr uint32_t kSendsMax = 4;
constexpr uint64_t kAckWaitMs = 1500;  // a send left unacknowledged this long goes again
constexpr uint8_t kPageProceed = 0x20;

// The first message is done (delivered, refused or given up): the next one
// starts paging.
void OutboundNext() {
  if (!g.outbound.empty()) g.outbound.erase(g.outbound.begin());
  g.out_state = g.outbound.empty() ? kOutIdle : kOutPaging;
  g.out_tries = 0;
  g.out_next_ms = NowMs();
}

// The page of the first message when one is due (the control channel's
// step); five unanswered pages give the message up.
bool PageDue(pm::Tsbk* page) {
  if (g.out_state != kOutPaging || NowMs() < g.out_next_ms) return false;
  if (g.out_tries == kPagesMax) {
    OutboundNext();
    return false;
  }
  ++g.out_tries;
  g.out_next_ms = NowMs() + kPageEveryMs;
  *page = pm::DataPageRequest(0, g.page_dac, g.outbound.front().target);
  return true;
}

// The radio's page response: proceed gets the data channel, anything else
// drops the message.
void OnPageResponse(const uint8_t* b, uint32_t unit) {
  if (g.out_state != kOutPaging || unit != g.outbound.front().target) return;
  if (b[3] != kPageProceed) {
    OutboundNext();
    return;
  }
  const P25SiteDataAnswers& a = g.data_answers;
  Owe(pm::DataChannelGrant(b[2], a.channel, a.receive, unit));
  g.data_granted = true;
  g.out_state = kOutGranted;
  g.out_tries = 0;
  g.out_next_ms = NowMs();
}

// The first message as a confirmed packet on the data channel while the
// radio listens there, again while unacknowledged.
void OutboundStep() {
  if (g.out_state != kOutGranted || NowMs() < g.out_next_ms || !Tuned(DataReceiveChannel())) return;
  if (g.out_tries == kSendsMax) {
    OutboundNext();
    return;
  }
  const P25SiteDataOut& m = g.outbound.front();
  pdmodel::PdPeerPacket p;
  p.kind = pdmodel::PdPeerPacket::kConfirmed;
  p.sap = P25_SITE_TEXT_SAP;
  p.mfid = P25_SITE_TEXT_MFID;
  p.llid = m.target;
  p.extended = true;
  p.source_llid = m.source;
  p.ns = g.out_ns;
  p.payload = m.octets;
  const pdmodel::PdPeerFrame packet = pdmodel::PdPeerBuild(p);
  Log('S', kDuidPdu, packet.header.data(), static_cast<uint32_t>(packet.header.size()));
  for (const auto& block : packet.blocks) Log('S', kDuidPdu, block.data(), static_cast<uint32_t>(block.size()));
  DspP25RxFrame f = pdmodel::PdPeerRxFrame(packet);
  f.frame_word = g.scenario.nac;
  g.data_owed.push_back(f);
  ++g.out_tries;
  g.out_next_ms = NowMs() + kAckWaitMs;
}

// The radio's response packet on the data channel: kept, and an ACK (class
// 0, type 1) of the message being sent delivers it.
void HearResponse(const pdmodel::PdPeerPacket& p) {
  g.heard_responses.push_back({NowMs(), p.llid & 0xFFFFFF, p.response});
  if (g.out_state != kOutGranted || g.out_tries == 0 || (p.response & 0xF8) != 0x08) return;
  if ((p.response & 7) != g.out_ns) return;
  g.out_ns = static_cast<uint8_t>((g.out_ns + 1) & 7);
  OutboundNext();
}

void Arm() { kern_EventSchedule(&g.cycle, kern_Now() + kCycleMs * KERN_COUNTS_PER_MS, &OnCycle, 0, false); }

// The owed answers and the cycle of site s (the first site's also carries
// the one-shot extras).
void Broadcast(const P25SiteScenario& s, pm::Channel here) {
  g.nac = s.nac;
  const P25SiteScenario* other = OtherThan(s);
  std::vector<DspP25RxFrame> frames;
  for (const Owed& o : g.owed) frames.push_back(OwedFrame(o));
  if (&s == &g.scenario) {
    board_P25SiteUnitsStep(NowMs(), &g.extra);
    pm::Tsbk page{};
    if (PageDue(&page)) frames.push_back(TsbkFrame(page));
  }
  if (board_DspP25RxFramesLeft() < CycleFrames(s, other)) {
    for (const pm::Tsbk& t : Cycle(s, here, other)) frames.push_back(TsbkFrame(t));
    if (&s == &g.scenario) {
      for (const pm::Tsbk& t : g.group_updates) frames.push_back(TsbkFrame(t));
      for (const pm::Tsbk& t : g.extra) frames.push_back(TsbkFrame(t));
      g.extra.clear();
    }
  }
  if (!frames.empty()) board_DspP25RxScript(frames);
}

// The granted data channel's outbound is not silent between data blocks: it
// carries the site's channel identifier broadcasts (which name no control
// channel), so a unit staying there keeps hearing its site instead of
// hunting back to the control channel as if the data channel were gone.
void IdentifiersOnTheDataChannel() {
  if (board_DspP25RxFramesLeft() >= g.scenario.plans.size()) return;
  std::vector<DspP25RxFrame> frames;
  for (const P25SitePlan& p : g.scenario.plans) frames.push_back(TsbkFrame(IdenOf(p)));
  if (!frames.empty()) board_DspP25RxScript(frames);
}

// The site's own call: its grant when due, its updates while it lasts.
constexpr uint64_t kIncomingUnheardMs = 5000;
void IncomingCallStep() {
  P25SiteIncomingCall& c = g.incoming;
  if (g.incoming_scheduled && NowMs() >= c.at_ms) {
    g.incoming_scheduled = false;
    g.incoming_granted = true;
    g.extra.push_back(pm::GroupVoiceGrant(0, c.traffic, c.group, c.source));
    board_P25SiteScriptVoice(
        {board_P25SiteRxHz(c.traffic), pm::GroupVoiceUserLc(0, c.group, c.source), c.superframes, true});
    g.incoming_voice = g.voices.size() - 1;
    g.incoming_unheard_ms = NowMs() + kIncomingUnheardMs;
    return;
  }
  if (!g.incoming_granted) return;
  const bool played = g.voice_played[g.incoming_voice] && g.airing != static_cast<int32_t>(g.incoming_voice);
  if (played || (!g.voice_played[g.incoming_voice] && NowMs() >= g.incoming_unheard_ms)) {
    g.incoming_granted = false;
    return;
  }
  g.group_updates.push_back(pm::GroupVoiceUpdate(c.traffic, c.group, c.traffic, c.group));
}

// One 100 ms step: the call when the radio listens on its channel, else the
// broadcasts when it listens on a control channel of a site.
void OnCycle(KernEvent*, uintptr_t) {
  if (!g.on) return;
  const int64_t hz = board_RfFpgaRxFrequency();
  g.nac = g.scenario.nac;
  EndGroupCall();
  IncomingCallStep();
  if (!g.data_held.empty() && Tuned(DataReceiveChannel())) {
    g.data_owed.insert(g.data_owed.end(), g.data_held.begin(), g.data_held.end());
    g.data_held.clear();
  }
  OutboundStep();
  if (!g.data_owed.empty() && Tuned(DataReceiveChannel())) {
    board_DspP25RxScript(g.data_owed);
  } else if (g.has_call && !g.call_played && Tuned(g.call.channel)) {
    PlayCall();
  } else if (!PlayVoiceAt(hz) && !g.silent && !SilencedAt(hz)) {
    pm::Channel here{};
    const P25SiteScenario* site = SiteAt(hz, &here);
    if (site != nullptr) {
      Broadcast(*site, here);
    } else if (g.data_granted && Tuned(DataReceiveChannel())) {
      IdentifiersOnTheDataChannel();
    }
  }
  g.owed.clear();  // unheard answers are lost, as on the air
  g.data_owed.clear();
  Arm();
}

/// Registration answers ///

uint32_t Octets(const uint8_t* b, uint32_t at, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

void Owe(const pm::Tsbk& t) { g.owed.push_back({kDuidTsdu, {t}}); }

void Aes128(const uint8_t* key, const uint8_t* in, uint8_t* out) {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0;
  if (c == nullptr || EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(c, 0) != 1 || EVP_EncryptUpdate(c, out, &n, in, 16) != 1 || n != 16) {
    for (int i = 0; i < 16; ++i) out[i] = 0;  // an answer no radio gives: denied
  }
  EVP_CIPHER_CTX_free(c);
}

// The radio's authentication response against the open demand.
bool ResponseMatches(const uint8_t* response) {
  uint8_t block[16] = {};
  uint8_t session[16];
  uint8_t result[16];
  for (uint32_t i = 0; i < g.seed.size(); ++i) block[i] = g.seed[i];
  Aes128(g.key.data(), block, session);
  for (uint8_t& o : block) o = 0;
  for (uint32_t i = 0; i < g.challenge.size(); ++i) block[i] = g.challenge[i];
  Aes128(session, block, result);
  bool same = true;
  for (uint32_t i = 0; i < 4; ++i) same = same && result[i] == response[i];
  for (uint8_t& o : session) o = 0;
  return same;
}

// Packet data requests: logged with their octets; the data channel and
// reconnect requests and the cancellation answered as scripted.
constexpr uint8_t kOpDataChannel = 0x12;
constexpr uint8_t kOpDataPage = 0x13;
constexpr uint8_t kOpReconnect = 0x14;
constexpr uint8_t kOpCancel = 0x23;

bool IsDataRequest(uint8_t opcode) {
  return opcode == kOpDataChannel || opcode == kOpDataPage || opcode == kOpReconnect || opcode == kOpCancel;
}

void LogDataRequest(const uint8_t* b) {
  P25SiteInbound in{NowMs(), static_cast<uint8_t>(b[0] & 0x3F), 0, 0};
  for (uint32_t i = 0; i < in.octets.size(); ++i) in.octets[i] = b[i];
  KeepInbound(in);
}

void AnswerDataRequest(uint8_t opcode, uint8_t options, uint32_t unit) {
  const P25SiteDataAnswers& a = g.data_answers;
  if (opcode == kOpCancel) {
    g.data_granted = false;
    if (a.cancel == P25SiteCancelReply::kAcknowledge) Owe(pm::AcknowledgeResponse(false, false, kOpCancel, 0, unit));
    if (a.cancel == P25SiteCancelReply::kDeny) Owe(pm::DenyResponse(false, kOpCancel, a.cancel_reason, 0, unit));
    return;
  }
  if (opcode != kOpDataChannel && opcode != kOpReconnect) return;
  switch (a.request) {
    case P25SiteDataReply::kGrant:
      Owe(pm::DataChannelGrant(options, a.channel, a.receive, unit));
      g.data_granted = true;
      break;
    case P25SiteDataReply::kQueued:
      Owe(pm::QueuedResponse(false, opcode, a.reason, 0, unit));
      break;
    case P25SiteDataReply::kDeny:
      Owe(pm::DenyResponse(false, opcode, a.reason, 0, unit));
      break;
    case P25SiteDataReply::kSilence:
      break;
  }
}

// One single-block request of the radio (12 octets: opcode, MFID, 2..9
// arguments, CRC-16).
void OnRequest(const uint8_t* b) {
  const uint8_t opcode = b[0] & 0x3F;
  if (pm::Crc16(b, 10) != (b[10] << 8 | b[11])) return;
  if (b[1] == kMfidUnitServices && opcode == kOpUnitService) {
    KeepInbound({NowMs(), opcode, 0, 0, b[1], b[3], static_cast<uint16_t>(Octets(b, 4, 2))});
    return;
  }
  if (b[1] != 0) return;
  if (opcode == 0x04 || opcode == 0x05 || opcode == 0x0A) {
    const bool answer = opcode != 0x04;
    KeepInbound({NowMs(), opcode, answer ? b[3] : uint8_t{0}, opcode != 0x0A ? Octets(b, 4, 3) : 0});
  }
  if (IsDataRequest(opcode)) LogDataRequest(b);
  pm::Tsbk reply;
  if (board_P25SiteUnitsOnRequest(b, NowMs(), &reply)) Owe(reply);
  if ((g.unanswered >> opcode) & 1) return;
  if (board_P25SiteGroupOnRequest(b, NowMs(), &reply)) {
    Owe(reply);
    return;
  }
  if (opcode == kOpDataPage) {
    OnPageResponse(b, Octets(b, 7, 3));
    return;
  }
  if (IsDataRequest(opcode)) {
    AnswerDataRequest(opcode, b[2], Octets(b, 7, 3));
    return;
  }
  const P25SiteScenario* at = SiteAt(board_RfFpgaRxFrequency());
  const P25SiteScenario& s = at != nullptr ? *at : g.scenario;
  const P25SiteAnswers& a = g.answers;
  const uint32_t unit = Octets(b, 7, 3);
  switch (opcode) {
    case 0x2C:
      Owe(pm::RegistrationResponse(a.registration, s.system, unit, a.assigned != 0 ? a.assigned : unit));
      break;
    case 0x28:
      Owe(pm::GroupAffiliationResponse(false, a.affiliation, a.announcement, static_cast<uint16_t>(Octets(b, 5, 2)),
                                       unit));
      break;
    case 0x2D:
      Owe(pm::LocationRegistrationResponse(a.location, static_cast<uint16_t>(Octets(b, 5, 2)), s.rfss, s.site, unit));
      break;
    case 0x2B: {
      const uint32_t identity = Octets(b, 3, 4);
      Owe(pm::DeregistrationAck(identity >> 12, static_cast<uint16_t>(identity & 0xFFF), unit));
      break;
    }
    case 0x38:
      if (!g.demand_open || unit != g.demanded.unit) break;
      g.demand_open = false;
      g.verdict = g.has_key && ResponseMatches(b + 3) ? 1 : 2;
      Owe(g.verdict == 1 ? pm::AcknowledgeResponse(false, false, 0x38, 0, unit)
                         : pm::DenyResponse(false, 0x38, 0x22, 0, unit));
      break;
    default:
      break;
  }
}

// A whole packet on a SAP other than SNDCP's (0 user data, 6 control): the
// log keeps it when its checks hold, and a confirmed one is acknowledged
// here when the FNE is off (with it on, the FNE's link acknowledges it).
void HearDatagram(const pdmodel::PdPeerDecoded& d) {
  if (d.packet.kind == pdmodel::PdPeerPacket::kResponse) {
    HearResponse(d.packet);
    return;
  }
  if (d.packet.sap == 0 || d.packet.sap == 6) return;
  if (d.packet.kind == pdmodel::PdPeerPacket::kConfirmed && (!d.blocks_crc_ok || !d.packet_crc_ok)) return;
  g.heard_data.push_back({NowMs(), d.packet.llid, d.packet.sap, d.packet.payload});
  if (d.packet.kind == pdmodel::PdPeerPacket::kConfirmed && !g.sndcp_on)
    g.data_owed.push_back(pdmodel::PdPeerRxFrame(pdmodel::PdPeerAnswer(d, 0x08)));
}

// A data block of the radio (frame type in octets 2-3, 18 words from octet
// 6): a whole packet goes to the FNE; one whose header fails is dropped.
void OnDataBlock(const std::vector<uint8_t>& block) {
  std::array<uint8_t, 18> bytes{};
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = block[7 + 2 * i];
  pdmodel::PdPeerAddBlock(&g.packets, static_cast<uint16_t>(block[2] << 8 | block[3]), bytes);
  if (g.packets.empty()) return;
  const pdmodel::PdPeerFrame& packet = g.packets.back();
  const pdmodel::PdPeerDecoded d = pdmodel::PdPeerDecode(packet);
  if (d.header_crc_ok && packet.blocks.size() < d.blocks) return;
  if (d.header_crc_ok) {
    HearDatagram(d);
    if (g.sndcp_on)
      for (const DspP25RxFrame& f : g.sndcp.Take(packet)) g.data_owed.push_back(f);
  }
  g.packets.clear();
}

// 102: the start names the frame (DUID, octets 4-5); 103: a block, 18 words
// from octet 6, each carrying one octet in its low half.
void OnTransmit(uint16_t opcode, const std::vector<uint8_t>& block) {
  if (!g.on) return;
  Log('T', opcode, block.data(), static_cast<uint32_t>(block.size()));
  board_P25SiteGroupOnTransmit(opcode, block, NowMs());
  if (opcode == 102) {
    g.tx_duid = block.size() >= 6 ? static_cast<uint16_t>(block[4] << 8 | block[5]) : 0xFFFF;
  } else if (opcode == 103 && g.tx_duid == kDuidPdu && block.size() >= 6 + 2 * 18) {
    OnDataBlock(block);
  } else if (opcode == 103 && g.tx_duid == kDuidTsdu && block.size() >= 6 + 2 * 12) {
    uint8_t tsbk[12];
    for (uint32_t i = 0; i < 12; ++i) tsbk[i] = block[7 + 2 * i];
    OnRequest(tsbk);
  }
}

}  // namespace

P25SiteScenario board_P25SiteDefaultScenario() {
  P25SiteScenario s{};
  s.wacn = 0xABCDE;
  s.system = 0x123;
  s.rfss = 1;
  s.site = 1;
  s.lra = 1;
  s.nac = 0x293;
  s.service_class = 0x70;
  s.active = true;
  s.control = {1, 200};
  s.plans.push_back({1, 0x3D, 0, 0x64, 450'000'000, 12'500, 5'000'000});
  return s;
}

P25SiteScenario board_P25SiteFallbackScenario() {
  P25SiteScenario s = board_P25SiteDefaultScenario();
  s.control = {2, 0};
  s.plans.push_back({2, 0x3D, 0, 0x64, 380'000'000, 12'500, 5'000'000});
  return s;
}

void board_P25SiteOn(const P25SiteScenario& scenario) {
  if (g.on) kern_EventCancel(&g.cycle);
  g.on = true;
  g.scenario = scenario;
  board_P25SiteUnitsReset();
  board_P25SiteGroupReset();
  board_DspP25TxObserve(&OnTransmit);
  board_RfFpgaObserveRxLock(&OnRxLock);
  Arm();
}

void board_P25SiteOff() {
  if (g.on) kern_EventCancel(&g.cycle);
  board_DspP25TxObserve(nullptr);
  board_RfFpgaObserveRxLock(nullptr);
  g.key.fill(0);
  g = Model{};
  board_P25SiteGroupReset();
}

bool board_P25SiteIsOn() { return g.on; }
const std::vector<P25SiteHeardData>& board_P25SiteHeardData() { return g.heard_data; }
const std::vector<P25SiteHeardResponse>& board_P25SiteHeardResponses() { return g.heard_responses; }

void board_P25SiteDataSend(uint32_t target, uint32_t source, const std::vector<uint8_t>& octets) {
  g.outbound.push_back({target & 0xFFFFFF, source & 0xFFFFFF, octets});
  if (g.out_state != kOutIdle) return;
  g.out_state = kOutPaging;
  g.out_tries = 0;
  g.out_next_ms = NowMs();
}

size_t board_P25SiteDataWaiting() { return g.outbound.size(); }
void board_P25SitePageDac(uint16_t dac) { g.page_dac = dac; }
void board_P25SiteSilence(bool on) { g.silent = on; }
void board_P25SiteExtra(const std::vector<p25model::Tsbk>& tsbks) { g.extra.insert(g.extra.end(), tsbks.begin(), tsbks.end()); }

void board_P25SiteScriptCall(const P25SiteCall& call) {
  g.call = call;
  g.has_call = true;
  g.call_played = false;
}

bool board_P25SiteCallPlayed() { return g.call_played; }
int64_t board_P25SiteRxHz(p25model::Channel channel) { return RxHz(channel); }
const std::vector<P25SiteLogEntry>& board_P25SiteLog() { return g.log; }
void board_P25SiteLogClear() { g.log.clear(); }
const std::vector<P25SiteInbound>& board_P25SiteInbound() { return g.inbound; }
void board_P25SiteInboundClear() { g.inbound.clear(); }

void board_P25SiteAnswers(const P25SiteAnswers& answers) { g.answers = answers; }

void board_P25SiteAnswerSilence(uint8_t request_opcode, bool on) {
  const uint64_t bit = uint64_t{1} << (request_opcode & 0x3F);
  g.unanswered = on ? g.unanswered | bit : g.unanswered & ~bit;
}

void board_P25SiteDataAnswers(const P25SiteDataAnswers& answers) { g.data_answers = answers; }

void board_P25SiteSndcpOn(const sndcpfne::Script& script) {
  g.sndcp_on = true;
  g.sndcp.Reset(script);
  g.packets.clear();
  g.data_owed.clear();
  g.data_held.clear();
}

const std::vector<sndcpfne::LogEntry>& board_P25SiteSndcpLog() { return g.sndcp.Log(); }

void board_P25SiteSndcpSend(const sndcpfne::Bytes& packet) {
  if (g.sndcp_on) g.data_held.push_back(g.sndcp.SendPacket(packet));
}

void board_P25SiteReRegistration(uint8_t factor) { g.reregistration = factor; }

void board_P25SiteAuthKey(const std::array<uint8_t, 16>& key) {
  g.key = key;
  g.has_key = true;
}

void board_P25SiteDemandAuth(p25model::Suid unit, const p25model::AuthSeed& seed,
                             const p25model::AuthChallenge& challenge) {
  g.demanded = unit;
  g.seed = seed;
  g.challenge = challenge;
  g.demand_open = true;
  const pm::Mbt m = pm::AuthDemandMbt(unit, seed, challenge);
  Owed o{kDuidPdu, {m.header}};
  for (size_t at = 0; at + 12 <= m.data.size(); at += 12) {
    pm::Tsbk b{};
    for (uint32_t i = 0; i < 12; ++i) b[i] = m.data[at + i];
    o.blocks.push_back(b);
  }
  g.owed.push_back(o);
}

uint8_t board_P25SiteAuthVerdict() { return g.verdict; }

// kern_Init forgot the event: a fresh one, not a cancel.
void board_P25SitePowerUp() {
  g.cycle = KernEvent{};
  if (!g.on) return;
  board_DspP25TxObserve(&OnTransmit);
  board_RfFpgaObserveRxLock(&OnRxLock);
  Arm();
}

/// Roaming air ///

void board_P25SiteSecondOn(const P25SiteScenario& scenario) {
  g.second = scenario;
  g.has_second = true;
}

void board_P25SiteSecondOff() { g.has_second = false; }

void board_P25SiteSilenceAt(int64_t rx_hz, bool on) {
  std::vector<int64_t> kept;
  for (int64_t f : g.silent_at)
    if (!Near(f, rx_hz)) kept.push_back(f);
  if (on) kept.push_back(rx_hz);
  g.silent_at = kept;
}

void board_P25SiteLevelAt(int64_t rx_hz, int16_t level) {
  board_DspSetLevelAt(rx_hz, level);
  board_RfFpgaSetAirAt(rx_hz, level, true);
}

void board_P25SiteScriptVoice(const P25SiteVoice& voice) {
  g.voices.push_back(voice);
  g.voice_played.push_back(false);
}

uint32_t board_P25SiteVoicePlayed() { return g.voices_played; }

uint32_t board_P25VoiceFrameCount(uint32_t superframes, bool terminated) {
  const pm::LcWord none{};
  return VoiceFrameCount(superframes, terminated ? &none : nullptr);
}

DspP25RxFrame board_P25VoiceFrame(uint16_t nac, uint16_t group, const pm::LcWord& lc, uint32_t superframes,
                                  const pm::LcWord* end, uint32_t k) {
  const uint16_t kept = g.nac;
  g.nac = nac;
  DspP25RxFrame f = VoiceFrame(group, lc, superframes, end, k);
  g.nac = kept;
  return f;
}

void board_P25SiteScheduleCall(const P25SiteIncomingCall& call) {
  g.incoming = call;
  g.incoming_scheduled = true;
  g.incoming_granted = false;
}

p25model::LcWord board_P25SiteMfrLc(uint8_t mfid, uint8_t format, const std::array<uint8_t, 7>& payload) {
  pm::LcWord w{};
  w[0] = format & 0x3F;  // explicit MFID in octet 1
  w[1] = mfid;
  for (uint32_t i = 0; i < payload.size(); ++i) w[2 + i] = payload[i];
  return w;
}

const std::vector<P25SiteTuning>& board_P25SiteTunings() { return g.tunings; }
void board_P25SiteTuningsClear() { g.tunings.clear(); }

/// Data service broadcasts ///

void board_P25SiteDataServices(uint32_t available, uint32_t supported) {
  g.services_available = available & 0xFFFFFF;
  g.services_supported = supported & 0xFFFFFF;
}

void board_P25SiteServiceClass(int16_t service_class) { g.service_class = service_class < 0 ? -1 : service_class & 0xFF; }
