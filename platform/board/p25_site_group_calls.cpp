#include "platform/board/p25_site_group_calls.h"

namespace {

namespace pm = p25model;

constexpr uint8_t kOpGroupVoiceRequest = 0x00;
constexpr uint16_t kOpFrameStart = 102;
constexpr uint16_t kOpFrameBlock = 103;
constexpr uint16_t kDuidHeader = 0;
constexpr uint16_t kDuidTerminator = 3;
constexpr uint16_t kDuidFirstVoice = 5;
constexpr uint16_t kDuidSecondVoice = 10;
constexpr uint16_t kDuidTerminatorLc = 15;
constexpr uint32_t kGroupBase = 0xFEF000;
constexpr uint64_t kSilentMs = 1000;  // without frames: the transmission is over
constexpr uint32_t kLcOctets = 9;

struct GroupCalls {
  P25SiteGroupCallAnswers answers;
  bool active = false;  // a granted call holds the traffic channel
  pm::Channel channel{};
  uint16_t group = 0;
  bool open = false;  // a transmission is being heard
  bool over = false;  // the last one ended: the channel hangs
  uint64_t last_ms = 0;  // its last frame, or its end
  uint16_t duid = 0xFFFF;  // of the radio's last transmit start
  bool lc_seen = false;
  std::vector<P25SiteHeardVoice> heard;
};
GroupCalls c;

uint32_t Octets(const uint8_t* b, uint32_t at, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

bool IsVoice(uint16_t duid) {
  return duid == kDuidHeader || duid == kDuidFirstVoice || duid == kDuidSecondVoice || duid == kDuidTerminator ||
         duid == kDuidTerminatorLc;
}

void Open(uint64_t now_ms) {
  if (c.heard.size() >= kP25SiteHeardMax) c.heard.erase(c.heard.begin());
  c.heard.push_back({now_ms, c.channel, c.group, 0, 0, false});
  c.open = true;
  c.over = false;
  c.lc_seen = false;
  c.last_ms = now_ms;
}

void End(uint64_t at_ms, bool terminated) {
  if (c.open) c.heard.back().terminated = terminated;
  c.open = false;
  c.over = true;
  c.last_ms = at_ms;
}

void OnStart(uint16_t duid, uint64_t now_ms) {
  if (duid == kDuidHeader || (!c.open && (duid == kDuidFirstVoice || duid == kDuidSecondVoice))) Open(now_ms);
  if (!c.open) return;
  c.last_ms = now_ms;
  if (duid == kDuidFirstVoice || duid == kDuidSecondVoice) ++c.heard.back().frames;
  if (duid == kDuidTerminator || duid == kDuidTerminatorLc) End(now_ms, true);
}

// An LDU1's block: 18 words from octet 6, each carrying one octet in its low
// half; the link control word is octets 0..8.
void OnLdu1(const std::vector<uint8_t>& block) {
  if (!c.open || c.lc_seen || block.size() < 6 + 2 * kLcOctets) return;
  uint8_t lc[kLcOctets];
  for (uint32_t i = 0; i < kLcOctets; ++i) lc[i] = block[7 + 2 * i];
  if ((lc[0] & 0x3F) != 0) return;  // not a group voice link control
  c.lc_seen = true;
  c.heard.back().group = static_cast<uint16_t>(Octets(lc, 4, 2));
  c.heard.back().source = Octets(lc, 6, 3);
}

}  // namespace

void board_P25SiteGroupCallAnswers(const P25SiteGroupCallAnswers& answers) { c.answers = answers; }
const std::vector<P25SiteHeardVoice>& board_P25SiteHeardVoices() { return c.heard; }
bool board_P25SiteGroupCallActive() { return c.active; }

bool board_P25SiteGroupOnRequest(const uint8_t* b, uint64_t now_ms, pm::Tsbk* reply) {
  if ((b[0] & 0x3F) != kOpGroupVoiceRequest) return false;
  const P25SiteGroupCallAnswers& a = c.answers;
  const uint16_t group = static_cast<uint16_t>(Octets(b, 5, 2));
  const uint32_t unit = Octets(b, 7, 3);
  switch (a.reply) {
    case P25SiteGroupReply::kGrant:
      *reply = pm::GroupVoiceGrant(b[2], a.traffic, group, unit);
      if (!c.active || c.group != group) {
        // A grant nobody transmits on hangs from now on as well.
        c.active = true;
        c.open = false;
        c.over = true;
        c.last_ms = now_ms;
      }
      c.channel = a.traffic;
      c.group = group;
      return true;
    case P25SiteGroupReply::kQueued:
      *reply = pm::QueuedResponse(false, kOpGroupVoiceRequest, a.reason, 0, unit);
      return true;
    case P25SiteGroupReply::kDeny:
      *reply = pm::DenyResponse(false, kOpGroupVoiceRequest, a.reason, 0, unit);
      return true;
  }
  return false;
}

void board_P25SiteGroupOnTransmit(uint16_t opcode, const std::vector<uint8_t>& block, uint64_t now_ms) {
  if (opcode == kOpFrameStart) {
    c.duid = block.size() >= 6 ? static_cast<uint16_t>(block[4] << 8 | block[5]) : 0xFFFF;
    if (c.active && IsVoice(c.duid)) OnStart(c.duid, now_ms);
  } else if (opcode == kOpFrameBlock && c.active && c.duid == kDuidFirstVoice) {
    OnLdu1(block);
  }
}

bool board_P25SiteGroupStep(uint64_t now_ms, std::vector<pm::Tsbk>* updates, pm::Channel* channel,
                            pm::LcWord* termination) {
  if (!c.active) return false;
  if (c.open && now_ms >= c.last_ms + kSilentMs) End(now_ms, false);
  if (c.over && now_ms >= c.last_ms + c.answers.hang_ms) {
    c.active = false;
    c.over = false;
    *channel = c.channel;
    *termination = pm::CallTerminationLc(kGroupBase + c.group);
    return true;
  }
  updates->push_back(pm::GroupVoiceUpdate(c.channel, c.group, c.channel, c.group));
  return false;
}

void board_P25SiteGroupReset() { c = GroupCalls{}; }
