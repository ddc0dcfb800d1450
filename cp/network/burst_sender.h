// The in-band tone data senders: two owners of the exclusive radio-mode owner
// registry (cp/core/radio_owner.h) that put words on the air through the
// DSP's single in-band tone encoder and take received words from its decoder.
//
// Burst layer: serves the clients that send a buffer of up to 1022 data words
// and receive words (the in-band data modem as owners 3 and 6, the call
// services' object machines as owner 7). It claims the registry for a client
// with its own slot set, forwards every registry event to the client's slot
// of the same number and keeps a burst state:
//   0 idle, 1 decoder running, 2 data received, 3 ready to send, 5 sending,
//   6 all words handed to the encoder, 7 finished.
// Burst buffer: 0xAAAA, the in-band tone selection at load time, then the
// data words (byte pairs, high byte first; an odd last byte is padded with
// 0x55 in the low byte), handed to the encoder four words at a time.
//
// In-band code sender: sends one 13-word burst built from a 16-bit code and a
// 16-bit value (sig_BurstEncode) as owner 6, inside an activity of kind 14 of
// the conventional request layer. It serves the signalling requests of
// sub-type 4 networks and the call services' burst requests. When the burst
// displaced owner 3 (or ran as owner 6), the modem gets its stored mode back
// when the burst is done.
//
// Request records handed to the request layer ({kind, client, type, activity
// kind, start delay, end delay, no-check, flag B, flag C}):
//   cp_BurstOperationStart  {c, d, 2, 1, a, b, e, 0, 0}
//   sub-type 4 request      {handle, requester index, 2, 14, word A (0 with
//                            option bit 13), word B, option bit 11, option
//                            bit 12, 0}
//   call-services burst     {10, a new client of code 6, 2, 14, 200, 0, 0, 0, 0}
//
// Everything runs on the CP task; cp_SibtModemCallRequestPost may be called
// from any task. Fatal stops (info1, info2): a sender completion while no
// operation is busy (result, 0); the channel apply with instance 1 closed
// (0, 0x19201).
#pragma once

#include <cstdint>

#include "cp/channel/conv_requests.h"
#include "cp/core/radio_owner.h"
#include "cp/network/radio_state.h"

constexpr uint16_t CP_BURST_HEADER = 0xAAAA;
constexpr uint32_t CP_BURST_DATA_MAX = 1022;  // data words
constexpr uint32_t CP_BURST_BLOCK = 4;        // words per encoder write
constexpr uint32_t CP_CODE_BURST_WORDS = 13;
constexpr uint16_t CP_SIBT_FREQUENCY_DEFAULT = 10900;  // Hz x 10

enum : uint32_t {
  CP_BURST_IDLE = 0,
  CP_BURST_DECODING = 1,
  CP_BURST_RECEIVED = 2,
  CP_BURST_READY = 3,
  CP_BURST_SENDING = 5,
  CP_BURST_ALL_HANDED = 6,
  CP_BURST_FINISHED = 7,
};

// Refusal values of the code sender.
enum : uint32_t {
  CP_CODE_REFUSE_TYPE = 0x800,
  CP_CODE_REFUSE_BUSY = 0x1000,
};

// Log codes.
enum : uint32_t {
  CP_LOG_CODE_CALL_KIND = 5640,  // a call-services burst of a kind other than 0..2 (kind, parameter)
  CP_LOG_BURST_CUT = 5641,       // cp_BurstLoad data above 1022 words (bytes, 0): cut
};

// ---- Burst layer ----------------------------------------------------------------------

// When any owner holds the registry, returns that owner's id and changes
// nothing; otherwise claims it for owner with the layer's slot set (the
// client's slot 4 in it) and returns owner, or 0 when the claim fails.
uint32_t cp_BurstOwnerClaim(uint32_t owner, const RadioOwnerCallbacks* client);
void cp_BurstLoad(const uint8_t* data, uint32_t n);
// With a loaded buffer of a non-zero total: state 3, the first block sent.
void cp_BurstStart();
// A completion for the clients' operations: 0 ends the burst as finished.
void cp_BurstCompletion(uint32_t result);
// CP message 0x1008 (CP_MSG_CONV_PERMIT_RESULT, heap-built): u32 a, u8 b, u8
// flags (bit 3 set).
void cp_ConvMsg1008Send(uint32_t a, uint8_t b);
void cp_BurstOperationStart(uint16_t a, uint16_t b, uint32_t c, uint8_t d, ConvCompletionFn done, uint8_t e);
void cp_BurstAudioRequest();  // audio service 4
// Radio-wide field 0x3602, or 10900 when it reads 0 or the codeplug is
// closed; returns 0.
uint32_t cp_SibtFrequencyGet(uint16_t* out);

// ---- In-band code sender ----------------------------------------------------------------

// A call-services burst request: kind 0 code 0xD000, 1 0xD030, 2 the
// parameter's 16 bits reversed and its bytes swapped; the value is sent.
struct SibtCallRequest {
  uint32_t kind;
  uint16_t value;
  uint16_t parameter;
};

void cp_SibtModemRequest(const CpSignallingRequest* request);  // sub-type 4 signalling
void cp_SibtModemCallRequestPost(const SibtCallRequest* request);
void cp_SibtModemCallRequest(const SibtCallRequest* request);  // the CP side
void cp_SibtModemChannelApply();
void cp_SibtModemLeave();
// The request layer's activity of kind 14: transmitting and its stop.
void cp_SibtModemBurstStart();
void cp_SibtModemBurstStop();
uint32_t cp_SibtModemNetworkFlagGet();
// The burst-done step (posted by the sender's slot 2).
void cp_SibtModemBurstDone();

// ---- Read-outs for tests ----------------------------------------------------------------

struct BurstView {
  uint32_t state;
  uint16_t total;
  uint16_t sent;
  bool loaded;
  const uint16_t* buffer;  // header, selection, data
};
BurstView cp_BurstView();

struct CodeSenderView {
  uint16_t words[CP_CODE_BURST_WORDS];
  uint16_t next;
  uint16_t code;
  uint16_t value;
  uint8_t burst_loaded;
  uint8_t busy;
  uint8_t reclaim;
  uint8_t option13;
  uint8_t option15;
  uint16_t word_a, word_b, word_c;
  uint16_t frequency;
  uint8_t network_flag;
};
CodeSenderView cp_CodeSenderView();
void cp_BurstSenderTestReset();
