#include "radio_hw/sibt.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/sibt_test_hooks.h"
#include "radio_hw/tone_test.h"

namespace {

constexpr uint8_t kSlotDecoder = 4;
constexpr uint8_t kSlotEncoder = 5;

struct State {
  uint32_t state;
  SibtDecoderBlock decoder;
  uint8_t decoder_configured;
  SibtEncoderBlock encoder;
  uint8_t encoder_configured;
  uint16_t frequency;  // stored encoder frequency, Hz x 10
  uint16_t selection;
  uint8_t encoder_audio;
  uint8_t encoder_route;  // 16 or 5: the transmit route switched on
  SibtConfig config;
};
State g;

void SendDecoder() {
  if (!ioapas_IsServiceActive(kSlotDecoder)) {
    log_Error(SIBT_LOG_DECODER_INACTIVE, HAL_CALLER(), 0, 0);
    return;
  }
  const SibtDecoderBlock& d = g.decoder;
  const uint16_t words[10] = {d.mixing, d.bands, d.lower, d.upper, d.k0, d.k1, d.k2, d.start, d.reserved, d.mode};
  uint8_t block[20];
  for (uint32_t i = 0; i < 10; ++i) sys_PutBe16(&block[2 * i], words[i]);
  dsp_Cmd13(block);
}

void SendEncoder() {
  if (!ioapas_IsServiceActive(kSlotEncoder)) {
    log_Error(SIBT_LOG_ENCODER_INACTIVE, HAL_CALLER(), 0, 0);
    return;
  }
  const SibtEncoderBlock& e = g.encoder;
  const uint16_t words[9] = {e.frequency, e.one_shot,  e.count,     e.values[0], e.values[1],
                             e.values[2], e.values[3], e.parameter, e.mode};
  uint8_t block[18];
  for (uint32_t i = 0; i < 9; ++i) sys_PutBe16(&block[2 * i], words[i]);
  dsp_Cmd14(block);
}

}  // namespace

void sig_SibtConfigureDecoder(uint16_t mode, uint16_t lower, uint16_t upper) {
  const uint16_t up = upper == 0 ? lower : upper;
  g.decoder = {static_cast<uint16_t>(mode == 1 ? 1800 : 1500),
               static_cast<uint16_t>(lower == up ? 1 : 2),
               lower,
               up,
               0x99A7,
               0x1333,
               0x2000,
               0,
               0,
               mode};
  g.decoder_configured = 1;
}

void sig_SibtConfigureDecoderPreset() { sig_SibtConfigureDecoder(2, SIBT_PRESET_LOWER, 0); }

void sig_SibtConfigureEncoder(uint16_t mode, uint16_t parameter) {
  g.encoder = {};
  g.encoder.frequency = (mode & ~uint16_t{2}) != 0 ? SIBT_FIXED_FREQUENCY : g.frequency;
  g.encoder.parameter = parameter;
  g.encoder.mode = mode;
  g.encoder_configured = 1;
}

void sig_SibtSetEncoderFrequency(uint16_t hz10) { g.frequency = hz10; }

void sig_SibtSetEncoderTiming(uint16_t one_shot, uint16_t count, const uint16_t* values) {
  g.encoder.one_shot = one_shot;
  if (count == 0 || values == nullptr) {
    g.encoder.count = 0;
    return;
  }
  if (count > SIBT_VALUES_MAX) {
    // The block holds four values: keep the first four.
    log_Error(SIBT_LOG_TIMING_COUNT, HAL_CALLER(), count, 0);
    count = SIBT_VALUES_MAX;
  }
  g.encoder.count = count;
  for (uint32_t i = 0; i < count; ++i) g.encoder.values[i] = values[i];
}

void sig_SibtStartDecoder() {
  if (g.state != SIBT_IDLE && g.state != SIBT_DECODING) log_Error(SIBT_LOG_START_STATE, HAL_CALLER(), g.state, 0);
  if (!ioapas_IsServiceActive(kSlotDecoder)) return;
  g.state = SIBT_DECODING;
  g.decoder.start = 1;
  SendDecoder();
  g.decoder.start = 0;
  if (g.decoder.mode == 1) {
    ioapas_M1Route7On();
  } else {
    ioapas_M1Route19On();
  }
  ioapas_SelectRoute15Or20();
  ioapas_ApplyMode1Routes();
}

void sig_SibtStopDecoder() {
  if (g.decoder.mode == 1) {
    ioapas_M1Route7Off();
  } else {
    ioapas_M1Route19Off();
  }
  ioapas_ApplyMode1Routes();
  g.state = SIBT_IDLE;
}

void sig_SibtDecoderCommand(uint16_t) {
  if (g.state == SIBT_IDLE) return;
  if (!ioapas_IsServiceActive(kSlotDecoder)) SYS_FATAL(kSlotDecoder, 15);
  dsp_Cmd15();  // the opcode carries no item: the value stays here
}

void sig_SibtCommand15() { sig_SibtDecoderCommand(0); }

void sig_SibtDecoderPoll() {
  if (!ioapas_IsServiceActive(kSlotDecoder)) SYS_FATAL(kSlotDecoder, 16);
  dsp_Cmd16();
}

namespace {
// The encoder start's steps after its block went out.
void EncoderAudioOn(bool route16) {
  g.encoder.one_shot = 0;
  dsp_Cmd80(1);
  ioapas_Route12Off();
  if (route16) {
    ioapas_Route16On();
  } else {
    ioapas_Route5On();
  }
  g.encoder_route = route16 ? 16 : 5;
  ioapas_SelectRoute10();
  ioapas_ApplyMode2Routes();
  g.encoder_audio = 1;
}
}  // namespace

void sig_SibtStartEncoder() {
  g.state = SIBT_ENCODING;
  SendEncoder();
  EncoderAudioOn(g.encoder.mode == 1);
}

void sig_SibtEncoderAudioOn(bool route16) {
  g.state = SIBT_ENCODING;
  sig_SibtResend();
  EncoderAudioOn(route16);
}

void sig_SibtStopEncoder() {
  if (g.encoder_audio == 0) return;
  dsp_Cmd80(0);
  ioapas_Route12On();
  if (g.encoder_route == 16) {
    ioapas_Route16Off();
  } else {
    ioapas_Route5Off();
  }
  ioapas_Route10OnUnlessLatched();
  ioapas_ApplyMode2Routes();
  g.encoder_audio = 0;
  g.state = SIBT_IDLE;
}

void sig_SibtEncoderTrigger() {
  if (!ioapas_IsServiceActive(kSlotEncoder)) SYS_FATAL(kSlotEncoder, 17);
  dsp_Cmd17();
}

void sig_SibtSetEncoderData(uint16_t mode, uint16_t count, const uint16_t* words) {
  if (count > SIBT_VALUES_MAX) count = SIBT_VALUES_MAX;
  g.encoder.mode = mode;
  g.encoder.count = count;
  for (uint16_t i = 0; i < count; i++) g.encoder.values[i] = words[i];
}

bool sig_SibtEncoderWrite(uint16_t count, const uint16_t* words) {
  if (g.state != SIBT_ENCODING || count == 0) return false;
  dsp_Cmd18(words, count);
  return true;
}

void sig_SibtResend() {
  if (g.state == SIBT_DECODING) {
    SendDecoder();
    g.decoder.start = 0;
  } else if (g.state == SIBT_ENCODING) {
    SendEncoder();
    g.encoder.one_shot = 0;
  }
}

uint16_t sig_SibtGetSelection() { return g.selection; }
void sig_SibtSetSelection(uint16_t value) { g.selection = value; }
uint16_t sig_SibtDecoderMode() { return g.decoder.mode; }
bool sig_SibtEncoderModeIs1() { return g.encoder.mode == 1; }

void sig_SibtSetConfig(const SibtConfig* config) {
  g.config = *config;
  sig_ToneTestDecoderConfigure(&g.config);
  if (g.config.decode_enable != 0) sig_ToneTestSendPersReport(0);
}

const SibtConfig* sig_SibtGetConfig() { return &g.config; }

void sig_SibtDecoderSlotStart() {
  if (g.decoder_configured != 0) SendDecoder();
}

void sig_SibtEncoderSlotStart() {
  if (g.encoder_configured != 0) SendEncoder();
}

uint32_t sig_SibtState() { return g.state; }
const SibtDecoderBlock* sig_SibtDecoderBlock() { return &g.decoder; }
const SibtEncoderBlock* sig_SibtEncoderBlock() { return &g.encoder; }

void sig_SibtTestReset() { g = {}; }
