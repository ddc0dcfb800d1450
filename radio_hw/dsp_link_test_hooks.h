// Test support only, for the DSP link. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only dsp_link.cpp defines these; no other firmware file includes this.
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
