#include "sim/call_lines.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "calls/call_features.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_control.h"
#include "platform/board/adc_model.h"
#include "platform/board/conv_air_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/dsp_sibt_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/pd_packet_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/kernel/kernel.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint16_t kOpFrameStart = 102;
constexpr uint16_t kOpBlock = 103;
constexpr uint16_t kDuidLdu1 = 5;
constexpr uint16_t kDuidLdu2 = 10;
constexpr uint16_t kDuidTsdu = 7;
constexpr uint16_t kDuidDataHeader = 12;
// The power amplifier's current sense (ADC input 1) while on the air: a
// keyed transmitter draws current; without it the transmit supervision
// takes the keying for a low-current fault and keys again and again.
constexpr uint32_t kPaCurrentInput = 1;
constexpr uint32_t kPaCurrentOnAirMv = 1200;

struct Keying {
  bool on_air = false;
  bool waiting = false;  // a digital keying's first frame not seen yet
  bool printed = false;
  uint16_t channel = 0;
  int64_t hz = 0;
  double at_s = 0;
  uint16_t duid = 0xFFFF;
  uint32_t voice = 0;
};
Keying g_key;
// LDUs the DSP started before the RF model's transmitter reached the air
// (the link starts its frames while the transmitter ramps up).
uint32_t g_early_voice;
uint64_t g_elapsed;
bool g_rf_trace;

double RadioSeconds() { return static_cast<double>(g_elapsed + kern_Now()) / (KERN_COUNTS_PER_MS * 1000.0); }

void PrintStart() {
  g_key.printed = true;
  printf("kr5100: transmitting channel %u on %.4f MHz at %.3f s\n", g_key.channel, static_cast<double>(g_key.hz) / 1e6,
         g_key.at_s);
}

void OnTxAir(bool on_air, int64_t hz) {
  board_AdcSetInputMv(kPaCurrentInput, on_air ? kPaCurrentOnAirMv : 0);
  if (g_rf_trace) {
    if (on_air) {
      printf("kr5100: rf tx on air %lld Hz\n", static_cast<long long>(hz));
    } else {
      printf("kr5100: rf tx off air\n");
    }
  }
  if (on_air) {
    g_key = Keying{};
    g_key.on_air = true;
    g_key.channel = trk_GetCurrentChannelIndex();
    g_key.hz = hz;
    g_key.at_s = RadioSeconds();
    g_key.waiting = cp_SharedStateGet()->ChannelKind == P25_RX_DIGITAL;
    g_key.voice = g_early_voice;
    g_early_voice = 0;
    if (!g_key.waiting) PrintStart();
    return;
  }
  if (g_key.printed) printf("kr5100: transmit end at %.3f s, %u voice frames\n", RadioSeconds(), g_key.voice);
  g_key = Keying{};
  g_early_voice = 0;
}

// The data packet being rebuilt from the DSP model's block commands.
std::vector<pdmodel::PdPeerFrame> g_packet;

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b.size() >= at + 2 ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

// A block command (frame type at byte 2, the 18 block octets one a word from
// byte 6): a data header starts a packet; once its last block is in, the
// packet's user data is printed.
void OnDataBlock(const std::vector<uint8_t>& block) {
  std::array<uint8_t, 18> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(Word(block, 6 + 2 * i));
  const uint16_t type = Word(block, 2);
  if (type == pdmodel::kTxDataHeader) g_packet.clear();
  pdmodel::PdPeerAddBlock(&g_packet, type, bytes);
  if (g_packet.empty() || type == pdmodel::kTxDataHeader) return;
  const pdmodel::PdPeerDecoded d = pdmodel::PdPeerDecode(g_packet.back());
  if (g_packet.back().blocks.size() < d.blocks) return;
  std::string hex;
  char two[3];
  for (uint8_t b : d.packet.payload) {
    snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  printf("kr5100: p25 data sent sap %u to %06X %zu bytes %s%s\n", d.packet.sap, d.packet.llid & 0xFFFFFF,
         d.packet.payload.size(), hex.c_str(), d.header_crc_ok && d.packet_crc_ok ? "" : " (bad crc)");
  g_packet.clear();
}

void OnP25Tx(uint16_t opcode, const std::vector<uint8_t>& block) {
  if (opcode == kOpBlock) OnDataBlock(block);
  const bool ldu = opcode == kOpFrameStart && block.size() >= 6 && block[4] == 0 &&
                   (block[5] == kDuidLdu1 || block[5] == kDuidLdu2);
  if (!g_key.on_air) {
    if (ldu) g_early_voice++;
    return;
  }
  if (opcode == kOpFrameStart) {
    g_key.duid = block.size() >= 6 ? static_cast<uint16_t>(block[4] << 8 | block[5]) : 0xFFFF;
    if (g_key.waiting) {
      g_key.waiting = false;
      if (g_key.duid != kDuidTsdu && g_key.duid != kDuidDataHeader) PrintStart();
    }
    if (ldu) g_key.voice++;
  }
}

// What the conventional air model hears of the radio's P25 data: a
// datagram with its sender, SAP and octets, or a response packet with its
// response octet.
void OnAirHeard(const ConvAirHeardData& d) {
  if (d.is_response) {
    printf("kr5100: air heard response %02X from %06X at %.3f s\n", d.response, static_cast<unsigned>(d.llid),
           RadioSeconds());
    return;
  }
  std::string hex;
  char two[3];
  for (uint8_t b : d.octets) {
    snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  printf("kr5100: air heard data from %06X sap %u octets %s at %.3f s\n", static_cast<unsigned>(d.llid), d.sap,
         hex.c_str(), RadioSeconds());
}

// The data bytes of one in-band send, as the DSP model's encoder put them on
// the air.
void OnInbandSent(const std::vector<uint8_t>& bytes) {
  std::string hex;
  char two[3];
  for (uint8_t b : bytes) {
    snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  printf("kr5100: inband sent %zu bytes %s\n", bytes.size(), hex.c_str());
}

// The receive audio opening and closing (the mute arbiter's listener, CP
// task).
void OnReceivePath(const uint32_t* on) {
  if (*on != 0) {
    printf("kr5100: receiving channel %u on %.4f MHz at %.3f s\n", trk_GetCurrentChannelIndex(),
           static_cast<double>(board_RfFpgaRxFrequency()) / 1e6, RadioSeconds());
  } else {
    printf("kr5100: receive end at %.3f s\n", RadioSeconds());
  }
}
constexpr PathListenerFn kReceivePath = &OnReceivePath;

// Each call report with a talkgroup text (the announcement's decimal
// talkgroup and source): the talkgroup and the source unit as six
// upper-case hex digits; a line equal to the one before is not repeated.
std::string g_last_report;
void OnCallReport(const CallReport* r) {
  if (r->talkgroup[0] == '\0') return;
  uint32_t unit = 0;
  for (uint32_t i = 0; i < sizeof r->source && r->source[i] >= '0' && r->source[i] <= '9'; ++i)
    unit = unit * 10 + static_cast<uint32_t>(r->source[i] - '0');
  char line[80];
  snprintf(line, sizeof line, "kr5100: call report group %.12s from %06X", r->talkgroup, unit & 0xFFFFFF);
  if (g_last_report == line) return;
  g_last_report = line;
  printf("%s\n", line);
}

}  // namespace

void sim_CallLinesListen() { path_RegisterOwner(&kReceivePath); }

void sim_CallLinesAttach(uint64_t elapsed_counts, bool rf_trace) {
  g_elapsed = elapsed_counts;
  g_rf_trace = rf_trace;
  g_key = Keying{};
  g_early_voice = 0;
  g_packet.clear();
  board_RfFpgaObserveTxAir(&OnTxAir);
  board_DspP25TxWatch(&OnP25Tx);
  // The conventional air hears the radio's data where no site model does.
  board_ConvAirDataListen(board_P25SiteIsOn() ? nullptr : &OnAirHeard);
  board_DspSibtWatch(&OnInbandSent);
  board_DspSibtAnswers(true);
  board_DspP25TxAirTime(true);
  board_DspP25RxQuietReport(true);
  call_CallReportObserve(&OnCallReport);
  if (rf_trace)
    board_RfFpgaObserveRxTuned([](int64_t hz) { printf("kr5100: rf rx tuned %lld Hz\n", static_cast<long long>(hz)); });
}
