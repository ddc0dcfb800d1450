#include "platform/board/conv_air_model.h"

#include <cstdlib>

#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_tsbk.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/kernel/kernel.h"

namespace pm = p25model;

namespace {

constexpr uint32_t kFrameMs = 180;
constexpr int64_t kToleranceHz = 50;
constexpr uint16_t kDspSignalEnded = 46;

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
};
Air g;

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

}  // namespace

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
