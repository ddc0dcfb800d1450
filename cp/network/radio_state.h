// The radio operating state: the network sub-type of the channel in use
// (0..7; 7 before any channel is in use, 5 for P25 and other networks). It
// decides which signalling service serves the channel:
//   1 the analog (sequential tone) signalling service, audio service 6
//   2 the sub-type 2 service
//   3 the sequential tone decoder of sub-types 3/5, audio service 9
//   4 the in-band code sender
//   5 on a network whose raw sub-type is 3 (the "load sub-type"): the
//     sequential tone decoder with host detection
//   0, 6, 7 nothing. 6 is a configured sub-type (a channel of such a network
//     may be selected) and is served as 0; values above 7 stop the radio.
//
// This module keeps the state and its previous value and runs the leave and
// enter steps, routes signalling requests (CP messages 0x1809 and 0x180c),
// keeps the pending channel pair, collects dialled digits, switches the
// sequential tone decoder's reporting on and off, reads five network
// settings and matches identity strings with wild cards.
//
// Everything runs on the CP task; the *Post functions carry a call there from
// other tasks.
//
// CP messages 0x1809 (40 bytes) and 0x180b (36 bytes): the request messages
// of the PERS task's request slots, laid out once in
// calls/slots/request_messages.h. The CP task reads the head as: requester
// handle = the request word (+8); flags word (+12) = slot << 24 | the flags
// byte << 16, so flags bit 23 is the c flag and bit 22 the flags byte's bit
// 6; then type, value, words A and B, options and (0x1809 only) word C. A
// message of any other size is logged (5033) and answered refused (0x0C0A,
// 0x100) to the slot at +12, never dropped: the PERS task's supervision
// would stop the radio on a request left unanswered.
// CP message 0x1810, body: u32, u32 the tone length (ms), u32 the digit
// collection length (at most 12).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/audio/tone_sequence_params.h"
#include "radio_hw/received_report.h"
#include "radio_hw/seq_tone_config.h"

constexpr uint32_t CP_RADIO_STATE_NONE = 7;
constexpr uint32_t CP_DIGITS_MAX = 12;  // collection length
constexpr uint32_t CP_DIGIT_BUFFER = 13;
constexpr uint8_t CP_DIGIT_TERMINATOR = 16;
constexpr uint16_t CP_NO_PENDING = 0xFFFF;

// PERS events of the sequential tone switching, and the report.
enum : uint16_t {
  CP_EVT_SEQ_ON = 0x0C3D,
  CP_EVT_SEQ_OFF = 0x0C3E,
  CP_EVT_SEQ_REFUSED = 0x0C3F,
  CP_MSG_SEQ_REPORT = RX_REPORT_ID,
};
// The signalling client's answers to a 0x1809 request's slot (u32 code).
enum : uint16_t {
  CP_MSG_SIGNALLING_ENDED = 0x0C09,
  CP_MSG_SIGNALLING_STARTED = 0x0C0B,
};
constexpr uint32_t CP_SEQ_REPORT_BYTES = RX_REPORT_BYTES;
constexpr uint32_t CP_REFUSE_STATE = 0x400;

enum : uint32_t {
  CP_LOG_DIGIT_TIMER = 5030,       // an invalid digit timer handle replaced (0, 0)
  CP_LOG_DIGIT_LENGTH = 5031,      // a collection length above 12 (length, 0): 12 used
  CP_LOG_STATUS_DROPPED = 5032,    // 0x180c outside state 1 (state, 0)
  CP_LOG_SIGNALLING_SHORT = 5033,  // a 0x1809/0x180b body not of its size, a 0x1810 body too short (id, size)
};

// The request record packed from 0x1809 and 0x180b (CP task only).
struct CpSignallingRequest {
  uint8_t index;     // requester index (client entry of the request layer)
  uint8_t option_a;  // options bits 24-31
  uint8_t option_b;  // options bits 16-23
  uint16_t value;
  // A text of the CP task's own callers (the analog status request, tests);
  // null in a request parsed from a message. Read during the call only.
  const char* text;
  uint32_t word_a;
  uint32_t word_b;
  uint16_t option_word;  // bits 7-9 selector, 10 opt 12, 11/12 flags 22/23, 13 opt 14, 14 opt 13, 15 opt 15
  uint32_t word_c;
  uint32_t type;
  uint32_t handle;
};

// The sub-type 2 parameters of a network record.
struct Subtype2Params {
  uint16_t values[7];    // 0x13F00, 0x13F01, 0x13F02, 0x13F03, 0x13F05, 0x13F06, 0x13F04
  uint16_t radio_value;  // 0x03604
  uint8_t flag_f07;      // network 0x11507
  uint8_t flag_f08;      // network 0x11508
  uint8_t value_f28;     // network 0x11528
  uint16_t value_f36;    // network 0x11536
  uint8_t flag_14001;
};

// The sub-type parameters of a network record.
struct CpSubtypeParams {
  uint32_t subtype;
  union {
    SeqSystemConfig seq;      // sub-type 1
    Subtype2Params subtype2;  // sub-type 2
    SeqToneParams tone;       // sub-types 3 and 5
  };
};

using CpDigitConsumerFn = void (*)(const uint8_t* record);  // u32 count (host order), then the digits
using CpSeqTonePredicateFn = uint32_t (*)();

// State.
void cp_RadioStateSet(uint32_t state);
uint32_t cp_RadioStateGet();
// Call processing's test-mode indication: 1 once the console entered test
// mode (CP task; kept until restart).
void cp_TestModeIndicationSet(uint8_t on);
uint8_t cp_TestModeIndication();
void cp_RadioStateStartup();
void cp_RadioStateCheck();
void cp_RadioStateAudioRequest();
void cp_RadioStateAudioRestore();
void cp_RadioStateAudioOpen();
void cp_RadioStateActivity(uint32_t arg);
uint32_t cp_RadioStateChannelApply();
void cp_RadioStateLeave();
void cp_RadioStateEnter(uint32_t arg);
// From any task (the status events' category 4): the leave, and the enter with
// the last built channel, posted to the CP task.
void cp_RadioStatePostLeave();
void cp_RadioStatePostEnter();
void cp_SubtypeParamsApply(const CpSubtypeParams* params);

// Pending channel pair.
void cp_PendingChannelSet(uint8_t flag, uint16_t network);
uint32_t cp_PendingChannelGet(uint16_t* network);
uint32_t cp_PendingIsLoadSubtype();

// Network settings.
uint16_t cp_NetTxLockoutGet(uint16_t network);
uint8_t cp_NetSubtypeFlagGet(uint16_t network);
uint16_t cp_NetTxTimeoutGet(uint16_t network);
uint8_t cp_NetTxTimeoutEnabledGet(uint16_t network);
uint16_t cp_NetTxIntervalGet(uint16_t network);

// Signalling requests. The parse packs a 0x1809 (or 0x180b) message and
// registers the requester code as a signalling client of the request layer;
// a message not of its id's size is logged, answered refused to its slot and
// gives false.
bool cp_SignallingRequestParse(const TaskMessage* m, CpSignallingRequest* out);
void cp_SignallingRequest(TaskMessage* m);
void cp_AnalogStatusRequest(TaskMessage* m);

// Digit collection.
void cp_DigitCollectLengthSet(uint32_t length);
void cp_DigitInput(uint8_t digit);
void cp_DigitTerminator();
void cp_DigitConsumerPost(CpDigitConsumerFn fn);
void cp_OnDigitLengthMessage(TaskMessage* m);

// Sequential tone switching.
void cp_SeqToneTogglePost();
void cp_SeqToneOnPost();
void cp_SeqToneOffPost();
void cp_SeqToneForceOnPost();
void cp_SeqToneHookPost(uint8_t on);
void cp_SeqTonePredicateSet(CpSeqTonePredicateFn fn);
void cp_SeqToneToggle();
void cp_SeqToneOn();
void cp_SeqToneOff();
void cp_SeqToneForceOn();
void cp_SeqToneHook(uint8_t on);
void cp_SeqToneReporter(uint32_t arg);
void cp_SeqToneEventReport(uint32_t arg);
// The scan pause call-back: 0 resumes the conventional scan, non-zero pauses
// it while it runs.
void cp_ScanPauseCallback(uint32_t busy);
// The sequential tone decoder's call-backs: its activity (the scan pause
// call-back), the signalling client flag (the sequential tone switch) and
// the digit collector fed with received symbols.
void cp_SeqActivity(uint32_t on);
uint32_t cp_SeqClientQuery();
void cp_DigitCollectorFeed(uint32_t symbol);

// Identity match: record = 8 characters (and a terminator).
uint32_t cp_IdentityMatch(const char* record, uint8_t* wildcard);

// For tests.
struct RadioStateView {
  uint32_t current;
  uint32_t previous;
  uint32_t digit_length;
  uint32_t digit_count;
  uint32_t digit_timer_ms;  // remaining, 0 when not running
  uint8_t all_wildcard;
  const char* identity;
  CpSignallingRequest last_request;  // packed from the last 0x1809
};
RadioStateView cp_RadioStateView();
// The notice of each step the machine takes (its name): at start-up the
// machine's own, which does nothing (cp_RadioStateNoticeOwn); a test that
// watches the steps puts its own here (null: the own again); the one in
// place before is returned. The machine's test reset puts the own back.
using CpRadioStateNoticeFn = void (*)(const char* step);
CpRadioStateNoticeFn cp_RadioStateNoticeOwn();
CpRadioStateNoticeFn cp_RadioStateNoticeTestSet(CpRadioStateNoticeFn notice);
void cp_RadioStateTestReset();
