#include "cp/network/analog_signalling.h"

#include "core/bitfield.h"
#include "messages/cp.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/seq_tone_encoder.h"

void io_AnalogSignallingOpen(SeqStartFn start, SeqActivityFn activity, SeqClientQueryFn query) {
  sig_SeqCompareBuffersInit();
  sig_SeqInit(start, activity, query);
}

void io_AnalogSignallingStart(uint16_t network, uint32_t channel) {
  sig_SeqStoredFree();
  sig_SeqTemplateLoad(network);
  sig_SeqLayoutLoad(network);
  sig_SeqLoad(channel);
  sig_SeqCompareReset();
}

void io_AnalogSignallingStop() {
  sig_SeqCompareBuffersFree();
  sig_SeqDeinit();
}

void io_AnalogSignallingRelease() { sig_SeqStoredFree(); }

void io_AnalogSignallingIdle() { sig_SeqCompareReset(); }

// The option word rides in the flags' top half: bits 27 and 28 are the
// request flags 22 and 23, bit 29 option 14.
void io_AnalogSignallingRequest(const CpSignallingRequest* r) {
  const SeqTxRequest tx = {r->type,     r->handle, r->index, r->option_a,
                           r->option_b, r->value,  r->text,  static_cast<uint32_t>(r->option_word) << 16};
  sig_SeqTxRequest(&tx);
}

// The sub-type 1 service's activity and channel hooks: the service keeps no
// state that an activity or a channel change alters, so both do nothing.
void io_AnalogSignallingActivity(uint32_t) {}
void io_AnalogSignallingChannelApply() {}

void io_AnalogParamsApply(const SeqSystemConfig* config) { sig_SeqConfigApply(config); }

uint16_t io_AnalogDigitTimeGet() { return sig_SeqLongerLength(); }

void io_HandleCpMsg1810(const TaskMessage* m) {
  // Called by cp_OnDigitLengthMessage once the whole message is there.
  const auto v = static_cast<uint16_t>(msg_DigitLengthsGet(m).tone_ms);
  sig_SeqSetDurations(v, v);
}
