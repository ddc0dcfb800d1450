// DSP link echo test, peak meters and stack monitor. All the work runs on the
// CP task; the timer and microsecond call-backs only post. Start and stop of
// the echo test come from the test console's task (a single running byte).
//
// Peak meters: persistent variable 43, four u16 maxima (baseband, receive
// vocoder, a third word, transmit vocoder). Stack monitor: persistent
// variable 42, two u16 minima (DSP stack of 2560 words, system stack of 1536).
#pragma once

#include "drivers/upcalls.h"  // ioapas_/iotxrx_/dsp_ calls the driver tasks make

#include <cstdint>

constexpr uint32_t DSP_ECHO_WORDS = 9;
constexpr uint32_t DSP_ECHO_OFFSET = 255;
constexpr uint32_t DSP_ECHO_TIMEOUT_MS = 10;
constexpr uint32_t DSP_ECHO_RTT_MAX_US = 10000;
constexpr uint32_t DSP_ECHO_PAUSE_US = 1000;
constexpr uint16_t DSP_NV_STACK = 42;
constexpr uint16_t DSP_NV_PEAKS = 43;
constexpr uint16_t DSP_STACK_SIZE = 2560;
constexpr uint16_t DSP_SYS_STACK_SIZE = 1536;

// Statistics in this order: received, received in error, lost, average,
// maximum, minimum return time (microseconds).
struct DspLinkTestStats {
  uint32_t words[6];
};

uint32_t dsp_LinkTestStart();
uint32_t dsp_LinkTestStop();
uint32_t dsp_LinkTestGetStats(DspLinkTestStats* out);
// The handler of message 76: posts a copy of the 18-byte echo (the caller's,
// read during the call only) to the CP task, where dsp_LinkTestEchoApply runs.
constexpr uint32_t DSP_ECHO_BYTES = 2 * DSP_ECHO_WORDS;
void dsp_OnLinkTestEcho(const uint8_t* record);
void dsp_LinkTestEchoApply(void* echo);  // CP task: the 18-byte echo of message 76
void dsp_LinkTestLost(void* unused);     // CP task
void dsp_LinkTestResume(void* unused);   // CP task

void dsp_PeakMetersEnable();
void dsp_PeakMetersCheck(void* unused);
void dsp_PeakMetersGet(uint16_t out[4]);
void dsp_PeakMetersReset();
void dsp_StackCheckEnable();
void dsp_StackCheck(void* unused);
void dsp_StackMinimaGet(uint16_t out[2]);
void dsp_StackMinimaReset();

// The console's statistics lines, one per index 0..5 ("Number of Messages
// Received = %lu", ...); writes at most size bytes with the terminator.
uint32_t dsp_LinkTestStatsLine(const DspLinkTestStats& s, uint32_t index, char* out, uint32_t size);
