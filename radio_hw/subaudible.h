// CTCSS and DCS signalling: the receive and transmit subaudible set-ups of
// the current channel, the DSP's CTCSS and DCS decoders (slots 0 and 2) and
// encoders (slots 1 and 3), their audio routes, and the report of the
// decoder's detect state to its hooks and listeners.
//
// SubaudibleSetup (20 bytes, copied whole; big-endian fields overlaid on the
// bytes the DSP receives as they are):
//
//   OFFSET SIZE FIELD (receive tone)        (receive code)      (transmit tone)      (transmit code)
//   0      4    mode: 0 none, 1 tone (CTCSS), 2 code (DCS), 3 none
//   4      4    -                           -                   encoder bytes 4..11  u32 DCS code
//   8      4    u32 T (low half used)       u32 DCS code        (bytes 10..11: L)    encoder bytes 8..15
//   12     2    u16 P                       decoder bytes 12..19 -                   (bytes 12..13: L)
//   14     1    u8 Q
//
// Example: a receive tone set-up 00 00 00 01 | .. | 00 00 03 E8 | 00 05 | 07
// gives the CTCSS decoder block 00 05 03 E8 00 07 (P, T, Q).
//
// All calls run on the CP task; no locks. A DSP command failure is fatal in
// the command layer.
#pragma once

#include <cstdint>

constexpr uint32_t SIG_SETUP_BYTES = 20;
struct SubaudibleSetup {
  uint8_t bytes[SIG_SETUP_BYTES];
};

// The channel record call processing sets up signalling from: a leading
// u32, the receive and transmit set-ups, the override flags and values.
struct ChannelSignallingBlock {
  uint32_t lead;
  SubaudibleSetup rx;
  SubaudibleSetup tx;
  uint8_t override2;
  uint8_t override1;
  uint32_t override2_value;
  uint32_t override1_value;
};

enum : uint32_t { SIG_MODE_NONE = 0, SIG_MODE_TONE = 1, SIG_MODE_CODE = 2, SIG_MODE_NONE3 = 3 };
enum : uint32_t { SIG_DETECT_STOPPED = 0, SIG_DETECT_FOUND = 1, SIG_DETECT_LOST = 2 };

using SigStateFn = uint32_t (*)(uint32_t state);     // query hook, listeners, report filter
using SigPreReportFn = void (*)(uint32_t state);
using SigDetectFn = void (*)(uint32_t state);        // called with the new detect state
using SigEncoderEndFn = void (*)(uint32_t mode, uint32_t value);

uint32_t sig_DcsCodeword(uint32_t code);
uint16_t sig_EncoderLevel(uint16_t input);  // ((17530 - L) x 32768) / 17530, low 16 bits

void sig_Init();
void sig_DecoderSetup(const SubaudibleSetup* setup);
void sig_DecoderSetupFromChannel(const ChannelSignallingBlock* block);
void sig_EncoderSetupFromChannel(const ChannelSignallingBlock* block);
void sig_DecoderStart();
void sig_DecoderStop();
uint32_t sig_DecoderGetState();
void sig_DecoderReport(uint16_t detected);
uint32_t sig_ReceiveMode();
bool sig_DecoderConfigured();
bool sig_SquelchOpen();
bool sig_SquelchOpenNow();
bool sig_SquelchOpenDefault();
void sig_GetReceiveSetup(SubaudibleSetup* out);
void sig_GetTransmitSetup(SubaudibleSetup* out);

void sig_SetDetectCallback(SigDetectFn fn);
// A second call-back of each detect state change, kept apart from call
// processing's (the test console's decoder report); null removes it.
void sig_DecoderSetCallback(SigDetectFn fn);
void sig_SetPreReportHook(SigPreReportFn fn);
void sig_SetReportFilter(SigStateFn fn);
void sig_RegisterQueryHook(SigStateFn fn);    // a second, different hook stops the system
void sig_UnregisterQueryHook(SigStateFn fn);
void sig_AddStateListener(SigStateFn fn, uint8_t late);  // same one again ignored; a third stops
void sig_RemoveStateListener(SigStateFn fn);

void sig_EncoderSetup(const SubaudibleSetup* setup);
void sig_EncoderBegin();
void sig_EncoderEnd(SigEncoderEndFn fn);
void sig_EncoderEndDone(uint32_t value);
void sig_EncoderResend();
void sig_EncoderRoutesOn();
void sig_EncoderRoutesOff();
uint32_t sig_TransmitMode();
bool sig_EncoderActive();

// The routes each signalling needs, selected or cleared and applied (test
// commands: before the set-up that holds them is given).
void sig_ToneEncoderRouteOn();
void sig_CodeEncoderRouteOn();
void sig_ToneDecoderRouteOn();
void sig_CodeDecoderRouteOn();
void sig_ToneDecoderRouteOff();
void sig_CodeDecoderRouteOff();
// True when the DSP service slot of the held transmit (receive) set-up is
// active, so that its encoder (decoder) may be started or stopped.
bool sig_EncoderReady();
bool sig_DecoderReady();
// Test commands.
void sig_Suppress();
uint32_t sig_Unsuppress(uint8_t kind);

// DSP service slot start functions (slots 0..3).
void sig_CtcssDecoderSlotStart();
void sig_CtcssEncoderSlotStart();
void sig_DcsDecoderSlotStart();
void sig_DcsEncoderSlotStart();
