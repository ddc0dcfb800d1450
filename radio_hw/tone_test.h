// In-band tone test service: sends a single in-band test tone for a set time
// (DSP service slot 11, opcode 67) and confirms a received tone that lasts
// for the configured time with gaps shorter than 100 ms (slot 10, opcodes 68
// and 69), reporting to the PERS task (message 0x0C40) and to the receive
// audio mute arbiter (requests 6 and 7).
//
// Decoder block (opcode 68, 16 bytes): eight u16 words, big-endian:
// confidence time (tone), confidence time (gap), mixing frequency / 10,
// bandwidth, level(upper, mixing), 0x8000, level(lower, mixing), 0x8000.
// Encoder block (opcode 67, 4 bytes): u16 level, u16 frequency (Hz x 10).
//
// Confirmation machine: 0 idle, 1 tone present and timing, 2 gap while
// timing, 3 confirmed, 4 gap after confirmation, 5 ended. The decoder timer
// is deleted at every expiry and created by the next start.
//
// CP task only. The timers' expiries come back as CP events 0x1052
// (decoder) and 0x1053 (encoder), which call processing routes here.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"
#include "radio_hw/sibt.h"

constexpr uint16_t TONE_TEST_EVENT_DECODER = 0x1052;
constexpr uint16_t TONE_TEST_EVENT_ENCODER = 0x1053;
constexpr uint16_t TONE_TEST_MSG_DETECT = 0x183C;  // CP message: payload byte 0, detected
constexpr uint16_t TONE_TEST_PERS_REPORT = 0x0C40;
constexpr uint32_t TONE_TEST_NO_TONE = 0xFFFF;   // channel tone word without tone decoding
constexpr uint32_t TONE_TEST_GAP_MS = 100;
constexpr uint32_t TONE_TEST_DONE_CODE = 7;      // client call-back code at the end of an encoding

// Log line codes.
enum : uint32_t {
  TONE_TEST_LOG_LEVEL_RANGE = 142,  // a level conversion outside s16 (value, 0)
};

// The PERS task report 0x0C40, one definition for the sender and the PERS
// task's handler: 16 bytes, the head then big-endian u32 code at 8 (0 found,
// 1 ended, 2 signal report) and u32 the channel tone word at 12; no pointer.
// e.g. code 1, word 0x0123, from byte 8: 00 00 00 01 00 00 01 23
constexpr uint16_t TONE_TEST_REPORT_BYTES = 16;
constexpr uint32_t TONE_TEST_REPORT_AT_CODE = 8;
constexpr uint32_t TONE_TEST_REPORT_AT_WORD = 12;
static_assert(TONE_TEST_REPORT_AT_CODE == sizeof(TaskMessage) &&
              TONE_TEST_REPORT_BYTES == TONE_TEST_REPORT_AT_WORD + 4);
struct ToneTestReport {
  uint32_t code;
  uint32_t word;
};
// m: TONE_TEST_REPORT_BYTES; the whole message, head included (plain kind).
inline void sig_ToneTestReportPut(uint8_t* m, const ToneTestReport& r) {
  *reinterpret_cast<TaskMessage*>(m) = {TONE_TEST_REPORT_BYTES, TONE_TEST_PERS_REPORT, MSG_KIND_PLAIN};
  sys_PutBe32(m + TONE_TEST_REPORT_AT_CODE, r.code);
  sys_PutBe32(m + TONE_TEST_REPORT_AT_WORD, r.word);
}
// m: a message of TONE_TEST_REPORT_BYTES or more (the caller checks).
inline ToneTestReport sig_ToneTestReportGet(const uint8_t* m) {
  return {sys_GetBe32(m + TONE_TEST_REPORT_AT_CODE), sys_GetBe32(m + TONE_TEST_REPORT_AT_WORD)};
}

using ToneTestClientFn = void (*)(uint32_t code, uint32_t value);

void sig_ToneTestChannelSet(uint32_t value, const uint8_t* enabled);
void sig_ToneTestConfigRead(uint16_t channel, uint16_t network, SibtConfig* out);
void sig_ToneTestOnDetect(const TaskMessage* message);
bool sig_SibtDecodeEnabled();
bool sig_SibtDetected();
void sig_ToneTestSignalReport();
void sig_ToneTestSetMode(uint32_t mode);
void sig_ToneTestEncoderSetup(ToneTestClientFn callback, uint8_t flag, uint16_t channel);
void sig_ToneTestEncoderSet(uint16_t frequency, uint16_t level, uint16_t duration);
void sig_ToneTestEncoderApply();
bool sig_ToneTestEncoderStart();
void sig_ToneTestEncoderStop(uint32_t quiet);
void sig_ToneTestEncoderAbort();
void sig_ToneTestDecoderRequest();
void sig_ToneTestRoutesOff();
void sig_ToneTestDecoderStart();
void sig_ToneTestDecoderConfigure(const SibtConfig* config);
void sig_ToneTestDecoderApply();
void sig_ToneTestToneOn();
void sig_ToneTestToneOff();
bool sig_ToneTestTimerExpired();
void sig_ToneTestConfirmReset();
void sig_ToneTestReport(uint32_t found);
void sig_ToneTestEncoderDone();
// Sends the PERS report with code and the channel tone word.
void sig_ToneTestSendPersReport(uint32_t code);
// level(a, b) = (a - b - 19) x 26843 / 32768, toward zero; out of s16 logged.
int16_t sig_ToneTestLevel(int32_t a, int32_t b);

// Test view.
uint32_t sig_ToneTestConfirmState();
uint32_t sig_ToneTestDecoderTimerState();  // 0 none, else the timer's SwTimerState + 1
bool sig_ToneTestEncoderTimerExists();
