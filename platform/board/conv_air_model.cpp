#include "platform/board/conv_air_model.h"

#include <array>
#include <cstdlib>

#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_tsbk.h"
#include "platform/board/pd_packet_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/kernel/kernel.h"

namespace pm = p25model;

namespace {

constexpr uint32_t kFrameMs = 180;
constexpr int64_t kToleranceHz = 50;
constexpr uint16_t kDspSignalEnded = 46;
constexpr uint16_t kDspToneSymbol = 10;
constexpr uint16_t kDspToneEnd = 11;
constexpr uint8_t kToneSymbolMax = 15;

struct Voice {
  bool playing = false;
  int64_t hz = 0;
  uint16_t group = 0;
  uint32_t superframes = 0;
  uint16_t nac = 0;
  pm::LcWord lc{};
  pm::LcWord end{};
  uint32_t next = 0;
  KernEvent event{};
};
struct Air {
  int64_t carrier_hz = 0;  // the carrier's frequency, 0 none
  Voice voice;
  uint32_t frames = 0;
  bool silent = false;                     // confirmed packets go unanswered
  std::vector<pdmodel::PdPeerFrame> tx;    // the radio's packet being rebuilt
  uint16_t tx_duid = 0xFFFF;               // of the radio's last transmit start
  uint8_t ns = 0;                          // N(S) of the model's next confirmed packet
};
Air g;
void (*g_heard)(const ConvAirHeardData&) = nullptr;
constexpr uint16_t kDuidPdu = 12;
constexpr uint16_t kOpStart = 102;
constexpr uint16_t kOpBlock = 103;
constexpr size_t kBlockWords = 18;

bool Here(int64_t hz) { return std::llabs(board_RfFpgaRxFrequency() - hz) <= kToleranceHz; }

void Step(KernEvent*, uintptr_t) {
  Voice& v = g.voice;
  if (!v.playing) return;
  if (!Here(v.hz)) {
    v.playing = false;
    return;
  }
  if (v.next == board_P25VoiceFrameCount(v.superframes, true)) {
    // The transmitter is gone: the DSP's signal detector reports the end.
    v.playing = false;
    board_DspInjectUnsolicited(kDspSignalEnded, nullptr, 0);
    return;
  }
  board_DspP25RxScript({board_P25VoiceFrame(v.nac, v.group, v.lc, v.superframes, &v.end, v.next)});
  ++g.frames;
  ++v.next;
  kern_EventSchedule(&v.event, kern_Now() + kFrameMs * KERN_COUNTS_PER_MS, &Step, 0, true);
}

// A packet on the air towards the radio, with the channel's frame word.
void Play(const pdmodel::PdPeerFrame& f) {
  DspP25RxFrame frame = pdmodel::PdPeerRxFrame(f);
  frame.frame_word = CONV_AIR_DEFAULT_NAC;
  board_DspP25RxScript({frame});
}

// A whole packet of the radio: heard when its checks hold; a confirmed data
// packet is answered with ACK unless silenced.
void Hear(const pdmodel::PdPeerDecoded& d) {
  const pdmodel::PdPeerPacket& p = d.packet;
  if (!d.header_crc_ok) return;
  const bool response = p.kind == pdmodel::PdPeerPacket::kResponse;
  if (!response && (!d.blocks_crc_ok || !d.packet_crc_ok)) return;
  ConvAirHeardData h{};
  h.ms = static_cast<uint32_t>(kern_Now() / KERN_COUNTS_PER_MS);
  h.llid = (p.extended ? p.source_llid : p.llid) & 0xFFFFFF;
  h.sap = p.sap;
  h.is_response = response;
  h.response = response ? p.response : 0;
  if (!response) h.octets = p.payload;
  if (g_heard != nullptr) g_heard(h);
  if (p.kind == pdmodel::PdPeerPacket::kConfirmed && !g.silent) Play(pdmodel::PdPeerAnswer(d, 0x08));
}

// 102 names the frame (DUID at octets 4-5); 103 carries a block of a data
// frame: its type at octets 2-3, 18 words from octet 6, one octet in each
// low half.
void OnTransmit(uint16_t opcode, const std::vector<uint8_t>& block) {
  if (opcode == kOpStart) {
    g.tx_duid = block.size() >= 6 ? static_cast<uint16_t>(block[4] << 8 | block[5]) : 0xFFFF;
    return;
  }
  if (opcode != kOpBlock || g.tx_duid != kDuidPdu || block.size() < 6 + 2 * kBlockWords) return;
  std::array<uint8_t, kBlockWords> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = block[7 + 2 * i];
  pdmodel::PdPeerAddBlock(&g.tx, static_cast<uint16_t>(block[2] << 8 | block[3]), bytes);
  if (g.tx.empty()) return;
  const pdmodel::PdPeerDecoded d = pdmodel::PdPeerDecode(g.tx.back());
  if (d.header_crc_ok && g.tx.back().blocks.size() < d.blocks) return;
  Hear(d);
  g.tx.clear();
}

}  // namespace

void board_ConvAirDataListen(void (*heard)(const ConvAirHeardData& d)) {
  g_heard = heard;
  board_DspP25TxConvAirWatch(heard != nullptr ? &OnTransmit : nullptr);
}

void board_ConvAirDataSilence(bool on) { g.silent = on; }

void board_ConvAirDataSend(uint32_t llid, uint8_t sap, const std::vector<uint8_t>& octets) {
  pdmodel::PdPeerPacket p;
  p.kind = pdmodel::PdPeerPacket::kConfirmed;
  p.sap = sap;
  p.llid = llid & 0xFFFFFF;
  p.ns = g.ns;
  p.syn = g.ns == 0;
  p.payload = octets;
  g.ns = static_cast<uint8_t>((g.ns + 1) & 7);
  Play(pdmodel::PdPeerBuild(p));
}

void board_ConvAirCarrierOn(uint16_t tone_tenths_hz) {
  g.carrier_hz = board_RfFpgaRxFrequency();
  board_RfFpgaSetAirAt(g.carrier_hz, CONV_AIR_LEVEL, true);
  board_DspSignalHeard(CONV_AIR_LEVEL);
  board_DspSetAirTone(tone_tenths_hz);
  board_DspSetSquelch(true);
}

void board_ConvAirCarrierOff() {
  if (g.carrier_hz != 0) board_RfFpgaSetAirAt(g.carrier_hz, CONV_AIR_LEVEL, false);
  g.carrier_hz = 0;
  board_DspSetAirTone(0);
  board_DspSetSquelch(false);
}

bool board_ConvAirTones(const std::vector<uint8_t>& symbols) {
  if (g.carrier_hz == 0 || !Here(g.carrier_hz) || symbols.empty() || symbols.size() > CONV_AIR_TONES_MAX) return false;
  for (uint8_t s : symbols)
    if (s > kToneSymbolMax) return false;
  for (uint8_t s : symbols) {
    const uint8_t word[2] = {0, s};
    board_DspInjectUnsolicited(kDspToneSymbol, word, sizeof word);
  }
  const uint8_t end[2] = {0, 0};
  board_DspInjectUnsolicited(kDspToneEnd, end, sizeof end);
  return true;
}

void board_ConvAirVoice(uint16_t group, uint32_t source, uint32_t superframes, uint16_t nac) {
  Voice& v = g.voice;
  if (v.playing) kern_EventCancel(&v.event);
  v.playing = true;
  v.hz = board_RfFpgaRxFrequency();
  v.group = group;
  v.superframes = superframes;
  v.nac = nac;
  v.lc = pm::GroupVoiceUserLc(0, group, source);
  v.end = pm::CallTerminationLc(0xFFFFFF);
  v.next = 0;
  Step(nullptr, 0);
}

uint32_t board_ConvAirVoiceFrames() { return g.frames; }

void board_ConvAirReset() {
  if (g.voice.playing) kern_EventCancel(&g.voice.event);
  g = Air{};
}
