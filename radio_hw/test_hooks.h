// Test-only view of the DSP link, command set and monitors: counters and the
// reset of their statics between machine power-ups (after kern_Init).
#pragma once

#include <cstdint>

struct DspLinkStats {
  uint32_t irq_no_frame;        // interrupts that carried no frame
  uint32_t frames_queued;       // frames put into the ring
  uint32_t frames_dropped;      // frames lost to a full ring
  uint32_t frame_writes;        // frame writes attempted
  uint32_t messages_sent;
  uint32_t messages_delivered;
  uint32_t unexpected_first;    // first frames while joining
  uint32_t last_length;         // length of the last delivered message
  uint32_t irq_since_dsr;       // interrupts since the deferred handler last ran
};
const DspLinkStats* dsp_LinkStats();
void dsp_LinkTestReset();

uint32_t dsp_RxErrorCount();
// Sees every complete message the link delivers, before it is dispatched.
using DspMessageTap = void (*)(const uint8_t* msg, uint32_t len);
void dsp_IncomingTap(DspMessageTap tap);
void dsp_CommandTestReset();
void dsp_IncomingTestReset();
void dsp_MonitorTestReset();

// The audio modules' statics (routes, generators, slots, outputs, playback,
// recording, announcements), as a fresh start finds them.
void ioapas_AudioTestResetAll();

// Signalling, the mute arbiter and the radio event listener list: hooks,
// listeners, timers, the list's flag, mutex and array.
void sig_SubaudibleTestReset();
void sig_SibtTestReset();
void sig_ToneTestTestReset();
void path_ArbiterTestReset();
void path_EventListenersTestReset();
void sig_SeqConfigTestReset();
void sig_SeqEncoderTestReset();
void sig_SeqDecoderTestReset();
inline void sig_SignallingTestResetAll() {
  sig_SubaudibleTestReset();
  sig_SibtTestReset();
  sig_ToneTestTestReset();
  path_ArbiterTestReset();
  path_EventListenersTestReset();
  sig_SeqConfigTestReset();
  sig_SeqEncoderTestReset();
  sig_SeqDecoderTestReset();
}
// Sees every PERS report of the tone test service (code, channel tone word).
using SigPersReportTap = void (*)(uint32_t code, uint32_t word);
void sig_ToneTestSetReportTap(SigPersReportTap tap);

// All of the above.
inline void dsp_TestResetAll() {
  dsp_LinkTestReset();
  dsp_CommandTestReset();
  dsp_IncomingTestReset();
  dsp_MonitorTestReset();
  ioapas_AudioTestResetAll();
  sig_SignallingTestResetAll();
}

// The signalling burst receiver (its words and event timer).
void sig_BurstTestReset();
