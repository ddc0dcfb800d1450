#include "radio_hw/tone_test.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/board_profile.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/tone_test_test_hooks.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kSlotDecoder = 10;
constexpr uint8_t kSlotEncoder = 11;
constexpr uint16_t kModeDuration = 150;  // ms, operating mode 2
constexpr uint16_t kConfidenceTone = 30;
constexpr uint16_t kConfidenceGap = 80;

// Codeplug fields (instance 1 unless noted).
constexpr uint32_t kFieldToneEnable = 0x10521;    // channel: tone-enable bit
constexpr uint32_t kFieldNetProfile = 0x11538;    // network: tone profile (table 0x4B record)
constexpr uint32_t kFieldMode2Freq = 0x11539;     // channel: operating mode 2 frequency
constexpr uint32_t kFieldChanProfile = 0x11524;   // channel: tone profile (table 0x35 record)
constexpr uint32_t kFieldProfileOn = 0x14B00;
constexpr uint32_t kFieldMode3Freq = 0x1350D;
constexpr uint32_t kFieldMode4Freq = 0x1350E;
constexpr uint32_t kFieldMode3Duration = 0x1350F;
constexpr uint32_t kFieldMode4Duration = 0x13510;
constexpr uint32_t kFieldRadioLevel = 0x03600;    // instance 0

// Profile fields in the order SibtConfig keeps them after its first field.
constexpr uint32_t kProfileFields[] = {0x14B01, 0x14B02, 0x14B03, 0x14B04, 0x14B05,
                                       0x14B06, 0x14B09, 0x14B07, 0x14B08};

struct State {
  ToneTestClientFn client;
  uint32_t mode;
  uint32_t channel_word = TONE_TEST_NO_TONE;
  uint8_t decode_enabled;
  uint8_t detected;
  uint8_t enc_pending;
  uint16_t enc_level;
  uint16_t enc_frequency;
  uint16_t enc_duration;
  uint16_t radio_level;
  uint8_t dec_enabled;
  uint8_t dec_block[16];
  uint16_t duration;  // confirmation duration, ms
  uint16_t elapsed;   // ms
  uint32_t confirm;   // 0..5
  SwTimer* enc_timer;
  SwTimer* dec_timer;
};
State g;

void ReportNoticeOwn(uint32_t, uint32_t) {}
SigReportNoticeFn g_notice = ReportNoticeOwn;

uint32_t Read(uint32_t id, uint16_t record, uint32_t width) { return db_ReadField(nullptr, id, record, 0, width, 0, 0); }

void RequireInstance(uint8_t index) {
  if (!db_IsInstanceOpen(index)) SYS_FATAL(index, 0);
}

void DecoderTimerStart(uint32_t ms) {
  if (g.dec_timer == nullptr) g.dec_timer = sys_TimerCreateEvent(TONE_TEST_EVENT_DECODER, TASK_CP);
  sys_TimerStart(g.dec_timer, ms);
}

void DecoderTimerDelete() {
  if (g.dec_timer != nullptr) sys_TimerDelete(&g.dec_timer);
}

// Time left on the decoder timer; 0 without one.
int32_t Remaining() { return g.dec_timer == nullptr ? 0 : static_cast<int32_t>(sys_TimerRemainingMs(g.dec_timer)); }

}  // namespace

int16_t sig_ToneTestLevel(int32_t a, int32_t b) { return io_BoardScaleDifference(a, b); }

void sig_ToneTestChannelSet(uint32_t value, const uint8_t* enabled) {
  g.detected = 0;
  g.decode_enabled = *enabled;
  g.channel_word = *enabled != 0 ? value : TONE_TEST_NO_TONE;
}

void sig_ToneTestConfigRead(uint16_t channel, uint16_t network, SibtConfig* out) {
  RequireInstance(1);
  const uint32_t enable = Read(kFieldToneEnable, channel, 1);
  out->enable = static_cast<uint16_t>((out->enable & 0xFF00) | (enable & 0xFF));
  if (enable != 0) {
    const auto profile = static_cast<uint16_t>(Read(kFieldNetProfile, network, 16));
    if (Read(kFieldProfileOn, profile, 16) != 0) {
      uint16_t values[9];
      for (uint32_t i = 0; i < 9; ++i) values[i] = static_cast<uint16_t>(Read(kProfileFields[i], profile, 16));
      out->encoder_frequency = values[0];
      out->lower = values[1];
      out->upper = values[2];
      out->mixing = values[3];
      out->bandwidth = values[4];
      out->encoder_duration = values[5];
      out->decoder_duration = values[6];
      out->lead_in = values[7];
      out->profile_extra = values[8];
      out->confidence_tone = kConfidenceTone;
      out->confidence_gap = kConfidenceGap;
    }
  }
  RequireInstance(0);
  g.radio_level = static_cast<uint16_t>(Read(kFieldRadioLevel, 0, 16));
  out->level = g.radio_level;
  path_Request(PATH_TONE_GONE);
}

void sig_ToneTestOnDetect(const TaskMessage* message) {
  // Payload byte 0 follows the head; a message without it counts as gone.
  g.detected = message->size > sizeof(TaskMessage) ? reinterpret_cast<const uint8_t*>(message)[sizeof(TaskMessage)] : 0;
  path_Request(g.detected != 0 ? PATH_TONE_DETECTED : PATH_TONE_GONE);
}

bool sig_SibtDecodeEnabled() { return g.decode_enabled != 0; }
bool sig_SibtDetected() { return g.detected != 0; }

void sig_ToneTestSignalReport() {
  sig_ToneTestConfirmReset();
  sig_ToneTestSendPersReport(2);
}

void sig_ToneTestSetMode(uint32_t mode) { g.mode = mode; }

void sig_ToneTestEncoderSetup(ToneTestClientFn callback, uint8_t flag, uint16_t channel) {
  g.client = callback;
  uint16_t frequency = 0;
  uint16_t duration = 0;
  switch (g.mode) {
    case 2:
      duration = kModeDuration;
      if (flag != 0) {
        RequireInstance(1);
        frequency = static_cast<uint16_t>(Read(kFieldMode2Freq, channel, 16));
      }
      break;
    case 3:
    case 4:
      if (flag != 0) {
        RequireInstance(1);
        const auto profile = static_cast<uint16_t>(Read(kFieldChanProfile, channel, 16));
        frequency = static_cast<uint16_t>(Read(g.mode == 3 ? kFieldMode3Freq : kFieldMode4Freq, profile, 16));
        duration = static_cast<uint16_t>(Read(g.mode == 3 ? kFieldMode3Duration : kFieldMode4Duration, profile, 16));
      }
      break;
    default: {
      const SibtConfig* c = sig_SibtGetConfig();
      frequency = c->encoder_frequency;
      duration = c->encoder_duration;
      break;
    }
  }
  sig_ToneTestEncoderSet(frequency, g.radio_level, duration);
}

void sig_ToneTestEncoderSet(uint16_t frequency, uint16_t level, uint16_t duration) {
  g.enc_frequency = frequency;
  g.enc_level = level;
  g.enc_duration = duration;
  g.enc_pending = 1;
  sig_ToneTestEncoderApply();
  ioapas_RequestService(kSlotEncoder);
}

void sig_ToneTestEncoderApply() {
  if (g.enc_pending == 0 || !ioapas_IsServiceActive(kSlotEncoder)) return;
  uint8_t block[4];
  sys_PutBe16(&block[0], g.enc_level);
  sys_PutBe16(&block[2], g.enc_frequency);
  dsp_Cmd67(block);
}

bool sig_ToneTestEncoderStart() {
  ioapas_Route3On();
  ioapas_SelectRoute10();
  ioapas_ApplyMode2Routes();
  if (g.enc_duration == 0) {
    sig_ToneTestEncoderStop(0);
    return false;
  }
  if (g.enc_timer == nullptr) g.enc_timer = sys_TimerCreateEvent(TONE_TEST_EVENT_ENCODER, TASK_CP);
  sys_TimerStart(g.enc_timer, g.enc_duration);
  return true;
}

void sig_ToneTestEncoderStop(uint32_t quiet) {
  if (g.enc_timer != nullptr) sys_TimerDelete(&g.enc_timer);
  ioapas_Route3Off();
  ioapas_Route10OnUnlessLatched();
  ioapas_ApplyMode2Routes();
  if (quiet == 0) sig_ToneTestEncoderDone();
}

void sig_ToneTestEncoderAbort() {
  if (g.enc_timer != nullptr) sig_ToneTestEncoderStop(1);
}

void sig_ToneTestDecoderRequest() { ioapas_RequestService(kSlotDecoder); }

void sig_ToneTestRoutesOff() {
  ioapas_M1Route18Off();
  ioapas_ApplyMode1Routes();
}

void sig_ToneTestDecoderStart() {
  ioapas_M1Route18On();
  ioapas_SelectRoute15Or20();
  ioapas_ApplyMode1Routes();
  if (!ioapas_IsServiceActive(kSlotDecoder)) sys_Fatal(0, 0, HAL_CALLER());
  dsp_Cmd69();
}

void sig_ToneTestDecoderConfigure(const SibtConfig* config) {
  DecoderTimerDelete();
  if (g.enc_timer != nullptr) sig_ToneTestEncoderStop(1);
  g.confirm = 0;
  g.duration = config->decoder_duration;
  g.elapsed = 0;
  const uint16_t words[8] = {config->confidence_tone,
                             config->confidence_gap,
                             static_cast<uint16_t>(config->mixing / 10),
                             config->bandwidth,
                             static_cast<uint16_t>(sig_ToneTestLevel(config->upper, config->mixing)),
                             0x8000,
                             static_cast<uint16_t>(sig_ToneTestLevel(config->lower, config->mixing)),
                             0x8000};
  for (uint32_t i = 0; i < 8; ++i) sys_PutBe16(&g.dec_block[2 * i], words[i]);
  g.dec_enabled = 1;
  sig_ToneTestDecoderApply();
}

void sig_ToneTestDecoderApply() {
  if (g.dec_enabled == 0 || !ioapas_IsServiceActive(kSlotDecoder)) return;
  dsp_Cmd68(g.dec_block);
  dsp_Cmd69();
}

// ---- Confirmation machine ------------------------------------------------------------

void sig_ToneTestToneOn() {
  switch (g.confirm) {
    case 0:
      g.confirm = 1;
      if (g.duration != 0) DecoderTimerStart(g.duration);
      break;
    case 2: {
      g.confirm = 1;
      // What is left of the duration once the tone and the gap so far are
      // counted, in signed arithmetic: when they already reach it, confirm at
      // the next tick rather than never (0) or after a wrapped u16 (< 0).
      const int32_t left = int32_t{g.duration} - int32_t{TONE_TEST_GAP_MS} - g.elapsed + Remaining();
      if (g.duration == 0) {
        DecoderTimerDelete();  // no duration: no timer, not even the gap's
      } else {
        DecoderTimerStart(left > 0 ? static_cast<uint32_t>(left) : 1);
      }
      break;
    }
    case 4:
      g.confirm = 3;
      break;
    default:
      break;
  }
  g.elapsed = 0;
}

void sig_ToneTestToneOff() {
  if (g.confirm == 1) {
    g.confirm = 2;
    // Just after a start the time left may exceed the duration by a tick.
    const int32_t elapsed = int32_t{g.duration} - Remaining();
    g.elapsed = static_cast<uint16_t>(elapsed > 0 ? elapsed : 0);
    DecoderTimerStart(TONE_TEST_GAP_MS);
  } else if (g.confirm == 3) {
    g.confirm = 4;
    DecoderTimerStart(TONE_TEST_GAP_MS);
  }
}

bool sig_ToneTestTimerExpired() {
  bool result = false;
  switch (g.confirm) {
    case 1:
      g.confirm = 3;
      sig_ToneTestReport(1);
      result = true;
      break;
    case 4:
      g.confirm = 5;
      sig_ToneTestReport(0);
      break;
    case 2:
      g.confirm = 0;
      break;
    default:
      break;
  }
  g.elapsed = 0;
  DecoderTimerDelete();
  return result;
}

void sig_ToneTestConfirmReset() {
  g.confirm = 0;
  g.elapsed = 0;
}

void sig_ToneTestReport(uint32_t found) { sig_ToneTestSendPersReport(found != 0 ? 0 : 1); }

void sig_ToneTestEncoderDone() {
  if (g.client != nullptr) g.client(TONE_TEST_DONE_CODE, 0);
}

void sig_ToneTestSendPersReport(uint32_t code) {
  g_notice(code, g.channel_word);
  alignas(TaskMessage) uint8_t m[TONE_TEST_REPORT_BYTES];
  sig_ToneTestReportPut(m, {code, g.channel_word});
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
}

// ---- Test support --------------------------------------------------------------------

uint32_t sig_ToneTestConfirmState() { return g.confirm; }
uint32_t sig_ToneTestDecoderTimerState() { return g.dec_timer == nullptr ? 0 : g.dec_timer->state + 1; }
bool sig_ToneTestEncoderTimerExists() { return g.enc_timer != nullptr; }
SigReportNoticeFn sig_ToneTestReportNoticeOwn() { return ReportNoticeOwn; }

SigReportNoticeFn sig_ToneTestReportNoticeTestSet(SigReportNoticeFn notice) {
  return sys_HookSet(g_notice, notice, ReportNoticeOwn);
}

void sig_ToneTestTestReset() {
  g = {};
  g_notice = ReportNoticeOwn;
}
